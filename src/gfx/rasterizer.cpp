// Signed-area accumulation for anti-aliased fills, pixel-centre sampling for aliased ones (see rasterizer.h).
#include "gfx/rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Coverage at or above this counts as whole (it rounds to 255), below kEmpty as none.
constexpr float kFull = 254.5f / 255;
constexpr float kEmpty = 0.5f / 255;

// Composites a paint over the target, row span by row span, in premultiplied source-over.
// Rows and x are relative to the clip.
template <typename Paint>
class Painter {
 public:
  static constexpr bool kSolid = std::is_same_v<Paint, SolidPaint>;

  Painter(Bitmap& target, const Paint& paint, IntRect clip, const std::uint8_t* mask, int maskStride,
          std::uint32_t* shaded, std::uint8_t* coverage)
      : target_(target), paint_(paint), clip_(clip), mask_(mask), maskStride_(maskStride), shaded_(shaded),
        coverage_(coverage) {
    if constexpr (std::is_same_v<Paint, Gradient>)
      opaque_ = std::all_of(paint.pixels.begin(), paint.pixels.end(), [](std::uint32_t p) { return p >> 24 == 255; });
    else if constexpr (std::is_same_v<Paint, BitmapPaint>)
      opaque_ = paint.givesOpaquePixels();
  }

  void span(int row, int x, int count, const float* coverage) {
    for (int i = 0; i < count; ++i) coverage_[i] = static_cast<std::uint8_t>(coverage[i] * 255 + 0.5f);
    composite(row, x, count);
  }

  void run(int row, int x, int count, float coverage) {
    auto alpha = static_cast<std::uint8_t>(coverage * 255 + 0.5f);
    if (mask_) {
      std::fill(coverage_, coverage_ + count, alpha);
      composite(row, x, count);
      return;
    }
    int px = clip_.x0 + x, py = clip_.y0 + row;
    prefetchBelow(px, py, count);
    std::uint32_t* dst = &target_.at(px, py);
    if constexpr (kSolid) {
      std::uint32_t src = alpha == 255 ? paint_.pixel : scalePixel(paint_.pixel, alpha);
      if (src >> 24 == 255) {
        std::fill(dst, dst + count, src);
      } else if (src != 0) {
        for (int i = 0; i < count; ++i) dst[i] = over(dst[i], src);
      }
    } else if (opaque_ && alpha == 255) {
      shade(px, py, count, dst);  // covers whatever was there
    } else {
      shade(px, py, count, shaded_);
      for (int i = 0; i < count; ++i) {
        std::uint32_t src = alpha == 255 ? shaded_[i] : scalePixel(shaded_[i], alpha);
        dst[i] = src >> 24 == 255 ? src : over(dst[i], src);
      }
    }
  }

 private:
  void shade(int x, int y, int count, std::uint32_t* out) {
    if constexpr (std::is_same_v<Paint, Gradient>)
      paint_.shade(x, y, count, out, expanded_);
    else
      paint_.shade(x, y, count, out);
  }

  // A shape's rows lie a whole target row apart: asks for the same stretch of the row
  // below while this one is drawn, so that a small shape does not wait for memory at
  // every row.
  void prefetchBelow(int px, int py, int count) {
    if (py + 1 >= target_.height) return;
    const char* from = reinterpret_cast<const char*>(&target_.at(px, py + 1));
    const char* to = from + static_cast<std::size_t>(count) * 4;
    for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 1);
    __builtin_prefetch(to - 1, 1);
  }

  // Pixels x..x+count-1 of the row, weighted by coverage_[0..count-1].
  void composite(int row, int x, int count) {
    int px = clip_.x0 + x, py = clip_.y0 + row;
    prefetchBelow(px, py, count);
    if (mask_) {
      const std::uint8_t* m = mask_ + static_cast<std::size_t>(py) * maskStride_ + px;
      for (int i = 0; i < count; ++i) coverage_[i] = static_cast<std::uint8_t>((coverage_[i] * m[i] + 127) / 255);
    }
    std::uint32_t* dst = &target_.at(px, py);
    if constexpr (!kSolid) shade(px, py, count, shaded_);
    for (int i = 0; i < count; ++i) {
      std::uint32_t c = coverage_[i];
      if (c == 0) continue;
      std::uint32_t src;
      if constexpr (kSolid)
        src = paint_.pixel;
      else
        src = shaded_[i];
      if (c != 255) src = scalePixel(src, c);
      dst[i] = src >> 24 == 255 ? src : over(dst[i], src);
    }
  }

  Bitmap& target_;
  const Paint& paint_;
  IntRect clip_;
  const std::uint8_t* mask_;
  int maskStride_;
  std::uint32_t* shaded_;
  std::uint8_t* coverage_;
  bool opaque_ = false;  // every pixel the paint gives is opaque

 public:
  const std::uint32_t* expanded_ = nullptr;  // a gradient's expanded table, when built
};

// Collects coverage as floats, for tests.
struct CoverageSink {
  std::vector<float>& out;
  int width;
  void span(int row, int x, int count, const float* coverage) {
    std::copy(coverage, coverage + count, out.begin() + static_cast<std::ptrdiff_t>(row) * width + x);
  }
  void run(int row, int x, int count, float coverage) {
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(row) * width + x, count, coverage);
  }
};

inline float foldCoverage(float winding, FillRule rule) {
  float a = std::fabs(winding);
  if (a <= 1) return a;  // by far the most common case, whatever the rule
  if (rule == FillRule::NonZero) return 1;
  a -= 2.0f * std::floor(a * 0.5f);
  return a > 1 ? 2 - a : a;
}

// Aliased fills take end points on a grid of 1/256 pixel. A point that a movie puts
// exactly on a pixel centre (a whole number of twips plus a half pixel, say) can come
// out of a chain of matrices a rounding error to either side; on the grid it lies on
// the centre again, so the tie rule decides the pixel and not the error.
constexpr double kSubpixels = 256;
inline Point snapToSubpixel(Point p) {
  return {std::round(p.x * kSubpixels) / kSubpixels, std::round(p.y * kSubpixels) / kSubpixels};
}

IntRect clipTo(IntRect clip, int width, int height) {
  clip.x0 = std::clamp(clip.x0, 0, width);
  clip.x1 = std::clamp(clip.x1, clip.x0, width);
  clip.y0 = std::clamp(clip.y0, 0, height);
  clip.y1 = std::clamp(clip.y1, clip.y0, height);
  return clip;
}

// Where the line from its upper end a to its lower end b meets the sample row at height yc.
inline double crossingAt(const Point& a, const Point& b, double yc) {
  double t = (yc - a.y) / (b.y - a.y);
  return a.x + (b.x - a.x) * t;
}

// How far that line's crossing moves from one sample row to the next, grid rows a pixel.
inline double stepPerRow(const Point& a, const Point& b, int grid) { return (b.x - a.x) / (b.y - a.y) / grid; }

// A span's crossing at its first sample row k, on a grid of grid x grid samples per pixel.
template <typename Crossing, typename Span>
inline Crossing arrival(const Span& span, int k, int grid) {
  return Crossing{crossingAt(span.a, span.b, (k + 0.5) / grid), stepPerRow(span.a, span.b, grid), &span, span.last,
                  span.dir};
}

// Sorts the first n crossings by key (x, say). They keep their order from one sample row to
// the next but where lines cross, so this is an insertion sort that rarely moves anything;
// many out of order (new lines arriving together, say) go to a full sort, so that it never
// costs more than a few moves per line.
template <typename Crossing, typename Key>
inline void sortBy(std::vector<Crossing>& crossings, std::size_t n, Key key) {
  auto before = [&](const Crossing& p, const Crossing& q) { return key(p) < key(q); };
  std::size_t moves = 0, budget = 8 * n;
  for (std::size_t i = 1; i < n; ++i) {
    if (!before(crossings[i], crossings[i - 1])) continue;
    if (moves > budget) {
      std::sort(crossings.begin(), crossings.begin() + static_cast<std::ptrdiff_t>(n), before);
      return;
    }
    Crossing moving = crossings[i];
    std::size_t j = i;
    for (; j > 0 && before(moving, crossings[j - 1]); --j, ++moves) crossings[j] = crossings[j - 1];
    crossings[j] = moving;
  }
}

template <typename Crossing>
inline void sortByX(std::vector<Crossing>& crossings, std::size_t n) {
  sortBy(crossings, n, [](const Crossing& c) { return c.x; });
}

// A premultiplied pixel's channels in four 16-bit lanes, alpha highest.
inline std::uint64_t widenPixel(std::uint32_t p) {
  return (static_cast<std::uint64_t>(p >> 24) << 48) | (static_cast<std::uint64_t>((p >> 16) & 0xFF) << 32) |
         (static_cast<std::uint64_t>((p >> 8) & 0xFF) << 16) | (p & 0xFF);
}

#if defined(__SSE2__) && defined(__x86_64__)
// The means of two pixels' 16 samples summed in lanes (see meanOfSamples), as premultiplied
// pixels in the low eight bytes: each lane rounded and narrowed to its byte.
inline __m128i meansOfSamples(__m128i sums) {
  __m128i v = _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(8)), 4);
  return _mm_packus_epi16(v, v);
}
#endif

// The mean of 16 samples summed in lanes, each channel rounded, as a premultiplied pixel.
// A lane holds at most 16 x 255, so adding 8 and shifting keeps each channel in its lane.
inline std::uint32_t meanOfSamples(std::uint64_t sum) {
#if defined(__SSE2__) && defined(__x86_64__)
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(meansOfSamples(_mm_cvtsi64_si128(static_cast<long long>(sum)))));
#else
  std::uint64_t v = (sum + 0x0008000800080008ull) >> 4;
  return static_cast<std::uint32_t>(((v >> 24) & 0xFF000000u) | ((v >> 16) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) |
                                    (v & 0xFFu));
#endif
}

// Drops the crossings whose lines end above sample row k and moves the others on to it
// by one step from the row before; moved(c) sees each one once it has moved.
template <typename Crossings, typename Moved>
inline void stepCrossings(Crossings& crossings, int k, Moved moved) {
  // Each one written on, and kept by counting it or dropped by not, with no branch: which
  // lines end is as good as random.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    auto c = crossings[i];
    c.x += c.step;
    moved(c);
    crossings[kept] = c;
    kept += c.last > k ? 1 : 0;
  }
  crossings.resize(kept);
}

// The same on any grid: on the aliased one each crossing is worked out from its line's
// ends (so that a pixel centre a line passes through exactly is decided by the tie rule,
// not by a rounding).
template <typename Crossings>
inline void advanceCrossings(Crossings& crossings, int k, int grid) {
  if (grid != 1) return stepCrossings(crossings, k, [](auto&) {});
  std::size_t kept = 0;
  double yc = k + 0.5;
  for (const auto& c : crossings)
    if (c.last > k) {
      crossings[kept] = c;
      crossings[kept++].x = crossingAt(c.span->a, c.span->b, yc);
    }
  crossings.resize(kept);
}

}  // namespace

void Rasterizer::addLine(Point from, Point to) {
  // Non-finite points (from a degenerate matrix) would poison every sum.
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
  if (from.y == to.y || lines_.size() >= kMaxLines) return;
  lines_.push_back({from, to});
}

Rasterizer::LineBounds Rasterizer::lineBounds() const {
  LineBounds b{lines_[0].from.x, lines_[0].from.y, lines_[0].from.x, lines_[0].from.y};
  for (const Line& line : lines_) {
    b.minX = std::min({b.minX, line.from.x, line.to.x});
    b.maxX = std::max({b.maxX, line.from.x, line.to.x});
    b.minY = std::min({b.minY, line.from.y, line.to.y});
    b.maxY = std::max({b.maxY, line.from.y, line.to.y});
  }
  return b;
}

void Rasterizer::addPolyline(const std::vector<Point>& points) {
  for (std::size_t i = 1; i < points.size(); ++i) addLine(points[i - 1], points[i]);
}

void Rasterizer::addPolyline(const std::vector<Point>& points, const Matrix& matrix) {
  if (points.empty()) return;
  // Each point mapped once, for the two lines it ends.
  Point from = matrix.apply(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    Point to = matrix.apply(points[i]);
    addLine(from, to);
    from = to;
  }
}

void Rasterizer::addPath(const Path& path, const Matrix& matrix, double tolerance) {
  for (const auto& run : flatten(path, matrix, tolerance)) addPolyline(run);
}

// One line's share within one row: split at cell borders, each piece leaves
// (1 - its mean x within the cell) of its height in its own cell and the rest in the next.
void Rasterizer::addRowSpan(int row, int width, double xa, double xb, double dy) {
  float* cells = cells_.data() + static_cast<std::size_t>(row) * (width + 2);
  double left = std::min(xa, xb), right = std::max(xa, xb);
  int first = static_cast<int>(left);
  int last = static_cast<int>(right);
  if (last >= width + 1) last = width;
  rowMin_[row] = std::min(rowMin_[row], first);
  rowMax_[row] = std::max(rowMax_[row], last + 1);
  firstRow_ = std::min(firstRow_, row);
  lastRow_ = std::max(lastRow_, row);
  std::uint8_t* marks = touched_.data() + static_cast<std::size_t>(row) * blocks_;
  for (int block = first >> kBlockShift, lastBlock = (last + 1) >> kBlockShift; block <= lastBlock; ++block)
    marks[block] = 1;
  if (first == last || right - left < 1e-9) {
    double mid = (xa + xb) / 2 - first;
    cells[first] += static_cast<float>(dy * (1 - mid));
    cells[first + 1] += static_cast<float>(dy * mid);
    return;
  }
  double perUnit = dy / (right - left);
  for (int cell = first; cell <= last; ++cell) {
    double a = std::max(left, static_cast<double>(cell)), b = std::min(right, static_cast<double>(cell + 1));
    if (b <= a) continue;
    double part = perUnit * (b - a);
    double mid = (a + b) / 2 - cell;
    cells[cell] += static_cast<float>(part * (1 - mid));
    cells[cell + 1] += static_cast<float>(part * mid);
  }
}

// Coordinates relative to the clip origin, x already within 0..width.
void Rasterizer::addCells(int width, double x0, double y0, double x1, double y1) {
  int height = fillHeight_;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  double top = std::max(y0, 0.0), bottom = std::min(y1, static_cast<double>(height));
  if (top >= bottom) return;
  double dxdy = (x1 - x0) / (y1 - y0);
  int firstRow = static_cast<int>(top);
  int lastRow = std::min(height - 1, static_cast<int>(std::ceil(bottom)) - 1);
  for (int row = firstRow; row <= lastRow; ++row) {
    double ya = std::max(top, static_cast<double>(row)), yb = std::min(bottom, static_cast<double>(row + 1));
    if (yb <= ya) continue;
    double xa = std::clamp(x0 + (ya - y0) * dxdy, 0.0, static_cast<double>(width));
    double xb = std::clamp(x0 + (yb - y0) * dxdy, 0.0, static_cast<double>(width));
    addRowSpan(row, width, xa, xb, (yb - ya) * dir);
  }
}

template <typename Sink>
void Rasterizer::accumulate(IntRect target, FillRule rule, Sink& sink) {
  if (target.x1 <= target.x0 || target.y1 <= target.y0 || lines_.empty()) return;
  // Work only over the lines' bounds within the clip: outside them the winding is
  // zero, and a small shape then gets a small, dense cell buffer.
  auto [minX, minY, maxX, maxY] = lineBounds();
  IntRect clip = target;
  if (minX > clip.x0) clip.x0 = static_cast<int>(std::min<double>(std::floor(minX), clip.x1));
  if (maxX < clip.x1) clip.x1 = static_cast<int>(std::max<double>(std::ceil(maxX) + 1, clip.x0));
  if (minY > clip.y0) clip.y0 = static_cast<int>(std::min<double>(std::floor(minY), clip.y1));
  if (maxY < clip.y1) clip.y1 = static_cast<int>(std::max<double>(std::ceil(maxY) + 1, clip.y0));
  clip.x1 = std::min(clip.x1, target.x1);
  clip.y1 = std::min(clip.y1, target.y1);
  int width = clip.x1 - clip.x0, height = clip.y1 - clip.y0;
  if (width <= 0 || height <= 0) return;
  int dx = clip.x0 - target.x0, dy = clip.y0 - target.y0;  // sinks count from the target clip
  // Cells, block marks and row extents are left cleared after each fill, so a fill
  // costs only the rows and cells its lines touch.
  std::size_t size = static_cast<std::size_t>(width + 2) * height;
  if (cells_.size() < size) cells_.resize(size, 0.0f);
  blocks_ = ((width + 2) >> kBlockShift) + 1;
  if (touched_.size() < static_cast<std::size_t>(blocks_) * height) touched_.resize(static_cast<std::size_t>(blocks_) * height, 0);
  if (rowMin_.size() < static_cast<std::size_t>(height)) {
    rowMin_.resize(height, std::numeric_limits<int>::max());
    rowMax_.resize(height, -1);
  }
  fillHeight_ = height;
  firstRow_ = height;
  lastRow_ = -1;
  for (const Line& line : lines_) {
    double x0 = line.from.x - clip.x0, y0 = line.from.y - clip.y0;
    double x1 = line.to.x - clip.x0, y1 = line.to.y - clip.y0;
    // Split where the line crosses the left and right borders; outside parts are
    // clamped onto the border, where they still carry their winding.
    double cuts[4] = {0, 0, 0, 1};
    int count = 1;
    if (x0 != x1) {
      for (double border : {0.0, static_cast<double>(width)}) {
        double t = (border - x0) / (x1 - x0);
        if (t > 0 && t < 1) cuts[count++] = t;
      }
    }
    if (count == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    cuts[count] = 1;
    for (int i = 0; i < count; ++i) {
      double ta = cuts[i], tb = cuts[i + 1];
      double ax = x0 + (x1 - x0) * ta, ay = y0 + (y1 - y0) * ta;
      double bx = x0 + (x1 - x0) * tb, by = y0 + (y1 - y0) * tb;
      if (i + 1 == count) bx = x1, by = y1;
      double w = width;
      addCells(width, std::clamp(ax, 0.0, w), ay, std::clamp(bx, 0.0, w), by);
    }
  }
  if (rowCoverage_.size() < static_cast<std::size_t>(width)) rowCoverage_.resize(width);
  // Each pixel's kind of coverage (0 none, 1 partial, 2 whole), and room past the row's end
  // for a mark that no kind matches and for reading eight at a time up to it.
  if (coverageKinds_.size() < static_cast<std::size_t>(width) + 9) coverageKinds_.resize(static_cast<std::size_t>(width) + 9);
  float* coverage = rowCoverage_.data();
  std::uint8_t* kinds = coverageKinds_.data();
  auto kindOf = [](float c) { return static_cast<std::uint8_t>((c >= kEmpty ? 1 : 0) + (c >= kFull ? 1 : 0)); };
  for (int row = firstRow_; row <= lastRow_; ++row) {
    if (rowMax_[row] < 0) continue;
    float* cells = cells_.data() + static_cast<std::size_t>(row) * (width + 2);
    std::uint8_t* marks = touched_.data() + static_cast<std::size_t>(row) * blocks_;
    int start = std::max(0, rowMin_[row]);
    int stop = std::min(width + 2, rowMax_[row] + 1);
    rowMin_[row] = std::numeric_limits<int>::max();
    rowMax_[row] = -1;
    float sum = 0;
    int end = std::min(stop, width);
    // Blocks no line touched hold only zeros: their coverage is the running sum's.
    for (int block = start >> kBlockShift; block <= (stop - 1) >> kBlockShift; ++block) {
      int x0 = std::max(start, block << kBlockShift), x1 = std::min(stop, (block + 1) << kBlockShift);
      if (marks[block]) {
        marks[block] = 0;
        int covered = std::min(x1, end);
        for (int x = x0; x < covered; ++x) {
          sum += cells[x];
          cells[x] = 0;
          coverage[x] = foldCoverage(sum, rule);
          kinds[x] = kindOf(coverage[x]);
        }
        for (int x = std::max(x0, covered); x < x1; ++x) {
          sum += cells[x];
          cells[x] = 0;
        }
      } else {
        float c = foldCoverage(sum, rule);
        int covered = std::min(x1, end);
        for (int x = x0; x < covered; ++x) coverage[x] = c;
        if (x0 < covered) std::memset(kinds + x0, kindOf(c), static_cast<std::size_t>(covered - x0));
      }
    }
    // Alternate stretches of partial coverage and of whole pixels, each running to the
    // first pixel of another kind, found eight at a time.
    if (start < end) kinds[end] = 3;
    for (int x = start; x < end;) {
      const std::uint8_t kind = kinds[x];
      const std::uint64_t same = kind * 0x0101010101010101ull;
      int next = x + 1;
      for (;;) {
        std::uint64_t eight;
        std::memcpy(&eight, kinds + next, sizeof eight);
        if (std::uint64_t differ = eight ^ same) {
          // The first byte in memory that differs.
          if constexpr (std::endian::native == std::endian::little)
            next += std::countr_zero(differ) / 8;
          else
            next += std::countl_zero(differ) / 8;
          break;
        }
        next += 8;
      }
      if (kind == 2)
        sink.run(row + dy, x + dx, next - x, 1.0f);
      else if (kind == 1)
        sink.span(row + dy, x + dx, next - x, coverage + x);
      x = next;
    }
    float c = foldCoverage(sum, rule);
    if (c >= kEmpty && stop < width) sink.run(row + dy, stop + dx, width - stop, c >= kFull ? 1.0f : c);
  }
}

// Whether eight pixels' sample counts and steps are all zero.
inline bool quietEight(const std::uint16_t* counts, const int* steps) {
  std::uint64_t words[6];
  std::memcpy(words, counts, 16);
  std::memcpy(words + 2, steps, 32);
  return (words[0] | words[1] | words[2] | words[3] | words[4] | words[5]) == 0;
}

// Hands over pixels from..to-1 of a row whose samples (grid x grid per pixel) are counted in
// sampleCounts_ and sampleSteps_, as stretches of whole and of partial pixels, and clears them.
template <typename Sink>
void Rasterizer::emitSampledRow(int row, int grid, int touchedFrom, int touchedTo, Sink& sink) {
  const int full = grid * grid;
  const float perSample = 1.0f / static_cast<float>(full);
  float* coverage = rowCoverage_.data();
  std::uint16_t* counts = sampleCounts_.data();
  int* steps = sampleSteps_.data();
  int inner = 0;  // samples per pixel from the steps so far
  // Pixel x's count, its steps taken in and both cleared.
  auto take = [&](int x) {
    inner += steps[x];
    steps[x] = 0;
    int c = counts[x] + inner;
    counts[x] = 0;
    return c;
  };
  // Pixel x's count without taking it.
  auto peek = [&](int x) { return counts[x] + inner + steps[x]; };
  for (int x = touchedFrom; x < touchedTo;) {
    int c = take(x);
    if (c == 0) {
      ++x;
      continue;
    }
    int next = x + 1;
    if (c == full) {
      // Once the steps alone make the pixels whole, only a step or a partial count changes
      // that: stretches with neither are passed over, eight pixels at a time.
      while (next < touchedTo) {
        if (inner == full) {
          while (next + 8 <= touchedTo && quietEight(counts + next, steps + next)) next += 8;
          if (next == touchedTo) break;
          if ((counts[next] | steps[next]) == 0) {
            ++next;
            continue;
          }
        }
        if (peek(next) != full) break;
        take(next++);
      }
      sink.run(row, x, next - x, 1.0f);
    } else {
      coverage[0] = static_cast<float>(c) * perSample;
      for (int n; next < touchedTo && (n = peek(next)) != 0 && n != full; take(next++))
        coverage[next - x] = static_cast<float>(n) * perSample;
      sink.span(row, x, next - x, coverage);
    }
    x = next;
  }
}

// Counts the samples of sample columns x0..x1-1 in the row's counts: partial pixels at the
// ends, a step up and a step down around the whole ones between.
void Rasterizer::countSamples(int grid, int x0, int x1, int& touchedFrom, int& touchedTo) {
  int p0 = x0 / grid, p1 = (x1 - 1) / grid;
  touchedFrom = std::min(touchedFrom, p0);
  touchedTo = std::max(touchedTo, p1 + 1);
  if (p0 == p1) {
    sampleCounts_[p0] += static_cast<std::uint16_t>(x1 - x0);
    return;
  }
  sampleCounts_[p0] += static_cast<std::uint16_t>((p0 + 1) * grid - x0);
  sampleSteps_[p0 + 1] += grid;
  sampleSteps_[p1] -= grid;
  sampleCounts_[p1] += static_cast<std::uint16_t>(x1 - p1 * grid);
}

// Sample rows are y = (k + 0.5) / grid for k = 0, 1, ... in target pixels; within a
// sample row, sample x = (j + 0.5) / grid is inside when it lies in [left, right) of
// a span between two crossings whose winding says inside. The sink receives, for each
// target row, the share of its grid x grid samples inside.
template <typename Sink>
void Rasterizer::sample(IntRect clip, FillRule rule, int grid, Sink& sink) {
  int width = clip.x1 - clip.x0;
  if (width <= 0 || clip.y1 <= clip.y0) return;
  const double g = grid;
  // Working lists live in the rasterizer so that many small fills allocate nothing.
  std::vector<SampleSpan>& spans = sampleSpans_;
  spans.clear();
  double rowFrom = static_cast<double>(clip.y0) * grid, rowTo = static_cast<double>(clip.y1) * grid;
  for (const Line& line : lines_) {
    Point from = line.from;
    Point to = line.to;
    if (grid == 1) {
      from = snapToSubpixel(from);
      to = snapToSubpixel(to);
    }
    // Measured from the upper end whichever way the line runs, so that an edge two
    // fills share (each with its own direction) crosses at the very same x for both.
    bool down = from.y < to.y;
    const Point& a = down ? from : to;
    const Point& b = down ? to : from;
    double first = std::max(std::ceil(a.y * g - 0.5), rowFrom);
    double last = std::min(std::ceil(b.y * g - 0.5), rowTo);
    if (first < last) spans.push_back({static_cast<int>(first), static_cast<int>(last), a, b, down ? 1 : -1});
  }
  if (spans.empty()) return;
  std::sort(spans.begin(), spans.end(), [](const SampleSpan& a, const SampleSpan& b) { return a.first < b.first; });
  // The lines crossing the current sample row, kept in order of x at the last one:
  // lines keep their order from row to row but where they cross, so sorting again is
  // an insertion sort that rarely moves anything.
  std::vector<Crossing>& crossings = crossings_;
  crossings.clear();
  // Samples inside per pixel of the current target row, over [touchedFrom, touchedTo).
  if (grid > 1 && sampleCounts_.size() < static_cast<std::size_t>(width)) sampleCounts_.resize(width, 0);
  if (grid > 1 && sampleSteps_.size() < static_cast<std::size_t>(width) + 1) sampleSteps_.resize(width + 1, 0);
  if (grid > 1 && rowCoverage_.size() < static_cast<std::size_t>(width)) rowCoverage_.resize(width);
  int touchedFrom = width, touchedTo = 0;
  std::size_t next = 0;
  auto floorDiv = [grid](int v) { return v >= 0 ? v / grid : -((-v + grid - 1) / grid); };
  for (int k = floorDiv(spans.front().first) * grid; k < static_cast<int>(rowTo); ++k) {
    int row = floorDiv(k) - clip.y0;
    advanceCrossings(crossings, k, grid);
    for (; next < spans.size() && spans[next].first <= k; ++next) crossings.push_back(arrival<Crossing>(spans[next], k, grid));
    if (!crossings.empty()) {
      sortByX(crossings, crossings.size());
      int winding = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].dir;
        bool inside = rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
        if (!inside) continue;
        double left = (crossings[i].x - clip.x0) * g, right = (crossings[i + 1].x - clip.x0) * g;
        double limit = static_cast<double>(width) * grid;
        int x0 = static_cast<int>(std::clamp(std::ceil(left - 0.5), 0.0, limit));
        int x1 = static_cast<int>(std::clamp(std::ceil(right - 0.5), 0.0, limit));
        if (x1 <= x0) continue;
        if (grid == 1) {
          sink.run(row, x0, x1 - x0, 1.0f);
          continue;
        }
        countSamples(grid, x0, x1, touchedFrom, touchedTo);
      }
    }
    if (grid > 1 && floorDiv(k + 1) * grid == k + 1 && touchedFrom < touchedTo) {
      // The row's samples are all counted: hand over stretches of whole and partial pixels.
      emitSampledRow(row, grid, touchedFrom, touchedTo, sink);
      touchedFrom = width;
      touchedTo = 0;
    }
    if (crossings.empty() && next == spans.size() && touchedFrom >= touchedTo) break;
  }
}

void Rasterizer::fillOutlines(Bitmap& target, const std::vector<SolidPaint>& paints, FillRule rule, Quality quality,
                              IntRect clip) {
  std::size_t count = std::min(outlineStarts_.size(), paints.size());
  if (quality != Quality::High || count < 2) {
    // One outline after another, each through fill. Both line buffers keep their room
    // for the next fills.
    std::vector<Line>& all = outlineLines_;
    all.swap(lines_);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t end = i + 1 < outlineStarts_.size() ? outlineStarts_[i + 1] : all.size();
      lines_.assign(all.begin() + static_cast<std::ptrdiff_t>(outlineStarts_[i]), all.begin() + static_cast<std::ptrdiff_t>(end));
      fill(target, paints[i], rule, quality, clip);
    }
    all.clear();
    lines_.clear();
    outlineStarts_.clear();
    return;
  }
  // Every outline's lines sampled in one pass, row by row. Each sample takes the colour of
  // the outlines it lies inside, composited in their order, and a pixel is the mean of its
  // 4 x 4 samples laid over the target: outlines that share an edge cover its pixels
  // between them with nothing of the target showing through the seam.
  constexpr int grid = 4;
  const double g = grid;
  clip = clipTo(clip, target.width, target.height);
  int width = clip.x1 - clip.x0;
  double rowFrom = static_cast<double>(clip.y0) * grid, rowTo = static_cast<double>(clip.y1) * grid;
  // Each line as it will cross its first sample row, made ready here: where, and by how
  // much it moves on from row to row.
  std::vector<PendingCrossing>& pending = pending_;
  pending.clear();
  const double limit = static_cast<double>(width) * grid;
  // The first sample column at or right of x.
  auto column = [&](double x) {
    double v = std::clamp((x - clip.x0) * g - 0.5, -1.0, limit);
    int c = static_cast<int>(v);  // v is above -1: truncation is the floor, or the ceiling below 0
    return std::max(0, c + (c < v ? 1 : 0));
  };
  // The rows and columns where lines arrive, so that counting them costs what the outlines
  // cover and not what the clip does.
  int firstRow = std::numeric_limits<int>::max(), lastRow = 0;
  int firstColumn = std::numeric_limits<int>::max(), lastColumn = 0;
  for (std::size_t i = 0; i < count && width > 0; ++i) {
    if (paints[i].pixel == 0) continue;  // adds nothing to any sample
    std::size_t end = i + 1 < outlineStarts_.size() ? outlineStarts_[i + 1] : lines_.size();
    for (std::size_t l = outlineStarts_[i]; l < end; ++l) {
      const Point& from = lines_[l].from;
      const Point& to = lines_[l].to;
      bool down = from.y < to.y;
      const Point& a = down ? from : to;
      const Point& b = down ? to : from;
      double first = std::max(std::ceil(a.y * g - 0.5), rowFrom);
      double last = std::min(std::ceil(b.y * g - 0.5), rowTo);
      if (!(first < last)) continue;
      double x = crossingAt(a, b, (first + 0.5) / g);
      const int row = static_cast<int>(first), at = column(x);
      firstRow = std::min(firstRow, row);
      lastRow = std::max(lastRow, row);
      firstColumn = std::min(firstColumn, at);
      lastColumn = std::max(lastColumn, at);
      pending.push_back({x, stepPerRow(a, b, grid), row, at, static_cast<int>(last), static_cast<int>(2 * i) + (down ? 1 : 0)});
    }
  }
  lines_.clear();
  outlineStarts_.clear();
  if (pending.empty()) return;
  {
    // In order of their first sample row and, within a row, of the sample column where
    // they arrive: by counting twice, columns first. Rows and columns are few beside the lines.
    const int rows = lastRow - firstRow + 1, columns = lastColumn - firstColumn + 1;
    std::vector<std::size_t>& rowStarts = outlineRowStarts_;
    std::vector<std::size_t>& columnStarts = outlineColumnStarts_;
    rowStarts.assign(static_cast<std::size_t>(rows) + 1, 0);
    columnStarts.assign(static_cast<std::size_t>(columns) + 1, 0);
    for (const PendingCrossing& p : pending) {
      ++rowStarts[static_cast<std::size_t>(p.first - firstRow) + 1];
      ++columnStarts[static_cast<std::size_t>(p.column - firstColumn) + 1];
    }
    for (int c = 0; c < columns; ++c) columnStarts[c + 1] += columnStarts[c];
    for (int r = 0; r < rows; ++r) rowStarts[r + 1] += rowStarts[r];
    sortedPending_.resize(pending.size());
    for (const PendingCrossing& p : pending) sortedPending_[columnStarts[p.column - firstColumn]++] = p;
    for (const PendingCrossing& p : sortedPending_) pending[rowStarts[p.first - firstRow]++] = p;
  }
  // Colours in four 16-bit lanes (alpha, red, green, blue), so that a pixel's 16 samples
  // add up in one integer.
  outlineLanes_.resize(count);
  for (std::size_t i = 0; i < count; ++i) outlineLanes_[i] = widenPixel(paints[i].pixel);
  if (laneSums_.size() < static_cast<std::size_t>(width) + 1) {
    laneSums_.assign(static_cast<std::size_t>(width) + 1, 0);
    laneSteps_.assign(static_cast<std::size_t>(width) + 1, 0);
  }
  std::uint64_t* sums = laneSums_.data();
  std::uint64_t* steps = laneSteps_.data();
  outlineWinding_.assign(count, 0);
  std::vector<OutlineCrossing>& crossings = outlineCrossings_;
  crossings.clear();
  std::size_t next = 0;
  int touchedFrom = width, touchedTo = 0;
  // The samples of sample columns x0..x1-1 (x0 < x1) of the current sample row take colour:
  // as if every pixel from the one holding x0 on took it whole (a step up there), less the
  // samples of that pixel left of x0, and the same taken away again from the pixel holding x1.
  // A stretch that ends in the pixel where the next begins so makes one pixel to look at, not
  // two. Lanes wrap around below zero and come right again in the row's sum.
  auto addSamples = [&](int x0, int x1, std::uint64_t colour) {
    int p0 = x0 / grid, p1 = x1 / grid;
    touchedFrom = std::min(touchedFrom, p0);
    steps[p0] += colour * grid;
    sums[p0] -= colour * static_cast<std::uint64_t>(x0 - p0 * grid);
    if (p1 < width) {
      touchedTo = std::max(touchedTo, p1 + 1);
      steps[p1] -= colour * grid;
      sums[p1] += colour * static_cast<std::uint64_t>(x1 - p1 * grid);
    } else {
      touchedTo = width;
    }
  };
  // How many outlines a sample lies inside at the current point of the row, and the sum of
  // their numbers: while there is one, that is the one. A sample lies inside one outline at
  // most but where outlines overlap; only while it lies inside two or more are they listed,
  // in inside[0..insideCount).
  std::vector<int>& inside = insideOutlines_;
  inside.resize(count);
  std::size_t insideCount = 0;
  std::ptrdiff_t ownerSum = 0;
  // The colour of a sample inside two or more of them: their paints laid over one another.
  auto layeredColour = [&]() -> std::uint64_t {
    layered_.assign(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(insideCount));
    std::sort(layered_.begin(), layered_.end());
    std::uint32_t pixel = 0;
    for (int owner : layered_) pixel = over(pixel, paints[static_cast<std::size_t>(owner)].pixel);
    return widenPixel(pixel);
  };
  // Along a sample row, the set of outlines a sample lies inside changes only where one of
  // them is entered or left; between such crossings every sample has one colour, worked out
  // only for stretches that hold samples.
  std::uint64_t colour = 0;
  bool stale = false;
  int from = 0;  // the sample column where the current stretch begins
  int* winding = outlineWinding_.data();
  auto insideOf = [&](int owner) { return rule == FillRule::NonZero ? winding[owner] != 0 : (winding[owner] & 1) != 0; };
  auto cross = [&](int side, int x) __attribute__((always_inline)) {
    int owner = side >> 1;
    bool was = insideOf(owner);
    winding[owner] += (side & 1) ? 1 : -1;
    bool is = insideOf(owner);
    if (was == is) return;
    if (insideCount != 0 && x > from) {
      if (stale) colour = insideCount == 1 ? outlineLanes_[static_cast<std::size_t>(ownerSum)] : layeredColour();
      stale = false;
      addSamples(from, x, colour);
    }
    from = x;
    stale = true;
    // Whether a crossing enters or leaves is as good as random: counted in arithmetic, not
    // by a branch.
    std::size_t before = insideCount;
    std::ptrdiff_t entered = is ? 1 : 0;
    insideCount = before + static_cast<std::size_t>(2 * entered - 1);
    ownerSum += (2 * entered - 1) * owner;
    if (before >= 2 || insideCount >= 2) {
      if (before == 1) {
        inside[0] = static_cast<int>(ownerSum - owner);
        inside[1] = owner;
      } else if (entered) {
        inside[before] = owner;
      } else {
        std::size_t i = 0;
        while (inside[i] != owner) ++i;
        inside[i] = inside[insideCount];
      }
    }
  };
  for (int k = pending.front().first / grid * grid; k < static_cast<int>(rowTo); ++k) {
    int row = k / grid - clip.y0;
    stepCrossings(crossings, k, [&](OutlineCrossing& c) { c.column = column(c.x); });
    // Only the order of their sample columns counts (crossings in one column may lie in any
    // order: no sample lies between them). The lines already there keep it but where they
    // cross, and are sorted again by insertion; the lines arriving come in order of it and
    // are merged in.
    sortBy(crossings, crossings.size(), [](const OutlineCrossing& c) { return c.column; });
    if (next < pending.size() && pending[next].first <= k) {
      std::vector<OutlineCrossing>& merged = mergedCrossings_;
      merged.clear();
      std::size_t kept = 0, keptCount = crossings.size();
      int keptColumn = keptCount > 0 ? crossings[0].column : std::numeric_limits<int>::max();
      std::size_t columnArrivals = 0;  // where this column's arrivals begin in merged
      int arrivalColumn = -1;
      for (; next < pending.size() && pending[next].first <= k; ++next) {
        const PendingCrossing& p = pending[next];
        while (keptColumn <= p.column) {
          merged.push_back(crossings[kept++]);
          keptColumn = kept < keptCount ? crossings[kept].column : std::numeric_limits<int>::max();
        }
        if (p.column != arrivalColumn) {
          arrivalColumn = p.column;
          columnArrivals = merged.size();
        }
        // An edge two outlines share (the same line in both, whichever way each runs) is
        // one crossing from here on, crossed by both at once.
        bool twinned = false;
        for (std::size_t i = columnArrivals; i < merged.size(); ++i) {
          OutlineCrossing& other = merged[i];
          if (other.twin < 0 && other.x == p.x && other.step == p.step && other.last == p.last) {
            other.twin = p.side;
            twinned = true;
            break;
          }
        }
        if (!twinned) merged.push_back({p.x, p.step, p.last, p.side, -1, p.column});
      }
      merged.insert(merged.end(), crossings.begin() + static_cast<std::ptrdiff_t>(kept), crossings.end());
      crossings.swap(merged);
    }
    if (!crossings.empty()) {
      for (const OutlineCrossing& c : crossings) {
        if (c.twin < 0) {
          cross(c.side, c.column);
        } else {
          // The outline being left first, so that a sample is not inside both for a moment.
          // Swapped in arithmetic, as a branch here would be as good as random.
          int swap = (c.side ^ c.twin) & -static_cast<int>(!insideOf(c.side >> 1));
          cross(c.side ^ swap, c.column);
          cross(c.twin ^ swap, c.column);
        }
      }
      // Outlines cut off by the clip or by the line limit may leave a winding behind.
      for (const OutlineCrossing& c : crossings) {
        winding[c.side >> 1] = 0;
        if (c.twin >= 0) winding[c.twin >> 1] = 0;
      }
      insideCount = 0;
      ownerSum = 0;
      stale = true;
    }
    if ((k + 1) % grid == 0 && touchedFrom < touchedTo) {
      // The target row's samples are all in: each touched pixel is their mean laid over it.
      // The whole pixels' sum runs along the row by its steps, and each pixel adds its own
      // part; every pixel goes the same way, with no branch on where stretches end.
      std::uint32_t* dst = &target.at(clip.x0, clip.y0 + row);
      auto lay = [dst](int x, std::uint32_t pixel) {
        if (pixel >> 24 == 255)
          dst[x] = pixel;
        else if (pixel != 0)
          dst[x] = over(dst[x], pixel);
      };
      std::uint64_t whole = 0;
      if (mask_) {
        const std::uint8_t* mask = mask_ + static_cast<std::size_t>(clip.y0 + row) * maskStride_ + clip.x0;
        for (int x = touchedFrom; x < touchedTo; ++x) {
          whole += steps[x];
          std::uint32_t pixel = scalePixel(meanOfSamples(whole + sums[x]), mask[x]);
          steps[x] = sums[x] = 0;
          lay(x, pixel);
        }
      } else {
        int x = touchedFrom;
#if defined(__SSE2__) && defined(__x86_64__)
        // Two pixels at a time, stored together when both are opaque.
        for (; x + 2 <= touchedTo; x += 2) {
          std::uint64_t first = whole + steps[x];
          whole = first + steps[x + 1];
          __m128i both = _mm_add_epi64(_mm_set_epi64x(static_cast<long long>(whole), static_cast<long long>(first)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x)));
          auto pixels = static_cast<std::uint64_t>(_mm_cvtsi128_si64(meansOfSamples(both)));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + x), _mm_setzero_si128());
          _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), _mm_setzero_si128());
          constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
          if ((pixels & kAlphas) == kAlphas) {
            std::memcpy(dst + x, &pixels, sizeof pixels);
            continue;
          }
          lay(x, static_cast<std::uint32_t>(pixels));
          lay(x + 1, static_cast<std::uint32_t>(pixels >> 32));
        }
#endif
        for (; x < touchedTo; ++x) {
          whole += steps[x];
          std::uint32_t pixel = meanOfSamples(whole + sums[x]);
          steps[x] = sums[x] = 0;
          lay(x, pixel);
        }
      }
      touchedFrom = width;
      touchedTo = 0;
    }
    if (crossings.empty() && next == pending.size() && touchedFrom >= touchedTo) break;
  }
}

template <typename Sink>
void Rasterizer::rasterize(IntRect clip, FillRule rule, bool antialias, Sink&& sink) {
  if (!antialias)
    sample(clip, rule, 1, sink);
  else if (supersample_)
    sample(clip, rule, 4, sink);
  else
    accumulate(clip, rule, sink);
  lines_.clear();
}

template <typename Paint>
void Rasterizer::paint(Bitmap& target, const Paint& paint, FillRule rule, bool antialias, IntRect clip) {
  clip = clipTo(clip, target.width, target.height);
  std::size_t width = static_cast<std::size_t>(clip.x1 - clip.x0);
  if (shaded_.size() < width) shaded_.resize(width);
  if (spanCoverage_.size() < width) spanCoverage_.resize(width);
  Painter<Paint> painter(target, paint, clip, mask_, maskStride_, shaded_.data(), spanCoverage_.data());
  if constexpr (std::is_same_v<Paint, Gradient>) {
    // A gradient over many pixels is shaded from its expanded table, built once here.
    if (paint.interpolation == Gradient::Interpolation::Normal && !lines_.empty()) {
      auto [minX, minY, maxX, maxY] = lineBounds();
      double w = std::min<double>(maxX, clip.x1) - std::max<double>(minX, clip.x0);
      double h = std::min<double>(maxY, clip.y1) - std::max<double>(minY, clip.y0);
      if (w > 0 && h > 0 && w * h > 4.0 * Gradient::kExpandedSize) {
        expanded_.resize(Gradient::kExpandedSize);
        paint.expand(expanded_.data());
        painter.expanded_ = expanded_.data();
      }
    }
  }
  rasterize(clip, rule, antialias, painter);
}

void Rasterizer::fill(Bitmap& target, Color color, FillRule rule, bool antialias, IntRect clip) {
  fill(target, SolidPaint(color), rule, antialias, clip);
}

void Rasterizer::fill(Bitmap& target, const SolidPaint& solid, FillRule rule, bool antialias, IntRect clip) {
  if (solid.pixel == 0) {
    lines_.clear();
    return;
  }
  paint(target, solid, rule, antialias, clip);
}

void Rasterizer::fill(Bitmap& target, const Gradient& gradient, FillRule rule, bool antialias, IntRect clip) {
  paint(target, gradient, rule, antialias, clip);
}

void Rasterizer::fill(Bitmap& target, const BitmapPaint& bitmap, FillRule rule, bool antialias, IntRect clip) {
  paint(target, bitmap, rule, antialias, clip);
}

std::vector<float> Rasterizer::coverage(IntRect clip, FillRule rule, bool antialias) {
  std::vector<float> result;
  coverage(clip, rule, antialias, result);
  return result;
}

void Rasterizer::coverage(IntRect clip, FillRule rule, bool antialias, std::vector<float>& out) {
  int width = std::max(0, clip.x1 - clip.x0), height = std::max(0, clip.y1 - clip.y0);
  out.assign(static_cast<std::size_t>(width) * height, 0.0f);
  rasterize(clip, rule, antialias, CoverageSink{out, width});
}

}  // namespace gfx
