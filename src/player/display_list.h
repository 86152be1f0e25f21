// The display lists and timelines: what is placed, at which depth, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/library.h"
#include "swf/tags.h"

namespace player {

struct Clip;

// What sits on a display list at one depth. A sprite carries its own playing timeline.
struct DisplayObject {
  std::uint16_t characterId = 0;
  swf::Matrix matrix;
  swf::ColorTransform colorTransform;
  std::shared_ptr<Clip> clip;  // sprites only
  // A mask, not drawn itself: the objects above it up to this depth show only
  // where it covers. 0 for ordinary objects.
  std::uint16_t clipDepth = 0;
  std::uint16_t ratio = 0;  // morph position, 0..65535
  std::string name;
  std::uint8_t blendMode = 0;  // as the placement gave it; 0 and 1 are normal
  std::vector<swf::Filter> filters;
  bool cacheAsBitmap = false;  // drawn the same as without
  bool visible = true;
  // Changes whenever a placement sets the blend mode or filters.
  std::uint64_t effects = 0;
  // The frame of the parent timeline that created this object; going back to
  // frame 1 keeps only objects made there.
  int placedFrame = 1;
  // Different for every placement, so that a replaced object never looks unchanged.
  std::uint64_t serial = 0;
};

using DisplayList = std::map<std::uint16_t, DisplayObject>;

struct Clip {
  const Timeline* timeline = nullptr;
  int frame = 1;
  int nesting = 0;  // sprites inside sprites, for the limit
  DisplayList children;
};

// The main timeline and every sprite it places, played frame by frame.
class DisplayTree {
 public:
  // Past these, placements are ignored: a movie whose sprites place each other
  // without end would otherwise never finish a frame.
  static constexpr int kMaxNesting = 16;
  static constexpr std::size_t kMaxObjects = 100000;

  // Shows the first frame of main. Both must outlive the tree.
  void start(const Library& library, const Timeline& main);
  // To the next frame of every timeline; after its last frame a timeline goes back
  // to frame 1. Children play on first, so that a sprite placed by this frame's
  // tags starts on its own first frame.
  void advance();

  const Clip& root() const { return root_; }
  std::size_t objects() const { return objects_; }
  // Grows with every change of any display list: equal values mean nothing changed.
  std::uint64_t changes() const { return changes_; }

 private:
  void step(Clip& clip);
  void rewind(Clip& clip);
  void applyTags(Clip& clip, const std::vector<const swf::Tag*>& tags, bool rewinding);
  void startClip(DisplayObject& object, int nesting);
  void erase(DisplayList& list, DisplayList::iterator it);

  const Library* library_ = nullptr;
  Clip root_;
  std::size_t objects_ = 0;  // display objects in all display lists
  std::uint64_t serials_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace player
