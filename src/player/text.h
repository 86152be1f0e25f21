// Fonts and text: embedded glyph outlines, static text runs and the layout of
// text fields, all turned into shapes the renderer draws like any other.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/path.h"
#include "gfx/rasterizer.h"
#include "player/shape.h"
#include "swf/tags.h"

namespace player {

// Where a layout gets its glyphs: an embedded font, or later the system's fonts.
// Outlines and metrics are in the source's own units, emSquare() of them to the em,
// y growing downwards with the baseline at 0.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual double emSquare() const = 0;
  // The glyph drawing a character, if the source has one.
  virtual std::optional<std::size_t> glyphFor(char32_t character) const = 0;
  virtual double advance(std::size_t glyph) const = 0;
  virtual const gfx::Path* outline(std::size_t glyph) const = 0;
  virtual double ascent() const = 0;
  virtual double descent() const = 0;
  virtual double leading() const = 0;
  // How the glyphs' outlines fill: the system's fonts may overlap contours, which
  // only the non-zero rule draws whole.
  virtual gfx::FillRule fillRule() const { return gfx::FillRule::EvenOdd; }
  // True for the system's fonts: they lay text out on whole pixels, each glyph's advance
  // rounded to whole pixels of the text's own size (as the reference player draws device
  // text); embedded fonts advance by whole twips.
  virtual bool wholePixelAdvances() const { return false; }
  // The change to the advance of left when right follows it (negative: closer).
  virtual double kerning(std::size_t left, std::size_t right) const {
    (void)left, (void)right;
    return 0;
  }
};

// A DefineFont of any version, with the codes a DefineFontInfo may add later.
struct FontCharacter {
  int version = 1;
  std::string name;
  bool bold = false, italic = false;
  std::vector<gfx::Path> glyphs;  // font units, one region per glyph (even-odd)
  std::vector<std::uint16_t> codes;
  std::optional<swf::FontLayout> layout;
  // Units to the em: 1024, or 20 times that for DefineFont3.
  double emSquare() const { return version == 3 ? 20480.0 : 1024.0; }
};

FontCharacter buildFont(const swf::DefineFont& definition);
// Adds what a DefineFontInfo says about an already defined font.
void addFontInfo(FontCharacter& font, const swf::DefineFontInfo& info);

// An embedded font as a glyph source.
class EmbeddedGlyphs : public GlyphSource {
 public:
  explicit EmbeddedGlyphs(const FontCharacter& font);
  double emSquare() const override { return font_.emSquare(); }
  std::optional<std::size_t> glyphFor(char32_t character) const override;
  double advance(std::size_t glyph) const override;
  const gfx::Path* outline(std::size_t glyph) const override;
  double ascent() const override;
  double descent() const override;
  double leading() const override;
  double kerning(std::size_t left, std::size_t right) const override;
  const FontCharacter* font() const { return &font_; }

 private:
  const FontCharacter& font_;
  std::unordered_map<char32_t, std::size_t> byCode_;  // the first glyph of each code
  std::unordered_map<std::uint32_t, double> kerning_;  // (left code << 16 | right code) -> units
};

// Outline segments one text may hold, its glyphs' together: glyphs past it are left
// out, so that a damaged movie repeating a large glyph cannot take all memory.
inline constexpr std::size_t kMaxTextSegments = 1u << 20;

using FontLookup = std::function<const FontCharacter*(std::uint16_t id)>;

// The system's glyphs standing in for a font that carries codes but no outlines.
using DeviceGlyphLookup = std::function<const GlyphSource*(const FontCharacter& font)>;

// A static text: one fill layer per glyph, in the text's coloured runs, already
// placed by the text's matrix. Glyphs of missing fonts or past the end of their
// font are left out. A font without any outline draws its glyphs' characters with
// the glyphs deviceGlyphs gives for it, when given.
ShapeCharacter buildStaticText(const swf::DefineText& definition, const FontLookup& fonts,
                               const DeviceGlyphLookup& deviceGlyphs = {});

// ---- text fields

// The style of a span of field text.
struct TextFormat {
  std::uint16_t fontId = 0;
  std::string face;   // as an HTML font tag names it; empty: the field's font
  double size = 240;  // twips
  swf::Rgba color{0, 0, 0, 255};
  bool bold = false, italic = false, underline = false;
  std::string url;
  double letterSpacing = 0;  // twips added after each character
  bool kerning = false;      // the font's kerning pairs apply
};

struct TextSpan {
  std::u32string text;
  TextFormat format;
};

// A paragraph: its spans and its alignment (0 left, 1 right, 2 centre, 3 justify).
struct Paragraph {
  std::uint8_t align = 0;
  std::vector<TextSpan> spans;
};

// Field text as paragraphs: plain text splits at line breaks (\r, \n, \r\n);
// HTML text knows <p align>, <br>, <font face size color letterSpacing kerning>, <b>,
// <i>, <u>, <a href>, <textformat letterSpacing>, the common character entities, and
// ignores other tags.
std::vector<Paragraph> plainParagraphs(const std::string& utf8, const TextFormat& format,
                                       std::uint8_t align);
std::vector<Paragraph> htmlParagraphs(const std::string& html, const TextFormat& format,
                                      std::uint8_t align);

// The colour a field's text is drawn in: its red, green and blue reach the glyphs as
// colour-transform multipliers of white, in the 8.8 fixed point of SWF colour
// transforms, so a channel v draws as 255 * floor(v * 256 / 255) / 256 (0 and 255
// unchanged, any other value one lower). Alpha is kept. Static text draws its
// records' colours as they are.
gfx::Color fieldTextColor(const swf::Rgba& color);

using GlyphSourceLookup = std::function<const GlyphSource*(const TextFormat& format)>;

// A DefineEditText as first shown: border and background, and the initial text
// laid out in the field's box inside the two-pixel gutter, cut off at the box.
// The part of a filled path inside a rectangle (x0 <= x1, y0 <= y1), curves flattened
// where the edge cuts them.
gfx::Path clipPath(const gfx::Path& path, double x0, double y0, double x1, double y1);

ShapeCharacter buildEditText(const swf::DefineEditText& definition,
                             const GlyphSourceLookup& glyphs);

}  // namespace player
