// flash.net.FileReference and FileReferenceList: broadcasters whose file dialogs never
// open, since a screen saver has no one to choose a file.
#include "avm1/builtins.h"

namespace avm1 {
namespace {

Object* package(Machine& m, Object* parent, const char* name) {
  Value existing = m.getMember(Value(parent), name);
  if (existing.isObject()) return existing.object();
  Object* created = m.newObject();
  m.define(parent, name, Value(created));
  return created;
}

// Gives the new object its listener list through AsBroadcaster, as the player's own
// broadcasters get theirs, whichever AsBroadcaster the movie finds.
Value constructBroadcaster(Machine& m, const CallInfo& c) {
  if (!c.construct || !c.thisValue.object()) return Value();
  Value broadcaster = m.getMember(Value(m.global()), "AsBroadcaster");
  if (broadcaster.isObject())
    m.callMember(broadcaster, "initialize", std::vector<Value>{c.thisValue});
  return Value();
}

}  // namespace

void installFileReferenceBuiltins(Machine& m) {
  Object* net = package(m, package(m, m.global(), "flash"), "net");

  Object* listPrototype = m.newObject();
  Object* list = m.newFunction([](Machine& m, const CallInfo& c) -> Value {
    Value result = constructBroadcaster(m, c);
    if (c.construct && c.thisValue.object())
      m.setMember(c.thisValue, "fileList", Value(m.newArray()));
    return result;
  });
  m.define(list, "prototype", Value(listPrototype));
  m.define(listPrototype, "constructor", Value(list));
  m.define(net, "FileReferenceList", Value(list));
  m.defineMethod(listPrototype, "browse",
                 [](Machine&, const CallInfo&) -> Value { return Value(false); });

  Object* filePrototype = m.newObject();
  Object* file = m.newFunction(constructBroadcaster);
  m.define(file, "prototype", Value(filePrototype));
  m.define(filePrototype, "constructor", Value(file));
  m.define(net, "FileReference", Value(file));
  for (const char* name : {"browse", "upload", "download"})
    m.defineMethod(filePrototype, name,
                   [](Machine&, const CallInfo&) -> Value { return Value(false); });
  m.defineMethod(filePrototype, "cancel",
                 [](Machine&, const CallInfo&) -> Value { return Value(); });
}

}  // namespace avm1
