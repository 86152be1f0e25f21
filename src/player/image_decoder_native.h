// The image decoder of the Linux build: libjpeg-turbo, libpng and giflib.
#pragma once

#include "player/image_decoder.h"

namespace player {

class NativeImageDecoder final : public ImageDecoder {
 public:
  DecodeResult decode(std::span<const std::uint8_t> data, ImageFormat format, std::size_t maxPixels,
                      gfx::Bitmap& out) const override;
};

}  // namespace player
