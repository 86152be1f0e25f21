// A DefineShape turned into drawable layers: one outline per fill style and per line style.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/path.h"
#include "gfx/rasterizer.h"
#include "swf/tags.h"

namespace player {

struct ShapeLayer {
  bool stroke = false;
  gfx::Path path;    // twips, in the shape's own space
  gfx::Color color;  // the paint, or for gradients the mean of their stops
  // Gradient and bitmap fills: the style as read (stops, spread, matrix into the
  // gradient square or from bitmap pixels, bitmap id).
  std::optional<swf::FillStyle> gradient;
  double width = 0;  // twips, strokes only; 0 is a hairline
  // Strokes only: the line style's ends, corners and scaling. Gradient-painted
  // lines keep their fill style in gradient.
  std::uint8_t startCap = 0, endCap = 0, join = 0;  // as in the file
  double miterLimit = 3;
  bool noClose = false;
  bool noScale = false;  // the width does not follow the object's scale
  // Glyph outlines: how far (in the shape's units) the lines drawn for their curves may
  // stray from them when drawn aliased, two units of the font's em square wherever the
  // glyph is drawn; 0 for every other layer.
  double glyphFlatness = 0;
};

// Layers in drawing order: each block of styles (a shape may start new style
// arrays part-way) draws its fills in style order, then its lines.
struct ShapeCharacter {
  swf::Rect bounds;
  gfx::FillRule fillRule = gfx::FillRule::EvenOdd;
  std::vector<ShapeLayer> layers;
  // Glyph outlines (static and edit text): their curves are drawn closer to true than
  // those of shapes, as the reference player draws text.
  bool text = false;
  // A text field whose glyphs were cut at its box: the field with its glyphs whole. The
  // reference player cuts a field's text at the box when it draws it, but not when the
  // field is a mask: there every glyph counts, wherever it lies.
  std::shared_ptr<const ShapeCharacter> uncut;
};

// Fills are kept as one closed region per style: an edge bounds the region of
// its right-hand style (fill 1) as drawn and of its left-hand style (fill 0)
// reversed. Gradient and bitmap fills keep their style, for areas and for lines alike;
// the renderer draws gradients as such and bitmaps from the library.
ShapeCharacter buildShape(const swf::DefineShape& definition);

// A morph shape at ratio (0 the start shape, 65535 the end one): styles, bounds and
// edges mixed linearly, a straight edge paired with a curved one taken as a curve
// with its control point in the middle. Edges without a partner keep their start form.
swf::DefineShape morphAt(const swf::DefineMorphShape& morph, std::uint16_t ratio);

gfx::Matrix toGfx(const swf::Matrix& m);
gfx::ColorTransform toGfx(const swf::ColorTransform& t);

}  // namespace player
