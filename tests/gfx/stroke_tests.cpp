#include "gfx/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace {

constexpr double kPi = std::numbers::pi;

gfx::Path polyline(std::vector<gfx::Point> points) {
  gfx::Path path;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  return path;
}

std::vector<float> strokeCoverage(const gfx::Path& path, const gfx::StrokeStyle& style, int size = 48,
                                  bool antialias = true) {
  gfx::Rasterizer r;
  gfx::addStroke(r, path, {}, style, 0.02);
  return r.coverage({0, 0, size, size}, gfx::FillRule::NonZero, antialias);
}

double area(const std::vector<float>& c) { return std::accumulate(c.begin(), c.end(), 0.0); }

gfx::StrokeStyle style(double width, gfx::LineCap start, gfx::LineCap end, gfx::LineJoin join = gfx::LineJoin::Round,
                       double miterLimit = 3) {
  gfx::StrokeStyle s;
  s.width = width;
  s.startCap = start;
  s.endCap = end;
  s.join = join;
  s.miterLimit = miterLimit;
  return s;
}

}  // namespace

TEST(Stroke, CapsAtEachEnd) {
  using gfx::LineCap;
  struct Case {
    const char* name;
    LineCap start, end;
    double area;   // a 20 pixel line 8 wide: 160 plus its caps
    float before;  // coverage of the pixel just before the start
  };
  Case cases[] = {
      {"none", LineCap::None, LineCap::None, 160, 0},
      {"square", LineCap::Square, LineCap::Square, 160 + 2 * 32, 1},
      {"round", LineCap::Round, LineCap::Round, 160 + kPi * 16, 1},
      {"round then none", LineCap::Round, LineCap::None, 160 + kPi * 8, 1},
      {"none then square", LineCap::None, LineCap::Square, 160 + 32, 0},
  };
  auto path = polyline({{10, 12}, {30, 12}});
  for (const Case& c : cases) {
    auto coverage = strokeCoverage(path, style(8, c.start, c.end));
    EXPECT_NEAR(area(coverage), c.area, 0.5) << c.name;  // round caps are polygons inside the circle
    EXPECT_NEAR(coverage[12 * 48 + 9], c.before, 1e-4) << c.name;
  }
}

TEST(Stroke, JoinsAtACorner) {
  using gfx::LineJoin;
  struct Case {
    const char* name;
    LineJoin join;
    double miterLimit;
    double corner;  // area added at the outer corner, a 4 x 4 square at most
  };
  Case cases[] = {
      {"bevel", LineJoin::Bevel, 3, 8},
      {"round", LineJoin::Round, 3, kPi * 4},
      {"miter", LineJoin::Miter, 3, 16},
      {"miter cut at its limit", LineJoin::Miter, 1.2, 16 - std::pow(4 * std::sqrt(2.0) - 4.8, 2)},
      {"miter below the bevel", LineJoin::Miter, 0.5, 8},
  };
  // Two 20 pixel legs 8 wide sharing 4 x 4 at the inner corner: 304 without a join.
  auto path = polyline({{10, 30}, {30, 30}, {30, 10}});
  for (const Case& c : cases) {
    auto coverage = strokeCoverage(path, style(8, gfx::LineCap::None, gfx::LineCap::None, c.join, c.miterLimit));
    EXPECT_NEAR(area(coverage), 304 + c.corner, 0.5) << c.name;
    for (float v : coverage) ASSERT_LE(v, 1.0f + 1e-5f) << c.name;
  }
}

TEST(Stroke, SharpMiterReachesItsTip) {
  // A 90 degree turn's miter reaches half the width times the square root of two from the point.
  auto path = polyline({{10, 30}, {30, 30}, {30, 10}});
  auto coverage = strokeCoverage(path, style(8, gfx::LineCap::None, gfx::LineCap::None, gfx::LineJoin::Miter, 3));
  EXPECT_NEAR(coverage[33 * 48 + 33], 1, 1e-4);  // the outer corner square is filled
  auto bevel = strokeCoverage(path, style(8, gfx::LineCap::None, gfx::LineCap::None, gfx::LineJoin::Bevel));
  EXPECT_NEAR(bevel[33 * 48 + 33], 0, 1e-4);
}

TEST(Stroke, ClosedRunsJoinWhereTheyMeet) {
  auto square = polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}});
  auto s = style(8, gfx::LineCap::None, gfx::LineCap::None, gfx::LineJoin::Miter);
  // A ring from 6 to 34 outside and 14 to 26 inside.
  EXPECT_NEAR(area(strokeCoverage(square, s)), 28 * 28 - 12 * 12, 0.3);
  s.closeRuns = false;  // the first corner is left open: two flat ends
  EXPECT_NEAR(area(strokeCoverage(square, s)), 28 * 28 - 12 * 12 - 16, 0.3);
}

TEST(Stroke, HairlinesAndThinLinesAreOnePixelWide) {
  auto path = polyline({{2, 10.5}, {20, 10.5}});
  for (double width : {0.0, 0.3, 1.0}) {
    auto coverage = strokeCoverage(path, style(width, gfx::LineCap::None, gfx::LineCap::None), 24);
    EXPECT_NEAR(area(coverage), 18, 1e-3) << width;
    for (int x = 2; x < 20; ++x) EXPECT_NEAR(coverage[10 * 24 + x], 1, 1e-4) << width << " at " << x;
  }
  // A line 2 wide scaled down ten times by the matrix is still one pixel wide.
  gfx::Rasterizer r;
  gfx::Matrix m = gfx::Matrix::scale(0.1, 0.1);
  gfx::addStroke(r, polyline({{20, 105}, {200, 105}}), m, style(2 * m.meanScale(), gfx::LineCap::None, gfx::LineCap::None));
  EXPECT_NEAR(area(r.coverage({0, 0, 24, 24}, gfx::FillRule::NonZero, true)), 18, 1e-3);
}

// A line one pixel wide or thinner ends in a round cap that follows its half circle: drawn
// aliased at the usual tolerance (a tenth of a pixel), a pixel centre 0.45 ahead of the
// line's end is inside the cap (three chords to the half circle would pass it by), and
// one 0.55 ahead is not.
TEST(Stroke, ThinLinesEndInTrueRoundCaps) {
  for (double width : {0.3, 1.0}) {
    SCOPED_TRACE(width);
    for (double end : {9.05, 8.95}) {
      gfx::Rasterizer r;
      gfx::addStroke(r, polyline({{2, 10.5}, {end, 10.5}}), {}, style(width, gfx::LineCap::Round, gfx::LineCap::Round));
      auto coverage = r.coverage({0, 0, 24, 24}, gfx::FillRule::NonZero, false);
      EXPECT_EQ(coverage[10 * 24 + 9], end > 9 ? 1.0f : 0.0f) << end;
      EXPECT_EQ(coverage[9 * 24 + 5], 0.0f);
      EXPECT_EQ(coverage[11 * 24 + 5], 0.0f);
    }
  }
}

TEST(Stroke, CurvesStayRoundWhateverTheJoin) {
  // A circle of radius 15 from eight quadratic curves, stroked 6 wide: an annulus.
  gfx::Path circle;
  double r = 15, half = kPi / 8, reach = r / std::cos(half);
  circle.moveTo({24 + r, 24});
  for (int k = 1; k <= 8; ++k)
    circle.quadTo({24 + reach * std::cos((2 * k - 1) * half), 24 + reach * std::sin((2 * k - 1) * half)},
                  {24 + r * std::cos(2 * k * half), 24 + r * std::sin(2 * k * half)});
  double expected = kPi * (18 * 18 - 12 * 12);
  for (auto join : {gfx::LineJoin::Bevel, gfx::LineJoin::Miter, gfx::LineJoin::Round}) {
    auto coverage = strokeCoverage(circle, style(6, gfx::LineCap::None, gfx::LineCap::None, join));
    EXPECT_NEAR(area(coverage), expected, expected * 0.01) << static_cast<int>(join);
    EXPECT_NEAR(coverage[24 * 48 + 24], 0, 1e-4);  // the hole stays open
  }
}

TEST(Stroke, CoarselyCutHairpinKeepsItsTipNearTheCurve) {
  // A narrow U-turn whose tip lies at x = 60, cut into few pieces, drawn 10 wide: the
  // outer side meets where its offset lines cross at gentle corners, but the sharp corner
  // at the tip goes round, so the line ends near its true edge at x = 65 instead of
  // running out in a spike.
  gfx::Path hairpin;
  hairpin.moveTo({10, 20});
  hairpin.quadTo({110, 24}, {10, 28});
  for (double tolerance : {0.5, 2.0, 4.0}) {
    gfx::Rasterizer r;
    gfx::addStroke(r, hairpin, {}, style(10, gfx::LineCap::None, gfx::LineCap::None), tolerance);
    const int width = 160;
    auto coverage = r.coverage({0, 0, width, 48}, gfx::FillRule::NonZero, true);
    double farthest = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < width; ++x)
        if (coverage[y * width + x] > 0) farthest = std::max(farthest, x + 1.0);
    EXPECT_GT(farthest, 60) << tolerance;
    EXPECT_LE(farthest, 71) << tolerance;
  }
}

TEST(Stroke, LonePointsAndBrokenInput) {
  gfx::Path point;
  point.moveTo({20, 20});
  point.lineTo({20, 20});
  EXPECT_NEAR(area(strokeCoverage(point, style(10, gfx::LineCap::Round, gfx::LineCap::Round))), kPi * 25, 0.5);
  EXPECT_NEAR(area(strokeCoverage(point, style(10, gfx::LineCap::Square, gfx::LineCap::Square))), 100, 1e-3);
  EXPECT_EQ(area(strokeCoverage(point, style(10, gfx::LineCap::None, gfx::LineCap::None))), 0);

  double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto broken = polyline({{10, 10}, {nan, 5}, {30, 10}, {inf, inf}});
  for (double width : {4.0, nan, inf, 1e300}) {
    auto coverage = strokeCoverage(broken, style(width, gfx::LineCap::Round, gfx::LineCap::Square));
    for (float v : coverage) ASSERT_TRUE(v >= 0 && v <= 1.0f + 1e-5f) << width;
  }
}

TEST(Stroke, PaintedWithAGradient) {
  gfx::Gradient g;
  g.setStops({{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}});
  g.toGradient = gfx::Matrix::translate(-16384, 0) * gfx::Matrix::scale(32768.0 / 40, 32768.0 / 40);
  gfx::Bitmap target(40, 20, 0xFF0000FF);
  gfx::Rasterizer r;
  gfx::addStroke(r, polyline({{4, 10}, {36, 10}}), {}, style(6, gfx::LineCap::None, gfx::LineCap::None));
  r.fill(target, g, gfx::FillRule::NonZero, true, {0, 0, 40, 20});
  for (int x = 5; x < 36; ++x) {
    gfx::Color drawn = gfx::Color::fromPremultiplied(target.at(x, 10)), expected = g.at(x + 0.5, 10.5);
    EXPECT_NEAR(drawn.r, expected.r, 1) << x;
    EXPECT_EQ(drawn.a, 255) << x;
    EXPECT_GT(target.at(x, 10) & 0xFF, target.at(x - 1, 10) & 0xFF) << x;
  }
  EXPECT_EQ(target.at(20, 3), 0xFF0000FFu);   // beside the line
  EXPECT_EQ(target.at(2, 10), 0xFF0000FFu);   // before its flat start
}

TEST(Stroke, InPathSpaceEachAxisScalesTheWidth) {
  // Width 2 in path units under a matrix that stretches y three times: a horizontal line
  // becomes 6 pixels thick, a vertical one stays 2 pixels wide. One mean width would
  // make both about 3.5.
  gfx::Matrix stretch = gfx::Matrix::translate(0, 0.5) * gfx::Matrix::scale(1, 3);
  gfx::StrokeStyle s = style(2, gfx::LineCap::None, gfx::LineCap::None);
  struct Case {
    gfx::Path path;
    int x, y;           // a pixel well inside the line, away from its ends
    bool across;        // sum the coverage down column x (else along row y)
    double thickness;   // in pixels
  };
  Case cases[] = {
      {polyline({{4, 4}, {40, 4}}), 20, 12, true, 6},
      {polyline({{20, 2}, {20, 14}}), 20, 24, false, 2},
  };
  for (const Case& k : cases) {
    gfx::Rasterizer r;
    gfx::addStrokeInPathSpace(r, k.path, stretch, s, 0.02);
    auto c = r.coverage({0, 0, 48, 48}, gfx::FillRule::NonZero, true);
    double sum = 0;
    for (int i = 0; i < 48; ++i) sum += k.across ? c[i * 48 + k.x] : c[k.y * 48 + i];
    EXPECT_NEAR(sum, k.thickness, 1e-3) << k.x << "," << k.y;
  }
  // A round cap becomes half an ellipse: as long as the line is wide along y, a third of that along x.
  gfx::Rasterizer r;
  gfx::addStrokeInPathSpace(r, polyline({{10, 8}, {10, 8.001}}), gfx::Matrix::scale(1, 3),
                            style(12, gfx::LineCap::Round, gfx::LineCap::Round), 0.02);
  auto c = r.coverage({0, 0, 48, 48}, gfx::FillRule::NonZero, true);
  EXPECT_NEAR(area(c), kPi * 6 * 18, 0.5);
  EXPECT_GT(c[(24 + 16) * 48 + 10], 0.5f);  // 16 below the centre: inside the ellipse
  EXPECT_EQ(c[24 * 48 + 10 + 7], 0.0f);      // 7 to the right: outside
  // Thinner than a pixel at the mean scale: one pixel wide, as without the matrix.
  gfx::Rasterizer thin;
  gfx::addStrokeInPathSpace(thin, polyline({{4, 4}, {40, 4}}), gfx::Matrix::scale(1, 2),
                            style(0.2, gfx::LineCap::None, gfx::LineCap::None), 0.02);
  auto t = thin.coverage({0, 0, 48, 48}, gfx::FillRule::NonZero, true);
  double column = 0;
  for (int i = 0; i < 48; ++i) column += t[i * 48 + 20];
  EXPECT_NEAR(column, 1, 1e-3);
}
