// Small movies for the player's tests, written with the demo movie's SWF writer.
#pragma once

#include <cstdint>
#include <vector>

#include "swf_writer.h"

namespace movies {

inline constexpr std::int32_t kPixel = 20;  // twips

// A filled rectangle from (x, y), in pixels, drawn clockwise as a SWF authoring tool would.
inline demo::ShapeDefinition rectangle(std::uint16_t id, int x, int y, int w, int h, demo::Rgba color) {
  using K = demo::ShapeStep::Kind;
  demo::ShapeDefinition shape;
  shape.id = id;
  shape.xMin = x * kPixel;
  shape.xMax = (x + w) * kPixel;
  shape.yMin = y * kPixel;
  shape.yMax = (y + h) * kPixel;
  shape.fills = {color};
  std::int32_t x0 = x * kPixel, y0 = y * kPixel, x1 = (x + w) * kPixel, y1 = (y + h) * kPixel;
  shape.steps = {{K::Style, x0, y0, 0, 0, true, 0, 1, 0},
                 {K::Line, x1, y0},
                 {K::Line, x1, y1},
                 {K::Line, x0, y1},
                 {K::Line, x0, y0}};
  return shape;
}

inline demo::Matrix at(int x, int y) {
  demo::Matrix m;
  m.translateX = x * kPixel;
  m.translateY = y * kPixel;
  return m;
}

inline demo::Placement place(std::uint16_t depth, std::uint16_t id, demo::Matrix matrix = {}) {
  demo::Placement p;
  p.depth = depth;
  p.characterId = id;
  p.matrix = matrix;
  return p;
}

inline demo::Placement move(std::uint16_t depth, demo::Matrix matrix) {
  demo::Placement p;
  p.depth = depth;
  p.move = true;
  p.matrix = matrix;
  return p;
}

}  // namespace movies
