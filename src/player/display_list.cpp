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
  if (place.matrix) object.matrix = *place.matrix;
  if (place.colorTransform) object.colorTransform = *place.colorTransform;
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
  objects_ = 0;
  ++changes_;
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
  if (timeline.frameCount() <= 1) return;
  if (clip.frame >= timeline.frameCount()) {
    rewind(clip);
  } else {
    ++clip.frame;
    applyTags(clip, timeline.frames[clip.frame - 1], false);
  }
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
    bool keep = it->second.placedFrame == 1 && wanted != firstFrame.end() &&
                wanted->second == it->second.characterId;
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
  list.erase(it);
  ++changes_;
}

void DisplayTree::startClip(DisplayObject& object, int nesting) {
  object.clip.reset();
  const SpriteCharacter* sprite = library_->sprite(object.characterId);
  if (!sprite || nesting > kMaxNesting) return;
  object.clip = std::make_shared<Clip>();
  object.clip->timeline = &sprite->timeline;
  object.clip->nesting = nesting;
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
        if (existing == list.end()) ++objects_;
        startClip(object, clip.nesting + 1);
        list[place->depth] = std::move(object);
      } else {
        if (existing == list.end()) continue;  // nothing there to move
        DisplayObject& object = existing->second;
        if (place->characterId && *place->characterId != object.characterId) {
          object.characterId = *place->characterId;
          object.serial = ++serials_;
          startClip(object, clip.nesting + 1);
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
