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

// The parameters (between 0 and 1, rising) of the inner points of a quadratic from p0
// through control c to p2 cut into lines that stay within the tolerance of it. Pieces
// are shorter where the curve bends harder. Empty when one line will do.
std::vector<double> cuts(Point p0, Point c, Point p2, double tolerance) {
  std::vector<double> ts;
  tolerance = std::max(tolerance, 1e-3);
  const double ddx = 2 * c.x - p0.x - p2.x, ddy = 2 * c.y - p0.y - p2.y;
  const double cross = (p2.x - p0.x) * ddy - (p2.y - p0.y) * ddx;
  const double bend = std::hypot(ddx, ddy);
  // The position along the parabola of each end, in the parabola's own units.
  const double x0 = ((c.x - p0.x) * ddx + (c.y - p0.y) * ddy) / cross;
  const double x2 = ((p2.x - c.x) * ddx + (p2.y - c.y) * ddy) / cross;
  const double scale = std::abs(cross) / (bend * std::abs(x2 - x0));
  if (!std::isfinite(x0) || !std::isfinite(x2) || !std::isfinite(scale) || !(scale > 0)) {
    // A control point on the chord's line: a straight line, or one that runs past an
    // end and back; evenly spaced pieces by the distance from the chord.
    const double pieces = std::ceil(std::sqrt(bend / 4 / tolerance));
    const int n = static_cast<int>(std::clamp(std::isfinite(pieces) ? pieces : 1.0, 1.0, double(kMostPieces)));
    for (int i = 1; i < n; ++i) ts.push_back(static_cast<double>(i) / n);
    return ts;
  }
  const double a0 = parabolaIntegral(x0), a2 = parabolaIntegral(x2);
  const double rootTolerance = std::sqrt(tolerance), rootScale = std::sqrt(scale);
  double size = std::abs(a2 - a0) * rootScale;
  if ((x0 < 0) != (x2 < 0)) {
    // The vertex lies inside: the sharpest bend counts no more than a tolerance wide.
    const double narrowest = rootTolerance / rootScale;
    size = rootTolerance * std::abs(a2 - a0) / parabolaIntegral(narrowest);
  }
  const double pieces = std::ceil(0.5 * size / rootTolerance);
  const int n = static_cast<int>(std::clamp(std::isfinite(pieces) ? pieces : 1.0, 1.0, double(kMostPieces)));
  const double u0 = parabolaIntegralInverse(a0), u2 = parabolaIntegralInverse(a2);
  for (int i = 1; i < n; ++i) {
    const double u = parabolaIntegralInverse(a0 + (a2 - a0) * i / n);
    ts.push_back(std::clamp((u - u0) / (u2 - u0), 0.0, 1.0));
  }
  return ts;
}

}  // namespace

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
      std::vector<double> ts = cuts(first, control, end, tolerance);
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
