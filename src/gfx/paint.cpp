#include "gfx/paint.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// A source coordinate (already floored) folded into 0..size-1.
template <bool repeat>
inline int fold(long long v, int size) {
  if constexpr (repeat) {
    long long m = v % size;
    return static_cast<int>(m < 0 ? m + size : m);
  } else {
    return static_cast<int>(std::clamp<long long>(v, 0, size - 1));
  }
}

// Keeps coordinates from far-off or broken matrices within what the integer maths holds.
inline double tame(double v) { return v == v ? std::clamp(v, -1e12, 1e12) : 0.0; }

inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {  // w in 0..256
  std::uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

template <bool smooth, bool repeat>
void sample(const BitmapPaint& paint, int x, int y, int count, std::uint32_t* out) {
  const Bitmap& s = *paint.source;
  const Matrix& m = paint.toSource;
  double px = x + 0.5, py = y + 0.5;
  double u = m.a * px + m.c * py + m.tx, v = m.b * px + m.d * py + m.ty;
  for (int i = 0; i < count; ++i, u += m.a, v += m.b) {
    if constexpr (!smooth) {
      int sx = fold<repeat>(static_cast<long long>(std::floor(tame(u))), s.width);
      int sy = fold<repeat>(static_cast<long long>(std::floor(tame(v))), s.height);
      out[i] = s.at(sx, sy);
    } else {
      double fu = tame(u) - 0.5, fv = tame(v) - 0.5;
      double bu = std::floor(fu), bv = std::floor(fv);
      auto wu = static_cast<std::uint32_t>((fu - bu) * 256), wv = static_cast<std::uint32_t>((fv - bv) * 256);
      auto iu = static_cast<long long>(bu), iv = static_cast<long long>(bv);
      int x0 = fold<repeat>(iu, s.width), x1 = fold<repeat>(iu + 1, s.width);
      int y0 = fold<repeat>(iv, s.height), y1 = fold<repeat>(iv + 1, s.height);
      std::uint32_t top = mix(s.at(x0, y0), s.at(x1, y0), wu);
      std::uint32_t bottom = mix(s.at(x0, y1), s.at(x1, y1), wu);
      out[i] = mix(top, bottom, wv);
    }
  }
}

}  // namespace

void BitmapPaint::shade(int x, int y, int count, std::uint32_t* out) const {
  if (!source || source->width <= 0 || source->height <= 0 ||
      source->pixels.size() < static_cast<std::size_t>(source->width) * source->height) {
    std::fill(out, out + count, 0u);
    return;
  }
  if (smooth)
    repeat ? sample<true, true>(*this, x, y, count, out) : sample<true, false>(*this, x, y, count, out);
  else
    repeat ? sample<false, true>(*this, x, y, count, out) : sample<false, false>(*this, x, y, count, out);
  if (!colors.isIdentity())
    for (int i = 0; i < count; ++i) out[i] = colors.applyPremultiplied(out[i]);
}

}  // namespace gfx
