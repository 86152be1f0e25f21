/*
 * Tells an image's format from its leading bytes alone, checking the length before each read, so
 * short or foreign data ends as Unknown.
 */
#include "player/image_decoder.h"

#include <algorithm>

namespace player {

ImageFormat detectImageFormat(std::span<const std::uint8_t> data) {
  static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() >= 8 && std::equal(png, png + 8, data.begin())) return ImageFormat::Png;
  if (data.size() >= 6 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F' && data[3] == '8' &&
      (data[4] == '9' || data[4] == '7') && data[5] == 'a')
    return ImageFormat::Gif;
  // Only two bytes are compared: FF D9 at the start counts as JPEG whatever follows it.
  if (data.size() >= 2 && data[0] == 0xFF && (data[1] == 0xD8 || data[1] == 0xD9)) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

const char* imageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Unknown: break;
  }
  return "unknown";
}

}  // namespace player
