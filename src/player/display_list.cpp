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
  if (place.matrix && !object.scriptMatrix) object.matrix = *place.matrix;
  if (place.colorTransform && !object.scriptColor) object.colorTransform = *place.colorTransform;
  if (place.ratio) object.ratio = *place.ratio;
  if (place.name) object.name = *place.name;
  if (place.clipDepth) object.clipDepth = *place.clipDepth;
  if (place.blendMode) object.blendMode = *place.blendMode;
  if (place.extraFlags & 0x01)
    object.filters = place.filters;  // the placement carries a filter list
  if (place.cacheAsBitmap) object.cacheAsBitmap = *place.cacheAsBitmap != 0;
  if (place.visible) object.visible = *place.visible;
}

}  // namespace

void DisplayTree::start(const Library& library, const Timeline& main) {
  library_ = &library;
  root_ = {};
  root_.timeline = &main;
  root_.handle = kRootHandle;
  root_.scriptFrame = 1;
  objects_ = 0;
  ++changes_;
  indexValid_ = false;
  removed_.clear();
  placed_.clear();
  applyTags(root_, main.frames.at(0), false);
}

void DisplayTree::advance() {
  if (!root_.timeline) return;
  step(root_);
  // Recounted from the lists: a removed sprite takes its descendants along.
  objects_ = countObjects(root_.children);
}

void DisplayTree::step(Clip& clip) {
  for (auto& [depth, object] : clip.children)
    if (object.clip) step(*object.clip);
  const Timeline& timeline = *clip.timeline;
  // A timeline of one frame has nowhere to go: it stays as it is.
  if (timeline.frameCount() <= 1 || !clip.playing) return;
  if (clip.frame >= timeline.frameCount()) {
    rewind(clip);
  } else {
    ++clip.frame;
    applyTags(clip, timeline.frames[clip.frame - 1], false);
  }
  clip.scriptFrame = clip.frame;
}

void DisplayTree::gotoFrame(Clip& clip, int frame) {
  if (!clip.timeline) return;
  frame = std::clamp(frame, 1, clip.timeline->frameCount());
  if (frame == clip.frame) return;
  if (frame < clip.frame) rewind(clip);
  while (clip.frame < frame) {
    ++clip.frame;
    applyTags(clip, clip.timeline->frames[clip.frame - 1], false);
  }
  clip.scriptFrame = clip.frame;
  objects_ = countObjects(root_.children);
}

DisplayObject* DisplayTree::placeCharacter(Clip& parent, std::int32_t depth, std::uint16_t characterId) {
  if (!library_ || (characterId && !library_->find(characterId)) || objects_ >= kMaxObjects)
    return nullptr;
  if (parent.nesting + 1 > kMaxNesting) return nullptr;
  auto existing = parent.children.find(depth);
  if (existing != parent.children.end()) erase(parent.children, existing);
  DisplayObject object;
  object.characterId = characterId;
  object.effects = ++serials_;
  object.placedFrame = parent.frame;
  object.serial = ++serials_;
  object.handle = ++handles_;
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
  placed_.push_back(object.handle);
  ++objects_;
  ++changes_;
  indexValid_ = false;
  return &(parent.children[depth] = std::move(object));
}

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
  if (!indexValid_) {
    index_.clear();
    index(root_, nullptr, 0);
    indexValid_ = true;
  }
  auto it = index_.find(handle);
  return it == index_.end() ? Found{} : it->second;
}

void DisplayTree::noteRemoved(const DisplayObject& object) {
  if (object.clip)
    for (const auto& [depth, child] : object.clip->children) noteRemoved(child);
  removed_.push_back({object.handle, object.clipActions});
}

// Going back to frame 1 keeps the objects that frame 1 itself made and that still
// stand where it put them (a sprite among them plays on where it was); everything
// placed later goes, and the kept objects take frame 1's properties again.
void DisplayTree::rewind(Clip& clip) {
  const auto& firstTags = clip.timeline->frames.at(0);
  std::map<std::uint16_t, std::uint16_t> firstFrame;  // depth -> character frame 1 leaves there
  for (const swf::Tag* tag : firstTags) {
    if (auto* place = std::get_if<swf::PlaceObject>(&tag->body)) {
      if (place->characterId) firstFrame[place->depth] = *place->characterId;
    } else if (auto* remove = std::get_if<swf::RemoveObject>(&tag->body)) {
      firstFrame.erase(remove->depth);
    }
  }
  for (auto it = clip.children.begin(); it != clip.children.end();) {
    auto wanted = firstFrame.find(it->first);
    bool keep = it->second.dynamic || (it->second.placedFrame == 1 && wanted != firstFrame.end() &&
                                       wanted->second == it->second.characterId);
    if (keep) {
      ++it;
    } else {
      auto next = std::next(it);
      erase(clip.children, it);
      it = next;
    }
  }
  clip.frame = 1;
  applyTags(clip, firstTags, true);
}

void DisplayTree::erase(DisplayList& list, DisplayList::iterator it) {
  std::size_t gone = 1 + (it->second.clip ? countObjects(it->second.clip->children) : 0);
  objects_ -= std::min(objects_, gone);
  noteRemoved(it->second);
  list.erase(it);
  ++changes_;
  indexValid_ = false;
}

void DisplayTree::startClip(DisplayObject& object, int nesting) {
  object.clip.reset();
  const SpriteCharacter* sprite = library_->sprite(object.characterId);
  if (!sprite || nesting > kMaxNesting) return;
  object.clip = std::make_shared<Clip>();
  object.clip->timeline = &sprite->timeline;
  object.clip->nesting = nesting;
  object.clip->handle = object.handle;
  object.clip->scriptFrame = 1;
  applyTags(*object.clip, sprite->timeline.frames.at(0), false);
}

void DisplayTree::applyTags(Clip& clip, const std::vector<const swf::Tag*>& tags, bool rewinding) {
  DisplayList& list = clip.children;
  for (const swf::Tag* tag : tags) {
    if (auto* place = std::get_if<swf::PlaceObject>(&tag->body)) {
      ++changes_;
      auto existing = list.find(place->depth);
      bool fresh =
          place->version == 1 || !place->move || (existing == list.end() && place->characterId);
      if (fresh && rewinding && existing != list.end() && place->characterId &&
          *place->characterId == existing->second.characterId) {
        // Kept from before the rewind: back to the properties this tag gives.
        DisplayObject& object = existing->second;
        object.matrix = {};
        object.colorTransform = {};
        object.ratio = 0;
        object.clipDepth = 0;
        object.blendMode = 0;
        object.filters.clear();
        object.visible = true;
        object.effects = ++serials_;
        takeProperties(object, *place);
        continue;
      }
      if (fresh) {
        // A new placement; without a character there is nothing to place.
        if (!place->characterId) continue;
        if (existing == list.end() && objects_ >= kMaxObjects) continue;
        DisplayObject object;
        object.characterId = *place->characterId;
        takeProperties(object, *place);
        object.effects = ++serials_;
        object.placedFrame = clip.frame;
        object.serial = ++serials_;
        object.handle = ++handles_;
        if (place->hasClipActions) object.clipActions = &place->clipActions;
        if (existing == list.end()) ++objects_;
        else noteRemoved(existing->second);
        startClip(object, clip.nesting + 1);
        placed_.push_back(object.handle);
        indexValid_ = false;
        list[place->depth] = std::move(object);
      } else {
        if (existing == list.end()) continue;  // nothing there to move
        DisplayObject& object = existing->second;
        if (place->characterId && *place->characterId != object.characterId) {
          object.characterId = *place->characterId;
          object.serial = ++serials_;
          if (object.clip)
            for (const auto& [childDepth, child] : object.clip->children) noteRemoved(child);
          startClip(object, clip.nesting + 1);
          indexValid_ = false;
        }
        if (place->blendMode || (place->extraFlags & 0x01) || place->visible)
          object.effects = ++serials_;
        takeProperties(object, *place);
      }
    } else if (auto* remove = std::get_if<swf::RemoveObject>(&tag->body)) {
      auto it = list.find(remove->depth);
      if (it != list.end()) erase(list, it);
    }
  }
}

}  // namespace player
