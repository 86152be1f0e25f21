// Colours with straight (not premultiplied) alpha, their premultiplied pixel form, and colour transforms.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gfx {

// x * f / 255 rounded, for each of the four 8-bit channels of a pixel at once (f in 0..255).
inline std::uint32_t scalePixel(std::uint32_t p, std::uint32_t f) {
  std::uint32_t rb = (p & 0x00FF00FFu) * f + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// Premultiplied source-over: src + dst * (1 - src alpha). Stays within 8 bits per channel
// whenever both pixels are valid premultiplied ones (no channel above its alpha).
inline std::uint32_t over(std::uint32_t dst, std::uint32_t src) { return src + scalePixel(dst, 255 - (src >> 24)); }

// The premultiplied pixel of a straight 0xAARRGGBB colour (channels rounded; zero alpha gives 0).
inline std::uint32_t premultiply(std::uint32_t argb) {
  std::uint32_t a = argb >> 24;
  return a == 255 ? argb : (a << 24) | (scalePixel(argb, a) & 0x00FFFFFFu);
}

// The straight colour of a premultiplied pixel (channels rounded; fully transparent gives 0).
inline std::uint32_t unpremultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : p;
  auto channel = [a](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
  return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;

  static Color fromRgb(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
  }
  std::uint32_t argb() const {
    return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  }
  // The pixel value of this colour in a premultiplied Bitmap.
  std::uint32_t premultiplied() const { return premultiply(argb()); }
  static Color fromPremultiplied(std::uint32_t p) {
    std::uint32_t s = unpremultiply(p);
    return {static_cast<std::uint8_t>(s >> 16), static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s),
            static_cast<std::uint8_t>(s >> 24)};
  }
};

// channel' = clamp(channel * mult + add), channels red, green, blue, alpha; add in 0..255 units.
struct ColorTransform {
  double mult[4] = {1, 1, 1, 1};
  double add[4] = {0, 0, 0, 0};

  Color apply(Color c) const {
    std::uint8_t in[4] = {c.r, c.g, c.b, c.a};
    std::uint8_t out[4];
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(in[i] * mult[i] + add[i], 0.0, 255.0) + 0.5);
    return {out[0], out[1], out[2], out[3]};
  }

  bool isIdentity() const {
    for (int i = 0; i < 4; ++i)
      if (mult[i] != 1 || add[i] != 0) return false;
    return true;
  }

  // The transform of a premultiplied pixel: it works on the straight colour.
  std::uint32_t applyPremultiplied(std::uint32_t p) const { return apply(Color::fromPremultiplied(p)).premultiplied(); }

  // This transform applied after inner.
  ColorTransform operator*(const ColorTransform& inner) const {
    ColorTransform t;
    for (int i = 0; i < 4; ++i) {
      t.mult[i] = mult[i] * inner.mult[i];
      t.add[i] = inner.add[i] * mult[i] + add[i];
    }
    return t;
  }
};

}  // namespace gfx
