// Small SWF movies made byte by byte for the player control's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

struct MovieSpec {
  int stageWidth = 100;  // pixels
  int stageHeight = 100;
  std::uint32_t movieBackground = 0x00FF00;  // the movie's own background, RRGGBB
  // A rectangle filled with `shapeColour`, in stage pixels; none when its width is 0.
  int shapeLeft = 0, shapeTop = 0, shapeWidth = 50, shapeHeight = 100;
  std::uint32_t shapeColour = 0xFF0000;
  int frames = 2;
  int frameRate = 12;
  // The rectangle is placed this many times, at depths 1 and up, each over the last.
  int copies = 1;
  // Each frame after the first moves every copy this many stage pixels to the right of
  // where it stood in the frame before.
  int stepRight = 0;
};

// An uncompressed SWF file: background, the rectangle placed in frame 1, `frames` frames.
std::vector<std::uint8_t> MakeMovie(const MovieSpec& spec);

}  // namespace testing_support
