// Fuzzer: a whole movie through the player, with the native build's image decoder:
// load, play a few frames, and draw each at a small size: four anti-aliased, every other
// one whole and the rest only in the parts that changed (as the saver draws, which keeps
// still layers between renders), then two aliased. The player must never throw.
#include <cstdint>
#include <vector>

#include "player/image_decoder_native.h"
#include "player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const player::NativeImageDecoder decoder;
  player::Player movie(std::vector<std::uint8_t>(data, data + size), &decoder);
  gfx::Bitmap target(48, 36);
  for (int frame = 0; frame < 6; ++frame) {
    const player::RenderOptions options{0x808080, frame < 4};
    if (frame % 2 == 1 && frame < 4)
      movie.render(target, options, movie.changedParts(target.width, target.height, options));
    else
      movie.render(target, options);
    movie.advance();
  }
  return 0;
}
