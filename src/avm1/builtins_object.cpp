// The members of Object.prototype that reach into the machine's own property model:
// accessor properties and watchers on assignment.
#include "avm1/builtins.h"

namespace avm1 {

void installObjectBuiltins(Machine& m) {
  Object* prototype = m.objectPrototype_;
  m.defineMethod(prototype, "addProperty", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    std::string name = m.toString(c.argument(0));
    Object* getter = c.argument(1).object();
    Object* setter = c.argument(2).object();
    if (!self || name.empty() || !getter || getter->kind != ObjectKind::Function) return Value(false);
    // The setter must be given: a function, or null for a property that ignores assignments.
    if (!c.argument(2).isNull() && (!setter || setter->kind != ObjectKind::Function)) return Value(false);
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
    if (!self || c.arguments.empty() || !callback || callback->kind != ObjectKind::Function) return Value(false);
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
