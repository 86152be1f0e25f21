// Fuzzer: a whole movie through the player: load, play a few frames, and draw each
// at a small size with and without anti-aliasing. The player must never throw.
#include <cstdint>
#include <vector>

#include "player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  player::Player movie(std::vector<std::uint8_t>(data, data + size));
  gfx::Bitmap target(48, 36);
  for (int frame = 0; frame < 4; ++frame) {
    for (bool antialias : {true, false}) movie.render(target, {0x808080, antialias});
    movie.advance();
  }
  return 0;
}
