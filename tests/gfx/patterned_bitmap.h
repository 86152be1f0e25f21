// A bitmap of pseudo-random premultiplied pixels (no alpha below 16) for the bitmap paint
// tests: the same seed gives the same pixels.
#pragma once

#include <cstdint>

#include "gfx/bitmap.h"

namespace testing_support {

inline gfx::Bitmap patterned(int w, int h, std::uint32_t seed) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      std::uint32_t a = (seed >> 24) | 0x10;
      std::uint32_t r = ((seed >> 16) & 0xFF) * a / 255, g = ((seed >> 8) & 0xFF) * a / 255,
                    bl = (seed & 0xFF) * a / 255;
      b.at(x, y) = a << 24 | r << 16 | g << 8 | bl;
    }
  return b;
}

}  // namespace testing_support
