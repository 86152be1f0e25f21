// Outlines of straight and quadratic segments, and their flattening into line segments.
#pragma once

#include <vector>

#include "gfx/geometry.h"

namespace gfx {

struct Segment {
  Point from;
  Point control;  // used only when curved
  Point to;
  bool curved = false;
};

// A set of segments in any order: fills need only that they close up overall,
// strokes follow them as drawn, starting a new run where one does not continue
// the previous.
class Path {
 public:
  void moveTo(Point p) { current_ = p; }
  void lineTo(Point p);
  void quadTo(Point control, Point to);
  void add(const Segment& segment) { segments_.push_back(segment); current_ = segment.to; }
  // The same segments in reverse order and direction.
  Path reversed() const;

  const std::vector<Segment>& segments() const { return segments_; }
  bool empty() const { return segments_.empty(); }
  Point current() const { return current_; }

 private:
  std::vector<Segment> segments_;
  Point current_;
};

// Runs of connected points after transforming by matrix and replacing each curve
// by lines that stay within tolerance (in transformed units) of it.
std::vector<std::vector<Point>> flatten(const Path& path, const Matrix& matrix, double tolerance);

// The parameters (between 0 and 1, rising) at which flatten cuts the quadratic from p0
// through control to p2 into lines. Empty when one line will do.
std::vector<double> curveCuts(Point p0, Point control, Point p2, double tolerance);

}  // namespace gfx
