// The system's fonts in the Windows build: GDI's glyph outlines (gdi32 only).
#pragma once

#include <memory>
#include <string>

#include "player/device_fonts.h"

namespace fonts {

// "_sans", "_serif" and "_typewriter" are Arial, Times New Roman and Courier New; other
// names go to GDI's font mapper, which also makes up bold and italic a face lacks.
// Characters the chosen font lacks come from a short list of common faces.
class GdiFonts final : public player::DeviceFonts {
 public:
  std::unique_ptr<player::GlyphSource> open(const std::string& name, bool bold,
                                            bool italic) const override;
};

// The one instance the program's players share: it holds nothing between calls.
const player::DeviceFonts& systemFonts();

}  // namespace fonts
