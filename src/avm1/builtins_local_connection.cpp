// LocalConnection between the objects of this movie: a receiver takes a channel name,
// a sender's message goes out after the script that sent it, and the sender's onStatus
// says whether anyone was listening.
#include <algorithm>
#include <cctype>

#include "avm1/amf0.h"
#include "avm1/builtins.h"

namespace avm1 {
namespace {

// The channels in use (name -> receiver) hang off the global object under a name no
// script writes, and each receiver remembers its own channel.
const std::string kChannels = "\x01lc.channels";
const std::string kChannel = "\x01lc.channel";
constexpr std::uint8_t kHidden = DontEnum | DontDelete | ReadOnly;
constexpr const char* kDomain = "localhost";
// The most a message's arguments may take once encoded.
constexpr std::size_t kMessageLimit = 40 * 1024;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

Object* channels(Machine& m) {
  Property* property = m.global()->find(kChannels);
  if (property && property->value.object()) return property->value.object();
  Object* table = m.newObject(nullptr);
  m.global()->put(kChannels, kChannels, Value(table), kHidden);
  return table;
}

// The channel a name stands for: names starting with an underscore are shared by every
// domain, others belong to the movie's domain unless they name one.
std::string channelOf(const std::string& name) {
  if (name[0] == '_' || name.find(':') != std::string::npos) return lowerCase(name);
  return lowerCase(std::string(kDomain) + ":" + name);
}

Object* receiverOn(Machine& m, const std::string& channel) {
  Property* property = channels(m)->find(channel);
  return property ? property->value.object() : nullptr;
}

void disconnect(Machine& m, Object* connection) {
  Property* own = connection->find(kChannel);
  if (!own || !own->value.isString()) return;
  std::string channel = own->value.text();
  connection->erase(kChannel);
  Object* table = channels(m);
  if (Property* property = table->find(channel); property && property->value.object() == connection)
    table->erase(channel);
}

bool isReserved(const std::string& method) {
  for (const char* name :
       {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain"})
    if (method == name) return true;
  return false;
}

}  // namespace

void installLocalConnectionBuiltins(Machine& m) {
  Object* prototype = m.newObject();
  defineClass(m, "LocalConnection", prototype,
              [](Machine&, const CallInfo&) -> Value { return Value(); });
  constexpr std::uint8_t kMethod = DontEnum | DontDelete;
  m.define(prototype, "connect", Value(m.newFunction([](Machine& m, const CallInfo& c) -> Value {
             Object* connection = c.thisValue.object();
             const Value& name = c.argument(0);
             if (!connection || !name.isString() || name.text().empty() ||
                 name.text().find(':') != std::string::npos)
               return Value(false);
             if (connection->find(kChannel)) return Value(false);
             std::string channel = channelOf(name.text());
             if (receiverOn(m, channel)) return Value(false);
             channels(m)->put(channel, channel, Value(connection), 0);
             connection->put(kChannel, kChannel, Value(channel), kHidden);
             return Value(true);
           })),
           kMethod);
  m.define(prototype, "close", Value(m.newFunction([](Machine& m, const CallInfo& c) -> Value {
             if (Object* connection = c.thisValue.object()) disconnect(m, connection);
             return Value();
           })),
           kMethod);
  m.define(prototype, "domain",
           Value(m.newFunction([](Machine&, const CallInfo&) -> Value { return Value(kDomain); })),
           kMethod);
  m.define(prototype, "send", Value(m.newFunction([](Machine& m, const CallInfo& c) -> Value {
             const Value& name = c.argument(0);
             const Value& method = c.argument(1);
             if (!c.thisValue.object() || !name.isString() || name.text().empty() ||
                 !method.isString() || method.text().empty() || isReserved(method.text()))
               return Value(false);
             std::string channel = channelOf(name.text());
             std::string methodName = method.text();
             // The arguments travel encoded, as between two movies: the receiver gets copies
             // taken when the message was sent.
             std::vector<Value> arguments(
                 c.arguments.begin() + std::min<std::size_t>(2, c.arguments.size()),
                 c.arguments.end());
             std::string message = encodeAmf0Body(m, m.newArray(std::move(arguments)));
             if (message.size() > kMessageLimit) return Value(false);
             // Delivered after this frame's scripts, to whoever holds the channel by then; a
             // channel nobody held when the message was sent fails even if taken since.
             bool heard = receiverOn(m, channel) != nullptr;
             Object* deliver = m.newFunction(
                 [channel, methodName, heard, message](Machine& m, const CallInfo& c) -> Value {
                   Object* receiver = heard ? receiverOn(m, channel) : nullptr;
                   Object* event = m.newObject();
                   m.setMember(Value(event), "level", Value(receiver ? "status" : "error"));
                   m.callMember(c.thisValue, "onStatus", std::vector<Value>{Value(event)});
                   if (!receiver) return Value();
                   Object* copies = m.newArray();
                   decodeAmf0Body(m, message, copies);
                   // What the receiver throws stays on its side, as if it ran in another movie.
                   try {
                     m.callMember(Value(receiver), methodName, copies->elements);
                   } catch (const ScriptThrow&) {
                   }
                   return Value();
                 });
             m.addTimer(Value(deliver), c.thisValue, "", 1, {}, false);
             return Value(true);
           })),
           kMethod);
  m.defineMethod(prototype, "allowDomain",
                 [](Machine&, const CallInfo&) -> Value { return Value(true); });
  m.defineMethod(prototype, "allowInsecureDomain",
                 [](Machine&, const CallInfo&) -> Value { return Value(true); });
}

}  // namespace avm1
