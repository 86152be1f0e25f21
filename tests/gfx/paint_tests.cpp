#include "gfx/paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/rasterizer.h"

namespace {

// Straight channels of a premultiplied pixel, for readable expectations.
gfx::Color straight(std::uint32_t p) { return gfx::Color::fromPremultiplied(p); }

// A source bitmap decoded in the test: 2 x 2, each pixel its own colour.
gfx::Bitmap quad() {
  gfx::Bitmap b(2, 2);
  b.at(0, 0) = 0xFFFF0000;  // red
  b.at(1, 0) = 0xFF00FF00;  // green
  b.at(0, 1) = 0xFF0000FF;  // blue
  b.at(1, 1) = 0x80404040;  // half-transparent grey, premultiplied
  return b;
}

void rect(gfx::Rasterizer& r, double x0, double y0, double x1, double y1) {
  r.addPolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

}  // namespace

TEST(BitmapPaint, NearestTakesThePixelUnderEachCentre) {
  gfx::Bitmap source = quad();
  gfx::BitmapPaint paint(source, gfx::Matrix::scale(0.25, 0.25), false, false);  // drawn 4 times larger
  EXPECT_EQ(paint.pixelAt(0, 0), 0xFFFF0000u);
  EXPECT_EQ(paint.pixelAt(3, 3), 0xFFFF0000u);
  EXPECT_EQ(paint.pixelAt(4, 3), 0xFF00FF00u);
  EXPECT_EQ(paint.pixelAt(3, 4), 0xFF0000FFu);
  EXPECT_EQ(paint.pixelAt(7, 7), 0x80404040u);
}

TEST(BitmapPaint, BeyondTheEdgesRepeatsOrStretchesTheEdge) {
  gfx::Bitmap source = quad();
  struct Case {
    int x, y;
    std::uint32_t clipped, repeated;
  };
  for (Case c : {Case{9, 1, 0xFF00FF00u, 0xFFFF0000u}, Case{-1, 1, 0xFFFF0000u, 0xFF00FF00u},
                 Case{1, -3, 0xFFFF0000u, 0xFF0000FFu}, Case{-20, 50, 0xFF0000FFu, 0xFF00FF00u}}) {
    gfx::BitmapPaint clipped(source, gfx::Matrix::scale(0.25, 0.25), false, false);
    gfx::BitmapPaint repeated(source, gfx::Matrix::scale(0.25, 0.25), false, true);
    EXPECT_EQ(clipped.pixelAt(c.x, c.y), c.clipped) << c.x << "," << c.y;
    EXPECT_EQ(repeated.pixelAt(c.x, c.y), c.repeated) << c.x << "," << c.y;
  }
}

TEST(BitmapPaint, SmoothedMixesTheFourNearestCentres) {
  gfx::Bitmap source(2, 1);
  source.at(0, 0) = 0xFF000000;
  source.at(1, 0) = 0xFFFFFFFF;
  gfx::BitmapPaint clipped(source, gfx::Matrix::scale(0.25, 0.25), true, false);
  gfx::BitmapPaint repeated(source, gfx::Matrix::scale(0.25, 0.25), true, true);
  // Target pixel 3's centre maps to source x 0.875: 3/8 of the way from black's centre to white's.
  EXPECT_NEAR(straight(clipped.pixelAt(3, 0)).r, 96, 1);
  EXPECT_NEAR(straight(clipped.pixelAt(5, 0)).r, 223, 1);  // 7/8 of the way
  // Before the first centre: the clipped edge holds black, the repeat mixes in the white of the tile before.
  EXPECT_EQ(clipped.pixelAt(1, 0), 0xFF000000u);
  EXPECT_NEAR(straight(repeated.pixelAt(1, 0)).r, 32, 1);
  EXPECT_EQ(clipped.pixelAt(7, 0), 0xFFFFFFFFu);
  // Rows mix too: one row tall, so every row is the same.
  EXPECT_EQ(clipped.pixelAt(3, 0), clipped.pixelAt(3, 6));
}

TEST(BitmapPaint, SmoothingAPremultipliedEdgeStaysValid) {
  gfx::Bitmap source(2, 1);
  source.at(0, 0) = 0xFFFF0000;
  source.at(1, 0) = 0x00000000;
  gfx::BitmapPaint paint(source, gfx::Matrix::scale(0.125, 1), true, false);
  for (int x = 0; x < 16; ++x) {
    std::uint32_t p = paint.pixelAt(x, 0);
    EXPECT_LE((p >> 16) & 0xFF, p >> 24) << x;
    EXPECT_EQ(p & 0xFFFF, 0u) << x;  // mixing with transparent never darkens into another hue
  }
}

TEST(BitmapPaint, ColourTransformAppliesToEachSample) {
  gfx::Bitmap source(1, 1);
  source.at(0, 0) = 0x80800000;  // red at half alpha
  gfx::BitmapPaint paint(source, {}, false, true);
  paint.colors.mult[0] = 0.5;
  paint.colors.add[1] = 255;
  // Straight (255, 0, 0, 128) becomes (128, 255, 0, 128), premultiplied (64, 128, 0).
  EXPECT_EQ(paint.pixelAt(5, 5), 0x80408000u);
}

TEST(BitmapPaint, MissingOrBrokenSourceDrawsNothing) {
  gfx::Bitmap empty;
  gfx::Bitmap short_(4, 4);
  short_.pixels.resize(3);
  gfx::Bitmap source = quad();
  double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<gfx::BitmapPaint> paints = {gfx::BitmapPaint{}, gfx::BitmapPaint(empty, {}, true, true),
                                          gfx::BitmapPaint(short_, {}, false, false)};
  for (const auto& paint : paints) EXPECT_EQ(paint.pixelAt(1, 1), 0u);
  // Far-off and broken matrices still land on some pixel of the source.
  for (bool smooth : {false, true})
    for (bool repeat : {false, true}) {
      gfx::BitmapPaint huge(source, {1e300, 0, 0, 1e300, -1e308, nan}, smooth, repeat);
      std::uint32_t p = huge.pixelAt(3, 3);
      EXPECT_LE((p >> 16) & 0xFF, p >> 24);
    }
}

TEST(BitmapPaint, FillDrawsTheBitmapThroughTheRasterizer) {
  gfx::Bitmap source = quad();
  gfx::Bitmap target(8, 8, 0);
  gfx::Rasterizer r;
  rect(r, 0, 0, 8, 8);
  r.fill(target, gfx::BitmapPaint(source, gfx::Matrix::scale(0.25, 0.25), false, false), gfx::FillRule::NonZero, true,
         {0, 0, 8, 8});
  // A transparent target takes the premultiplied samples as they are.
  EXPECT_EQ(target.at(1, 1), 0xFFFF0000u);
  EXPECT_EQ(target.at(6, 6), 0x80404040u);
}

TEST(Compositing, SourceOverOnATransparentLayer) {
  gfx::Bitmap layer(3, 1, 0);
  gfx::Rasterizer r;
  rect(r, 0, 0, 2, 1);
  r.fill(layer, gfx::Color{255, 0, 0, 128}, gfx::FillRule::NonZero, true, {0, 0, 3, 1});
  EXPECT_EQ(layer.at(0, 0), 0x80800000u);
  rect(r, 1, 0, 3, 1);
  r.fill(layer, gfx::Color{0, 0, 255, 128}, gfx::FillRule::NonZero, true, {0, 0, 3, 1});
  // Blue at half over red at half: alpha 1 - 0.5 * 0.5, red 0.5 * 0.5, blue 0.5 (premultiplied).
  gfx::Color both = straight(layer.at(1, 0));
  EXPECT_NEAR(both.a, 191, 1);
  EXPECT_NEAR(layer.at(1, 0) >> 16 & 0xFF, 64, 1);
  EXPECT_NEAR(layer.at(1, 0) & 0xFF, 128, 1);
  EXPECT_EQ(layer.at(2, 0), 0x80000080u);
}

TEST(Compositing, PartialCoverageOnATransparentLayerStaysPremultiplied) {
  gfx::Bitmap layer(8, 8, 0);
  gfx::Rasterizer r;
  gfx::Gradient g;
  g.setStops({{0, {255, 255, 0, 200}}, {255, {0, 255, 255, 40}}});
  g.toGradient = gfx::Matrix::scale(4096, 4096);
  r.addPolyline({{0.3, 0.2}, {7.6, 1.1}, {4.2, 7.7}, {0.3, 0.2}});
  r.fill(layer, g, gfx::FillRule::NonZero, true, {0, 0, 8, 8});
  r.addPolyline({{0.1, 7.9}, {7.9, 0.4}, {7.5, 7.5}, {0.1, 7.9}});
  r.fill(layer, gfx::Color{250, 10, 128, 77}, gfx::FillRule::NonZero, true, {0, 0, 8, 8});
  int partial = 0;
  for (std::uint32_t p : layer.pixels) {
    std::uint32_t a = p >> 24;
    EXPECT_LE((p >> 16) & 0xFF, a);
    EXPECT_LE((p >> 8) & 0xFF, a);
    EXPECT_LE(p & 0xFF, a);
    partial += a > 0 && a < 255;
  }
  EXPECT_GT(partial, 10);
}

TEST(Compositing, OpaqueTargetMatchesStraightAlphaBlending) {
  // On an opaque picture the premultiplied result is the familiar mix of straight colours.
  for (int alpha : {1, 64, 128, 200, 254}) {
    gfx::Bitmap picture(1, 1, 0xFF204060);
    gfx::Rasterizer r;
    rect(r, 0, 0, 1, 1);
    r.fill(picture, gfx::Color{250, 128, 0, static_cast<std::uint8_t>(alpha)}, gfx::FillRule::NonZero, true,
           {0, 0, 1, 1});
    auto mix = [alpha](int dst, int src) { return dst + (src - dst) * alpha / 255.0; };
    std::uint32_t p = picture.at(0, 0);
    EXPECT_EQ(p >> 24, 255u) << alpha;
    EXPECT_NEAR(p >> 16 & 0xFF, mix(0x20, 250), 1) << alpha;
    EXPECT_NEAR(p >> 8 & 0xFF, mix(0x40, 128), 1) << alpha;
    EXPECT_NEAR(p & 0xFF, mix(0x60, 0), 1) << alpha;
  }
}

TEST(SolidPaint, ColourTransformAppliesBeforePremultiplying) {
  gfx::ColorTransform t;
  t.mult[3] = 0.5;
  t.add[0] = -100;
  gfx::SolidPaint paint({200, 100, 50, 255}, t);
  EXPECT_EQ(paint.pixel, (gfx::Color{100, 100, 50, 128}).premultiplied());
  EXPECT_EQ(paint.pixel, 0x80323219u);
}
