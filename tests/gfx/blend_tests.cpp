#include "gfx/blend.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using gfx::BlendMode;

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

gfx::Bitmap filled(int w, int h, std::uint32_t argb) {
  gfx::Bitmap b(w, h);
  b.fill(argb);
  return b;
}

}  // namespace

TEST(Blend, ModeBytesOfTheFormat) {
  EXPECT_EQ(gfx::blendModeFromByte(0), BlendMode::Normal);
  EXPECT_EQ(gfx::blendModeFromByte(1), BlendMode::Normal);
  EXPECT_EQ(gfx::blendModeFromByte(2), BlendMode::Layer);
  EXPECT_EQ(gfx::blendModeFromByte(9), BlendMode::Subtract);
  EXPECT_EQ(gfx::blendModeFromByte(14), BlendMode::HardLight);
  EXPECT_EQ(gfx::blendModeFromByte(15), BlendMode::Normal);
  EXPECT_EQ(gfx::blendModeFromByte(255), BlendMode::Normal);
  EXPECT_FALSE(gfx::blendNeedsLayer(BlendMode::Normal));
  EXPECT_TRUE(gfx::blendNeedsLayer(BlendMode::Layer));
  EXPECT_TRUE(gfx::blendNeedsLayer(BlendMode::Erase));
  EXPECT_TRUE(gfx::blendActsOnParentAlpha(BlendMode::Alpha));
  EXPECT_TRUE(gfx::blendActsOnParentAlpha(BlendMode::Erase));
  EXPECT_FALSE(gfx::blendActsOnParentAlpha(BlendMode::Multiply));
}

// Hand-computed: destination FF804020, source FF80FF00 unless stated; channels
// rounded to nearest after dividing by 255.
TEST(Blend, PixelTable) {
  struct Case {
    BlendMode mode;
    std::uint32_t dst, src, expected;
  };
  const std::uint32_t d = 0xFF804020, s = 0xFF80FF00;
  const Case cases[] = {
      {BlendMode::Normal, d, s, s},
      {BlendMode::Layer, d, s, s},
      {BlendMode::Multiply, d, s, 0xFF404000},    // 128*128/255 = 64.25, 64*255/255, 32*0
      {BlendMode::Screen, d, s, 0xFFC0FF20},      // 128+128-64, 64+255-64, 32+0-0
      {BlendMode::Lighten, d, s, 0xFF80FF20},
      {BlendMode::Darken, d, s, 0xFF804000},
      {BlendMode::Difference, d, s, 0xFF00BF20},  // 0, 191, 32
      {BlendMode::Add, d, s, 0xFFFFFF20},         // 256 -> 255, 319 -> 255, 32
      {BlendMode::Subtract, d, s, 0xFF000020},    // dst - src, floored at 0
      {BlendMode::Invert, d, s, 0xFF7FBFDF},      // 255 - dst
      {BlendMode::Overlay, d, s, 0xFF808000},     // r: dst light, screen(128, 2*128-255)=128; g: 2*255*64/255; b: 0
      {BlendMode::HardLight, d, s, 0xFF80FF00},   // r: src light -> 128; g: src 255 -> 255; b: src 0 -> 0
      // Alpha and Erase weigh every channel of the destination by the source alpha.
      {BlendMode::Alpha, d, 0x80102030, 0x80402010},
      {BlendMode::Erase, d, 0x80102030, 0x7F402010},
      // Half-transparent red (premultiplied 80800000) over opaque FF404040.
      {BlendMode::Normal, 0xFF404040, 0x80800000, 0xFFA02020},  // 128 + 64*127/255 = 159.9; 64*127/255 = 31.9
      // Add and Subtract sum the premultiplied colours: the backdrop is not faded under
      // a translucent source, and the sum is clamped only at the end.
      {BlendMode::Add, 0xFF404040, 0x80800000, 0xFFC04040},       // 64 + 128; green and blue kept
      {BlendMode::Add, 0xFFC0C0C0, 0x80800000, 0xFFFFC0C0},       // 192 + 128 clamped at 255
      {BlendMode::Add, 0x80400000, 0x80400000, 0xC0800000},       // alpha 128 + 128 - 64; red 64 + 64
      {BlendMode::Add, 0x80800000, 0x80800000, 0xC0C00000},       // red 256 held at the alpha
      {BlendMode::Subtract, 0xFF404040, 0x80800000, 0xFF004040},  // 64 - 128 floored at 0
      {BlendMode::Subtract, 0xFFC0C0C0, 0x80400000, 0xFF80C0C0},  // 192 - 64
      {BlendMode::Subtract, 0x80800000, 0x80400000, 0xC0800000},  // 64*127/255 + (128 - 64*128/255) = 32 + 96
      {BlendMode::Multiply, 0xFF404040, 0x80800000, 0xFF402020},  // red: 64*128/255 + 64*127/255
      {BlendMode::Invert, 0xFF404040, 0x80800000, 0xFF808080},  // 64 + 128*(255-128)/255 = 127.7
      // Over nothing, the separable modes leave the source as it is.
      {BlendMode::Multiply, 0, 0x80402010, 0x80402010},
      {BlendMode::Difference, 0, 0x80402010, 0x80402010},
      {BlendMode::Subtract, 0, 0x80402010, 0x80402010},
      {BlendMode::Invert, 0, 0xFFFFFFFF, 0},
      // A transparent source changes nothing, except Alpha, which clears.
      {BlendMode::Screen, d, 0, d},
      {BlendMode::Erase, d, 0, d},
      {BlendMode::Alpha, d, 0, 0},
      {BlendMode::Alpha, d, 0xFF000000, d},
      {BlendMode::Erase, d, 0xFF000000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(gfx::blendPixel(c.dst, c.src, c.mode)), hex(c.expected))
        << "mode " << static_cast<int>(c.mode) << " dst " << hex(c.dst) << " src " << hex(c.src);
  }
}

// Whatever the inputs, every mode gives a valid premultiplied pixel (no channel above
// alpha), and composite() gives what blendPixel() gives.
TEST(Blend, ResultsStayPremultiplied) {
  std::mt19937 rng(7);
  auto randomPixel = [&rng] {
    std::uint32_t a = rng() % 256;
    auto c = [&] { return a ? rng() % (a + 1) : 0; };
    return (a << 24) | (c() << 16) | (c() << 8) | c();
  };
  for (int m = 1; m <= 14; ++m) {
    auto mode = static_cast<BlendMode>(m);
    for (int i = 0; i < 2000; ++i) {
      std::uint32_t dst = randomPixel(), src = randomPixel();
      std::uint32_t out = gfx::blendPixel(dst, src, mode);
      std::uint32_t a = out >> 24;
      ASSERT_LE((out >> 16) & 0xFF, a) << m << " " << hex(dst) << " " << hex(src);
      ASSERT_LE((out >> 8) & 0xFF, a) << m << " " << hex(dst) << " " << hex(src);
      ASSERT_LE(out & 0xFF, a) << m << " " << hex(dst) << " " << hex(src);
      gfx::Bitmap d = filled(1, 1, dst), s = filled(1, 1, src);
      gfx::composite(d, s, 0, 0, mode, {0, 0, 1, 1});
      ASSERT_EQ(d.at(0, 0), out);
    }
  }
}

// Whole rows (several pixels at a time, then the rest one by one), with and without a
// mask, come out as pixel-by-pixel blending does: valid and overbright pixels, runs of
// clear source pixels, rows wholly opaque, and rows of every length up to a few steps.
TEST(Blend, RowsGiveWhatSinglePixelsGive) {
  std::mt19937 rng(11);
  auto randomPixel = [&rng](bool opaque) -> std::uint32_t {
    if (opaque) return 0xFF000000u | (rng() & 0xFFFFFF);
    switch (rng() % 6) {
      case 0: return 0;                                 // clear
      case 1: return 0xFF000000u | (rng() & 0xFFFFFF);  // opaque
      case 2: return rng();                             // anything, channels above alpha too
      default: {
        std::uint32_t a = rng() % 256;
        auto c = [&] { return a ? rng() % (a + 1) : 0; };
        return (a << 24) | (c() << 16) | (c() << 8) | c();
      }
    }
  };
  // The mask scales every channel by w / 255, rounded to nearest.
  auto weighed = [](std::uint32_t p, int w) {
    auto scale = [w](std::uint32_t c) { return (c * w + 127) / 255; };
    return (scale(p >> 24) << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
  };
  for (int m = 1; m <= 14; ++m) {
    auto mode = static_cast<BlendMode>(m);
    for (int width = 1; width <= 19; ++width) {
      for (int round = 0; round < 40; ++round) {
        gfx::Bitmap dst(width, 1), src(width, 1);
        std::vector<std::uint8_t> mask(width);
        bool clearRun = round % 4 == 0;  // a source row clear but for its last pixel
        bool opaque = round % 4 == 1;    // opaque over opaque throughout
        for (int x = 0; x < width; ++x) {
          dst.pixels[x] = randomPixel(opaque);
          src.pixels[x] = clearRun && x + 1 < width ? 0u : randomPixel(opaque);
          int pick = static_cast<int>(rng() % 4);
          mask[x] = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<std::uint8_t>(rng());
        }
        gfx::Bitmap plain = dst, masked = dst;
        gfx::composite(plain, src, 0, 0, mode, {0, 0, width, 1});
        gfx::BlendMask bm{mask.data(), width, 0, 0};
        gfx::composite(masked, src, 0, 0, mode, {0, 0, width, 1}, &bm);
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(hex(plain.pixels[x]), hex(gfx::blendPixel(dst.pixels[x], src.pixels[x], mode)))
              << "mode " << m << " x " << x << " of " << width << " dst " << hex(dst.pixels[x]) << " src "
              << hex(src.pixels[x]);
          ASSERT_EQ(hex(masked.pixels[x]), hex(gfx::blendPixel(dst.pixels[x], weighed(src.pixels[x], mask[x]), mode)))
              << "mode " << m << " x " << x << " of " << width << " mask " << int(mask[x]) << " dst "
              << hex(dst.pixels[x]) << " src " << hex(src.pixels[x]);
        }
      }
    }
  }
}

// Opaque over opaque, every pair of channel values, in every mode: rows (which take such
// pixels four at a time) give what single pixels give.
TEST(Blend, OpaqueOverOpaqueEveryPairOfChannelValues) {
  gfx::Bitmap src(256, 256), dst(256, 256);
  for (std::uint32_t s = 0; s < 256; ++s)
    for (std::uint32_t d = 0; d < 256; ++d) {
      // Each channel its own pair, so that a mix-up of channels shows.
      src.pixels[s * 256 + d] = 0xFF000000u | s << 16 | (255 - d) << 8 | ((s * 7 + d) & 0xFF);
      dst.pixels[s * 256 + d] = 0xFF000000u | d << 16 | (255 - s) << 8 | ((d * 13 + s) & 0xFF);
    }
  for (int m = 1; m <= 14; ++m) {
    auto mode = static_cast<BlendMode>(m);
    gfx::Bitmap out = dst;
    gfx::composite(out, src, 0, 0, mode, {0, 0, 256, 256});
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
      ASSERT_EQ(hex(out.pixels[i]), hex(gfx::blendPixel(dst.pixels[i], src.pixels[i], mode)))
          << "mode " << m << " dst " << hex(dst.pixels[i]) << " src " << hex(src.pixels[i]);
  }
}

// Channels beyond alpha in a malformed source or destination are held at alpha.
TEST(Blend, OverbrightInputIsClamped) {
  std::uint32_t out = gfx::blendPixel(0x40FFFFFF, 0x20FF0000, BlendMode::Add);
  EXPECT_LE((out >> 16) & 0xFF, out >> 24);
  EXPECT_LE(out & 0xFF, out >> 24);
}

TEST(Blend, CompositeHonoursOffsetAndClip) {
  gfx::Bitmap dst = filled(6, 4, 0xFF000000);
  gfx::Bitmap src = filled(3, 3, 0xFFFFFFFF);
  // The source covers x 2..4, y 1..3; the clip keeps x >= 3 only.
  gfx::composite(dst, src, 2, 1, BlendMode::Add, {3, 0, 100, 100});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      bool inside = x >= 3 && x <= 4 && y >= 1 && y <= 3;
      EXPECT_EQ(hex(dst.at(x, y)), hex(inside ? 0xFFFFFFFF : 0xFF000000)) << x << "," << y;
    }
  }
}

TEST(Blend, MaskWeighsTheSourcePerDestinationPixel) {
  gfx::Bitmap dst = filled(4, 2, 0xFF000000);
  gfx::Bitmap src = filled(4, 2, 0xFFFFFFFF);
  // Mask rows of stride 5 describing destination pixels from (0, 0).
  std::vector<std::uint8_t> mask = {0, 255, 128, 51, 99,  //
                                    255, 0, 0, 255, 99};
  gfx::BlendMask m{mask.data(), 5, 0, 0};
  gfx::composite(dst, src, 0, 0, BlendMode::Normal, {0, 0, 4, 2}, &m);
  EXPECT_EQ(hex(dst.at(0, 0)), "FF000000");
  EXPECT_EQ(hex(dst.at(1, 0)), "FFFFFFFF");
  EXPECT_EQ(hex(dst.at(2, 0)), "FF808080");
  EXPECT_EQ(hex(dst.at(3, 0)), "FF333333");
  EXPECT_EQ(hex(dst.at(0, 1)), "FFFFFFFF");
  EXPECT_EQ(hex(dst.at(1, 1)), "FF000000");
  EXPECT_EQ(hex(dst.at(3, 1)), "FFFFFFFF");

  // A mask whose origin is elsewhere: it describes destination pixels from (2, 1).
  gfx::Bitmap dst2 = filled(4, 2, 0xFF000000);
  std::uint8_t one[2] = {255, 0};
  gfx::BlendMask m2{one, 2, 2, 1};
  gfx::composite(dst2, src, 0, 0, BlendMode::Screen, {2, 1, 4, 2}, &m2);
  EXPECT_EQ(hex(dst2.at(2, 1)), "FFFFFFFF");
  EXPECT_EQ(hex(dst2.at(3, 1)), "FF000000");
  EXPECT_EQ(hex(dst2.at(1, 1)), "FF000000");
}

// Erase through a layer: the parent layer loses alpha where the child is opaque, and
// the stage then shows through.
TEST(Blend, EraseCutsAHoleInTheParentLayer) {
  gfx::Bitmap stage = filled(4, 1, 0xFFFFFFFF);
  gfx::Bitmap parent = filled(4, 1, 0xFF0000FF);
  gfx::Bitmap child(2, 1);
  child.fill(0);
  child.at(0, 0) = 0xFF123456;
  child.at(1, 0) = 0x80000000;
  gfx::composite(parent, child, 1, 0, BlendMode::Erase, {0, 0, 4, 1});
  gfx::composite(stage, parent, 0, 0, BlendMode::Layer, {0, 0, 4, 1});
  EXPECT_EQ(hex(stage.at(0, 0)), "FF0000FF");
  EXPECT_EQ(hex(stage.at(1, 0)), "FFFFFFFF");
  EXPECT_EQ(hex(stage.at(2, 0)), "FF8080FF");  // half blue, half white
  EXPECT_EQ(hex(stage.at(3, 0)), "FF0000FF");
}

TEST(Blend, OutOfRangePlacementsAreSafe) {
  gfx::Bitmap dst = filled(3, 3, 0xFF102030);
  gfx::Bitmap src = filled(2, 2, 0xFFFFFFFF);
  const gfx::Bitmap before = dst;
  gfx::composite(dst, src, INT_MAX, INT_MAX, BlendMode::Add, {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  gfx::composite(dst, src, INT_MIN, INT_MIN, BlendMode::Add, {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  gfx::composite(dst, src, 0, 0, BlendMode::Add, {2, 2, 1, 1});  // empty clip
  gfx::composite(dst, gfx::Bitmap{}, 0, 0, BlendMode::Add, {0, 0, 3, 3});
  gfx::Bitmap broken;
  broken.width = 100;
  broken.height = 100;  // no pixels behind the size
  gfx::composite(dst, broken, 0, 0, BlendMode::Add, {0, 0, 3, 3});
  gfx::composite(broken, src, 0, 0, BlendMode::Add, {0, 0, 3, 3});
  EXPECT_EQ(dst.pixels, before.pixels);
  // Partly outside on the top left: only the overlap changes.
  gfx::composite(dst, src, -1, -1, BlendMode::Normal, {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  EXPECT_EQ(hex(dst.at(0, 0)), "FFFFFFFF");
  EXPECT_EQ(hex(dst.at(1, 0)), "FF102030");
  EXPECT_EQ(hex(dst.at(0, 1)), "FF102030");
}

TEST(Blend, PremultiplyRoundTrips) {
  EXPECT_EQ(hex(gfx::premultiply(0x80FF8000)), "80804000");
  EXPECT_EQ(hex(gfx::premultiply(0x00FFFFFF)), "00000000");
  EXPECT_EQ(hex(gfx::unpremultiply(0x80804000)), "80FF8000");
  EXPECT_EQ(hex(gfx::unpremultiply(0x00FFFFFF)), "00000000");
  EXPECT_EQ(hex(gfx::unpremultiply(0x10FFFFFF)), "10FFFFFF");  // overbright held at alpha
  for (std::uint32_t c = 0; c < 256; c += 5) {
    std::uint32_t argb = 0xFF000000 | (c << 16) | (255 - c);
    EXPECT_EQ(gfx::unpremultiply(gfx::premultiply(argb)), argb);
  }
}
