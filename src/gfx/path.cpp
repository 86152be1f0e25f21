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

std::vector<std::vector<Point>> flatten(const Path& path, const Matrix& matrix, double tolerance) {
  std::vector<std::vector<Point>> runs;
  Point last{};
  bool haveLast = false;
  for (const Segment& s : path.segments()) {
    Point from = matrix.apply(s.from), to = matrix.apply(s.to);
    if (!haveLast || s.from != last || runs.empty()) runs.push_back({from});
    if (!s.curved) {
      runs.back().push_back(to);
    } else {
      Point control = matrix.apply(s.control);
      // A quadratic's distance from its chord is at most a quarter of the second
      // difference; n pieces cut that by n squared.
      double ddx = from.x - 2 * control.x + to.x, ddy = from.y - 2 * control.y + to.y;
      double deviation = std::sqrt(ddx * ddx + ddy * ddy) / 4;
      double pieces = std::ceil(std::sqrt(deviation / std::max(tolerance, 1e-3)));
      int n = static_cast<int>(std::clamp(std::isfinite(pieces) ? pieces : 1.0, 1.0, 64.0));
      // Points are worked out from one canonical end whichever way the curve runs, so
      // that a curve two fills share (in opposite directions) flattens to the same points.
      bool forward = from.x < to.x || (from.x == to.x && from.y <= to.y);
      Point first = forward ? from : to, last = forward ? to : from;
      for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(forward ? i : n - i) / n, u = 1 - t;
        if (i == n) {
          runs.back().push_back(to);
          break;
        }
        runs.back().push_back({u * u * first.x + 2 * u * t * control.x + t * t * last.x,
                               u * u * first.y + 2 * u * t * control.y + t * t * last.y});
      }
    }
    last = s.to;
    haveLast = true;
  }
  return runs;
}

}  // namespace gfx
