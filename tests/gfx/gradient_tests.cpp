#include "gfx/gradient.h"

#include <gtest/gtest.h>

#include "gfx/rasterizer.h"

namespace {

// Black at ratio 0 to white at 255 across x = 0..256 of the target.
gfx::Gradient blackToWhite(gfx::Gradient::Kind kind, gfx::Gradient::Spread spread) {
  gfx::Gradient g;
  g.kind = kind;
  g.spread = spread;
  g.setStops({{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}});
  // Target x 0..256 maps onto the square's -16384..16384.
  g.toGradient = gfx::Matrix::translate(-16384, 0) * gfx::Matrix::scale(128, 128);
  return g;
}

}  // namespace

TEST(Gradient, StopsAreMixedLinearlyAndHeldBeyondTheEnds) {
  gfx::Gradient g;
  g.setStops({{64, {0, 0, 0, 255}}, {192, {200, 100, 0, 55}}});
  EXPECT_EQ(g.table[0], (gfx::Color{0, 0, 0, 255}));
  EXPECT_EQ(g.table[64], (gfx::Color{0, 0, 0, 255}));
  EXPECT_EQ(g.table[128], (gfx::Color{100, 50, 0, 155}));
  EXPECT_EQ(g.table[192], (gfx::Color{200, 100, 0, 55}));
  EXPECT_EQ(g.table[255], (gfx::Color{200, 100, 0, 55}));
}

TEST(Gradient, LinearRunsAcrossTheSquare) {
  auto g = blackToWhite(gfx::Gradient::Kind::Linear, gfx::Gradient::Spread::Pad);
  EXPECT_EQ(g.at(0.5, 7).r, 0);
  EXPECT_NEAR(g.at(128, 99).r, 128, 1);
  EXPECT_EQ(g.at(255.5, 0).r, 255);
  EXPECT_EQ(g.at(-500, 0).r, 0);     // padded
  EXPECT_EQ(g.at(1000, 0).r, 255);   // padded
}

TEST(Gradient, SpreadModesBeyondTheEnd) {
  struct Case {
    gfx::Gradient::Spread spread;
    int expected;  // red a quarter of the way past the end
  };
  for (Case c : {Case{gfx::Gradient::Spread::Pad, 255}, Case{gfx::Gradient::Spread::Repeat, 64},
                 Case{gfx::Gradient::Spread::Reflect, 191}}) {
    auto g = blackToWhite(gfx::Gradient::Kind::Linear, c.spread);
    EXPECT_NEAR(g.at(320, 0).r, c.expected, 1) << static_cast<int>(c.spread);
  }
}

TEST(Gradient, RadialGrowsFromTheCentre) {
  auto g = blackToWhite(gfx::Gradient::Kind::Radial, gfx::Gradient::Spread::Pad);
  g.toGradient = gfx::Matrix::scale(128, 128) * gfx::Matrix::translate(-100, -100);
  EXPECT_EQ(g.at(100, 100).r, 0);
  EXPECT_NEAR(g.at(164, 100).r, 128, 1);
  EXPECT_NEAR(g.at(100, 36).r, 128, 1);
  EXPECT_EQ(g.at(300, 300).r, 255);
}

TEST(Gradient, FillPaintsEachPixelFromItsCentre) {
  auto g = blackToWhite(gfx::Gradient::Kind::Linear, gfx::Gradient::Spread::Pad);
  gfx::Bitmap bitmap(256, 1);
  gfx::Rasterizer r;
  r.addPolyline({{0, 0}, {256, 0}, {256, 1}, {0, 1}, {0, 0}});
  r.fill(bitmap, g, gfx::FillRule::NonZero, true, {0, 0, 256, 1});
  for (int x = 1; x < 256; ++x) EXPECT_GE(bitmap.at(x, 0) & 0xFF, bitmap.at(x - 1, 0) & 0xFF) << x;
  EXPECT_EQ(bitmap.at(0, 0), 0xFF000000u);
  EXPECT_EQ(bitmap.at(255, 0), 0xFFFFFFFFu);
}

TEST(Matrix, InverseUndoesTheMatrix) {
  gfx::Matrix m = gfx::Matrix::translate(5, -3) * gfx::Matrix::rotate(0.7) * gfx::Matrix::scale(2, 0.5);
  gfx::Matrix inverse;
  ASSERT_TRUE(m.invert(inverse));
  gfx::Point p = inverse.apply(m.apply({3.25, -8.5}));
  EXPECT_NEAR(p.x, 3.25, 1e-9);
  EXPECT_NEAR(p.y, -8.5, 1e-9);
  EXPECT_FALSE(gfx::Matrix::scale(0, 1).invert(inverse));
}
