// Points and 2x3 affine matrices in the form SWF uses.
#pragma once

#include <algorithm>
#include <cmath>

namespace gfx {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// x' = a*x + c*y + tx; y' = b*x + d*y + ty.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

  // This matrix applied after inner: result(p) == apply(inner.apply(p)).
  Matrix operator*(const Matrix& inner) const {
    return {a * inner.a + c * inner.b,          b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,          b * inner.c + d * inner.d,
            a * inner.tx + c * inner.ty + tx,   b * inner.tx + d * inner.ty + ty};
  }

  // How much the matrix scales lengths on average, for line widths and flattening.
  double meanScale() const { return std::sqrt(std::fabs(a * d - b * c)); }
  // How far the matrix stretches a unit length at most along its axes: the longer of its
  // two columns.
  double largestScale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }

  // False when the matrix flattens the plane and so has no inverse.
  bool invert(Matrix& out) const {
    double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
    out = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    return true;
  }

  static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix rotate(double radians) {
    double s = std::sin(radians), co = std::cos(radians);
    return {co, s, -s, co, 0, 0};
  }
};

}  // namespace gfx
