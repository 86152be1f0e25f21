// The image decoder of the Windows build: the Windows Imaging Component.
#pragma once

#include "player/image_decoder.h"

namespace imaging {

// Each decode makes its own imaging factory, so the decoder holds nothing between
// calls. The calling thread must have initialised COM.
class WicImageDecoder final : public player::ImageDecoder {
 public:
  player::DecodeResult decode(std::span<const std::uint8_t> data, player::ImageFormat format,
                              std::size_t maxPixels, gfx::Bitmap& out) const override;
};

// The one decoder the program's players share.
const player::ImageDecoder& systemDecoder();

}  // namespace imaging
