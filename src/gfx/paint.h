// The paints a fill can use besides gradients: one colour, and a bitmap through a matrix.
//
// Every paint hands out premultiplied pixels; the rasterizer picks the paint's type
// at compile time (one instantiation of its inner loops per paint kind), so the
// per-pixel work has no virtual call and no function object.
#pragma once

#include <cstdint>

#include "gfx/bitmap.h"
#include "gfx/color.h"
#include "gfx/geometry.h"

namespace gfx {

struct SolidPaint {
  std::uint32_t pixel = 0;  // premultiplied

  SolidPaint() = default;
  explicit SolidPaint(Color color) : pixel(color.premultiplied()) {}
  SolidPaint(Color color, const ColorTransform& colors) : pixel(colors.apply(color).premultiplied()) {}
};

// Samples a premultiplied bitmap at each target pixel's centre mapped through toSource
// (target pixels to source pixels). Smoothed: bilinear between the four nearest pixel
// centres; otherwise the pixel the point falls in. Repeating: the bitmap tiles the
// plane; otherwise its edge pixels stretch outwards. colors, when not the identity,
// applies to each sample's straight colour.
struct BitmapPaint {
  BitmapPaint() = default;
  BitmapPaint(const Bitmap& bitmap, const Matrix& targetToSource, bool smoothed, bool repeating)
      : source(&bitmap), toSource(targetToSource), smooth(smoothed), repeat(repeating) {}

  const Bitmap* source = nullptr;  // not owned; must outlive the fills
  Matrix toSource;
  bool smooth = false;
  bool repeat = false;
  ColorTransform colors;

  // Premultiplied pixels for target pixels x..x+count-1 of row y.
  void shade(int x, int y, int count, std::uint32_t* out) const;
  std::uint32_t pixelAt(int x, int y) const {
    std::uint32_t p;
    shade(x, y, 1, &p);
    return p;
  }
};

}  // namespace gfx
