// The display lists and timelines: what is placed, at which depth, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // The timeline's placement that made it (none for a script's object): going back
  // keeps an object only where the frame gone to has the same placement.
  const swf::PlaceObject* placement = nullptr;
  // Taken off its display list while its unload handlers run: it waits below every
  // depth in use until the next frame and no longer plays.
  bool unloading = false;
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
  // Made by a script (duplicated, attached, created), or moved by one: the timeline's
  // going back leaves it alone.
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
  // to frame 1. Timelines go on newest first (a sprite placed by this frame's tags
  // starts on its own first frame and goes no further); objects taken off to unload
  // leave for good first.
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
  // Goes to a frame (1-based, clamped) as the timeline would have reached it: objects
  // that frame still has stay as they are, only that frame's scripts are to run.
  void gotoFrame(Clip& clip, int frame);
  // Places a character at a depth key of a clip, replacing what is there; returns
  // the new object or null when refused (limits, no such character). Character 0
  // makes an empty sprite.
  DisplayObject* placeCharacter(Clip& parent, std::int32_t depth, std::uint16_t characterId);
  void removeAt(Clip& parent, std::int32_t depth);
  // Takes an object off its list: one with unload handlers (as the hook says) waits
  // below every depth until the next frame, the others leave at once.
  void takeOff(Clip& parent, std::int32_t depth);
  void setUnloadHook(std::function<bool(const DisplayObject&)> hook) { unloadHook_ = std::move(hook); }
  // What scripts have to run, in the order the timelines asked for it.
  struct Event {
    enum class Kind : std::uint8_t { EnterFrame, Frame, Init, Placed, Unload, PlaceFailed };
    Kind kind;
    // The object; for Frame and Init the timeline that runs them; for PlaceFailed the depth.
    std::uint64_t handle;
    const swf::DoAction* action = nullptr;
    const swf::DoInitAction* init = nullptr;
    const std::vector<swf::ClipAction>* clipActions = nullptr;  // Unload
  };
  std::vector<Event> takeEvents() { return std::exchange(events_, {}); }
  // Without scripts nothing reads the events: they are not kept.
  void keepEvents(bool keep) {
    keepEvents_ = keep;
    if (!keep) events_.clear(), removed_.clear();
  }
  // Moves the object at `from` to `to`, swapping with whatever is there.
  void swap(Clip& parent, std::int32_t from, std::int32_t to);
  // Handles of the objects that left the tree (with everything under them) since the
  // last call, in the order it happened.
  struct Departure {
    std::uint64_t handle;
    const std::vector<swf::ClipAction>* clipActions;
  };
  std::vector<Departure> takeRemoved() { return std::exchange(removed_, {}); }

 private:
  void step(Clip& clip);
  DisplayObject* placeFresh(Clip& clip, std::int32_t depth, const swf::PlaceObject& place);
  void move(Clip& clip, DisplayObject& object, const swf::PlaceObject& place);
  void startClip(DisplayObject& object, int nesting);
  void note(Event event) {
    if (keepEvents_ && events_.size() < kMaxEvents) events_.push_back(event);
  }
  void purgeUnloaded();
  void clipsOf(const Clip& clip, std::vector<std::uint64_t>& out) const;
  static constexpr std::size_t kMaxEvents = 1000000;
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
  std::vector<Event> events_;
  bool keepEvents_ = true;
  std::vector<std::uint64_t> unloading_;
  std::function<bool(const DisplayObject&)> unloadHook_;
  std::uint64_t instances_ = 0;  // for the names of unnamed objects
  // Handle -> object, rebuilt after the lists' shape changed.
  std::unordered_map<std::uint64_t, Found> index_;
  bool indexValid_ = false;
};

}  // namespace player
