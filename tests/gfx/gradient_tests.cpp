#include "gfx/gradient.h"

#include <gtest/gtest.h>

#include <vector>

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

namespace {

gfx::Color gray(int v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), 255}; }

// A linear gradient whose square spans target x 0..width (any row).
gfx::Gradient across(int width, std::vector<gfx::GradientStop> stops,
                     gfx::Gradient::Interpolation interpolation = gfx::Gradient::Interpolation::Normal) {
  gfx::Gradient g;
  g.interpolation = interpolation;
  g.setStops(stops);
  g.toGradient = gfx::Matrix::translate(-16384, 0) * gfx::Matrix::scale(32768.0 / width, 32768.0 / width);
  return g;
}

}  // namespace

TEST(GradientTable, StopsSharingARatioTakeOneEntryEach) {
  gfx::Gradient g;
  const gfx::Color red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
  g.setStops({{6, red}, {6, green}, {6, blue}, {6, black}, {150, red}});
  for (int i = 0; i <= 7; ++i) EXPECT_EQ(g.table[i], red) << i;
  EXPECT_EQ(g.table[8], green);
  EXPECT_EQ(g.table[9], blue);
  // The run to the last stop still measures from the shared ratio.
  EXPECT_EQ(g.table[10], (gfx::Color{static_cast<std::uint8_t>(255 * 4 / 144), 0, 0, 255}));
  EXPECT_EQ(g.table[150], red);
  EXPECT_EQ(g.table[255], red);
}

TEST(GradientTable, StopsOutOfOrderArePushedAlong) {
  gfx::Gradient g;
  g.setStops({{200, gray(10)}, {100, gray(90)}, {220, gray(250)}});
  EXPECT_EQ(g.table[0], gray(10));
  EXPECT_EQ(g.table[200], gray(10));
  EXPECT_EQ(g.table[201], gray(10));  // the stop behind takes one entry, mixed at its start
  // The next run mixes from the pushed stop's colour by the ratios as written.
  EXPECT_EQ(g.table[202], gray(90 + 160 * 102 / 120));
  EXPECT_EQ(g.table[220], gray(250));
  EXPECT_EQ(g.table[255], gray(250));
}

TEST(GradientTable, MixedChannelsAreTruncated) {
  gfx::Gradient g;
  g.setStops({{0, {255, 255, 255, 255}}, {92, {0x81, 0x24, 0xEB, 255}}, {255, {0, 0, 0, 255}}});
  EXPECT_EQ(g.table[46], (gfx::Color{192, 145, 245, 255}));
  EXPECT_EQ(g.table[92], (gfx::Color{0x81, 0x24, 0xEB, 255}));
}

TEST(GradientTable, LinearRgbMixesInLinearLight) {
  gfx::Gradient g;
  g.interpolation = gfx::Gradient::Interpolation::LinearRgb;
  g.setStops({{0, {0, 0, 0, 0}}, {255, {255, 255, 255, 255}}});
  EXPECT_EQ(g.table[0], (gfx::Color{0, 0, 0, 0}));
  // Half way in light is about 188 in sRGB, not 128; alpha still mixes as is.
  EXPECT_NEAR(g.table[128].g, 188, 1);
  EXPECT_NEAR(g.table[128].a, 128, 1);
  // Colours go through 8-bit linear light and back, which loses a little at the top.
  EXPECT_GE(g.table[255].r, 254);
  EXPECT_LT(g.table[64].r, 140);
  EXPECT_GT(g.table[64].r, 128);
}

TEST(GradientTable, TablePixelsArePremultiplied) {
  gfx::Gradient g;
  g.setStops({{0, {255, 0, 0, 128}}, {255, {0, 0, 255, 0}}});
  EXPECT_EQ(g.pixels[0], 0x80800000u);
  EXPECT_EQ(g.pixels[255], 0u);
  for (int i = 0; i < 256; ++i) {
    std::uint32_t p = g.pixels[i], a = p >> 24;
    EXPECT_LE((p >> 16) & 0xFF, a) << i;
    EXPECT_LE(p & 0xFF, a) << i;
  }
}

TEST(GradientTable, ColourTransformAppliesToEachStop) {
  gfx::ColorTransform t;
  t.mult[0] = 0;
  t.add[2] = 40;
  t.mult[3] = 0.5;
  std::vector<gfx::GradientStop> stops{{0, {200, 100, 0, 255}}, {255, {10, 20, 30, 200}}};
  gfx::Gradient transformed, expected;
  transformed.setStops(stops, t);
  expected.setStops({{0, t.apply(stops[0].color)}, {255, t.apply(stops[1].color)}});
  EXPECT_EQ(transformed.table, expected.table);
  EXPECT_EQ(transformed.table[0], (gfx::Color{0, 100, 40, 128}));
}

TEST(GradientSampling, PixelsMixTheTwoEntriesAroundTheirCentre) {
  // 128 pixels over 256 entries: each pixel centre falls between entries 2x and 2x + 1.
  auto g = across(128, {{0, {255, 0, 0, 255}}, {42, {255, 255, 0, 255}}, {93, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}}});
  std::vector<std::uint32_t> row(128);
  g.shade(0, 3, 128, row.data());
  for (int x = 0; x < 127; ++x) {
    gfx::Color a = g.table[2 * x], b = g.table[2 * x + 1];
    gfx::Color c = gfx::Color::fromPremultiplied(row[x]);
    EXPECT_NEAR(c.r, (a.r + b.r) / 2.0, 1) << x;
    EXPECT_NEAR(c.g, (a.g + b.g) / 2.0, 1) << x;
    EXPECT_NEAR(c.b, (a.b + b.b) / 2.0, 1) << x;
  }
}

TEST(GradientSampling, LinearRgbShowsWholeEntries) {
  // One pixel per entry: pixel x (centre at x + 0.5 entries) shows entry x + 1, unmixed.
  auto g = across(256, {{0, {0, 0, 0, 255}}, {255, {0, 255, 0, 255}}}, gfx::Gradient::Interpolation::LinearRgb);
  std::vector<std::uint32_t> row(256);
  g.shade(0, 0, 256, row.data());
  for (int x = 0; x < 255; ++x) EXPECT_EQ(row[x], g.pixels[x + 1]) << x;
  EXPECT_EQ(row[255], g.pixels[255]);
}

TEST(GradientSampling, RepeatDoesNotMixAcrossTheSeam) {
  auto g = across(256, {{0, gray(0)}, {255, gray(255)}});
  g.spread = gfx::Gradient::Spread::Repeat;
  EXPECT_EQ(g.at(255.5, 0).r, 255);  // the end of the first period
  EXPECT_EQ(g.at(256.5, 0).r, 0);    // the start of the next
  EXPECT_NEAR(g.at(256 + 128, 0).r, 128, 1);
}

TEST(GradientSampling, FocalGradientStartsAtTheFocalPoint) {
  gfx::Gradient g;
  g.kind = gfx::Gradient::Kind::Focal;
  g.focalPoint = 0.5;
  g.setStops({{0, gray(0)}, {255, gray(255)}});
  // The square's radius is 100 target pixels, centred on (100, 100).
  g.toGradient = gfx::Matrix::scale(163.84, 163.84) * gfx::Matrix::translate(-100, -100);
  EXPECT_LE(g.at(150, 100).r, 1);                  // the focal point
  EXPECT_NEAR(g.at(75, 100).r, 128, 2);            // half way from it to the circle, away from it
  EXPECT_NEAR(g.at(175, 100).r, 128, 2);           // half way on its own side
  EXPECT_GE(g.at(100, 1).r, 250);                  // on the circle anywhere
  EXPECT_EQ(g.at(100, -50).r, 255);                // padded beyond
  // Without a focal offset it is the radial gradient.
  gfx::Gradient radial = g;
  radial.kind = gfx::Gradient::Kind::Radial;
  g.focalPoint = 0;
  for (double x : {20.0, 60.0, 100.0, 130.0, 190.0}) EXPECT_NEAR(g.at(x, 70).r, radial.at(x, 70).r, 1) << x;
}

TEST(GradientSampling, FocalPointOnTheCircleStaysFinite) {
  for (double focal : {-1.0, 1.0, 3.0}) {
    gfx::Gradient g;
    g.kind = gfx::Gradient::Kind::Focal;
    g.focalPoint = focal;
    g.setStops({{0, gray(0)}, {255, gray(255)}});
    g.toGradient = gfx::Matrix::scale(163.84, 163.84) * gfx::Matrix::translate(-100, -100);
    std::vector<std::uint32_t> row(200);
    for (int y = 0; y < 200; y += 7) {
      g.shade(0, y, 200, row.data());
      for (std::uint32_t p : row) EXPECT_EQ(p >> 24, 255u);
    }
  }
}

TEST(GradientSampling, FocalPointsNearerTheCircleThanTheLimitDrawItsRings) {
  auto rows = [](double focal) {
    gfx::Gradient g;
    g.kind = gfx::Gradient::Kind::Focal;
    g.spread = gfx::Gradient::Spread::Reflect;
    g.focalPoint = focal;
    g.setStops({{0, gray(0)}, {255, gray(255)}});
    g.toGradient = gfx::Matrix::scale(163.84, 163.84) * gfx::Matrix::translate(-100, -100);
    std::vector<std::uint32_t> pixels(200 * 3);
    for (int i = 0; i < 3; ++i) g.shade(0, 40 + 50 * i, 200, pixels.data() + 200 * i);
    return pixels;
  };
  const auto atLimit = rows(gfx::Gradient::kFocalLimit);
  for (double focal : {0.985, 0.999, 1.0, 5.0}) EXPECT_EQ(rows(focal), atLimit) << focal;
  EXPECT_EQ(rows(-1.0), rows(-gfx::Gradient::kFocalLimit));
  EXPECT_NE(rows(0.97), atLimit);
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

TEST(GradientSampling, RowsMatchPixelsShadedOneByOne) {
  // Rows are shaded in batches (four pixels at a time where the processor allows);
  // each pixel must come out as when shaded alone, within rounding, mixing entries or
  // (linear RGB) showing them whole.
  for (auto kind : {gfx::Gradient::Kind::Linear, gfx::Gradient::Kind::Radial, gfx::Gradient::Kind::Focal}) {
    for (auto spread : {gfx::Gradient::Spread::Pad, gfx::Gradient::Spread::Reflect, gfx::Gradient::Spread::Repeat})
    for (auto interpolation : {gfx::Gradient::Interpolation::Normal, gfx::Gradient::Interpolation::LinearRgb}) {
      gfx::Gradient g;
      g.kind = kind;
      g.spread = spread;
      g.interpolation = interpolation;
      g.focalPoint = -0.6;
      g.setStops({{0, {255, 0, 0, 255}}, {30, {0, 0, 255, 40}}, {31, {0, 255, 0, 255}}, {200, {250, 250, 10, 128}},
                  {255, {0, 0, 0, 0}}});
      g.toGradient = gfx::Matrix::scale(300, 250) * gfx::Matrix::rotate(0.4) * gfx::Matrix::translate(-90, -40);
      std::vector<std::uint32_t> row(203);
      g.shade(-7, 41, static_cast<int>(row.size()), row.data());
      for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        std::uint32_t alone = 0;
        g.shade(-7 + i, 41, 1, &alone);
        for (int shift : {0, 8, 16, 24})
          ASSERT_NEAR(static_cast<int>(row[i] >> shift & 0xFF), static_cast<int>(alone >> shift & 0xFF), 1)
              << static_cast<int>(kind) << " " << static_cast<int>(spread) << " "
              << static_cast<int>(interpolation) << " at " << i;
      }
    }
  }
}

TEST(GradientSampling, ExpandedTableGivesTheSamePixels) {
  // Shading from the expanded table (large fills) must give exactly the pixels of
  // mixing two entries, for every kind and spread, over stops with sharp and soft steps.
  std::vector<gfx::GradientStop> stops = {{0, {255, 0, 0, 255}}, {40, {10, 250, 3, 128}}, {41, {0, 0, 255, 255}},
                                          {200, {255, 255, 255, 0}}, {255, {7, 99, 201, 255}}};
  std::vector<std::uint32_t> expanded(gfx::Gradient::kExpandedSize);
  for (auto kind : {gfx::Gradient::Kind::Linear, gfx::Gradient::Kind::Radial, gfx::Gradient::Kind::Focal}) {
    for (auto spread : {gfx::Gradient::Spread::Pad, gfx::Gradient::Spread::Reflect, gfx::Gradient::Spread::Repeat}) {
      gfx::Gradient g;
      g.kind = kind;
      g.spread = spread;
      g.focalPoint = 0.6;
      g.setStops(stops);
      g.expand(expanded.data());
      // Rows running up and down the gradient, starting and ending before it, in it and past it,
      // and a row along which the gradient does not change.
      for (const gfx::Matrix& toGradient :
           {gfx::Matrix::scale(57.3, 41.9) * gfx::Matrix::rotate(0.7) * gfx::Matrix::translate(-250, -180),
            gfx::Matrix::scale(-131.1, 41.9) * gfx::Matrix::translate(-250, -180),
            gfx::Matrix::scale(11.7, 9.1) * gfx::Matrix::translate(-1450, -180), gfx::Matrix{0, 91.7, 80.3, 0, -20000, 0}}) {
        g.toGradient = toGradient;
        for (int y : {0, 77, 180, 359}) {
          std::vector<std::uint32_t> plain(500), fast(500);
          g.shade(0, y, 500, plain.data());
          g.shade(0, y, 500, fast.data(), expanded.data());
          EXPECT_EQ(plain, fast) << static_cast<int>(kind) << " " << static_cast<int>(spread) << " row " << y;
        }
      }
    }
  }
  // Through a fill large enough for the rasterizer to build the table itself.
  gfx::Gradient g = blackToWhite(gfx::Gradient::Kind::Linear, gfx::Gradient::Spread::Reflect);
  g.setStops(stops);
  gfx::Bitmap target(700, 400, 0);
  gfx::Rasterizer r;
  r.addPolyline({{0, 0}, {700, 0}, {700, 400}, {0, 400}, {0, 0}});
  r.fill(target, g, gfx::FillRule::NonZero, true, {0, 0, 700, 400});
  for (int y : {0, 399})
    for (int x = 0; x < 700; x += 7) ASSERT_EQ(target.at(x, y), g.pixelAt(x + 0.5, y + 0.5)) << x << "," << y;
}
