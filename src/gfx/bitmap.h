// A picture in memory: 32-bit pixels, rows top-down, as a Windows DIB section expects them.
#pragma once

#include <cstdint>
#include <vector>

namespace gfx {

// 0xAARRGGBB in each pixel, so little-endian memory holds B, G, R, A.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Bitmap() = default;
  // Sizes below zero count as zero; the pixels start opaque black.
  Bitmap(int w, int h);

  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void fill(std::uint32_t argb);
  void fillRect(int x0, int y0, int x1, int y1, std::uint32_t argb);
};

}  // namespace gfx
