// Gradient paint: colour stops along a line, around a centre or around a focal point, looked up per pixel.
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
// circle that touches its sides, a focal one from a point on the horizontal axis
// (focalPoint times the radius from the centre) to that same circle.
//
// The stops become a table of 256 colours. With normal interpolation, table entry i
// stands for the position (i + 0.5) / 256 along the gradient and a pixel takes the
// colour between the two entries around its own position, mixed linearly, so that
// colours follow the stops closely even when a pixel spans several entries. Linear-RGB
// gradients show their entries unmixed, entry i from (i - 0.5) / 256 to (i + 0.5) / 256.
struct Gradient {
  enum class Kind { Linear, Radial, Focal };
  enum class Spread { Pad, Reflect, Repeat };
  enum class Interpolation { Normal, LinearRgb };

  // The focal point goes no nearer the circle than this, as in the reference player: a
  // focal point of 0.98 or more draws the same rings.
  static constexpr double kFocalLimit = 0.98;

  Kind kind = Kind::Linear;
  Spread spread = Spread::Pad;
  Interpolation interpolation = Interpolation::Normal;  // set before setStops
  double focalPoint = 0;                                // -1..1 (see kFocalLimit), for Kind::Focal
  Matrix toGradient;                                    // from target pixels into the gradient square
  std::array<Color, 256> table{};                       // straight colours
  std::array<std::uint32_t, 256> pixels{};              // the same, premultiplied

  // Builds the table from stops in the order given. Each stop ends a run of entries
  // that mixes from the previous stop's colour to its own by ratio; a stop whose
  // ratio is not past the previous run (the same ratio, or out of order) still
  // takes one entry of its own, the previous stop's colour, and pushes the rest
  // one entry along. Entries before the first stop hold its colour, entries after
  // the last run the last colour. Up to 15 stops are usual; more are accepted.
  // LinearRgb mixes the colour channels in linear light (alpha stays linear as is).
  void setStops(const std::vector<GradientStop>& stops);
  // The same, with every stop's colour first put through colors.
  void setStops(const std::vector<GradientStop>& stops, const ColorTransform& colors);

  // The colour at a point in target pixels.
  Color at(double x, double y) const { return Color::fromPremultiplied(pixelAt(x, y)); }
  std::uint32_t pixelAt(double x, double y) const;
  // Premultiplied pixels for target pixels x..x+count-1 of row y, sampled at their centres.
  void shade(int x, int y, int count, std::uint32_t* out) const;

  // Every colour a pixel can take, one per 1/256 of a table entry: with it, shading a
  // pixel is one look-up instead of a mix of two entries. Worth building (kExpandedSize
  // mixes) for fills of many more pixels than that.
  static constexpr int kExpandedSize = 255 * 256 + 1;
  void expand(std::uint32_t* out) const;  // kExpandedSize pixels
  // shade with the expanded table (null: without it); the pixels are the same.
  void shade(int x, int y, int count, std::uint32_t* out, const std::uint32_t* expanded) const;
};

}  // namespace gfx
