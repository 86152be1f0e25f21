// Decoding of the compressed images a movie may hold (JPEG, PNG, GIF) into pixels.
//
// The portable layer does not decode these formats itself: the owner of a player hands
// it a decoder suited to the platform (the system's imaging component on Windows, the
// usual libraries on Linux). Without one, such bitmaps draw as nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "gfx/bitmap.h"

namespace player {

enum class ImageFormat { Unknown, Jpeg, Png, Gif };

// The format the bytes' signature names. JPEG data may start with the erroneous
// EOI/SOI pair (FF D9 FF D8) that old authoring tools wrote before the real SOI.
ImageFormat detectImageFormat(std::span<const std::uint8_t> data);
const char* imageFormatName(ImageFormat format);

enum class DecodeStatus {
  Ok,
  Failed,    // damaged or unsupported data; error says why
  TooLarge,  // the image has more pixels than allowed; nothing was allocated for it
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Failed;
  std::string error;
  bool ok() const { return status == DecodeStatus::Ok; }
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;

  // Decodes one image (for GIF its first frame, on the logical screen) into out, whose
  // pixels are premultiplied 0xAARRGGBB. An image of more than maxPixels pixels is
  // refused, from its header, before any pixel memory is taken. JPEG data reaches the
  // decoder as one well-formed stream (tables and image joined, no stray markers).
  virtual DecodeResult decode(std::span<const std::uint8_t> data, ImageFormat format,
                              std::size_t maxPixels, gfx::Bitmap& out) const = 0;
};

}  // namespace player
