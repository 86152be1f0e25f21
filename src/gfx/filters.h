// Bitmap filters: blur, drop shadow, glow, bevel, gradient glow and bevel, colour
// matrix and convolution, on premultiplied 0xAARRGGBB bitmaps (see bitmap.h).
//
// Every length is in pixels of the bitmap: the renderer scales the movie's values
// (pixels of the movie) by the stage scale before it builds a filter, and by nothing
// else: the reference player keeps a filter's blur and distance when the object or its
// parents are scaled (a blur of 10 under a parent scaled 5 times, on a stage shown at
// twice its size, spreads over 20 screen pixels). Angles are in radians, clockwise
// from the x axis (y points down), as in the file format.
// Colours are straight (not premultiplied) 0xAARRGGBB.
//
// A filter may grow the picture (a blur spreads it, a shadow moves it). The renderer
// draws the object into a transparent bitmap covering its bounds, then:
//
//     gfx::FilterGrowth g = gfx::applyFilters(filters, picture);
//     // picture is now larger; what was at (0, 0) is at (g.left, g.top), so
//     // composite it at (objectX - g.left, objectY - g.top).
//
// filterGrowth() tells the same growth without filtering, for bounds and redraw
// regions.
//
// An object with both filters and a blend mode is drawn into its own layer, filtered
// there, and the result composited onto its parent with its blend mode (composite()
// in blend.h). From the file's filter records: a drop shadow's or glow's "composite
// source" flag clear means hideObject; a bevel's (or gradient filter's) "on top" flag
// means BevelType::Full, its "inner" flag Inner, neither Outer; passes are the
// record's quality; a bevel record holds its highlight colour before its shadow
// colour (as the reference movies show: the first colour lights the edges facing the
// light).
//
// Out-of-range values are held to what the reference player accepts (blur
// 0..255, passes 0..15, strength 0..255, distance within 4096 pixels, NaN counts as
// 0), so no parameter can make a filter take unbounded time or memory. The picture
// handed in should still be clipped by the renderer to what can show on screen (the
// visible area widened by the growth): a filter's cost follows the picture's size.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/color.h"

namespace gfx {

struct BlurFilter {
  float blurX = 4, blurY = 4;  // width of the box, in pixels
  int passes = 1;              // box passes, 1..15 (quality); 0 leaves the picture as it is
};

struct DropShadowFilter {
  std::uint32_t color = 0xFF000000;
  float blurX = 4, blurY = 4;
  float angle = 0.7853982f;  // 45 degrees: towards the bottom right
  float distance = 4;
  float strength = 1;
  int passes = 1;
  bool inner = false;       // inside the object's shape
  bool knockout = false;    // the object itself cut out of the shadow
  bool hideObject = false;  // the shadow alone, without the object
};

struct GlowFilter {
  std::uint32_t color = 0xFFFF0000;
  float blurX = 6, blurY = 6;
  float strength = 2;
  int passes = 1;
  bool inner = false;
  bool knockout = false;
  bool hideObject = false;
};

// Where a bevel (or a gradient glow) is drawn: inside the shape, outside it, or both.
enum class BevelType : std::uint8_t { Inner, Outer, Full };

struct BevelFilter {
  std::uint32_t highlight = 0xFFFFFFFF;  // on the edges facing the light
  std::uint32_t shadow = 0xFF000000;     // on the edges facing away
  float blurX = 4, blurY = 4;
  float angle = 0.7853982f;  // the direction the light travels: 45 degrees lights the top left
  float distance = 4;
  float strength = 1;
  int passes = 1;
  BevelType type = BevelType::Inner;
  bool knockout = false;
};

// One colour of a gradient filter's ramp, at ratio 0..255.
struct FilterStop {
  std::uint8_t ratio = 0;
  std::uint32_t color = 0;  // straight ARGB
};

// A glow whose colour comes from a ramp indexed by the glow's strength at each pixel
// (ratio 0 where there is no glow, 255 where it is full).
struct GradientGlowFilter {
  std::vector<FilterStop> stops;
  float blurX = 4, blurY = 4;
  float angle = 0.7853982f;
  float distance = 4;
  float strength = 1;
  int passes = 1;
  BevelType type = BevelType::Outer;
  bool knockout = false;
};

// A bevel whose colour comes from a ramp: ratio 0 the full shadow, 128 flat, 255 the
// full highlight.
struct GradientBevelFilter {
  std::vector<FilterStop> stops;
  float blurX = 4, blurY = 4;
  float angle = 0.7853982f;
  float distance = 4;
  float strength = 1;
  int passes = 1;
  BevelType type = BevelType::Inner;
  bool knockout = false;
};

// Rows red, green, blue, alpha of [r g b a offset]; applied to straight colour in
// 0..255 units, offsets included.
struct ColorMatrixFilter {
  float matrix[20] = {1, 0, 0, 0, 0,  0, 1, 0, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 1, 0};
};

// Each output pixel = (sum of matrix x neighbours) / divisor + bias, on straight colour
// in 0..255 units. Pixels beyond the edge repeat the edge (clamp) or take defaultColor.
struct ConvolutionFilter {
  int columns = 0, rows = 0;  // 0..15 each; matrix holds columns x rows values, row by row
  std::vector<float> matrix;
  float divisor = 1;  // 0 counts as 1
  float bias = 0;
  bool preserveAlpha = true;
  bool clamp = true;
  std::uint32_t defaultColor = 0;  // straight ARGB
};

using Filter = std::variant<BlurFilter, DropShadowFilter, GlowFilter, BevelFilter, GradientGlowFilter,
                            GradientBevelFilter, ColorMatrixFilter, ConvolutionFilter>;

// How many pixels a filter adds on each side of the picture.
struct FilterGrowth {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FilterGrowth&) const = default;
};

FilterGrowth filterGrowth(const Filter& filter);
// The growth of a list applied in order: the sum of each one's.
FilterGrowth filterGrowth(const std::vector<Filter>& filters);

// How far (in pixels, along either axis) the filter looks into its input for one pixel
// of its output: its output inside a rectangle depends only on its input inside that
// rectangle widened by this much. Not less than any side of its growth; an inner
// shadow, which does not grow the picture, still looks its blur and distance away.
int filterReach(const Filter& filter);

// Writes into out the filtered picture, grown by filterGrowth(filter): src's pixel
// (0, 0) lies at out's (growth.left, growth.top). out may not be src.
void applyFilter(const Filter& filter, const Bitmap& src, Bitmap& out);

// Applies each filter in turn to picture and returns the total growth.
FilterGrowth applyFilters(const std::vector<Filter>& filters, Bitmap& picture);

// Box-blurs every channel of a premultiplied bitmap in place, without growing it: the
// picture fades at the edges as though transparent pixels lay beyond them. Each pass
// averages a box of the largest odd number of pixels not above blurX (blurY) across.
void boxBlur(Bitmap& bitmap, float blurX, float blurY, int passes);

// A colour transform applied to a whole premultiplied picture, as to a layer drawn
// with its object's transform (e.g. a sprite at half alpha with a blend mode): each
// pixel is taken to straight colour, transformed, and premultiplied again. A transform
// that only scales alpha (and adds nothing) scales the premultiplied pixels directly.
void transformColors(Bitmap& bitmap, const ColorTransform& transform);

// The pixels a blur spreads on each side: passes x half the box, less the centre pixel.
int blurReach(float blur, int passes);

}  // namespace gfx
