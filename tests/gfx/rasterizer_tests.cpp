#include "gfx/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "gfx/stroke.h"

namespace {

// A rectangle's outline, clockwise on screen, or anticlockwise when reverse.
void rect(gfx::Rasterizer& r, double x0, double y0, double x1, double y1, bool reverse = false) {
  std::vector<gfx::Point> points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  if (reverse) std::reverse(points.begin(), points.end());
  r.addPolyline(points);
}

double total(const std::vector<float>& coverage) { return std::accumulate(coverage.begin(), coverage.end(), 0.0); }

}  // namespace

TEST(Rasterizer, HalfPixelEdgeGivesHalfCoverage) {
  gfx::Rasterizer r;
  rect(r, 0, 0, 2.5, 2);
  auto c = r.coverage({0, 0, 4, 2}, gfx::FillRule::NonZero, true);
  std::vector<float> expected = {1, 1, 0.5f, 0, 1, 1, 0.5f, 0};
  ASSERT_EQ(c.size(), expected.size());
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], expected[i], 1e-5) << i;
}

TEST(Rasterizer, HalfPixelHorizontalEdge) {
  gfx::Rasterizer r;
  rect(r, 0, 0.25, 1, 1.75);
  auto c = r.coverage({0, 0, 1, 2}, gfx::FillRule::NonZero, true);
  EXPECT_NEAR(c[0], 0.75, 1e-5);
  EXPECT_NEAR(c[1], 0.75, 1e-5);
}

TEST(Rasterizer, AreasAreExact) {
  struct Case {
    const char* name;
    double angle;
  };
  for (Case k : {Case{"axis aligned", 0.0}, Case{"rotated 30 degrees", 30.0}, Case{"rotated 45 degrees", 45.0}}) {
    gfx::Rasterizer r;
    gfx::Path square;
    square.moveTo({-2.25, -1.25});
    square.lineTo({2.25, -1.25});
    square.lineTo({2.25, 1.25});
    square.lineTo({-2.25, 1.25});
    square.lineTo({-2.25, -1.25});
    gfx::Matrix m = gfx::Matrix::translate(8.3, 7.7) * gfx::Matrix::rotate(k.angle * std::acos(-1.0) / 180);
    r.addPath(square, m);
    auto c = r.coverage({0, 0, 16, 16}, gfx::FillRule::NonZero, true);
    EXPECT_NEAR(total(c), 4.5 * 2.5, 1e-3) << k.name;
    for (float v : c) EXPECT_LE(v, 1.0f + 1e-5f) << k.name;
  }
}

TEST(Rasterizer, NestedOutlinesByRule) {
  struct Case {
    const char* name;
    bool innerReversed;
    gfx::FillRule rule;
    float inner;
  };
  Case cases[] = {
      {"same direction, non-zero", false, gfx::FillRule::NonZero, 1},
      {"same direction, even-odd", false, gfx::FillRule::EvenOdd, 0},
      {"opposite direction, non-zero", true, gfx::FillRule::NonZero, 0},
      {"opposite direction, even-odd", true, gfx::FillRule::EvenOdd, 0},
  };
  for (bool antialias : {true, false}) {
    for (const Case& k : cases) {
      gfx::Rasterizer r;
      rect(r, 0, 0, 8, 8);
      rect(r, 2, 2, 6, 6, k.innerReversed);
      auto c = r.coverage({0, 0, 8, 8}, k.rule, antialias);
      EXPECT_NEAR(c[4 * 8 + 4], k.inner, 1e-5) << k.name << (antialias ? "" : " (aliased)");
      EXPECT_NEAR(c[1 * 8 + 1], 1, 1e-5) << k.name << (antialias ? "" : " (aliased)");
    }
  }
}

TEST(Rasterizer, CurveAreaWithinTolerance) {
  // A parabolic segment: two thirds of the triangle of its ends and control point.
  // Flattening may cut inside the curve by at most the tolerance along its length.
  double exact = 2.0 / 3.0 * (0.5 * 10 * 10);
  for (double tolerance : {0.2, 0.05, 0.01}) {
    gfx::Rasterizer r;
    gfx::Path path;
    path.moveTo({2, 12});
    path.quadTo({7, 2}, {12, 12});
    path.lineTo({2, 12});
    r.addPath(path, {}, tolerance);
    auto c = r.coverage({0, 0, 16, 16}, gfx::FillRule::NonZero, true);
    EXPECT_LE(total(c), exact + 1e-3) << tolerance;
    EXPECT_GE(total(c), exact - tolerance * 10) << tolerance;
  }
}

TEST(Rasterizer, AliasedModeLandsEdgesOnPixelCentres) {
  struct Case {
    double left, right;
    std::vector<float> row;
  };
  Case cases[] = {
      {0.5, 2.5, {1, 1, 0, 0}},
      {0.4, 2.6, {1, 1, 1, 0}},
      {0.6, 2.4, {0, 1, 0, 0}},
      {1.0, 3.0, {0, 1, 1, 0}},
  };
  for (const Case& k : cases) {
    gfx::Rasterizer r;
    rect(r, k.left, 0, k.right, 1);
    auto c = r.coverage({0, 0, 4, 1}, gfx::FillRule::NonZero, false);
    EXPECT_EQ(c, k.row) << k.left << ".." << k.right;
  }
}

TEST(Rasterizer, AliasedModeDecidesCentreTiesByTheRuleNotByRoundingErrors) {
  // Edges meant to pass through pixel centres, as a chain of matrices delivers them:
  // off by a rounding error to either side. A left or top edge on a centre takes the
  // pixel, a right or bottom one leaves it. Edges a little more off the centre (1/128
  // pixel) are real positions and decide by where they are.
  constexpr double kError = 1e-12, kSmall = 1.0 / 128;
  struct Case {
    double offset;
    std::vector<float> column;  // pixels 0..4 of column 2, which the edges' x range holds
    std::vector<float> row;     // pixels 0..4 of row 2
  };
  Case cases[] = {
      {0, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}},
      {-kError, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}},
      {kError, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}},
      {kSmall, {0, 0, 1, 1, 0}, {0, 0, 1, 1, 0}},
      {-kSmall, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}},
  };
  for (const Case& k : cases) {
    gfx::Rasterizer r;
    // Left and top edges through the centres of pixel 1, right and bottom ones through those of pixel 3.
    rect(r, 1.5 + k.offset, 1.5 + k.offset, 3.5 + k.offset, 3.5 + k.offset);
    auto c = r.coverage({0, 0, 5, 5}, gfx::FillRule::NonZero, false);
    std::vector<float> column, row;
    for (int i = 0; i < 5; ++i) {
      column.push_back(c[i * 5 + 2]);
      row.push_back(c[2 * 5 + i]);
    }
    EXPECT_EQ(column, k.column) << "offset " << k.offset;
    EXPECT_EQ(row, k.row) << "offset " << k.offset;
  }
}

TEST(Rasterizer, SupersampledModeCountsFourByFourSamples) {
  // Samples sit at 1/8, 3/8, 5/8 and 7/8 of a pixel each way: coverage is the share
  // of them inside, not the area, and it is the same from a fill as from coverage().
  struct Case {
    double x0, y0, x1, y1;
    std::vector<float> row;  // pixels 0..3 of row 0
  };
  Case cases[] = {
      {0, 0, 2.95, 1, {1, 1, 1, 0}},             // 0.95 into pixel 2: all four columns
      {0.3, 0, 4, 1, {0.75f, 1, 1, 1}},          // three columns of pixel 0
      {0, 0.2, 4, 1, {0.75f, 0.75f, 0.75f, 0.75f}},  // three rows
      {1.15, 0.1, 1.3, 0.9, {0, 0, 0, 0}},        // between sample columns: nothing
      {0.5, 0.5, 1.5, 1, {0.25f, 0.25f, 0, 0}},  // two by two samples over two pixels
  };
  for (const Case& k : cases) {
    gfx::Rasterizer r;
    r.setSupersampling(true);
    rect(r, k.x0, k.y0, k.x1, k.y1);
    auto c = r.coverage({0, 0, 4, 1}, gfx::FillRule::NonZero, true);
    EXPECT_EQ(c, k.row) << k.x0 << "," << k.y0 << ".." << k.x1 << "," << k.y1;
    gfx::Bitmap target(4, 1, 0);
    rect(r, k.x0, k.y0, k.x1, k.y1);
    r.fill(target, gfx::SolidPaint({255, 255, 255, 255}), gfx::FillRule::NonZero, gfx::Quality::High, {0, 0, 4, 1});
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.at(x, 0) >> 24, static_cast<std::uint32_t>(k.row[x] * 255 + 0.5f)) << x;
  }
  // A ring (even-odd, and two opposite windings under non-zero) over several rows
  // covers the same samples either way, and off the grid nothing leaks outside.
  for (gfx::FillRule rule : {gfx::FillRule::EvenOdd, gfx::FillRule::NonZero}) {
    gfx::Rasterizer r;
    r.setSupersampling(true);
    r.addPolyline({{0.5, 0.5}, {7.5, 0.5}, {7.5, 7.5}, {0.5, 7.5}, {0.5, 0.5}});
    r.addPolyline({{2.5, 2.5}, {2.5, 5.5}, {5.5, 5.5}, {5.5, 2.5}, {2.5, 2.5}});
    auto c = r.coverage({0, 0, 8, 8}, rule, true);
    EXPECT_EQ(c[0], 0.25f);
    EXPECT_EQ(c[1 * 8 + 1], 1.0f);
    EXPECT_EQ(c[2 * 8 + 2], 0.75f);  // the hole takes 2 x 2 of its samples
    EXPECT_EQ(c[4 * 8 + 4], 0.0f);
    EXPECT_EQ(c[7 * 8 + 7], 0.25f);
  }
}

TEST(Rasterizer, SupersampledCoverageIsTheShareOfSamplesInside) {
  // Random outlines that cross themselves and each other and reach past every side of
  // an offset clip: each pixel's coverage must be the share of its 4 x 4 samples that
  // the rule puts inside, counted here sample by sample from every line. One rasterizer
  // fills them all, so that nothing one fill leaves behind can hide.
  gfx::Rasterizer r;
  r.setSupersampling(true);
  std::uint32_t seed = 12345;
  auto random = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (seed >> 8) / double(1 << 24);
  };
  const gfx::IntRect clip{3, 2, 43, 32};
  for (int round = 0; round < 12; ++round) {
    std::vector<std::vector<gfx::Point>> outlines;
    for (int o = 0, count = 1 + round % 4; o < count; ++o) {
      std::vector<gfx::Point> points;
      for (int v = 0, n = 3 + (round * 7 + o * 5) % 18; v < n; ++v) points.push_back({random(-8, 52), random(-6, 40)});
      points.push_back(points.front());
      outlines.push_back(points);
    }
    for (gfx::FillRule rule : {gfx::FillRule::EvenOdd, gfx::FillRule::NonZero}) {
      for (const auto& points : outlines) r.addPolyline(points);
      auto coverage = r.coverage(clip, rule, true);
      int width = clip.x1 - clip.x0, wrong = 0;
      for (int py = clip.y0; py < clip.y1; ++py) {
        for (int px = clip.x0; px < clip.x1; ++px) {
          int inside = 0;
          for (int k = 0; k < 16; ++k) {
            double sx = px + (k % 4 + 0.5) / 4, sy = py + (k / 4 + 0.5) / 4;
            int winding = 0;
            for (const auto& points : outlines) {
              for (std::size_t i = 1; i < points.size(); ++i) {
                gfx::Point a = points[i - 1], b = points[i];
                int dir = a.y < b.y ? 1 : -1;
                if (dir < 0) std::swap(a, b);
                if (!(a.y <= sy && sy < b.y)) continue;
                if (a.x + (b.x - a.x) * ((sy - a.y) / (b.y - a.y)) <= sx) winding += dir;
              }
            }
            inside += rule == gfx::FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
          }
          float got = coverage[static_cast<std::size_t>(py - clip.y0) * width + (px - clip.x0)];
          if (got != inside / 16.0f && ++wrong <= 5)
            ADD_FAILURE() << "round " << round << " rule " << static_cast<int>(rule) << " pixel " << px << "," << py
                          << ": " << got << " instead of " << inside << "/16";
        }
      }
      EXPECT_EQ(wrong, 0) << "round " << round << " rule " << static_cast<int>(rule);
    }
  }
}

TEST(Rasterizer, WideFillsWithHolesCoverEachPixelByItsShare) {
  // Rows hundreds of pixels long, whole and empty for long stretches between holes and
  // partial rows at the fractional top and bottom edges: each pixel's coverage, by exact
  // area and by 4 x 4 samples, must be its share of the rectangles (holes subtract).
  struct Box {
    double x0, y0, x1, y1;
    bool hole;
  };
  const std::vector<Box> boxes = {{2.25, 1.5, 290.75, 9.5, false},   {40.5, 3.25, 200.25, 7.75, true},
                                  {217.1, 2.6, 225.9, 8.2, true},    {10.2, 10.75, 140.6, 13.25, false},
                                  {160.0, 10.5, 288.0, 12.0, false}, {64.0, 11.0, 96.0, 12.0, true}};
  const gfx::IntRect clip{1, 0, 297, 14};
  // The share of [lo, hi) in pixel p: by length, or by the 4 sample positions it holds.
  auto share = [](double lo, double hi, int p, bool sampled) {
    if (!sampled) return std::max(0.0, std::min(hi, p + 1.0) - std::max(lo, double(p)));
    int inside = 0;
    for (int k = 0; k < 4; ++k) inside += lo <= p + (k + 0.5) / 4 && p + (k + 0.5) / 4 < hi;
    return inside / 4.0;
  };
  for (bool sampled : {false, true}) {
    gfx::Rasterizer r;
    r.setSupersampling(sampled);
    for (const Box& b : boxes) rect(r, b.x0, b.y0, b.x1, b.y1, b.hole);
    auto coverage = r.coverage(clip, gfx::FillRule::NonZero, true);
    int width = clip.x1 - clip.x0, wrong = 0;
    for (int py = clip.y0; py < clip.y1; ++py) {
      for (int px = clip.x0; px < clip.x1; ++px) {
        double expected = 0;
        for (const Box& b : boxes)
          expected += (b.hole ? -1 : 1) * share(b.x0, b.x1, px, sampled) * share(b.y0, b.y1, py, sampled);
        float got = coverage[static_cast<std::size_t>(py - clip.y0) * width + (px - clip.x0)];
        if (std::fabs(got - expected) > 1e-4 && ++wrong <= 5)
          ADD_FAILURE() << (sampled ? "4 x 4" : "exact") << " pixel " << px << "," << py << ": " << got
                        << " instead of " << expected;
      }
    }
    EXPECT_EQ(wrong, 0) << (sampled ? "4 x 4" : "exact");
  }
}

TEST(Rasterizer, AliasedModeHasNoPartialCoverage) {
  gfx::Rasterizer r;
  gfx::Path path;
  path.moveTo({1.3, 14});
  path.quadTo({8, -6}, {14.7, 14});
  path.lineTo({1.3, 14});
  r.addPath(path, {});
  auto c = r.coverage({0, 0, 16, 16}, gfx::FillRule::NonZero, false);
  int filled = 0;
  for (float v : c) {
    EXPECT_TRUE(v == 0.0f || v == 1.0f) << v;
    filled += v == 1.0f;
  }
  EXPECT_GT(filled, 60);
}

TEST(Rasterizer, ShapesCrossingTheClipAreCutNotShifted) {
  gfx::Rasterizer r;
  rect(r, -5, -3, 2.5, 1.5);
  auto c = r.coverage({0, 0, 4, 3}, gfx::FillRule::NonZero, true);
  std::vector<float> expected = {1, 1, 0.5f, 0, 0.5f, 0.5f, 0.25f, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], expected[i], 1e-5) << i;
  // An offset clip sees the same pixels.
  rect(r, -5, -3, 2.5, 1.5);
  auto shifted = r.coverage({1, 0, 3, 2}, gfx::FillRule::NonZero, true);
  EXPECT_NEAR(shifted[0], 1, 1e-5);
  EXPECT_NEAR(shifted[1], 0.5, 1e-5);
  EXPECT_NEAR(shifted[2], 0.5, 1e-5);
}

TEST(Rasterizer, FillBlendsByCoverageAndAlpha) {
  gfx::Bitmap bitmap(4, 1);
  bitmap.fill(0xFFFFFFFF);
  gfx::Rasterizer r;
  rect(r, 0, 0, 1.5, 1);
  r.fill(bitmap, {0, 0, 0, 255}, gfx::FillRule::NonZero, true, {0, 0, 4, 1});
  rect(r, 3, 0, 4, 1);
  r.fill(bitmap, {255, 0, 0, 128}, gfx::FillRule::NonZero, true, {0, 0, 4, 1});
  EXPECT_EQ(bitmap.at(0, 0), 0xFF000000u);
  EXPECT_NEAR(static_cast<int>(bitmap.at(1, 0) & 0xFF), 128, 1);
  EXPECT_EQ(bitmap.at(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ((bitmap.at(3, 0) >> 16) & 0xFF, 255u);
  EXPECT_NEAR(static_cast<int>(bitmap.at(3, 0) & 0xFF), 127, 1);
  EXPECT_EQ(bitmap.at(3, 0) >> 24, 0xFFu);
}

TEST(Rasterizer, ClipOutsideTheTargetDrawsNothing) {
  gfx::Bitmap bitmap(4, 4);
  bitmap.fill(0xFF000000);
  gfx::Rasterizer r;
  rect(r, -100, -100, 100, 100);
  r.fill(bitmap, {255, 255, 255, 255}, gfx::FillRule::NonZero, true, {10, 10, 20, 20});
  for (auto p : bitmap.pixels) EXPECT_EQ(p, 0xFF000000u);
  // The next fill does not see the forgotten lines.
  rect(r, 0, 0, 1, 1);
  r.fill(bitmap, {255, 255, 255, 255}, gfx::FillRule::NonZero, true, {0, 0, 4, 4});
  EXPECT_EQ(bitmap.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap.at(2, 2), 0xFF000000u);
}

TEST(Rasterizer, BadCoordinatesAreIgnored) {
  gfx::Rasterizer r;
  double nan = std::nan("");
  r.addLine({nan, 0}, {1, 5});
  r.addLine({0, 0}, {INFINITY, 5});
  rect(r, -1e12, -1e12, 1e12, 1e12);
  auto c = r.coverage({0, 0, 3, 3}, gfx::FillRule::NonZero, true);
  for (float v : c) EXPECT_NEAR(v, 1, 1e-4);
}

TEST(Rasterizer, MappedPolylineIsThePolylineOfMappedPoints) {
  // A triangle and a level line, mapped by a matrix that turns, shears and moves them.
  const std::vector<gfx::Point> points = {{1.5, 0.5}, {9.25, 2}, {9.25, 2}, {4, 7.75}, {1, 7.75}, {1.5, 0.5}};
  const gfx::Matrix m{0.9, 0.3, -0.2, 1.1, 2.25, 1.5};
  gfx::Rasterizer mapped, byHand;
  mapped.addPolyline(points, m);
  std::vector<gfx::Point> moved;
  for (gfx::Point p : points) moved.push_back(m.apply(p));
  byHand.addPolyline(moved);
  for (bool antialias : {false, true})
    EXPECT_EQ(mapped.coverage({0, 0, 14, 12}, gfx::FillRule::NonZero, antialias),
              byHand.coverage({0, 0, 14, 12}, gfx::FillRule::NonZero, antialias));

  // A point that is not a number drops both lines it ends, and nothing else.
  gfx::Rasterizer broken, kept;
  broken.addPolyline({{1, 1}, {1, 3}, {std::nan(""), 5}, {2, 7}, {2, 9}}, gfx::Matrix{2, 0, 0, 1, 0, 0});
  kept.addLine({2, 1}, {2, 3});
  kept.addLine({4, 7}, {4, 9});
  EXPECT_EQ(broken.coverage({0, 0, 6, 10}, gfx::FillRule::NonZero, true),
            kept.coverage({0, 0, 6, 10}, gfx::FillRule::NonZero, true));
}

TEST(Stroke, LineWithRoundCapsCoversItsArea) {
  gfx::Rasterizer r;
  gfx::Path path;
  path.moveTo({4, 8});
  path.lineTo({14, 8});
  gfx::addStroke(r, path, {}, 2, 0.02);
  auto c = r.coverage({0, 0, 20, 16}, gfx::FillRule::NonZero, true);
  EXPECT_NEAR(total(c), 10 * 2 + std::acos(-1.0), 0.1);
  EXPECT_NEAR(c[7 * 20 + 9], 1, 1e-5);
  EXPECT_NEAR(c[8 * 20 + 9], 1, 1e-5);
  EXPECT_NEAR(c[6 * 20 + 9], 0, 1e-5);
}

TEST(Stroke, OverlapsMergeInsteadOfCancelling) {
  gfx::Rasterizer r;
  gfx::Path path;
  path.moveTo({0, 0});
  path.lineTo({10, 10});
  path.lineTo({10, 0});
  path.lineTo({0, 10});
  gfx::addStroke(r, path, {}, 2);
  auto c = r.coverage({0, 0, 12, 12}, gfx::FillRule::NonZero, true);
  EXPECT_NEAR(c[5 * 12 + 5], 1, 1e-4);  // where the line crosses itself
  EXPECT_NEAR(c[1 * 12 + 10], 1, 1e-4);  // at a sharp turn
}

TEST(Rasterizer, MaskWeightsEveryFill) {
  gfx::Bitmap bitmap(4, 1);
  bitmap.fill(0xFF000000);
  std::vector<std::uint8_t> mask = {255, 128, 0, 255};
  gfx::Rasterizer r;
  r.setMask(mask.data(), 4);
  rect(r, 0, 0, 3, 1);
  r.fill(bitmap, {255, 255, 255, 255}, gfx::FillRule::NonZero, true, {0, 0, 4, 1});
  EXPECT_EQ(bitmap.at(0, 0), 0xFFFFFFFFu);
  EXPECT_NEAR(static_cast<int>(bitmap.at(1, 0) & 0xFF), 128, 1);
  EXPECT_EQ(bitmap.at(2, 0), 0xFF000000u);
  EXPECT_EQ(bitmap.at(3, 0), 0xFF000000u);  // outside the shape
  r.setMask(nullptr, 0);
  rect(r, 0, 0, 4, 1);
  r.fill(bitmap, {255, 255, 255, 255}, gfx::FillRule::NonZero, false, {0, 0, 4, 1});
  for (auto p : bitmap.pixels) EXPECT_EQ(p, 0xFFFFFFFFu);
}

TEST(Rasterizer, QualityLevels) {
  struct Case {
    gfx::Quality quality;
    bool partial;  // whether edge pixels get partial coverage
  };
  for (Case c : {Case{gfx::Quality::Low, false}, Case{gfx::Quality::Medium, true}, Case{gfx::Quality::High, true},
                 Case{gfx::Quality::Best, true}}) {
    gfx::Bitmap target(8, 8, 0);
    gfx::Rasterizer r;
    r.addPolyline({{0.5, 0.3}, {7.2, 1.7}, {3.3, 7.6}, {0.5, 0.3}});
    r.fill(target, gfx::SolidPaint({255, 255, 255, 255}), gfx::FillRule::NonZero, c.quality, {0, 0, 8, 8});
    bool partial = false;
    for (std::uint32_t p : target.pixels) partial |= (p >> 24) != 0 && (p >> 24) != 255;
    EXPECT_EQ(partial, c.partial) << static_cast<int>(c.quality);
    EXPECT_EQ(gfx::antialiased(c.quality), c.partial);
  }
  // Finer curves as the quality rises.
  EXPECT_GT(gfx::flatteningTolerance(gfx::Quality::Low), gfx::flatteningTolerance(gfx::Quality::High));
  EXPECT_GT(gfx::flatteningTolerance(gfx::Quality::High), gfx::flatteningTolerance(gfx::Quality::Best));
}

TEST(Rasterizer, SmallShapeInALargeClipLandsInPlace) {
  // The rasterizer works over the shape's bounds only; coverage must still come out
  // at the shape's own pixels of the clip.
  gfx::Rasterizer r;
  rect(r, 5.5, 3, 7, 4.5);
  auto c = r.coverage({2, 1, 12, 8}, gfx::FillRule::NonZero, true);
  auto at = [&](int x, int y) { return c[static_cast<std::size_t>(y - 1) * 10 + (x - 2)]; };
  EXPECT_NEAR(at(5, 3), 0.5, 1e-5);
  EXPECT_NEAR(at(6, 3), 1, 1e-5);
  EXPECT_NEAR(at(6, 4), 0.5, 1e-5);
  EXPECT_NEAR(at(5, 4), 0.25, 1e-5);
  EXPECT_NEAR(at(7, 3), 0, 1e-5);
  EXPECT_NEAR(total(c), 1.5 * 1.5, 1e-5);
  gfx::Bitmap target(12, 8, 0);
  rect(r, 5.5, 3, 7, 4.5);
  r.fill(target, gfx::Color{255, 255, 255, 255}, gfx::FillRule::NonZero, true, {2, 1, 12, 8});
  EXPECT_EQ(target.at(6, 3), 0xFFFFFFFFu);
  EXPECT_EQ(target.at(5, 3) >> 24, 128u);
  EXPECT_EQ(target.at(7, 3), 0u);
}

TEST(Rasterizer, AliasedFillsSharingAnEdgeCoverEachPixelOnce) {
  // Two fills meet along a line or a curve given in twips; each traces the shared edge
  // in its own direction, as SWF shapes do. Every pixel must be painted by exactly one.
  gfx::Matrix twips = gfx::Matrix::scale(0.05, 0.05);
  std::uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>((seed >> 8) % range);
  };
  for (int round = 0; round < 300; ++round) {
    bool curved = round % 2;
    // Corners of a 14 x 8 pixel box, the shared edge from its top edge to its bottom edge.
    gfx::Point a{next(280), 0}, c{next(280), 160}, control{next(280), next(160)};
    gfx::Point topRight{280, 0}, bottomRight{280, 160}, bottomLeft{0, 160}, topLeft{0, 0};
    gfx::Path right, left, whole;
    right.moveTo(a);
    right.lineTo(topRight);
    right.lineTo(bottomRight);
    right.lineTo(c);
    curved ? right.quadTo(control, a) : right.lineTo(a);
    left.moveTo(a);
    curved ? left.quadTo(control, c) : left.lineTo(c);
    left.lineTo(bottomLeft);
    left.lineTo(topLeft);
    left.lineTo(a);
    whole.moveTo(topLeft);
    whole.lineTo(topRight);
    whole.lineTo(bottomRight);
    whole.lineTo(bottomLeft);
    whole.lineTo(topLeft);
    gfx::Rasterizer r;
    r.addPath(right, twips);
    auto first = r.coverage({0, 0, 14, 8}, gfx::FillRule::EvenOdd, false);
    r.addPath(left, twips);
    auto second = r.coverage({0, 0, 14, 8}, gfx::FillRule::EvenOdd, false);
    r.addPath(whole, twips);
    auto both = r.coverage({0, 0, 14, 8}, gfx::FillRule::EvenOdd, false);
    for (std::size_t i = 0; i < both.size(); ++i)
      ASSERT_EQ(first[i] + second[i], both[i]) << "round " << round << " at " << i;
  }
}

namespace {

using Polylines = std::vector<std::vector<gfx::Point>>;

Polylines rectLines(double x0, double y0, double x1, double y1, bool reverse = false) {
  std::vector<gfx::Point> points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  if (reverse) std::reverse(points.begin(), points.end());
  return {points};
}

// What outlines filled together at quality High give, worked out sample by sample on its
// own: a sample at ((i + 0.5) / 4, (j + 0.5) / 4) of a pixel lies inside an outline where
// the lines crossing its height (from their upper end, inclusive, to their lower end)
// at or left of it wind as the rule says; it takes the paints of the outlines it lies inside
// over one another in their order, and the pixel is the mean of its 16 samples, rounded,
// laid over the target (weighted by the mask when there is one).
gfx::Bitmap sampledTogether(gfx::Bitmap target, const std::vector<Polylines>& outlines,
                            const std::vector<gfx::SolidPaint>& paints, gfx::FillRule rule, gfx::IntRect clip,
                            const std::uint8_t* mask) {
  for (int py = clip.y0; py < clip.y1; ++py)
    for (int px = clip.x0; px < clip.x1; ++px) {
      std::uint32_t sums[4] = {0, 0, 0, 0};
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          double sx = px + (i + 0.5) / 4, sy = py + (j + 0.5) / 4;
          std::uint32_t sample = 0;
          for (std::size_t o = 0; o < outlines.size() && o < paints.size(); ++o) {
            int winding = 0;
            for (const auto& line : outlines[o])
              for (std::size_t k = 1; k < line.size(); ++k) {
                gfx::Point a = line[k - 1], b = line[k];
                int dir = a.y < b.y ? 1 : -1;
                if (b.y < a.y) std::swap(a, b);
                if (!(a.y <= sy && sy < b.y)) continue;
                double x = a.x + (b.x - a.x) * (sy - a.y) / (b.y - a.y);
                if (x <= sx) winding += dir;
              }
            bool inside = rule == gfx::FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
            if (inside) sample = gfx::over(sample, paints[o].pixel);
          }
          for (int c = 0; c < 4; ++c) sums[c] += (sample >> (8 * c)) & 0xFF;
        }
      std::uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) pixel |= ((sums[c] + 8) / 16) << (8 * c);
      if (mask) pixel = gfx::scalePixel(pixel, mask[py * target.width + px]);
      std::uint32_t& dst = target.at(px, py);
      if (pixel != 0) dst = pixel >> 24 == 255 ? pixel : gfx::over(dst, pixel);
    }
  return target;
}

void addLines(gfx::Rasterizer& r, const Polylines& lines) {
  for (const auto& line : lines) r.addPolyline(line);
}

}  // namespace

TEST(Rasterizer, OutlinesFilledTogetherAreSampledAsOnePicture) {
  // Outlines that share edges, overlap, have holes, reach past the clip and come in
  // any order, half transparent and opaque, one fully transparent, under a mask and
  // without, by both rules. At quality High, filled together, each sample takes the
  // outlines it lies inside; at the other qualities the pixels are those of one fill
  // after another.
  auto star = [](double cx, double cy, double radius, bool reverse) {
    std::vector<gfx::Point> points;
    for (int k = 0; k <= 10; ++k) {
      double angle = (reverse ? -k : k) * 3.14159265358979 * 4 / 5 + 0.3;
      points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return Polylines{points};
  };
  Polylines holed = rectLines(10.1, 5.1, 40.9, 35.9);
  holed.push_back(rectLines(15.4, 10.6, 35.2, 30.3, true)[0]);  // a hole
  holed.push_back(rectLines(20.7, 15.2, 25.5, 20.8)[0]);        // an island in it
  std::vector<Polylines> outlines = {
      rectLines(2.3, 1.7, 30.6, 20.2),
      rectLines(30.6, 1.7, 51.1, 20.2, true),  // shares an edge with the first
      star(26.2, 18.9, 17.3, false),           // crosses itself
      rectLines(-5.5, 25.25, 70.3, 38.8),      // past the clip on both sides
      holed,
      rectLines(44.2, 3.3, 48.7, 37.1),
  };
  std::vector<gfx::SolidPaint> paints = {gfx::SolidPaint({200, 30, 40, 255}), gfx::SolidPaint({10, 180, 60, 128}),
                                         gfx::SolidPaint({90, 90, 250, 255}), gfx::SolidPaint({250, 250, 0, 77}),
                                         gfx::SolidPaint({0, 0, 0, 0}),       gfx::SolidPaint({30, 220, 220, 255})};
  std::vector<std::uint8_t> mask(64 * 40);
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 37 % 256);
  const gfx::IntRect clip{0, 0, 60, 40};
  for (auto quality : {gfx::Quality::Low, gfx::Quality::Medium, gfx::Quality::High, gfx::Quality::Best}) {
    for (auto rule : {gfx::FillRule::NonZero, gfx::FillRule::EvenOdd}) {
      for (bool masked : {false, true}) {
        gfx::Bitmap expected(64, 40, 0xFF808080u), together(64, 40, 0xFF808080u);
        gfx::Rasterizer r;
        if (masked) r.setMask(mask.data(), 64);
        if (quality == gfx::Quality::High) {
          expected = sampledTogether(expected, outlines, paints, rule, clip, masked ? mask.data() : nullptr);
        } else {
          for (std::size_t i = 0; i < outlines.size(); ++i) {
            addLines(r, outlines[i]);
            r.fill(expected, paints[i], rule, quality, clip);
          }
        }
        r.addLine({0, 0}, {50, 30});  // before the first outline: dropped
        for (const Polylines& outline : outlines) {
          r.beginOutline();
          addLines(r, outline);
        }
        r.fillOutlines(together, paints, rule, quality, clip);
        ASSERT_EQ(expected.pixels, together.pixels)
            << "quality " << static_cast<int>(quality) << " rule " << static_cast<int>(rule) << " mask " << masked;
        // Nothing is left over for the next fill.
        r.fill(together, gfx::SolidPaint({1, 2, 3, 255}), rule, quality, clip);
        ASSERT_EQ(expected.pixels, together.pixels);
      }
    }
  }
}

TEST(Rasterizer, OutlinesFilledTogetherLeaveNoSeamAlongTheEdgeTheyShare) {
  // Two opaque outlines meeting along an edge a third of the way into a column of pixels,
  // over white: the column is red and blue by their shares of the samples, with none of
  // the white between them (drawn one after the other, the white would show through).
  for (double edge : {10.3, 10.7}) {
    gfx::Rasterizer r;
    gfx::Bitmap picture(20, 4, 0xFFFFFFFFu);
    r.beginOutline();
    rect(r, 2.0, 0.0, edge, 4.0);
    r.beginOutline();
    rect(r, edge, 0.0, 18.0, 4.0, true);
    r.fillOutlines(picture, {gfx::SolidPaint({255, 0, 0, 255}), gfx::SolidPaint({0, 0, 255, 255})},
                   gfx::FillRule::NonZero, gfx::Quality::High, {0, 0, 20, 4});
    // Sample columns at 10.125, 10.375, 10.625 and 10.875: one or three of them red.
    std::uint32_t redSamples = edge < 10.5 ? 1 : 3;
    std::uint32_t red = (redSamples * 4 * 255 + 8) / 16, blue = ((4 - redSamples) * 4 * 255 + 8) / 16;
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(picture.at(10, y), 0xFF000000u | (red << 16) | blue) << "edge " << edge << " row " << y;
      EXPECT_EQ(picture.at(9, y), 0xFFFF0000u);
      EXPECT_EQ(picture.at(11, y), 0xFF0000FFu);
    }
  }
}

TEST(Rasterizer, HundredsOfOutlinesFilledTogetherAreSampledAsOnePicture) {
  // More outlines than fit one machine word of bookkeeping, each with its own paint: a
  // tiling whose cells share their edges (each edge once in each direction), and over it
  // cells overlapping their neighbours in rows and columns, some half transparent.
  const gfx::IntRect clip{0, 0, 96, 64};
  std::vector<Polylines> outlines;
  std::vector<gfx::SolidPaint> paints;
  for (int i = 0; i < 300; ++i) {
    Polylines cell;
    if (i < 150) {
      double x = (i % 15) * 6.3 + 0.45, y = (i / 15) * 6.1 + 0.35;
      cell = rectLines(x, y, x + 6.3, y + 6.1, i % 2 == 0);
    } else {
      int n = i - 150;
      double x = (n % 15) * 4.7 + 0.3, y = (n / 15) * 6.1 + 0.45;
      cell = rectLines(x, y, x + 6.35, y + 7.8, n % 3 == 0);
    }
    outlines.push_back(cell);
    auto v = static_cast<std::uint8_t>(i * 53 % 256);
    paints.push_back(gfx::SolidPaint({v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i),
                                      static_cast<std::uint8_t>(i < 150 || i % 4 != 0 ? 255 : 140)}));
  }
  gfx::Bitmap expected = sampledTogether(gfx::Bitmap(96, 64, 0xFF808080u), outlines, paints, gfx::FillRule::EvenOdd, clip, nullptr);
  gfx::Rasterizer r;
  for (int pass = 0; pass < 2; ++pass) {  // the second time with what the first left behind
    for (const Polylines& outline : outlines) {
      r.beginOutline();
      addLines(r, outline);
    }
    gfx::Bitmap picture(96, 64, 0xFF808080u);
    r.fillOutlines(picture, paints, gfx::FillRule::EvenOdd, gfx::Quality::High, clip);
    ASSERT_EQ(expected.pixels, picture.pixels) << "pass " << pass;
  }
}

TEST(Rasterizer, OutlinesOfManyShortLinesFilledTogetherAreSampledAsOnePicture) {
  // A tiling whose cells meet along wavy borders of many short lines (as curves become
  // once flattened), each border drawn by both of its cells, one of them the other way. In
  // every other cell each line of a border is cut in two at its middle, so that neighbours
  // share a border but not its lines; one border steps sideways along a level line; and
  // the clip cuts off the top and left of the picture, and the bottom cells' lower part.
  constexpr int columns = 4, rows = 3;
  const double cellW = 12.3, cellH = 11.7;
  auto corner = [&](int i, int j) {
    return gfx::Point{1.1 + i * cellW + (j % 2) * 0.6, 0.9 + j * cellH + (i % 2) * 0.45};
  };
  // The border from corner a to corner b, a wave across the straight way between them.
  auto border = [&](gfx::Point a, gfx::Point b, double phase) {
    std::vector<gfx::Point> points;
    double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    int n = static_cast<int>(length / 0.37);
    for (int k = 0; k <= n; ++k) {
      double t = static_cast<double>(k) / n, wave = 1.3 * std::sin(t * 3.14159265358979) * std::sin(t * 9.1 + phase);
      points.push_back({a.x + dx * t - dy / length * wave, a.y + dy * t + dx / length * wave});
    }
    return points;
  };
  auto halved = [](const std::vector<gfx::Point>& points) {
    std::vector<gfx::Point> out;
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (k > 0) out.push_back({(points[k - 1].x + points[k].x) / 2, (points[k - 1].y + points[k].y) / 2});
      out.push_back(points[k]);
    }
    return out;
  };
  std::vector<std::vector<gfx::Point>> across, down;  // borders along rows and along columns
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i < columns; ++i) across.push_back(border(corner(i, j), corner(i + 1, j), i + 2.0 * j));
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      auto line = border(corner(i, j), corner(i, j + 1), 0.7 * i - j);
      if (i == 2 && j == 1) {
        // A step sideways half way down.
        std::size_t middle = line.size() / 2;
        for (std::size_t k = middle; k < line.size() - 1; ++k) line[k].x += 1.6;
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(middle), {line[middle - 1].x + 1.6, line[middle - 1].y});
      }
      down.push_back(line);
    }
  std::vector<Polylines> outlines;
  std::vector<gfx::SolidPaint> paints;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      auto top = across[static_cast<std::size_t>(j * columns + i)];
      auto bottom = across[static_cast<std::size_t>((j + 1) * columns + i)];
      auto left = down[static_cast<std::size_t>(j * (columns + 1) + i)];
      auto right = down[static_cast<std::size_t>(j * (columns + 1) + i + 1)];
      std::reverse(bottom.begin(), bottom.end());
      std::reverse(left.begin(), left.end());
      Polylines cell = {top, right, bottom, left};
      if ((i + j) % 2 == 1)
        for (auto& run : cell) run = halved(run);
      if (i == 1 && j == 2) {  // one cell as a single run, the other way round
        std::vector<gfx::Point> whole;
        for (const auto& run : cell) whole.insert(whole.end(), run.begin(), run.end());
        std::reverse(whole.begin(), whole.end());
        cell = {whole};
      }
      outlines.push_back(cell);
      auto v = static_cast<std::uint8_t>(40 + 17 * (i + columns * j));
      paints.push_back(gfx::SolidPaint({v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(90 * i),
                                        static_cast<std::uint8_t>((i + j) % 3 == 0 ? 150 : 255)}));
    }
  for (auto rule : {gfx::FillRule::NonZero, gfx::FillRule::EvenOdd}) {
    for (gfx::IntRect clip : {gfx::IntRect{0, 0, 52, 38}, gfx::IntRect{5, 7, 52, 30}}) {
      gfx::Bitmap expected = sampledTogether(gfx::Bitmap(52, 38, 0xFF808080u), outlines, paints, rule, clip, nullptr);
      gfx::Rasterizer r;
      for (const Polylines& outline : outlines) {
        r.beginOutline();
        addLines(r, outline);
      }
      gfx::Bitmap picture(52, 38, 0xFF808080u);
      r.fillOutlines(picture, paints, rule, gfx::Quality::High, clip);
      ASSERT_EQ(expected.pixels, picture.pixels) << "rule " << static_cast<int>(rule) << " clip " << clip.x0;
    }
  }
}

TEST(Rasterizer, AnOutlineLeftOpenFilledTogetherSpoilsNoOther) {
  // An outline of one line, which never closes, left of a rectangle on every row: by the
  // even-odd rule its winding would change its parity from row to row if it were carried
  // over. The rectangle comes out as it does alone.
  for (auto rule : {gfx::FillRule::NonZero, gfx::FillRule::EvenOdd}) {
    gfx::Bitmap alone(24, 12, 0xFF808080u), together(24, 12, 0xFF808080u);
    gfx::Rasterizer r;
    // Alone beside a clear outline (which draws nothing), so that both pictures come from
    // outlines filled together.
    r.beginOutline();
    rect(r, 2.3, 1.2, 9.6, 10.7);
    r.beginOutline();
    r.addLine({15.2, 0.4}, {18.7, 11.3});
    r.fillOutlines(alone, {gfx::SolidPaint({200, 40, 10, 255}), gfx::SolidPaint({0, 0, 0, 0})}, rule,
                   gfx::Quality::High, {0, 0, 24, 12});
    r.beginOutline();
    r.addLine({0.8, 0.4}, {1.9, 11.3});
    r.beginOutline();
    rect(r, 2.3, 1.2, 9.6, 10.7);
    r.fillOutlines(together, {gfx::SolidPaint({10, 40, 200, 255}), gfx::SolidPaint({200, 40, 10, 255})}, rule,
                   gfx::Quality::High, {0, 0, 24, 12});
    for (int y = 0; y < 12; ++y)
      for (int x = 3; x < 24; ++x) ASSERT_EQ(alone.at(x, y), together.at(x, y)) << x << "," << y;
  }
}
