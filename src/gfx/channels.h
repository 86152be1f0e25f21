// Integer helpers on the 8-bit channels of a 0xAARRGGBB pixel, shared by the blending
// and filter loops.
#pragma once

#include <cstdint>

namespace gfx {

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255 (and no more than one
// off up to 3 * 255 * 255): shifts instead of a division.
inline int div255(int x) {
  unsigned v = static_cast<unsigned>(x) + 128;
  return static_cast<int>((v + (v >> 8)) >> 8);
}

inline int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

inline std::uint32_t pack(int a, int r, int g, int b) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

}  // namespace gfx
