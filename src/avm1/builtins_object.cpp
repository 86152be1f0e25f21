// The members of Object.prototype that reach into the machine's own property model:
// accessor properties, watchers on assignment, and property flags (ASSetPropFlags).
#include "avm1/builtins.h"

namespace avm1 {

namespace {

// ASSetPropFlags's list of names: an array, null for every own property, or text with
// the names between commas.
std::vector<std::string> flagNames(Machine& m, Object* self, const Value& list) {
  std::vector<std::string> names;
  if (Object* array = list.object(); array && array->kind == ObjectKind::Array) {
    for (const Value& value : array->elements) names.push_back(m.toString(value));
  } else if (list.isNull()) {
    names = self->ownNames(false);
  } else {
    std::string text = m.toString(list);
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      names.push_back(
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return names;
}

}  // namespace

void installObjectBuiltins(Machine& m) {
  m.defineMethod(m.global(), "ASSetPropFlags", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.argument(0).object();
    if (!self) return Value();
    auto set = static_cast<std::uint32_t>(argumentInteger(m, c, 2, 0));
    auto clear = static_cast<std::uint32_t>(argumentInteger(m, c, 3, 0));
    for (const std::string& name : flagNames(m, self, c.argument(1))) {
      if (Property* property = self->find(m.key(name)))
        property->flags = static_cast<std::uint16_t>(((property->flags & ~clear) | set) & 0xFFFF);
    }
    return Value();
  });
  Object* prototype = m.objectPrototype_;
  m.defineMethod(prototype, "addProperty", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    std::string name = m.toString(c.argument(0));
    Object* getter = c.argument(1).object();
    Object* setter = c.argument(2).object();
    if (!self || name.empty() || !getter || getter->kind != ObjectKind::Function)
      return Value(false);
    // The setter must be given: a function, or null for a property that ignores assignments.
    if (!c.argument(2).isNull() && (!setter || setter->kind != ObjectKind::Function))
      return Value(false);
    std::string key = m.key(name);
    // A property that already exists keeps its value and flags under the accessors.
    Property* existing = self->find(key);
    Property& property = existing ? *existing : self->put(key, name, Value(), 0);
    property.getter = getter;
    property.setter = setter;
    return Value(true);
  });
  m.defineMethod(prototype, "watch", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    Object* callback = c.argument(1).object();
    if (!self || c.arguments.empty() || !callback || callback->kind != ObjectKind::Function)
      return Value(false);
    std::string name = m.toString(c.argument(0));
    Watcher& watcher = self->watchers[m.key(name)];
    watcher.callback = callback;
    watcher.data = c.argument(2);
    return Value(true);
  });
  m.defineMethod(prototype, "unwatch", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    if (!self || c.arguments.empty()) return Value(false);
    return Value(self->watchers.erase(m.key(m.toString(c.argument(0)))) > 0);
  });
}

}  // namespace avm1
