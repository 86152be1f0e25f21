// Conversions of the class library between text and numbers.
#pragma once

#include <string>

namespace vcl {

// Converts text to a signed 32-bit integer, raising EConvertError for anything else.
//
// Accepted: leading U+0020 spaces; an optional "+" or "-"; then either decimal digits
// whose signed value fits 32 bits, or one to eight hexadecimal digits (after any
// leading zeros) behind "$", "x", "X", "0x" or "0X", read as the bits of a 32-bit
// two's-complement number. A sign before hexadecimal digits negates that number
// with 32-bit wrap-around, so "-$1" is -1, "-$FFFFFFFF" is 1 and "-$80000000" stays
// -2147483648. Nothing may follow the digits.
int StrToInt(const std::wstring& text);

}  // namespace vcl
