// What XML and LoadVars share: the loading methods and form encoding.
#include "avm1/builtins_loading.h"

#include "avm1/builtins.h"

namespace avm1 {
namespace {

// Marks `target` as waiting and has its onData told, on a later frame, that nothing came.
void failLater(Machine& m, const Value& target) {
  // Both members are set before the timer starts, so a script that polls right after load() sees
  // an unfinished load with 0 bytes.
  m.setMember(target, "loaded", Value(false));
  m.setMember(target, "_bytesLoaded", Value(0));
  // Uses the object-and-method form of addTimer, as setInterval does. It fires once and passes a
  // single undefined, which is how onData learns that there is no data.
  m.addTimer(Value(), target, "onData", 1, {Value()}, false);
}

}  // namespace

// The methods capture the report text by copy because they outlive this call; "XML" becomes "XML
// loading". Bad arguments return false before anything is reported or scheduled.
void installLoadingMethods(Machine& m, Object* prototype, std::string_view feature) {
  std::string loading = std::string(feature) + " loading";
  m.defineMethod(prototype, "load", [loading](Machine& m, const CallInfo& c) -> Value {
    if (c.argument(0).isUndefined() || !c.thisValue.object()) return Value(false);
    m.reportUnsupported(loading);
    failLater(m, c.thisValue);
    return Value(true);
  });
  // The reply belongs to the second argument, not to the object being sent, so that is the object
  // told of the failure.
  m.defineMethod(prototype, "sendAndLoad", [loading](Machine& m, const CallInfo& c) -> Value {
    if (c.argument(0).isUndefined() || !c.argument(1).object()) return Value(false);
    m.reportUnsupported(loading);
    failLater(m, c.argument(1));
    return Value(true);
  });
  // Nothing waits for a reply here, so no timer is started.
  m.defineMethod(prototype, "send", [loading](Machine& m, const CallInfo& c) -> Value {
    if (c.argument(0).isUndefined()) return Value(false);
    m.reportUnsupported(loading);
    return Value(true);
  });
  m.defineMethod(prototype, "getBytesLoaded", [](Machine& m, const CallInfo& c) -> Value {
    return m.getMember(c.thisValue, "_bytesLoaded");
  });
  m.defineMethod(prototype, "getBytesTotal", [](Machine& m, const CallInfo& c) -> Value {
    return m.getMember(c.thisValue, "_bytesTotal");
  });
  m.defineMethod(prototype, "addRequestHeader",
                 [](Machine&, const CallInfo&) -> Value { return Value(); });
}

// Encodes byte by byte, and a space becomes %20, never '+': "a b" gives "a%20b".
std::string formEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z')) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string formDecode(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a literal '+' means a space. "%2B" is decoded below and yields a real plus sign.
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 &&
               digit(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete or malformed escape, such as a
      // final "%4", is copied as it stands.
      out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace avm1
