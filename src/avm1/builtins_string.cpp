// String: the wrapper class and its methods, counting characters rather than bytes.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

// The prototype's own toString and valueOf are built on this, so a wrapper is answered from its
// stored primitive instead of by converting the object. Other values of this are converted, which
// lets a script borrow these methods for a number.
std::string thisText(Machine& m, const CallInfo& c) {
  if (Object* o = c.thisValue.object(); o && o->kind == ObjectKind::StringWrapper) return m.toString(o->primitive);
  return m.toString(c.thisValue);
}

// An absolute position: NaN and negatives become 0, fractions are cut, and anything past the end
// stops at the length. For a length of 5, 2.7 gives 2 and 99 gives 5. The minimum is taken as a
// double because casting one too large for size_t is undefined.
std::size_t clampIndex(double index, std::size_t length) {
  if (std::isnan(index) || index < 0) return 0;
  return static_cast<std::size_t>(std::min(std::trunc(index), static_cast<double>(length)));
}

// Like clampIndex, but a negative index counts back from the end: for a length of 5, -2 gives 3
// and -9 gives 0.
std::size_t relative(double index, std::size_t length) {
  if (std::isnan(index)) return 0;
  index = std::trunc(index);
  if (index < 0) index = std::max(0.0, static_cast<double>(length) + index);
  return static_cast<std::size_t>(std::min(index, static_cast<double>(length)));
}

// Natives take their integer arguments as 32-bit integers (NaN is 0, 2^32 + 1 is 1).
double integerArgument(Machine& m, const CallInfo& c, std::size_t index, double fallback) {
  // An undefined argument counts as left out, so slice(1, undefined) runs to the end of the text
  // instead of stopping at 0.
  if (index >= c.arguments.size() || c.arguments[index].isUndefined()) return fallback;
  return static_cast<double>(toInt32(m.toNumber(c.arguments[index])));
}

// Gives the first match at or after from, or -1. An empty part matches at from itself, so split
// must deal with an empty separator before its loop, which would otherwise never advance.
std::ptrdiff_t find(const std::vector<std::uint32_t>& text, const std::vector<std::uint32_t>& part, std::size_t from) {
  if (part.size() > text.size()) return -1;
  for (std::size_t i = from; i + part.size() <= text.size(); ++i)
    if (std::equal(part.begin(), part.end(), text.begin() + static_cast<std::ptrdiff_t>(i))) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

}  // namespace

// Maps one code to one code, so a text keeps its length. Covered are ASCII, Latin-1 and part of
// Cyrillic; other codes come back unchanged. 0xF7 and 0xD7 are the division and multiplication
// signs, which sit among the letters, and 0xFF is left alone because its capital lies outside
// Latin-1.
std::uint32_t caseMap(std::uint32_t code, bool upper) {
  if (upper) {
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) return code - 32;
    if (code >= 0x430 && code <= 0x44F) return code - 32;  // Cyrillic
    // These sixteen lie 80 above their capitals instead of 32: 0x451 gives 0x401.
    if (code >= 0x450 && code <= 0x45F) return code - 80;
  } else {
    if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) return code + 32;
    if (code >= 0x410 && code <= 0x42F) return code + 32;
    if (code >= 0x400 && code <= 0x40F) return code + 80;
  }
  return code;
}


void installStringBuiltins(Machine& m) {
  m.stringPrototype_ = m.newObject();
  Object* string = defineClass(m, "String", m.stringPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    // The argument count is tested, not the value: String() is empty text, while String(undefined)
    // converts undefined.
    std::string text = c.arguments.empty() ? std::string() : m.toString(c.argument(0));
    if (!c.construct) return Value(text);
    Object* self = c.thisValue.object();
    // Called with new, the fresh object is turned into a wrapper. Kind and primitive belong
    // together, as thisText reads the primitive whenever it sees this kind.
    self->kind = ObjectKind::StringWrapper;
    self->primitive = Value(text);
    return c.thisValue;
  });
  m.defineMethod(string, "fromCharCode", [](Machine& m, const CallInfo& c) -> Value {
    std::string text;
    for (const Value& code : c.arguments) {
      // A zero code ends the text, as text in the player is zero-terminated.
      std::uint32_t point = toUint32(m.toNumber(code)) & 0xFFFF;
      // Codes are cut to 16 bits before this test, so 65536 ends the text as 0 does: 65, 65536, 66
      // gives "A".
      if (point == 0) break;
      text += fromCodePoint(point);
    }
    return Value(text);
  });
  Object* p = m.stringPrototype_;
  m.defineMethod(p, "toString", [](Machine& m, const CallInfo& c) -> Value { return Value(thisText(m, c)); });
  m.defineMethod(p, "valueOf", [](Machine& m, const CallInfo& c) -> Value { return Value(thisText(m, c)); });
  m.defineMethod(p, "charAt", [](Machine& m, const CallInfo& c) -> Value {
    auto text = codePoints(thisText(m, c));
    double index = integerArgument(m, c, 0, 0);
    if (!(index >= 0 && index < static_cast<double>(text.size()))) return Value("");
    return Value(fromCodePoint(text[static_cast<std::size_t>(index)]));
  });
  m.defineMethod(p, "charCodeAt", [](Machine& m, const CallInfo& c) -> Value {
    auto text = codePoints(thisText(m, c));
    double index = integerArgument(m, c, 0, 0);
    // Version 5 movies read the zero terminator (and nothing) past the end.
    if (index >= static_cast<double>(text.size()) && m.version() < 6) return Value(0);
    // A negative index gives NaN in old and new movies alike, since the version test above looks
    // just at positions past the end.
    if (!(index >= 0 && index < static_cast<double>(text.size()))) return Value(std::nan(""));
    return Value(static_cast<double>(text[static_cast<std::size_t>(index)]));
  });
  m.defineMethod(p, "concat", [](Machine& m, const CallInfo& c) -> Value {
    std::string text = thisText(m, c);
    for (const Value& part : c.arguments) {
      text += m.toString(part);
      // Checked after each part and not once at the end, so the length is tested while the text is
      // still growing.
      m.checkText(text.size());
    }
    return Value(text);
  });
  m.defineMethod(p, "indexOf", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value();
    auto text = codePoints(thisText(m, c));
    auto part = codePoints(m.toString(c.argument(0)));
    double from = integerArgument(m, c, 1, 0);
    // A start equal to the length is still searched, and an empty part is found there: in "hello",
    // looking for "" from 5 gives 5 and from 6 gives -1.
    if (from > static_cast<double>(text.size())) return Value(-1);
    return Value(static_cast<double>(find(text, part, clampIndex(from, text.size()))));
  });
  m.defineMethod(p, "lastIndexOf", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value();
    auto text = codePoints(thisText(m, c));
    auto part = codePoints(m.toString(c.argument(0)));
    double from = argumentNumber(m, c, 1, static_cast<double>(text.size()));
    if (part.size() > text.size() || from < 0) return Value(-1);
    // The last start at which the part still fits. The size test above must come first, as the
    // unsigned subtraction would wrap. For "ana" in "banana" the search begins at 6 - 3 = 3 and
    // matches there.
    std::size_t start = std::min(clampIndex(from, text.size()), text.size() - part.size());
    // Counts down from start to 0 inclusive; testing before the decrement lets an unsigned index
    // finish at 0.
    for (std::size_t i = start + 1; i-- > 0;)
      if (std::equal(part.begin(), part.end(), text.begin() + static_cast<std::ptrdiff_t>(i))) return Value(static_cast<double>(i));
    return Value(-1);
  });
  m.defineMethod(p, "slice", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value();
    auto text = codePoints(thisText(m, c));
    std::size_t start = relative(integerArgument(m, c, 0, 0), text.size());
    std::size_t end = relative(integerArgument(m, c, 1, static_cast<double>(text.size())), text.size());
    // Crossed ends give empty text here, where substring swaps them. "hello".slice(-3, -1) becomes
    // 2 to 4, "ll".
    return Value(start < end ? fromCodePoints(text, start, end) : std::string());
  });
  m.defineMethod(p, "substring", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value();
    auto text = codePoints(thisText(m, c));
    std::size_t start = clampIndex(integerArgument(m, c, 0, 0), text.size());
    std::size_t end = clampIndex(integerArgument(m, c, 1, static_cast<double>(text.size())), text.size());
    // "hello".substring(4, 1) is read as 1 to 4, "ell". The clamping comes first, so a negative
    // end has already become 0.
    if (start > end) std::swap(start, end);
    return Value(fromCodePoints(text, start, end));
  });
  m.defineMethod(p, "substr", [](Machine& m, const CallInfo& c) -> Value {
    if (c.arguments.empty()) return Value();
    auto text = codePoints(thisText(m, c));
    std::size_t start = relative(integerArgument(m, c, 0, 0), text.size());
    double count = integerArgument(m, c, 1, static_cast<double>(text.size()));
    if (std::isnan(count) || count <= 0) return Value("");
    // The count is capped at the length before the cast and the sum, and the end is capped again
    // below. "hello".substr(-3, 2) starts at 2 and ends at 4, "ll".
    std::size_t end = start + static_cast<std::size_t>(std::min(std::trunc(count), static_cast<double>(text.size())));
    return Value(fromCodePoints(text, start, std::min(end, text.size())));
  });
  m.defineMethod(p, "split", [](Machine& m, const CallInfo& c) -> Value {
    std::string whole = thisText(m, c);
    double limit = argumentNumber(m, c, 1, 4294967295.0);
    std::vector<Value> parts;
    auto add = [&](std::string part) {
      // Parts past the limit are dropped while the splitting goes on, so a limit of 0 gives an
      // empty array.
      if (static_cast<double>(parts.size()) < limit) parts.emplace_back(std::move(part));
      if (parts.size() > (1u << 22)) throw ScriptAbort{"array too long"};
    };
    // Version 5 movies split at commas when given no separator, and never split at
    // an empty one.
    bool old = m.version() < 6;
    if (c.argument(0).isUndefined() && !old) {
      add(whole);
    } else {
      auto text = codePoints(whole);
      auto separator = codePoints(c.argument(0).isUndefined() ? std::string(",") : m.toString(c.argument(0)));
      if (separator.empty() && old) {
        add(whole);
      } else if (separator.empty()) {
        // Empty text gives an empty array here, while splitting it at a non-empty separator gives
        // one empty part.
        for (std::size_t i = 0; i < text.size(); ++i) add(fromCodePoint(text[i]));
      } else {
        std::size_t start = 0;
        for (;;) {
          std::ptrdiff_t found = find(text, separator, start);
          if (found < 0) break;
          add(fromCodePoints(text, start, static_cast<std::size_t>(found)));
          start = static_cast<std::size_t>(found) + separator.size();
        }
        // What follows the last separator is added even when empty: "a,b," split at commas gives
        // "a", "b" and "".
        add(fromCodePoints(text, start, text.size()));
      }
    }
    return Value(m.newArray(std::move(parts)));
  });
  m.defineMethod(p, "toUpperCase", [](Machine& m, const CallInfo& c) -> Value {
    auto text = codePoints(thisText(m, c));
    for (auto& code : text) code = caseMap(code, true);
    return Value(fromCodePoints(text, 0, text.size()));
  });
  m.defineMethod(p, "toLowerCase", [](Machine& m, const CallInfo& c) -> Value {
    auto text = codePoints(thisText(m, c));
    for (auto& code : text) code = caseMap(code, false);
    return Value(fromCodePoints(text, 0, text.size()));
  });
}

}  // namespace avm1
