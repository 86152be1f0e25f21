#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/path.h"

TEST(Matrix, ProductAppliesTheInnerMatrixFirst) {
  gfx::Matrix move = gfx::Matrix::translate(10, 0);
  gfx::Matrix twice = gfx::Matrix::scale(2, 2);
  EXPECT_EQ((twice * move).apply({1, 1}), (gfx::Point{22, 2}));
  EXPECT_EQ((move * twice).apply({1, 1}), (gfx::Point{12, 2}));
  gfx::Point turned = gfx::Matrix::rotate(std::acos(-1.0) / 2).apply({1, 0});
  EXPECT_NEAR(turned.x, 0, 1e-12);
  EXPECT_NEAR(turned.y, 1, 1e-12);  // y grows downwards: a quarter turn goes clockwise on screen
  EXPECT_DOUBLE_EQ(gfx::Matrix::scale(2, 8).meanScale(), 4);
}

TEST(ColorTransform, MultipliesAddsAndClamps) {
  gfx::ColorTransform t;
  t.mult[0] = 0.5;
  t.add[1] = 100;
  t.mult[3] = 0.25;
  t.add[2] = -300;
  EXPECT_EQ(t.apply({200, 200, 200, 200}), (gfx::Color{100, 255, 0, 50}));
}

TEST(ColorTransform, CompositionMatchesApplyingInTurn) {
  gfx::ColorTransform inner, outer;
  inner.mult[0] = 0.5;
  inner.add[0] = 20;
  outer.mult[0] = 2;
  outer.add[0] = -10;
  gfx::Color c{100, 0, 0, 255};
  EXPECT_EQ((outer * inner).apply(c), outer.apply(inner.apply(c)));
}

TEST(Bitmap, PixelsAreArgbAndOpaque) {
  gfx::Bitmap bitmap(3, 2);
  EXPECT_EQ(bitmap.pixels.size(), 6u);
  bitmap.fill(0xFF112233);
  bitmap.fillRect(1, 1, 10, 10, 0xFFAABBCC);
  EXPECT_EQ(bitmap.at(0, 1), 0xFF112233u);
  EXPECT_EQ(bitmap.at(2, 1), 0xFFAABBCCu);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &bitmap.at(2, 1), 4);
  std::uint32_t probe = 1;
  std::uint8_t first;
  std::memcpy(&first, &probe, 1);
  if (first == 1) {  // little-endian: a DIB reads blue, green, red, alpha
    EXPECT_EQ(bytes[0], 0xCC);
    EXPECT_EQ(bytes[2], 0xAA);
    EXPECT_EQ(bytes[3], 0xFF);
  }
  gfx::Bitmap empty(-4, 3);
  EXPECT_EQ(empty.width, 0);
  EXPECT_TRUE(empty.pixels.empty());
}

TEST(Path, FlattenKeepsConnectedSegmentsInOneRun) {
  gfx::Path path;
  path.moveTo({0, 0});
  path.lineTo({10, 0});
  path.quadTo({10, 10}, {0, 10});
  path.moveTo({50, 50});
  path.lineTo({60, 50});
  auto runs = gfx::flatten(path, gfx::Matrix::scale(2, 2), 0.1);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].front(), (gfx::Point{0, 0}));
  EXPECT_EQ(runs[0].back(), (gfx::Point{0, 20}));
  EXPECT_GT(runs[0].size(), 4u);  // the curve became several lines
  // Every flattened point of the curve lies within tolerance of the true curve.
  for (std::size_t i = 2; i < runs[0].size(); ++i) {
    gfx::Point p = runs[0][i];
    double best = 1e9;
    for (int k = 0; k <= 1000; ++k) {
      double t = k / 1000.0, u = 1 - t;
      double x = 2 * (u * u * 10 + 2 * u * t * 10), y = 2 * (2 * u * t * 10 + t * t * 10);
      best = std::min(best, std::hypot(p.x - x, p.y - y));
    }
    EXPECT_LT(best, 0.05);
  }
  EXPECT_EQ(runs[1], (std::vector<gfx::Point>{{100, 100}, {120, 100}}));
}

TEST(Path, ReversedRunsBackwards) {
  gfx::Path path;
  path.moveTo({0, 0});
  path.lineTo({1, 0});
  path.quadTo({2, 1}, {3, 0});
  auto r = path.reversed().segments();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].from, (gfx::Point{3, 0}));
  EXPECT_EQ(r[0].control, (gfx::Point{2, 1}));
  EXPECT_TRUE(r[0].curved);
  EXPECT_EQ(r[1].to, (gfx::Point{0, 0}));
}

// Every point of a curve lies within the tolerance of its lines, with no more pieces than
// evenly spaced ones would take, spent where it bends: a gentle arc, a hairpin, a control point past an end on the chord's line (the
// curve runs out and back), a tiny curve, a straight one. The same curve drawn the other
// way round gives the same points.
TEST(Path, FlattenedCurvesStayWithinTheToleranceAndSpendPiecesOnBends) {
  struct Case {
    const char* name;
    gfx::Point from, control, to;
  };
  const Case cases[] = {
      {"gentle arc", {0, 0}, {50, 20}, {100, 0}},
      {"quarter circle", {0, 0}, {100, 0}, {100, 100}},
      {"hairpin", {0, 0}, {500, 1}, {0, 2}},
      {"past the end and back", {0, 0}, {200, 0}, {100, 0}},
      {"past the end and back, a little off the line", {0, 0}, {200, 0.2}, {100, 0}},
      {"tiny", {0, 0}, {0.2, 0.1}, {0.4, 0}},
      {"straight", {0, 0}, {5, 5}, {10, 10}},
  };
  for (const Case& c : cases) {
    for (double tolerance : {0.1, 0.5}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(tolerance));
      gfx::Path path;
      path.moveTo(c.from);
      path.quadTo(c.control, c.to);
      auto runs = gfx::flatten(path, {}, tolerance);
      ASSERT_EQ(runs.size(), 1u);
      const std::vector<gfx::Point>& line = runs[0];
      EXPECT_EQ(line.front(), c.from);
      EXPECT_EQ(line.back(), c.to);
      // No more pieces than evenly spaced ones would need (the curve's distance from its
      // chord is a quarter of its second difference, and n pieces cut that n squared times).
      double evenly = std::ceil(std::sqrt(std::hypot(c.from.x - 2 * c.control.x + c.to.x,
                                                     c.from.y - 2 * c.control.y + c.to.y) / 4 / tolerance));
      EXPECT_LE(static_cast<double>(line.size() - 1), std::max(evenly, 1.0));
      double worst = 0;
      for (int k = 0; k <= 2000; ++k) {
        double t = k / 2000.0, u = 1 - t;
        gfx::Point p{u * u * c.from.x + 2 * u * t * c.control.x + t * t * c.to.x,
                     u * u * c.from.y + 2 * u * t * c.control.y + t * t * c.to.y};
        double nearest = 1e9;
        for (std::size_t i = 1; i < line.size(); ++i) {
          gfx::Point a = line[i - 1], b = line[i];
          double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
          double s = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0;
          nearest = std::min(nearest, std::hypot(p.x - a.x - s * dx, p.y - a.y - s * dy));
        }
        worst = std::max(worst, nearest);
      }
      EXPECT_LE(worst, tolerance * 1.05);

      gfx::Path back;
      back.moveTo(c.to);
      back.quadTo(c.control, c.from);
      auto reversed = gfx::flatten(back, {}, tolerance);
      ASSERT_EQ(reversed.size(), 1u);
      EXPECT_TRUE(std::equal(line.begin(), line.end(), reversed[0].rbegin(), reversed[0].rend()));
    }
  }
  // The hairpin's pieces are shortest at its bend.
  gfx::Path hairpin;
  hairpin.moveTo({0, 0});
  hairpin.quadTo({500, 1}, {0, 2});
  auto pin = gfx::flatten(hairpin, {}, 0.1)[0];
  ASSERT_GE(pin.size(), 4u);
  auto length = [&](std::size_t i) { return std::hypot(pin[i + 1].x - pin[i].x, pin[i + 1].y - pin[i].y); };
  std::size_t middle = (pin.size() - 1) / 2;
  EXPECT_LT(std::min(length(middle), length(middle - 1)), length(0));
  // A small bend takes no more pieces than its tolerance needs: a corner one pixel wide in
  // two (the reference player's aliased edges lie where two put them, not three).
  gfx::Path corner;
  corner.moveTo({0, 0});
  corner.quadTo({0, 1}, {1, 0});
  EXPECT_EQ(gfx::flatten(corner, {}, 0.1)[0].size(), 3u);
}

// A nearly straight curve that strays from its chord by no more than the tolerance is its
// chord, even where the pieces counted by its bend come to a little over one (so its
// aliased edge lies on the reference's pixels); a little more bend takes two pieces.
TEST(Path, CurveWithinToleranceOfItsChordIsOneLine) {
  struct Case {
    gfx::Point control;
    std::size_t points;
  };
  // From (0, 0) to (85, 0): the curve's middle lies half the control point's height off.
  const Case cases[] = {{{47, 4}, 2}, {{47, 3.9}, 2}, {{47, 4.2}, 3}, {{10, 4}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control.x + c.control.y);
    gfx::Path path;
    path.moveTo({0, 0});
    path.quadTo(c.control, {85, 0});
    EXPECT_EQ(gfx::flatten(path, {}, 2.0)[0].size(), c.points);
  }
}
