// Fuzzer: a whole movie through the player, with the native build's image decoder:
// load, play a few frames and draw them at a small size (see player_frames.h). The
// player must never throw.
#include <cstdint>
#include <vector>

#include "player/image_decoder_native.h"
#include "player/player.h"
#include "player_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const player::NativeImageDecoder decoder;
  player::Player movie(std::vector<std::uint8_t>(data, data + size), &decoder);
  gfx::Bitmap target(48, 36);
  fuzzing::playAndDraw(movie, target, [] {});
  return 0;
}
