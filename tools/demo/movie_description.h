// Builds a SWF movie from a small text description of shapes and their animation.
//
// The description, one statement a line, '#' starts a comment; lengths in pixels,
// colours as RRGGBB or RRGGBBAA, angles in degrees:
//   stage WIDTH HEIGHT
//   rate FRAMES_PER_SECOND
//   frames COUNT
//   background RRGGBB
//   shape ID                 starts a shape, drawn around its own origin
//     fill COLOUR            adds fill style 1, 2, ...
//     line WIDTH COLOUR      adds line style 1, 2, ...
//     circle CX CY R FILL LINE
//     ring CX CY OUTER_R INNER_R FILL LINE
//     rect X Y W H FILL LINE
//     path FILL LINE         a closed outline, given clockwise on screen, by:
//       move X Y | to X Y | curve CONTROL_X CONTROL_Y X Y | close
//   end
//   animate DEPTH SHAPE FIRST LAST  X Y ANGLE SCALE_X SCALE_Y ALPHA  X Y ANGLE SCALE_X SCALE_Y ALPHA
//     shows SHAPE at DEPTH from frame FIRST to LAST (1-based), its placement going
//     linearly from the first set of values to the second; style number 0 means none.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DescriptionError naming the line of the first mistake.
std::vector<std::uint8_t> buildMovie(const std::string& description, bool compress = true);

}  // namespace demo
