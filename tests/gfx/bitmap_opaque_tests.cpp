// Opaque bitmaps: a bitmap marked opaque is shaded straight into the target where a fill
// covers pixels wholly; the pixels must be those the blending path gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/paint.h"
#include "gfx/rasterizer.h"

namespace {

// Opaque, every pixel its own colour, so that any sampling mistake shows.
gfx::Bitmap picture(int width, int height) {
  gfx::Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.at(x, y) = 0xFF000000u | static_cast<std::uint32_t>(x * 37 + y * 11) % 256 << 16 |
                   static_cast<std::uint32_t>(x * 5 + y * 71) % 256 << 8 | static_cast<std::uint32_t>(x * y * 13) % 256;
  return b;
}

// A target that is not one colour and not opaque everywhere, so that blending and copying
// tell apart wherever the paint is not opaque.
gfx::Bitmap background(int width, int height) {
  gfx::Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.at(x, y) = (x + y) % 3 == 0 ? 0x80402010u : 0xFF3070B0u;
  return b;
}

// Each value stands for one gfx::Quality (Low, Medium, High), so that the tests can loop over all
// three.
enum class Mode { Aliased, Area, Supersampled };

// Starts from a fresh background on each call, so two results can be compared pixel by pixel.
gfx::Bitmap draw(const gfx::BitmapPaint& paint, Mode mode, const gfx::Matrix& shape) {
  gfx::Bitmap target = background(40, 30);
  gfx::Rasterizer r;
  // A shape with fractional edges: partly covered pixels around, wholly covered ones inside.
  gfx::Path p;
  p.moveTo({1.3, 0.6});
  p.lineTo({37.7, 0.6});
  p.lineTo({37.7, 27.2});
  p.lineTo({1.3, 27.2});
  p.lineTo({1.3, 0.6});
  // The matrix moves the outline only. The paint keeps its own mapping, so a rotated shape changes
  // which pixels are covered, not what is sampled at a pixel.
  r.addPath(p, shape);
  gfx::Quality quality = mode == Mode::Aliased ? gfx::Quality::Low
                         : mode == Mode::Area  ? gfx::Quality::Medium
                                               : gfx::Quality::High;
  r.fill(target, paint, gfx::FillRule::NonZero, quality, {0, 0, 40, 30});
  return target;
}

// Multipliers are factors while additions count in steps of 0 to 255; what is not passed keeps its
// default.
gfx::ColorTransform transform(double alphaMult, double alphaAdd, double redMult) {
  gfx::ColorTransform t;
  t.mult[3] = alphaMult, t.add[3] = alphaAdd, t.mult[0] = redMult;
  return t;
}

TEST(OpaqueBitmap, FoundFromThePixelsAndClearedByFillsThatAreNot) {
  gfx::Bitmap b = picture(9, 7);
  EXPECT_TRUE(b.everyPixelOpaque());
  // The last pixel of the 9 by 7 bitmap, one step below full alpha: a scan that stops early or
  // tolerates near-opaque values would fail here.
  b.at(8, 6) = 0xFE000000u;
  EXPECT_FALSE(b.everyPixelOpaque());
  EXPECT_FALSE(gfx::Bitmap(3, 3, 0u).everyPixelOpaque());

  gfx::Bitmap marked = picture(4, 4);
  marked.opaque = true;
  // Opaque colour written into an opaque bitmap leaves the mark true.
  marked.fillRect(0, 0, 2, 2, 0xFF102030u);
  EXPECT_TRUE(marked.opaque);
  marked.fillRect(5, 5, 9, 9, 0x40000000u);  // outside: nothing changes
  EXPECT_TRUE(marked.opaque);
  marked.fillRect(1, 1, 2, 2, 0x40000000u);
  EXPECT_FALSE(marked.opaque);
  // Set by hand again, because the translucent fillRect has just cleared it and fill() needs a
  // mark to clear.
  marked.opaque = true;
  marked.fill(0u);
  EXPECT_FALSE(marked.opaque);
}

TEST(OpaqueBitmap, OnlyAnOpaqueSourceKeptOpaqueByItsColoursShadesStraightThrough) {
  gfx::Bitmap opaque = picture(8, 8);
  opaque.opaque = true;
  gfx::Bitmap unmarked = picture(8, 8);
  gfx::Bitmap broken = picture(8, 8);
  broken.opaque = true;
  // Leaves 10 of the 64 pixels that 8 by 8 needs, so the mark alone must not be enough for a yes.
  broken.pixels.resize(10);
  struct Case {
    const char* name;
    const gfx::Bitmap* source;
    gfx::ColorTransform colors;
    // The expected answer of givesOpaquePixels(). It depends on the alpha that 255 becomes: 0.999
    // gives 254.745, which rounds back to 255, and 2 with 10 added gives 520, which is limited to
    // 255, while 0.5 or an addition of -1 ends below.
    bool straight;
  } cases[] = {
      {"opaque, no colour transform", &opaque, {}, true},
      {"opaque, red halved", &opaque, transform(1, 0, 0.5), true},
      {"opaque, alpha still rounds to 255", &opaque, transform(0.999, 0, 1), true},
      {"opaque, alpha raised past 255", &opaque, transform(2, 10, 1), true},
      {"opaque, alpha halved", &opaque, transform(0.5, 0, 1), false},
      {"opaque, alpha lowered by one", &opaque, transform(1, -1, 1), false},
      {"not marked", &unmarked, {}, false},
      {"marked but short of pixels", &broken, {}, false},
  };
  for (const Case& c : cases) {
    gfx::BitmapPaint paint(*c.source, gfx::Matrix::scale(0.25, 0.25), true, false);
    // Assigned after construction, so the answer has to follow the current colours and not those
    // the paint was built with.
    paint.colors = c.colors;
    EXPECT_EQ(paint.givesOpaquePixels(), c.straight) << c.name;
  }
  EXPECT_FALSE(gfx::BitmapPaint().givesOpaquePixels());
}

TEST(OpaqueBitmap, ShadedStraightThroughGivesThePixelsOfBlending) {
  gfx::Bitmap marked = picture(13, 9);
  marked.opaque = true;
  // Same pixels as the marked bitmap but without the mark, so the two paints differ only in the
  // path they take.
  gfx::Bitmap plain = picture(13, 9);
  const gfx::Matrix shapes[] = {gfx::Matrix{}, gfx::Matrix::rotate(0.3)};
  // The first matrix keeps the 40 by 30 target within the 13 by 9 source (40 * 0.31 = 12.4, 30 *
  // 0.29 = 8.7). The second maps pixels one to one and runs far past the edges, where clamping and
  // repeating differ. The third steps through both source axes along a row.
  const gfx::Matrix toSources[] = {gfx::Matrix::scale(0.31, 0.29), gfx::Matrix::translate(-1, 0),
                                   gfx::Matrix{0.3, 0.1, -0.1, 0.3, 0.5, -0.25}};
  const gfx::ColorTransform colours[] = {gfx::ColorTransform{}, transform(1, 0, 0.6)};
  // Numbers the combinations for the failure message, with repeat changing fastest, then smooth,
  // mode and colours. Case 13 is 12 + 1: the second colour transform, Aliased, not smoothed,
  // repeating.
  int compared = 0;
  for (const gfx::Matrix& shape : shapes)
    for (const gfx::Matrix& toSource : toSources)
      for (const gfx::ColorTransform& colors : colours)
        for (Mode mode : {Mode::Aliased, Mode::Area, Mode::Supersampled})
          for (bool smooth : {false, true})
            for (bool repeat : {false, true}) {
              gfx::BitmapPaint straight(marked, toSource, smooth, repeat), blended(plain, toSource, smooth, repeat);
              straight.colors = blended.colors = colors;
              // These two checks keep the comparison meaningful: if both paints took the same
              // path, equal pixels would prove nothing.
              ASSERT_TRUE(straight.givesOpaquePixels());
              ASSERT_FALSE(blended.givesOpaquePixels());
              gfx::Bitmap a = draw(straight, mode, shape), b = draw(blended, mode, shape);
              ASSERT_EQ(a.pixels, b.pixels) << "mode " << static_cast<int>(mode) << " smooth " << smooth
                                            << " repeat " << repeat << " case " << compared;
              // The fill did cover the target: an opaque sample sits inside the shape.
              EXPECT_EQ(a.at(20, 15) >> 24, 255u);
              ++compared;
            }
}

TEST(OpaqueBitmap, ATransparentPixelOrALoweredAlphaStillBlends) {
  // Drawn at its own size, so that target pixel (x, y) shows source pixel (x, y).
  gfx::Bitmap holed = picture(40, 30);
  holed.at(20, 15) = 0;
  // Computed from the pixels, so the single hole makes it false and the paint has to blend.
  holed.opaque = holed.everyPixelOpaque();
  gfx::Bitmap whole = picture(40, 30);
  whole.opaque = whole.everyPixelOpaque();
  ASSERT_TRUE(whole.opaque);
  for (Mode mode : {Mode::Aliased, Mode::Area, Mode::Supersampled}) {
    const gfx::Bitmap under = background(40, 30);
    gfx::Bitmap drawn = draw(gfx::BitmapPaint(holed, {}, false, false), mode, {});
    EXPECT_EQ(drawn.at(20, 15), under.at(20, 15)) << "the hole shows what was there";
    // The background is translucent here (21 + 15 = 36 divides by 3), so this holds only if the
    // opaque source pixel fully replaces it.
    EXPECT_EQ(drawn.at(21, 15), holed.at(21, 15));

    gfx::BitmapPaint faded(whole, {}, false, false);
    // The bitmap stays marked opaque, but its alpha drops to about half, so copying the samples
    // straight into the target would lose the background.
    faded.colors = transform(0.5, 0, 1);
    drawn = draw(faded, mode, {});
    // One pixel over each kind of background: 20 + 15 = 35 is an opaque one, 21 + 15 = 36 a
    // translucent one.
    for (int x : {20, 21}) {
      // The sample with the paint's colours already applied, which is why its alpha is below 255.
      std::uint32_t src = faded.pixelAt(x, 15);
      ASSERT_LT(src >> 24, 255u);
      gfx::Bitmap expected = under;
      std::uint32_t& dst = expected.at(x, 15);
      // A single blend at full strength is expected in every mode, since both pixels lie well
      // inside the shape and are wholly covered.
      dst = gfx::over(dst, src);
      EXPECT_EQ(drawn.at(x, 15), dst) << "x " << x;
    }
  }
}

}  // namespace
