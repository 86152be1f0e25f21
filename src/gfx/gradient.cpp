#include "gfx/gradient.h"

#include <algorithm>
#include <cmath>

namespace gfx {

void Gradient::setStops(const std::vector<GradientStop>& stops) {
  if (stops.empty()) {
    table.fill(Color{0, 0, 0, 0});
    return;
  }
  std::size_t next = 0;
  for (int i = 0; i < 256; ++i) {
    while (next < stops.size() && stops[next].ratio < i) ++next;
    if (next == 0) {
      table[i] = stops.front().color;
    } else if (next == stops.size()) {
      table[i] = stops.back().color;
    } else {
      const GradientStop& a = stops[next - 1];
      const GradientStop& b = stops[next];
      double t = b.ratio == a.ratio ? 1.0 : static_cast<double>(i - a.ratio) / (b.ratio - a.ratio);
      auto mix = [t](std::uint8_t p, std::uint8_t q) { return static_cast<std::uint8_t>(std::lround(p + (q - p) * t)); };
      table[i] = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                  mix(a.color.a, b.color.a)};
    }
  }
}

Color Gradient::at(double x, double y) const {
  Point p = toGradient.apply({x, y});
  double t = kind == Kind::Linear ? (p.x + 16384.0) / 32768.0 : std::sqrt(p.x * p.x + p.y * p.y) / 16384.0;
  if (!std::isfinite(t)) t = 0;
  switch (spread) {
    case Spread::Pad: t = std::clamp(t, 0.0, 1.0); break;
    case Spread::Repeat: t -= std::floor(t); break;
    case Spread::Reflect: {
      t = std::fmod(std::fabs(t), 2.0);
      if (t > 1) t = 2 - t;
      break;
    }
  }
  return table[static_cast<std::size_t>(std::clamp(t * 256.0, 0.0, 255.0))];
}

}  // namespace gfx
