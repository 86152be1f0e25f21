/*
 * Turns shape definitions into paint layers, and works out the in-between form of a morph shape.
 * buildShape walks the records with a running pen and the selected style numbers, while Builder
 * sorts the edges into one path per style and emits layers whenever a block of styles ends.
 * morphAt walks the start and end edges side by side and writes an ordinary definition with
 * relative integer records, which buildShape can take like one read from a file. The toGfx
 * overloads convert matrices and colour transforms to the drawing types.
 */
#include "player/shape.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace player {

namespace {

// Averages the stops by count, ignoring their ratios: stops with red 255 and 0 give 127, since the
// division truncates. An empty result means there is no colour to stand for the fill.
std::optional<gfx::Color> plainColor(const swf::FillStyle& fill) {
  using Kind = swf::FillStyle::Kind;
  if (fill.kind == Kind::Solid)
    return gfx::Color{fill.color.r, fill.color.g, fill.color.b, fill.color.a};
  // The test for no stops also keeps the divisions by n below from dividing by zero.
  if (fill.kind == Kind::Bitmap || fill.stops.empty()) return std::nullopt;
  unsigned sum[4] = {0, 0, 0, 0};
  for (const auto& stop : fill.stops) {
    sum[0] += stop.color.r;
    sum[1] += stop.color.g;
    sum[2] += stop.color.b;
    sum[3] += stop.color.a;
  }
  auto n = static_cast<unsigned>(fill.stops.size());
  return gfx::Color{static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                    static_cast<std::uint8_t>(sum[2] / n), static_cast<std::uint8_t>(sum[3] / n)};
}

// The colour a layer is marked with: its own, the mean of a gradient's stops, and for a
// bitmap, which draws its pixels, an opaque white that only marks the layer as visible.
std::optional<gfx::Color> paintColor(const swf::FillStyle& fill) {
  // Has to come before plainColor, which gives nothing for a bitmap; flush would then drop the
  // layer.
  if (fill.kind == swf::FillStyle::Kind::Bitmap) return gfx::Color{255, 255, 255, 255};
  return plainColor(fill);
}

// Collects edges per style and appends finished layers to the shape it was given. The order is
// startStyles, then edges, then flush; startStyles flushes the previous block itself. It keeps
// pointers to the caller's style arrays, so these must stay alive until the block is flushed.
class Builder {
 public:
  explicit Builder(ShapeCharacter& out) : out_(out) {}

  void startStyles(const std::vector<swf::FillStyle>& fills,
                   const std::vector<swf::LineStyle>& lines) {
    // The pending paths are numbered by the old style arrays, so they must become layers before
    // the pointers change.
    flush();
    fills_ = &fills;
    lines_ = &lines;
    // Style numbers in records count from 1 and 0 means no style, so slot 0 stays unused and style
    // i is read at i - 1.
    fillPaths_.assign(fills.size() + 1, {});
    linePaths_.assign(lines.size() + 1, {});
  }

  void edge(const gfx::Segment& segment, std::uint32_t fill0, std::uint32_t fill1,
            std::uint32_t line) {
    // Out-of-range style indices in a damaged file are treated as "no style".
    // An edge with one style on both sides adds nothing to that style's region.
    if (fill0 == fill1) fill0 = fill1 = 0;
    if (fill1 > 0 && fill1 < fillPaths_.size()) fillPaths_[fill1].add(segment);
    // Swapping the ends while keeping the control point gives the same curve run backwards: (0,0)
    // to (100,0) is stored as (100,0) to (0,0). Edges bounding one region thus run the same way
    // round whichever side it was given on.
    if (fill0 > 0 && fill0 < fillPaths_.size())
      fillPaths_[fill0].add({segment.to, segment.control, segment.from, segment.curved});
    // The line gets its edge even when equal fills were zeroed above, so a stroke drawn inside a
    // filled area survives.
    if (line > 0 && line < linePaths_.size()) linePaths_[line].add(segment);
  }

  void flush() {
    // Nothing to emit on the first startStyles, when no arrays have been set yet.
    if (!fills_) return;
    for (std::size_t i = 1; i < fillPaths_.size(); ++i) {
      if (fillPaths_[i].empty()) continue;
      const swf::FillStyle& style = (*fills_)[i - 1];
      auto color = paintColor(style);
      // A gradient without stops ends here and leaves no layer.
      if (!color) continue;
      std::optional<swf::FillStyle> gradient;
      if (style.kind != swf::FillStyle::Kind::Solid) gradient = style;
      ShapeLayer layer;
      layer.path = std::move(fillPaths_[i]);
      layer.color = *color;
      layer.gradient = std::move(gradient);
      out_.layers.push_back(std::move(layer));
    }
    for (std::size_t i = 1; i < linePaths_.size(); ++i) {
      if (linePaths_[i].empty()) continue;
      const swf::LineStyle& style = (*lines_)[i - 1];
      // A fill on the line style takes precedence over the line's plain colour.
      std::optional<gfx::Color> color =
          style.fill ? paintColor(*style.fill)
                     : gfx::Color{style.color.r, style.color.g, style.color.b, style.color.a};
      if (!color) continue;
      ShapeLayer layer;
      layer.stroke = true;
      layer.path = std::move(linePaths_[i]);
      layer.color = *color;
      if (style.fill && style.fill->kind != swf::FillStyle::Kind::Solid)
        layer.gradient = *style.fill;
      layer.width = style.width;
      layer.startCap = style.startCap;
      layer.endCap = style.endCap;
      layer.join = style.join;
      layer.miterLimit = style.miterLimit;
      layer.noClose = style.noClose;
      // One flag serves both axes: a line fixed in either direction counts as fixed.
      layer.noScale = style.noHScale || style.noVScale;
      out_.layers.push_back(std::move(layer));
    }
    // The paths were moved from above. Emptying the lists also makes a second flush add nothing.
    fillPaths_.clear();
    linePaths_.clear();
  }

 private:
  ShapeCharacter& out_;
  const std::vector<swf::FillStyle>* fills_ = nullptr;
  const std::vector<swf::LineStyle>* lines_ = nullptr;
  std::vector<gfx::Path> fillPaths_, linePaths_;
};

}  // namespace

ShapeCharacter buildShape(const swf::DefineShape& definition) {
  ShapeCharacter result;
  result.bounds = definition.bounds;
  result.fillRule = definition.nonZeroWinding ? gfx::FillRule::NonZero : gfx::FillRule::EvenOdd;
  Builder builder(result);
  builder.startStyles(definition.shape.fills, definition.shape.lines);
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;
  double x = 0, y = 0;
  for (const swf::ShapeRecord& record : definition.shape.records) {
    using Type = swf::ShapeRecord::Type;
    switch (record.type) {
      case Type::StyleChange:
        if (record.hasNewStyles) {
          builder.startStyles(record.newFills, record.newLines);
          // Old numbers mean nothing in the new arrays. The reset comes before this record's own
          // selections, which already count in the new ones.
          fill0 = fill1 = line = 0;
        }
        // An absent selection keeps the current style, while a present 0 switches it off.
        if (record.fill0) fill0 = *record.fill0;
        if (record.fill1) fill1 = *record.fill1;
        if (record.line) line = *record.line;
        // Moves are absolute positions, unlike the edges, which are offsets from the pen.
        if (record.hasMove) {
          x = record.moveX;
          y = record.moveY;
        }
        break;
      case Type::StraightEdge: {
        gfx::Point from{x, y};
        x += record.deltaX;
        y += record.deltaY;
        builder.edge({from, {}, {x, y}, false}, fill0, fill1, line);
        break;
      }
      case Type::CurvedEdge: {
        gfx::Point from{x, y};
        // The control point is relative to the pen and the anchor relative to the control point:
        // from (100,100), delta (50,0) and anchor delta (0,50) give control (150,100) and end
        // (150,150).
        gfx::Point control{x + record.deltaX, y + record.deltaY};
        x = control.x + record.anchorDeltaX;
        y = control.y + record.anchorDeltaY;
        builder.edge({from, control, {x, y}, true}, fill0, fill1, line);
        break;
      }
    }
  }
  // The last block has no later startStyles to emit it; a shape with a single block would
  // otherwise have no layers.
  builder.flush();
  return result;
}

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

std::uint8_t mix8(std::uint8_t a, std::uint8_t b, double t) {
  // Rounds to nearest before narrowing: halfway between 0 and 255 is 127.5, which becomes 128.
  return static_cast<std::uint8_t>(std::clamp(std::lround(mix(a, b, t)), 0L, 255L));
}

swf::Rgba mixColor(const swf::Rgba& a, const swf::Rgba& b, double t) {
  return {mix8(a.r, b.r, t), mix8(a.g, b.g, t), mix8(a.b, b.b, t), mix8(a.a, b.a, t)};
}

std::int32_t mixTwips(double a, double b, double t) {
  return static_cast<std::int32_t>(std::llround(mix(a, b, t)));
}

swf::Matrix mixMatrix(const swf::Matrix& a, const swf::Matrix& b, double t) {
  return {mix(a.scaleX, b.scaleX, t),
          mix(a.rotateSkew0, b.rotateSkew0, t),
          mix(a.rotateSkew1, b.rotateSkew1, t),
          mix(a.scaleY, b.scaleY, t),
          mixTwips(a.translateX, b.translateX, t),
          mixTwips(a.translateY, b.translateY, t)};
}

// Only numeric values are mixed; the kind, spread, interpolation mode and bitmap id are shared by
// both ends.
swf::FillStyle mixFill(const swf::MorphFillStyle& m, double t) {
  swf::FillStyle f;
  f.kind = m.kind;
  f.type = m.type;
  f.color = mixColor(m.startColor, m.endColor, t);
  f.matrix = mixMatrix(m.startMatrix, m.endMatrix, t);
  for (const auto& stop : m.stops)
    f.stops.push_back(
        {mix8(stop.startRatio, stop.endRatio, t), mixColor(stop.startColor, stop.endColor, t)});
  f.spreadMode = m.spreadMode;
  f.interpolationMode = m.interpolationMode;
  f.focalPoint = mix(m.startFocalPoint, m.endFocalPoint, t);
  f.bitmapId = m.bitmapId;
  return f;
}

// An edge in absolute twips; straight ones get their control point in the middle.
struct AbsoluteEdge {
  double fx, fy, cx, cy, tx, ty;
  bool curved;
};

// Leaves the pen to the caller, which takes it on from tx and ty. A straight edge from (0,0) by
// (100,40) gets control (50,20), a curve tracing the same line, so it can be mixed with a real
// curve.
AbsoluteEdge absolute(const swf::ShapeRecord& r, double x, double y) {
  if (r.type == swf::ShapeRecord::Type::CurvedEdge) {
    double cx = x + r.deltaX, cy = y + r.deltaY;
    return {x, y, cx, cy, cx + r.anchorDeltaX, cy + r.anchorDeltaY, true};
  }
  double tx = x + r.deltaX, ty = y + r.deltaY;
  return {x, y, (x + tx) / 2, (y + ty) / 2, tx, ty, false};
}

}  // namespace

// The start records drive the walk and each yields exactly one output record, while j steps
// through the end edges to find partners.
swf::DefineShape morphAt(const swf::DefineMorphShape& morph, std::uint16_t ratio) {
  using Type = swf::ShapeRecord::Type;
  double t = ratio / 65535.0;
  swf::DefineShape shape;
  shape.version = morph.version == 2 ? 4 : 3;
  shape.id = morph.id;
  shape.bounds = {mixTwips(morph.startBounds.xMin, morph.endBounds.xMin, t),
                  mixTwips(morph.startBounds.xMax, morph.endBounds.xMax, t),
                  mixTwips(morph.startBounds.yMin, morph.endBounds.yMin, t),
                  mixTwips(morph.startBounds.yMax, morph.endBounds.yMax, t)};
  // Fills and lines keep their order, so the style numbers in the start records still select the
  // right ones.
  for (const auto& fill : morph.fills) shape.shape.fills.push_back(mixFill(fill, t));
  for (const auto& line : morph.lines) {
    swf::LineStyle l;
    l.width = static_cast<std::uint16_t>(
        std::clamp(std::lround(mix(line.startWidth, line.endWidth, t)), 0L, 65535L));
    l.color = mixColor(line.startColor, line.endColor, t);
    if (line.fill) l.fill = mixFill(*line.fill, t);
    l.startCap = line.startCap;
    l.endCap = line.endCap;
    l.join = line.join;
    l.noClose = line.noClose;
    l.noHScale = line.noHScale;
    l.noVScale = line.noVScale;
    l.pixelHinting = line.pixelHinting;
    l.miterLimit = line.miterLimit;
    shape.shape.lines.push_back(std::move(l));
  }
  const auto& start = morph.startEdges;
  const auto& end = morph.endEdges;
  std::size_t j = 0;
  double sx = 0, sy = 0, ex = 0, ey = 0;  // the pens of both shapes
  std::int32_t outX = 0, outY = 0;        // where the records written so far leave the pen
  // Of the end shape's style changes only the moves matter, since selections come from the start
  // records. Afterwards j is at an edge or past the end, which the pairing below relies on.
  auto skipEndMoves = [&] {
    while (j < end.size() && end[j].type == Type::StyleChange) {
      if (end[j].hasMove) {
        ex = end[j].moveX;
        ey = end[j].moveY;
      }
      ++j;
    }
  };
  for (const swf::ShapeRecord& record : start) {
    // Runs before both branches so that a start move is mixed with the end pen already at its next
    // outline.
    skipEndMoves();
    if (record.type == Type::StyleChange) {
      swf::ShapeRecord out = record;
      out.hasNewStyles = false;  // a morph shape has one set of styles
      out.newFills.clear();
      out.newLines.clear();
      if (record.hasMove) {
        sx = record.moveX;
        sy = record.moveY;
      }
      // The end shape may move where the start one does not: the mixed pen moves then too.
      out.moveX = mixTwips(sx, ex, t);
      out.moveY = mixTwips(sy, ey, t);
      out.hasMove = record.hasMove || out.moveX != outX || out.moveY != outY;
      if (out.hasMove) {
        outX = out.moveX;
        outY = out.moveY;
      }
      shape.shape.records.push_back(std::move(out));
      continue;
    }
    AbsoluteEdge a = absolute(record, sx, sy);
    // Without a partner the edge keeps its start form, moved with the end pen.
    AbsoluteEdge b = j < end.size() ? absolute(end[j++], ex, ey) : absolute(record, ex, ey);
    sx = a.tx;
    sy = a.ty;
    ex = b.tx;
    ey = b.ty;
    swf::ShapeRecord out;
    // Deltas are taken between rounded absolute positions, so rounding errors do not add up. Three
    // edges 1 long at the start and 2 at the end, halfway, end at 1.5, 3 and 4.5, rounded to 2, 3
    // and 5: deltas 2, 1, 2, where rounding each length would drift to 6.
    std::int32_t toX = mixTwips(a.tx, b.tx, t), toY = mixTwips(a.ty, b.ty, t);
    if (!a.curved && !b.curved) {
      out.type = Type::StraightEdge;
      out.deltaX = toX - outX;
      out.deltaY = toY - outY;
    } else {
      std::int32_t cX = mixTwips(a.cx, b.cx, t), cY = mixTwips(a.cy, b.cy, t);
      out.type = Type::CurvedEdge;
      out.deltaX = cX - outX;
      out.deltaY = cY - outY;
      // Measured from the rounded control point, so both deltas together land exactly on toX and
      // toY.
      out.anchorDeltaX = toX - cX;
      out.anchorDeltaY = toY - cY;
    }
    outX = toX;
    outY = toY;
    shape.shape.records.push_back(std::move(out));
  }
  return shape;
}

// Translation stays in twips; only its type changes.
gfx::Matrix toGfx(const swf::Matrix& m) {
  return {m.scaleX,
          m.rotateSkew0,
          m.rotateSkew1,
          m.scaleY,
          static_cast<double>(m.translateX),
          static_cast<double>(m.translateY)};
}

gfx::ColorTransform toGfx(const swf::ColorTransform& t) {
  gfx::ColorTransform result;
  for (int i = 0; i < 4; ++i) {
    // Multipliers are in 256ths, so 256 leaves a channel as it is and 128 halves it; the added
    // terms keep their scale.
    result.mult[i] = t.mult[i] / 256.0;
    result.add[i] = t.add[i];
  }
  return result;
}

}  // namespace player
