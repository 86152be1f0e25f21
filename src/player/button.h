// Buttons as the player shows them: the saver ends on any click, so a button only
// ever shows its up state, drawn as a one-frame sprite of its up-state records.
#pragma once

#include <vector>

#include "swf/tags.h"

namespace player {

// The placements (PlaceObject2 tags, then a ShowFrame) that draw a button's up
// state, and for each placement the index of the record it came from.
struct ButtonUpState {
  int version = 1;  // of the DefineButton
  std::vector<swf::Tag> tags;
  std::vector<std::size_t> records;
};
ButtonUpState buttonUpState(const swf::DefineButton& definition);

// Puts a DefineButtonCxform's colour transforms on the placements: one transform
// applies to every record; several go to the records in order.
void applyButtonColors(ButtonUpState& state, const swf::DefineButtonCxform& colors);

}  // namespace player
