// LoadVars: an object whose enumerable properties travel as a form-encoded text.
#include "avm1/builtins.h"
#include "avm1/builtins_loading.h"

namespace avm1 {
namespace {

// Turns a form-encoded text into properties of an object and back again. Arriving text reaches
// onData, which passes it to decode and then calls onLoad; toString goes the other way, joining
// the enumerable properties as name=value pairs. In decoding, the first equals sign of a pair ends
// the name, a pair without one stores an empty string, and a pair with an empty name is dropped,
// so "a=1&b&=2" sets a to "1" and b to "".
void decodeInto(Machine& m, const Value& target, std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    std::size_t equals = pair.find('=');
    std::string name = formDecode(pair.substr(0, equals));
    if (!name.empty()) {
      std::string value =
          equals == std::string_view::npos ? std::string() : formDecode(pair.substr(equals + 1));
      m.setMember(target, name, Value(std::move(value)));
    }
    start = end + 1;
  }
}

}  // namespace

void installLoadVarsBuiltins(Machine& m) {
  Object* prototype = m.newObject();
  defineClass(m, "LoadVars", prototype, [](Machine&, const CallInfo&) -> Value { return Value(); });
  installLoadingMethods(m, prototype, "LoadVars");
  m.defineMethod(prototype, "decode", [](Machine& m, const CallInfo& c) -> Value {
    if (c.thisValue.object()) decodeInto(m, c.thisValue, m.toString(c.argument(0)));
    return Value();
  });
  m.defineMethod(prototype, "toString", [](Machine& m, const CallInfo& c) -> Value {
    Object* object = c.thisValue.object();
    if (!object) return Value("");
    std::string out;
    GrowingText growth(m);
    for (const std::string& name : m.enumerate(object)) {
      std::string value = m.toString(m.getMember(c.thisValue, name));
      if (!out.empty()) out += '&';
      out += formEncode(name) + '=' + formEncode(value);
      // This check skips lengths below its next threshold, so the full length is checked once more
      // after the loop.
      growth.check(out.size());
    }
    m.checkText(out.size());
    return Value(out);
  });
  // What arrives is decoded into the object's properties, then onLoad says whether anything did.
  m.defineMethod(prototype, "onData", [](Machine& m, const CallInfo& c) -> Value {
    Value source = c.argument(0);
    // Undefined means the load failed: onLoad gets false, and neither the properties nor loaded
    // are touched.
    if (source.isUndefined()) {
      m.callMember(c.thisValue, "onLoad", std::vector<Value>{Value(false)});
      return Value();
    }
    m.callMember(c.thisValue, "decode", std::vector<Value>{source});
    // Set after decoding, so a variable named loaded in the text cannot replace it, and before
    // onLoad, whose handler may read it.
    m.setMember(c.thisValue, "loaded", Value(true));
    m.callMember(c.thisValue, "onLoad", std::vector<Value>{Value(true)});
    return Value();
  });
  m.defineMethod(prototype, "onLoad", [](Machine&, const CallInfo&) -> Value { return Value(); });
  m.define(prototype, "contentType", Value("application/x-www-form-urlencoded"), DontEnum);
}

}  // namespace avm1
