// Small helpers shared by the files that install the built-in classes.
#pragma once

#include <string>
#include <vector>

#include "avm1/machine.h"

namespace avm1 {

// A read-only accessor property computed by a native.
void defineGetter(Machine& machine, Object* object, std::string_view name, NativeFunction getter,
                  NativeFunction setter = nullptr);
// A constructor whose prototype is `prototype`, set as a global.
Object* defineClass(Machine& machine, std::string_view name, Object* prototype, NativeFunction constructor);
// Gives `target` the listener methods and an empty `_listeners` list.
void initializeBroadcaster(Machine& machine, Object* target);
// Math's functions by their native number (abs 0, min 1, max 2 ... pow 17); other
// numbers give a function that answers NaN.
NativeFunction mathNative(int index);
double argumentNumber(Machine& machine, const CallInfo& call, std::size_t index, double fallback);
// The argument as a 32-bit integer, as the language converts numbers (NaN and infinities are 0).
std::int32_t argumentInteger(Machine& machine, const CallInfo& call, std::size_t index, std::int32_t fallback);

// UTF-8 text as code points and back: the string methods count characters, not bytes.
std::vector<std::uint32_t> codePoints(const std::string& text);
std::string fromCodePoints(const std::vector<std::uint32_t>& points, std::size_t begin, std::size_t end);
std::string fromCodePoint(std::uint32_t point);
// One character in upper or lower case (Latin and Cyrillic letters; others unchanged).
std::uint32_t caseMap(std::uint32_t code, bool upper);

}  // namespace avm1
