/*
 * Combines premultiplied source pixels with a backdrop under one of the blend modes, for single
 * pixels or over a clipped rectangle. composite() clips once and picks a template instance by
 * mode, so the pixel loops carry no switch. Each row goes through blendRow(), which takes groups
 * of four where SSE2 is available and does the rest singly. blendOne() sets the values: the opaque
 * tables are filled from it, and the four-pixel code repeats its rounding, because a pixel's place
 * in the row decides which path it takes. A formula changed in one path must therefore change in
 * the others too.
 */
#include "gfx/blend.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "gfx/channels.h"

#if defined(__GNUC__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// B(d/ad, s/as) * as * ad, in units of 255 * 255, for the separable modes.
template <BlendMode M>
inline int separable(int s, int sa, int d, int da) {
  if constexpr (M == BlendMode::Multiply) {
    // Each premultiplied channel already holds its own alpha, so the plain product carries both:
    // (s/sa)(d/da) * sa * da = s * d.
    return s * d;
  } else if constexpr (M == BlendMode::Screen) {
    return s * da + d * sa - s * d;
  } else if constexpr (M == BlendMode::Lighten) {
    // Multiplying each channel by the other pixel's alpha puts both on one scale without a
    // division. With s = 100, sa = 200 and d = 60, da = 100 the products are 10000 and 12000, so
    // the backdrop wins, as 0.6 beats 0.5.
    return std::max(s * da, d * sa);
  } else if constexpr (M == BlendMode::Darken) {
    return std::min(s * da, d * sa);
  } else if constexpr (M == BlendMode::Difference) {
    return std::abs(s * da - d * sa);
  } else if constexpr (M == BlendMode::Add) {
    return std::min(sa * da, s * da + d * sa);
  } else if constexpr (M == BlendMode::Subtract) {
    return std::max(0, d * sa - s * da);
  } else if constexpr (M == BlendMode::Overlay) {
    // The backdrop chooses the half. For opaque pixels with s = 128, d = 64 gives 2 * 128 * 64 =
    // 16384, which is 64 after div255; d = 192 gives 65025 - 2 * 63 * 127 = 49023, which is 192.
    return 2 * d <= da ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
  } else if constexpr (M == BlendMode::HardLight) {
    // The Overlay formula with the test on the source instead of the backdrop.
    return 2 * s <= sa ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
  } else {  // Normal, Layer
    return s * da;
  }
}

// The branches are chosen at compile time. Outside Alpha and Erase a source of zero alpha returns
// the backdrop untouched, and the mixing arithmetic first cuts colour channels down to their
// alpha, so a malformed pixel cannot push a result past its own alpha.
template <BlendMode M>
inline std::uint32_t blendOne(std::uint32_t dst, std::uint32_t src) {
  int sa = channel(src, 24);
  int da = channel(dst, 24);
  if constexpr (M == BlendMode::Alpha || M == BlendMode::Erase) {
    // Only the source's alpha counts here. A source alpha of 64 over an opaque backdrop leaves
    // alpha 64 under Alpha and 191 under Erase, with the colours scaled alike so that the pixel
    // stays premultiplied.
    int w = M == BlendMode::Alpha ? sa : 255 - sa;
    if (w == 255) return dst;
    if (w == 0) return 0;
    return pack(div255(da * w), div255(channel(dst, 16) * w), div255(channel(dst, 8) * w),
                div255(channel(dst, 0) * w));
  } else if constexpr (M == BlendMode::Invert) {
    if (sa == 0) return dst;
    int out[3];
    for (int i = 0; i < 3; ++i) {
      int d = std::min(channel(dst, 16 - 8 * i), da);
      // Negative when the backdrop is brighter than half its alpha. div255() takes only
      // non-negative values, so the sign is handled outside it: sa = 128, da = 255, d = 200 gives
      // t = -18560, a step of -73, and a result of 127.
      int t = sa * (da - 2 * d);
      out[i] = std::clamp(d + (t >= 0 ? div255(t) : -div255(-t)), 0, da);
    }
    return pack(da, out[0], out[1], out[2]);
  } else if constexpr (M == BlendMode::Add || M == BlendMode::Subtract) {
    // Add and Subtract work on the premultiplied colours as they are: the source's
    // coverage already weighs its colour, and the backdrop is not faded under it.
    if (sa == 0) return dst;
    // Coverage of the two pixels together, with the overlap counted once: 128 and 128 give 256 -
    // 64 = 192.
    int a = sa + da - div255(sa * da);
    int out[3];
    for (int i = 0; i < 3; ++i) {
      int shift = 16 - 8 * i;
      int s = std::min(channel(src, shift), sa);
      int d = std::min(channel(dst, shift), da);
      // Where the backdrop is missing, Subtract shows the source as the other modes do.
      out[i] = M == BlendMode::Add ? std::min(s + d, a)
                                   : div255(s * (255 - da)) + std::max(d - div255(s * da), 0);
    }
    return pack(a, out[0], out[1], out[2]);
  } else {
    if (sa == 0) return dst;
    if constexpr (M == BlendMode::Normal || M == BlendMode::Layer) {
      // The general formula below reduces to s + d (1 - as) for every channel.
      if (sa == 255) return src;
      int inv = 255 - sa;
      int out[4];
      for (int i = 0; i < 3; ++i) {
        int shift = 16 - 8 * i;
        // With s <= sa and d <= da the sum cannot exceed the alpha computed below, because both
        // use the same inv and the same rounding. For sa = 128, s = 64 over opaque d = 255 it is
        // 64 + 127 = 191.
        out[i] = std::min(channel(src, shift), sa) + div255(std::min(channel(dst, shift), da) * inv);
      }
      // An opaque backdrop stays opaque: sa + (255 - sa) = 255.
      out[3] = sa + div255(da * inv);
      return pack(out[3], out[0], out[1], out[2]);
    }
    int a = sa + da - div255(sa * da);
    int out[3];
    for (int i = 0; i < 3; ++i) {
      int shift = 16 - 8 * i;
      int s = std::min(channel(src, shift), sa);
      int d = std::min(channel(dst, shift), da);
      // Three areas add up: source where there is no backdrop, backdrop where there is no source,
      // and the blended overlap. Multiply with a half-transparent white (s = sa = 128) over opaque
      // d = 100 gives 0 + 12700 + 12800 = 25500, which is 100 again.
      int n = s * (255 - da) + d * (255 - sa) + separable<M>(s, sa, d, da);
      // Holding the channel within 0..a keeps the pixel validly premultiplied and stops pack()
      // from spilling bits into the next channel.
      out[i] = std::min(div255(std::max(n, 0)), a);
    }
    return pack(a, out[0], out[1], out[2]);
  }
}

// src scaled by w / 255, every channel.
inline std::uint32_t weigh(std::uint32_t src, int w) {
  // Alpha is scaled together with the colours, so the result remains premultiplied: 0x80402000 at
  // w = 128 becomes 0x40201000.
  if (w == 255) return src;
  if (w == 0) return 0;
  return pack(div255(channel(src, 24) * w), div255(channel(src, 16) * w), div255(channel(src, 8) * w),
              div255(channel(src, 0) * w));
}

// The modes whose channels, where both pixels are opaque, depend on the two channel
// values alone (Normal and Layer then take the source, Alpha and Erase scale the
// backdrop by the source's alpha).
template <BlendMode M>
constexpr bool kOpaqueTable = M != BlendMode::Normal && M != BlendMode::Layer && M != BlendMode::Alpha &&
                              M != BlendMode::Erase;

// What blendOne() makes of every pair of channel values of two opaque pixels, at
// (s << 8) | d. Built on first use: 64 KiB for each mode used.
template <BlendMode M>
const std::uint8_t* opaqueTable() {
  struct Table {
    std::array<std::uint8_t, 65536> out;
    // One colour channel is enough, since these modes treat red, green and blue alike. Alpha needs
    // no entry: two opaque pixels give an opaque one.
    Table() {
      for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d)
          out[static_cast<std::size_t>(s << 8 | d)] =
              static_cast<std::uint8_t>(channel(blendOne<M>(pack(255, d, 0, 0), pack(255, s, 0, 0)), 16));
    }
  };
  // A function-local static is initialised once even when several threads arrive together, and it
  // lasts until the program ends, so callers may keep the pointer.
  static const Table table;
  return table.out.data();
}

// Valid only when both pixels are opaque, as the result's alpha is set to 255 outright. For src
// 0xFF804020 over dst 0xFF102030 the indices are 0x8010, 0x4020 and 0x2030.
inline std::uint32_t lookUp(const std::uint8_t* table, std::uint32_t dst, std::uint32_t src) {
  return 0xFF000000u | static_cast<std::uint32_t>(table[(src >> 8 & 0xFF00) | (dst >> 16 & 0xFF)]) << 16 |
         static_cast<std::uint32_t>(table[(src & 0xFF00) | (dst >> 8 & 0xFF)]) << 8 |
         table[(src << 8 & 0xFF00) | (dst & 0xFF)];
}

#if defined(__GNUC__) && defined(__SSE2__)
// Four pixels at a time in 32-bit lanes (SSE2), with the same integer steps as
// blendOne() and weigh(), so that a row comes out exactly as pixel by pixel.
namespace lanes {

using V = std::int32_t __attribute__((vector_size(16)));
using U = std::uint32_t __attribute__((vector_size(16)));

// memcpy because a row may start at any pixel, so the address need not be 16-byte aligned.
inline V load(const std::uint32_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(std::uint32_t* p, V v) { std::memcpy(p, &v, sizeof v); }

inline V splat(int x) { return V{x, x, x, x}; }

inline V channel(V p, int shift) {
  U u = reinterpret_cast<U&>(p) >> shift;
  u &= 0xFFu;
  return reinterpret_cast<V&>(u);
}

// Lanes of a where the mask is set, of b elsewhere.
inline V select(V mask, V a, V b) { return (a & mask) | (b & ~mask); }
// A vector comparison gives all ones or all zeros in each lane, which is the mask select() needs.
inline V min(V a, V b) { return select(a < b, a, b); }
inline V max(V a, V b) { return select(a > b, a, b); }

// gfx::div255 for 0 <= x < 2^23.
inline V div255(V x) {
  V v = x + 128;
  return (v + (v >> 8)) >> 8;
}

// The lanes are joined without masking, so each value must already lie in 0..255.
inline V pack(V a, V r, V g, V b) {
  U u = (reinterpret_cast<U&>(a) << 24) | (reinterpret_cast<U&>(r) << 16) | (reinterpret_cast<U&>(g) << 8) |
        reinterpret_cast<U&>(b);
  return reinterpret_cast<V&>(u);
}

inline V weigh(V src, V w) {
  return pack(div255(channel(src, 24) * w), div255(channel(src, 16) * w), div255(channel(src, 8) * w),
              div255(channel(src, 0) * w));
}

// The four lanes may need different cases, so the results are computed for all of them and
// select() then picks per lane, where blendOne() would return early.
template <BlendMode M>
inline V blend(V dst, V src) {
  const V zero = splat(0), full = splat(255);
  V sa = channel(src, 24), da = channel(dst, 24);
  if constexpr (M == BlendMode::Alpha || M == BlendMode::Erase) {
    // Scaling by 255 keeps a channel and by 0 clears it, as the single-pixel shortcuts do.
    return weigh(dst, M == BlendMode::Alpha ? sa : full - sa);
  } else if constexpr (M == BlendMode::Normal || M == BlendMode::Layer) {
    V inv = full - sa;
    V out[3];
    for (int i = 0; i < 3; ++i) {
      int shift = 16 - 8 * i;
      out[i] = min(channel(src, shift), sa) + div255(min(channel(dst, shift), da) * inv);
    }
    V mixed = pack(sa + div255(da * inv), out[0], out[1], out[2]);
    // Clear source lanes must take dst itself: mixed has its colours cut down to alpha and would
    // alter a backdrop pixel whose colour exceeds it.
    return select(sa == zero, dst, select(sa == full, src, mixed));
  } else if constexpr (M == BlendMode::Invert) {
    V out[3];
    for (int i = 0; i < 3; ++i) {
      V d = min(channel(dst, 16 - 8 * i), da);
      V t = sa * (da - d - d);
      // Both signs are worked out in each lane. The one that fed div255() a negative number is
      // meaningless and is dropped by the select.
      V shifted = select(t >= zero, div255(t), zero - div255(zero - t));
      out[i] = min(max(d + shifted, zero), da);
    }
    return select(sa == zero, dst, pack(da, out[0], out[1], out[2]));
  } else {
    V a = sa + da - div255(sa * da);
    V out[3];
    for (int i = 0; i < 3; ++i) {
      int shift = 16 - 8 * i;
      V s = min(channel(src, shift), sa);
      V d = min(channel(dst, shift), da);
      if constexpr (M == BlendMode::Add) {
        out[i] = min(s + d, a);
      } else if constexpr (M == BlendMode::Subtract) {
        out[i] = div255(s * (full - da)) + max(d - div255(s * da), zero);
      } else {
        V mixed;
        if constexpr (M == BlendMode::Multiply) {
          mixed = s * d;
        } else if constexpr (M == BlendMode::Screen) {
          mixed = s * da + d * sa - s * d;
        } else if constexpr (M == BlendMode::Lighten) {
          mixed = max(s * da, d * sa);
        } else if constexpr (M == BlendMode::Darken) {
          mixed = min(s * da, d * sa);
        } else if constexpr (M == BlendMode::Difference) {
          V t = s * da - d * sa;
          // The larger of t and -t is the absolute value.
          mixed = max(t, zero - t);
        } else {  // Overlay, HardLight
          V low = M == BlendMode::Overlay ? (d + d <= da) : (s + s <= sa);
          mixed = select(low, 2 * s * d, sa * da - 2 * (da - d) * (sa - s));
        }
        // The same three areas as in blendOne(), summed before the single rounding.
        V n = s * (full - da) + d * (full - sa) + mixed;
        out[i] = min(div255(max(n, zero)), a);
      }
    }
    return select(sa == zero, dst, pack(a, out[0], out[1], out[2]));
  }
}

// Four opaque source pixels over four opaque backdrop pixels, for the modes of
// kOpaqueTable: every channel, alpha too, from the two channel values alone, in 8- and
// 16-bit lanes. The same values as blendOne() (each is rounded to nearest once).
template <BlendMode M>
inline void opaqueFour(std::uint32_t* out, const std::uint32_t* in) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  __m128i r;
  if constexpr (M == BlendMode::Add) {
    // Saturating bytes do the clamping: 200 + 100 stays at 255.
    r = _mm_adds_epu8(s, d);
  } else if constexpr (M == BlendMode::Subtract) {
    r = _mm_subs_epu8(d, s);
  } else if constexpr (M == BlendMode::Lighten) {
    r = _mm_max_epu8(s, d);
  } else if constexpr (M == BlendMode::Darken) {
    r = _mm_min_epu8(s, d);
  } else if constexpr (M == BlendMode::Difference) {
    // One of the two saturating differences is zero, so OR leaves |s - d|.
    r = _mm_or_si128(_mm_subs_epu8(s, d), _mm_subs_epu8(d, s));
  } else if constexpr (M == BlendMode::Invert) {
    // Flipping all bits of a byte is 255 - d. The source's colour plays no part.
    r = _mm_xor_si128(d, _mm_set1_epi32(-1));
  } else {
    static_assert(M == BlendMode::Multiply || M == BlendMode::Screen || M == BlendMode::Overlay ||
                  M == BlendMode::HardLight);
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    // x / 255 rounded to nearest, for 0 <= x <= 65025.
    auto div255 = [](__m128i x) {
      // Nothing overflows 16 unsigned bits even at the top of the range: 65025 + 128 = 65153, plus
      // 254 is 65407.
      __m128i v = _mm_add_epi16(x, _mm_set1_epi16(128));
      return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    auto half = [&](__m128i s16, __m128i d16) {
      if constexpr (M == BlendMode::Multiply) {
        return div255(_mm_mullo_epi16(s16, d16));
      } else if constexpr (M == BlendMode::Screen) {
        return _mm_sub_epi16(_mm_add_epi16(s16, d16), div255(_mm_mullo_epi16(s16, d16)));
      } else {  // Overlay, HardLight: 2 s d below the middle, mirrored above it
        // For whole numbers 2 * d <= 255 is the same as d < 128, so this mask agrees with the test
        // in separable().
        __m128i low = _mm_cmplt_epi16(M == BlendMode::Overlay ? d16 : s16, _mm_set1_epi16(128));
        __m128i x = _mm_or_si128(_mm_and_si128(low, s16), _mm_andnot_si128(low, _mm_sub_epi16(full, s16)));
        __m128i y = _mm_or_si128(_mm_and_si128(low, d16), _mm_andnot_si128(low, _mm_sub_epi16(full, d16)));
        // The tested factor is at most 127 on either side of the middle, so the doubled product is
        // at most 2 * 127 * 255 = 64770 and fits. HardLight with s = 200, d = 100 gives x = 55, y
        // = 155, p = 67 and a result of 188.
        __m128i p = div255(_mm_slli_epi16(_mm_mullo_epi16(x, y), 1));
        return _mm_or_si128(_mm_and_si128(low, p), _mm_andnot_si128(low, _mm_sub_epi16(full, p)));
      }
    };
    // Bytes are widened to 16 bits to hold the products, two pixels in each half, then packed back
    // in the same order.
    r = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                         half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
  }
  // Alpha went through the same arithmetic as the colours, and Subtract, Difference and Invert
  // turn 255 into 0 there, so it is set again for all modes.
  r = _mm_or_si128(r, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}

}  // namespace lanes
#endif

// One row of n pixels; mask, when given, weighs each source pixel.
template <BlendMode M>
void blendRow(std::uint32_t* out, const std::uint32_t* in, const std::uint8_t* mask, int n) {
  const std::uint8_t* table = nullptr;
  // Fetched once per row, which keeps the check for first use out of the pixel loop.
  if constexpr (kOpaqueTable<M>) table = opaqueTable<M>();
  int i = 0;
#if defined(__GNUC__) && defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    std::uint32_t s[4];
    lanes::V src = lanes::load(in + i);
    if (mask) src = lanes::weigh(src, lanes::V{mask[i], mask[i + 1], mask[i + 2], mask[i + 3]});
    lanes::store(s, src);
    // The AND has alpha 255 only if all four pixels do, and the OR has alpha 0 only if all four
    // are clear, so one comparison of each settles the whole group.
    const std::uint32_t srcAll = s[0] & s[1] & s[2] & s[3], srcAny = s[0] | s[1] | s[2] | s[3];
    // Four clear source pixels leave the backdrop as it is in every mode but Alpha.
    if (M != BlendMode::Alpha && (srcAny >> 24) == 0) continue;
    if constexpr (M == BlendMode::Normal || M == BlendMode::Layer) {
      // Alpha is the top byte, so this comparison holds exactly when it is 255, whatever the
      // colours are.
      if (srcAll >= 0xFF000000u) {
        std::memcpy(out + i, s, sizeof s);
        continue;
      }
    } else if constexpr (kOpaqueTable<M>) {
      // Most of a layer is opaque over an opaque backdrop: the channels alone decide.
      if ((srcAll & out[i] & out[i + 1] & out[i + 2] & out[i + 3]) >= 0xFF000000u) {
        lanes::opaqueFour<M>(out + i, s);
        continue;
      }
    }
    // Groups that mix clear, partial and opaque pixels end up here, as do all groups of Alpha.
    lanes::store(out + i, lanes::blend<M>(lanes::load(out + i), src));
  }
#endif
  // Takes the last n % 4 pixels after the SSE2 loop, or the whole row without it: for n = 10 the
  // groups start at 0 and 4, and pixels 8 and 9 are done here.
  for (; i < n; ++i) {
    std::uint32_t s = mask ? weigh(in[i], mask[i]) : in[i];
    if constexpr (kOpaqueTable<M>) {
      if ((s & out[i]) >= 0xFF000000u) {
        out[i] = lookUp(table, out[i], s);
        continue;
      }
    }
    out[i] = blendOne<M>(out[i], s);
  }
}

// r is in dst pixels, must not be empty, and must already lie inside both bitmaps, since rows are
// addressed by raw pointers. Source positions come from subtracting the offset: with x = 10 and
// r.x0 = 12 a row starts at source column 2.
template <BlendMode M>
void compositeRect(Bitmap& dst, const Bitmap& src, int x, int y, IntRect r, const BlendMask* mask) {
  const int n = r.x1 - r.x0;
  for (int row = r.y0; row < r.y1; ++row) {
    std::uint32_t* out = dst.pixels.data() + static_cast<std::size_t>(row) * dst.width + r.x0;
    const std::uint32_t* in = src.pixels.data() + static_cast<std::size_t>(row - y) * src.width + (r.x0 - x);
    const std::uint8_t* m = mask ? mask->data + static_cast<std::ptrdiff_t>(row - mask->originY) * mask->stride +
                                       (r.x0 - mask->originX)
                                 : nullptr;
    blendRow<M>(out, in, m, n);
  }
}

}  // namespace

// The range check means the cast yields a named mode: 0 and 15 both become Normal.
BlendMode blendModeFromByte(std::uint8_t value) {
  if (value < 1 || value > 14) return BlendMode::Normal;
  return static_cast<BlendMode>(value);
}

bool blendNeedsLayer(BlendMode mode) { return mode != BlendMode::Normal; }

bool blendActsOnParentAlpha(BlendMode mode) { return mode == BlendMode::Alpha || mode == BlendMode::Erase; }

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// mode added later. A value outside the enum drops through to Normal.
std::uint32_t blendPixel(std::uint32_t dst, std::uint32_t src, BlendMode mode) {
  switch (mode) {
    case BlendMode::Layer: return blendOne<BlendMode::Layer>(dst, src);
    case BlendMode::Multiply: return blendOne<BlendMode::Multiply>(dst, src);
    case BlendMode::Screen: return blendOne<BlendMode::Screen>(dst, src);
    case BlendMode::Lighten: return blendOne<BlendMode::Lighten>(dst, src);
    case BlendMode::Darken: return blendOne<BlendMode::Darken>(dst, src);
    case BlendMode::Difference: return blendOne<BlendMode::Difference>(dst, src);
    case BlendMode::Add: return blendOne<BlendMode::Add>(dst, src);
    case BlendMode::Subtract: return blendOne<BlendMode::Subtract>(dst, src);
    case BlendMode::Invert: return blendOne<BlendMode::Invert>(dst, src);
    case BlendMode::Alpha: return blendOne<BlendMode::Alpha>(dst, src);
    case BlendMode::Erase: return blendOne<BlendMode::Erase>(dst, src);
    case BlendMode::Overlay: return blendOne<BlendMode::Overlay>(dst, src);
    case BlendMode::HardLight: return blendOne<BlendMode::HardLight>(dst, src);
    case BlendMode::Normal: break;
  }
  return blendOne<BlendMode::Normal>(dst, src);
}

void composite(Bitmap& dst, const Bitmap& src, int x, int y, BlendMode mode, IntRect clip, const BlendMask* mask) {
  // The fields are public and can disagree. If the pixel count does not match the size, nothing is
  // drawn, because the row pointers rely on width * height pixels being there.
  if (dst.pixels.size() != static_cast<std::size_t>(std::max(dst.width, 0)) * std::max(dst.height, 0)) return;
  if (src.pixels.size() != static_cast<std::size_t>(std::max(src.width, 0)) * std::max(src.height, 0)) return;
  // Work in 64 bits so that far-off offsets cannot overflow.
  long long x0 = std::max<long long>({clip.x0, 0, x});
  long long y0 = std::max<long long>({clip.y0, 0, y});
  // With x = -5 and a source 20 wide, an ample clip leaves columns 0 to 14 of dst, fed from source
  // columns 5 to 19.
  long long x1 = std::min<long long>({clip.x1, dst.width, static_cast<long long>(x) + src.width});
  long long y1 = std::min<long long>({clip.y1, dst.height, static_cast<long long>(y) + src.height});
  if (x0 >= x1 || y0 >= y1) return;
  // A mask without data counts as no mask, so the source is taken at full weight.
  if (mask && !mask->data) mask = nullptr;
  // The casts lose nothing: after the test above, the bounds lie between 0 and the size of dst.
  IntRect r{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  switch (mode) {
    case BlendMode::Multiply: return compositeRect<BlendMode::Multiply>(dst, src, x, y, r, mask);
    case BlendMode::Screen: return compositeRect<BlendMode::Screen>(dst, src, x, y, r, mask);
    case BlendMode::Lighten: return compositeRect<BlendMode::Lighten>(dst, src, x, y, r, mask);
    case BlendMode::Darken: return compositeRect<BlendMode::Darken>(dst, src, x, y, r, mask);
    case BlendMode::Difference: return compositeRect<BlendMode::Difference>(dst, src, x, y, r, mask);
    case BlendMode::Add: return compositeRect<BlendMode::Add>(dst, src, x, y, r, mask);
    case BlendMode::Subtract: return compositeRect<BlendMode::Subtract>(dst, src, x, y, r, mask);
    case BlendMode::Invert: return compositeRect<BlendMode::Invert>(dst, src, x, y, r, mask);
    case BlendMode::Alpha: return compositeRect<BlendMode::Alpha>(dst, src, x, y, r, mask);
    case BlendMode::Erase: return compositeRect<BlendMode::Erase>(dst, src, x, y, r, mask);
    case BlendMode::Overlay: return compositeRect<BlendMode::Overlay>(dst, src, x, y, r, mask);
    case BlendMode::HardLight: return compositeRect<BlendMode::HardLight>(dst, src, x, y, r, mask);
    case BlendMode::Normal:
    case BlendMode::Layer: break;
  }
  // Normal and Layer share one instance, as their formula is the same.
  compositeRect<BlendMode::Normal>(dst, src, x, y, r, mask);
}

}  // namespace gfx
