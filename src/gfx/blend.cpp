#include "gfx/blend.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/channels.h"

namespace gfx {

namespace {

// B(d/ad, s/as) * as * ad, in units of 255 * 255, for the separable modes.
template <BlendMode M>
inline int separable(int s, int sa, int d, int da) {
  if constexpr (M == BlendMode::Multiply) {
    return s * d;
  } else if constexpr (M == BlendMode::Screen) {
    return s * da + d * sa - s * d;
  } else if constexpr (M == BlendMode::Lighten) {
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
    return 2 * d <= da ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
  } else if constexpr (M == BlendMode::HardLight) {
    return 2 * s <= sa ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
  } else {  // Normal, Layer
    return s * da;
  }
}

template <BlendMode M>
inline std::uint32_t blendOne(std::uint32_t dst, std::uint32_t src) {
  int sa = channel(src, 24);
  int da = channel(dst, 24);
  if constexpr (M == BlendMode::Alpha || M == BlendMode::Erase) {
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
      int t = sa * (da - 2 * d);
      out[i] = std::clamp(d + (t >= 0 ? div255(t) : -div255(-t)), 0, da);
    }
    return pack(da, out[0], out[1], out[2]);
  } else if constexpr (M == BlendMode::Add || M == BlendMode::Subtract) {
    // Add and Subtract work on the premultiplied colours as they are: the source's
    // coverage already weighs its colour, and the backdrop is not faded under it.
    if (sa == 0) return dst;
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
        out[i] = std::min(channel(src, shift), sa) + div255(std::min(channel(dst, shift), da) * inv);
      }
      out[3] = sa + div255(da * inv);
      return pack(out[3], out[0], out[1], out[2]);
    }
    int a = sa + da - div255(sa * da);
    int out[3];
    for (int i = 0; i < 3; ++i) {
      int shift = 16 - 8 * i;
      int s = std::min(channel(src, shift), sa);
      int d = std::min(channel(dst, shift), da);
      int n = s * (255 - da) + d * (255 - sa) + separable<M>(s, sa, d, da);
      out[i] = std::min(div255(std::max(n, 0)), a);
    }
    return pack(a, out[0], out[1], out[2]);
  }
}

// src scaled by w / 255, every channel.
inline std::uint32_t weigh(std::uint32_t src, int w) {
  if (w == 255) return src;
  if (w == 0) return 0;
  return pack(div255(channel(src, 24) * w), div255(channel(src, 16) * w), div255(channel(src, 8) * w),
              div255(channel(src, 0) * w));
}

template <BlendMode M>
void compositeRect(Bitmap& dst, const Bitmap& src, int x, int y, IntRect r, const BlendMask* mask) {
  const int n = r.x1 - r.x0;
  for (int row = r.y0; row < r.y1; ++row) {
    std::uint32_t* out = dst.pixels.data() + static_cast<std::size_t>(row) * dst.width + r.x0;
    const std::uint32_t* in = src.pixels.data() + static_cast<std::size_t>(row - y) * src.width + (r.x0 - x);
    if (mask) {
      const std::uint8_t* m = mask->data + static_cast<std::ptrdiff_t>(row - mask->originY) * mask->stride +
                              (r.x0 - mask->originX);
      for (int i = 0; i < n; ++i) out[i] = blendOne<M>(out[i], weigh(in[i], m[i]));
    } else {
      for (int i = 0; i < n; ++i) out[i] = blendOne<M>(out[i], in[i]);
    }
  }
}

}  // namespace

BlendMode blendModeFromByte(std::uint8_t value) {
  if (value < 1 || value > 14) return BlendMode::Normal;
  return static_cast<BlendMode>(value);
}

bool blendNeedsLayer(BlendMode mode) { return mode != BlendMode::Normal; }

bool blendActsOnParentAlpha(BlendMode mode) { return mode == BlendMode::Alpha || mode == BlendMode::Erase; }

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
  if (dst.pixels.size() != static_cast<std::size_t>(std::max(dst.width, 0)) * std::max(dst.height, 0)) return;
  if (src.pixels.size() != static_cast<std::size_t>(std::max(src.width, 0)) * std::max(src.height, 0)) return;
  // Work in 64 bits so that far-off offsets cannot overflow.
  long long x0 = std::max<long long>({clip.x0, 0, x});
  long long y0 = std::max<long long>({clip.y0, 0, y});
  long long x1 = std::min<long long>({clip.x1, dst.width, static_cast<long long>(x) + src.width});
  long long y1 = std::min<long long>({clip.y1, dst.height, static_cast<long long>(y) + src.height});
  if (x0 >= x1 || y0 >= y1) return;
  if (mask && !mask->data) mask = nullptr;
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
  compositeRect<BlendMode::Normal>(dst, src, x, y, r, mask);
}

}  // namespace gfx
