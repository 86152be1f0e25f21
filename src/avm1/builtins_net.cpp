// NetConnection and XMLSocket as a movie played from a file sees them: the "null"
// connection of NetConnection works at once, and every server is out of reach.
#include "avm1/builtins.h"

namespace avm1 {
namespace {

const std::string kState = "\x01net.state";      // 0 closed, 1 connected, 2 connecting
const std::string kAttempt = "\x01net.attempt";  // which connect call a pending failure belongs to
constexpr std::uint8_t kHidden = DontEnum | DontDelete | ReadOnly;

int state(Object* object) {
  Property* property = object ? object->find(kState) : nullptr;
  if (!property || !property->value.isNumber()) return 0;
  double value = property->value.number();
  return value == 1 ? 1 : value == 2 ? 2 : 0;
}

void setState(Machine& m, Object* object, int value) {
  object->put(kState, kState, Value(value), kHidden);
  m.setMember(Value(object), "isConnected", Value(value == 1));
}

double attempt(Object* object) {
  Property* property = object->find(kAttempt);
  return property && property->value.isNumber() ? property->value.number() : 0;
}

void status(Machine& m, Object* connection, const char* level, const char* code) {
  Object* event = m.newObject();
  m.setMember(Value(event), "level", Value(level));
  m.setMember(Value(event), "code", Value(code));
  m.callMember(Value(connection), "onStatus", std::vector<Value>{Value(event)});
}

void installNetConnection(Machine& m) {
  Object* prototype = m.newObject();
  defineClass(m, "NetConnection", prototype, [](Machine& m, const CallInfo& c) -> Value {
    if (Object* object = c.thisValue.object(); object && c.construct) setState(m, object, 0);
    return Value();
  });
  m.defineMethod(prototype, "connect", [](Machine& m, const CallInfo& c) -> Value {
    Object* connection = c.thisValue.object();
    if (!connection) return Value(false);
    if (state(connection) != 0) {
      setState(m, connection, 0);
      status(m, connection, "status", "NetConnection.Connect.Closed");
    }
    m.setMember(c.thisValue, "uri", c.argument(0));
    if (c.argument(0).isNull()) {
      setState(m, connection, 1);
      status(m, connection, "status", "NetConnection.Connect.Success");
      return Value(true);
    }
    m.reportUnsupported("NetConnection");
    double id = attempt(connection) + 1;
    connection->put(kAttempt, kAttempt, Value(id), kHidden);
    setState(m, connection, 2);
    // No server answers a movie played from a file; the attempt fails on a later frame
    // unless it was closed or replaced first.
    Object* fail = m.newFunction([id](Machine& m, const CallInfo& c) -> Value {
      Object* connection = c.thisValue.object();
      if (!connection || state(connection) != 2 || attempt(connection) != id) return Value();
      setState(m, connection, 0);
      status(m, connection, "error", "NetConnection.Connect.Failed");
      return Value();
    });
    m.addTimer(Value(fail), c.thisValue, "", 1, {}, false);
    return Value(true);
  });
  m.defineMethod(prototype, "close", [](Machine& m, const CallInfo& c) -> Value {
    Object* connection = c.thisValue.object();
    if (!connection) return Value();
    int was = state(connection);
    if (was == 0) return Value();
    setState(m, connection, 0);
    status(m, connection, "status", "NetConnection.Connect.Closed");
    // Closing an attempt still under way also tells onStatus, with nothing, that it ended.
    if (was == 2) m.callMember(c.thisValue, "onStatus", {});
    return Value();
  });
  m.defineMethod(prototype, "call",
                 [](Machine&, const CallInfo&) -> Value { return Value(false); });
  m.defineMethod(prototype, "addHeader",
                 [](Machine&, const CallInfo&) -> Value { return Value(); });
}

void installXmlSocket(Machine& m) {
  Object* prototype = m.newObject();
  defineClass(m, "XMLSocket", prototype,
              [](Machine&, const CallInfo&) -> Value { return Value(); });
  m.defineMethod(prototype, "connect", [](Machine& m, const CallInfo& c) -> Value {
    if (!c.thisValue.object()) return Value(false);
    m.reportUnsupported("XMLSocket");
    m.addTimer(Value(), c.thisValue, "onConnect", 1, {Value(false)}, false);
    return Value(true);
  });
  m.defineMethod(prototype, "send", [](Machine&, const CallInfo&) -> Value { return Value(); });
  m.defineMethod(prototype, "close", [](Machine&, const CallInfo&) -> Value { return Value(); });
  // A message arrives as text; the default hands it on as a parsed document.
  m.defineMethod(prototype, "onData", [](Machine& m, const CallInfo& c) -> Value {
    Value document =
        m.construct(m.getMember(Value(m.global()), "XML"), std::vector<Value>{c.argument(0)});
    m.callMember(c.thisValue, "onXML", std::vector<Value>{document});
    return Value();
  });
}

}  // namespace

void installNetBuiltins(Machine& m) {
  installNetConnection(m);
  installXmlSocket(m);
}

}  // namespace avm1
