// The system's fonts in the Linux build: fontconfig finds them, FreeType reads their outlines.
#pragma once

#include <memory>
#include <string>

#include "player/device_fonts.h"

namespace fonts {

// "_sans", "_serif" and "_typewriter" are Liberation Sans, Serif and Mono (the metrics of
// Arial, Times New Roman and Courier New); other names go to fontconfig's nearest match.
// Characters the chosen font lacks come from the next fonts fontconfig ranks for the request.
class FreeTypeFonts final : public player::DeviceFonts {
 public:
  FreeTypeFonts();
  ~FreeTypeFonts() override;
  FreeTypeFonts(const FreeTypeFonts&) = delete;
  FreeTypeFonts& operator=(const FreeTypeFonts&) = delete;

  std::unique_ptr<player::GlyphSource> open(const std::string& name, bool bold,
                                            bool italic) const override;

 private:
  struct Config;
  std::unique_ptr<Config> config_;
};

}  // namespace fonts
