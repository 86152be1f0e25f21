// The stored form of a shared object's data: name/value pairs in Action Message Format 0,
// as a local shared object file holds them after its header.
#pragma once

#include <string>
#include <string_view>

#include "avm1/machine.h"

namespace avm1 {

// The enumerable properties of `data`. Functions and display objects are left out, an
// object met again is written as a reference, and nesting past a fixed depth is cut.
std::string encodeAmf0Body(Machine& machine, Object* data);
// Adds the stored properties to `data`; stops quietly at damaged or truncated bytes.
void decodeAmf0Body(Machine& machine, std::string_view bytes, Object* data);

}  // namespace avm1
