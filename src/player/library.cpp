/*
 * Turns a movie's tags into characters that are looked up by id or export name. Each tag goes
 * through define, which builds shapes, bitmaps and sprites at once and leaves texts, fonts and
 * buttons to helpers. A sprite's own tags are split into frames by timelineOf. Frames, morphs and
 * field definitions stay pointers into the tags, so the tag storage must neither move nor go away.
 */
#include "player/library.h"

#include <algorithm>

namespace player {

Timeline timelineOf(const std::vector<swf::Tag>& tags) {
  Timeline timeline;
  std::vector<const swf::Tag*> pending;
  std::vector<const swf::DoAction*> actions;
  std::vector<const swf::DoInitAction*> initActions;
  for (const swf::Tag& tag : tags) {
    if (auto* action = std::get_if<swf::DoAction>(&tag.body)) actions.push_back(action);
    if (auto* init = std::get_if<swf::DoInitAction>(&tag.body)) initActions.push_back(init);
    if (std::holds_alternative<swf::PlaceObject>(tag.body) || std::holds_alternative<swf::RemoveObject>(tag.body) ||
        std::holds_alternative<swf::DoAction>(tag.body) || std::holds_alternative<swf::DoInitAction>(tag.body)) {
      // Script tags go in here as well as in their own lists, which keeps their order relative to
      // the placements around them.
      pending.push_back(&tag);
    } else if (auto* label = std::get_if<swf::FrameLabel>(&tag.body)) {
      // The label belongs to the frame still being filled: with two frames closed it gets 2 + 1 =
      // 3.
      timeline.labels.try_emplace(label->name, static_cast<int>(timeline.frames.size()) + 1);
    } else if (std::holds_alternative<swf::ShowFrame>(tag.body)) {
      timeline.frames.push_back(std::move(pending));
      timeline.actions.push_back(std::move(actions));
      timeline.initActions.push_back(std::move(initActions));
      pending.clear();
      actions.clear();
      initActions.clear();
    }
  }
  // The three lists grow together, here as at ShowFrame, so one frame index fits them all. The
  // last test gives an empty tag list its single frame.
  if (!pending.empty() || !actions.empty() || !initActions.empty() || timeline.frames.empty()) {
    timeline.frames.push_back(std::move(pending));
    timeline.actions.push_back(std::move(actions));
    timeline.initActions.push_back(std::move(initActions));
  }
  return timeline;
}

void Library::define(const swf::Tag& tag) {
  if (auto* exports = std::get_if<swf::ExportAssets>(&tag.body)) {
    // A name exported again names the later character.
    for (const swf::AssetName& asset : exports->assets) exports_.insert_or_assign(asset.name, asset.characterId);
    return;
  }
  // Fields and buttons are recorded here by pointer, and the tag still goes on down the chain,
  // where the helpers make what is drawn.
  if (auto* field = std::get_if<swf::DefineEditText>(&tag.body)) editTexts_.try_emplace(field->id, field);
  if (auto* button = std::get_if<swf::DefineButton>(&tag.body))
    buttonDefinitions_.try_emplace(button->id, button);
  if (auto* shape = std::get_if<swf::DefineShape>(&tag.body)) {
    characters_.try_emplace(shape->id, buildShape(*shape));
  } else if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body)) {
    characters_.try_emplace(sprite->id, SpriteCharacter{timelineOf(sprite->tags)});
  } else if (auto* tables = std::get_if<swf::JpegTables>(&tag.body)) {
    bitmaps_.setJpegTables(*tables);
  } else if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(&tag.body)) {
    // The argument of emplace is evaluated even when the id is taken, so the check comes first and
    // a repeated id costs no bitmap build.
    if (!characters_.count(jpeg->id)) characters_.emplace(jpeg->id, bitmaps_.build(*jpeg));
  } else if (auto* lossless = std::get_if<swf::DefineBitsLossless>(&tag.body)) {
    if (!characters_.count(lossless->id)) characters_.emplace(lossless->id, bitmaps_.build(*lossless));
  } else if (auto* morph = std::get_if<swf::DefineMorphShape>(&tag.body)) {
    characters_.try_emplace(morph->id, MorphCharacter{morph});
  } else if (!defineText(tag)) {
    // The result is dropped: a tag that no branch claims defines nothing.
    defineButton(tag);
  }
}

std::uint16_t Library::exported(const std::string& name) const {
  auto it = exports_.find(name);
  if (it != exports_.end()) return it->second;
  // Export names are matched regardless of ASCII case.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Reached only when the exact name is missing. The map is sorted, so among names differing only
  // in case the first in byte order wins: "logo" finds "LOGO" before "Logo".
  for (const auto& [exportName, character] : exports_)
    if (exportName.size() == name.size() &&
        std::equal(name.begin(), name.end(), exportName.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
      return character;
  return 0;
}

std::vector<std::string> Library::exportNames(std::uint16_t id) const {
  std::vector<std::string> names;
  for (const auto& [name, character] : exports_)
    if (character == id) names.push_back(name);
  return names;
}

const swf::DefineEditText* Library::editText(std::uint16_t id) const {
  auto it = editTexts_.find(id);
  return it == editTexts_.end() ? nullptr : it->second;
}

const swf::DefineButton* Library::button(std::uint16_t id) const {
  auto it = buttonDefinitions_.find(id);
  return it == buttonDefinitions_.end() ? nullptr : it->second;
}

// The pointer leads into the map itself; later insertions do not invalidate it, as unordered_map
// keeps its elements in place.
const Character* Library::find(std::uint16_t id) const {
  auto it = characters_.find(id);
  return it == characters_.end() ? nullptr : &it->second;
}

// Null means either an unknown id or a character of another kind; the typed lookups below work the
// same way.
const ShapeCharacter* Library::shape(std::uint16_t id) const {
  const Character* c = find(id);
  return c ? std::get_if<ShapeCharacter>(c) : nullptr;
}

const FontCharacter* Library::font(std::uint16_t id) const {
  const Character* c = find(id);
  return c ? std::get_if<FontCharacter>(c) : nullptr;
}

const SpriteCharacter* Library::sprite(std::uint16_t id) const {
  const Character* c = find(id);
  return c ? std::get_if<SpriteCharacter>(c) : nullptr;
}

const BitmapCharacter* Library::bitmap(std::uint16_t id) const {
  const Character* c = find(id);
  return c ? std::get_if<BitmapCharacter>(c) : nullptr;
}

const MorphCharacter* Library::morph(std::uint16_t id) const {
  const Character* c = find(id);
  return c ? std::get_if<MorphCharacter>(c) : nullptr;
}

}  // namespace player
