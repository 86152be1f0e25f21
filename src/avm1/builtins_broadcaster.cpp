// AsBroadcaster: the listener lists behind Key, Mouse and Stage, and any object a movie
// initializes with it. The lists are plain arrays in `_listeners`, so scripts may read,
// replace or edit them, and the methods work on whatever array is there at the time.
#include "avm1/builtins.h"

namespace avm1 {
namespace {

Object* listenersOf(Machine& m, const Value& self) {
  Object* list = m.getMember(self, "_listeners").object();
  return list && list->kind == ObjectKind::Array ? list : nullptr;
}

// Removes the first listener equal (as == compares) to `listener`.
bool removeListener(Machine& m, Object* list, const Value& listener) {
  for (std::size_t i = 0; i < list->elements.size(); ++i) {
    if (m.looseEquals(list->elements[i], listener)) {
      list->elements.erase(list->elements.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

}  // namespace

void initializeBroadcaster(Machine& m, Object* target) {
  Object* broadcaster = m.getMember(Value(m.global()), "AsBroadcaster").object();
  if (!broadcaster || !target) return;
  for (const char* name : {"broadcastMessage", "addListener", "removeListener"})
    m.define(target, name, m.getMember(Value(broadcaster), name), DontEnum | DontDelete);
  m.define(target, "_listeners", Value(m.newArray()), DontEnum | DontDelete);
}

void installBroadcasterBuiltins(Machine& m) {
  Object* prototype = m.newObject();
  Object* broadcaster = defineClass(m, "AsBroadcaster", prototype, [](Machine&, const CallInfo& c) -> Value {
    return c.construct ? c.thisValue : Value();
  });
  m.defineMethod(broadcaster, "addListener", [](Machine& m, const CallInfo& c) -> Value {
    if (Object* list = listenersOf(m, c.thisValue)) {
      // Adding a listener twice keeps one entry, moved to the end.
      removeListener(m, list, c.argument(0));
      m.charge(1);
      list->elements.push_back(c.argument(0));
    }
    return Value(true);
  });
  m.defineMethod(broadcaster, "removeListener", [](Machine& m, const CallInfo& c) -> Value {
    Object* list = listenersOf(m, c.thisValue);
    return Value(list && removeListener(m, list, c.argument(0)));
  });
  m.defineMethod(broadcaster, "broadcastMessage", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value();
    Object* list = listenersOf(m, c.thisValue);
    if (!list) return Value();
    std::string name = m.toString(c.argument(0));
    // Listeners added or removed by a handler take effect from the next message.
    std::vector<Value> listeners = list->elements;
    std::span<const Value> rest = c.arguments.subspan(1);
    for (const Value& listener : listeners) {
      if (listener.isNullish()) continue;
      // As with a method call by an empty name, the listener itself is called.
      if (name.empty()) {
        if (listener.isObject()) m.call(listener, Value(), rest);
        continue;
      }
      Value handler = m.getMember(listener, name);
      if (handler.isObject()) m.callMember(listener, name, rest);
    }
    return Value(true);
  });
  m.defineMethod(broadcaster, "initialize", [](Machine& m, const CallInfo& c) -> Value {
    if (Object* target = c.argument(0).object()) initializeBroadcaster(m, target);
    return Value();
  });
  for (const char* name : {"broadcastMessage", "addListener", "removeListener", "initialize"}) {
    if (Property* property = broadcaster->find(m.key(name))) property->flags = DontEnum | DontDelete;
  }
  for (const char* name : {"Key", "Mouse", "Stage"}) {
    Object* target = m.getMember(Value(m.global()), name).object();
    if (!target) continue;
    for (const char* method : {"addListener", "removeListener", "broadcastMessage"}) target->erase(m.key(method));
    initializeBroadcaster(m, target);
  }
}

}  // namespace avm1
