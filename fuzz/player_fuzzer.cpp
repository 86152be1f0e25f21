// Fuzzer: a whole movie through the player, with the native build's image decoder:
// load, play a few frames, and draw each at a small size with and without
// anti-aliasing. The player must never throw.
#include <cstdint>
#include <vector>

#include "player/image_decoder_native.h"
#include "player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const player::NativeImageDecoder decoder;
  player::Player movie(std::vector<std::uint8_t>(data, data + size), &decoder);
  gfx::Bitmap target(48, 36);
  for (int frame = 0; frame < 4; ++frame) {
    for (bool antialias : {true, false}) movie.render(target, {0x808080, antialias});
    movie.advance();
  }
  return 0;
}
