// Turns the runs of a path into the outline of a line of given width, with caps at open ends and joins between segments.
#pragma once

#include "gfx/path.h"
#include "gfx/rasterizer.h"

namespace gfx {

enum class LineCap { Round, None, Square };
enum class LineJoin { Round, Bevel, Miter };

struct StrokeStyle {
  // In target pixels. Lines thinner than one pixel, hairlines (0) among them, are
  // drawn one pixel wide.
  double width = 1;
  LineCap startCap = LineCap::Round;  // at the first point of each open run
  LineCap endCap = LineCap::Round;    // at its last point
  LineJoin join = LineJoin::Round;
  // For miter joins: how far the corner may reach from the path's point, in half
  // widths; a longer corner is cut square at that distance (at least a bevel).
  double miterLimit = 3;
  // A run that ends where it started is joined there when true, capped at both ends when false.
  bool closeRuns = true;
};

// Adds to the rasterizer, in target pixels, the outline of the path's runs (mapped by
// matrix) drawn with the style. Fill it with FillRule::NonZero, with any paint: every
// piece is wound the same way so that overlaps merge instead of cancelling. Points
// inside a curve are joined by meeting the offset lines (round where the pieces turn by
// more than 120 degrees), so curves stay smooth whatever the join.
void addStroke(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, const StrokeStyle& style,
               double tolerance = 0.1);

// The same, but the line is drawn in the path's own space and then mapped: style.width
// is in path units, and a matrix that scales unevenly widens the line by each axis's
// scale (a circle of the width becomes an ellipse). Lines narrower than one pixel at the
// matrix's mean scale are drawn one pixel wide.
void addStrokeInPathSpace(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, const StrokeStyle& style,
                          double tolerance = 0.1);

// How far, in half widths, the outline addStroke draws reaches past its path: the miter
// limit at a corner, the meeting of two pieces of a curve, plus one half width (the cut
// across a corner past the limit, a square cap).
double strokeReach(double miterLimit);

// Round caps and joins at the given width (kept for callers that know no styles).
void addStroke(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, double width, double tolerance = 0.1);

}  // namespace gfx
