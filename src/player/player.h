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
  // The playing state points into the movie's own tags: a copy would point into
  // another player's, so players move but do not copy.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  Player(Player&&) noexcept = default;
  Player& operator=(Player&&) noexcept = default;
  bool ok() const;                   // false: the movie could not be read; it then draws only the background
  const std::string& error() const;  // why not, naming tag and offset where known
  int stageWidth() const;            // pixels (twips / 20), 1..kMaxStageSize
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

  // A timeline's frames: per frame, the tags that change its display list, in file order.
  using Timeline = std::vector<std::vector<const swf::Tag*>>;
  struct Clip;

  // What sits on a display list, by depth. A sprite carries its own playing timeline.
  struct DisplayObject {
    std::uint16_t characterId = 0;
    swf::Matrix matrix;
    swf::ColorTransform colorTransform;
    std::shared_ptr<Clip> clip;  // sprites only
    // A mask, not drawn itself: the objects above it up to this depth show only
    // where it covers. 0 for ordinary objects.
    std::uint16_t clipDepth = 0;
  };
  using DisplayList = std::map<std::uint16_t, DisplayObject>;
  struct Clip {
    const Timeline* timeline = nullptr;  // null: the main timeline
    int frame = 1;
    int nesting = 0;  // sprites inside sprites, for the limit
    DisplayList children;
  };

  // The main timeline's display list now; for tools and tests.
  const DisplayList& displayList() const { return root_.children; }

  // Past these, placements are ignored: a movie whose sprites place each other
  // without end would otherwise never finish a frame.
  static constexpr int kMaxNesting = 16;
  static constexpr std::size_t kMaxObjects = 100000;
  // The stage size an owner may allocate a picture for, in pixels each way; larger
  // stages still draw whole, scaled into whatever picture they are given.
  static constexpr int kMaxStageSize = 8192;
  // Masks in effect at once, each holding a coverage byte per target pixel. The objects
  // under a mask past this are not drawn.
  static constexpr std::size_t kMaxMasks = 16;

 private:
  void load(const std::vector<std::uint8_t>& fileBytes);
  void applyTags(Clip& clip, const std::vector<const swf::Tag*>& tags);
  void step(Clip& clip);
  void startClip(DisplayObject& object, int nesting);
  // Draws in depth order; mask (one byte per target pixel, or null) limits where.
  // With silhouette set, everything is drawn in opaque white: that is how masks are made.
  struct DrawState {
    gfx::IntRect clip;
    bool antialias = true;
    bool silhouette = false;
    std::size_t masks = 0;  // masks in effect from the lists above this one
  };
  void drawList(gfx::Bitmap& target, const DisplayList& list, const gfx::Matrix& matrix,
                const gfx::ColorTransform& colors, const DrawState& state, const std::uint8_t* mask) const;
  void drawShape(gfx::Bitmap& target, const ShapeCharacter& shape, const gfx::Matrix& matrix,
                 const gfx::ColorTransform& colors, const DrawState& state, const std::uint8_t* mask) const;

  bool ok_ = false;
  std::string error_;
  swf::Rect stage_{0, 550 * 20, 0, 400 * 20};
  double frameRate_ = 12;
  std::uint32_t background_ = 0xFFFFFF;
  swf::Movie movie_;
  Timeline mainTimeline_;
  std::unordered_map<std::uint16_t, ShapeCharacter> shapes_;
  std::unordered_map<std::uint16_t, Timeline> sprites_;
  Clip root_;
  std::size_t objects_ = 0;  // display objects in all display lists
  // Working buffers of the drawing; owned here so that players share nothing.
  mutable gfx::Rasterizer rasterizer_;
};

}  // namespace player
