#include "gfx/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gfx {

namespace {

struct Vertex {
  Point p;
  bool insideCurve = false;  // a point between two pieces of one flattened curve
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point normal(Point d) { return {-d.y, d.x}; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Two pieces of one curve meet where their offset lines cross while that point lies within
// this many half widths of the path (a turn of up to 120 degrees); past it they go round.
constexpr double kCurveMeetReach = 2;

// The path's runs in target pixels, curves flattened, repeated points dropped.
std::vector<std::vector<Vertex>> flattenRuns(const Path& path, const Matrix& matrix, double tolerance) {
  std::vector<std::vector<Vertex>> runs;
  Point last{};
  auto push = [&runs](Point p, bool insideCurve) {
    auto& run = runs.back();
    if (!finite(p)) return;
    if (!run.empty() && std::fabs(run.back().p.x - p.x) < 1e-9 && std::fabs(run.back().p.y - p.y) < 1e-9) return;
    run.push_back({p, insideCurve});
  };
  for (const Segment& s : path.segments()) {
    if (runs.empty() || s.from != last) {
      runs.emplace_back();
      push(matrix.apply(s.from), false);
    }
    Point from = matrix.apply(s.from), to = matrix.apply(s.to);
    if (s.curved) {
      Point control = matrix.apply(s.control);
      // Cut where fills cut their curves, so a line follows the edge of a fill it outlines.
      for (double t : curveCuts(from, control, to, tolerance)) {
        double u = 1 - t;
        push({u * u * from.x + 2 * u * t * control.x + t * t * to.x, u * u * from.y + 2 * u * t * control.y + t * t * to.y},
             true);
      }
    }
    push(to, false);
    last = s.to;
  }
  return runs;
}

Point direction(Point a, Point b) {
  Point d = b - a;
  double length = std::hypot(d.x, d.y);
  return length > 0 ? d * (1 / length) : Point{1, 0};
}

double signedArea(const std::vector<Point>& points) {
  double area = 0;
  for (std::size_t i = 0; i < points.size(); ++i) area += cross(points[i], points[(i + 1) % points.size()]);
  return area / 2;
}

// Builds each run's outline as one polygon (open runs) or two (closed runs: the outer
// and the inner side), so that the outline overlaps itself only at sharp inner corners:
// the area rasterizer counts overlapping parts twice within a pixel, which would
// thicken edges if the stroke were made of overlapping pieces.
class Outliner {
 public:
  // The outline is worked out in the runs' own units and mapped by place on its way out.
  Outliner(Rasterizer& rasterizer, const StrokeStyle& style, double half, double tolerance, const Matrix& place = {})
      : rasterizer_(rasterizer), style_(style), half_(half), tolerance_(std::max(tolerance, 1e-12)), place_(place) {}

  void run(const std::vector<Vertex>& run) {
    std::size_t n = run.size();
    if (n == 1) {
      spot(run.front().p, style_.startCap);
      return;
    }
    bool closed = style_.closeRuns && n >= 4 && std::fabs(run.front().p.x - run.back().p.x) < 1e-6 &&
                  std::fabs(run.front().p.y - run.back().p.y) < 1e-6;
    std::size_t segments = n - 1;
    directions_.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) directions_[i] = direction(run[i].p, run[i + 1].p);
    if (closed) {
      std::vector<Point> left, right;
      for (double side : {1.0, -1.0}) {
        std::vector<Point>& out = side > 0 ? left : right;
        for (std::size_t k = 0; k < segments; ++k) {
          Point d0 = directions_[k == 0 ? segments - 1 : k - 1], d1 = directions_[k];
          bool smooth = run[k].insideCurve;
          corner(out, side, run[k].p, d0, d1, smooth, k == 0 ? run[segments - 1].p : run[k - 1].p, run[k + 1].p);
        }
      }
      // The larger loop is the outside: wind it like every other piece, the other against it.
      bool leftOutside = std::fabs(signedArea(left)) >= std::fabs(signedArea(right));
      std::vector<Point>& outside = leftOutside ? left : right;
      std::vector<Point>& inside = leftOutside ? right : left;
      if (signedArea(outside) > 0) std::reverse(outside.begin(), outside.end());
      if (signedArea(inside) < 0) std::reverse(inside.begin(), inside.end());
      emit(outside);
      emit(inside);
      return;
    }
    std::vector<Point> outline;
    Point n0 = normal(directions_.front()) * half_, nLast = normal(directions_.back()) * half_;
    outline.push_back(run.front().p + n0);
    for (std::size_t k = 1; k < segments; ++k)
      corner(outline, 1, run[k].p, directions_[k - 1], directions_[k], run[k].insideCurve, run[k - 1].p, run[k + 1].p);
    outline.push_back(run.back().p + nLast);
    cap(outline, run.back().p, directions_.back(), style_.endCap);
    outline.push_back(run.back().p - nLast);
    for (std::size_t k = segments - 1; k >= 1; --k) {
      Point back0 = directions_[k] * -1, back1 = directions_[k - 1] * -1;
      corner(outline, 1, run[k].p, back0, back1, run[k].insideCurve, run[k + 1].p, run[k - 1].p);
    }
    outline.push_back(run.front().p - n0);
    cap(outline, run.front().p, directions_.front() * -1, style_.startCap);
    if (signedArea(outline) > 0) std::reverse(outline.begin(), outline.end());
    emit(outline);
  }

 private:
  void emit(std::vector<Point>& points) {
    if (points.size() < 3) return;
    points.push_back(points.front());
    for (Point& p : points) p = place_.apply(p);
    rasterizer_.addPolyline(points);
  }

  // Arc points on the circle around centre from offset `from` turning by `angle` radians
  // (either way); the chords between them stay within the tolerance of the circle.
  void arc(std::vector<Point>& out, Point centre, Point from, double angle, bool ends = true) {
    double step = 2 * std::acos(std::clamp(1 - tolerance_ / half_, -1.0, 1.0));
    int steps = std::clamp(static_cast<int>(std::ceil(std::fabs(angle) / std::max(step, 1e-3))), 1, 256);
    double each = angle / steps;
    for (int i = ends ? 0 : 1; i <= (ends ? steps : steps - 1); ++i) {
      double t = each * i, c = std::cos(t), s = std::sin(t);
      out.push_back(centre + Point{from.x * c - from.y * s, from.x * s + from.y * c});
    }
  }

  // Between the side offsets at the end of a line at p leaving in direction d
  // (p + normal, already in the outline, and p - normal, added next by the caller).
  void cap(std::vector<Point>& out, Point p, Point d, LineCap kind) {
    Point n = normal(d) * half_, ahead = d * half_;
    if (kind == LineCap::Square) {
      out.push_back(p + n + ahead);
      out.push_back(p - n + ahead);
    } else if (kind == LineCap::Round) {
      // From +n through +d to -n.
      double angle = cross(n, ahead) > 0 ? std::numbers::pi : -std::numbers::pi;
      arc(out, p, n, angle, false);
    }
  }

  // A lone point: a dot in the shape of the cap.
  void spot(Point p, LineCap kind) {
    std::vector<Point> points;
    if (kind == LineCap::Square) {
      points = {{p.x - half_, p.y - half_}, {p.x - half_, p.y + half_}, {p.x + half_, p.y + half_}, {p.x + half_, p.y - half_}};
    } else if (kind == LineCap::Round) {
      arc(points, p, {half_, 0}, -2 * std::numbers::pi);
      points.pop_back();
    }
    if (signedArea(points) > 0) std::reverse(points.begin(), points.end());
    emit(points);
  }

  // The outline's points on one side (side * normal) at the corner p between a line
  // arriving in direction d0 from `before` and one leaving in d1 towards `after`.
  void corner(std::vector<Point>& out, double side, Point p, Point d0, Point d1, bool smooth, Point before, Point after) {
    Point o0 = normal(d0) * (half_ * side), o1 = normal(d1) * (half_ * side);
    double turn = cross(d0, d1), along = dot(d0, d1);
    if (std::fabs(turn) < 1e-12 && along > 0) {
      out.push_back(p + o0);
      return;
    }
    bool outer = turn * side < 0;
    if (!outer) {
      // Inside the turn the two edges cross; meet there when it lies on both lines, else
      // go round through the centre point (the overlap it leaves is inside the stroke).
      Point a = p + o0, b = p + o1;
      double denominator = cross(d0, d1);
      if (std::fabs(denominator) > 1e-12) {
        double t = cross(b - a, d1) / denominator;  // along d0 from a
        double u = cross(b - a, d0) / denominator;  // along d1 from b
        double back = std::hypot(p.x - before.x, p.y - before.y), ahead = std::hypot(after.x - p.x, after.y - p.y);
        if (t <= 0 && -t <= back && u >= 0 && u <= ahead) {
          out.push_back(a + d0 * t);
          return;
        }
      }
      out.push_back(a);
      out.push_back(p);
      out.push_back(b);
      return;
    }
    if (smooth) {
      // Between two pieces of one curve the outer side meets where its two offset lines
      // cross, as the reference player draws thick curved lines; a corner so sharp (a
      // hairpin cut into few pieces) that the meeting point lies more than
      // kCurveMeetReach half widths out goes round instead.
      Point sum = o0 + o1;
      double sumLength = std::hypot(sum.x, sum.y);
      double cosHalf = sumLength / (2 * half_);  // cosine of half the turn
      if (cosHalf >= 1 / kCurveMeetReach) {
        out.push_back(p + sum * (half_ / (cosHalf * sumLength)));
        return;
      }
    }
    out.push_back(p + o0);
    LineJoin kind = smooth ? LineJoin::Round : style_.join;
    if (kind == LineJoin::Round) {
      arc(out, p, o0, std::atan2(cross(o0, o1), dot(o0, o1)), false);
    } else if (kind == LineJoin::Miter) {
      double reach = std::max(style_.miterLimit, 0.0) * half_;
      Point sum = o0 + o1;
      double sumLength = std::hypot(sum.x, sum.y);
      if (sumLength < 1e-9 * half_) {
        // Turning right back: the corner is cut square at the limit.
        out.push_back(p + o0 + d0 * reach);
        out.push_back(p + o1 + d0 * reach);
      } else {
        Point m = sum * (1 / sumLength);
        double cosHalf = dot(m, o0) / half_;  // cosine of half the angle between the offsets
        double tipDistance = half_ / std::max(cosHalf, 1e-12);
        if (tipDistance <= reach) {
          out.push_back(p + m * tipDistance);
        } else if (reach > half_ * cosHalf) {
          // Cut across the corner where it reaches the limit.
          out.push_back(p + o0 + d0 * ((reach - half_ * cosHalf) / std::max(dot(d0, m), 1e-12)));
          out.push_back(p + o1 - d1 * ((reach - half_ * cosHalf) / std::max(-dot(d1, m), 1e-12)));
        }
      }
    }
    out.push_back(p + o1);
  }

  Rasterizer& rasterizer_;
  const StrokeStyle& style_;
  double half_;
  double tolerance_;
  Matrix place_;
  std::vector<Point> directions_;
};

}  // namespace

// The round caps and joins of a line one pixel wide follow their circle this many times
// closer than the tolerance (a tenth of a pixel would leave three chords to a cap): so the
// reference player draws them, its aliased line ends reaching the pixel centres the true
// half circle reaches. Wider lines' rounds keep the tolerance, as the reference's do.
constexpr double kThinArcs = 10;

void addStroke(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, const StrokeStyle& style,
               double tolerance) {
  double width = std::isfinite(style.width) ? std::max(style.width, 1.0) : 1.0;
  Outliner outline(rasterizer, style, width / 2, width <= 1 ? tolerance / kThinArcs : tolerance);
  for (const auto& run : flattenRuns(path, matrix, tolerance))
    if (!run.empty()) outline.run(run);
}

void addStrokeInPathSpace(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, const StrokeStyle& style,
                          double tolerance) {
  // Lengths in path units shrink or grow by up to the matrix's largest axis scale.
  double scale = matrix.largestScale();
  double mean = matrix.meanScale();
  if (!std::isfinite(style.width) || !(scale > 1e-12) || !std::isfinite(scale) || !(style.width * mean >= 1)) {
    // Thinner than a pixel (or a matrix that flattens the plane): a line one pixel wide.
    StrokeStyle thin = style;
    thin.width = 1;
    addStroke(rasterizer, path, matrix, thin, tolerance);
    return;
  }
  double local = tolerance / scale;
  Outliner outline(rasterizer, style, style.width / 2, style.width * mean <= 1 ? local / kThinArcs : local, matrix);
  for (const auto& run : flattenRuns(path, {}, local))
    if (!run.empty()) outline.run(run);
}

double strokeReach(double miterLimit) { return std::max(miterLimit, kCurveMeetReach) + 1; }

void addStroke(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, double width, double tolerance) {
  if (!(width > 0)) return;
  StrokeStyle style;
  style.width = width;
  addStroke(rasterizer, path, matrix, style, tolerance);
}

}  // namespace gfx
