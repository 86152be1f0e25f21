// How the player fuzzer plays a movie, shared with the regression tests that replay what
// it found: six frames drawn at the target's size, four anti-aliased (every other one only
// in the parts that changed, as the saver draws, which keeps still layers between
// renders), then two aliased. after() runs after each frame has moved on.
#pragma once

#include "player/player.h"

namespace fuzzing {

template <typename After>
void playAndDraw(player::Player& movie, gfx::Bitmap& target, After after) {
  for (int frame = 0; frame < 6; ++frame) {
    const player::RenderOptions options{0x808080, frame < 4};
    if (frame % 2 == 1 && frame < 4)
      movie.render(target, options, movie.changedParts(target.width, target.height, options));
    else
      movie.render(target, options);
    movie.advance();
    after();
  }
}

}  // namespace fuzzing
