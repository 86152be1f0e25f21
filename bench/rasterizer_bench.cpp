// Command line: rasterizer_bench [SECONDS] — times the signed-area rasterizer against an
// edge-flag one on the same scene, and prints how far their coverage differs.
//
// The edge-flag rasterizer here exists only to be measured: 16 sub-scanlines per
// pixel row, each shifted sideways by its own offset (an n-rooks pattern), where
// every edge crossing toggles one bit of a 16-bit mask; a running XOR along the row
// gives the samples inside, and their count the coverage. It fills by even-odd.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <random>
#include <vector>

#include "gfx/rasterizer.h"

namespace {

// Draws one scene of discs and stars with the library's area rasterizer and with a sampling one
// defined here, and compares speed and coverage. The shapes are flattened once, so both sides get
// the same line segments and flattening is not timed. Each side collects a shape's edges, then a
// fill turns them into pixels and the next shape follows. After the timed runs, both give their
// coverage for each shape again and the differences are summed.
constexpr int kSamples = 16;

class EdgeFlagRasterizer {
 public:
  // Direction and order of the lines do not matter, but a shape's lines must form closed outlines;
  // otherwise a sub-scanline could cross an odd number of edges and stay inside to the end of the
  // range.
  void addLine(gfx::Point a, gfx::Point b) { lines_.push_back({a, b}); }

  template <typename Sink>
  void fill(int width, int height, Sink&& sink) {
    // The masks are zeroed here only when the buffer grows; otherwise the fill relies on the
    // previous one having cleared each cell it touched. The extra cell per row takes crossings at
    // or beyond the right edge.
    if (masks_.size() < static_cast<std::size_t>(width + 1) * height) masks_.assign(static_cast<std::size_t>(width + 1) * height, 0);
    int minRow = height, maxRow = -1;
    rowMin_.assign(height, width + 1);
    rowMax_.assign(height, -1);
    for (const auto& [a0, b0] : lines_) {
      gfx::Point a = a0, b = b0;
      // A horizontal line crosses no sub-scanline, and its slope below would divide by zero.
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      double dxdy = (b.x - a.x) / (b.y - a.y);
      // Sub-scanline k sits at y = (k + 0.5) / 16.
      int first = std::max(0, static_cast<int>(std::ceil(a.y * kSamples - 0.5)));
      // The range is half open, so a vertex shared by two lines is counted once. A line from y = 1
      // to y = 2 covers k = 16 to 31. The limits also cut off what lies above or below the
      // picture.
      int last = std::min(height * kSamples, static_cast<int>(std::ceil(b.y * kSamples - 0.5)));
      for (int k = first; k < last; ++k) {
        double y = (k + 0.5) / kSamples;
        int sample = k % kSamples;
        double x = a.x + (y - a.y) * dxdy + offset(sample);
        // A crossing left of the picture goes to cell 0 rather than being dropped, so the pixels
        // to its right still count as inside.
        int cell = std::clamp(static_cast<int>(std::floor(x + 0.5)), 0, width);
        int row = k / kSamples;
        // XOR makes two crossings of one sample in the same cell cancel, which is the even-odd
        // rule.
        masks_[static_cast<std::size_t>(row) * (width + 1) + cell] ^= static_cast<std::uint16_t>(1u << sample);
        rowMin_[row] = std::min(rowMin_[row], cell);
        rowMax_[row] = std::max(rowMax_[row], cell);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
      }
    }
    for (int row = minRow; row <= maxRow; ++row) {
      std::uint16_t* cells = masks_.data() + static_cast<std::size_t>(row) * (width + 1);
      if (rowMax_[row] < 0) continue;
      // Past the last crossing every sample is outside again.
      std::uint16_t mask = 0;
      for (int x = rowMin_[row]; x <= rowMax_[row]; ++x) {
        mask ^= cells[x];
        // Clearing while reading leaves the buffer zero for the next fill. With crossings in cells
        // 3 and 7, a sample's bit is set for pixels 3 to 6.
        cells[x] = 0;
        if (mask && x < width) sink(row, x, std::popcount(mask) / static_cast<float>(kSamples));
      }
    }
    lines_.clear();
  }

 private:
  // 11 and 16 share no factor, so the 16 samples get 16 different offsets, from -0.46875 to
  // 0.46875: sample 0 gets -0.46875, sample 1 gets 0.21875.
  static double offset(int sample) { return ((sample * 11) % kSamples + 0.5) / kSamples - 0.5; }

  std::vector<std::pair<gfx::Point, gfx::Point>> lines_;
  std::vector<std::uint16_t> masks_;
  std::vector<int> rowMin_, rowMax_;
};

struct Shape {
  std::vector<std::vector<gfx::Point>> runs;
  gfx::Color color;
};

// Discs and stars of many sizes over a 1920 x 1080 picture, like a busy movie frame.
std::vector<Shape> scene(int width, int height) {
  // The fixed seed gives the same scene on each run, so results can be compared.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Shape> shapes;
  for (int i = 0; i < 60; ++i) {
    gfx::Path path;
    double cx = unit(random) * width, cy = unit(random) * height, r = 10 + unit(random) * 300;
    // Even i gives a disc. Odd i gives a star of 6 or 8 points, since i % 4 is then 1 or 3.
    int points = i % 2 ? 5 + i % 4 : 0;
    if (points == 0) {
      double half = std::acos(-1.0) / 8, reach = r / std::cos(half);
      path.moveTo({cx + r, cy});
      for (int k = 1; k <= 8; ++k)
        path.quadTo({cx + reach * std::cos((2 * k - 1) * half), cy + reach * std::sin((2 * k - 1) * half)},
                    {cx + r * std::cos(2 * k * half), cy + r * std::sin(2 * k * half)});
    } else {
      path.moveTo({cx, cy - r});
      for (int k = 1; k <= 2 * points; ++k) {
        // Odd steps lie on the inner radius, even ones on the outer; the last step, k = 2 *
        // points, is a full turn and closes the star.
        double angle = -std::acos(-1.0) / 2 + k * std::acos(-1.0) / points, radius = k % 2 ? r * 0.45 : r;
        path.lineTo({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
      }
    }
    shapes.push_back({gfx::flatten(path, {}, 0.1),
                      {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random()), 255}});
  }
  return shapes;
}

// Whole frames are run, and the rate uses the time really spent: 7 frames in 2.1 s give 3.3 even
// if 2 s were asked for. seconds must be above zero, or no frame runs and the result is 0 / 0.
template <typename Draw>
double framesPerSecond(double seconds, Draw&& draw) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int frames = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    draw();
    ++frames;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return frames / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (!(seconds > 0)) seconds = 2.0;
  const int width = 1920, height = 1080;
  auto shapes = scene(width, height);
  gfx::Bitmap bitmap(width, height);
  gfx::Rasterizer area;
  EdgeFlagRasterizer flags;

  double areaRate = framesPerSecond(seconds, [&] {
    bitmap.fill(0xFFC1C1C1);
    for (const Shape& s : shapes) {
      for (const auto& run : s.runs) area.addPolyline(run);
      area.fill(bitmap, s.color, gfx::FillRule::EvenOdd, true, {0, 0, width, height});
    }
  });
  double flagRate = framesPerSecond(seconds, [&] {
    bitmap.fill(0xFFC1C1C1);
    for (const Shape& s : shapes) {
      for (const auto& run : s.runs)
        for (std::size_t i = 1; i < run.size(); ++i) flags.addLine(run[i - 1], run[i]);
      flags.fill(width, height, [&](int row, int x, float c) {
        auto alpha = static_cast<std::uint32_t>(c * 255 + 0.5f);
        std::uint32_t& p = bitmap.at(x, row);
        auto mix = [alpha](std::uint32_t d, std::uint32_t s) { return (d * (255 - alpha) + s * alpha + 127) / 255; };
        p = 0xFF000000u | (mix((p >> 16) & 0xFF, s.color.r) << 16) | (mix((p >> 8) & 0xFF, s.color.g) << 8) |
            mix(p & 0xFF, s.color.b);
      });
    }
  });

  // How far the two disagree, pixel by pixel, on one shape's coverage.
  double worst = 0, sum = 0;
  std::size_t count = 0;
  for (const Shape& s : shapes) {
    for (const auto& run : s.runs) area.addPolyline(run);
    auto exact = area.coverage({0, 0, width, height}, gfx::FillRule::EvenOdd, true);
    // The fill reports no pixel with zero coverage, so the array must start at zero.
    std::vector<float> sampled(exact.size(), 0.0f);
    for (const auto& run : s.runs)
      for (std::size_t i = 1; i < run.size(); ++i) flags.addLine(run[i - 1], run[i]);
    flags.fill(width, height, [&](int row, int x, float c) { sampled[static_cast<std::size_t>(row) * width + x] = c; });
    for (std::size_t i = 0; i < exact.size(); ++i) {
      // Pixels that both leave empty are skipped, or the large untouched area would pull the mean
      // towards zero.
      if (exact[i] == 0 && sampled[i] == 0) continue;
      double d = std::fabs(exact[i] - sampled[i]);
      worst = std::max(worst, d);
      sum += d;
      ++count;
    }
  }

  std::cout << std::fixed << std::setprecision(1) << "scene: " << shapes.size() << " shapes over " << width << "x"
            << height << "\n"
            << "signed-area accumulation: " << areaRate << " frames/s\n"
            << "edge flags, 16 samples:   " << flagRate << " frames/s\n"
            << std::setprecision(4) << "coverage difference on touched pixels: mean " << (count ? sum / count : 0)
            << ", worst " << worst << "\n";
  return 0;
}
