// Plain values of the SWF format: rectangles, matrices, colours and colour transforms.
#pragma once

#include <cstdint>

namespace swf {

class BitReader;

// Coordinates are in twips (1/20 pixel).
struct Rect {
  std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  bool operator==(const Rect&) const = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// x' = scaleX*x + rotateSkew1*y + translateX; y' = rotateSkew0*x + scaleY*y + translateY.
struct Matrix {
  double scaleX = 1, rotateSkew0 = 0, rotateSkew1 = 0, scaleY = 1;
  std::int32_t translateX = 0, translateY = 0;
  bool operator==(const Matrix&) const = default;
};

// Multipliers are 8.8 fixed point (256 is 1.0); channel order red, green, blue, alpha.
struct ColorTransform {
  std::int16_t mult[4] = {256, 256, 256, 256};
  std::int16_t add[4] = {0, 0, 0, 0};
  bool operator==(const ColorTransform&) const = default;
};

Rect readRect(BitReader& in);
Matrix readMatrix(BitReader& in);
Rgba readRgb(BitReader& in);
Rgba readRgba(BitReader& in);
ColorTransform readColorTransform(BitReader& in, bool withAlpha);

}  // namespace swf
