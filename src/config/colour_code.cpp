#include "config/colour_code.h"

std::wstring ColorToCode(vcl::TColor color) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring code;
  // The value holds red in its lowest byte, then green, then blue.
  for (int shift : {0, 8, 16}) {
    const unsigned byte = (color >> shift) & 0xFFu;
    code.push_back(kDigits[byte >> 4]);
    code.push_back(kDigits[byte & 0xFu]);
  }
  return code;
}
