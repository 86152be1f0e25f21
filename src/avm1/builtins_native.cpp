// ASnative, ASSetNative and ASSetNativeAccessor: the built-in functions by their
// (category, index) numbers, as the player's own class definitions address them.
#include <cmath>
#include <iterator>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

constexpr int kMathCategory = 200;
constexpr int kDateCategory = 103;
// Date methods in native order; the universal-time ones start at 128.
const char* const kDateLocal[] = {"getFullYear", "getYear", "getMonth", "getDate", "getDay", "getHours",
                                  "getMinutes", "getSeconds", "getMilliseconds", "setFullYear", "setMonth",
                                  "setDate", "setHours", "setMinutes", "setSeconds", "setMilliseconds",
                                  "getTime", "setTime", "getTimezoneOffset", "toString", "setYear"};
const char* const kDateUniversal[] = {"getUTCFullYear", "getUTCYear", "getUTCMonth", "getUTCDate", "getUTCDay",
                                      "getUTCHours", "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds",
                                      "setUTCFullYear", "setUTCMonth", "setUTCDate", "setUTCHours",
                                      "setUTCMinutes", "setUTCSeconds", "setUTCMilliseconds"};

// The function for a native number, or undefined when this player has none.
Value nativeFunction(Machine& m, double category, double index) {
  if (!std::isfinite(category) || !std::isfinite(index) || index < 0 || index > 65535) return Value();
  int at = static_cast<int>(index);
  switch (static_cast<int>(category)) {
    case kMathCategory:
      return Value(m.newFunction(mathNative(at)));
    case kDateCategory: {
      const char* name = nullptr;
      if (at < static_cast<int>(std::size(kDateLocal))) name = kDateLocal[at];
      else if (at >= 128 && at - 128 < static_cast<int>(std::size(kDateUniversal))) name = kDateUniversal[at - 128];
      if (!name || !m.datePrototype_) return Value();
      Value function = m.getMember(Value(m.datePrototype_), name);
      return function.isObject() ? function : Value();
    }
    default:
      return Value();
  }
}

// A name in an ASSetNative list may start with the movie version it needs ("6name",
// "10name"); names for later versions than the movie's are left out.
std::string stripVersion(const std::string& name, int& version) {
  version = 0;
  if (name.size() > 1 && name[0] >= '6' && name[0] <= '9') {
    version = name[0] - '0';
    return name.substr(1);
  }
  if (name.size() > 2 && name[0] == '1' && name[1] == '0') {
    version = 10;
    return name.substr(2);
  }
  if (name.size() > 1 && name[0] == '1') {
    version = 1;
    return name.substr(1);
  }
  return name;
}

// Defines each listed name on the target with natives numbered from `start`; empty
// names still use up a number.
void setNatives(Machine& m, const CallInfo& c, bool accessors) {
  Object* target = c.argument(0).object();
  if (!target || c.arguments.size() < 3) return;
  double category = m.toNumber(c.argument(1));
  std::string list = m.toString(c.argument(2));
  double index = c.arguments.size() > 3 ? std::trunc(m.toNumber(c.argument(3))) : 0;
  if (!std::isfinite(index)) index = 0;
  std::size_t begin = 0;
  for (int guard = 0; begin <= list.size() && guard < 65536; ++guard, ++index) {
    std::size_t comma = list.find(',', begin);
    std::string name = list.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    begin = comma == std::string::npos ? list.size() + 1 : comma + 1;
    int version;
    name = stripVersion(name, version);
    if (name.empty() || version > m.version()) continue;
    Value getter = nativeFunction(m, category, index);
    if (!getter.isObject()) continue;
    if (accessors) {
      Property& property = target->put(m.key(name), name, Value(), 0);
      property.getter = getter.object();
      property.setter = nativeFunction(m, category, index + 1).object();
    } else {
      m.define(target, name, getter, 0);
    }
  }
}

}  // namespace

void installNativeBuiltins(Machine& m) {
  m.defineMethod(m.global(), "ASnative", [](Machine& m, const CallInfo& c) -> Value {
    return nativeFunction(m, m.toNumber(c.argument(0)), std::trunc(m.toNumber(c.argument(1))));
  });
  m.defineMethod(m.global(), "ASSetNative", [](Machine& m, const CallInfo& c) -> Value {
    setNatives(m, c, false);
    return Value();
  });
  m.defineMethod(m.global(), "ASSetNativeAccessor", [](Machine& m, const CallInfo& c) -> Value {
    setNatives(m, c, true);
    return Value();
  });
}

}  // namespace avm1
