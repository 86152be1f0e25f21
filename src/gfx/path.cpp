#include "gfx/path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

void Path::lineTo(Point p) { add({current_, {}, p, false}); }

void Path::quadTo(Point control, Point to) { add({current_, control, to, true}); }

Path Path::reversed() const {
  Path result;
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) result.add({it->to, it->control, it->from, it->curved});
  return result;
}

namespace {

// The flattening spaces a quadratic's points by the arc length of the parabola it is a
// piece of, weighted by the square root of its curvature: a piece of the unit parabola
// y = x * x between x0 and x1 needs pieces in proportion to the integral of
// (1 + 4 x^2)^(1/4). These close approximations of that integral and of its inverse
// let the parameters be found without a numeric solve.
double parabolaIntegral(double x) {
  constexpr double d = 0.67;
  return x / (1 - d + std::sqrt(std::sqrt(d * d * d * d + 0.25 * x * x)));
}

double parabolaIntegralInverse(double x) {
  constexpr double b = 0.39;
  return x * (1 - b + std::sqrt(b * b + 0.25 * x * x));
}

constexpr int kMostPieces = 64;

// How far the lines of a curve may stray from it, in tolerances, where its sharpest bend
// lies inside it (see curveCuts).
constexpr double kMostStray = 8;

}  // namespace

// The parameters (between 0 and 1, rising) of the inner points of a quadratic from p0
// through control c to p2 cut into lines, shorter where the curve bends harder. The count
// of pieces is half the span of the parabola integral times the square root of scale over
// tolerance, as the reference player counts them: its aliased edges then land on the same
// pixels. That keeps every piece within the tolerance but near a curve's vertex (its
// sharpest bend), where a piece may stray a few tolerances; past kMostStray tolerances (a
// hairpin) the sharpest bend is counted no more than a tolerance wide instead. Empty when
// one line will do: when the curve runs between its ends and strays from its chord by no
// more than the tolerance (the reference player draws such a curve as its chord even where
// the count above comes out a little over one).
std::vector<double> curveCuts(Point p0, Point c, Point p2, double tolerance) {
  std::vector<double> ts;
  tolerance = std::max(tolerance, 1e-3);
  const double ddx = 2 * c.x - p0.x - p2.x, ddy = 2 * c.y - p0.y - p2.y;
  const double cross = (p2.x - p0.x) * ddy - (p2.y - p0.y) * ddx;
  const double bend = std::hypot(ddx, ddy);
  auto piecesFor = [](double pieces) {
    return static_cast<int>(std::clamp(std::isfinite(pieces) ? pieces : 1.0, 1.0, double(kMostPieces)));
  };
  // The position along the parabola of each end, in the parabola's own units.
  const double x0 = ((c.x - p0.x) * ddx + (c.y - p0.y) * ddy) / cross;
  const double x2 = ((p2.x - c.x) * ddx + (p2.y - c.y) * ddy) / cross;
  const double scale = std::abs(cross) / (bend * std::abs(x2 - x0));
  if (!std::isfinite(x0) || !std::isfinite(x2) || !std::isfinite(scale) || !(scale > 0)) {
    // A control point on the chord's line: a straight line, or one that runs past an
    // end and back; evenly spaced pieces by the distance from the chord.
    const int n = piecesFor(std::ceil(std::sqrt(bend / 4 / tolerance)));
    for (int i = 1; i < n; ++i) ts.push_back(static_cast<double>(i) / n);
    return ts;
  }
  // A quadratic strays farthest from its chord at its middle, by a quarter of the bend
  // across the chord.
  const double chordX = p2.x - p0.x, chordY = p2.y - p0.y;
  const double chord = std::hypot(chordX, chordY);
  const bool between = (c.x - p0.x) * chordX + (c.y - p0.y) * chordY >= 0 &&
                       (p2.x - c.x) * chordX + (p2.y - c.y) * chordY >= 0;
  if (between && std::abs(cross) <= 4 * tolerance * chord) return ts;
  const double a0 = parabolaIntegral(x0), a2 = parabolaIntegral(x2);
  const double u0 = parabolaIntegralInverse(a0), u2 = parabolaIntegralInverse(a2);
  const double rootTolerance = std::sqrt(tolerance), rootScale = std::sqrt(scale);
  // A piece between parameters t and t + dt strays from the curve by bend / 4 * dt^2.
  double widest = 0;
  auto space = [&](int n) {
    ts.clear();
    widest = 0;
    double previous = 0;
    for (int i = 1; i <= n; ++i) {
      double t = 1;
      if (i < n) {
        const double u = parabolaIntegralInverse(a0 + (a2 - a0) * i / n);
        t = std::clamp((u - u0) / (u2 - u0), 0.0, 1.0);
        ts.push_back(t);
      }
      widest = std::max(widest, t - previous);
      previous = t;
    }
  };
  space(piecesFor(std::ceil(0.5 * std::abs(a2 - a0) * rootScale / rootTolerance)));
  if ((x0 < 0) != (x2 < 0) && bend / 4 * widest * widest > kMostStray * tolerance) {
    const double narrowest = rootTolerance / rootScale;
    space(piecesFor(std::ceil(0.5 * std::abs(a2 - a0) / parabolaIntegral(narrowest))));
  }
  return ts;
}

std::vector<std::vector<Point>> flatten(const Path& path, const Matrix& matrix, double tolerance) {
  std::vector<std::vector<Point>> runs;
  Point last{};
  bool haveLast = false;
  for (const Segment& s : path.segments()) {
    Point from = matrix.apply(s.from), to = matrix.apply(s.to);
    if (!haveLast || s.from != last || runs.empty()) runs.push_back({from});
    if (s.curved) {
      Point control = matrix.apply(s.control);
      // Points are worked out from one canonical end whichever way the curve runs, so
      // that a curve two fills share (in opposite directions) flattens to the same points.
      bool forward = from.x < to.x || (from.x == to.x && from.y <= to.y);
      Point first = forward ? from : to, end = forward ? to : from;
      std::vector<double> ts = curveCuts(first, control, end, tolerance);
      std::vector<Point>& run = runs.back();
      const std::size_t start = run.size();
      for (double t : ts) {
        double u = 1 - t;
        run.push_back({u * u * first.x + 2 * u * t * control.x + t * t * end.x,
                       u * u * first.y + 2 * u * t * control.y + t * t * end.y});
      }
      if (!forward) std::reverse(run.begin() + static_cast<std::ptrdiff_t>(start), run.end());
    }
    runs.back().push_back(to);
    last = s.to;
    haveLast = true;
  }
  return runs;
}

}  // namespace gfx
