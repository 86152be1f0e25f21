// Fills outlines into a Bitmap, anti-aliased by exact signed-area coverage or aliased at pixel centres.
//
// The anti-aliased mode is signed-area accumulation: every line adds, to the cells
// of each row it crosses, the area it sweeps to its right; a running sum along the
// row then gives each pixel's winding-weighted coverage. It needs no sorting and
// no per-edge state, gives exact area coverage, and measured 1.6 to 2 times faster than
// a 16-sample edge-flag rasterizer on the same scene (bench/rasterizer_bench).
// The aliased mode samples each pixel's centre and counts crossings, so that edges
// land on the pixels the SWF "low" quality puts them on; the supersampled mode does
// the same on a 4 x 4 grid per pixel, as the SWF "high" quality does.
//
// Paints are chosen at compile time: each fill overload instantiates the row loops
// for its paint type, rows are handed over as spans (runs of partial coverage, and
// runs of full coverage that a solid paint fills without blending).
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/gradient.h"
#include "gfx/paint.h"
#include "gfx/path.h"

namespace gfx {

enum class FillRule { NonZero, EvenOdd };

// Drawing quality: Low samples pixel centres (no anti-aliasing); High counts 4 x 4
// samples per pixel; Medium and Best cover by exact area. They differ too in how
// finely curves are flattened.
enum class Quality { Low, Medium, High, Best };
inline bool antialiased(Quality q) { return q != Quality::Low; }
inline double flatteningTolerance(Quality q) {
  return q == Quality::Best ? 0.05 : q == Quality::High ? 0.1 : q == Quality::Medium ? 0.15 : 0.2;
}

struct IntRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Holds its working buffers between fills so that drawing many shapes does not
// allocate each time; one per drawing thread.
class Rasterizer {
 public:
  // Beyond this many lines in one fill, further lines are dropped: the picture
  // goes wrong but memory and time stay bounded whatever the movie holds.
  static constexpr std::size_t kMaxLines = 1u << 22;

  // Lines in target pixel coordinates. They must close up, in any order.
  void addLine(Point from, Point to);
  void addPolyline(const std::vector<Point>& points);
  // The same with each point mapped by matrix first.
  void addPolyline(const std::vector<Point>& points, const Matrix& matrix);
  void addPath(const Path& path, const Matrix& matrix, double tolerance = 0.1);

  // Paints color, weighted by coverage, over the target inside clip, then forgets
  // the lines. Coverage counts the absolute winding for NonZero, its parity for EvenOdd.
  // Compositing is premultiplied source-over (see bitmap.h), on any target.
  void fill(Bitmap& target, Color color, FillRule rule, bool antialias, IntRect clip);
  void fill(Bitmap& target, const SolidPaint& paint, FillRule rule, bool antialias, IntRect clip);
  // Same with a gradient, sampled at each pixel's centre.
  void fill(Bitmap& target, const Gradient& gradient, FillRule rule, bool antialias, IntRect clip);
  // Same with a bitmap.
  void fill(Bitmap& target, const BitmapPaint& paint, FillRule rule, bool antialias, IntRect clip);
  // The same three with a quality level instead of the anti-aliasing switch.
  template <typename Paint>
  void fill(Bitmap& target, const Paint& paint, FillRule rule, Quality quality, IntRect clip) {
    bool saved = supersample_;
    supersample_ = quality == Quality::High;
    fill(target, paint, rule, antialiased(quality), clip);
    supersample_ = saved;
  }
  // Several outlines, each with its own paint, as the fills of one shape. When sampling
  // 4 x 4 (quality High) they are filled in one pass over all their lines: each sample takes
  // the paints of the outlines it lies inside, composited in their order, and each pixel the
  // mean of its samples, so outlines that meet along an edge leave no seam of the target
  // between them. At the other qualities, and for one outline, they are filled one after
  // another (aliased, the two are the same). Lines added after beginOutline() belong to that
  // outline; those before the first call are dropped, as are outlines past the paints.
  void beginOutline() { outlineStarts_.push_back(lines_.size()); }
  void fillOutlines(Bitmap& target, const std::vector<SolidPaint>& paints, FillRule rule, Quality quality, IntRect clip);

  // Same, but only to read coverage (0..1 per pixel of clip, row by row).
  std::vector<float> coverage(IntRect clip, FillRule rule, bool antialias);
  // The same into out, whose room is kept from one call to the next.
  void coverage(IntRect clip, FillRule rule, bool antialias, std::vector<float>& out);

  void clear() {
    lines_.clear();
    outlineStarts_.clear();
  }

  // While on, anti-aliased fills count the samples of a 4 x 4 grid in each pixel
  // (the SWF "high" quality) instead of covering by exact area.
  void setSupersampling(bool on) { supersample_ = on; }

  // Until reset with null, fills are weighted by this mask too: one byte (0..255)
  // per target pixel, rows of stride bytes. The mask must cover the whole target.
  void setMask(const std::uint8_t* mask, int stride) {
    mask_ = mask;
    maskStride_ = stride;
  }

 private:
  struct Line {
    Point from, to;
  };
  struct SampleSpan {
    int first, last;  // sample rows first..last-1
    Point a, b;       // upper and lower end
    int dir;
  };
  // A line crossing the current sample row. On a 4 x 4 grid x moves by step from one
  // sample row to the next; on the aliased grid it is worked out from the span at each row.
  struct Crossing {
    double x, step;
    const SampleSpan* span;
    int last;  // the span's end
    int dir;
  };
  // A line crossing the current sample row in fillOutlines: x moves by step from one
  // sample row to the next; side is the outline times two, plus one if the line runs down,
  // and twin the side of a second outline with the very same line, or -1.
  struct OutlineCrossing {
    double x, step;
    int last;  // the line's end: the first sample row it no longer crosses
    int side, twin;
    int column;  // the first sample column at or right of x
  };
  // A line waiting for its first sample row, where it crosses at x, in sample column column.
  struct PendingCrossing {
    double x, step;
    int first, column, last, side;
  };
  struct LineBounds {
    double minX, minY, maxX, maxY;
  };
  // Of the lines added so far; there must be at least one.
  LineBounds lineBounds() const;
  template <typename Paint>
  void paint(Bitmap& target, const Paint& paint, FillRule rule, bool antialias, IntRect clip);
  template <typename Sink>
  void rasterize(IntRect clip, FillRule rule, bool antialias, Sink&& sink);
  template <typename Sink>
  void accumulate(IntRect clip, FillRule rule, Sink& sink);
  template <typename Sink>
  void sample(IntRect clip, FillRule rule, int grid, Sink& sink);
  template <typename Sink>
  void emitSampledRow(int row, int grid, int touchedFrom, int touchedTo, Sink& sink);
  void countSamples(int grid, int x0, int x1, int& touchedFrom, int& touchedTo);
  void addCells(int width, double x0, double y0, double x1, double y1);
  void addRowSpan(int row, int width, double xa, double xb, double dy);

  std::vector<Line> lines_;
  std::vector<Line> outlineLines_;  // all the outlines' lines while fillOutlines fills them one by one
  const std::uint8_t* mask_ = nullptr;
  int maskStride_ = 0;
  // Cells are marked touched in blocks of 32, so that rows skip long untouched stretches.
  static constexpr int kBlockShift = 5;
  std::vector<float> cells_, rowCoverage_;
  std::vector<std::uint8_t> touched_;
  std::vector<std::uint8_t> coverageKinds_;  // of the row being handed over (see accumulate)
  std::vector<int> rowMin_, rowMax_;
  int blocks_ = 0, fillHeight_ = 0, firstRow_ = 0, lastRow_ = -1;
  std::vector<std::uint32_t> shaded_;
  std::vector<std::uint8_t> spanCoverage_;
  std::vector<std::uint16_t> sampleCounts_;
  std::vector<int> sampleSteps_;  // changes of the whole-pixel count along the row (see sample)
  std::vector<std::uint32_t> expanded_;  // a large gradient fill's expanded table
  std::vector<SampleSpan> sampleSpans_;
  std::vector<Crossing> crossings_;
  bool supersample_ = false;
  std::vector<std::size_t> outlineStarts_;  // of the outlines begun, into lines_
  std::vector<int> outlineWinding_;
  std::vector<std::uint64_t> outlineLanes_;  // each outline's colour in 16-bit lanes
  std::vector<std::uint64_t> laneSums_, laneSteps_;  // the current target row's samples, summed in lanes
  std::vector<int> insideOutlines_, layered_;  // the outlines a stretch of samples lies inside
  std::vector<PendingCrossing> pending_, sortedPending_;
  std::vector<OutlineCrossing> outlineCrossings_, mergedCrossings_;
  std::vector<std::size_t> outlineRowStarts_, outlineColumnStarts_;
};

}  // namespace gfx
