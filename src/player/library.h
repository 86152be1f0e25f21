// The character library: what a movie defines, by character id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "player/bitmaps.h"
#include "player/button.h"
#include "player/device_fonts.h"
#include "player/shape.h"
#include "player/text.h"
#include "swf/tags.h"

namespace player {

// A timeline's frames: per frame, the tags that change its display list and its
// scripts (DoAction, DoInitAction), in file order; and the frames' labels.
struct Timeline {
  std::vector<std::vector<const swf::Tag*>> frames;
  std::map<std::string, int> labels;  // label -> 1-based frame; the first use of a label wins
  // Per frame, like frames: its DoAction tags, and its DoInitAction tags.
  std::vector<std::vector<const swf::DoAction*>> actions;
  std::vector<std::vector<const swf::DoInitAction*>> initActions;
  int frameCount() const { return static_cast<int>(frames.size()); }
};

// Splits a tag list into frames. Display-list changes after the last ShowFrame
// still make a frame of their own; an empty list makes one empty frame.
Timeline timelineOf(const std::vector<swf::Tag>& tags);

struct SpriteCharacter {
  Timeline timeline;
};

// Drawn at the ratio its placement gives (see morphAt); the tag must outlive it.
struct MorphCharacter {
  const swf::DefineMorphShape* definition = nullptr;
};

using Character =
    std::variant<ShapeCharacter, SpriteCharacter, MorphCharacter, BitmapCharacter, FontCharacter>;

// Holds pointers into the tags it was given: they must outlive it.
class Library {
 public:
  // Takes the definition a tag makes, if any. The first definition of an id wins:
  // a later one would be an authoring error.
  void define(const swf::Tag& tag);

  const Character* find(std::uint16_t id) const;
  const ShapeCharacter* shape(std::uint16_t id) const;
  const SpriteCharacter* sprite(std::uint16_t id) const;
  const MorphCharacter* morph(std::uint16_t id) const;
  const FontCharacter* font(std::uint16_t id) const;
  const BitmapCharacter* bitmap(std::uint16_t id) const;

  // Bitmaps in JPEG, PNG or GIF need a decoder (not owned; it must outlive the library),
  // set before the first definition; without one they draw as nothing.
  void setImageDecoder(const ImageDecoder* decoder) { bitmaps_ = BitmapBuilder(decoder); }
  // Text in fonts the movie does not embed draws with these (not owned; they must
  // outlive the library), set before the first definition; without them it draws as nothing.
  void setDeviceFonts(const DeviceFonts* fonts) { deviceFonts_ = fonts; }
  // Set when the movie's bitmaps went over their memory limit.
  const std::string& bitmapWarning() const { return bitmaps_.warning(); }
  std::size_t size() const { return characters_.size(); }

  // The character an ExportAssets tag named so (a later export of the name wins), or 0.
  std::uint16_t exported(const std::string& name) const;
  // The export names of a character (none when it has none).
  std::vector<std::string> exportNames(std::uint16_t id) const;
  // The definition of a text field, for the text scripts give it.
  const swf::DefineEditText* editText(std::uint16_t id) const;
  const swf::DefineButton* button(std::uint16_t id) const;
  // A text field laid out with the definition's text, in the fonts of this library.
  ShapeCharacter fieldShape(const swf::DefineEditText& definition) const;

 private:
  // Fonts and texts (text.cpp); buttons and their colour transforms (button.cpp).
  // Each says whether the tag was theirs.
  bool defineText(const swf::Tag& tag);
  bool defineButton(const swf::Tag& tag);

  std::unordered_map<std::uint16_t, Character> characters_;
  // The system fonts the movie's text asked for, by name and style (nullptr where none).
  const GlyphSource* deviceGlyphs(const std::string& name, bool bold, bool italic) const;
  const DeviceFonts* deviceFonts_ = nullptr;
  mutable std::map<std::string, std::unique_ptr<GlyphSource>> deviceGlyphs_;
  std::map<std::string, std::uint16_t> exports_;
  std::unordered_map<std::uint16_t, const swf::DefineEditText*> editTexts_;
  std::unordered_map<std::uint16_t, const swf::DefineButton*> buttonDefinitions_;
  BitmapBuilder bitmaps_;
  // A button's up state is kept as a one-frame sprite of placements made here.
  std::unordered_map<std::uint16_t, std::unique_ptr<ButtonUpState>> buttons_;
};

}  // namespace player
