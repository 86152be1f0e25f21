// Colours with straight (not premultiplied) alpha, and colour transforms.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gfx {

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
