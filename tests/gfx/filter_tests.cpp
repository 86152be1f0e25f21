#include "gfx/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

int alphaOf(std::uint32_t p) { return static_cast<int>(p >> 24); }

gfx::Bitmap transparent(int w, int h) {
  gfx::Bitmap b(w, h);
  b.fill(0);
  return b;
}

gfx::Bitmap solid(int w, int h, std::uint32_t argb) {
  gfx::Bitmap b(w, h);
  b.fill(argb);
  return b;
}

long alphaSum(const gfx::Bitmap& b) {
  long sum = 0;
  for (std::uint32_t p : b.pixels) sum += alphaOf(p);
  return sum;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// The box is the largest odd number of pixels not above the blur: blur 5 averages 5
// pixels, blur 20 averages 19 (as the reference pictures show: a one-pixel line under a
// blur of 5 becomes five pixels of a fifth each; an edge under 20 ramps over 19 steps).
TEST(Blur, ReachFollowsTheOddBox) {
  struct Case {
    float blur;
    int passes, reach;
  };
  for (Case c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{2.9f, 1, 0}, Case{3, 1, 1}, Case{5, 1, 2}, Case{6, 1, 2},
                 Case{20, 1, 9}, Case{5, 3, 6}, Case{255, 15, 127 * 15}, Case{1e9f, 1, 127}, Case{kNaN, 1, 0},
                 Case{-4, 1, 0}, Case{5, 0, 0}, Case{5, -3, 0}, Case{5, 99, 30}, Case{kInf, 2, 254}}) {
    EXPECT_EQ(gfx::blurReach(c.blur, c.passes), c.reach) << c.blur << " x " << c.passes;
  }
}

TEST(Blur, SinglePixelSpreadsEvenlyOverTheBox) {
  gfx::Bitmap dot = solid(1, 1, 0xFFFFFFFF);
  gfx::Bitmap out;
  gfx::applyFilter(gfx::BlurFilter{5, 5, 1}, dot, out);
  ASSERT_EQ(out.width, 5);
  ASSERT_EQ(out.height, 5);
  for (std::uint32_t p : out.pixels) EXPECT_EQ(hex(p), "0A0A0A0A");  // 255 / 25 = 10.2
}

TEST(Blur, PassesStaySymmetricAndKeepTheSum) {
  gfx::Bitmap block = transparent(4, 3);
  block.fillRect(1, 1, 3, 2, 0xFF804020);  // two opaque pixels
  gfx::Bitmap out;
  gfx::applyFilter(gfx::BlurFilter{3, 5, 3}, block, out);
  // Reach 3 across, 6 down, on each side.
  ASSERT_EQ(out.width, 4 + 6);
  ASSERT_EQ(out.height, 3 + 12);
  // The blurred pair is centred on x = 4.5, y = 7.
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      EXPECT_EQ(out.at(x, y), out.at(9 - x, y)) << x << "," << y;
      EXPECT_EQ(out.at(x, y), out.at(x, 14 - y)) << x << "," << y;
    }
  }
  // Rounding to nearest keeps the sum: no drift of half a step per pixel and pass.
  EXPECT_NEAR(alphaSum(out), 2 * 255, 26);
  // Premultiplied channels never exceed alpha.
  for (std::uint32_t p : out.pixels) EXPECT_LE((p >> 16) & 0xFF, p >> 24);
}

TEST(Blur, ReachesExactlyAsFarAsItsReach) {
  gfx::Bitmap dot = solid(1, 1, 0xFF000000);
  gfx::Bitmap out;
  gfx::applyFilter(gfx::BlurFilter{3, 1, 3}, dot, out);  // 1 + 2 * 3 pixels across
  ASSERT_EQ(out.width, 7);
  ASSERT_EQ(out.height, 1);
  EXPECT_EQ(alphaOf(out.at(0, 0)), 9);  // 255 / 27, the binomial-like tail
  EXPECT_EQ(alphaOf(out.at(6, 0)), 9);
  EXPECT_NEAR(alphaSum(out), 255, 3);
  gfx::applyFilter(gfx::BlurFilter{1, 5, 2}, dot, out);  // 1 + 2 * 4 pixels down
  ASSERT_EQ(out.width, 1);
  ASSERT_EQ(out.height, 9);
  EXPECT_EQ(alphaOf(out.at(0, 0)), 10);  // 255 / 25
  EXPECT_EQ(alphaOf(out.at(0, 8)), 10);
  EXPECT_NEAR(alphaSum(out), 255, 3);
}

TEST(Blur, EdgeRampsLinearlyOverTheBox) {
  // An opaque half-plane from x = 20 on; blur 20 across (a 19-pixel box), none down.
  gfx::Bitmap b = transparent(60, 1);
  b.fillRect(20, 0, 60, 1, 0xFF000000);
  gfx::boxBlur(b, 20, 0, 1);
  for (int k = 0; k <= 19; ++k) {
    int x = 20 - 10 + k;  // from 9 pixels before the edge
    EXPECT_NEAR(alphaOf(b.at(x, 0)), std::lround(255.0 * k / 19), 0) << x;
  }
}

// The shadow-like filters blur the alpha with a box exactly as wide as the blur, its two
// end taps weighted by the fraction left over: under a glow of 20 an edge ramps over 20
// pixels in steps of 1/20 (the blur filter's own box would be 19 wide), under 5.5 over
// 5.5 pixels.
TEST(Glow, EdgeRampsOverExactlyTheBlur) {
  struct Case {
    float blur;
    int reach;
  };
  for (Case c : {Case{20, 10}, Case{5.5f, 3}, Case{5, 2}, Case{1.5f, 1}}) {
    gfx::Bitmap b = transparent(60, 1);
    b.fillRect(30, 0, 60, 1, 0xFF000000);
    gfx::GlowFilter glow;
    glow.color = 0xFF000000;
    glow.blurX = c.blur;
    glow.blurY = 1;
    glow.strength = 1;
    glow.hideObject = true;  // the glow alone: its alpha is the blurred alpha
    ASSERT_EQ(gfx::filterGrowth(glow), (gfx::FilterGrowth{c.reach, 0, c.reach, 0})) << c.blur;
    gfx::Bitmap out;
    gfx::applyFilter(glow, b, out);
    ASSERT_EQ(out.width, 60 + 2 * c.reach);
    for (int x = -c.reach; x < 60 + c.reach; ++x) {
      // The box centred on x spans [x - blur / 2, x + blur / 2]; the bar spans [29.5, 59.5].
      double covered = std::max(0.0, std::min(x + c.blur / 2.0, 59.5) - std::max(x - c.blur / 2.0, 29.5));
      EXPECT_NEAR(alphaOf(out.at(x + c.reach, 0)), 255.0 * covered / c.blur, 0.51) << c.blur << " at " << x;
    }
  }
}

namespace {

// The same box written out plainly: each pass along rows, then each along columns,
// every tap weighted 1 but the two end taps (what the blur leaves over the whole taps),
// beyond the picture zero, each pass rounded to whole values.
std::vector<int> boxModel(std::vector<int> v, int w, int h, double blurX, double blurY, int passes) {
  auto run = [&](double blur, bool rows) {
    if (blur <= 1) return;
    int r = static_cast<int>(std::floor((blur - 1) / 2));
    double edge = (blur - (2 * r + 1)) / 2;
    std::vector<int> out(v.size());
    int n = rows ? w : h, lines = rows ? h : w;
    for (int line = 0; line < lines; ++line)
      for (int i = 0; i < n; ++i) {
        auto at = [&](int j) { return j < 0 || j >= n ? 0 : v[rows ? line * w + j : j * w + line]; };
        double sum = edge * (at(i - r - 1) + at(i + r + 1));
        for (int j = i - r; j <= i + r; ++j) sum += at(j);
        out[rows ? line * w + i : i * w + line] = static_cast<int>(std::lround(sum / blur));
      }
    v = out;
  };
  for (int p = 0; p < passes; ++p) run(blurX, true);
  for (int p = 0; p < passes; ++p) run(blurY, false);
  return v;
}

}  // namespace

// Pictures smaller and larger than the box, several passes, whole and fractional boxes
// both ways: the glow's alpha is the model's within a step per pass.
TEST(Glow, BlurMatchesThePlainBox) {
  struct Case {
    int w, h;
    float blurX, blurY;
    int passes;
  };
  for (Case c : {Case{3, 2, 5.5f, 7.25f, 1}, Case{3, 2, 5.5f, 7.25f, 3}, Case{17, 11, 1.5f, 2.75f, 2},
                 Case{17, 11, 20, 9, 1}, Case{40, 23, 6.6f, 6.6f, 2}, Case{9, 30, 3, 12.4f, 3}}) {
    gfx::Bitmap picture = transparent(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if ((x * 7 + y * 13) % 5 < 3) picture.at(x, y) = static_cast<std::uint32_t>((x * 37 + y * 91) % 256) << 24;
    gfx::GlowFilter glow;
    glow.color = 0xFF000000;
    glow.strength = 1;
    glow.blurX = c.blurX;
    glow.blurY = c.blurY;
    glow.passes = c.passes;
    glow.hideObject = true;
    gfx::Bitmap out;
    gfx::applyFilter(glow, picture, out);
    gfx::FilterGrowth g = gfx::filterGrowth(glow);
    ASSERT_EQ(out.width, c.w + g.left + g.right);
    ASSERT_EQ(out.height, c.h + g.top + g.bottom);
    std::vector<int> alpha(static_cast<std::size_t>(out.width) * out.height, 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) alpha[(y + g.top) * out.width + x + g.left] = alphaOf(picture.at(x, y));
    alpha = boxModel(alpha, out.width, out.height, c.blurX, c.blurY, c.passes);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        ASSERT_NEAR(alphaOf(out.at(x, y)), alpha[y * out.width + x], 1)
            << c.w << "x" << c.h << " blur " << c.blurX << "," << c.blurY << " x" << c.passes << " at " << x << ","
            << y;
  }
}

TEST(Blur, NoBlurOrNoPassesLeavesThePicture) {
  gfx::Bitmap b = transparent(3, 3);
  b.at(1, 1) = 0xFF112233;
  gfx::Bitmap out;
  for (gfx::BlurFilter f : {gfx::BlurFilter{0, 0, 1}, gfx::BlurFilter{2, 2, 3}, gfx::BlurFilter{9, 9, 0},
                            gfx::BlurFilter{kNaN, kNaN, 1}}) {
    gfx::applyFilter(f, b, out);
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.pixels, b.pixels);
  }
}

// A one-pixel line glows over five pixels of a fifth each, under blur 5, strength 1.
TEST(Glow, LineGlowsAFifthOverTheBox) {
  gfx::Bitmap line = transparent(1, 3);
  for (int y = 0; y < 3; ++y) line.at(0, y) = 0xFFFFFF99;
  gfx::GlowFilter glow;
  glow.color = 0xFFFF0000;
  glow.blurX = 5;
  glow.blurY = 1;
  glow.strength = 1;
  gfx::Bitmap out;
  gfx::applyFilter(glow, line, out);
  ASSERT_EQ(gfx::filterGrowth(glow), (gfx::FilterGrowth{2, 0, 2, 0}));
  ASSERT_EQ(out.width, 5);
  EXPECT_EQ(hex(out.at(0, 1)), "33330000");
  EXPECT_EQ(hex(out.at(1, 1)), "33330000");
  EXPECT_EQ(hex(out.at(2, 1)), "FFFFFF99");  // the object over its glow
  EXPECT_EQ(hex(out.at(4, 1)), "33330000");

  // Inside, the line keeps four fifths of the glow on top: the reference shows such a
  // line as (255, 51, 31).
  glow.inner = true;
  gfx::applyFilter(glow, line, out);
  ASSERT_EQ(out.width, 1);
  EXPECT_EQ(hex(out.at(0, 1)), "FFFF331F");
  glow.inner = false;

  glow.strength = 2;
  gfx::applyFilter(glow, line, out);
  EXPECT_EQ(hex(out.at(0, 1)), "66660000");
  glow.strength = 3.5f;  // 51 * 3.5 = 178.5
  glow.color = 0x80FF0000;  // and the colour's own alpha halves it
  gfx::applyFilter(glow, line, out);
  EXPECT_EQ(alphaOf(out.at(0, 1)), 90);
}

// Flags on a 3x1 opaque bar with an unblurred glow (blur 1) or shadow one pixel right.
TEST(Shadow, FlagsTable) {
  gfx::Bitmap bar = solid(3, 1, 0xFF00FF00);
  struct Case {
    const char* name;
    bool inner, knockout, hideObject;
    gfx::FilterGrowth growth;
    const char* expected[4];  // pixels left to right
  };
  const Case cases[] = {
      // Outer: the object over its shadow, which shows at x = 3.
      {"outer", false, false, false, {0, 0, 1, 0}, {"FF00FF00", "FF00FF00", "FF00FF00", "FF0000FF"}},
      {"outer knockout", false, true, false, {0, 0, 1, 0}, {"00000000", "00000000", "00000000", "FF0000FF"}},
      {"outer hidden", false, false, true, {0, 0, 1, 0}, {"00000000", "FF0000FF", "FF0000FF", "FF0000FF"}},
      // Inner: the outside, moved one pixel right, falls on x = 0 inside the bar.
      {"inner", true, false, false, {}, {"FF0000FF", "FF00FF00", "FF00FF00", nullptr}},
      {"inner knockout", true, true, false, {}, {"FF0000FF", "00000000", "00000000", nullptr}},
      {"inner hidden", true, false, true, {}, {"FF0000FF", "00000000", "00000000", nullptr}},
  };
  for (const Case& c : cases) {
    gfx::DropShadowFilter f;
    f.color = 0xFF0000FF;
    f.blurX = f.blurY = 1;
    f.angle = 0;
    f.distance = 1;
    f.inner = c.inner;
    f.knockout = c.knockout;
    f.hideObject = c.hideObject;
    EXPECT_EQ(gfx::filterGrowth(f), c.growth) << c.name;
    gfx::Bitmap out;
    gfx::applyFilter(f, bar, out);
    ASSERT_EQ(out.width, 3 + c.growth.right) << c.name;
    for (int x = 0; x < out.width; ++x) EXPECT_EQ(hex(out.at(x, 0)), c.expected[x]) << c.name << " x " << x;
  }
}

TEST(Shadow, AngleAndDistanceMoveTheShadow) {
  gfx::Bitmap dot = solid(1, 1, 0xFFFFFFFF);
  gfx::DropShadowFilter f;
  f.blurX = f.blurY = 0;
  f.distance = 4;
  f.knockout = true;
  struct Case {
    float angle;
    gfx::FilterGrowth growth;
  };
  const float pi = 3.14159265f;
  for (Case c : {Case{0, {0, 0, 4, 0}}, Case{pi / 2, {0, 0, 0, 4}}, Case{pi, {4, 0, 0, 0}},
                 Case{-pi / 2, {0, 4, 0, 0}}, Case{pi / 4, {0, 0, 3, 3}}}) {
    f.angle = c.angle;
    EXPECT_EQ(gfx::filterGrowth(f), c.growth) << c.angle;
    gfx::Bitmap out;
    gfx::applyFilter(f, dot, out);
    // The shadow sits in the far corner of the growth, the object's place is empty.
    int sx = c.growth.left ? 0 : out.width - 1, sy = c.growth.top ? 0 : out.height - 1;
    EXPECT_EQ(hex(out.at(sx, sy)), "FF000000") << c.angle;
    EXPECT_EQ(alphaSum(out), 255) << c.angle;
  }
  // A negative distance points the other way.
  f.angle = 0;
  f.distance = -2;
  EXPECT_EQ(gfx::filterGrowth(f), (gfx::FilterGrowth{2, 0, 0, 0}));
}

namespace {

// A white highlight and black shadow one pixel away along x, unblurred.
gfx::BevelFilter litAlongX() {
  gfx::BevelFilter f;
  f.highlight = 0xFFFFFFFF;
  f.shadow = 0xFF000000;
  f.blurX = f.blurY = 1;
  f.angle = 0;
  f.distance = 1;
  return f;
}

}  // namespace

// Bevel on a 3x3 square lit along +x with no blur: the near edge lit, the far edge shaded.
TEST(Bevel, TypesAndKnockout) {
  gfx::Bitmap square = solid(3, 3, 0xFF808080);
  gfx::BevelFilter f = litAlongX();
  gfx::Bitmap out;

  f.type = gfx::BevelType::Inner;
  EXPECT_EQ(gfx::filterGrowth(f), (gfx::FilterGrowth{}));
  gfx::applyFilter(f, square, out);
  ASSERT_EQ(out.width, 3);
  EXPECT_EQ(hex(out.at(0, 1)), "FFFFFFFF");
  EXPECT_EQ(hex(out.at(1, 1)), "FF808080");
  EXPECT_EQ(hex(out.at(2, 1)), "FF000000");

  f.type = gfx::BevelType::Outer;
  EXPECT_EQ(gfx::filterGrowth(f), (gfx::FilterGrowth{1, 0, 1, 0}));
  gfx::applyFilter(f, square, out);
  ASSERT_EQ(out.width, 5);
  EXPECT_EQ(hex(out.at(0, 1)), "FFFFFFFF");  // outside, facing the light
  EXPECT_EQ(hex(out.at(1, 1)), "FF808080");  // the object covers the inner part
  EXPECT_EQ(hex(out.at(3, 1)), "FF808080");
  EXPECT_EQ(hex(out.at(4, 1)), "FF000000");

  f.type = gfx::BevelType::Full;
  gfx::applyFilter(f, square, out);
  EXPECT_EQ(hex(out.at(0, 1)), "FFFFFFFF");
  EXPECT_EQ(hex(out.at(1, 1)), "FFFFFFFF");  // on top of the object
  EXPECT_EQ(hex(out.at(2, 1)), "FF808080");
  EXPECT_EQ(hex(out.at(3, 1)), "FF000000");

  f.type = gfx::BevelType::Inner;
  f.knockout = true;
  gfx::applyFilter(f, square, out);
  EXPECT_EQ(hex(out.at(0, 1)), "FFFFFFFF");
  EXPECT_EQ(hex(out.at(1, 1)), "00000000");
  EXPECT_EQ(hex(out.at(2, 1)), "FF000000");

  f.type = gfx::BevelType::Outer;
  gfx::applyFilter(f, square, out);
  EXPECT_EQ(hex(out.at(0, 1)), "FFFFFFFF");
  EXPECT_EQ(hex(out.at(1, 1)), "00000000");
  EXPECT_EQ(hex(out.at(4, 1)), "FF000000");
}

// Over a half-transparent object an inner bevel keeps the object's alpha and covers the
// object by its own, and an outer one shows through the object (the reference's bevel
// movie draws its see-through sphere so).
TEST(Bevel, HalfTransparentObject) {
  gfx::Bitmap square = solid(3, 3, 0x80404040);
  gfx::BevelFilter f = litAlongX();
  gfx::Bitmap out;

  f.type = gfx::BevelType::Inner;
  gfx::applyFilter(f, square, out);
  // The lit edge: a highlight of alpha 128 (the object's alpha ahead, none behind) on the
  // object, cut to its alpha: half of 80808080 plus half of the object, alpha still 80.
  EXPECT_EQ(hex(out.at(0, 1)), "80606060");
  EXPECT_EQ(hex(out.at(1, 1)), "80404040");  // flat: the object alone

  f.type = gfx::BevelType::Outer;
  gfx::applyFilter(f, square, out);
  // Inside the object's first column the same highlight lies beneath it whole.
  EXPECT_EQ(hex(out.at(1, 1)), "C0808080");
  EXPECT_EQ(hex(out.at(0, 1)), "80808080");  // outside: the highlight alone
}

// Highlight and shadow are taken the distance away on either side: a line thinner
// than the distance plus half the blur gets neither (the reference leaves such lines
// of its bevel movie untouched), while the bevel shows beside it.
TEST(Bevel, SamplesBothSidesOfEachPixel) {
  gfx::Bitmap line = solid(1, 20, 0xFFFFFF99);
  gfx::BevelFilter f;
  f.highlight = 0xFFFF3333;
  f.shadow = 0xFF0033CC;
  f.blurX = f.blurY = 10;
  f.angle = 0;
  f.distance = 10;
  f.type = gfx::BevelType::Full;
  gfx::Bitmap out;
  gfx::applyFilter(f, line, out);
  gfx::FilterGrowth g = gfx::filterGrowth(f);
  ASSERT_EQ(g, (gfx::FilterGrowth{15, 5, 15, 5}));  // a box of 10: 4 whole taps and a half each side
  EXPECT_EQ(hex(out.at(g.left, 10)), "FFFFFF99");
  // Ten pixels before the line (facing the light) the highlight, ten after the shadow.
  EXPECT_EQ(hex(out.at(g.left - 10, 14)), "1A1A0505");  // 255 / 10 = 25.5 of FF3333: 51 * 26 / 255 = 5.2
  EXPECT_EQ(hex(out.at(g.left + 10, 14)), "1A000515");  // 26 of 0033CC: 5.2, 20.8
}

TEST(GradientFilters, RampColoursTheEffect) {
  gfx::Bitmap line = solid(1, 1, 0xFFFFFFFF);
  gfx::GradientGlowFilter glow;
  glow.stops = {{255, 0xFF0000FF}, {0, 0x000000FF}};  // out of order on purpose
  glow.blurX = 3;
  glow.blurY = 1;
  glow.distance = 0;
  glow.knockout = true;
  gfx::Bitmap out;
  gfx::applyFilter(glow, line, out);
  ASSERT_EQ(out.width, 3);
  // A third of full (85) picks the ramp a third of the way: blue at alpha 85, premultiplied.
  EXPECT_EQ(hex(out.at(0, 0)), "55000055");
  EXPECT_EQ(hex(out.at(1, 0)), "00000000");  // knocked out

  gfx::GradientBevelFilter bevel;
  bevel.stops = {{0, 0xFF000000}, {128, 0x00000000}, {255, 0xFFFFFFFF}};
  bevel.blurX = bevel.blurY = 1;
  bevel.angle = 0;
  bevel.distance = 1;
  gfx::Bitmap square = solid(3, 1, 0xFF808080);
  gfx::applyFilter(bevel, square, out);
  EXPECT_EQ(hex(out.at(0, 0)), "FFFFFFFF");
  EXPECT_EQ(hex(out.at(1, 0)), "FF808080");
  EXPECT_EQ(hex(out.at(2, 0)), "FF000000");
}

// Gradient glow types on a 3x1 bar, glow moved one pixel right without blur: inner
// shows inside where the outside moved in, outer outside, full both, over the object.
TEST(GradientFilters, GlowTypes) {
  gfx::Bitmap bar = solid(3, 1, 0xFF00FF00);
  gfx::GradientGlowFilter f;
  f.stops = {{0, 0x00000000}, {255, 0xFFFF0000}};
  f.blurX = f.blurY = 1;
  f.angle = 0;
  f.distance = 1;
  struct Case {
    gfx::BevelType type;
    int width;
    const char* expected[4];
  };
  const Case cases[] = {
      {gfx::BevelType::Inner, 3, {"FFFF0000", "FF00FF00", "FF00FF00", nullptr}},
      {gfx::BevelType::Outer, 4, {"FF00FF00", "FF00FF00", "FF00FF00", "FFFF0000"}},
      {gfx::BevelType::Full, 4, {"FF00FF00", "FFFF0000", "FFFF0000", "FFFF0000"}},
  };
  for (const Case& c : cases) {
    f.type = c.type;
    gfx::Bitmap out;
    gfx::applyFilter(f, bar, out);
    ASSERT_EQ(out.width, c.width) << static_cast<int>(c.type);
    for (int x = 0; x < c.width; ++x) {
      EXPECT_EQ(hex(out.at(x, 0)), c.expected[x]) << static_cast<int>(c.type) << " x " << x;
    }
  }
}

TEST(ColorMatrix, WorksOnStraightColourWithOffsetsInByteUnits) {
  gfx::Bitmap b = transparent(3, 1);
  b.at(0, 0) = 0xFFFF0000;  // red
  b.at(1, 0) = 0xFF00FFFF;  // cyan
  b.at(2, 0) = 0x80800000;  // half-transparent red
  // The matrix of the reference movie: red becomes (0, 8, 0), cyan (241, 87, 233).
  gfx::ColorMatrixFilter f{{-0.0881f, 0.7284f, 0.6997f, 0, -123.43f, 0.5138f, 0.8696f, -0.0434f, 0, -123.43f,
                            -0.0569f, 1.6059f, -0.209f, 0, -123.43f, 0, 0, 0, 1, 0}};
  gfx::Bitmap out;
  gfx::applyFilter(f, b, out);
  EXPECT_EQ(gfx::filterGrowth(f), (gfx::FilterGrowth{}));
  EXPECT_EQ(hex(out.at(0, 0)), "FF000800");
  EXPECT_EQ(hex(out.at(1, 0)), "FFF157E9");
  EXPECT_EQ(hex(out.at(2, 0)), "80000400");  // straight (0, 8, 0) at alpha 128

  // Swap red and blue, halve alpha, add 10 to green.
  gfx::ColorMatrixFilter swap{{0, 0, 1, 0, 0, 0, 1, 0, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0}};
  gfx::applyFilter(swap, b, out);
  EXPECT_EQ(hex(out.at(0, 0)), "80000580");  // straight FF0A00FF... at alpha 128: blue 128, green 10 -> 5
  // NaN and huge coefficients stay bounded.
  gfx::ColorMatrixFilter wild{{kNaN, kInf, -kInf, 1e30f, 1e30f}};
  gfx::applyFilter(wild, b, out);
  EXPECT_EQ(out.pixels.size(), b.pixels.size());
}

TEST(Convolution, MatrixDivisorBiasAndEdges) {
  gfx::Bitmap b = solid(3, 3, 0xFF606060);
  b.at(1, 1) = 0xFFF0F0F0;
  gfx::ConvolutionFilter f;
  f.columns = f.rows = 3;
  f.matrix = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  f.divisor = 9;
  gfx::Bitmap out;
  gfx::applyFilter(f, b, out);
  EXPECT_EQ(gfx::filterGrowth(f), (gfx::FilterGrowth{}));
  // Clamped edges: the corner sees the centre once and eight 0x60: (8*96+240)/9 = 112.
  EXPECT_EQ(hex(out.at(0, 0)), "FF707070");
  EXPECT_EQ(hex(out.at(1, 1)), "FF707070");

  // Without clamping the default colour comes in from beyond the edge; alpha kept.
  f.clamp = false;
  f.defaultColor = 0xFFFFFFFF;
  gfx::applyFilter(f, b, out);
  EXPECT_EQ(hex(out.at(0, 0)), "FFC8C8C8");  // (5*255 + 3*96 + 240) / 9 = 200.3
  // Alpha too, when asked: transparent default pulls the corner's alpha down to 4/9.
  f.defaultColor = 0;
  f.preserveAlpha = false;
  gfx::applyFilter(f, b, out);
  EXPECT_EQ(alphaOf(out.at(0, 0)), 113);

  // Bias and a zero divisor (counts as 1): identity plus 16.
  gfx::ConvolutionFilter id;
  id.columns = id.rows = 1;
  id.matrix = {1};
  id.divisor = 0;
  id.bias = 16;
  gfx::applyFilter(id, b, out);
  EXPECT_EQ(hex(out.at(0, 0)), "FF707070");

  // A matrix shorter than its size, or a size beyond 15: the picture unchanged.
  gfx::ConvolutionFilter bad;
  bad.columns = 3;
  bad.rows = 3;
  bad.matrix = {1, 2};
  gfx::applyFilter(bad, b, out);
  EXPECT_EQ(out.pixels, b.pixels);
}

TEST(Filters, BadParametersStayBounded) {
  gfx::Bitmap dot = solid(2, 2, 0xFFFFFFFF);
  gfx::DropShadowFilter f;
  f.blurX = kInf;
  f.blurY = kNaN;
  f.passes = 1000;
  f.strength = kNaN;
  f.distance = kInf;
  f.angle = kNaN;
  gfx::FilterGrowth g = gfx::filterGrowth(f);
  EXPECT_LE(g.left + g.right, 2 * (127 * 15 + 4096));
  EXPECT_EQ(g.top + g.bottom, 0);  // NaN blur counts as none
  gfx::GlowFilter glow;
  glow.blurX = 1e30f;
  glow.blurY = -5;
  glow.passes = -2;
  glow.strength = -kInf;
  gfx::Bitmap out;
  gfx::applyFilter(glow, dot, out);
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.pixels, dot.pixels);  // no passes, no strength: the object alone

  // Nothing to filter gives nothing, whatever the filter.
  gfx::Bitmap empty;
  gfx::applyFilter(gfx::BlurFilter{10, 10, 3}, empty, out);
  EXPECT_EQ(out.width, 0);
  EXPECT_TRUE(out.pixels.empty());
  gfx::Bitmap broken;
  broken.width = 50;
  broken.height = 50;
  gfx::applyFilter(gfx::GlowFilter{}, broken, out);
  EXPECT_TRUE(out.pixels.empty());
}

TEST(Filters, ListGrowsByTheSumAndAppliesInOrder) {
  gfx::Bitmap picture = solid(2, 2, 0xFFFFFFFF);
  gfx::DropShadowFilter shadow;
  shadow.blurX = shadow.blurY = 0;
  shadow.angle = 0;
  shadow.distance = 2;
  std::vector<gfx::Filter> list = {gfx::BlurFilter{3, 3, 1}, shadow, gfx::ColorMatrixFilter{}};
  gfx::FilterGrowth expected{1, 1, 3, 1};
  EXPECT_EQ(gfx::filterGrowth(list), expected);
  gfx::FilterGrowth g = gfx::applyFilters(list, picture);
  EXPECT_EQ(g, expected);
  EXPECT_EQ(picture.width, 2 + 4);
  EXPECT_EQ(picture.height, 2 + 2);
}

TEST(ColorTransform, WholePictureInStraightColour) {
  gfx::Bitmap b = transparent(3, 1);
  b.at(0, 0) = 0xFFFF8000;
  b.at(1, 0) = 0x80804000;  // straight FF8000 at half alpha
  gfx::Bitmap half = b;
  gfx::ColorTransform alpha;
  alpha.mult[3] = 0.5;
  gfx::transformColors(half, alpha);
  EXPECT_EQ(hex(half.at(0, 0)), "80804000");
  EXPECT_EQ(hex(half.at(1, 0)), "40402000");
  EXPECT_EQ(hex(half.at(2, 0)), "00000000");

  gfx::ColorTransform tint;
  tint.mult[0] = 0;
  tint.add[0] = 16;
  tint.add[2] = 255;
  tint.add[3] = 64;  // transparent pixels gain alpha too
  gfx::transformColors(b, tint);
  EXPECT_EQ(hex(b.at(0, 0)), "FF1080FF");
  EXPECT_EQ(hex(b.at(1, 0)), "C00C60C0");  // straight 1080FF at alpha 192
  EXPECT_EQ(hex(b.at(2, 0)), "40040040");  // straight 1000FF at alpha 64

  gfx::ColorTransform wild;
  wild.mult[1] = std::nan("");
  wild.add[2] = 1e300;
  gfx::transformColors(b, wild);  // bounded: channels clamp, NaN counts as 0
  EXPECT_EQ((b.at(0, 0) >> 8) & 0xFF, 0u);
  EXPECT_EQ(b.at(0, 0) & 0xFF, 0xFFu);
}

// A filter's output inside a window depends only on its input within the filter's
// reach of the window: filtering only that part of the input gives the same pixels
// there. An inner shadow does not grow the picture but still looks its blur and
// distance away.
TEST(Reach, OutputInAWindowNeedsOnlyTheInputWithinReach) {
  gfx::Bitmap picture = transparent(40, 40);
  for (int y = 8; y < 30; ++y)
    for (int x = 5 + y / 3; x < 34; ++x) picture.at(x, y) = (x + y) % 7 ? 0xFFFF0000 : 0x80004000;
  gfx::ConvolutionFilter sharpen;
  sharpen.columns = sharpen.rows = 5;
  sharpen.matrix.assign(25, -1.0f);
  sharpen.matrix[12] = 30;
  sharpen.divisor = 6;
  const struct {
    const char* what;
    gfx::Filter filter;
  } cases[] = {
      {"blur", gfx::BlurFilter{5, 3, 2}},
      {"inner shadow", gfx::DropShadowFilter{0xFF0000FF, 3, 3, 0.7853982f, 7, 1, 1, true}},
      {"outer shadow", gfx::DropShadowFilter{0xFF0000FF, 4, 4, 2.5f, 6, 1, 1}},
      {"bevel", gfx::BevelFilter{0xFFFFFFFF, 0xFF000000, 3, 3, 0.7853982f, 5, 1, 2, gfx::BevelType::Full}},
      {"sharpen", sharpen},
  };
  const struct {
    int x0, y0, x1, y1;
  } window{18, 14, 24, 20};  // in the picture's pixels
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int reach = gfx::filterReach(c.filter);
    gfx::Bitmap whole, part;
    gfx::applyFilter(c.filter, picture, whole);
    const gfx::FilterGrowth g = gfx::filterGrowth(c.filter);
    const int left = window.x0 - reach, top = window.y0 - reach;
    gfx::Bitmap input(window.x1 - window.x0 + 2 * reach, window.y1 - window.y0 + 2 * reach);
    for (int y = 0; y < input.height; ++y)
      for (int x = 0; x < input.width; ++x) input.at(x, y) = picture.at(left + x, top + y);
    gfx::applyFilter(c.filter, input, part);
    for (int y = window.y0; y < window.y1; ++y)
      for (int x = window.x0; x < window.x1; ++x)
        ASSERT_EQ(hex(part.at(x - left + g.left, y - top + g.top)), hex(whole.at(x + g.left, y + g.top))) << x << "," << y;
  }
}
