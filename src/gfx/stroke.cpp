#include "gfx/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gfx {

namespace {

// A disc as a polygon, wound like the segment quads below.
void addDisc(Rasterizer& rasterizer, Point centre, double radius, double tolerance) {
  // Enough sides that the polygon stays within tolerance of the circle.
  double step = 2 * std::acos(std::clamp(1 - tolerance / std::max(radius, 1e-6), -1.0, 1.0));
  int sides = std::clamp(static_cast<int>(std::ceil(2 * std::numbers::pi / std::max(step, 1e-3))), 8, 128);
  std::vector<Point> ring;
  ring.reserve(sides + 1);
  for (int i = 0; i <= sides; ++i) {
    double angle = -2 * std::numbers::pi * i / sides;
    ring.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  rasterizer.addPolyline(ring);
}

}  // namespace

void addStroke(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, double width, double tolerance) {
  double half = width / 2;
  if (!(half > 0) || !std::isfinite(half)) return;
  for (const auto& run : flatten(path, matrix, tolerance)) {
    for (std::size_t i = 0; i < run.size(); ++i) {
      addDisc(rasterizer, run[i], half, tolerance);
      if (i == 0) continue;
      Point a = run[i - 1], b = run[i];
      double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
      if (length < 1e-9) continue;
      double nx = -dy / length * half, ny = dx / length * half;
      rasterizer.addPolyline({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny},
                              {a.x - nx, a.y - ny}, {a.x + nx, a.y + ny}});
    }
  }
}

}  // namespace gfx
