#include "player/shape.h"

#include <optional>

namespace player {

namespace {

std::optional<gfx::Color> plainColor(const swf::FillStyle& fill) {
  using Kind = swf::FillStyle::Kind;
  if (fill.kind == Kind::Solid)
    return gfx::Color{fill.color.r, fill.color.g, fill.color.b, fill.color.a};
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

class Builder {
 public:
  explicit Builder(ShapeCharacter& out) : out_(out) {}

  void startStyles(const std::vector<swf::FillStyle>& fills,
                   const std::vector<swf::LineStyle>& lines) {
    flush();
    fills_ = &fills;
    lines_ = &lines;
    fillPaths_.assign(fills.size() + 1, {});
    linePaths_.assign(lines.size() + 1, {});
  }

  void edge(const gfx::Segment& segment, std::uint32_t fill0, std::uint32_t fill1,
            std::uint32_t line) {
    // Out-of-range style indices in a damaged file are treated as "no style".
    // An edge with one style on both sides adds nothing to that style's region.
    if (fill0 == fill1) fill0 = fill1 = 0;
    if (fill1 > 0 && fill1 < fillPaths_.size()) fillPaths_[fill1].add(segment);
    if (fill0 > 0 && fill0 < fillPaths_.size())
      fillPaths_[fill0].add({segment.to, segment.control, segment.from, segment.curved});
    if (line > 0 && line < linePaths_.size()) linePaths_[line].add(segment);
  }

  void flush() {
    if (!fills_) return;
    for (std::size_t i = 1; i < fillPaths_.size(); ++i) {
      if (fillPaths_[i].empty()) continue;
      const swf::FillStyle& style = (*fills_)[i - 1];
      // Bitmap fills draw their pixels; the colour only marks the layer as visible.
      auto color = style.kind == swf::FillStyle::Kind::Bitmap ? gfx::Color{255, 255, 255, 255}
                                                               : plainColor(style);
      if (!color) continue;
      std::optional<swf::FillStyle> gradient;
      if (style.kind != swf::FillStyle::Kind::Solid) gradient = style;
      out_.layers.push_back({false, std::move(fillPaths_[i]), *color, std::move(gradient), 0});
    }
    for (std::size_t i = 1; i < linePaths_.size(); ++i) {
      if (linePaths_[i].empty()) continue;
      const swf::LineStyle& style = (*lines_)[i - 1];
      std::optional<gfx::Color> color =
          style.fill ? plainColor(*style.fill)
                     : gfx::Color{style.color.r, style.color.g, style.color.b, style.color.a};
      if (!color) continue;
      out_.layers.push_back(
          {true, std::move(linePaths_[i]), *color, std::nullopt, static_cast<double>(style.width)});
    }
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
          fill0 = fill1 = line = 0;
        }
        if (record.fill0) fill0 = *record.fill0;
        if (record.fill1) fill1 = *record.fill1;
        if (record.line) line = *record.line;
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
        gfx::Point control{x + record.deltaX, y + record.deltaY};
        x = control.x + record.anchorDeltaX;
        y = control.y + record.anchorDeltaY;
        builder.edge({from, control, {x, y}, true}, fill0, fill1, line);
        break;
      }
    }
  }
  builder.flush();
  return result;
}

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
    result.mult[i] = t.mult[i] / 256.0;
    result.add[i] = t.add[i];
  }
  return result;
}

}  // namespace player
