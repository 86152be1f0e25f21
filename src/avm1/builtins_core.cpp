// Object, Function, Boolean, Number, Error, the global functions, Key and Mouse.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "avm1/builtins.h"

namespace avm1 {

// The property starts out holding undefined and then gets its accessor functions. An empty setter
// leaves the setter field as put made it. The property is hidden from enumeration and protected
// from deletion, but it is not marked ReadOnly.
void defineGetter(Machine& machine, Object* object, std::string_view name, NativeFunction getter,
                  NativeFunction setter) {
  Property& property = object->put(machine.key(name), std::string(name), Value(), DontEnum | DontDelete);
  property.getter = machine.newFunction(std::move(getter));
  if (setter) property.setter = machine.newFunction(std::move(setter));
}

// Links constructor and prototype both ways and publishes the constructor on the global object, so
// the machine's global must exist before the first call. The returned function is where callers
// hang static members, such as registerClass on Object.
Object* defineClass(Machine& machine, std::string_view name, Object* prototype, NativeFunction constructor) {
  Object* function = machine.newFunction(std::move(constructor));
  machine.define(function, "prototype", Value(prototype));
  machine.define(prototype, "constructor", Value(function));
  machine.define(machine.global(), name, Value(function));
  return function;
}

// Missing and undefined arguments both give the fallback. Null is neither, so it goes through
// toNumber like other values.
double argumentNumber(Machine& machine, const CallInfo& call, std::size_t index, double fallback) {
  if (index >= call.arguments.size() || call.arguments[index].isUndefined()) return fallback;
  return machine.toNumber(call.arguments[index]);
}

std::int32_t argumentInteger(Machine& machine, const CallInfo& call, std::size_t index, std::int32_t fallback) {
  if (index >= call.arguments.size() || call.arguments[index].isUndefined()) return fallback;
  return toInt32(machine.toNumber(call.arguments[index]));
}

// Decodes UTF-8 leniently: malformed bytes still yield points instead of an error. For E2 82 AC,
// the lead byte gives extra = 2 and code = 2, then 2 << 6 | 0x02 = 0x82, and 0x82 << 6 | 0x2C =
// 0x20AC.
std::vector<std::uint32_t> codePoints(const std::string& text) {
  std::vector<std::uint32_t> points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80) {
      points.push_back(c);
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for one following byte, 0x0F for two,
    // 0x07 for three.
    std::uint32_t code = c & (0x3F >> extra);
    // Stops at the first byte that is not a continuation, so a sequence cut short yields a point
    // from the bits read so far and the next byte starts a point of its own.
    for (int k = 0; k < extra && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    points.push_back(code);
  }
  return points;
}

// Encodes one point as UTF-8, with the length chosen by range. 0xE9 takes two bytes: 0xC0 | 3 =
// C3, then 0x80 | 0x29 = A9.
std::string fromCodePoint(std::uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Takes the half-open range [begin, end) counted in points, not bytes. An end past the last point
// is cut back, and a begin at or after the end gives an empty text.
std::string fromCodePoints(const std::vector<std::uint32_t>& points, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end && i < points.size(); ++i) out += fromCodePoint(points[i]);
  return out;
}

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Letters of either case count from 10 to 35. Anything else gives 99, which is above the largest
// radix of 36, so a test for "less than the radix" also rejects characters that are no digits.
int digitValue(char ch) {
  return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'Z' ? ch - 'A' + 10 : 99;
}

bool hexPrefix(const std::string& text, std::size_t at) {
  return at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// Only a text that is wholly a signed run of octal digits starting with 0 reads as octal.
bool octalText(const std::string& text) {
  // One sign may come first. "-017" passes, while "018" fails on its 8 and is left to be read as
  // decimal.
  std::size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i >= text.size() || text[i] != '0') return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '7') return false;
  return true;
}

// Works in three steps: settle the prefix, sign and radix, find the run of digits valid in that
// radix, then convert the run. Text after the run is ignored, and a call without arguments gives
// undefined, not NaN.
Value parseIntValue(Machine& m, const CallInfo& c) {
  if (c.arguments.empty()) return Value();
  std::string text = m.toString(c.argument(0));
  // A radix argument, even undefined, must be 2..36.
  int radix = 0;
  // From here on, radix 0 means that none was given. The branches below replace it with 16, 8 or
  // 10 but leave an explicit radix alone.
  if (c.arguments.size() > 1) {
    radix = toInt32(m.toNumber(c.arguments[1]));
    if (radix < 2 || radix > 36) return Value(kNaN);
  }
  std::size_t i = 0;
  bool negative = false;
  if (hexPrefix(text, 0)) {
    // "0x" counts only at the very start; white space and a sign may follow it.
    i = 2;
    // The prefix is skipped even when another radix was given: "0x1F" with radix 10 reads only the
    // "1" and gives 1.
    if (radix == 0) radix = 16;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  } else if (text.size() > 2 && (text[0] == '+' || text[0] == '-') && hexPrefix(text, 1)) {
    // A signed "0x" loses its sign and reads on from the x.
    i = 2;
    // The x has digit value 33, so in base 16 the run is empty and "-0x1F" gives NaN. Only a radix
    // of 34 or more reads on through the x.
    if (radix == 0) radix = 16;
  } else {
    // octalText sees the whole text before white space is skipped, so "017" gives 15 but " 017" is
    // decimal and gives 17.
    if (radix == 0) radix = octalText(text) ? 8 : 10;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  }
  // Marks where the digits begin. If the scan doesn't move past it there was no digit at all,
  // which is NaN and not 0.
  std::size_t first = i;
  while (i < text.size() && digitValue(text[i]) < radix) ++i;
  if (i == first) return Value(kNaN);
  double value = 0;
  if (radix == 10) {
    // Decimal digits round once, as a literal would.
    value = std::strtod(text.substr(first, i - first).c_str(), nullptr);
  } else {
    // The sum is kept in a double, so long runs lose precision instead of overflowing an integer.
    // "ff" in base 16 gives 15 * 16 + 15 = 255.
    for (std::size_t k = first; k < i; ++k) value = value * radix + digitValue(text[k]);
  }
  return Value(negative ? -value : value);
}

// Starts from NaN, so a text that is empty, all white space or without a numeric prefix returns
// NaN.
Value parseFloatValue(Machine& m, const CallInfo& c) {
  std::string text = m.toString(c.argument(0));
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  // The longest prefix that reads as a number.
  double best = kNaN;
  // A prefix that fails does not end the search, because a longer one may succeed: "1e" is no
  // number but "1e5" is. Each prefix is parsed anew, so the cap of 400 characters bounds the work
  // on long texts.
  for (std::size_t end = i + 1; end <= text.size() && end - i <= 400; ++end) {
    double value = stringToNumber(std::string_view(text).substr(i, end - i), kNaN);
    if (!std::isnan(value)) best = value;
  }
  return Value(best);
}

// Works on bytes, not characters, so a UTF-8 é comes out as %C3%A9. The result is at most three
// times as long as the input, which is the bound the caller checks.
std::string escapeText(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: with a negative char, c >> 4 would index outside the hex table.
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Gives -1 for anything that is no hex digit, unlike digitValue, which gives 99; the callers here
// test for >= 0.
int hexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads two forms: %uXXXX names a code point and is written as UTF-8, while %XX is one raw byte.
// "%u00E9" and "%C3%A9" therefore both give the bytes C3 A9. A malformed escape is copied through
// unchanged.
std::string unescapeText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes first, so the four digits are read only when they are all there.
    if (text[i] == '%' && i + 5 < text.size() + 0 && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      int d[4] = {hexDigit(text[i + 2]), hexDigit(text[i + 3]), hexDigit(text[i + 4]), hexDigit(text[i + 5])};
      if (d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0) {
        out += fromCodePoint(static_cast<std::uint32_t>((d[0] << 12) | (d[1] << 8) | (d[2] << 4) | d[3]));
        // Five here and one from the loop step past the six characters of the escape.
        i += 5;
        continue;
      }
    }
    if (text[i] == '%' && i + 2 < text.size() + 0 && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>((hexDigit(text[i + 1]) << 4) | hexDigit(text[i + 2]));
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Shared by setInterval and setTimeout, which differ only in `repeat`. The function form has to be
// tested first, since functions are objects too: setInterval(f, 100, "a") would otherwise be read
// as object f with a method named "100". Arguments that fit neither form start no timer and return
// undefined.
Value startTimer(Machine& m, const CallInfo& c, bool repeat) {
  // setInterval(function, ms, args...) or setInterval(object, "method", ms, args...)
  if (c.argument(0).isObject() && c.argument(0).object()->kind == ObjectKind::Function) {
    // Whatever follows the delay is handed to the callback: (f, 50, 1, 2) leaves {1, 2}. With two
    // arguments or fewer the range is empty.
    std::vector<Value> rest(c.arguments.size() > 2 ? c.arguments.begin() + 2 : c.arguments.end(), c.arguments.end());
    // A function timer passes an undefined object and an empty method name; the form below passes
    // an undefined function and fills those two instead. A missing delay counts as 0.
    return Value(m.addTimer(c.argument(0), Value(), "", argumentNumber(m, c, 1, 0), std::move(rest), repeat));
  }
  if (c.argument(0).isObject() && c.arguments.size() >= 3) {
    std::vector<Value> rest(c.arguments.begin() + 3 > c.arguments.end() ? c.arguments.end() : c.arguments.begin() + 3,
                            c.arguments.end());
    return Value(m.addTimer(Value(), c.argument(0), m.toString(c.argument(1)), argumentNumber(m, c, 2, 0),
                            std::move(rest), repeat));
  }
  return Value();
}

}  // namespace

void installCoreBuiltins(Machine& m) {
  // The two prototypes everything else hangs from.
  m.objectPrototype_ = m.newObject(nullptr);
  // The order matters: the object prototype ends every chain built here, so it has a null parent
  // and comes first. The global must be set before defineClass, which publishes on it.
  m.functionPrototype_ = m.newObject(m.objectPrototype_);
  m.global_ = m.newObject(m.objectPrototype_);
  Object* global = m.global_;

  // Object
  Object* object = defineClass(m, "Object", m.objectPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    // `new Object(x)` hands back x itself when x is an object, and otherwise the freshly
    // constructed object. A plain call goes through toObject instead, and makes an empty object
    // when that gives null.
    if (c.construct) return c.argument(0).isObject() ? c.argument(0) : c.thisValue;
    if (Object* wrapped = m.toObject(c.argument(0))) return Value(wrapped);
    return Value(m.newObject());
  });
  Object* op = m.objectPrototype_;
  m.defineMethod(op, "toString", [](Machine&, const CallInfo& c) -> Value {
    if (c.thisValue.isObject() && c.thisValue.object()->kind == ObjectKind::Function) return Value("[type Function]");
    return Value("[object Object]");
  });
  m.defineMethod(op, "valueOf", [](Machine&, const CallInfo& c) -> Value { return c.thisValue; });
  m.defineMethod(op, "hasOwnProperty", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    if (!self) return Value(false);
    std::string name = m.toString(c.argument(0));
    // Arrays answer for "length" before the property lookup, so the result does not depend on a
    // stored property of that name.
    if (self->kind == ObjectKind::Array && name == "length") return Value(true);
    return Value(self->find(m.key(name)) != nullptr);
  });
  m.defineMethod(op, "isPropertyEnumerable", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    Property* property = self ? self->find(m.key(m.toString(c.argument(0)))) : nullptr;
    return Value(property && !(property->flags & DontEnum));
  });
  m.defineMethod(op, "isPrototypeOf", [](Machine&, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    Object* other = c.argument(0).object();
    // The walk steps up before comparing, so an object is not its own prototype. Scripts can build
    // a circular chain, and the limit of 256 hops ends the walk there with false.
    for (int hops = 0; other && self && hops < 256; ++hops) {
      other = other->prototype;
      if (other == self) return Value(true);
    }
    return Value(false);
  });
  m.defineMethod(object, "registerClass", [](Machine& m, const CallInfo& c) -> Value {
    std::string name = m.toString(c.argument(0));
    // Passing anything but an object as the second argument removes the registration. The result
    // is true either way.
    if (c.argument(1).isObject()) m.registeredClasses_[name] = c.argument(1);
    else m.registeredClasses_.erase(name);
    return Value(true);
  });

  // Function
  Object* functionClass = defineClass(m, "Function", m.functionPrototype_, [](Machine&, const CallInfo& c) -> Value {
    return c.thisValue;
  });
  (void)functionClass;
  m.defineMethod(m.functionPrototype_, "call", [](Machine& m, const CallInfo& c) -> Value {
    // Without arguments there is nothing to drop, and subspan(1) on an empty span is undefined
    // behaviour, hence the size test.
    std::span<const Value> rest = c.arguments.size() > 1 ? c.arguments.subspan(1) : std::span<const Value>();
    Value self = c.argument(0).isNullish() ? Value() : c.argument(0);
    return m.call(c.thisValue, self, rest);
  });
  m.defineMethod(m.functionPrototype_, "apply", [](Machine& m, const CallInfo& c) -> Value {
    std::vector<Value> arguments;
    // The elements are copied, so the called function may change the array without disturbing its
    // own arguments. A second argument that is not an array means a call without arguments.
    if (Object* list = c.argument(1).object(); list && list->kind == ObjectKind::Array) arguments = list->elements;
    Value self = c.argument(0).isNullish() ? Value() : c.argument(0);
    return m.call(c.thisValue, self, arguments);
  });

  // Boolean
  m.booleanPrototype_ = m.newObject();
  // The prototype is itself a wrapper around false, so valueOf called directly on it gives false
  // and not undefined. The number prototype does the same with 0.
  m.booleanPrototype_->kind = ObjectKind::BooleanWrapper;
  m.booleanPrototype_->primitive = Value(false);
  defineClass(m, "Boolean", m.booleanPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    bool value = m.toBoolean(c.argument(0));
    if (!c.construct) return Value(value);
    Object* self = c.thisValue.object();
    // With `new`, the object already exists, so it is turned into a wrapper in place. A plain call
    // has returned the bare primitive by this point.
    self->kind = ObjectKind::BooleanWrapper;
    self->primitive = Value(value);
    return c.thisValue;
  });
  // Unwraps a primitive or a wrapper. Any other receiver gives undefined, which toString and
  // valueOf pass on when a script borrows them for an unrelated object. The methods capture this
  // helper by copy, because they outlive this function.
  auto booleanOf = [](const Value& self) -> Value {
    if (self.isBoolean()) return self;
    if (Object* o = self.object(); o && o->kind == ObjectKind::BooleanWrapper) return o->primitive;
    return Value();
  };
  m.defineMethod(m.booleanPrototype_, "toString", [booleanOf](Machine& m, const CallInfo& c) -> Value {
    Value value = booleanOf(c.thisValue);
    return value.isBoolean() ? Value(m.toString(value)) : Value();
  });
  m.defineMethod(m.booleanPrototype_, "valueOf", [booleanOf](Machine&, const CallInfo& c) -> Value {
    return booleanOf(c.thisValue);
  });

  // Number
  m.numberPrototype_ = m.newObject();
  m.numberPrototype_->kind = ObjectKind::NumberWrapper;
  m.numberPrototype_->primitive = Value(0.0);
  Object* number = defineClass(m, "Number", m.numberPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    // Tests the argument count, not the value: Number() is 0, but an explicit undefined goes
    // through toNumber.
    double value = c.arguments.empty() ? 0.0 : m.toNumber(c.argument(0));
    if (!c.construct) return Value(value);
    Object* self = c.thisValue.object();
    self->kind = ObjectKind::NumberWrapper;
    self->primitive = Value(value);
    return c.thisValue;
  });
  m.define(number, "MAX_VALUE", Value(std::numeric_limits<double>::max()), DontEnum | DontDelete | ReadOnly);
  // denorm_min is the smallest positive double, about 4.9e-324; min() would give the smallest
  // normal one, about 2.2e-308.
  m.define(number, "MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()), DontEnum | DontDelete | ReadOnly);
  m.define(number, "NaN", Value(kNaN), DontEnum | DontDelete | ReadOnly);
  m.define(number, "POSITIVE_INFINITY", Value(HUGE_VAL), DontEnum | DontDelete | ReadOnly);
  m.define(number, "NEGATIVE_INFINITY", Value(-HUGE_VAL), DontEnum | DontDelete | ReadOnly);
  auto numberOf = [](const Value& self) -> Value {
    if (self.isNumber()) return self;
    if (Object* o = self.object(); o && o->kind == ObjectKind::NumberWrapper) return o->primitive;
    return Value();
  };
  m.defineMethod(m.numberPrototype_, "toString", [numberOf](Machine& m, const CallInfo& c) -> Value {
    Value value = numberOf(c.thisValue);
    if (!value.isNumber()) return Value();
    int radix = argumentInteger(m, c, 0, 10);
    return Value(numberToString(value.number(), radix));
  });
  m.defineMethod(m.numberPrototype_, "valueOf", [numberOf](Machine&, const CallInfo& c) -> Value {
    return numberOf(c.thisValue);
  });

  // Error
  m.errorPrototype_ = m.newObject();
  m.define(m.errorPrototype_, "name", Value("Error"));
  m.define(m.errorPrototype_, "message", Value("Error"));
  defineClass(m, "Error", m.errorPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    // Calling Error without `new` still makes an error object, here with the prototype set by
    // hand.
    Object* self = c.construct ? c.thisValue.object() : m.newObject(m.errorPrototype_);
    // Only a given message becomes the object's own, with flags 0 so that it is enumerable.
    // Otherwise reading it finds the prototype's "Error".
    if (!c.argument(0).isUndefined()) m.define(self, "message", c.argument(0), 0);
    return Value(self);
  });
  m.defineMethod(m.errorPrototype_, "toString", [](Machine& m, const CallInfo& c) -> Value {
    return Value(m.toString(m.getMember(c.thisValue, "message")));
  });

  // Global functions and constants
  m.define(global, "NaN", Value(kNaN));
  m.define(global, "Infinity", Value(HUGE_VAL));
  m.defineMethod(global, "parseInt", parseIntValue);
  m.defineMethod(global, "parseFloat", parseFloatValue);
  m.defineMethod(global, "isNaN", [](Machine& m, const CallInfo& c) -> Value {
    return Value(std::isnan(m.toNumber(c.argument(0))));
  });
  m.defineMethod(global, "isFinite", [](Machine& m, const CallInfo& c) -> Value {
    return Value(std::isfinite(m.toNumber(c.argument(0))));
  });
  m.defineMethod(global, "escape", [](Machine& m, const CallInfo& c) -> Value {
    std::string text = m.toString(c.argument(0));
    // Checked before escaping, at the worst case of three output bytes for each input byte, so an
    // oversized result is never built: 10 bytes are checked as 30.
    m.checkText(text.size() * 3);
    return Value(escapeText(text));
  });
  m.defineMethod(global, "unescape", [](Machine& m, const CallInfo& c) -> Value {
    return Value(unescapeText(m.toString(c.argument(0))));
  });
  m.defineMethod(global, "setInterval", [](Machine& m, const CallInfo& c) { return startTimer(m, c, true); });
  m.defineMethod(global, "setTimeout", [](Machine& m, const CallInfo& c) { return startTimer(m, c, false); });
  // One function serves both names, since intervals and timeouts come from the same addTimer. A
  // missing id is passed on as 0.
  auto clear = [](Machine& m, const CallInfo& c) -> Value {
    m.removeTimer(argumentInteger(m, c, 0, 0));
    return Value();
  };
  m.defineMethod(global, "clearInterval", clear);
  m.defineMethod(global, "clearTimeout", clear);
  m.defineMethod(global, "getTimer", [](Machine& m, const CallInfo&) -> Value {
    return Value(std::floor(m.host().timer()));
  });
  m.defineMethod(global, "updateAfterEvent", [](Machine&, const CallInfo&) -> Value { return Value(); });
  // Key and Mouse: a screensaver ends on input, so no key is ever down.
  Object* key = m.newObject();
  // installBroadcasterBuiltins looks up Key and Mouse on the global object and skips those it
  // doesn't find, so it has to run after this. It erases the listener methods defined here and
  // puts the working ones in their place.
  m.define(global, "Key", Value(key));
  m.defineMethod(key, "isDown", [](Machine&, const CallInfo&) -> Value { return Value(false); });
  m.defineMethod(key, "isToggled", [](Machine&, const CallInfo&) -> Value { return Value(false); });
  m.defineMethod(key, "getCode", [](Machine&, const CallInfo&) -> Value { return Value(0); });
  m.defineMethod(key, "getAscii", [](Machine&, const CallInfo&) -> Value { return Value(0); });
  m.defineMethod(key, "addListener", [](Machine&, const CallInfo&) -> Value { return Value(true); });
  m.defineMethod(key, "removeListener", [](Machine&, const CallInfo&) -> Value { return Value(true); });
  const std::pair<const char*, int> keyCodes[] = {
      {"BACKSPACE", 8}, {"TAB", 9}, {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17}, {"CAPSLOCK", 20},
      {"ESCAPE", 27}, {"SPACE", 32}, {"PGUP", 33}, {"PGDN", 34}, {"END", 35}, {"HOME", 36},
      {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"INSERT", 45}, {"DELETEKEY", 46}};
  // ReadOnly as well as DontDelete keeps the key constants fixed when a script assigns to them.
  for (auto [name, code] : keyCodes) m.define(key, name, Value(code), DontEnum | DontDelete | ReadOnly);
  Object* mouse = m.newObject();
  m.define(global, "Mouse", Value(mouse));
  for (const char* name : {"hide", "show", "addListener", "removeListener"})
    m.defineMethod(mouse, name, [](Machine&, const CallInfo&) -> Value { return Value(); });

  // Classes this player does not provide (sound, loading movies, streams, text formats): their
  // constructors make inert objects and say once that they were asked for. Object's property
  // methods, ASSetPropFlags, XML, LoadVars, the connections and SharedObject are installed
  // by their own files.
  for (const char* name : {"Sound", "MovieClipLoader", "NetStream", "TextFormat", "Video", "Camera",
                           "Microphone"}) {
    // Held as a std::string and captured by copy, so each constructor keeps its own class name for
    // the report.
    std::string what = name;
    Object* prototype = m.newObject();
    defineClass(m, name, prototype, [what](Machine& m, const CallInfo& c) -> Value {
      m.reportUnsupported(what);
      return c.construct ? c.thisValue : Value();
    });
  }
}

}  // namespace avm1
