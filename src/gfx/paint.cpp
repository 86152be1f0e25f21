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

// Whether every sample of the span (source points u0 + i * du, v0 + i * dv) and its
// neighbour to the right and below lies inside the bitmap, so that no folding is needed.
// One pixel of margin on every side absorbs the rounding of the stepped coordinates.
inline bool spanInside(double u0, double v0, double du, double dv, int count, int w, int h) {
  double u1 = u0 + du * (count - 1), v1 = v0 + dv * (count - 1);
  double ulo = std::min(u0, u1), uhi = std::max(u0, u1);
  double vlo = std::min(v0, v1), vhi = std::max(v0, v1);
  return ulo >= 1.0 && vlo >= 1.0 && uhi <= w - 2.0 && vhi <= h - 2.0;
}

template <bool smooth, bool repeat, bool inside>
void sampleRun(const Bitmap& s, double u, double v, double du, double dv, int count, std::uint32_t* out) {
  const std::uint32_t* px = s.pixels.data();
  const std::size_t w = static_cast<std::size_t>(s.width);
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    if constexpr (!smooth) {
      int sx, sy;
      if constexpr (inside) {  // positive here, so truncation floors
        sx = static_cast<int>(u);
        sy = static_cast<int>(v);
      } else {
        sx = fold<repeat>(static_cast<long long>(std::floor(tame(u))), s.width);
        sy = fold<repeat>(static_cast<long long>(std::floor(tame(v))), s.height);
      }
      out[i] = px[sy * w + sx];
    } else {
      double fu = (inside ? u : tame(u)) - 0.5, fv = (inside ? v : tame(v)) - 0.5;
      double bu = inside ? static_cast<double>(static_cast<int>(fu)) : std::floor(fu);
      double bv = inside ? static_cast<double>(static_cast<int>(fv)) : std::floor(fv);
      auto wu = static_cast<std::uint32_t>((fu - bu) * 256), wv = static_cast<std::uint32_t>((fv - bv) * 256);
      auto iu = static_cast<long long>(bu), iv = static_cast<long long>(bv);
      int x0, x1, y0, y1;
      if constexpr (inside) {
        x0 = static_cast<int>(iu), x1 = x0 + 1, y0 = static_cast<int>(iv), y1 = y0 + 1;
      } else {
        x0 = fold<repeat>(iu, s.width), x1 = fold<repeat>(iu + 1, s.width);
        y0 = fold<repeat>(iv, s.height), y1 = fold<repeat>(iv + 1, s.height);
      }
      const std::uint32_t* r0 = px + y0 * w;
      const std::uint32_t* r1 = px + y1 * w;
      std::uint32_t top = wu ? mix(r0[x0], r0[x1], wu) : r0[x0];
      if (wv == 0) {
        out[i] = top;
      } else {
        std::uint32_t bottom = wu ? mix(r1[x0], r1[x1], wu) : r1[x0];
        out[i] = mix(top, bottom, wv);
      }
    }
  }
}

// Rows of a bitmap without rotation or skew: the source row and its weight are the same
// for the whole span, so they are found once, and each column needs only its x.
// The part [first, last) of a span stepping from u by du whose positions stay in
// [1, size - 2] with room to spare for the rounding of the steps.
inline void insideRange(double u, double du, int count, int size, int& first, int& last) {
  first = last = 0;
  double lo = 1.5, hi = size - 2.5;
  if (!(hi > lo)) return;
  double f, l;  // real-valued bounds of the steps inside
  if (du > 0) {
    f = std::ceil((lo - u) / du), l = std::floor((hi - u) / du) + 1;
  } else if (du < 0) {
    f = std::ceil((hi - u) / du), l = std::floor((lo - u) / du) + 1;
  } else {
    if (u >= lo && u <= hi) last = count;
    return;
  }
  f = std::clamp(f, 0.0, static_cast<double>(count));
  l = std::clamp(l, f, static_cast<double>(count));
  first = static_cast<int>(f), last = static_cast<int>(l);
}

// Rows of a bitmap without rotation or skew: the source row and its weight are the same
// for the whole span, so they are found once, and each column needs only its x. Columns
// inside the bitmap need no folding.
template <bool smooth, bool repeat>
void sampleUpright(const Bitmap& s, double u, double v, double du, int count, std::uint32_t* out) {
  const std::uint32_t* px = s.pixels.data();
  const std::size_t w = static_cast<std::size_t>(s.width);
  int first, last;
  insideRange(u, du, count, s.width, first, last);
  if constexpr (!smooth) {
    const std::uint32_t* row = px + fold<repeat>(static_cast<long long>(std::floor(tame(v))), s.height) * w;
    int i = 0;
    for (; i < first; ++i, u += du) out[i] = row[fold<repeat>(static_cast<long long>(std::floor(tame(u))), s.width)];
    for (; i < last; ++i, u += du) out[i] = row[static_cast<int>(u)];  // u >= 1: truncation floors
    for (; i < count; ++i, u += du) out[i] = row[fold<repeat>(static_cast<long long>(std::floor(tame(u))), s.width)];
  } else {
    double fv = tame(v) - 0.5, bv = std::floor(fv);
    auto wv = static_cast<std::uint32_t>((fv - bv) * 256);
    auto iv = static_cast<long long>(bv);
    const std::uint32_t* r0 = px + fold<repeat>(iv, s.height) * w;
    const std::uint32_t* r1 = px + fold<repeat>(iv + 1, s.height) * w;
    auto put = [&](int i, int x0, int x1, std::uint32_t wu) {
      std::uint32_t top = wu ? mix(r0[x0], r0[x1], wu) : r0[x0];
      if (wv == 0) {
        out[i] = top;
      } else {
        std::uint32_t bottom = wu ? mix(r1[x0], r1[x1], wu) : r1[x0];
        out[i] = mix(top, bottom, wv);
      }
    };
    auto outside = [&](int i, double at) {
      double fu = tame(at) - 0.5, bu = std::floor(fu);
      auto iu = static_cast<long long>(bu);
      put(i, fold<repeat>(iu, s.width), fold<repeat>(iu + 1, s.width), static_cast<std::uint32_t>((fu - bu) * 256));
    };
    int i = 0;
    for (; i < first; ++i, u += du) outside(i, u);
    for (; i < last; ++i, u += du) {
      double fu = u - 0.5;  // at least 0.5 here, so truncation floors
      int x0 = static_cast<int>(fu);
      put(i, x0, x0 + 1, static_cast<std::uint32_t>((fu - x0) * 256));
    }
    for (; i < count; ++i, u += du) outside(i, u);
  }
}

template <bool smooth, bool repeat>
void sample(const BitmapPaint& paint, int x, int y, int count, std::uint32_t* out) {
  const Bitmap& s = *paint.source;
  const Matrix& m = paint.toSource;
  double px = x + 0.5, py = y + 0.5;
  double u = m.a * px + m.c * py + m.tx, v = m.b * px + m.d * py + m.ty;
  if (count <= 0) return;
  if (m.b == 0 && std::isfinite(u) && std::isfinite(v) && std::isfinite(m.a)) {
    sampleUpright<smooth, repeat>(s, u, v, m.a, count, out);
  } else if (std::isfinite(u) && std::isfinite(v) && std::isfinite(m.a) && std::isfinite(m.b) &&
             spanInside(u, v, m.a, m.b, count, s.width, s.height)) {
    sampleRun<smooth, repeat, true>(s, u, v, m.a, m.b, count, out);
  } else {
    sampleRun<smooth, repeat, false>(s, u, v, m.a, m.b, count, out);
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
