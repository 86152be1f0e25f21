// Turns the runs of a path into the outline of a line of given width with round joins and caps.
#pragma once

#include "gfx/path.h"
#include "gfx/rasterizer.h"

namespace gfx {

// Adds to the rasterizer, in target pixels, the outline of the path's runs drawn
// with a pen of the given width (in target pixels). Fill it with FillRule::NonZero:
// every piece is wound the same way so that overlaps merge instead of cancelling.
void addStroke(Rasterizer& rasterizer, const Path& path, const Matrix& matrix, double width, double tolerance = 0.1);

}  // namespace gfx
