// The bitmap paint's fast loops (rows sampled once and reused, fixed-point stepping, the
// parts of a span inside the bitmap) against a plain sampler kept here that finds every
// pixel's source point on its own, folds each sample separately and mixes one channel at a
// time. Both take their points from BitmapPaint::sourcePoint, so they must agree exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gfx/paint.h"
#include "patterned_bitmap.h"

namespace {

constexpr std::int64_t kOne = std::int64_t{1} << 40;  // one source pixel in sourcePoint's units

using testing_support::patterned;

// floor(v / kOne), written out without shifts.
std::int64_t whole(std::int64_t v) { return v >= 0 ? v / kOne : -((-v + kOne - 1) / kOne); }

int fold(std::int64_t v, int size, bool repeat) {
  if (repeat) return static_cast<int>(((v % size) + size) % size);
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, size - 1));
}

std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {  // w in 0..255: b's share in 256ths
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    std::uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * (256 - w) + cb * w) / 256) << shift;
  }
  return out;
}

std::uint32_t reference(const gfx::BitmapPaint& paint, int x, int y) {
  const gfx::Bitmap& s = *paint.source;
  std::int64_t u = 0, v = 0;
  EXPECT_TRUE(paint.sourcePoint(x, y, u, v));
  if (!paint.smooth)
    return s.at(fold(whole(u), s.width, paint.repeat), fold(whole(v), s.height, paint.repeat));
  u -= kOne / 2, v -= kOne / 2;  // to the pixel centres' grid
  std::int64_t iu = whole(u), iv = whole(v);
  auto wu = static_cast<std::uint32_t>((u - iu * kOne) / (kOne / 256));
  auto wv = static_cast<std::uint32_t>((v - iv * kOne) / (kOne / 256));
  int x0 = fold(iu, s.width, paint.repeat), x1 = fold(iu + 1, s.width, paint.repeat);
  int y0 = fold(iv, s.height, paint.repeat), y1 = fold(iv + 1, s.height, paint.repeat);
  return lerp(lerp(s.at(x0, y0), s.at(x1, y0), wu), lerp(s.at(x0, y1), s.at(x1, y1), wu), wv);
}

struct Case {
  const char* name;
  gfx::Matrix toSource;  // target pixels to source pixels
};

std::vector<Case> cases() {
  const double c15 = std::cos(0.2617993877991494), s15 = std::sin(0.2617993877991494);
  return {
      {"identity", {1, 0, 0, 1, 0, 0}},
      {"identity moved by fractions", {1, 0, 0, 1, 0.3, -0.71}},
      {"scaled up 1.875 (whole screen)", {1 / 1.875, 0, 0, 1 / 1.875, 0, 0}},
      {"scaled up 3.7, fractional offset", {1 / 3.7, 0, 0, 1 / 3.7, 0.3, -1.15}},
      {"scaled up 2 exactly", {0.5, 0, 0, 0.5, 0, 0}},
      {"scaled down 2.5", {2.5, 0, 0, 2.5, -4.25, 3.125}},
      {"scaled down 7.3", {7.3, 0, 0, 6.1, 0.4, -2.9}},
      {"mirrored horizontally", {-0.75, 0, 0, 0.75, 30.4, 1.6}},
      {"mirrored vertically", {0.6, 0, 0, -0.6, 2.2, 28.9}},
      {"mirrored both ways", {-1.3, 0, 0, -0.45, 11.1, 9.95}},
      {"unequal axes", {0.31, 0, 0, 1.9, -7.5, -2.25}},
      {"skewed along rows only", {0.7, 0, 0.25, 0.8, 1.3, -0.4}},
      {"rotated 15 degrees", {c15 * 0.7, -s15 * 0.7, s15 * 0.7, c15 * 0.7, 5.3, 8.1}},
      {"rotated 90 degrees", {0, 1, -1, 0, 20.5, -3.5}},
      {"rotated 180 degrees", {-1, 0, 0, -1, 22.5, 16.25}},
      {"skewed", {0.8, 0.35, -0.2, 0.9, 1.7, -6.3}},
      {"far translation", {0.5, 0, 0, 0.5, -1003.37, 777.61}},
      {"far translation, rotated", {0.5, 0.1, -0.1, 0.5, -1003.37, 777.61}},
      {"column only", {0, 0.4, 0.5, 0, 1.1, 2.2}},
      {"one source point", {0, 0, 0, 0, 3.4, 2.6}},
  };
}

struct Difference {
  int worst = 0, x = 0, y = 0;
  void add(std::uint32_t a, std::uint32_t b, int atX, int atY) {
    for (int shift = 0; shift < 32; shift += 8) {
      int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
      if (d > worst) worst = d, x = atX, y = atY;
    }
  }
};

std::string describe(const char* name, const gfx::BitmapPaint& paint, const Difference& d) {
  return std::string(name) + (paint.smooth ? " smoothed" : " nearest") + (paint.repeat ? " repeating" : " clamped") +
         ": " + std::to_string(d.worst) + " at " + std::to_string(d.x) + "," + std::to_string(d.y);
}

}  // namespace

// Rows top to bottom as a fill draws them: spans that start left of the bitmap and end well
// past it, and spans wholly inside, so that rows sampled once are reused across rows.
TEST(BitmapSampling, FastLoopsMatchThePlainSampler) {
  const gfx::Bitmap bitmaps[] = {patterned(23, 17, 1), patterned(1, 5, 2), patterned(2, 1, 3)};
  std::vector<std::uint32_t> row(160);
  for (const gfx::Bitmap& source : bitmaps)
    for (const Case& c : cases())
      for (bool smooth : {false, true})
        for (bool repeat : {false, true}) {
          gfx::BitmapPaint paint(source, c.toSource, smooth, repeat);
          Difference d;
          for (int y = -12; y < 60; ++y)
            for (auto [x0, n] : {std::pair{-30, 160}, std::pair{4, 9}, std::pair{-3, 1}}) {
              paint.shade(x0, y, n, row.data());
              for (int i = 0; i < n; ++i) d.add(row[i], reference(paint, x0 + i, y), x0 + i, y);
            }
          EXPECT_EQ(d.worst, 0) << source.width << "x" << source.height << " " << describe(c.name, paint, d);
        }
}

// A row drawn in pieces (as the rasterizer hands over edge pixels and inner runs), in rows
// visited out of order, gives the same pixels as the row drawn whole.
TEST(BitmapSampling, PiecesOfARowInAnyOrderMatchTheWholeRow) {
  const gfx::Bitmap source = patterned(31, 19, 7);
  const int rowsVisited[] = {5, 6, 6, 7, 30, 2, 3, -4, 8, 8, 29};
  const std::pair<int, int> pieces[] = {{40, 60}, {-20, 1}, {-19, 59}, {100, 30}, {0, 140}, {60, 20}};
  std::vector<std::uint32_t> whole(200), piece(200);
  for (const Case& c : cases())
    for (bool smooth : {false, true})
      for (bool repeat : {false, true}) {
        gfx::BitmapPaint paint(source, c.toSource, smooth, repeat);
        Difference d;
        for (int y : rowsVisited)
          for (auto [x0, n] : pieces) {
            paint.shade(x0, y, n, piece.data());
            gfx::BitmapPaint fresh(source, c.toSource, smooth, repeat);
            fresh.shade(-20, y, 160, whole.data());
            for (int i = 0; i < n; ++i) d.add(piece[i], whole[x0 + 20 + i], x0 + i, y);
            for (int i = 0; i < n; ++i) d.add(piece[i], reference(paint, x0 + i, y), x0 + i, y);
          }
        EXPECT_EQ(d.worst, 0) << describe(c.name, paint, d);
      }
}

// One paint object whose settings change between spans samples by its new settings.
TEST(BitmapSampling, ChangedSettingsAreNotServedFromKeptRows) {
  const gfx::Bitmap first = patterned(13, 11, 4), second = patterned(13, 11, 5);
  gfx::BitmapPaint paint(first, gfx::Matrix::scale(0.5, 0.5), true, false);
  std::vector<std::uint32_t> row(40);
  auto check = [&](const char* what) {
    for (int y = 0; y < 3; ++y) {
      paint.shade(0, y, 40, row.data());
      for (int i = 0; i < 40; ++i) ASSERT_EQ(row[i], reference(paint, i, y)) << what << " at " << i << "," << y;
    }
  };
  check("first");
  paint.source = &second;
  check("another bitmap");
  paint.toSource = gfx::Matrix::scale(0.25, 0.5);
  check("another scale");
  paint.toSource.tx = 0.375;
  check("moved");
  paint.smooth = false;
  check("not smoothed");
  paint.repeat = true;
  check("repeating");
}

// The fixed-point source points stay within a hair of the matrix's exact points across a
// whole screen.
TEST(BitmapSampling, SourcePointsFollowTheMatrix) {
  const gfx::Bitmap source = patterned(4, 4, 6);
  for (const Case& c : cases()) {
    gfx::BitmapPaint paint(source, c.toSource, true, true);
    const gfx::Matrix& m = c.toSource;
    double worst = 0;
    for (int y : {-100, 0, 539, 1079, 4000})
      for (int x : {-2000, -1, 0, 1, 960, 1919, 8191}) {
        std::int64_t u, v;
        ASSERT_TRUE(paint.sourcePoint(x, y, u, v)) << c.name;
        long double eu = static_cast<long double>(m.a) * (x + 0.5L) + static_cast<long double>(m.c) * (y + 0.5L) + m.tx;
        long double ev = static_cast<long double>(m.b) * (x + 0.5L) + static_cast<long double>(m.d) * (y + 0.5L) + m.ty;
        worst = std::max({worst, static_cast<double>(std::fabs(u / static_cast<long double>(kOne) - eu)),
                          static_cast<double>(std::fabs(v / static_cast<long double>(kOne) - ev))});
      }
    EXPECT_LT(worst, 1e-7) << c.name;
  }
  gfx::BitmapPaint far(source, gfx::Matrix::translate(3e6, 0), false, false);
  std::int64_t u, v;
  EXPECT_FALSE(far.sourcePoint(0, 0, u, v));
}

// The colour transform through the paint's per-channel tables equals the transform of each
// sample on its own, on opaque and translucent pixels, also when the transform of one
// paint object changes between spans.
TEST(BitmapSampling, ColourTransformMatchesEachSampleTransformed) {
  gfx::Bitmap source = patterned(16, 9, 8);
  for (int x = 0; x < 16; x += 2) source.at(x, 3) = 0xFF000000u | (source.at(x, 3) & 0xFFFFFF);  // some opaque
  source.at(1, 1) = 0;                                                                              // transparent
  auto transform = [](std::initializer_list<double> mult, std::initializer_list<double> add) {
    gfx::ColorTransform t;
    std::copy(mult.begin(), mult.end(), t.mult);
    std::copy(add.begin(), add.end(), t.add);
    return t;
  };
  const gfx::ColorTransform transforms[] = {
      transform({0.5, 1, 1, 1}, {0, 0, 0, 0}),           transform({1, 1, 1, 0.4}, {0, 0, 0, 0}),
      transform({1.2, 0.7, 2, 1}, {-30, 15, 0, 0}),      transform({1, 1, 1, 1}, {0, 0, 0, -40}),
      transform({0, 0, 0, 1}, {255, 128, 0, 0}),         transform({1, 1, 1, 0}, {0, 0, 0, 200}),
  };
  gfx::BitmapPaint paint(source, gfx::Matrix::scale(0.5, 0.5), true, true);
  gfx::BitmapPaint plain = paint;
  std::vector<std::uint32_t> a(40), b(40);
  for (int round = 0; round < 2; ++round)
    for (const gfx::ColorTransform& t : transforms) {
      paint.colors = t;
      for (int y = 0; y < 20; ++y) {
        plain.shade(-4, y, 40, a.data());
        paint.shade(-4, y, 40, b.data());
        for (int i = 0; i < 40; ++i) ASSERT_EQ(b[i], t.applyPremultiplied(a[i])) << "at " << i - 4 << "," << y;
      }
    }
}
