// One movie as it plays: reads it, keeps its character library and display tree,
// and has the renderer draw its frames. The parts live in library.h,
// display_list.h and renderer.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/rasterizer.h"
#include "player/display_list.h"
#include "player/library.h"
#include "player/renderer.h"
#include "player/script_host.h"
#include "swf/tags.h"

namespace player {

class Player {
 public:
  // Never throws on a bad movie. imageDecoder (not owned, must outlive the player)
  // decodes JPEG, PNG and GIF bitmaps; without one they draw as nothing. deviceFonts
  // (the same) draws text in fonts the movie does not embed; without it such text is missing.
  // clock is Date's clock from the first frame's scripts on (see setScriptClock).
  explicit Player(std::vector<std::uint8_t> fileBytes, const ImageDecoder* imageDecoder = nullptr,
                  const DeviceFonts* deviceFonts = nullptr, ScriptClock clock = {});
  // The playing state points into the movie's own tags: a copy would point into
  // another player's, so players move but do not copy.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  Player(Player&&) noexcept = default;
  Player& operator=(Player&&) noexcept = default;
  bool ok() const;  // false: the movie could not be read; it then draws only the background
  const std::string& error() const;  // why not, naming tag and offset where known
  // A movie damaged after some good tags plays what came before the damage; this
  // then says what was skipped. Empty for a movie read whole. A render that had to
  // leave something out (filters past the layer limit) adds that, once.
  const std::string& warning() const;
  int stageWidth() const;  // pixels (twips / 20), 1..kMaxStageSize
  int stageHeight() const;
  double frameRate() const;               // frames per second, 1..120; 0 in the header counts as 12
  int frameCount() const;                 // at least 1
  int currentFrame() const;               // 1-based
  std::uint32_t movieBackground() const;  // 0xRRGGBB from SetBackgroundColor, white if none
  // To the next frame, then that frame's scripts; a timeline goes back to its frame 1
  // after its last unless a script stopped it.
  void advance();

  // What scripts said since the last call: trace lines, features skipped, scripts abandoned.
  std::vector<ScriptMessage> takeScriptOutput();
  // The movie is ActionScript 3, whose scripts are not run: its timeline plays alone.
  bool actionScript3() const { return actionScript3_; }
  // Date's clock (the default: the movie's own time from 1970, for repeatable runs).
  void setScriptClock(ScriptClock clock);
  // What System.capabilities reports as the screen, in pixels.
  void setScreenSize(int width, int height);

  using RenderOptions = player::RenderOptions;
  // Draws the stage into target with "show all" scaling: the whole stage visible, centred,
  // aspect kept; the rest of the target, and the stage's own background, in options.background.
  void render(gfx::Bitmap& target, const RenderOptions& options) const;
  // Draws anew only the pixels inside region; the rest of target keeps what it holds.
  void render(gfx::Bitmap& target, const RenderOptions& options, gfx::IntRect region) const;
  // What a render into a target of this size would change against the last render
  // (see Renderer::changedRegion): empty when nothing, all of it when unsure.
  gfx::IntRect changedRegion(int targetWidth, int targetHeight, const RenderOptions& options) const;
  // The same as a few rectangles (see Renderer::changedParts), to draw with the render
  // below and copy one by one.
  std::vector<gfx::IntRect> changedParts(int targetWidth, int targetHeight, const RenderOptions& options) const;
  void render(gfx::Bitmap& target, const RenderOptions& options, const std::vector<gfx::IntRect>& regions) const;

  using DisplayObject = player::DisplayObject;
  using DisplayList = player::DisplayList;
  using Clip = player::Clip;
  // The main timeline's display list now; for tools and tests.
  const DisplayList& displayList() const { return tree_->root().children; }
  const Library& library() const { return *library_; }

  static constexpr int kMaxNesting = DisplayTree::kMaxNesting;
  static constexpr std::size_t kMaxObjects = DisplayTree::kMaxObjects;
  static constexpr std::size_t kMaxMasks = Renderer::kMaxMasks;
  // The stage size an owner may allocate a picture for, in pixels each way; larger
  // stages still draw whole, scaled into whatever picture they are given.
  static constexpr int kMaxStageSize = 8192;

 private:
  void load(const std::vector<std::uint8_t>& fileBytes, const ImageDecoder* imageDecoder,
            const DeviceFonts* deviceFonts);
  void startScripts();
  void runScripts();

  bool ok_ = false;
  std::string error_;
  mutable std::string warning_;  // a render may add the renderer's
  mutable bool renderWarned_ = false;
  swf::Rect stage_{0, 550 * 20, 0, 400 * 20};
  double frameRate_ = 12;
  std::uint32_t background_ = 0xFFFFFF;
  swf::Movie movie_;
  // On the heap so that the tree's pointers into them survive a move of the player.
  std::unique_ptr<Library> library_ = std::make_unique<Library>();
  std::unique_ptr<Timeline> mainTimeline_ = std::make_unique<Timeline>();
  std::unique_ptr<DisplayTree> tree_ = std::make_unique<DisplayTree>();
  std::unique_ptr<ScriptHost> scripts_;  // none for a movie without ActionScript 1/2
  ScriptClock clock_;
  bool actionScript3_ = false;
  std::vector<ScriptMessage> scriptOutput_;
  // Working buffers and caches of the drawing; owned here so that players share nothing.
  mutable std::unique_ptr<Renderer> renderer_ = std::make_unique<Renderer>();
};

}  // namespace player
