// Fonts of the system, for text whose movie carries no glyph outlines.
//
// The portable layer reads no font files: the owner of a player hands it a source of
// the system's fonts suited to the platform (GDI's outlines on Windows, FreeType and
// fontconfig on Linux). Without one, such text draws as nothing.
#pragma once

#include <memory>
#include <string>

#include "player/text.h"

namespace player {

class DeviceFonts {
 public:
  virtual ~DeviceFonts() = default;
  // Glyphs of the font a movie names: "_sans", "_serif", "_typewriter", or a family
  // name, of the asked style. A system lacking the family gives its nearest font;
  // nullptr only when it has no usable font at all. The source belongs to the caller,
  // who asks it from one thread at a time.
  virtual std::unique_ptr<GlyphSource> open(const std::string& name, bool bold,
                                            bool italic) const = 0;
};

// Names longer than this are cut: no system font has a longer one.
inline constexpr std::size_t kMaxFontNameBytes = 256;

}  // namespace player
