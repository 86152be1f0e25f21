// A picture in memory: 32-bit pixels, rows top-down, as a Windows DIB section expects them.
#pragma once

#include <cstdint>
#include <vector>

namespace gfx {

// 0xAARRGGBB in each pixel, so little-endian memory holds B, G, R, A.
//
// Pixels are PREMULTIPLIED: each colour channel is already multiplied by alpha/255,
// so no channel exceeds the alpha (0x80402000 is half-transparent orange; 0x80FF0000
// is not a valid pixel). Every fill composites premultiplied source-over,
//   dst = src * coverage + dst * (1 - src.alpha * coverage),
// which is right on any target: opaque pictures and transparent offscreen layers
// alike. On an opaque target the pixel values equal the straight colour.
// gfx::Color (straight alpha) turns into a pixel through Color::premultiplied().
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Set by whoever makes a picture that is then only read (a decoded image), once its
  // pixels are final and every one of them is opaque: a bitmap paint then covers what lies
  // under it without blending. False says nothing. Whoever changes the pixels of a bitmap
  // marked so must clear it; fill and fillRect clear it when their pixel is not opaque.
  bool opaque = false;

  Bitmap() = default;
  // Sizes below zero count as zero; the pixels start opaque black, or as given.
  Bitmap(int w, int h);
  Bitmap(int w, int h, std::uint32_t premultipliedPixel);

  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void fill(std::uint32_t argb);
  void fillRect(int x0, int y0, int x1, int y1, std::uint32_t argb);
  // Whether every pixel has alpha 255, by looking at them all (what opaque may be set from).
  bool everyPixelOpaque() const;
};

}  // namespace gfx
