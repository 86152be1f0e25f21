#include "gfx/bitmap.h"

#include <algorithm>

namespace gfx {

Bitmap::Bitmap(int w, int h)
    : width(std::max(0, w)), height(std::max(0, h)),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u) {}

Bitmap::Bitmap(int w, int h, std::uint32_t premultipliedPixel)
    : width(std::max(0, w)), height(std::max(0, h)),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), premultipliedPixel) {}

void Bitmap::fill(std::uint32_t argb) {
  std::fill(pixels.begin(), pixels.end(), argb);
  if (argb >> 24 != 255) opaque = false;
}

void Bitmap::fillRect(int x0, int y0, int x1, int y1, std::uint32_t argb) {
  x0 = std::clamp(x0, 0, width);
  x1 = std::clamp(x1, 0, width);
  y0 = std::clamp(y0, 0, height);
  y1 = std::clamp(y1, 0, height);
  if (argb >> 24 != 255 && x0 < x1 && y0 < y1) opaque = false;
  for (int y = y0; y < y1; ++y)
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + x0,
              pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + x1, argb);
}

bool Bitmap::everyPixelOpaque() const {
  // One test on the AND of all the pixels: the loop has no branch to stop the compiler
  // from working many pixels at a time.
  std::uint32_t all = 0xFFFFFFFFu;
  for (std::uint32_t p : pixels) all &= p;
  return all >> 24 == 255;
}

}  // namespace gfx
