// The paints a fill can use besides gradients: one colour, and a bitmap through a matrix.
//
// Every paint hands out premultiplied pixels; the rasterizer picks the paint's type
// at compile time (one instantiation of its inner loops per paint kind), so the
// per-pixel work has no virtual call and no function object.
#pragma once

#include <cstdint>
#include <vector>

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

// What a bitmap paint keeps between the spans of one fill. Rows of source pixels already
// sampled along a span's columns: a bitmap without rotation or skew maps every target row's
// columns to the same source columns, so a source row is sampled along them once and serves
// every target row that reads it. And the colour transform as one table per channel.
// Copies start empty.
class BitmapPaintCache {
 public:
  BitmapPaintCache() = default;
  BitmapPaintCache(const BitmapPaintCache&) {}
  BitmapPaintCache& operator=(const BitmapPaintCache&) {
    clear();
    tablesBuilt = false;
    return *this;
  }

  struct Row {
    long long sourceRow = -1;  // -1: holds nothing
    std::int64_t start = 0;    // source position of target column 0, which fixes the columns
    int x0 = 0, x1 = 0;        // target columns held
    std::vector<std::uint32_t> pixels;
  };
  Row rows[2];
  const void* owner = nullptr;  // the settings the rows were sampled with
  std::int64_t step = 0;
  bool smooth = false, repeat = false;

  // Each straight channel's value through the colour transform, in the order red, green,
  // blue, alpha, for the transform tablesFor.
  bool tablesBuilt = false;
  ColorTransform tablesFor;
  std::uint8_t tables[4][256] = {};

  void clear() {
    for (Row& row : rows) row.sourceRow = -1;
    owner = nullptr;
  }
};

// Samples a premultiplied bitmap at each target pixel's centre mapped through toSource
// (target pixels to source pixels). Smoothed: bilinear between the four nearest pixel
// centres (mixed along the row, then between rows, each with 8-bit weights that truncate);
// otherwise the pixel the point falls in. Repeating: the bitmap tiles the plane; otherwise
// its edge pixels stretch outwards. colors, when not the identity, applies to each
// sample's straight colour.
//
// Source points are fixed point with 40 fractional bits (see sourcePoint): a row's pixels
// step from its pixel 0 by the matrix's a and b rounded to that grid, so every span of a
// row samples the same points and each step is one integer addition. Points farther out
// than 2^20 source pixels (broken or far-off matrices) are found in floating point instead.
//
// The paint keeps sampled rows between spans (see BitmapPaintCache): the bitmap's pixels
// must not change while one paint object is in use.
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
  // True when every pixel shade gives is opaque: the source is marked opaque (see
  // Bitmap::opaque) and the colour transform keeps alpha 255 at 255. Sampling keeps
  // opacity (each sample is one pixel or a mix of opaque ones), so a fill may shade
  // wholly covered pixels straight into the target.
  bool givesOpaquePixels() const;
  std::uint32_t pixelAt(int x, int y) const {
    std::uint32_t p;
    shade(x, y, 1, &p);
    return p;
  }

  // The source point of target pixel (x, y)'s centre in 1/2^40 source pixels: the point of
  // the row's pixel 0, (a/2 + c (y + 1/2) + tx, b/2 + d (y + 1/2) + ty) rounded to the
  // grid, plus 2^-25 pixel on each axis (so that points exact arithmetic puts on a pixel's
  // edge stay on its side despite the rounding), plus x times (a, b) rounded to the grid.
  // False when it lies beyond the fixed point's reach (then the paint samples in floating
  // point).
  bool sourcePoint(int x, int y, std::int64_t& u, std::int64_t& v) const;

 private:
  mutable BitmapPaintCache cache_;
};

}  // namespace gfx
