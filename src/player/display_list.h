// The display lists and timelines: what is placed, at which depth, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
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
  bool cacheAsBitmap = false;  // drawn the same as without, but for standing on whole pixels
  bool visible = true;
  // Changes whenever a placement sets the blend mode or filters.
  std::uint64_t effects = 0;
  // The frame of the parent timeline that created this object; going back to
  // frame 1 keeps only objects made there.
  int placedFrame = 1;
  // Different for every placement, so that a replaced object never looks unchanged.
  std::uint64_t serial = 0;
  // Names the object to scripts for as long as it stays on its display list.
  std::uint64_t handle = 0;
  // The event handlers its placement gave it (points into the movie's tags).
  const std::vector<swf::ClipAction>* clipActions = nullptr;
  // A script set its position, scale or rotation (or its colour): the timeline's
  // later moves leave that alone.
  bool scriptMatrix = false;
  bool scriptColor = false;
  // Made by a script (duplicated, attached, created): going back to frame 1 keeps it.
  bool dynamic = false;
  // What scripts drew into a sprite (under its children), or the text a script gave
  // a text field (drawn instead of the field's first text).
  std::shared_ptr<const ShapeCharacter> drawing;
  // setMask: the handle of the object whose fills this one shows through (0: none);
  // an object used so is not drawn itself.
  std::uint64_t maskHandle = 0;
  bool isMask = false;
};

// Keyed by depth. Timeline depths are 1..65535; depths that scripts give are
// moved up by kScriptDepthOffset so that script depth 0 sits above them.
using DisplayList = std::map<std::int32_t, DisplayObject>;
inline constexpr std::int32_t kScriptDepthOffset = 16384;

struct Clip {
  const Timeline* timeline = nullptr;
  int frame = 1;
  int nesting = 0;  // sprites inside sprites, for the limit
  DisplayList children;
  std::uint64_t handle = 0;  // the display object's, or the root's
  bool playing = true;
  // The frame whose scripts wait to run (0: none); set when a frame is entered.
  int scriptFrame = 0;
  // The main timeline's script drawing (a sprite's lives on its display object).
  std::shared_ptr<const ShapeCharacter> drawing;
  std::uint64_t drawingSerial = 0;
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
  Clip& root() { return root_; }
  std::size_t objects() const { return objects_; }
  // Grows with every change of any display list: equal values mean nothing changed.
  std::uint64_t changes() const { return changes_; }
  void touch() { ++changes_; }

  // --- for scripts
  static constexpr std::uint64_t kRootHandle = 1;
  struct Found {
    Clip* parent = nullptr;          // the list holding the object; null for the root
    DisplayObject* object = nullptr;  // null for the root
    Clip* clip = nullptr;             // the object's timeline, if a sprite
    std::int32_t depth = 0;
  };
  // The object of a handle, or all null when it has left the tree.
  Found find(std::uint64_t handle);
  // Goes to a frame (1-based, clamped) as the timeline would have reached it.
  void gotoFrame(Clip& clip, int frame);
  // Places a character at a depth key of a clip, replacing what is there; returns
  // the new object or null when refused (limits, no such character). Character 0
  // makes an empty sprite.
  DisplayObject* placeCharacter(Clip& parent, std::int32_t depth, std::uint16_t characterId);
  void removeAt(Clip& parent, std::int32_t depth);
  // Moves the object at `from` to `to`, swapping with whatever is there.
  void swap(Clip& parent, std::int32_t from, std::int32_t to);
  // Handles of the objects that left the tree (with everything under them), and of
  // the objects placed, since the last call; both in the order it happened.
  struct Departure {
    std::uint64_t handle;
    const std::vector<swf::ClipAction>* clipActions;
  };
  std::vector<Departure> takeRemoved() { return std::exchange(removed_, {}); }
  std::vector<std::uint64_t> takePlaced() { return std::exchange(placed_, {}); }

 private:
  void step(Clip& clip);
  void rewind(Clip& clip);
  void applyTags(Clip& clip, const std::vector<const swf::Tag*>& tags, bool rewinding);
  void startClip(DisplayObject& object, int nesting);
  void erase(DisplayList& list, DisplayList::iterator it);
  void noteRemoved(const DisplayObject& object);
  void index(Clip& clip, Clip* parent, int depth);

  const Library* library_ = nullptr;
  Clip root_;
  std::size_t objects_ = 0;  // display objects in all display lists
  std::uint64_t serials_ = 0;
  std::uint64_t changes_ = 0;
  std::uint64_t handles_ = kRootHandle;
  std::vector<Departure> removed_;
  std::vector<std::uint64_t> placed_;
  // Handle -> object, rebuilt after the lists' shape changed.
  std::unordered_map<std::uint64_t, Found> index_;
  bool indexValid_ = false;
};

}  // namespace player
