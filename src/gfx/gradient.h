// Gradient paint: colour stops along a line or around a centre, looked up per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace gfx {

struct GradientStop {
  std::uint8_t ratio = 0;  // 0..255 along the gradient
  Color color;
};

// The gradient lives in its own square from -16384 to 16384 on both axes: a linear
// gradient runs from left to right across it, a radial one from the centre to the
// circle that touches its sides.
struct Gradient {
  enum class Kind { Linear, Radial };
  enum class Spread { Pad, Reflect, Repeat };

  Kind kind = Kind::Linear;
  Spread spread = Spread::Pad;
  Matrix toGradient;  // from target pixels into the gradient square
  std::array<Color, 256> table{};

  // Stops in ratio order; colours between them mixed linearly in RGB.
  void setStops(const std::vector<GradientStop>& stops);
  // The colour at a point in target pixels.
  Color at(double x, double y) const;
};

}  // namespace gfx
