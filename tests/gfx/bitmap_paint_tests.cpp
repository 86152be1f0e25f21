// The bitmap paint against a plain per-pixel sampler kept here that works in floating point:
// every point found from the matrix on its own, every sample folded into the bitmap on its
// own and mixed one channel at a time. The paint's points are fixed point, so a point that
// lies within a hair of a pixel's edge (or of a step of the 8-bit weights) may fall on the
// other side; such pixels are left out, every other must be equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gfx/paint.h"
#include "patterned_bitmap.h"

namespace {

gfx::Bitmap patterned(int w, int h) { return testing_support::patterned(w, h, 12345); }

int wrap(long long v, int size, bool repeat) {
  if (repeat) return static_cast<int>(((v % size) + size) % size);
  return static_cast<int>(v < 0 ? 0 : v >= size ? size - 1 : v);
}

std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Weighted mix of two premultiplied pixels, one channel at a time; w in 0..256 is b's share.
std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((channel(a, shift) * (256 - w) + channel(b, shift) * w) >> 8) << shift;
  return out;
}

// The sample at source point (u, v).
std::uint32_t reference(const gfx::Bitmap& s, bool smooth, bool repeat, long double u, long double v) {
  if (!smooth)
    return s.at(wrap(static_cast<long long>(std::floor(u)), s.width, repeat),
                wrap(static_cast<long long>(std::floor(v)), s.height, repeat));
  long double fu = u - 0.5L, fv = v - 0.5L;
  long long iu = static_cast<long long>(std::floor(fu)), iv = static_cast<long long>(std::floor(fv));
  auto wu = static_cast<std::uint32_t>((fu - std::floor(fu)) * 256);
  auto wv = static_cast<std::uint32_t>((fv - std::floor(fv)) * 256);
  int x0 = wrap(iu, s.width, repeat), x1 = wrap(iu + 1, s.width, repeat);
  int y0 = wrap(iv, s.height, repeat), y1 = wrap(iv + 1, s.height, repeat);
  return lerp(lerp(s.at(x0, y0), s.at(x1, y0), wu), lerp(s.at(x0, y1), s.at(x1, y1), wu), wv);
}

// Whether t lies within a hair of a multiple of 1/steps, but not on it.
bool nearEdge(long double t, int steps) {
  long double off = std::fabs(t * steps - std::round(t * steps));
  return off != 0 && off < 1e-6L * steps;
}

int worstChannel(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>(channel(a, shift)) - static_cast<int>(channel(b, shift))));
  return worst;
}

struct Case {
  const char* name;
  gfx::Matrix toSource;  // target pixels to source pixels
};

}  // namespace

TEST(BitmapPaintLoops, MatchAFloatingPointSampler) {
  const double c15 = std::cos(0.2617993877991494), s15 = std::sin(0.2617993877991494);
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}},
      {"scaled up 3.7 with fractional offset", {1 / 3.7, 0, 0, 1 / 3.7, 0.3, -1.15}},
      {"scaled up 2 exactly", {0.5, 0, 0, 0.5, 0, 0}},
      {"scaled down 2.5", {2.5, 0, 0, 2.5, -4.25, 3.125}},
      {"mirrored horizontally", {-0.75, 0, 0, 0.75, 30.4, 1.6}},
      {"mirrored vertically", {0.6, 0, 0, -0.6, 2.2, 28.9}},
      {"unequal axes", {0.31, 0, 0, 1.9, -7.5, -2.25}},
      {"rotated 15 degrees", {c15 * 0.7, -s15 * 0.7, s15 * 0.7, c15 * 0.7, 5.3, 8.1}},
      {"rotated 90 degrees", {0, 1, -1, 0, 20.5, -3.5}},
      {"skewed", {0.8, 0.35, -0.2, 0.9, 1.7, -6.3}},
      {"far translation", {0.5, 0, 0, 0.5, -1003.37, 777.61}},
      {"column only", {0, 0.4, 0.5, 0, 1.1, 2.2}},
      // Beyond the fixed point's reach the paint works in floating point.
      {"beyond fixed point", {1.25, 0, 0, 0.75, 3e6 + 0.125, -2.5e6 + 0.25}},
      {"beyond fixed point, rotated", {0.75, 0.25, -0.25, 0.75, 3e6 + 0.125, -2.5e6 + 0.25}},
  };
  gfx::Bitmap source = patterned(23, 17);
  std::vector<std::uint32_t> row(140);
  for (const Case& c : cases)
    for (bool smooth : {false, true})
      for (bool repeat : {false, true}) {
        gfx::BitmapPaint paint(source, c.toSource, smooth, repeat);
        int worst = 0, badX = 0, badY = 0, compared = 0;
        // Spans from left of the bitmap to well past its right edge, and a short one inside.
        for (int y = -12; y < 60; ++y) {
          for (auto [x0, n] : {std::pair{-30, 140}, std::pair{4, 9}}) {
            paint.shade(x0, y, n, row.data());
            const gfx::Matrix& m = c.toSource;
            for (int i = 0; i < n; ++i) {
              long double px = x0 + i + 0.5L, py = y + 0.5L;
              long double u = m.a * px + m.c * py + m.tx, v = m.b * px + m.d * py + m.ty;
              int steps = smooth ? 256 : 1;
              long double edgeU = smooth ? u - 0.5L : u, edgeV = smooth ? v - 0.5L : v;
              if (nearEdge(edgeU, steps) || nearEdge(edgeV, steps)) continue;
              ++compared;
              int d = worstChannel(row[i], reference(source, smooth, repeat, u, v));
              if (d > worst) worst = d, badX = x0 + i, badY = y;
            }
          }
        }
        EXPECT_GT(compared, 5000) << c.name;
        EXPECT_EQ(worst, 0) << c.name << (smooth ? " smoothed" : " nearest")
                                         << (repeat ? " repeating" : " clamped") << " at " << badX
                                         << "," << badY;
      }
}

TEST(BitmapPaintLoops, ColourTransformAppliesToEveryPath) {
  gfx::Bitmap source = patterned(9, 7);
  gfx::ColorTransform half;
  half.mult[0] = 0.5;
  for (const gfx::Matrix& m : {gfx::Matrix{0.5, 0, 0, 0.5, 0.25, 0.25}, gfx::Matrix{0.4, 0.3, -0.3, 0.4, 2, 1}}) {
    gfx::BitmapPaint plain(source, m, true, true);
    gfx::BitmapPaint tinted = plain;
    tinted.colors = half;
    std::vector<std::uint32_t> a(40), b(40);
    plain.shade(-5, 3, 40, a.data());
    tinted.shade(-5, 3, 40, b.data());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(b[i], half.applyPremultiplied(a[i])) << i;
  }
}
