/*
 * Turns a button's up state into a one-frame sprite. The up records become placement tags closed
 * by a ShowFrame, and the library registers a timeline over those tags under the button's id. A
 * colour tag that comes later changes the stored placements in place, so the button must have been
 * defined first.
 */
#include "player/button.h"

#include "player/library.h"

namespace player {

ButtonUpState buttonUpState(const swf::DefineButton& definition) {
  ButtonUpState state;
  state.version = definition.version;
  for (std::size_t i = 0; i < definition.records.size(); ++i) {
    const swf::ButtonRecord& record = definition.records[i];
    if (!record.up) continue;
    swf::PlaceObject place;
    place.version = 3;
    place.depth = record.depth;
    place.characterId = record.characterId;
    place.matrix = record.matrix;
    if (definition.version >= 2) place.colorTransform = record.colorTransform;
    place.filters = record.filters;
    place.blendMode = record.blendMode;
    swf::Tag tag;
    tag.code = swf::tag_code::PlaceObject3;
    tag.body = std::move(place);
    state.tags.push_back(std::move(tag));
    // Keeps the index in the full record list: with records 0 and 2 up, this holds 0 and 2.
    state.records.push_back(i);
  }
  swf::Tag show;
  show.code = swf::tag_code::ShowFrame;
  show.body = swf::ShowFrame{};
  state.tags.push_back(std::move(show));
  return state;
}

void applyButtonColors(ButtonUpState& state, const swf::DefineButtonCxform& colors) {
  const auto& transforms = colors.colorTransforms;
  // The closing ShowFrame has no entry in records, so the shorter list ends the loop.
  for (std::size_t i = 0; i < state.records.size() && i < state.tags.size(); ++i) {
    auto* place = std::get_if<swf::PlaceObject>(&state.tags[i].body);
    if (!place) continue;
    if (transforms.size() <= 1)
      place->colorTransform = colors.colorTransform;
    else if (state.records[i] < transforms.size())
      place->colorTransform = transforms[state.records[i]];
  }
}

bool Library::defineButton(const swf::Tag& tag) {
  if (auto* button = std::get_if<swf::DefineButton>(&tag.body)) {
    // The first definition of an id wins; a repeat still counts as handled.
    if (characters_.count(button->id)) return true;
    // Timelines hold pointers to tags. On the heap the tags stay put when the state moves into
    // buttons_.
    auto state = std::make_unique<ButtonUpState>(buttonUpState(*button));
    characters_.try_emplace(button->id, SpriteCharacter{timelineOf(state->tags)});
    buttons_.emplace(button->id, std::move(state));
  } else if (auto* colors = std::get_if<swf::DefineButtonCxform>(&tag.body)) {
    // Only DefineButton (version 1) buttons take their colours from this tag.
    auto it = buttons_.find(colors->buttonId);
    if (it != buttons_.end() && it->second->version == 1) applyButtonColors(*it->second, *colors);
  } else {
    return false;
  }
  return true;
}

}  // namespace player
