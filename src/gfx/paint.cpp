#include "gfx/paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Source positions in fixed point: 40 fractional bits in 64-bit integers.
constexpr int kFraction = 40;
constexpr std::int64_t kOne = std::int64_t{1} << kFraction;
constexpr std::int64_t kHalf = kOne / 2;
constexpr double kGrid = 1099511627776.0;  // 2^40
// Positions within this many source pixels of the origin, and steps below it, keep every
// sum of the stepping and of the range tests below 2^62.
constexpr double kReach = 1048576.0;  // 2^20
// Bitmaps at least this large on a side are sampled in floating point, so that a side's
// length in fixed point cannot overflow.
constexpr int kLargestSide = 1 << 20;
// Added to every point: a point that exact arithmetic puts on a pixel's edge or on a step of
// the 8-bit weights, but that the rounding of the matrix and of the steps moved by less than
// this, lands on the side exact arithmetic puts it (2^-25 pixel covers the rounding over
// rows 30,000 pixels long).
constexpr std::int64_t kTieBias = std::int64_t{1} << 15;

inline std::int64_t toGrid(double v) { return std::llround(v * kGrid); }
inline bool withinReach(double v) { return std::fabs(v) <= kReach; }  // false for NaN

inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {  // w in 0..256
  std::uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

// out[i] = mix(top[i], bottom[i], w): the same per-channel sums, eight channels at a time
// where the processor has SSE2.
void mixRows(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t w, int count,
             std::uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
  const __m128i wt = _mm_set1_epi16(static_cast<short>(256 - w));
  for (; i + 4 <= count; i += 4) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
    // Each channel's sum is at most 255 * 256, so it fits 16 unsigned bits.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
    __m128i r = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
  }
#endif
  for (; i < count; ++i) out[i] = mix(top[i], bottom[i], w);
}

// mix(mix(p[0], p[1], wu), mix(p[stride], p[stride + 1], wu), wv): the same sums and
// truncations, with the channels of all four pixels side by side where the processor has SSE2.
inline std::uint32_t bilinear(const std::uint32_t* p, std::size_t stride, std::uint32_t wu, std::uint32_t wv) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)), zero);
  __m128i left = _mm_unpacklo_epi64(top, bottom), right = _mm_unpackhi_epi64(top, bottom);
  // a (256 - w) + b w as a 256 + (b - a) w: the sum is below 2^16, so 16-bit wrapping
  // arithmetic gives it exactly.
  __m128i rows = _mm_srli_epi16(
      _mm_add_epi16(_mm_slli_epi16(left, 8),
                    _mm_mullo_epi16(_mm_sub_epi16(right, left), _mm_set1_epi16(static_cast<short>(wu)))),
      8);
  __m128i lower = _mm_unpackhi_epi64(rows, rows);
  __m128i mixed = _mm_srli_epi16(
      _mm_add_epi16(_mm_slli_epi16(rows, 8),
                    _mm_mullo_epi16(_mm_sub_epi16(lower, rows), _mm_set1_epi16(static_cast<short>(wv)))),
      8);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
#else
  return mix(mix(p[0], p[1], wu), mix(p[stride], p[stride + 1], wu), wv);
#endif
}

// The samples of a row between each column x0 + i and its right neighbour: mix(row[x0[i]],
// row[x0[i] + 1], w[i]) for i in 0..count-1, two at a time where the processor has SSE2.
inline void mixNeighbours(const std::uint32_t* row, const int* x0, const std::uint32_t* w, int count,
                          std::uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 2 <= count; i += 2) {
    __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[i]));
    __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[i + 1]));
    __m128i pairs = _mm_unpacklo_epi32(first, second);  // left, left, right, right
    __m128i left = _mm_unpacklo_epi8(pairs, zero), right = _mm_unpackhi_epi8(pairs, zero);
    __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(w[i])),
                                         _mm_set1_epi16(static_cast<short>(w[i + 1])));
    // a (256 - w) + b w as a 256 + (b - a) w, exact in 16-bit wrapping arithmetic.
    __m128i mixed =
        _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(left, 8), _mm_mullo_epi16(_mm_sub_epi16(right, left), weights)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(mixed, mixed));
  }
#endif
  for (; i < count; ++i) out[i] = mix(row[x0[i]], row[x0[i] + 1], w[i]);
}

// floor(n / d) and ceil(n / d) for d != 0.
inline std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}
inline std::int64_t ceilDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  return (n % d != 0 && ((n < 0) == (d < 0))) ? q + 1 : q;
}

// The steps i in [first, last), clipped to 0..count, for which the whole pixel index
// floor((p + i * step) / 2^40) lies in lo..hi.
inline void stepsWithin(std::int64_t p, std::int64_t step, int count, std::int64_t lo, std::int64_t hi, int& first,
                        int& last) {
  first = last = 0;
  if (hi < lo) return;
  std::int64_t low = lo * kOne, high = (hi + 1) * kOne - 1;  // the positions allowed
  std::int64_t f, l;
  if (step == 0) {
    if (p >= low && p <= high) last = count;
    return;
  }
  if (step > 0)
    f = ceilDiv(low - p, step), l = floorDiv(high - p, step) + 1;
  else
    f = ceilDiv(high - p, step), l = floorDiv(low - p, step) + 1;
  f = std::clamp<std::int64_t>(f, 0, count);
  l = std::clamp<std::int64_t>(l, f, count);
  first = static_cast<int>(f), last = static_cast<int>(l);
}

inline std::int64_t wrap(std::int64_t v, std::int64_t size) {
  std::int64_t m = v % size;
  return m < 0 ? m + size : m;
}

inline int foldIndex(std::int64_t v, int size, bool repeat) {
  return static_cast<int>(repeat ? wrap(v, size) : std::clamp<std::int64_t>(v, 0, size - 1));
}

// Samples of one source row along count target columns, from fixed position p (already
// moved half a pixel back when smoothed) by step: the row mixed between the two columns
// around each position, or the column it falls in.
template <bool smooth, bool repeat>
void sampleRow(const std::uint32_t* row, int width, std::int64_t p, std::int64_t step, int count, std::uint32_t* out) {
  if constexpr (repeat) {
    // The position is kept folded into the tile, so each step needs one comparison.
    const std::int64_t span = static_cast<std::int64_t>(width) << kFraction;
    p = wrap(p, span);
    step = wrap(step, span);
    for (int i = 0; i < count; ++i) {
      int x0 = static_cast<int>(p >> kFraction);
      if constexpr (smooth) {
        int x1 = x0 + 1 == width ? 0 : x0 + 1;
        out[i] = mix(row[x0], row[x1], static_cast<std::uint32_t>(p >> (kFraction - 8)) & 0xFF);
      } else {
        out[i] = row[x0];
      }
      p += step;
      if (p >= span) p -= span;
    }
  } else {
    // Inside the row no index needs clamping; beyond either end every sample is that
    // end's pixel (both columns of a smoothed sample are clamped to it).
    int first, last;
    stepsWithin(p, step, count, 0, smooth ? width - 2 : width - 1, first, last);
    const std::uint32_t left = row[0], right = row[width - 1];
    int i = 0;
    for (; i < first; ++i, p += step) out[i] = p < 0 ? left : right;
    if (step == kOne && (!smooth || (p >> (kFraction - 8) & 0xFF) == 0)) {
      // Drawn at its own size, on whole pixels: the row's pixels as they are.
      if (last > i) std::memcpy(out + i, row + (p >> kFraction), sizeof(std::uint32_t) * (last - i));
      p += (last - i) * step;
      i = last;
    } else if constexpr (smooth) {
      // Columns and weights found a block at a time, then mixed.
      constexpr int kBlock = 64;
      int columns[kBlock];
      std::uint32_t weights[kBlock];
      while (i < last) {
        int n = std::min(kBlock, last - i);
        for (int k = 0; k < n; ++k, p += step) {
          columns[k] = static_cast<int>(p >> kFraction);
          weights[k] = static_cast<std::uint32_t>(p >> (kFraction - 8)) & 0xFF;
        }
        mixNeighbours(row, columns, weights, n, out + i);
        i += n;
      }
    } else {
      for (; i < last; ++i, p += step) out[i] = row[p >> kFraction];
    }
    for (; i < count; ++i, p += step) out[i] = p < 0 ? left : right;
  }
}

struct Stepping {
  std::int64_t u, v;        // the span's first point
  std::int64_t du, dv;      // per target pixel
  std::int64_t rowStart;    // u of the row's pixel 0
};

// The span's points in fixed point, or false when they lie beyond its reach.
bool fixedSpan(const Matrix& m, int x, int y, int count, Stepping& s) {
  double rowU = m.a * 0.5 + m.c * (y + 0.5) + m.tx;
  double rowV = m.b * 0.5 + m.d * (y + 0.5) + m.ty;
  double first = x, last = x + (count - 1.0);
  if (!(withinReach(rowU) && withinReach(rowV) && withinReach(m.a) && withinReach(m.b) &&
        withinReach(m.a * first) && withinReach(m.a * last) && withinReach(m.b * first) &&
        withinReach(m.b * last)))
    return false;
  s.du = toGrid(m.a), s.dv = toGrid(m.b);
  s.rowStart = toGrid(rowU) + kTieBias;
  s.u = s.rowStart + x * s.du;
  s.v = toGrid(rowV) + kTieBias + x * s.dv;
  return true;
}

// Rows without rotation: one source row (two when smoothed) for the whole span, sampled
// along the columns; rows that the cache already holds for these columns are reused.
template <bool smooth, bool repeat>
void sampleUpright(const Bitmap& s, BitmapPaintCache& cache, const Stepping& at, int x, int count, std::uint32_t* out) {
  using Row = BitmapPaintCache::Row;
  const std::int64_t shift = smooth ? kHalf : 0;
  auto fetch = [&](Row& r, long long sourceRow, const std::uint32_t* pixels) -> const std::uint32_t* {
    auto fill = [&](std::uint32_t* to, int column, int n) {
      sampleRow<smooth, repeat>(pixels, s.width, at.rowStart + column * at.du - shift, at.du, n, to);
    };
    if (r.sourceRow != sourceRow || r.start != at.rowStart || r.x1 < x || r.x0 > x + count) {
      r.sourceRow = sourceRow, r.start = at.rowStart, r.x0 = x, r.x1 = x + count;
      if (r.pixels.size() < static_cast<std::size_t>(count)) r.pixels.resize(count);
      fill(r.pixels.data(), x, count);
      return r.pixels.data();
    }
    // Touching or overlapping what is held: sample only the columns missing.
    int x0 = std::min(x, r.x0), x1 = std::max(x + count, r.x1);
    if (r.pixels.size() < static_cast<std::size_t>(x1 - x0)) r.pixels.resize(x1 - x0);
    if (x0 < r.x0) {
      std::memmove(r.pixels.data() + (r.x0 - x0), r.pixels.data(), sizeof(std::uint32_t) * (r.x1 - r.x0));
      fill(r.pixels.data(), x0, r.x0 - x0);
    }
    if (x1 > r.x1) fill(r.pixels.data() + (r.x1 - x0), r.x1, x1 - r.x1);
    r.x0 = x0, r.x1 = x1;
    return r.pixels.data() + (x - x0);
  };
  auto find = [&](long long sourceRow) -> Row* {
    for (Row& r : cache.rows)
      if (r.sourceRow == sourceRow && r.start == at.rowStart) return &r;
    return nullptr;
  };
  const std::uint32_t* px = s.pixels.data();
  const std::size_t w = static_cast<std::size_t>(s.width);
  std::int64_t p = at.v - shift;
  std::int64_t iv = p >> kFraction;
  int y0 = foldIndex(iv, s.height, repeat);
  auto wv = static_cast<std::uint32_t>(p >> (kFraction - 8)) & 0xFF;
  int y1 = smooth && wv != 0 ? foldIndex(iv + 1, s.height, repeat) : y0;
  Row* top = find(y0);
  Row* bottom = y1 == y0 ? top : find(y1);
  if (!top) top = bottom == &cache.rows[0] ? &cache.rows[1] : &cache.rows[0];
  const std::uint32_t* a = fetch(*top, y0, px + y0 * w);
  if (y1 == y0) {
    std::memcpy(out, a, sizeof(std::uint32_t) * count);
    return;
  }
  if (!bottom) bottom = top == &cache.rows[0] ? &cache.rows[1] : &cache.rows[0];
  const std::uint32_t* b = fetch(*bottom, y1, px + y1 * w);
  mixRows(a, b, wv, count, out);
}

// Any other matrix: both coordinates step along the span; the part whose samples all lie
// inside the bitmap is sampled without folding.
template <bool smooth, bool repeat>
void sampleStepping(const Bitmap& s, const Stepping& at, int count, std::uint32_t* out) {
  const std::uint32_t* px = s.pixels.data();
  const std::size_t w = static_cast<std::size_t>(s.width);
  const std::int64_t shift = smooth ? kHalf : 0;
  std::int64_t u = at.u - shift, v = at.v - shift;
  int firstU, lastU, firstV, lastV;
  stepsWithin(u, at.du, count, 0, smooth ? s.width - 2 : s.width - 1, firstU, lastU);
  stepsWithin(v, at.dv, count, 0, smooth ? s.height - 2 : s.height - 1, firstV, lastV);
  int first = std::max(firstU, firstV), last = std::max(first, std::min(lastU, lastV));
  auto folded = [&](int i) {
    std::int64_t iu = u >> kFraction, iv = v >> kFraction;
    int x0 = foldIndex(iu, s.width, repeat), y0 = foldIndex(iv, s.height, repeat);
    if constexpr (smooth) {
      int x1 = foldIndex(iu + 1, s.width, repeat), y1 = foldIndex(iv + 1, s.height, repeat);
      auto wu = static_cast<std::uint32_t>(u >> (kFraction - 8)) & 0xFF;
      auto wv = static_cast<std::uint32_t>(v >> (kFraction - 8)) & 0xFF;
      const std::uint32_t* r0 = px + y0 * w;
      const std::uint32_t* r1 = px + y1 * w;
      out[i] = mix(mix(r0[x0], r0[x1], wu), mix(r1[x0], r1[x1], wu), wv);
    } else {
      out[i] = px[y0 * w + x0];
    }
  };
  int i = 0;
  for (; i < first; ++i, u += at.du, v += at.dv) folded(i);
  for (; i < last; ++i, u += at.du, v += at.dv) {
    auto x0 = static_cast<std::size_t>(u >> kFraction), y0 = static_cast<std::size_t>(v >> kFraction);
    const std::uint32_t* p = px + y0 * w + x0;
    if constexpr (smooth) {
      auto wu = static_cast<std::uint32_t>(u >> (kFraction - 8)) & 0xFF;
      auto wv = static_cast<std::uint32_t>(v >> (kFraction - 8)) & 0xFF;
      out[i] = bilinear(p, w, wu, wv);
    } else {
      out[i] = *p;
    }
  }
  for (; i < count; ++i, u += at.du, v += at.dv) folded(i);
}

// Floating-point sampling for points beyond the fixed point's reach: each sample folded
// on its own.
inline double tame(double v) { return v == v ? std::clamp(v, -1e12, 1e12) : 0.0; }

template <bool smooth, bool repeat>
void sampleFar(const Bitmap& s, const Matrix& m, int x, int y, int count, std::uint32_t* out) {
  const std::uint32_t* px = s.pixels.data();
  const std::size_t w = static_cast<std::size_t>(s.width);
  double u = m.a * (x + 0.5) + m.c * (y + 0.5) + m.tx, v = m.b * (x + 0.5) + m.d * (y + 0.5) + m.ty;
  for (int i = 0; i < count; ++i, u += m.a, v += m.b) {
    if constexpr (!smooth) {
      int sx = foldIndex(static_cast<std::int64_t>(std::floor(tame(u))), s.width, repeat);
      int sy = foldIndex(static_cast<std::int64_t>(std::floor(tame(v))), s.height, repeat);
      out[i] = px[sy * w + sx];
    } else {
      double fu = tame(u) - 0.5, fv = tame(v) - 0.5;
      double bu = std::floor(fu), bv = std::floor(fv);
      auto wu = static_cast<std::uint32_t>((fu - bu) * 256), wv = static_cast<std::uint32_t>((fv - bv) * 256);
      auto iu = static_cast<std::int64_t>(bu), iv = static_cast<std::int64_t>(bv);
      int x0 = foldIndex(iu, s.width, repeat), x1 = foldIndex(iu + 1, s.width, repeat);
      int y0 = foldIndex(iv, s.height, repeat), y1 = foldIndex(iv + 1, s.height, repeat);
      const std::uint32_t* r0 = px + y0 * w;
      const std::uint32_t* r1 = px + y1 * w;
      out[i] = mix(mix(r0[x0], r0[x1], wu), mix(r1[x0], r1[x1], wu), wv);
    }
  }
}

template <bool smooth, bool repeat>
void sample(const BitmapPaint& paint, BitmapPaintCache& cache, int x, int y, int count, std::uint32_t* out) {
  const Bitmap& s = *paint.source;
  Stepping at;
  if (s.width >= kLargestSide || s.height >= kLargestSide || !fixedSpan(paint.toSource, x, y, count, at)) {
    sampleFar<smooth, repeat>(s, paint.toSource, x, y, count, out);
  } else if (at.dv == 0) {
    if (cache.owner != &s || cache.step != at.du || cache.smooth != smooth || cache.repeat != repeat) {
      cache.clear();
      cache.owner = &s, cache.step = at.du, cache.smooth = smooth, cache.repeat = repeat;
    }
    sampleUpright<smooth, repeat>(s, cache, at, x, count, out);
  } else {
    sampleStepping<smooth, repeat>(s, at, count, out);
  }
}

// The colour transform of premultiplied pixels, as ColorTransform::applyPremultiplied gives
// it, through a table per channel built once per paint: opaque pixels that stay opaque need
// only the lookups.
void transformColours(const ColorTransform& colors, BitmapPaintCache& cache, int count, std::uint32_t* out) {
  bool same = cache.tablesBuilt;
  for (int c = 0; c < 4 && same; ++c)
    same = cache.tablesFor.mult[c] == colors.mult[c] && cache.tablesFor.add[c] == colors.add[c];
  if (!same) {
    for (int v = 0; v < 256; ++v) {
      auto level = static_cast<std::uint8_t>(v);
      Color c = colors.apply({level, level, level, level});
      cache.tables[0][v] = c.r, cache.tables[1][v] = c.g, cache.tables[2][v] = c.b, cache.tables[3][v] = c.a;
    }
    cache.tablesFor = colors;
    cache.tablesBuilt = true;
  }
  const auto& t = cache.tables;
  const bool staysOpaque = t[3][255] == 255;
  for (int i = 0; i < count; ++i) {
    std::uint32_t p = out[i];
    if (p >> 24 == 255 && staysOpaque) {
      out[i] = 0xFF000000u | std::uint32_t{t[0][(p >> 16) & 0xFF]} << 16 | std::uint32_t{t[1][(p >> 8) & 0xFF]} << 8 |
               t[2][p & 0xFF];
    } else {
      std::uint32_t s = unpremultiply(p);
      out[i] = premultiply(std::uint32_t{t[3][s >> 24]} << 24 | std::uint32_t{t[0][(s >> 16) & 0xFF]} << 16 |
                           std::uint32_t{t[1][(s >> 8) & 0xFF]} << 8 | t[2][s & 0xFF]);
    }
  }
}

}  // namespace

bool BitmapPaint::sourcePoint(int x, int y, std::int64_t& u, std::int64_t& v) const {
  Stepping at;
  if (!fixedSpan(toSource, x, y, 1, at)) return false;
  u = at.u, v = at.v;
  return true;
}

namespace {

bool usable(const Bitmap* source) {
  return source && source->width > 0 && source->height > 0 &&
         source->pixels.size() >= static_cast<std::size_t>(source->width) * source->height;
}

}  // namespace

bool BitmapPaint::givesOpaquePixels() const {
  if (!usable(source) || !source->opaque) return false;
  return colors.isIdentity() || colors.apply({0, 0, 0, 255}).a == 255;
}

void BitmapPaint::shade(int x, int y, int count, std::uint32_t* out) const {
  if (count <= 0) return;
  if (!usable(source)) {
    std::fill(out, out + count, 0u);
    return;
  }
  if (smooth)
    repeat ? sample<true, true>(*this, cache_, x, y, count, out) : sample<true, false>(*this, cache_, x, y, count, out);
  else
    repeat ? sample<false, true>(*this, cache_, x, y, count, out) : sample<false, false>(*this, cache_, x, y, count, out);
  if (!colors.isIdentity()) transformColours(colors, cache_, count, out);
}

}  // namespace gfx
