// Command line: effects_bench [SECONDS] — times blend-mode compositing and filters at
// 1920 x 1080 and prints milliseconds per frame and megapixels per second.
//
// Scenes: a blur over a large object (a soft-edged disc 1000 pixels across)
// at low, medium and high quality, and over the whole screen; a drop shadow and a glow over the same object; and
// a full-screen layer composited onto a full-screen picture in each blend mode, and an
// opaque layer with a clear part in three modes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>

#include "gfx/blend.h"
#include "gfx/filters.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A disc with a soft rim and a colour gradient, premultiplied.
gfx::Bitmap disc(int size) {
  gfx::Bitmap b(size, size);
  double c = size / 2.0, r = size / 2.0 - 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      int a = static_cast<int>(std::clamp((r - d) * 255.0, 0.0, 255.0));
      std::uint32_t straight = (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(x * 255 / size) << 16) |
                               (static_cast<std::uint32_t>(y * 255 / size) << 8) | 0x80;
      b.at(x, y) = gfx::premultiply(straight);
    }
  }
  return b;
}

gfx::Bitmap noise(std::uint32_t seed, bool opaque) {
  gfx::Bitmap b(kWidth, kHeight);
  std::uint32_t s = seed;
  for (std::uint32_t& p : b.pixels) {
    s = s * 1664525u + 1013904223u;
    std::uint32_t straight = opaque ? (s | 0xFF000000u) : s;
    p = gfx::premultiply(straight);
  }
  return b;
}

// Runs fn until `seconds` of processor time have passed (at least 3 times) and prints
// the mean processor time per run: on a shared machine, wall time says more about the
// neighbours than about the code.
void measure(const std::string& name, double seconds, double megapixels, const std::function<void()>& fn) {
  fn();  // warm up
  int runs = 0;
  std::clock_t start = std::clock();
  double elapsed = 0;
  while (runs < 3 || elapsed < seconds) {
    fn();
    ++runs;
    elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  double ms = elapsed * 1000 / runs;
  std::cout << std::left << std::setw(38) << name << std::right << std::fixed << std::setprecision(2) << std::setw(9)
            << ms << " ms" << std::setw(10) << std::setprecision(1) << megapixels / (ms / 1000) << " MP/s\n";
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
  if (!(seconds > 0) || seconds > 60) seconds = 0.5;
  std::cout << "effects at " << kWidth << " x " << kHeight << ", " << seconds
            << " s of processor time per scene; ms per frame, one core\n";

  gfx::Bitmap object = disc(1000);
  const double objectMp = object.width * object.height / 1e6;
  gfx::Bitmap out;
  for (int passes : {1, 2, 3}) {
    gfx::BlurFilter blur{20, 20, passes};
    measure("blur 20 px, " + std::to_string(passes) + " pass(es), 1000^2", seconds, objectMp,
            [&] { gfx::applyFilter(blur, object, out); });
  }
  measure("blur 100 px, 3 passes, 1000^2", seconds, objectMp,
          [&] { gfx::applyFilter(gfx::BlurFilter{100, 100, 3}, object, out); });
  {
    gfx::Bitmap screen = noise(3, false);
    gfx::Bitmap blurred;
    measure("blur 10 px, 3 passes, full screen", seconds, kWidth * kHeight / 1e6,
            [&] { gfx::applyFilter(gfx::BlurFilter{10, 10, 3}, screen, blurred); });
  }
  gfx::DropShadowFilter shadow;
  shadow.blurX = shadow.blurY = 20;
  shadow.distance = 10;
  shadow.passes = 3;
  measure("drop shadow 20 px, 3 passes", seconds, objectMp, [&] { gfx::applyFilter(shadow, object, out); });
  gfx::GlowFilter glow;
  glow.blurX = glow.blurY = 20;
  glow.passes = 3;
  glow.inner = true;
  measure("inner glow 20 px, 3 passes", seconds, objectMp, [&] { gfx::applyFilter(glow, object, out); });
  gfx::BevelFilter bevel;
  bevel.blurX = bevel.blurY = 10;
  bevel.passes = 2;
  measure("bevel 10 px, 2 passes", seconds, objectMp, [&] { gfx::applyFilter(bevel, object, out); });
  gfx::ColorMatrixFilter matrix{{0.3f, 0.6f, 0.1f, 0, 10, 0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, -10, 0, 0, 0, 1, 0}};
  measure("colour matrix", seconds, objectMp, [&] { gfx::applyFilter(matrix, object, out); });

  gfx::Bitmap background = noise(1, true);
  gfx::Bitmap layer = noise(2, false);
  gfx::Bitmap target;
  const double screenMp = kWidth * kHeight / 1e6;
  const char* names[] = {"",         "normal",   "layer", "multiply", "screen",    "lighten", "darken",   "difference",
                         "add",      "subtract", "invert", "alpha",   "erase",     "overlay", "hardlight"};
  for (int m = 1; m <= 14; ++m) {
    auto mode = static_cast<gfx::BlendMode>(m);
    measure(std::string("composite full screen, ") + names[m], seconds, screenMp, [&] {
      target = background;  // the copy is part of each frame: a renderer clears its target too
      gfx::composite(target, layer, 0, 0, mode, {0, 0, kWidth, kHeight});
    });
  }
  // What a movie's layers mostly hold: opaque shapes over an opaque stage, with clear
  // pixels around them (here a third of each row).
  gfx::Bitmap opaqueLayer = noise(3, true);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth / 3; ++x) opaqueLayer.at(x, y) = 0;
  for (int m : {3, 7, 13}) {
    auto mode = static_cast<gfx::BlendMode>(m);
    measure(std::string("composite opaque over opaque, ") + names[m], seconds, screenMp, [&] {
      target = background;
      gfx::composite(target, opaqueLayer, 0, 0, mode, {0, 0, kWidth, kHeight});
    });
  }
  measure("copy alone (to subtract)", seconds, screenMp, [&] { target = background; });
  return 0;
}
