/*
 * Keeps the tree of objects on the stage and plays the timelines of its sprites. Starting enters
 * frame 1 of the main timeline; each advance then clears objects left over from unloading and
 * steps the clips, newest first. Going to a frame first works out what each depth should hold,
 * then applies the difference, and a sprite created that way enters its own frame 1, so placing
 * recurses. Objects are known by handle across changes, and the lookup index is rebuilt on demand,
 * so code that changes the tree's shape must mark it invalid.
 */
#include "player/display_list.h"

#include <algorithm>

namespace player {

namespace {

std::size_t countObjects(const DisplayList& list) {
  std::size_t count = list.size();
  for (const auto& [depth, object] : list)
    if (object.clip) count += countObjects(object.clip->children);
  return count;
}

// The placement's properties other than the character; absent ones are left alone.
void takeProperties(DisplayObject& object, const swf::PlaceObject& place) {
  // Once a script has set the matrix or colour, the timeline's value no longer replaces it; the
  // other properties are taken regardless.
  if (place.matrix && !object.scriptMatrix) object.matrix = *place.matrix;
  if (place.colorTransform && !object.scriptColor) object.colorTransform = *place.colorTransform;
  if (place.ratio) object.ratio = *place.ratio;
  if (place.name) object.name = *place.name;
  if (place.clipDepth) object.clipDepth = *place.clipDepth;
  if (place.blendMode) object.blendMode = *place.blendMode;
  // The flag decides, not the list: a set flag with an empty list clears the filters.
  if (place.extraFlags & 0x01)
    object.filters = place.filters;  // the placement carries a filter list
  if (place.cacheAsBitmap) object.cacheAsBitmap = *place.cacheAsBitmap != 0;
  if (place.visible) object.visible = *place.visible;
}

}  // namespace

void DisplayTree::start(const Library& library, const Timeline& main) {
  // The library and the timeline are kept by pointer and must outlive their use here.
  library_ = &library;
  root_ = {};
  root_.timeline = &main;
  root_.handle = kRootHandle;
  // Frame 0 stands for not yet entered. With 1 here, gotoFrame would see no change and place
  // nothing.
  root_.frame = 0;
  objects_ = 0;
  ++changes_;
  indexValid_ = false;
  removed_.clear();
  events_.clear();
  unloading_.clear();
  gotoFrame(root_, 1);
  note({Event::Kind::Placed, kRootHandle});
}

void DisplayTree::clipsOf(const Clip& clip, std::vector<std::uint64_t>& out) const {
  out.push_back(clip.handle);
  for (const auto& [depth, object] : clip.children)
    if (object.clip && !object.unloading) clipsOf(*object.clip, out);
}

void DisplayTree::advance() {
  if (!root_.timeline) return;
  purgeUnloaded();
  // Handles grow with every placement: the largest is the newest.
  std::vector<std::uint64_t> order;
  // The handles are collected up front, so a clip placed during this advance first steps in the
  // next one.
  clipsOf(root_, order);
  std::sort(order.begin(), order.end(), std::greater<>());
  for (std::uint64_t handle : order) {
    // Looked up anew each time, because stepping an earlier clip may have removed this one or
    // replaced its clip.
    Found found = find(handle);
    if (!found.clip || (found.object && found.object->unloading)) continue;
    note({Event::Kind::EnterFrame, handle});
    step(*found.clip);
  }
  // Recounted from the lists: a removed sprite takes its descendants along.
  objects_ = countObjects(root_.children);
}

void DisplayTree::step(Clip& clip) {
  const Timeline& timeline = *clip.timeline;
  // A timeline of one frame has nowhere to go: it stays as it is.
  if (timeline.frameCount() <= 1 || !clip.playing) return;
  // The last frame wraps to the first: at frame 10 of 10 the target is 1, which gotoFrame treats
  // as going back.
  gotoFrame(clip, clip.frame >= timeline.frameCount() ? 1 : clip.frame + 1);
}

void DisplayTree::purgeUnloaded() {
  // The list is emptied first and walked as a copy. An object may already be gone, for example
  // with its parent, and is then skipped.
  for (std::uint64_t handle : std::exchange(unloading_, {})) {
    Found found = find(handle);
    if (!found.object || !found.object->unloading) continue;
    auto it = found.parent->children.find(found.depth);
    if (it != found.parent->children.end()) erase(found.parent->children, it);
  }
}

namespace {

// What a frame leaves at one depth of a timeline, worked out before anything changes.
struct Slot {
  bool existing = false;  // the object there now stays
  // Set without existing, it is an object to create. Set with existing, it is an object kept while
  // going back, to be reset to this placement. Null means an object kept while going forward.
  const swf::PlaceObject* create = nullptr;
  std::vector<const swf::PlaceObject*> moves;
  std::uint16_t character = 0;
  std::size_t order = 0;  // of the tag that placed it
};

}  // namespace

// Applies the net change between two frames. Going from 1 to 5, an object placed in 2 and removed
// in 4 is not created at all. Going back from 5 to 2 replays frames 1 and 2 from an empty plan and
// compares the result with what stands.
void DisplayTree::gotoFrame(Clip& clip, int frame) {
  if (!clip.timeline) return;
  const Timeline& timeline = *clip.timeline;
  frame = std::clamp(frame, 1, timeline.frameCount());
  // Going to the current frame does nothing, so its scripts are not noted a second time.
  if (frame == clip.frame) return;
  bool back = frame < clip.frame;
  std::map<std::int32_t, Slot> slots;
  // Going forward starts from the objects the timeline itself has standing; those placed by
  // scripts or waiting to unload are left out of the plan.
  if (!back) {
    for (const auto& [key, object] : clip.children)
      if (key > 0 && key < kScriptDepthOffset && !object.dynamic && !object.unloading)
        slots[key] = Slot{true, nullptr, {}, object.characterId, 0};
  }
  // Removals, placements and the frame's own scripts, in tag order.
  struct Step {
    std::size_t order;
    enum class Kind : std::uint8_t { Remove, Create, Action } kind;
    std::int32_t depth;
    const swf::DoAction* action;
  };
  std::vector<Step> steps;
  // Counted up before use, so tags start at 1 and 0 is free for the removals of going back.
  std::size_t order = 0;
  for (int f = back ? 1 : clip.frame + 1; f <= frame; ++f) {
    for (const swf::Tag* tag : timeline.frames[static_cast<std::size_t>(f - 1)]) {
      ++order;
      if (auto* place = std::get_if<swf::PlaceObject>(&tag->body)) {
        auto slot = slots.find(place->depth);
        // A move that names a character places it if the depth is empty and otherwise swaps the
        // character there. A move without a character on an empty depth does nothing.
        bool fresh = place->version == 1 || !place->move || (slot == slots.end() && place->characterId);
        if (fresh) {
          if (!place->characterId) continue;
          if (slot != slots.end()) {
            // A new placement does not go over what stands at its depth.
            if (!back) note({Event::Kind::PlaceFailed, place->depth});
            continue;
          }
          slots[place->depth] = Slot{false, place, {}, *place->characterId, order};
        } else if (slot != slots.end()) {
          slot->second.moves.push_back(place);
        }
      } else if (auto* remove = std::get_if<swf::RemoveObject>(&tag->body)) {
        auto slot = slots.find(remove->depth);
        if (slot == slots.end()) continue;
        // An object that was merely planned is not on the stage, so dropping its slot is enough.
        if (slot->second.existing) steps.push_back({order, Step::Kind::Remove, remove->depth, nullptr});
        slots.erase(slot);
      } else if (auto* action = std::get_if<swf::DoAction>(&tag->body)) {
        // Frames passed over contribute their placements but not their actions; their init actions
        // are still noted below.
        if (f == frame) steps.push_back({order, Step::Kind::Action, 0, action});
      } else if (auto* init = std::get_if<swf::DoInitAction>(&tag->body)) {
        note({Event::Kind::Init, clip.handle, nullptr, init});
      }
    }
  }
  if (back) {
    // Going back keeps what the frame still has from the same placement, as it was placed.
    for (auto it = clip.children.begin(); it != clip.children.end();) {
      auto next = std::next(it);
      const DisplayObject& object = it->second;
      if (it->first > 0 && it->first < kScriptDepthOffset && !object.dynamic && !object.unloading) {
        auto slot = slots.find(it->first);
        // The same placement tag, compared by address, means the same object. Another tag at that
        // depth means a new one, even with the same character.
        if (slot != slots.end() && slot->second.create && slot->second.create == object.placement) {
          slot->second.existing = true;
        } else {
          // Order 0 puts these removals ahead of the creations, so the depths are free by then.
          steps.push_back({0, Step::Kind::Remove, it->first, nullptr});
        }
      }
      it = next;
    }
  }
  for (auto& [depth, slot] : slots)
    if (!slot.existing || slot.create) steps.push_back({slot.order, Step::Kind::Create, depth, nullptr});
  // Puts each creation at its tag's place among the actions, so an action sees what was placed
  // before it in the frame. Equal orders keep their sequence.
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.order < b.order; });
  clip.frame = frame;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::Remove: {
        auto it = clip.children.find(step.depth);
        // A script's own object may hold this depth by now, and it is not the timeline's to
        // remove.
        if (it != clip.children.end() && !it->second.dynamic) takeOff(clip, step.depth);
        break;
      }
      case Step::Kind::Action: note({Event::Kind::Frame, clip.handle, step.action}); break;
      case Step::Kind::Create: {
        const Slot& slot = slots[step.depth];
        // Kept while going back: it is reset in the loop below instead.
        if (slot.existing) break;
        // A script's object holds the depth: the timeline does not place over it.
        if (clip.children.count(step.depth)) break;
        // Null when the object limit is reached; its moves are then dropped too.
        if (DisplayObject* object = placeFresh(clip, step.depth, *slot.create))
          for (const swf::PlaceObject* place : slot.moves) move(clip, *object, *place);
        break;
      }
    }
  }
  // Objects kept: their moves since, or (going back) their placement again.
  for (auto& [depth, slot] : slots) {
    if (!slot.existing) continue;
    auto it = clip.children.find(depth);
    if (it == clip.children.end() || it->second.dynamic) continue;
    DisplayObject& object = it->second;
    if (slot.create) {
      // A placement sets just the properties it carries, so the defaults go in first. Otherwise a
      // ratio of 100 from a later move would survive going back to a placement without one.
      object.matrix = {};
      object.colorTransform = {};
      object.ratio = 0;
      object.clipDepth = 0;
      object.blendMode = 0;
      object.filters.clear();
      object.visible = true;
      object.effects = ++serials_;
      takeProperties(object, *slot.create);
      ++changes_;
    }
    for (const swf::PlaceObject* place : slot.moves) move(clip, object, *place);
  }
  // Recounted over the whole tree, since the steps above may have entered nested sprites.
  objects_ = countObjects(root_.children);
}

DisplayObject* DisplayTree::placeFresh(Clip& clip, std::int32_t depth, const swf::PlaceObject& place) {
  if (objects_ >= kMaxObjects || !place.characterId) return nullptr;
  ++changes_;
  DisplayObject object;
  object.characterId = *place.characterId;
  takeProperties(object, place);
  // effects is renewed when blend mode, filters or visibility may have changed; serial when the
  // object is new, changes character or changes depth.
  object.effects = ++serials_;
  object.serial = ++serials_;
  object.handle = ++handles_;
  // Objects that scripts can reach (sprites, buttons, edit texts) are named when the
  // placement names them not.
  if (object.name.empty() && (library_->sprite(object.characterId) || library_->editText(object.characterId)))
    object.name = "instance" + std::to_string(++instances_);
  // Points into the tag, as placement does below, so the tag must outlive the object.
  if (place.hasClipActions) object.clipActions = &place.clipActions;
  object.placement = &place;
  ++objects_;
  indexValid_ = false;
  // Put into the tree before its clip starts, so that the recount in the nested gotoFrame includes
  // it.
  DisplayObject& placed = clip.children[depth] = std::move(object);
  startClip(placed, clip.nesting + 1);
  note({Event::Kind::Placed, placed.handle});
  return &placed;
}

void DisplayTree::move(Clip& clip, DisplayObject& object, const swf::PlaceObject& place) {
  ++changes_;
  if (place.characterId && *place.characterId != object.characterId) {
    object.characterId = *place.characterId;
    object.serial = ++serials_;
    // Children of the old clip are noted before startClip drops them. The object itself stays,
    // with its handle, and is not noted.
    if (object.clip)
      for (const auto& [childDepth, child] : object.clip->children) noteRemoved(child);
    startClip(object, clip.nesting + 1);
    indexValid_ = false;
  }
  // Tested on what the placement carries, not on whether the value differs.
  if (place.blendMode || (place.extraFlags & 0x01) || place.visible) object.effects = ++serials_;
  takeProperties(object, place);
}

void DisplayTree::takeOff(Clip& parent, std::int32_t depth) {
  auto it = parent.children.find(depth);
  if (it == parent.children.end()) return;
  // Removal is immediate unless the object has a clip and the hook answers true; such an object
  // stays on until the next advance purges it.
  if (it->second.unloading || !it->second.clip || !unloadHook_ || !unloadHook_(it->second)) {
    erase(parent.children, it);
    return;
  }
  // Below every depth in use, so that scripts still find it until the next frame.
  std::int32_t below = -std::clamp(depth, -kScriptDepthOffset, 1 << 30) - 1;
  // An object from depth 5 moves to -6. A negative key keeps it out of gotoFrame, which handles
  // depths above 0.
  if (below >= 0) below = -1;
  // An earlier object still unloading there must go first, since emplace does not replace an
  // entry.
  if (auto taken = parent.children.find(below); taken != parent.children.end())
    erase(parent.children, taken);
  it = parent.children.find(depth);
  DisplayObject object = std::move(it->second);
  parent.children.erase(it);
  object.unloading = true;
  object.serial = ++serials_;
  if (object.clip) object.clip->playing = false;
  unloading_.push_back(object.handle);
  note({Event::Kind::Unload, object.handle, nullptr, nullptr, object.clipActions});
  parent.children.emplace(below, std::move(object));
  ++changes_;
  indexValid_ = false;
}

// Places an object for a script; character 0 gives an empty sprite. The limits are tested before
// the depth is cleared, so a refusal leaves what stands there alone.
DisplayObject* DisplayTree::placeCharacter(Clip& parent, std::int32_t depth, std::uint16_t characterId) {
  if (!library_ || (characterId && !library_->find(characterId)) || objects_ >= kMaxObjects)
    return nullptr;
  if (parent.nesting + 1 > kMaxNesting) return nullptr;
  auto existing = parent.children.find(depth);
  if (existing != parent.children.end()) erase(parent.children, existing);
  DisplayObject object;
  object.characterId = characterId;
  object.effects = ++serials_;
  object.serial = ++serials_;
  // Set before startClip, which copies the handle into the new clip.
  object.handle = ++handles_;
  // Marks the object as the script's, so gotoFrame neither moves nor removes it.
  object.dynamic = true;
  if (characterId) {
    startClip(object, parent.nesting + 1);
  } else {
    // An empty sprite: one frame with nothing on it, for scripts to draw into.
    static const Timeline empty{{{}}, {}, {{}}, {{}}};
    object.clip = std::make_shared<Clip>();
    object.clip->timeline = &empty;
    object.clip->nesting = parent.nesting + 1;
    object.clip->handle = object.handle;
  }
  ++objects_;
  ++changes_;
  indexValid_ = false;
  DisplayObject& placed = parent.children[depth] = std::move(object);
  note({Event::Kind::Placed, placed.handle});
  return &placed;
}

// Unlike takeOff, this does not ask the unload hook: the object goes at once.
void DisplayTree::removeAt(Clip& parent, std::int32_t depth) {
  auto it = parent.children.find(depth);
  if (it != parent.children.end()) erase(parent.children, it);
}

void DisplayTree::swap(Clip& parent, std::int32_t from, std::int32_t to) {
  if (from == to) return;
  auto a = parent.children.find(from);
  if (a == parent.children.end()) return;
  auto b = parent.children.find(to);
  DisplayObject moving = std::move(a->second);
  parent.children.erase(a);
  // Both entries are taken out before either goes back in, because emplace keeps an entry that is
  // already there. With nothing at the target depth the object simply moves.
  if (b != parent.children.end()) {
    DisplayObject other = std::move(b->second);
    parent.children.erase(b);
    other.serial = ++serials_;
    parent.children.emplace(from, std::move(other));
  }
  moving.serial = ++serials_;
  parent.children.emplace(to, std::move(moving));
  ++changes_;
  indexValid_ = false;
}

// Fills the index with raw pointers into the tree, which is why changes to its shape must clear
// indexValid_.
void DisplayTree::index(Clip& clip, Clip* parent, int depth) {
  (void)parent;
  (void)depth;
  for (auto& [key, object] : clip.children) {
    index_[object.handle] = Found{&clip, &object, object.clip.get(), key};
    if (object.clip) index(*object.clip, &clip, key);
  }
}

DisplayTree::Found DisplayTree::find(std::uint64_t handle) {
  if (handle == kRootHandle) return Found{nullptr, nullptr, &root_, 0};
  // Rebuilt on the first lookup after a change, so a run of changes costs one rebuild. An unknown
  // handle gives an empty Found.
  if (!indexValid_) {
    index_.clear();
    index(root_, nullptr, 0);
    indexValid_ = true;
  }
  auto it = index_.find(handle);
  return it == index_.end() ? Found{} : it->second;
}

void DisplayTree::noteRemoved(const DisplayObject& object) {
  // Descendants are noted before the object itself. Past kMaxEvents further removals go
  // unrecorded.
  if (object.clip)
    for (const auto& [depth, child] : object.clip->children) noteRemoved(child);
  if (keepEvents_ && removed_.size() < kMaxEvents) removed_.push_back({object.handle, object.clipActions});
}

void DisplayTree::erase(DisplayList& list, DisplayList::iterator it) {
  std::size_t gone = 1 + (it->second.clip ? countObjects(it->second.clip->children) : 0);
  // The minimum keeps the unsigned count from wrapping below 0.
  objects_ -= std::min(objects_, gone);
  // Must come before the list entry goes, as it reads the object and its children.
  noteRemoved(it->second);
  list.erase(it);
  ++changes_;
  indexValid_ = false;
}

void DisplayTree::startClip(DisplayObject& object, int nesting) {
  object.clip.reset();
  const SpriteCharacter* sprite = library_->sprite(object.characterId);
  // A character that is no sprite has no clip. The nesting limit also stops a sprite that contains
  // itself from recursing without end; past it the object stays but has no clip.
  if (!sprite || nesting > kMaxNesting) return;
  object.clip = std::make_shared<Clip>();
  object.clip->timeline = &sprite->timeline;
  object.clip->nesting = nesting;
  object.clip->handle = object.handle;
  object.clip->frame = 0;
  gotoFrame(*object.clip, 1);
}

}  // namespace player
