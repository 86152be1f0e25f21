#include "gfx/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gfx/blend.h"
#include "gfx/channels.h"

namespace gfx {

namespace {

constexpr float kMaxBlur = 255;
constexpr int kMaxPasses = 15;
constexpr float kMaxStrength = 255;
// Farther than this a shadow is off any screen; holding it keeps memory bounded.
constexpr float kMaxDistance = 4096;

// NaN counts as 0; the rest is held inside lo..hi.
float sane(float v, float lo, float hi) {
  if (!(v == v)) return 0;
  return std::clamp(v, lo, hi);
}

int sanePasses(int passes) { return std::clamp(passes, 0, kMaxPasses); }

// A box blur's taps on each side of the centre pixel: `radius` whole taps, then, when
// `edge` is not 0, one more tap weighted edge / 256.
struct Box {
  int radius = 0;
  std::uint32_t edge = 0;
  int reach() const { return radius + (edge ? 1 : 0); }
};

// The blur filter's box: the largest odd width not above blur.
Box oddBox(float blur) {
  blur = sane(blur, 0, kMaxBlur);
  if (blur < 1) return {};
  return {static_cast<int>((std::floor(blur) - 1) / 2), 0};
}

// The shadow-like filters' box (drop shadow, glow, bevel and the gradient ones): exactly
// blur pixels wide, the two taps at its ends weighted by what the whole taps leave
// over. Measured against reference renderings: a glow or bevel of blur 20 ramps over 20
// pixels, one of 5.55 (blur 10 on a stage shown at 0.555) is softer than a 5-pixel box.
Box exactBox(float blur) {
  blur = sane(blur, 0, kMaxBlur);
  if (blur <= 1) return {};
  int radius = static_cast<int>(std::floor((blur - 1) / 2));
  auto edge = static_cast<std::uint32_t>(std::lround((blur - (2 * radius + 1)) * 128));
  if (edge >= 256) return {radius + 1, 0};
  return {radius, edge};
}

// Every channel of p times w / 255.
inline std::uint32_t scale(std::uint32_t p, int w) {
  if (w >= 255) return p;
  if (w <= 0) return 0;
  return scalePixel(p, static_cast<std::uint32_t>(w));
}

// Channel by channel, held at 255.
inline std::uint32_t addPixels(std::uint32_t a, std::uint32_t b) {
  return pack(std::min(255, channel(a, 24) + channel(b, 24)), std::min(255, channel(a, 16) + channel(b, 16)),
              std::min(255, channel(a, 8) + channel(b, 8)), std::min(255, channel(a, 0) + channel(b, 0)));
}

// top over bottom, both premultiplied.
inline std::uint32_t topOver(std::uint32_t top, std::uint32_t bottom) {
  int ta = channel(top, 24);
  if (ta == 255 || bottom == 0) return top;
  if (ta == 0) return bottom;
  return addPixels(top, scale(bottom, 255 - ta));
}

// top laid on bottom where bottom is (premultiplied "atop"): bottom's alpha stays.
inline std::uint32_t topAtop(std::uint32_t top, std::uint32_t bottom) {
  if (top == 0) return bottom;
  return addPixels(scale(top, channel(bottom, 24)), scale(bottom, 255 - channel(top, 24)));
}

// Box passes over an image of `lanes` bytes per pixel (1 for an alpha plane, 4 for
// ARGB: the channels are treated alike, so byte order does not matter). Beyond the
// edges counts as zero. Running sums: the cost does not depend on the radius.
//
// Along rows, a block of rows is transposed (each position along the row becomes a
// line of bytes side by side) so that the innermost loop runs over contiguous bytes,
// and all the passes run while the block is in the cache.
class BoxBlur {
 public:
  void blur(std::uint8_t* data, int w, int h, int lanes, Box x, Box y, int passes) {
    if (w <= 0 || h <= 0 || passes <= 0) return;
    if (x.reach() > 0) horizontal(data, w, h, lanes, x, passes);
    if (y.reach() > 0) vertical(data, w, h, lanes, y, passes);
  }

 private:
  std::vector<std::uint8_t> a_, b_;
  std::vector<std::uint32_t> sums_;

  // The mean of one box from the sum of its whole taps and of its two end taps.
  class Mean {
   public:
    explicit Mean(Box box) : edge_(box.edge) {
      const std::uint32_t taps = 2 * static_cast<std::uint32_t>(box.radius) + 1;
      m_ = ((1u << 24) + taps / 2) / taps;
      inverse_ = 1.0f / static_cast<float>(taps * 256 + 2 * edge_);
    }
    bool whole() const { return edge_ == 0; }
    // sum / taps rounded, as (sum * m + 2^23) >> 24 with m = 2^24 / taps: for 3 <= taps
    // <= 255 and sum <= 255 * taps this fits in 32 bits and is off by under 1/256.
    std::uint8_t operator()(std::uint32_t sum) const {
      return static_cast<std::uint8_t>((sum * m_ + (1u << 23)) >> 24);
    }
    // (sum * 256 + ends * edge) / (taps * 256 + 2 * edge) rounded: the weighted sum stays
    // below 2^24, so a float holds it exactly and the quotient is off by under 1/10000.
    std::uint8_t operator()(std::uint32_t sum, std::uint32_t ends) const {
      const float weighted = static_cast<float>(static_cast<std::int32_t>(sum * 256u + ends * edge_));
      return static_cast<std::uint8_t>(static_cast<std::int32_t>(weighted * inverse_ + 0.5f));
    }

   private:
    std::uint32_t edge_ = 0, m_ = 0;
    float inverse_ = 0;
  };

  // One output line: sums holds the whole taps' sums, entering and leaving the lines
  // that join and leave them for the next position, before and after the lines just
  // beyond the box's ends (null where beyond the image).
  static void emit(std::uint8_t* out, std::uint32_t* sums, std::size_t width, const Mean& mean,
                   const std::uint8_t* entering, const std::uint8_t* leaving, const std::uint8_t* before,
                   const std::uint8_t* after) {
    if (!mean.whole()) {
      if (before && after && entering == after && leaving) {
        // Inside the line: every tap there.
        for (std::size_t i = 0; i < width; ++i) {
          std::uint32_t s = sums[i];
          out[i] = mean(s, before[i] + after[i]);
          sums[i] = s + entering[i] - leaving[i];
        }
        return;
      }
      for (std::size_t i = 0; i < width; ++i)
        out[i] = mean(sums[i], (before ? before[i] : 0u) + (after ? after[i] : 0u));
    }
    if (entering && leaving) {
      for (std::size_t i = 0; i < width; ++i) {
        std::uint32_t s = sums[i];
        if (mean.whole()) out[i] = mean(s);
        sums[i] = s + entering[i] - leaving[i];
      }
    } else {
      for (std::size_t i = 0; i < width; ++i) {
        std::uint32_t s = sums[i];
        if (mean.whole()) out[i] = mean(s);
        if (entering) s += entering[i];
        if (leaving) s -= leaving[i];
        sums[i] = s;
      }
    }
  }

  // One pass along `length` lines of `width` bytes each, from in to out.
  void pass(const std::uint8_t* in, std::uint8_t* out, int length, int width, Box box) {
    const Mean mean(box);
    const int r = box.radius;
    auto line = [&](int k) { return k >= 0 && k < length ? in + static_cast<std::size_t>(k) * width : nullptr; };
    sums_.assign(width, 0);
    std::uint32_t* sums = sums_.data();
    for (int k = 0; k <= r && k < length; ++k) {
      const std::uint8_t* src = line(k);
      for (int i = 0; i < width; ++i) sums[i] += src[i];
    }
    for (int j = 0; j < length; ++j) {
      emit(out + static_cast<std::size_t>(j) * width, sums, width, mean, line(j + r + 1), j >= r ? line(j - r) : nullptr,
           line(j - r - 1), line(j + r + 1));
    }
  }

  // Runs the passes on a_ (length lines of width bytes); the result ends in a_.
  void passes(int length, int width, Box box, int count) {
    b_.resize(a_.size());
    for (int p = 0; p < count; ++p) {
      pass(a_.data(), b_.data(), length, width, box);
      std::swap(a_, b_);
    }
  }

  void horizontal(std::uint8_t* data, int w, int h, int lanes, Box box, int count) {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * lanes;
    const int block = lanes == 1 ? 32 : 8;  // rows side by side: 32 bytes per position
    for (int y0 = 0; y0 < h; y0 += block) {
      const int rows = std::min(block, h - y0);
      const int width = rows * lanes;
      a_.resize(static_cast<std::size_t>(w) * width);
      for (int k = 0; k < rows; ++k) {
        const std::uint8_t* row = data + (y0 + k) * rowBytes;
        std::uint8_t* dst = a_.data() + k * lanes;
        if (lanes == 4) {
          for (int x = 0; x < w; ++x) std::memcpy(dst + static_cast<std::size_t>(x) * width, row + x * 4, 4);
        } else {
          for (int x = 0; x < w; ++x) dst[static_cast<std::size_t>(x) * width] = row[x];
        }
      }
      passes(w, width, box, count);
      for (int k = 0; k < rows; ++k) {
        std::uint8_t* row = data + (y0 + k) * rowBytes;
        const std::uint8_t* src = a_.data() + k * lanes;
        if (lanes == 4) {
          for (int x = 0; x < w; ++x) std::memcpy(row + x * 4, src + static_cast<std::size_t>(x) * width, 4);
        } else {
          for (int x = 0; x < w; ++x) row[x] = src[static_cast<std::size_t>(x) * width];
        }
      }
    }
  }

  // Columns need the whole height, so each pass streams down the image: column sums
  // carried down the rows, and the original rows still needed after being overwritten
  // waiting in a ring of r + 2 rows.
  void vertical(std::uint8_t* data, int w, int h, int lanes, Box box, int count) {
    const Mean mean(box);
    const int r = box.radius;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * lanes;
    const int ringRows = r + 2;
    a_.resize(rowBytes * ringRows);
    auto saved = [&](int k) { return a_.data() + static_cast<std::size_t>(k % ringRows) * rowBytes; };
    auto original = [&](int k) -> const std::uint8_t* { return k >= 0 && k < h ? data + k * rowBytes : nullptr; };
    for (int p = 0; p < count; ++p) {
      sums_.assign(rowBytes, 0);
      std::uint32_t* sums = sums_.data();
      for (int k = 0; k <= r && k < h; ++k) {
        const std::uint8_t* src = original(k);
        for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += src[i];
      }
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = data + y * rowBytes;
        // Rows y - r - 1 .. y are in the ring, row y's slot having held row y - r - 2.
        std::memcpy(saved(y), row, rowBytes);
        emit(row, sums, rowBytes, mean, original(y + r + 1), y >= r ? saved(y - r) : nullptr,
             y >= r + 1 ? saved(y - r - 1) : nullptr, original(y + r + 1));
      }
    }
  }
};

// An 8-bit plane.
struct Plane {
  int w = 0, h = 0;
  std::vector<std::uint8_t> v;
};

bool valid(const Bitmap& b) {
  return b.width > 0 && b.height > 0 &&
         b.pixels.size() == static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
}

// Straight ARGB with its alpha scaled by a / 255, premultiplied.
std::uint32_t tint(std::uint32_t straight, int a) {
  int alpha = div255(channel(straight, 24) * a);
  return premultiply((straight & 0x00FFFFFF) | (static_cast<std::uint32_t>(alpha) << 24));
}

// 256 colours from a ramp of stops, straight ARGB mixed linearly, premultiplied.
std::array<std::uint32_t, 256> rampTable(std::vector<FilterStop> stops) {
  std::array<std::uint32_t, 256> table{};
  if (stops.empty()) return table;
  std::stable_sort(stops.begin(), stops.end(), [](const FilterStop& a, const FilterStop& b) { return a.ratio < b.ratio; });
  for (int i = 0; i < 256; ++i) {
    std::uint32_t c;
    if (i <= stops.front().ratio) {
      c = stops.front().color;
    } else if (i >= stops.back().ratio) {
      c = stops.back().color;
    } else {
      std::size_t k = 1;
      while (stops[k].ratio < i) ++k;
      const FilterStop& a = stops[k - 1];
      const FilterStop& b = stops[k];
      int span = b.ratio - a.ratio;
      int t = span ? (i - a.ratio) * 255 / span : 255;
      auto mix = [&](int shift) { return div255(channel(a.color, shift) * (255 - t) + channel(b.color, shift) * t); };
      c = pack(mix(24), mix(16), mix(8), mix(0));
    }
    table[i] = premultiply(c);
  }
  return table;
}

// What the shadow-like filters have in common.
struct Effect {
  float blurX = 0, blurY = 0;
  int passes = 1;
  float angle = 0, distance = 0, strength = 1;
  BevelType type = BevelType::Outer;
  bool knockout = false;
  bool hideObject = false;
};

struct Offset {
  int dx = 0, dy = 0;
};

Offset offsetOf(float angle, float distance) {
  angle = sane(angle, -1e6f, 1e6f);
  distance = sane(distance, -kMaxDistance, kMaxDistance);
  return {static_cast<int>(std::lround(std::cos(angle) * distance)),
          static_cast<int>(std::lround(std::sin(angle) * distance))};
}

int reachX(const Effect& e) { return exactBox(e.blurX).reach() * sanePasses(e.passes); }
int reachY(const Effect& e) { return exactBox(e.blurY).reach() * sanePasses(e.passes); }

FilterGrowth shadowGrowth(const Effect& e) {
  if (e.type == BevelType::Inner) return {};
  Offset o = offsetOf(e.angle, e.distance);
  int rx = reachX(e), ry = reachY(e);
  return {std::max(0, rx - o.dx), std::max(0, ry - o.dy), std::max(0, rx + o.dx), std::max(0, ry + o.dy)};
}

FilterGrowth bevelGrowth(const Effect& e) {
  if (e.type == BevelType::Inner) return {};
  Offset o = offsetOf(e.angle, e.distance);
  int gx = reachX(e) + std::abs(o.dx), gy = reachY(e) + std::abs(o.dy);
  return {gx, gy, gx, gy};
}

// The source's alpha blurred, on a plane with room for the blur's reach around it:
// src pixel (x, y) is plane pixel (x + mx, y + my).
struct BlurredAlpha {
  Plane plane;
  int mx = 0, my = 0;

  BlurredAlpha(const Bitmap& src, const Effect& e) {
    Box bx = exactBox(e.blurX), by = exactBox(e.blurY);
    int passes = sanePasses(e.passes);
    mx = bx.reach() * passes;
    my = by.reach() * passes;
    plane.w = src.width + 2 * mx;
    plane.h = src.height + 2 * my;
    plane.v.assign(static_cast<std::size_t>(plane.w) * plane.h, 0);
    for (int y = 0; y < src.height; ++y) {
      const std::uint32_t* in = &src.pixels[static_cast<std::size_t>(y) * src.width];
      std::uint8_t* out = &plane.v[static_cast<std::size_t>(y + my) * plane.w + mx];
      for (int x = 0; x < src.width; ++x) out[x] = static_cast<std::uint8_t>(in[x] >> 24);
    }
    BoxBlur().blur(plane.v.data(), plane.w, plane.h, 1, bx, by, passes);
  }

  // At src coordinates; zero beyond the plane.
  int at(int x, int y) const {
    x += mx;
    y += my;
    if (x < 0 || y < 0 || x >= plane.w || y >= plane.h) return 0;
    return plane.v[static_cast<std::size_t>(y) * plane.w + x];
  }
};

std::array<std::uint8_t, 256> strengthTable(float strength) {
  strength = sane(strength, 0, kMaxStrength);
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(std::min(255.0f, std::round(i * strength)));
  return t;
}

std::uint32_t sourceAt(const Bitmap& src, int x, int y) {
  if (x < 0 || y < 0 || x >= src.width || y >= src.height) return 0;
  return src.pixels[static_cast<std::size_t>(y) * src.width + x];
}

// Puts the object and its effect together. effect is already masked to where it shows.
std::uint32_t combine(std::uint32_t object, std::uint32_t effect, const Effect& e) {
  if (e.knockout || e.hideObject) return effect;
  if (e.type == BevelType::Outer) return topOver(object, effect);
  return topOver(effect, object);
}

// Drop shadow, glow and gradient glow: colours[a] is the effect's colour where its
// strength-scaled, blurred alpha is a.
void applyShadow(const Bitmap& src, Bitmap& out, const Effect& e, const std::array<std::uint32_t, 256>& colours) {
  FilterGrowth g = shadowGrowth(e);
  Offset o = offsetOf(e.angle, e.distance);
  BlurredAlpha alpha(src, e);
  auto strength = strengthTable(e.strength);
  out.width = src.width + g.left + g.right;
  out.height = src.height + g.top + g.bottom;
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  const bool inner = e.type == BevelType::Inner;
  const bool full = e.type == BevelType::Full;
  for (int y = 0; y < out.height; ++y) {
    int sy = y - g.top;
    std::uint32_t* row = &out.pixels[static_cast<std::size_t>(y) * out.width];
    for (int x = 0; x < out.width; ++x) {
      int sx = x - g.left;
      std::uint32_t object = sourceAt(src, sx, sy);
      int oa = channel(object, 24);
      int a = alpha.at(sx - o.dx, sy - o.dy);
      if (inner) {
        row[x] = combine(object, scale(colours[strength[255 - a]], oa), e);
        continue;
      }
      std::uint32_t effect = colours[strength[a]];
      if (full) {
        row[x] = combine(object, effect, e);
      } else if (e.knockout) {
        row[x] = scale(effect, 255 - oa);
      } else if (e.hideObject) {
        row[x] = effect;
      } else {
        row[x] = topOver(object, effect);
      }
    }
  }
}

// Bevel and gradient bevel: colours[255 + v] for v = -255 (full shadow) .. 0 (flat) ..
// 255 (full highlight). An inner bevel is laid on the object keeping the object's alpha
// (where the object is half transparent so is its bevel, and the object shows less
// beneath the bevel's colour); an outer one lies whole under the object and shows through
// where the object is transparent; a full one lies over it. Knocked out, the bevel is
// cut to the inside, the outside, or not at all.
using BevelColours = std::array<std::uint32_t, 511>;
void applyBevel(const Bitmap& src, Bitmap& out, const Effect& e, const BevelColours& colours) {
  FilterGrowth g = bevelGrowth(e);
  Offset o = offsetOf(e.angle, e.distance);
  BlurredAlpha alpha(src, e);
  auto strength = strengthTable(e.strength);
  out.width = src.width + g.left + g.right;
  out.height = src.height + g.top + g.bottom;
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y) {
    int sy = y - g.top;
    std::uint32_t* row = &out.pixels[static_cast<std::size_t>(y) * out.width];
    for (int x = 0; x < out.width; ++x) {
      int sx = x - g.left;
      std::uint32_t object = sourceAt(src, sx, sy);
      int oa = channel(object, 24);
      // Lit where the shape lies ahead along the light and not behind.
      int v = alpha.at(sx + o.dx, sy + o.dy) - alpha.at(sx - o.dx, sy - o.dy);
      int s = v >= 0 ? strength[v] : -strength[-v];
      std::uint32_t effect = colours[s + 255];
      if (e.knockout) {
        if (e.type == BevelType::Inner) effect = scale(effect, oa);
        if (e.type == BevelType::Outer) effect = scale(effect, 255 - oa);
        row[x] = effect;
      } else if (e.type == BevelType::Inner) {
        row[x] = topAtop(effect, object);
      } else if (e.type == BevelType::Outer) {
        row[x] = topOver(object, effect);
      } else {
        row[x] = topOver(effect, object);
      }
    }
  }
}

Effect effectOf(const DropShadowFilter& f) {
  return {f.blurX, f.blurY, f.passes, f.angle, f.distance, f.strength,
          f.inner ? BevelType::Inner : BevelType::Outer, f.knockout, f.hideObject};
}
Effect effectOf(const GlowFilter& f) {
  return {f.blurX, f.blurY, f.passes, 0, 0, f.strength, f.inner ? BevelType::Inner : BevelType::Outer,
          f.knockout, f.hideObject};
}
Effect effectOf(const GradientGlowFilter& f) {
  return {f.blurX, f.blurY, f.passes, f.angle, f.distance, f.strength, f.type, f.knockout, false};
}
Effect effectOf(const BevelFilter& f) {
  return {f.blurX, f.blurY, f.passes, f.angle, f.distance, f.strength, f.type, f.knockout, false};
}
Effect effectOf(const GradientBevelFilter& f) {
  return {f.blurX, f.blurY, f.passes, f.angle, f.distance, f.strength, f.type, f.knockout, false};
}

std::array<std::uint32_t, 256> tintTable(std::uint32_t colour) {
  std::array<std::uint32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = tint(colour, i);
  return t;
}

BevelColours bevelTable(std::uint32_t highlight, std::uint32_t shadow) {
  BevelColours t{};
  for (int v = -255; v <= 255; ++v) t[v + 255] = v >= 0 ? tint(highlight, v) : tint(shadow, -v);
  return t;
}

// A ramp spread over the bevel's range: ratio 0 the full shadow, 128 flat, 255 the full highlight.
BevelColours bevelRamp(const std::array<std::uint32_t, 256>& ramp) {
  BevelColours t{};
  for (int i = 0; i < 511; ++i) t[i] = ramp[(i * 255 + 255) / 510];
  return t;
}

void applyColorMatrix(const ColorMatrixFilter& f, const Bitmap& src, Bitmap& out) {
  // 16.16 fixed point; coefficients held so that the sums fit in 64 bits.
  std::int64_t m[20];
  for (int i = 0; i < 20; ++i) {
    bool offset = i % 5 == 4;
    float v = sane(f.matrix[i], offset ? -65536.0f : -1024.0f, offset ? 65536.0f : 1024.0f);
    m[i] = static_cast<std::int64_t>(std::llround(static_cast<double>(v) * 65536.0));
  }
  out.width = src.width;
  out.height = src.height;
  out.pixels.resize(src.pixels.size());
  for (std::size_t i = 0; i < src.pixels.size(); ++i) {
    std::uint32_t p = unpremultiply(src.pixels[i]);
    std::int64_t c[4] = {channel(p, 16), channel(p, 8), channel(p, 0), channel(p, 24)};
    int r[4];
    for (int k = 0; k < 4; ++k) {
      const std::int64_t* row = m + 5 * k;
      std::int64_t v = row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3] * c[3] + row[4];
      r[k] = static_cast<int>(std::clamp<std::int64_t>((v + 32768) >> 16, 0, 255));
    }
    out.pixels[i] = premultiply(pack(r[3], r[0], r[1], r[2]));
  }
}

void applyConvolution(const ConvolutionFilter& f, const Bitmap& src, Bitmap& out) {
  int cols = std::clamp(f.columns, 0, 15), rows = std::clamp(f.rows, 0, 15);
  out.width = src.width;
  out.height = src.height;
  if (cols == 0 || rows == 0 || f.matrix.size() < static_cast<std::size_t>(cols) * rows) {
    out.pixels = src.pixels;
    return;
  }
  float divisor = sane(f.divisor, -1e6f, 1e6f);
  if (divisor == 0) divisor = 1;
  float bias = sane(f.bias, -65536.0f, 65536.0f);
  std::vector<float> k(static_cast<std::size_t>(cols) * rows);
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = sane(f.matrix[i], -1e6f, 1e6f) / divisor;
  std::vector<std::uint32_t> straight(src.pixels.size());
  for (std::size_t i = 0; i < src.pixels.size(); ++i) straight[i] = unpremultiply(src.pixels[i]);
  const std::uint32_t outside = f.defaultColor;
  const int cx = cols / 2, cy = rows / 2;
  out.pixels.resize(src.pixels.size());
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      float acc[4] = {bias, bias, bias, bias};
      for (int j = 0; j < rows; ++j) {
        int yy = y + j - cy;
        for (int i = 0; i < cols; ++i) {
          int xx = x + i - cx;
          std::uint32_t p;
          if (xx >= 0 && yy >= 0 && xx < src.width && yy < src.height) {
            p = straight[static_cast<std::size_t>(yy) * src.width + xx];
          } else if (f.clamp) {
            p = straight[static_cast<std::size_t>(std::clamp(yy, 0, src.height - 1)) * src.width +
                         std::clamp(xx, 0, src.width - 1)];
          } else {
            p = outside;
          }
          float w = k[static_cast<std::size_t>(j) * cols + i];
          acc[0] += w * channel(p, 16);
          acc[1] += w * channel(p, 8);
          acc[2] += w * channel(p, 0);
          acc[3] += w * channel(p, 24);
        }
      }
      auto clampByte = [](float v) { return static_cast<int>(std::clamp(std::round(v), 0.0f, 255.0f)); };
      std::uint32_t self = straight[static_cast<std::size_t>(y) * src.width + x];
      int a = f.preserveAlpha ? channel(self, 24) : clampByte(acc[3]);
      out.pixels[static_cast<std::size_t>(y) * src.width + x] =
          premultiply(pack(a, clampByte(acc[0]), clampByte(acc[1]), clampByte(acc[2])));
    }
  }
}

}  // namespace

int blurReach(float blur, int passes) { return oddBox(blur).reach() * sanePasses(passes); }

void boxBlur(Bitmap& bitmap, float blurX, float blurY, int passes) {
  if (!valid(bitmap)) return;
  passes = sanePasses(passes);
  auto* bytes = reinterpret_cast<std::uint8_t*>(bitmap.pixels.data());
  BoxBlur().blur(bytes, bitmap.width, bitmap.height, 4, oddBox(blurX), oddBox(blurY), passes);
}

void transformColors(Bitmap& bitmap, const ColorTransform& transform) {
  if (!valid(bitmap)) return;
  // 16.16 fixed point, held so that no product overflows.
  std::int64_t mult[4], add[4];
  for (int i = 0; i < 4; ++i) {
    mult[i] = std::llround(static_cast<double>(sane(static_cast<float>(transform.mult[i]), -256, 256)) * 65536.0);
    add[i] = std::llround(static_cast<double>(sane(static_cast<float>(transform.add[i]), -512, 512)) * 65536.0);
  }
  const bool alphaOnly = mult[0] == 65536 && mult[1] == 65536 && mult[2] == 65536 && add[0] == 0 && add[1] == 0 &&
                         add[2] == 0 && add[3] == 0 && mult[3] >= 0;
  if (alphaOnly) {
    int w = static_cast<int>(std::min<std::int64_t>(255, (mult[3] * 255 + 32768) >> 16));
    if (w == 255) return;
    for (std::uint32_t& p : bitmap.pixels) p = scale(p, w);
    return;
  }
  for (std::uint32_t& p : bitmap.pixels) {
    std::uint32_t c = unpremultiply(p);
    int out[4];
    const int shifts[4] = {16, 8, 0, 24};
    for (int i = 0; i < 4; ++i) {
      std::int64_t v = channel(c, shifts[i]) * mult[i] + add[i];
      out[i] = static_cast<int>(std::clamp<std::int64_t>((v + 32768) >> 16, 0, 255));
    }
    p = premultiply(pack(out[3], out[0], out[1], out[2]));
  }
}

FilterGrowth filterGrowth(const Filter& filter) {
  return std::visit(
      [](const auto& f) -> FilterGrowth {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, BlurFilter>) {
          int rx = blurReach(f.blurX, f.passes), ry = blurReach(f.blurY, f.passes);
          return {rx, ry, rx, ry};
        } else if constexpr (std::is_same_v<T, DropShadowFilter> || std::is_same_v<T, GlowFilter> ||
                             std::is_same_v<T, GradientGlowFilter>) {
          return shadowGrowth(effectOf(f));
        } else if constexpr (std::is_same_v<T, BevelFilter> || std::is_same_v<T, GradientBevelFilter>) {
          return bevelGrowth(effectOf(f));
        } else {
          return {};
        }
      },
      filter);
}

FilterGrowth filterGrowth(const std::vector<Filter>& filters) {
  FilterGrowth total;
  for (const Filter& f : filters) {
    FilterGrowth g = filterGrowth(f);
    total.left += g.left;
    total.top += g.top;
    total.right += g.right;
    total.bottom += g.bottom;
  }
  return total;
}

int filterReach(const Filter& filter) {
  return std::visit(
      [](const auto& f) -> int {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, BlurFilter>) {
          return std::max(blurReach(f.blurX, f.passes), blurReach(f.blurY, f.passes));
        } else if constexpr (std::is_same_v<T, ColorMatrixFilter>) {
          return 0;
        } else if constexpr (std::is_same_v<T, ConvolutionFilter>) {
          return std::max(std::clamp(f.columns, 0, 15), std::clamp(f.rows, 0, 15)) / 2;
        } else {
          Effect e = effectOf(f);
          Offset o = offsetOf(e.angle, e.distance);
          return std::max(reachX(e) + std::abs(o.dx), reachY(e) + std::abs(o.dy));
        }
      },
      filter);
}

void applyFilter(const Filter& filter, const Bitmap& src, Bitmap& out) {
  FilterGrowth g = filterGrowth(filter);
  if (!valid(src)) {
    // Nothing to filter.
    out = Bitmap{};
    out.width = out.height = 0;
    return;
  }
  std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, BlurFilter>) {
          out.width = src.width + g.left + g.right;
          out.height = src.height + g.top + g.bottom;
          out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
          for (int y = 0; y < src.height; ++y) {
            std::memcpy(&out.pixels[static_cast<std::size_t>(y + g.top) * out.width + g.left],
                        &src.pixels[static_cast<std::size_t>(y) * src.width], sizeof(std::uint32_t) * src.width);
          }
          boxBlur(out, f.blurX, f.blurY, f.passes);
        } else if constexpr (std::is_same_v<T, DropShadowFilter> || std::is_same_v<T, GlowFilter>) {
          applyShadow(src, out, effectOf(f), tintTable(f.color));
        } else if constexpr (std::is_same_v<T, GradientGlowFilter>) {
          applyShadow(src, out, effectOf(f), rampTable(f.stops));
        } else if constexpr (std::is_same_v<T, BevelFilter>) {
          applyBevel(src, out, effectOf(f), bevelTable(f.highlight, f.shadow));
        } else if constexpr (std::is_same_v<T, GradientBevelFilter>) {
          applyBevel(src, out, effectOf(f), bevelRamp(rampTable(f.stops)));
        } else if constexpr (std::is_same_v<T, ColorMatrixFilter>) {
          applyColorMatrix(f, src, out);
        } else {
          applyConvolution(f, src, out);
        }
      },
      filter);
}

FilterGrowth applyFilters(const std::vector<Filter>& filters, Bitmap& picture) {
  FilterGrowth total;
  Bitmap scratch;
  for (const Filter& f : filters) {
    applyFilter(f, picture, scratch);
    FilterGrowth g = filterGrowth(f);
    total.left += g.left;
    total.top += g.top;
    total.right += g.right;
    total.bottom += g.bottom;
    std::swap(picture, scratch);
  }
  return total;
}

}  // namespace gfx
