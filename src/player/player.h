// One movie as it plays: its shapes, its display list, its timeline, and drawing a frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/rasterizer.h"
#include "player/shape.h"
#include "swf/tags.h"

namespace player {

class Player {
 public:
  explicit Player(std::vector<std::uint8_t> fileBytes);  // never throws on a bad movie
  bool ok() const;                   // false: the movie could not be read; it then draws only the background
  const std::string& error() const;  // why not, naming tag and offset where known
  int stageWidth() const;            // pixels (twips / 20), at least 1
  int stageHeight() const;
  double frameRate() const;          // frames per second, 1..120; 0 in the header counts as 12
  int frameCount() const;            // at least 1
  int currentFrame() const;          // 1-based
  std::uint32_t movieBackground() const;  // 0xRRGGBB from SetBackgroundColor, white if none
  void advance();                    // to the next frame; after the last it goes back to frame 1 (display list rebuilt)
  struct RenderOptions {
    std::uint32_t background = 0xC1C1C1;
    bool antialias = true;
  };
  // Draws the stage into target with "show all" scaling: the whole stage visible, centred,
  // aspect kept; the rest of the target, and the stage's own background, in options.background.
  void render(gfx::Bitmap& target, const RenderOptions& options) const;

  // What sits on the display list now, by depth; for tools and tests.
  struct DisplayObject {
    std::uint16_t characterId = 0;
    swf::Matrix matrix;
    swf::ColorTransform colorTransform;
  };
  const std::map<std::uint16_t, DisplayObject>& displayList() const { return displayList_; }

 private:
  void load(const std::vector<std::uint8_t>& fileBytes);
  void applyFrame(int frame);  // 1-based

  bool ok_ = false;
  std::string error_;
  swf::Rect stage_{0, 550 * 20, 0, 400 * 20};
  double frameRate_ = 12;
  std::uint32_t background_ = 0xFFFFFF;
  swf::Movie movie_;
  // Per frame, the tags that change the display list, in file order.
  std::vector<std::vector<const swf::Tag*>> frames_;
  std::unordered_map<std::uint16_t, ShapeCharacter> shapes_;
  std::map<std::uint16_t, DisplayObject> displayList_;
  int currentFrame_ = 1;
  // Working buffers of the drawing; owned here so that players share nothing.
  mutable gfx::Rasterizer rasterizer_;
};

}  // namespace player
