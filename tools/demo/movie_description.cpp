#include "movie_description.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

#include "swf_writer.h"

namespace demo {

namespace {

struct Keyframe {
  double x = 0, y = 0, angle = 0, scaleX = 1, scaleY = 1, alpha = 1;
};

struct Animation {
  std::uint16_t depth = 1, shape = 1;
  int first = 1, last = 1;
  Keyframe from, to;
};

std::int32_t twips(double pixels) { return static_cast<std::int32_t>(std::lround(pixels * 20)); }

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::vector<std::uint8_t> run(bool compress) {
    std::istringstream lines(text_);
    std::string line;
    while (std::getline(lines, line)) {
      ++lineNumber_;
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      words_.clear();
      std::istringstream in(line);
      for (std::string word; in >> word;) words_.push_back(word);
      next_ = 0;
      if (!words_.empty()) statement();
    }
    if (shape_) fail("shape " + std::to_string(shape_->id) + " has no 'end'");
    return write(compress);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw DescriptionError("line " + std::to_string(lineNumber_) + ": " + what);
  }

  std::string word() {
    if (next_ >= words_.size()) fail("'" + words_[0] + "' needs more values");
    return words_[next_++];
  }

  double number() {
    std::string w = word();
    try {
      std::size_t used = 0;
      double v = std::stod(w, &used);
      if (used != w.size() || !std::isfinite(v)) throw std::invalid_argument(w);
      return v;
    } catch (const std::exception&) {
      fail("'" + w + "' is not a number");
    }
  }

  long integer(long low, long high) {
    double v = number();
    if (v != std::floor(v) || v < low || v > high)
      fail("expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<long>(v);
  }

  Rgba color() {
    std::string w = word();
    if ((w.size() != 6 && w.size() != 8) || w.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      fail("'" + w + "' is not a colour RRGGBB or RRGGBBAA");
    auto part = [&](int i) { return static_cast<std::uint8_t>(std::stoul(w.substr(i * 2, 2), nullptr, 16)); };
    return {part(0), part(1), part(2), w.size() == 8 ? part(3) : std::uint8_t{255}};
  }

  void done() {
    if (next_ != words_.size()) fail("unexpected '" + words_[next_] + "'");
  }

  void statement() {
    std::string keyword = word();
    if (shape_) {
      shapeStatement(keyword);
    } else if (keyword == "stage") {
      width_ = number();
      height_ = number();
      if (width_ < 1 || height_ < 1 || width_ > 8000 || height_ > 8000) fail("stage size out of range");
    } else if (keyword == "rate") {
      rate_ = number();
      if (rate_ <= 0 || rate_ > 120) fail("rate out of range");
    } else if (keyword == "frames") {
      frames_ = static_cast<int>(integer(1, 16000));
    } else if (keyword == "background") {
      background_ = color();
    } else if (keyword == "shape") {
      shape_.emplace();
      shape_->id = static_cast<std::uint16_t>(integer(1, 65535));
      if (shapes_.count(shape_->id)) fail("shape " + std::to_string(shape_->id) + " is defined twice");
    } else if (keyword == "animate") {
      Animation a;
      a.depth = static_cast<std::uint16_t>(integer(1, 65535));
      a.shape = static_cast<std::uint16_t>(integer(1, 65535));
      a.first = static_cast<int>(integer(1, 16000));
      a.last = static_cast<int>(integer(a.first, 16000));
      for (Keyframe* k : {&a.from, &a.to}) {
        k->x = number();
        k->y = number();
        k->angle = number();
        k->scaleX = number();
        k->scaleY = number();
        k->alpha = std::clamp(number(), 0.0, 1.0);
      }
      if (!shapes_.count(a.shape)) fail("shape " + std::to_string(a.shape) + " is not defined above");
      animations_.push_back(a);
    } else {
      fail("unknown statement '" + keyword + "'");
    }
    done();
  }

  std::uint32_t fillIndex() {
    auto v = static_cast<std::uint32_t>(integer(0, 65535));
    if (v > shape_->fills.size()) fail("fill style " + std::to_string(v) + " is not defined");
    return v;
  }

  std::uint32_t lineIndex() {
    auto v = static_cast<std::uint32_t>(integer(0, 65535));
    if (v > shape_->lines.size()) fail("line style " + std::to_string(v) + " is not defined");
    return v;
  }

  void include(double x, double y) {
    xMin_ = std::min(xMin_, x);
    xMax_ = std::max(xMax_, x);
    yMin_ = std::min(yMin_, y);
    yMax_ = std::max(yMax_, y);
  }

  void style(double x, double y, std::uint32_t fill, std::uint32_t line) {
    ShapeStep s;
    s.kind = ShapeStep::Kind::Style;
    s.x = twips(x);
    s.y = twips(y);
    s.fill1 = fill;
    s.line = line;
    shape_->steps.push_back(s);
    include(x, y);
    penX_ = startX_ = x;
    penY_ = startY_ = y;
  }

  void lineTo(double x, double y) {
    ShapeStep s;
    s.kind = ShapeStep::Kind::Line;
    s.x = twips(x);
    s.y = twips(y);
    shape_->steps.push_back(s);
    include(x, y);
    penX_ = x;
    penY_ = y;
  }

  void curveTo(double cx, double cy, double x, double y) {
    ShapeStep s;
    s.kind = ShapeStep::Kind::Curve;
    s.controlX = twips(cx);
    s.controlY = twips(cy);
    s.x = twips(x);
    s.y = twips(y);
    shape_->steps.push_back(s);
    include(cx, cy);
    include(x, y);
    penX_ = x;
    penY_ = y;
  }

  void shapeStatement(const std::string& keyword) {
    if (keyword == "fill") {
      shape_->fills.push_back(color());
    } else if (keyword == "line") {
      double width = number();
      if (width < 0 || width > 1000) fail("line width out of range");
      shape_->lines.push_back({static_cast<std::uint16_t>(twips(width)), color()});
    } else if (keyword == "circle") {
      double cx = number(), cy = number(), r = number();
      std::uint32_t fill = fillIndex(), line = lineIndex();
      if (r <= 0) fail("radius must be above zero");
      circle(cx, cy, r, fill, line, 1);
    } else if (keyword == "ring") {
      double cx = number(), cy = number(), outer = number(), inner = number();
      std::uint32_t fill = fillIndex(), line = lineIndex();
      if (inner <= 0 || outer <= inner) fail("a ring needs 0 < inner radius < outer radius");
      // The hole is drawn the other way round, so that the ring stays on its right.
      circle(cx, cy, outer, fill, line, 1);
      circle(cx, cy, inner, fill, line, -1);
    } else if (keyword == "rect") {
      double x = number(), y = number(), w = number(), h = number();
      std::uint32_t fill = fillIndex(), line = lineIndex();
      style(x, y, fill, line);
      lineTo(x + w, y);
      lineTo(x + w, y + h);
      lineTo(x, y + h);
      lineTo(x, y);
    } else if (keyword == "path") {
      std::uint32_t fill = fillIndex(), line = lineIndex();
      pathFill_ = fill;
      pathLine_ = line;
      pathOpen_ = false;
    } else if (keyword == "move") {
      double x = number(), y = number();
      style(x, y, pathFill_, pathLine_);
      pathOpen_ = true;
    } else if (keyword == "to" || keyword == "curve") {
      if (!pathOpen_) fail("'" + keyword + "' before 'move'");
      if (keyword == "to") {
        double x = number(), y = number();
        lineTo(x, y);
      } else {
        double cx = number(), cy = number(), x = number(), y = number();
        curveTo(cx, cy, x, y);
      }
    } else if (keyword == "close") {
      if (!pathOpen_) fail("'close' before 'move'");
      if (penX_ != startX_ || penY_ != startY_) lineTo(startX_, startY_);
      pathOpen_ = false;
    } else if (keyword == "end") {
      if (shape_->steps.empty()) fail("shape " + std::to_string(shape_->id) + " draws nothing");
      // A shape's bounds take in its strokes: half of the widest line beyond the edges
      // (these lines have round joins and caps).
      std::int32_t pad = 0;
      for (const demo::LineStyle& line : shape_->lines)
        pad = std::max<std::int32_t>(pad, (line.width + 1) / 2);
      shape_->xMin = twips(xMin_) - pad;
      shape_->xMax = twips(xMax_) + pad;
      shape_->yMin = twips(yMin_) - pad;
      shape_->yMax = twips(yMax_) + pad;
      shapes_[shape_->id] = *shape_;
      shape_.reset();
      xMin_ = yMin_ = 1e9;
      xMax_ = yMax_ = -1e9;
    } else {
      fail("unknown statement '" + keyword + "' inside a shape");
    }
  }

  // Eight curves of 45 degrees, clockwise on screen for direction 1.
  void circle(double cx, double cy, double r, std::uint32_t fill, std::uint32_t line, int direction) {
    style(cx + r, cy, fill, line);
    double half = direction * std::numbers::pi / 8, reach = r / std::cos(half);
    for (int i = 1; i <= 8; ++i) {
      double mid = (2 * i - 1) * half, end = 2 * i * half;
      curveTo(cx + reach * std::cos(mid), cy + reach * std::sin(mid), cx + r * std::cos(end), cy + r * std::sin(end));
    }
  }

  static Matrix placementMatrix(const Keyframe& k) {
    double radians = k.angle * std::numbers::pi / 180;
    double c = std::cos(radians), s = std::sin(radians);
    Matrix m;
    m.scaleX = c * k.scaleX;
    m.rotateSkew0 = s * k.scaleX;
    m.rotateSkew1 = -s * k.scaleY;
    m.scaleY = c * k.scaleY;
    m.translateX = twips(k.x);
    m.translateY = twips(k.y);
    return m;
  }

  std::vector<std::uint8_t> write(bool compress) const {
    MovieWriter movie(10, twips(width_), twips(height_), rate_);
    movie.setBackground(background_);
    for (const auto& [id, shape] : shapes_) movie.defineShape(shape);
    std::map<std::uint16_t, std::uint16_t> shown;  // depth -> shape on screen
    for (int frame = 1; frame <= frames_; ++frame) {
      std::map<std::uint16_t, const Animation*> active;
      for (const Animation& a : animations_)
        if (frame >= a.first && frame <= a.last) active[a.depth] = &a;
      for (auto it = shown.begin(); it != shown.end();) {
        if (!active.count(it->first)) {
          movie.remove(it->first);
          it = shown.erase(it);
        } else {
          ++it;
        }
      }
      for (const auto& [depth, a] : active) {
        double t = a->last == a->first ? 0.0 : static_cast<double>(frame - a->first) / (a->last - a->first);
        auto lerp = [t](double p, double q) { return p + (q - p) * t; };
        Keyframe k{lerp(a->from.x, a->to.x),           lerp(a->from.y, a->to.y),
                   lerp(a->from.angle, a->to.angle),   lerp(a->from.scaleX, a->to.scaleX),
                   lerp(a->from.scaleY, a->to.scaleY), lerp(a->from.alpha, a->to.alpha)};
        Placement p;
        p.depth = depth;
        auto current = shown.find(depth);
        p.move = current != shown.end();
        if (!p.move || current->second != a->shape) p.characterId = a->shape;
        p.matrix = placementMatrix(k);
        ColorTransform colors;
        colors.mult[3] = static_cast<std::int16_t>(std::lround(k.alpha * 256));
        p.colorTransform = colors;
        movie.place(p);
        shown[depth] = a->shape;
      }
      movie.showFrame();
    }
    return movie.finish(compress);
  }

  const std::string& text_;
  std::vector<std::string> words_;
  std::size_t next_ = 0;
  int lineNumber_ = 0;

  double width_ = 550, height_ = 400, rate_ = 24;
  int frames_ = 1;
  Rgba background_{255, 255, 255, 255};
  std::map<std::uint16_t, ShapeDefinition> shapes_;
  std::vector<Animation> animations_;

  std::optional<ShapeDefinition> shape_;
  double xMin_ = 1e9, xMax_ = -1e9, yMin_ = 1e9, yMax_ = -1e9;
  std::uint32_t pathFill_ = 0, pathLine_ = 0;
  bool pathOpen_ = false;
  double penX_ = 0, penY_ = 0, startX_ = 0, startY_ = 0;
};

}  // namespace

std::vector<std::uint8_t> buildMovie(const std::string& description, bool compress) {
  return Parser(description).run(compress);
}

}  // namespace demo
