#include "gfx/gradient.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Conversions between 8-bit sRGB and 8-bit linear light, both truncating, as the
// linear-RGB gradients are drawn.
struct LinearLight {
  std::array<std::uint8_t, 256> toLinear{}, toSrgb{};
  LinearLight() {
    for (int i = 0; i < 256; ++i) {
      double c = i / 255.0;
      double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      double srgb = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
      toLinear[i] = static_cast<std::uint8_t>(std::clamp(linear * 255, 0.0, 255.0));
      toSrgb[i] = static_cast<std::uint8_t>(std::clamp(srgb * 255, 0.0, 255.0));
    }
  }
};

const LinearLight& linearLight() {
  static const LinearLight tables;
  return tables;
}

// Mixes two colours n / d of the way (0 <= n <= d, 0 < d <= 255), each channel rounded
// down: the quotient is exact as (sum * ceil(2^24 / d)) >> 24, for sums up to 255 * d.
class ColorMixer {
 public:
  ColorMixer(int d, bool linearRgb) : d_(d), reciprocal_(((1u << 24) + d - 1) / d), linearRgb_(linearRgb) {}

  Color operator()(Color a, Color b, int n) const {
    auto mix = [this, n](int p, int q) {
      const auto sum = static_cast<std::uint32_t>(p * (d_ - n) + q * n);
      return static_cast<std::uint8_t>((sum * reciprocal_) >> 24);
    };
    if (!linearRgb_) return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
    const LinearLight& l = linearLight();
    return {l.toSrgb[mix(l.toLinear[a.r], l.toLinear[b.r])], l.toSrgb[mix(l.toLinear[a.g], l.toLinear[b.g])],
            l.toSrgb[mix(l.toLinear[a.b], l.toLinear[b.b])], mix(a.a, b.a)};
  }

 private:
  int d_;
  std::uint32_t reciprocal_;
  bool linearRgb_;
};

// A position t along the gradient (0..1 is one period) to a pixel, after spreading.
// Normal tables: entry i stands for t = (i + 0.5) / 256, and a pixel mixes the two
// entries around it by distance. Linear-RGB tables are drawn unmixed, each entry i
// from t = (i - 0.5) / 256 to (i + 0.5) / 256, as the reference pictures show.
// Positions are fixed point: 65536 per period of the gradient.
inline std::int64_t fixedPosition(double t) {
  if (!(t == t)) return 0;
  return static_cast<std::int64_t>(std::floor(std::clamp(t, -1e9, 1e9) * 65536));
}

// The entry position, in 1/256 steps, of a position q after spreading. Each period is
// drawn whole: no mixing across the seam between the last entry and the first.
template <Gradient::Spread spread, bool nearest>
inline int entryPosition(std::int64_t q) {
  std::int64_t u;
  if constexpr (spread == Gradient::Spread::Pad) {
    u = q;
  } else if constexpr (spread == Gradient::Spread::Repeat) {
    u = q & 0xFFFF;
  } else {
    u = q & 0x1FFFF;
    if (u > 65536) u = 131072 - u;
  }
  return static_cast<int>(std::clamp<std::int64_t>(u + (nearest ? 128 : -128), 0, 255 * 256));
}

// Entry f >> 8 mixed with the next by (f & 255) / 256, per channel, rounded.
inline std::uint32_t mixEntries(const std::array<std::uint32_t, 256>& pixels, int f) {
  int i = f >> 8;
  std::uint32_t w = f & 255;
  if (w == 0) return pixels[i];
  std::uint32_t a = pixels[i], b = pixels[i + 1];  // w > 0 only below the last entry
  std::uint32_t rbA = a & 0x00FF00FFu, rbB = b & 0x00FF00FFu;
  std::uint32_t agA = (a >> 8) & 0x00FF00FFu, agB = (b >> 8) & 0x00FF00FFu;
  std::uint32_t rb = ((rbA * (256 - w) + rbB * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = (agA * (256 - w) + agB * w + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

template <Gradient::Spread spread, bool nearest>
inline std::uint32_t lookup(const std::array<std::uint32_t, 256>& pixels, std::int64_t q) {
  int f = entryPosition<spread, nearest>(q);
  return nearest ? pixels[f >> 8] : mixEntries(pixels, f);
}

// The pixels of count entry positions: the same sums as mixEntries, four pixels at a time
// where SSE2 is there.
template <bool nearest>
void mixBatch(const std::array<std::uint32_t, 256>& pixels, const int* f, int count, std::uint32_t* out,
              const std::uint32_t* expanded) {
  if constexpr (nearest) {
    for (int k = 0; k < count; ++k) out[k] = pixels[f[k] >> 8];
    return;
  }
  if (expanded) {
    for (int k = 0; k < count; ++k) out[k] = expanded[f[k]];
    return;
  }
  int k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), full = _mm_set1_epi16(256);
  const __m128i low8 = _mm_set1_epi32(255);
  auto entry = [&pixels](int i) { return static_cast<int>(pixels[i]); };
  for (; k + 4 <= count; k += 4) {
    const int i0 = f[k] >> 8, i1 = f[k + 1] >> 8, i2 = f[k + 2] >> 8, i3 = f[k + 3] >> 8;
    // Built in registers: four stores read back as one would wait for each store.
    __m128i va = _mm_set_epi32(entry(i3), entry(i2), entry(i1), entry(i0));
    __m128i vb = _mm_set_epi32(entry(std::min(i3 + 1, 255)), entry(std::min(i2 + 1, 255)),
                               entry(std::min(i1 + 1, 255)), entry(std::min(i0 + 1, 255)));
    // Each pixel's weight in its four 16-bit lanes.
    __m128i w = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + k)), low8);
    w = _mm_packs_epi32(w, w);      // w0 w1 w2 w3 w0 w1 w2 w3
    w = _mm_unpacklo_epi16(w, w);   // w0 w0 w1 w1 w2 w2 w3 w3
    __m128i wLow = _mm_unpacklo_epi32(w, w), wHigh = _mm_unpackhi_epi32(w, w);
    auto mix = [&](__m128i x, __m128i y, __m128i w) {
      __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(full, w)), _mm_mullo_epi16(y, w));
      return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    __m128i low = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), wLow);
    __m128i high = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), wHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
  }
#endif
  for (; k < count; ++k) out[k] = mixEntries(pixels, f[k]);
}

// Where along the gradient (0 at its start, 1 at its end) a point of the square lies.
template <Gradient::Kind kind>
inline double position(double gx, double gy, double focal, double focalScale) {
  if constexpr (kind == Gradient::Kind::Linear) {
    return (gx + 16384.0) * (1.0 / 32768.0);
  } else if constexpr (kind == Gradient::Kind::Radial) {
    return std::sqrt(gx * gx + gy * gy) * (1.0 / 16384.0);
  } else {
    // The point lies at t of the way from the focal point F to the circle along the
    // ray through it: |d|^2 / (-(F.d) + sqrt((F.d)^2 + |d|^2 (1 - f^2))) with d = P - F.
    double dx = gx * (1.0 / 16384.0) - focal, dy = gy * (1.0 / 16384.0);
    double dd = dx * dx + dy * dy, fd = focal * dx;
    double denominator = -fd + std::sqrt(fd * fd + dd * focalScale);
    if (!(dd > 1e-24)) return 0;
    // Only with the focal point on or past the circle: points behind it are never reached.
    if (!(denominator > 1e-300)) return 1e9;
    return dd / denominator;
  }
}

constexpr int kBatch = 64;

// Steps of dq (not 0) from q until q reaches limit (q < limit going up, q > limit going
// down), at most count.
inline int stepsUntil(std::int64_t q, std::int64_t dq, std::int64_t limit, int count) {
  std::int64_t distance = limit - q;
  if (dq > 0 ? distance <= 0 : distance >= 0) return 0;
  std::int64_t steps = dq > 0 ? (distance + dq - 1) / dq : (-distance + -dq - 1) / -dq;
  return static_cast<int>(std::min<std::int64_t>(steps, count));
}

// A padded linear row from the expanded table: position q (32.32 fixed point, 65536 per
// period after >> 16) grows by dq per pixel, and a pixel takes entry (q >> 16) - 128
// clamped to the table, as entryPosition gives.
void padRow(std::int64_t q, std::int64_t dq, int count, std::uint32_t* out, const std::uint32_t* expanded) {
  constexpr std::int64_t kLow = std::int64_t{128} << 16;                // first q past the first entry
  constexpr std::int64_t kHigh = std::int64_t{255 * 256 + 129} << 16;  // first q past the last entry
  const std::uint32_t first = expanded[0], last = expanded[255 * 256];
  if (dq == 0) {
    std::fill(out, out + count, expanded[entryPosition<Gradient::Spread::Pad, false>(q >> 16)]);
    return;
  }
  // Before the table (below kLow going up, at or past kHigh going down), then in it.
  int before = dq > 0 ? stepsUntil(q, dq, kLow, count) : stepsUntil(q, dq, kHigh - 1, count);
  std::fill(out, out + before, dq > 0 ? first : last);
  int i = before;
  q += dq * before;
  int inside = dq > 0 ? stepsUntil(q, dq, kHigh, count - i) : stepsUntil(q, dq, kLow - 1, count - i);
  for (int end = i + inside; i < end; ++i, q += dq) out[i] = expanded[(q >> 16) - 128];
  std::fill(out + i, out + count, dq > 0 ? last : first);
}

template <Gradient::Kind kind, Gradient::Spread spread, bool nearest>
void shadeRow(const Gradient& g, int x, int y, int count, std::uint32_t* out, const std::uint32_t* expanded) {
  const Matrix& m = g.toGradient;
  double px = x + 0.5, py = y + 0.5;
  double gx = m.a * px + m.c * py + m.tx, gy = m.b * px + m.d * py + m.ty;
  if constexpr (kind == Gradient::Kind::Linear) {
    // The position grows by the same step each pixel: add it in 32.32 fixed point,
    // unless the row reaches too far for that to hold exactly.
    double t0 = (gx + 16384.0) / 32768.0, step = m.a / 32768.0, t1 = t0 + step * count;
    if (std::fabs(t0) < 1e6 && std::fabs(t1) < 1e6) {
      auto q = static_cast<std::int64_t>(std::floor(t0 * 4294967296.0));
      auto dq = static_cast<std::int64_t>(std::floor(step * 4294967296.0));
      if constexpr (!nearest) {
        if (expanded) {
          if constexpr (spread == Gradient::Spread::Pad) {
            // Padded, the row is the first colour, then the table in order, then the
            // last colour: each stretch found by counting steps, so that no pixel needs
            // to be clamped.
            padRow(q, dq, count, out, expanded);
            return;
          }
          for (int i = 0; i < count; ++i, q += dq) out[i] = expanded[entryPosition<spread, nearest>(q >> 16)];
          return;
        }
      }
      int f[kBatch];
      for (int done = 0; done < count; done += kBatch) {
        int n = std::min(kBatch, count - done);
        for (int i = 0; i < n; ++i, q += dq) f[i] = entryPosition<spread, nearest>(q >> 16);
        mixBatch<nearest>(g.pixels, f, n, out + done, expanded);
      }
      return;
    }
  }
  if constexpr (kind == Gradient::Kind::Radial) {
    // Single precision is plenty for a distance within a row (a 1/60000 of an entry
    // at worst), and its square root is the cheaper one.
    float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
    float ax = static_cast<float>(m.a), by = static_cast<float>(m.b);
    if (std::isfinite(fx) && std::isfinite(fy) && std::isfinite(ax) && std::isfinite(by)) {
      if constexpr (!nearest) {
        if (expanded) {
          int i = 0;
#if defined(__SSE2__)
          if constexpr (spread == Gradient::Spread::Pad) {
            // Four pixels at a time, with the same single-precision sums and square roots
            // as one by one. Clamped in floats: for q >= 128, q - 128 is exact, so its
            // truncation is the entry position's; below, both clamp to 0.
            const __m128 vx = _mm_set1_ps(fx), vy = _mm_set1_ps(fy), va = _mm_set1_ps(ax), vb = _mm_set1_ps(by);
            const __m128 offset = _mm_set1_ps(128.0f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f * 256.0f);
            __m128 index = _mm_set_ps(3, 2, 1, 0);
            const __m128 four = _mm_set1_ps(4.0f);
            alignas(16) std::int32_t f[4];
            for (; i + 4 <= count; i += 4, index = _mm_add_ps(index, four)) {
              __m128 px = _mm_add_ps(vx, _mm_mul_ps(va, index)), py = _mm_add_ps(vy, _mm_mul_ps(vb, index));
              __m128 q = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py))), four);
              q = _mm_min_ps(_mm_max_ps(_mm_sub_ps(q, offset), zero), top);
              _mm_store_si128(reinterpret_cast<__m128i*>(f), _mm_cvttps_epi32(q));
              out[i] = expanded[f[0]];
              out[i + 1] = expanded[f[1]];
              out[i + 2] = expanded[f[2]];
              out[i + 3] = expanded[f[3]];
            }
          }
#endif
          for (; i < count; ++i) {
            auto index = static_cast<float>(i);
            float px = fx + ax * index, py = fy + by * index;
            float q = std::sqrt(px * px + py * py) * 4.0f;
            out[i] = expanded[entryPosition<spread, nearest>(static_cast<std::int64_t>(std::min(q, 1e15f)))];
          }
          return;
        }
      }
      alignas(16) int f[kBatch];
      for (int done = 0; done < count; done += kBatch) {
        int n = std::min(kBatch, count - done);
        int i = 0;
#if defined(__SSE2__)
        if constexpr (spread == Gradient::Spread::Pad) {
          // Four at a time, as the expanded table's row above; the offset is entryPosition's.
          const __m128 vx = _mm_set1_ps(fx), vy = _mm_set1_ps(fy), va = _mm_set1_ps(ax), vb = _mm_set1_ps(by);
          const __m128 offset = _mm_set1_ps(nearest ? -128.0f : 128.0f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f * 256.0f);
          const __m128 four = _mm_set1_ps(4.0f);
          const auto start = static_cast<float>(done);
          __m128 index = _mm_set_ps(start + 3, start + 2, start + 1, start);
          for (; i + 4 <= n; i += 4, index = _mm_add_ps(index, four)) {
            __m128 px = _mm_add_ps(vx, _mm_mul_ps(va, index)), py = _mm_add_ps(vy, _mm_mul_ps(vb, index));
            __m128 q = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py))), four);
            q = _mm_min_ps(_mm_max_ps(_mm_sub_ps(q, offset), zero), top);
            _mm_store_si128(reinterpret_cast<__m128i*>(f + i), _mm_cvttps_epi32(q));
          }
        }
#endif
        for (; i < n; ++i) {
          auto index = static_cast<float>(done + i);
          float px = fx + ax * index, py = fy + by * index;
          float q = std::sqrt(px * px + py * py) * 4.0f;  // 65536 per period of 16384 units
          f[i] = entryPosition<spread, nearest>(static_cast<std::int64_t>(std::min(q, 1e15f)));
        }
        mixBatch<nearest>(g.pixels, f, n, out + done, expanded);
      }
      return;
    }
  }
  double focal = std::clamp(g.focalPoint, -Gradient::kFocalLimit, Gradient::kFocalLimit);
  double focalScale = 1 - focal * focal;
  if (expanded && !nearest) {
    for (int i = 0; i < count; ++i, gx += m.a, gy += m.b)
      out[i] = expanded[entryPosition<spread, nearest>(fixedPosition(position<kind>(gx, gy, focal, focalScale)))];
    return;
  }
  for (int i = 0; i < count; ++i, gx += m.a, gy += m.b)
    out[i] = lookup<spread, nearest>(g.pixels, fixedPosition(position<kind>(gx, gy, focal, focalScale)));
}

template <Gradient::Kind kind, bool nearest>
void shadeSpread(const Gradient& g, int x, int y, int count, std::uint32_t* out, const std::uint32_t* expanded) {
  switch (g.spread) {
    case Gradient::Spread::Pad: shadeRow<kind, Gradient::Spread::Pad, nearest>(g, x, y, count, out, expanded); break;
    case Gradient::Spread::Reflect:
      shadeRow<kind, Gradient::Spread::Reflect, nearest>(g, x, y, count, out, expanded);
      break;
    case Gradient::Spread::Repeat:
      shadeRow<kind, Gradient::Spread::Repeat, nearest>(g, x, y, count, out, expanded);
      break;
  }
}

// Linear-RGB tables are drawn unmixed (see lookup).
template <Gradient::Kind kind>
void shadeKind(const Gradient& g, int x, int y, int count, std::uint32_t* out, const std::uint32_t* expanded) {
  if (g.interpolation == Gradient::Interpolation::LinearRgb)
    shadeSpread<kind, true>(g, x, y, count, out, nullptr);
  else
    shadeSpread<kind, false>(g, x, y, count, out, expanded);
}

}  // namespace

void Gradient::setStops(const std::vector<GradientStop>& stops) {
  if (stops.empty()) {
    table.fill(Color{0, 0, 0, 0});
    pixels.fill(0);
    return;
  }
  bool linearRgb = interpolation == Interpolation::LinearRgb;
  // Held colours go through the same conversion as mixed ones, so the table has no seams.
  const ColorMixer held(1, linearRgb);
  Color first = held(stops.front().color, stops.front().color, 0);
  Color last = held(stops.back().color, stops.back().color, 0);
  int position = 0;
  for (; position <= stops.front().ratio; ++position) table[position] = first;
  for (std::size_t k = 1; k < stops.size() && position < 256; ++k) {
    const GradientStop& a = stops[k - 1];
    const GradientStop& b = stops[k];
    int end = std::max(position, static_cast<int>(b.ratio));
    const int span = b.ratio - a.ratio;
    const ColorMixer mix(std::max(span, 1), linearRgb);
    for (; position <= end && position < 256; ++position)
      table[position] = mix(a.color, b.color, span > 0 ? std::clamp(position - a.ratio, 0, span) : 0);
  }
  for (; position < 256; ++position) table[position] = last;
  for (int i = 0; i < 256; ++i) pixels[i] = table[i].premultiplied();
}

void Gradient::setStops(const std::vector<GradientStop>& stops, const ColorTransform& colors) {
  std::vector<GradientStop> transformed = stops;
  for (GradientStop& stop : transformed) stop.color = colors.apply(stop.color);
  setStops(transformed);
}

std::uint32_t Gradient::pixelAt(double x, double y) const {
  // The pixel whose centre is (x, y): shade works on centres.
  std::uint32_t out = 0;
  Gradient shifted = *this;
  shifted.toGradient = toGradient * Matrix::translate(x - 0.5, y - 0.5);
  shifted.shade(0, 0, 1, &out);
  return out;
}

void Gradient::shade(int x, int y, int count, std::uint32_t* out) const { shade(x, y, count, out, nullptr); }

void Gradient::shade(int x, int y, int count, std::uint32_t* out, const std::uint32_t* expanded) const {
  switch (kind) {
    case Kind::Linear: shadeKind<Kind::Linear>(*this, x, y, count, out, expanded); break;
    case Kind::Radial: shadeKind<Kind::Radial>(*this, x, y, count, out, expanded); break;
    case Kind::Focal: shadeKind<Kind::Focal>(*this, x, y, count, out, expanded); break;
  }
}

void Gradient::expand(std::uint32_t* out) const {
  for (int f = 0; f < kExpandedSize; ++f) out[f] = mixEntries(pixels, f);
}

}  // namespace gfx
