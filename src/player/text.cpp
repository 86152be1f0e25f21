/*
 * Turns font and text tags into characters the library stores by id, with text already laid out as
 * filled paths in twips. Library::defineText picks the builder for a tag. Static text places
 * glyphs by index with the advances its records give, while field text is parsed into paragraphs
 * of formatted spans, broken into lines, aligned and cut at the field's box. Both kinds draw
 * through a glyph source, which is either an embedded font or one of the system's, and scale its
 * em units to the text size. Text is laid out when its tag is handled, so a font and its info have
 * to be defined before the text that uses them.
 */
#include "player/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "player/library.h"

namespace player {

namespace {

// The reference player draws the curves of aliased glyphs as lines that stray from them by
// up to two units of the font's em square (a tenth of a pixel for a glyph whose units are
// twips at the movie's own size), not by a share of a pixel: the flatness of a glyph placed
// by m, in the units m maps to.
double glyphFlatness(const gfx::Matrix& m) { return 2 * m.largestScale(); }

// Mapping the end and control points is enough, since an affine map of a quadratic curve is the
// curve of the mapped points. Curves therefore stay curves and are not flattened here.
gfx::Path transformed(const gfx::Path& path, const gfx::Matrix& m) {
  gfx::Path out;
  for (const gfx::Segment& s : path.segments())
    out.add({m.apply(s.from), m.apply(s.control), m.apply(s.to), s.curved});
  return out;
}

// Grows bounds (twips) by the points of a path, control points included.
void growBounds(swf::Rect& bounds, bool& empty, const gfx::Path& path) {
  auto grow = [&](gfx::Point p) {
    // std::clamp hands a NaN back unchanged, and converting that to an integer is undefined, so
    // such points are left out.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // Rounding goes outward, so a point at 10.3 gives a low side of 10 and a high side of 11. The
    // limits of 1e9 keep the conversion within 32 bits.
    auto lo = [](double v) {
      return static_cast<std::int32_t>(std::clamp(std::floor(v), -1e9, 1e9));
    };
    auto hi = [](double v) {
      return static_cast<std::int32_t>(std::clamp(std::ceil(v), -1e9, 1e9));
    };
    // The first point replaces whatever bounds held; merging it with the caller's initial
    // rectangle would stretch the box to values that no point has.
    if (empty) {
      bounds = {lo(p.x), hi(p.x), lo(p.y), hi(p.y)};
      empty = false;
      return;
    }
    bounds.xMin = std::min(bounds.xMin, lo(p.x));
    bounds.xMax = std::max(bounds.xMax, hi(p.x));
    bounds.yMin = std::min(bounds.yMin, lo(p.y));
    bounds.yMax = std::max(bounds.yMax, hi(p.y));
  };
  for (const gfx::Segment& s : path.segments()) {
    grow(s.from);
    // The control of a straight segment is filler, such as the {} that addRect writes, and must
    // not widen the box.
    if (s.curved) grow(s.control);
    grow(s.to);
  }
}

gfx::Color toColor(const swf::Rgba& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

gfx::Color fieldTextColor(const swf::Rgba& c) {
  // The channel's factor of full white in 8.8 fixed point, cut to whole 256ths, then
  // applied to 255: 0 and 255 stay, every other value comes out one step darker.
  auto channel = [](std::uint8_t v) {
    // For 128 the factor is 32768 / 255 = 128, and 255 * 128 / 256 gives 127. For 255 the factor
    // is 256, which gives 255 back. Alpha is passed through as it is.
    int factor = v * 256 / 255;
    return static_cast<std::uint8_t>(255 * factor / 256);
  };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

// Glyph outlines come from buildShape, the same way as for ordinary shapes, with the stroke layers
// left out and the filled ones joined into one path per glyph.
FontCharacter buildFont(const swf::DefineFont& definition) {
  FontCharacter font;
  font.version = definition.version;
  font.name = definition.name;
  font.bold = definition.bold;
  font.italic = definition.italic;
  font.codes = definition.codes;
  font.layout = definition.layout;
  // Each glyph is a shape of one fill style; its region, whichever side the edges
  // give it on, is the glyph.
  swf::DefineShape glyphShape;
  glyphShape.shape.fills.resize(1);
  font.glyphs.reserve(definition.glyphs.size());
  for (const auto& records : definition.glyphs) {
    glyphShape.shape.records = records;
    ShapeCharacter shape = buildShape(glyphShape);
    gfx::Path path;
    for (const ShapeLayer& layer : shape.layers)
      if (!layer.stroke)
        for (const gfx::Segment& s : layer.path.segments()) path.add(s);
    // An empty path is stored too, as for a space: text records, codes and layout advances all
    // refer to glyphs by this index, so skipping one would shift the rest.
    font.glyphs.push_back(std::move(path));
  }
  return font;
}

// The codes are replaced as a whole while outlines and layout stay. EmbeddedGlyphs indexes the
// codes in its constructor, so info has to be applied before one is made for the font.
void addFontInfo(FontCharacter& font, const swf::DefineFontInfo& info) {
  font.name = info.name;
  font.bold = info.bold;
  font.italic = info.italic;
  font.codes = info.codes;
}

EmbeddedGlyphs::EmbeddedGlyphs(const FontCharacter& font) : font_(font) {
  // Codes beyond the last glyph have nothing to draw and are not indexed. When two glyphs share a
  // code, try_emplace keeps the first.
  std::size_t count = std::min(font_.codes.size(), font_.glyphs.size());
  for (std::size_t i = 0; i < count; ++i) byCode_.try_emplace(font_.codes[i], i);
  // The two codes of a pair are packed into one key, the left one in the high half: 0x41 followed
  // by 0x56 becomes 0x00410056. A repeated pair keeps its first adjustment.
  if (font_.layout)
    for (const swf::KerningPair& pair : font_.layout->kerning)
      kerning_.try_emplace(std::uint32_t{pair.code1} << 16 | pair.code2, pair.adjustment);
}

// Takes glyph indices, not characters, and goes back to their codes because the pairs are stored
// by code. The result is in em units, and 0 when either index has no code or the pair is unknown.
double EmbeddedGlyphs::kerning(std::size_t left, std::size_t right) const {
  if (kerning_.empty() || left >= font_.codes.size() || right >= font_.codes.size()) return 0;
  auto it = kerning_.find(std::uint32_t{font_.codes[left]} << 16 | font_.codes[right]);
  return it == kerning_.end() ? 0 : it->second;
}

std::optional<std::size_t> EmbeddedGlyphs::glyphFor(char32_t character) const {
  auto it = byCode_.find(character);
  if (it == byCode_.end()) return std::nullopt;
  return it->second;
}

// Gives em units, which callers scale by text size over em square. A font with layout can still
// lack an entry for a glyph, and then the estimate below applies.
double EmbeddedGlyphs::advance(std::size_t glyph) const {
  if (font_.layout && glyph < font_.layout->advances.size()) return font_.layout->advances[glyph];
  // Without layout the glyph's own width stands in, plus a little spacing.
  if (glyph >= font_.glyphs.size()) return 0;
  swf::Rect bounds;
  bool empty = true;
  growBounds(bounds, empty, font_.glyphs[glyph]);
  // A glyph without points, such as a space, has no width to measure and gets a quarter of the em.
  if (empty) return emSquare() / 4;
  // The width runs from the glyph's origin to its right edge, so the room on its left is included.
  // With an em of 1000, a glyph reaching x = 500 advances 550; one lying wholly left of the origin
  // counts as zero wide plus the spacing.
  return std::max<double>(0, bounds.xMax) + emSquare() / 20;
}

// Points at the stored path, not a copy, so it is good as long as that glyph list is left alone.
// An index out of range gives null, which callers have to test.
const gfx::Path* EmbeddedGlyphs::outline(std::size_t glyph) const {
  return glyph < font_.glyphs.size() ? &font_.glyphs[glyph] : nullptr;
}

// Without layout the em is split 0.8 above the baseline and 0.2 below, the same split
// buildEditText uses for a line that has no metrics.
double EmbeddedGlyphs::ascent() const {
  return font_.layout ? font_.layout->ascent : emSquare() * 0.8;
}
double EmbeddedGlyphs::descent() const {
  return font_.layout ? font_.layout->descent : emSquare() * 0.2;
}
double EmbeddedGlyphs::leading() const { return font_.layout ? font_.layout->leading : 0; }

namespace {

// A font can list glyphs that are all empty, so the number of glyphs alone does not tell whether
// it can be drawn.
bool hasOutlines(const FontCharacter& font) {
  return std::any_of(font.glyphs.begin(), font.glyphs.end(),
                     [](const gfx::Path& glyph) { return !glyph.empty(); });
}

}  // namespace

// Font, height, colour and pen position carry over from record to record until one sets them anew.
// Each glyph drawn becomes a layer of its own, and the bounds come from the placed outlines, not
// from the definition.
ShapeCharacter buildStaticText(const swf::DefineText& definition, const FontLookup& fonts,
                               const DeviceGlyphLookup& deviceGlyphs) {
  ShapeCharacter result;
  result.fillRule = gfx::FillRule::EvenOdd;
  result.text = true;
  const gfx::Matrix textMatrix = toGfx(definition.matrix);
  const FontCharacter* font = nullptr;
  const GlyphSource* device = nullptr;  // the system's glyphs for a font without outlines
  double height = 0;
  swf::Rgba color{0, 0, 0, 255};
  double x = 0, y = 0;
  swf::Rect bounds;
  bool empty = true;
  std::size_t segments = 0;
  auto place = [&](const gfx::Path& outline, double emSquare) {
    // A glyph that would pass the segment limit is skipped without using any of it, so a simpler
    // one after it may still fit. The return value tells whether a layer was added.
    if (outline.empty() || segments + outline.segments().size() > kMaxTextSegments) return false;
    segments += outline.segments().size();
    // Em units to text height: at height 240 with an em of 1024 the scale is 0.234375, so an
    // outline 512 units wide becomes 120 twips wide.
    double scale = height / emSquare;
    // Applied from right to left: the glyph is scaled about its origin, moved to the pen, and then
    // put through the matrix of the whole text.
    gfx::Matrix m = textMatrix * gfx::Matrix::translate(x, y) * gfx::Matrix::scale(scale, scale);
    gfx::Path path = transformed(outline, m);
    growBounds(bounds, empty, path);
    result.layers.push_back({false, std::move(path), toColor(color), std::nullopt, 0});
    result.layers.back().glyphFlatness = glyphFlatness(m);
    return true;
  };
  for (const swf::TextRecord& record : definition.records) {
    if (record.fontId) {
      // An id that finds no font clears the previous one. The record then draws nothing, but its
      // advances still move the pen.
      font = fonts ? fonts(*record.fontId) : nullptr;
      device = font && deviceGlyphs && !hasOutlines(*font) ? deviceGlyphs(*font) : nullptr;
    }
    if (record.height) height = *record.height;
    if (record.color) color = *record.color;
    // An offset replaces the pen position and is not added to it. Without one, the record goes on
    // from where the last glyph left the pen.
    if (record.xOffset) x = *record.xOffset;
    if (record.yOffset) y = *record.yOffset;
    for (const swf::TextRecord::Glyph& glyph : record.glyphs) {
      if (device) {
        // The record's advances still place the glyphs: only the outlines are the system's.
        std::optional<std::size_t> found;
        // The index belongs to the movie's font and means nothing to the system's, so it is turned
        // into a character code first and looked up again by that code.
        if (glyph.index < font->codes.size()) found = device->glyphFor(font->codes[glyph.index]);
        const gfx::Path* outline = found ? device->outline(*found) : nullptr;
        // The fill rule holds for the whole shape, so it changes from even-odd just when a system
        // glyph was really placed.
        if (outline && place(*outline, device->emSquare())) result.fillRule = device->fillRule();
      } else if (font && glyph.index < font->glyphs.size()) {
        place(font->glyphs[glyph.index], font->emSquare());
      }
      // Outside the branches on purpose: a glyph that could not be drawn keeps its room, and those
      // after it stay in place.
      x += glyph.advance;
    }
  }
  result.bounds = empty ? swf::Rect{} : bounds;
  return result;
}

// ---- field text

namespace {

// Malformed input does not stop decoding: a bad byte gives U+FFFD and reading resumes at the byte
// after it. The bytes E2 82 41 come out as U+FFFD, U+FFFD, 'A', because 41 is no continuation byte
// and 82 cannot start a sequence.
std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the number of bytes that follow: 110 means one, 1110 two,
    // 11110 three. A stray continuation byte fits none of these and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Also catches a sequence cut off by the end of the string, so s[i + k] below stays inside it.
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // more bytes. E2 82 AC starts with 2, then takes in 02 and 2C, six bits each, and ends as
    // 0x20AC.
    char32_t value = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next >> 6) != 2) ok = false;
      value = (value << 6) | (next & 0x3F);
    }
    out.push_back(ok ? value : 0xFFFD);
    i += ok ? extra + 1 : 1;
  }
  return out;
}

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through intact and
// the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A tag's attributes: name (lower case) -> value, quotes removed.
std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& body) {
  // Pairs keep their order and repeats are kept as well, so a caller that applies them in turn
  // lets the last one win. A name without '=' gets an empty value.
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    std::size_t start = i;
    while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i])))
      ++i;
    std::string name = lower(body.substr(start, i - start));
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    std::string value;
    if (i < body.size() && body[i] == '=') {
      ++i;
      while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
      if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
        char quote = body[i++];
        std::size_t end = body.find(quote, i);
        // A quote that is not closed takes the rest of the body. The index then ends one past the
        // size, which is why the loops compare with < and not with !=.
        if (end == std::string::npos) end = body.size();
        value = body.substr(i, end - i);
        i = end + 1;
      } else {
        std::size_t s2 = i;
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        value = body.substr(s2, i - s2);
      }
    }
    if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// The numbers are those the switch in buildEditText tests. An unknown word keeps the fallback,
// which is the alignment already in force.
std::uint8_t alignOf(const std::string& value, std::uint8_t fallback) {
  std::string v = lower(value);
  if (v == "left") return 0;
  if (v == "right") return 1;
  if (v == "center") return 2;
  if (v == "justify") return 3;
  return fallback;
}

// Holds at least one paragraph from construction until take(), so back() is valid without a test.
// take() moves the list out, and nothing may be added after it.
class ParagraphBuilder {
 public:
  explicit ParagraphBuilder(std::uint8_t align) { paragraphs_.push_back({align, {}}); }
  void text(char32_t c, const TextFormat& format) {
    Paragraph& p = paragraphs_.back();
    // Neighbouring characters of equal format share a span. That matters beyond saving space:
    // buildEditText looks up one glyph source per span and does not kern across spans.
    if (p.spans.empty() || !sameFormat(p.spans.back().format, format))
      p.spans.push_back({{}, format});
    p.spans.back().text.push_back(c);
  }
  void breakLine(std::uint8_t align) { paragraphs_.push_back({align, {}}); }
  Paragraph& current() { return paragraphs_.back(); }
  std::vector<Paragraph> take() { return std::move(paragraphs_); }

 private:
  // A field added to TextFormat that affects drawing has to be compared here as well, or
  // characters that differ in it would be merged under the format of the first.
  static bool sameFormat(const TextFormat& a, const TextFormat& b) {
    return a.fontId == b.fontId && a.face == b.face && a.size == b.size && a.color == b.color &&
           a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.url == b.url &&
           a.letterSpacing == b.letterSpacing && a.kerning == b.kerning;
  }
  std::vector<Paragraph> paragraphs_;
};

}  // namespace

std::vector<Paragraph> plainParagraphs(const std::string& utf8, const TextFormat& format,
                                       std::uint8_t align) {
  ParagraphBuilder out(align);
  std::u32string text = decodeUtf8(utf8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair counts as one break, so "a\r\n\r\nb" gives three paragraphs with the middle
      // one empty.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.breakLine(align);
    } else {
      out.text(text[i], format);
    }
  }
  return out.take();
}

std::vector<Paragraph> htmlParagraphs(const std::string& html, const TextFormat& format,
                                      std::uint8_t align) {
  ParagraphBuilder out(align);
  // This stack is one longer than open, and its first entry is the field's own format. No end tag
  // can remove that entry, so back() is valid throughout.
  std::vector<TextFormat> formats{format};
  std::vector<std::string> open;  // tag names, to pop formats on their end tags
  std::vector<std::uint8_t> aligns{align};
  const std::size_t kMaxDepth = 256;
  std::size_t i = 0;
  // Set once a character has been added since the last break. It lets a <p> reuse an empty
  // paragraph: in "<p>a</p><p>b</p>" the first </p> already opens the paragraph that the second
  // <p> takes over, so no blank line comes between them.
  bool paragraphHasContent = false;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      std::size_t end = html.find('>', i);
      if (end == std::string::npos) break;  // an unfinished tag is dropped
      std::string body = html.substr(i + 1, end - i - 1);
      i = end + 1;
      bool closing = !body.empty() && body[0] == '/';
      if (closing) body.erase(0, 1);
      // Drops the slash of a self-closing tag, so that "br/" is recognised as br.
      if (!body.empty() && body.back() == '/') body.pop_back();
      std::size_t nameEnd = 0;
      while (nameEnd < body.size() && !std::isspace(static_cast<unsigned char>(body[nameEnd])))
        ++nameEnd;
      std::string name = lower(body.substr(0, nameEnd));
      auto attributes = attributesOf(body.substr(nameEnd));
      if (name == "br" || name == "sbr") {
        out.breakLine(aligns.back());
        paragraphHasContent = false;
        continue;
      }
      if (name == "p") {
        if (closing) {
          // The field's own alignment at the bottom stays, however many stray </p> tags there are;
          // each of them still breaks the line.
          if (aligns.size() > 1) aligns.pop_back();
          out.breakLine(aligns.back());
          paragraphHasContent = false;
        } else {
          std::uint8_t a = aligns.back();
          for (const auto& [key, value] : attributes)
            if (key == "align") a = alignOf(value, a);
          if (aligns.size() < kMaxDepth) aligns.push_back(a);
          if (paragraphHasContent) out.breakLine(a);
          // Needed when no break was made, since the reused paragraph still carries the alignment
          // it was created with.
          out.current().align = a;
          paragraphHasContent = false;
        }
        continue;
      }
      bool styled = name == "font" || name == "b" || name == "i" || name == "u" || name == "a" ||
                    name == "textformat";
      if (!styled) continue;  // other tags add nothing to drawn text
      if (closing) {
        // Ends the innermost open tag of that name and those inside it.
        for (std::size_t k = open.size(); k-- > 0;) {
          if (open[k] != name) continue;
          open.resize(k);
          // Goes back to the format in force before the tag was opened. In "<b><i>x</b>y" the </b>
          // removes both entries, so y is plain, and a later </i> finds nothing to close.
          formats.resize(k + 1);
          break;
        }
        continue;
      }
      // Past the depth limit the tag is ignored and the text inside it keeps the current format.
      if (open.size() >= kMaxDepth) continue;
      TextFormat f = formats.back();
      if (name == "b") f.bold = true;
      if (name == "i") f.italic = true;
      if (name == "u") f.underline = true;
      for (const auto& [key, value] : attributes) {
        if (name == "a" && key == "href") f.url = value;
        if ((name == "font" || name == "textformat") && key == "letterspacing") {
          // Pixels, fractions and negative values allowed.
          char* endp = nullptr;
          double spacing = std::strtod(value.c_str(), &endp);
          // An unmoved endp means there was no number. The finite test is needed because strtod
          // also accepts "inf" and "nan". Pixels become twips by a factor of 20, so "1.5" gives
          // 30.
          if (endp != value.c_str() && std::isfinite(spacing))
            f.letterSpacing = std::clamp(spacing, -1000.0, 1000.0) * 20;
        }
        if (name != "font") continue;
        if (key == "kerning") {
          f.kerning = value == "1" || lower(value) == "true";
        } else if (key == "face") {
          f.face = value;
        } else if (key == "size") {
          char* endp = nullptr;
          double size = std::strtod(value.c_str(), &endp);
          if (endp != value.c_str() && std::isfinite(size)) {
            // "+n"/"-n" are relative to the size in effect; sizes are pixels.
            if (value[0] == '+' || value[0] == '-') size = f.size / 20 + size;
            // With 240 twips in effect, "+2" gives 240 / 20 + 2 = 14 pixels, stored as 280. strtod
            // has already taken the sign, so adding serves "-2" too.
            f.size = std::clamp(size, 1.0, 1000.0) * 20;
          }
        } else if (key == "color") {
          std::string v = value;
          if (!v.empty() && v[0] == '#') v.erase(0, 1);
          char* endp = nullptr;
          unsigned long rgb = std::strtoul(v.c_str(), &endp, 16);
          // Demands exactly six characters, all of them read as hex; anything else leaves the
          // colour as it was. "#FF8000" gives 255, 128, 0, and the alpha of the enclosing format
          // is kept.
          if (v.size() == 6 && endp == v.c_str() + 6)
            f.color = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb), f.color.a};
        }
      }
      // The two stacks are pushed together, which keeps formats one longer than open.
      open.push_back(name);
      formats.push_back(f);
      continue;
    }
    if (c == '&') {
      std::size_t end = html.find(';', i);
      // The limit leaves room for up to nine characters between '&' and ';'. If the name is
      // longer, unknown or not closed, the code falls through and the '&' is drawn as an ordinary
      // character.
      if (end != std::string::npos && end - i <= 10) {
        std::string entity = lower(html.substr(i + 1, end - i - 1));
        char32_t value = 0;
        if (entity == "lt")
          value = '<';
        else if (entity == "gt")
          value = '>';
        else if (entity == "amp")
          value = '&';
        else if (entity == "quot")
          value = '"';
        else if (entity == "apos")
          value = '\'';
        else if (entity == "nbsp")
          value = 0xA0;
        else if (entity.size() > 1 && entity[0] == '#') {
          char* endp = nullptr;
          bool hex = entity[1] == 'x';
          const char* digits = entity.c_str() + (hex ? 2 : 1);
          unsigned long n = std::strtoul(digits, &endp, hex ? 16 : 10);
          // The number has to fill the whole entity and lie within Unicode. Zero is refused, since
          // a value of 0 below means that nothing was recognised. "&#233;" and "&#xE9;" both give
          // U+00E9.
          if (endp != digits && *endp == 0 && n > 0 && n <= 0x10FFFF)
            value = static_cast<char32_t>(n);
        }
        if (value) {
          // The character goes straight to the text, so one that stands for '<' does not start a
          // tag.
          out.text(value, formats.back());
          paragraphHasContent = true;
          i = end + 1;
          continue;
        }
      }
    }
    // One UTF-8 character.
    std::size_t length = 1;
    // Takes as many bytes as the lead byte announces, cut at the end of the input. A malformed
    // group can decode to more than one character, hence the loop below.
    auto lead = static_cast<unsigned char>(c);
    if (lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    length = std::min(length, html.size() - i);
    for (char32_t decoded : decodeUtf8(html.substr(i, length))) {
      if (decoded == '\r' || decoded == '\n') {
        if (decoded == '\r' && i + 1 < html.size() && html[i + 1] == '\n') ++i;
        out.breakLine(aligns.back());
        paragraphHasContent = false;
      } else {
        out.text(decoded, formats.back());
        paragraphHasContent = true;
      }
    }
    i += length;
  }
  // A final <br> or newline leaves the same kind of empty paragraph and loses it as well. Just one
  // is removed, and a lone empty paragraph stays, so the result has at least one entry, as
  // buildEditText needs.
  std::vector<Paragraph> result = out.take();
  // A closing </p> at the very end leaves no empty paragraph after it.
  if (result.size() > 1 && result.back().spans.empty()) result.pop_back();
  return result;
}

namespace {

// One character placed on a line.
struct Placed {
  const GlyphSource* source = nullptr;
  std::size_t glyph = 0;
  bool hasGlyph = false;
  char32_t character = 0;
  double advance = 0;  // twips
  // Points into a span of the paragraph list, which therefore must not change until the lines are
  // drawn.
  const TextFormat* format = nullptr;
};

struct Line {
  std::vector<Placed> items;
  // In twips, without the trailing spaces, although these remain among the items. Alignment works
  // from this width.
  double width = 0;
  double ascent = 0, descent = 0, leading = 0;
  bool endsParagraph = false;
};

// These are the places where a line may break and where justified text is stretched. The no-break
// space 0xA0 is not among them, so it holds words together and keeps its room at the end of a
// line.
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// The corners are joined in a fixed direction; the border frame depends on this when it reverses
// its inner rectangle.
void addRect(gfx::Path& path, double x0, double y0, double x1, double y1) {
  path.add({{x0, y0}, {}, {x1, y0}, false});
  path.add({{x1, y0}, {}, {x1, y1}, false});
  path.add({{x1, y1}, {}, {x0, y1}, false});
  path.add({{x0, y1}, {}, {x0, y0}, false});
}

// Sutherland-Hodgman against one side of the box: keeps the points where
// inside(p) holds, putting the crossing point where an edge leaves or enters.
template <typename Inside, typename Cross>
std::vector<gfx::Point> clipSide(const std::vector<gfx::Point>& in, Inside inside, Cross cross) {
  std::vector<gfx::Point> out;
  if (in.empty()) return out;
  // Starting from the last point makes the closing edge the first one tested. Keeping x >= 5 of
  // the triangle (0,0), (10,0), (0,10) yields (5,0), (10,0), (5,5).
  gfx::Point previous = in.back();
  bool previousInside = inside(previous);
  for (const gfx::Point& p : in) {
    bool pInside = inside(p);
    if (pInside != previousInside) out.push_back(cross(previous, p));
    if (pInside) out.push_back(p);
    previous = p;
    previousInside = pInside;
  }
  return out;
}

// Whether clipPath would leave the path as it is (the same test as its own).
bool withinBox(const gfx::Path& path, const swf::Rect& box) {
  // The bounds are rounded outward, so a path that passes the box by a fraction of a twip counts
  // as outside, while one without points counts as inside.
  swf::Rect bounds;
  bool empty = true;
  growBounds(bounds, empty, path);
  return empty || (bounds.xMin >= box.xMin && bounds.xMax <= box.xMax && bounds.yMin >= box.yMin &&
                   bounds.yMax <= box.yMax);
}

}  // namespace

// A path wholly outside gives an empty one, and a path wholly inside comes back unchanged with its
// curves. Just those crossing the box are flattened into straight pieces.
gfx::Path clipPath(const gfx::Path& path, double x0, double y0, double x1, double y1) {
  swf::Rect bounds;
  bool empty = true;
  growBounds(bounds, empty, path);
  if (empty || bounds.xMax <= x0 || bounds.xMin >= x1 || bounds.yMax <= y0 || bounds.yMin >= y1)
    return {};
  if (bounds.xMin >= x0 && bounds.xMax <= x1 && bounds.yMin >= y0 && bounds.yMax <= y1) return path;
  // Each closed run is clipped as a polygon: for a convex box the part of every run inside
  // it keeps its winding, so the fill of the pieces is the fill of the path inside the box.
  // Where a cut runs along the box's edge the pieces meet in edges that cancel out.
  auto atX = [](double x) {
    return [x](gfx::Point a, gfx::Point b) {
      // The divisor is not zero, because clipSide asks for a crossing just when a and b lie on
      // different sides of the line.
      double t = (x - a.x) / (b.x - a.x);
      return gfx::Point{x, a.y + t * (b.y - a.y)};
    };
  };
  auto atY = [](double y) {
    return [y](gfx::Point a, gfx::Point b) {
      double t = (y - a.y) / (b.y - a.y);
      return gfx::Point{a.x + t * (b.x - a.x), y};
    };
  };
  gfx::Path out;
  // A quarter twip: far below a pixel at any size text is legible at.
  for (std::vector<gfx::Point> run : gfx::flatten(path, gfx::Matrix{}, 0.25)) {
    run = clipSide(run, [&](gfx::Point p) { return p.x >= x0; }, atX(x0));
    run = clipSide(run, [&](gfx::Point p) { return p.x <= x1; }, atX(x1));
    run = clipSide(run, [&](gfx::Point p) { return p.y >= y0; }, atY(y0));
    run = clipSide(run, [&](gfx::Point p) { return p.y <= y1; }, atY(y1));
    // Fewer than three points enclose no area and would add nothing to the fill.
    if (run.size() < 3) continue;
    // The remainder closes the run: with four points the last edge goes from point 3 back to point
    // 0.
    for (std::size_t i = 0; i < run.size(); ++i)
      out.add({run[i], {}, run[(i + 1) % run.size()], false});
  }
  return out;
}

// Works in stages: border and background, text into paragraphs, paragraphs into measured lines,
// then lines into layers. All lines exist before any is drawn. The bounds are the field's box,
// whatever the text covers.
ShapeCharacter buildEditText(const swf::DefineEditText& definition,
                             const GlyphSourceLookup& glyphs) {
  constexpr double kGutter = 40;  // twips: two pixels on every side of the text area
  constexpr std::size_t kMaxCharacters = 1u << 16;
  ShapeCharacter result;
  result.fillRule = gfx::FillRule::EvenOdd;
  result.text = true;
  result.bounds = definition.bounds;
  const swf::Rect& box = definition.bounds;
  if (definition.border) {
    gfx::Path background;
    addRect(background, box.xMin, box.yMin, box.xMax, box.yMax);
    result.layers.push_back({false, background, {255, 255, 255, 255}, std::nullopt, 0});
    // The border: a one-pixel frame just inside the box (even-odd between the two rectangles).
    // The inner rectangle runs the other way, so the frame is the same under either fill rule.
    gfx::Path frame = background;
    // One pixel, or half the box if that is less. A box 30 twips wide gets an inset of 15, so the
    // inner rectangle has no width and the frame fills the box; a box without area gets no inner
    // rectangle.
    double inset = std::min({20.0, (box.xMax - box.xMin) / 2.0, (box.yMax - box.yMin) / 2.0});
    if (inset > 0) {
      gfx::Path inner;
      addRect(inner, box.xMin + inset, box.yMin + inset, box.xMax - inset, box.yMax - inset);
      inner = inner.reversed();
      for (const gfx::Segment& segment : inner.segments()) frame.add(segment);
    }
    result.layers.push_back({false, std::move(frame), {0, 0, 0, 255}, std::nullopt, 0});
  }
  if (!definition.initialText || definition.initialText->empty()) return result;

  TextFormat base;
  base.fontId = definition.fontId.value_or(0);
  // The default of 240 twips is 12 pixels.
  base.size = definition.fontHeight.value_or(240);
  if (definition.color) base.color = *definition.color;
  swf::DefineEditText::Layout layout = definition.layout.value_or(swf::DefineEditText::Layout{});
  std::vector<Paragraph> paragraphs =
      definition.html ? htmlParagraphs(*definition.initialText, base, layout.align)
                      : plainParagraphs(*definition.initialText, base, layout.align);

  const double left = box.xMin + kGutter + layout.leftMargin;
  const double right = box.xMax - kGutter - layout.rightMargin;
  // A box 2000 twips wide without margins leaves 1920. Wide margins can make this negative; the
  // line breaking below still moves forward then.
  const double available = right - left;
  const bool wrap = definition.wordWrap;

  // The glyphs as laid out, before they are cut at the box, and whether any was.
  const std::size_t backgroundLayers = result.layers.size();
  std::vector<ShapeLayer> wholeGlyphs;
  bool cut = false;
  // Also records that something was cut, even when nothing of the path is left; that flag decides
  // whether an uncut copy is made.
  auto cutAtBox = [&](const gfx::Path& path) {
    if (withinBox(path, box)) return path;
    cut = true;
    return clipPath(path, box.xMin, box.yMin, box.xMax, box.yMax);
  };

  // Lines, each with its glyphs and metrics.
  std::vector<Line> lines;
  std::size_t characters = 0;
  for (Paragraph& paragraph : paragraphs) {
    std::vector<Placed> items;
    for (const TextSpan& span : paragraph.spans) {
      const GlyphSource* source = glyphs ? glyphs(span.format) : nullptr;
      const std::size_t spanStart = items.size();
      for (char32_t c : span.text) {
        // The count runs over the whole field. This leaves just the current span, but the count
        // stays above the limit, so the spans after it stop at their first character.
        if (++characters > kMaxCharacters) break;
        Placed placed;
        // Replaced before the glyph lookup, so the widths and line breaks are those of the
        // asterisks too.
        placed.character = definition.password ? U'*' : c;
        placed.format = &span.format;
        placed.source = source;
        if (source) {
          double scale = span.format.size / source->emSquare();
          if (auto glyph = source->glyphFor(placed.character)) {
            placed.glyph = *glyph;
            placed.hasGlyph = true;
            // Field text advances by whole twips, the fraction dropped; the system's fonts
            // by whole pixels, rounded.
            const double advance = source->advance(*glyph) * scale;
            // An advance of 123.7 twips becomes 123 for an embedded font. For a system font it is
            // 6.185 pixels, rounded to 6, which is 120 twips.
            placed.advance = source->wholePixelAdvances() ? std::round(advance / 20) * 20 : std::floor(advance);
            // A kerning pair moves the glyph after it; pairs do not reach across spans.
            if (span.format.kerning && items.size() > spanStart && items.back().hasGlyph)
              items.back().advance += std::round(source->kerning(items.back().glyph, *glyph) * scale);
          }
        }
        // Added even for a character without a glyph, whose advance is then the letter spacing
        // alone.
        placed.advance += span.format.letterSpacing;
        items.push_back(placed);
      }
    }
    // Breaks into lines: at the last space that fits, else before the glyph that does not.
    std::size_t start = 0;
    bool first = true;
    // The body runs at least once, so an empty paragraph still yields a line and takes up height.
    do {
      double indent = first ? layout.indent : 0;
      double limit = available - indent;
      std::size_t end = start, lastBreak = std::string::npos;
      double width = 0;
      while (end < items.size()) {
        // With a limit of 100 and "ab cd" at 30 each, c would reach 120, so the line ends after
        // the space and "cd" starts the next. A space does not cause a break itself and may hang
        // over the edge. The test end > start puts at least one item on each line, without which a
        // glyph wider than the limit would loop forever.
        if (wrap && !isSpace(items[end].character) && width + items[end].advance > limit &&
            end > start) {
          if (lastBreak != std::string::npos) end = lastBreak + 1;
          break;
        }
        if (isSpace(items[end].character)) lastBreak = end;
        width += items[end].advance;
        ++end;
      }
      Line line;
      line.items.assign(items.begin() + start, items.begin() + end);
      line.endsParagraph = end >= items.size();
      // Metrics of the sizes and fonts on the line; an empty line takes the paragraph's.
      const TextFormat* format = paragraph.spans.empty() ? &base : &paragraph.spans.front().format;
      // The largest ascent and descent on the line win, so that mixed sizes share one baseline.
      auto measure = [&](const GlyphSource* s, const TextFormat& f) {
        if (!s) return;
        // Whole twips, the fraction dropped, as for advances.
        double scale = f.size / s->emSquare();
        line.ascent = std::max(line.ascent, std::floor(s->ascent() * scale));
        line.descent = std::max(line.descent, std::floor(s->descent() * scale));
      };
      if (line.items.empty() && glyphs) measure(glyphs(*format), *format);
      for (const Placed& p : line.items) measure(p.source, *p.format);
      // Reached when no glyph source was found or its metrics scale to nothing; without a height
      // the lines would fall on top of each other.
      if (line.ascent == 0 && line.descent == 0)
        line.ascent = format->size * 0.8, line.descent = format->size * 0.2;
      // Trailing spaces take no room.
      std::size_t visible = line.items.size();
      while (visible > 0 && isSpace(line.items[visible - 1].character)) --visible;
      for (std::size_t k = 0; k < visible; ++k) line.width += line.items[k].advance;
      line.leading = layout.leading;
      lines.push_back(std::move(line));
      start = end;
      first = false;
    } while (start < items.size() && lines.size() < kMaxCharacters);
    // The loop can also stop at the line limit. Marking the end here keeps the paragraph index of
    // the drawing loop in step.
    lines.back().endsParagraph = true;
  }

  // Places and draws the lines.
  std::size_t segments = 0;
  double top = box.yMin + kGutter;
  std::size_t paragraphIndex = 0;
  bool firstOfParagraph = true;
  for (Line& line : lines) {
    const Paragraph& paragraph = paragraphs[std::min(paragraphIndex, paragraphs.size() - 1)];
    double baseline = top + line.ascent;
    if (top >= box.yMax) break;  // lines below the field's box are not seen
    double indent = firstOfParagraph ? layout.indent : 0;
    // Negative for a line that is too long, as happens without wrapping; the maxima below then
    // leave it at the left edge. With 1920 available and a width of 900, right alignment moves it
    // by 1020 and centring by 510.
    double space = available - indent - line.width;
    double x = left + indent;
    double extraPerSpace = 0;
    switch (paragraph.align) {
      case 1:
        x += std::max(0.0, space);
        break;
      case 2:
        x += std::max(0.0, space / 2);
        break;
      case 3:
        // The last line of a paragraph stays at the left. On the others the slack is shared among
        // the spaces between words: 120 twips over four spaces adds 30 to each. Trailing spaces
        // are not counted, or the text would fall short of the right edge.
        if (!line.endsParagraph && space > 0) {
          std::size_t visible = line.items.size(), spaces = 0;
          while (visible > 0 && isSpace(line.items[visible - 1].character)) --visible;
          for (std::size_t k = 0; k < visible; ++k) spaces += isSpace(line.items[k].character);
          if (spaces > 0) extraPerSpace = space / static_cast<double>(spaces);
        }
        break;
      default:
        break;
    }
    for (const Placed& p : line.items) {
      if (p.hasGlyph && p.source) {
        const gfx::Path* outline = p.source->outline(p.glyph);
        if (outline && !outline->empty() &&
            segments + outline->segments().size() <= kMaxTextSegments) {
          // A field's text comes all from embedded or all from system fonts.
          result.fillRule = p.source->fillRule();
          segments += outline->segments().size();
          double scale = p.format->size / p.source->emSquare();
          gfx::Matrix m = gfx::Matrix::translate(x, baseline) * gfx::Matrix::scale(scale, scale);
          gfx::Path whole = transformed(*outline, m);
          gfx::Path glyph = cutAtBox(whole);
          const gfx::Color color = fieldTextColor(p.format->color);
          const double flatness = glyphFlatness(m);
          // The whole outline is kept even if the cut leaves none of it, so the uncut copy also
          // has the glyphs lying outside the box.
          if (!whole.empty()) {
            wholeGlyphs.push_back({false, std::move(whole), color, std::nullopt, 0});
            wholeGlyphs.back().glyphFlatness = flatness;
          }
          if (!glyph.empty()) {
            result.layers.push_back({false, std::move(glyph), color, std::nullopt, 0});
            result.layers.back().glyphFlatness = flatness;
          }
        }
      }
      // Each character draws its own piece of the line. The pieces meet because each is as wide as
      // the step to the next character, including the extra room of justified spaces.
      if (p.format->underline && p.advance > 0) {
        gfx::Path bar;
        // A twentieth of the size but at least one pixel: text of 240 twips would give 12 and gets
        // 20, while 480 gives 24.
        double thickness = std::max(20.0, p.format->size / 20);
        double y = baseline + std::max(20.0, line.descent / 2);
        addRect(bar, x, y, x + p.advance + (isSpace(p.character) ? extraPerSpace : 0),
                y + thickness);
        gfx::Path cutBar = cutAtBox(bar);
        const gfx::Color color = fieldTextColor(p.format->color);
        wholeGlyphs.push_back({false, std::move(bar), color, std::nullopt, 0});
        if (!cutBar.empty()) result.layers.push_back({false, std::move(cutBar), color, std::nullopt, 0});
      }
      // The pen moves even if the glyph was missing or over the segment limit, so the rest of the
      // line keeps its place.
      x += p.advance + (isSpace(p.character) ? extraPerSpace : 0);
    }
    top = baseline + line.descent + line.leading;
    firstOfParagraph = line.endsParagraph;
    if (line.endsParagraph) ++paragraphIndex;
  }
  if (cut) {
    // The copy brings bounds, fill rule and border along. Its cut text layers are dropped and the
    // whole ones appended in the same drawing order.
    auto uncut = std::make_shared<ShapeCharacter>(result);
    uncut->layers.resize(backgroundLayers);
    for (ShapeLayer& layer : wholeGlyphs) uncut->layers.push_back(std::move(layer));
    result.uncut = std::move(uncut);
  }
  return result;
}

// ---- the library's part

ShapeCharacter Library::fieldShape(const swf::DefineEditText& definition) const {
  // Owns the embedded sources for the length of the layout. Placed items hold plain pointers to
  // them, and holding each by unique_ptr keeps its address when the vector grows.
  std::vector<std::unique_ptr<EmbeddedGlyphs>> sources;
  auto lookup = [&](const TextFormat& format) -> const GlyphSource* {
    const FontCharacter* fieldFont = font(format.fontId);
    if (!definition.useOutlines) {
      // The system's font of the name the text asks for, or else of the field's font;
      // a field without a font is in the system's serif face.
      std::string name = !format.face.empty() ? format.face
                         : fieldFont && !fieldFont->name.empty() ? fieldFont->name
                                                                 : "_serif";
      // The style of the field's font counts just when its name is used; text that names a face
      // gets the style it asks for and no more.
      bool fromField = format.face.empty() && fieldFont;
      return deviceGlyphs(name, format.bold || (fromField && fieldFont->bold),
                          format.italic || (fromField && fieldFont->italic));
    }
    const FontCharacter* chosen = nullptr;
    if (!format.face.empty()) {
      // The embedded font of that name, of the asked style if there is one.
      std::string face = lower(format.face);
      for (const auto& [id, character] : characters_) {
        const auto* candidate = std::get_if<FontCharacter>(&character);
        if (!candidate || lower(candidate->name) != face || candidate->glyphs.empty()) continue;
        bool exact = candidate->bold == format.bold && candidate->italic == format.italic;
        if (!chosen || exact) chosen = candidate;
        if (exact) break;
      }
    }
    // An unknown face falls back to the field's font. If that is missing too, null is returned and
    // the span is laid out without glyphs.
    if (!chosen) chosen = fieldFont;
    if (!chosen) return nullptr;
    // Spans often share a font, and reusing its source avoids building the code and kerning maps
    // again.
    for (const auto& source : sources)
      if (source->font() == chosen) return source.get();
    sources.push_back(std::make_unique<EmbeddedGlyphs>(*chosen));
    return sources.back().get();
  };
  return buildEditText(definition, lookup);
}

// Returns true for each tag kind handled here, even if it changed nothing, as with a repeated id
// or info for a font that is not defined. The first character defined under an id stays.
bool Library::defineText(const swf::Tag& tag) {
  if (auto* definition = std::get_if<swf::DefineFont>(&tag.body)) {
    characters_.try_emplace(definition->id, buildFont(*definition));
  } else if (auto* info = std::get_if<swf::DefineFontInfo>(&tag.body)) {
    auto it = characters_.find(info->fontId);
    if (it != characters_.end())
      if (auto* defined = std::get_if<FontCharacter>(&it->second)) addFontInfo(*defined, *info);
  } else if (auto* text = std::get_if<swf::DefineText>(&tag.body)) {
    // Tested before building, because try_emplace would keep the old entry but the layout would
    // already have been done.
    if (characters_.count(text->id)) return true;
    characters_.try_emplace(
        text->id, buildStaticText(
                      *text, [this](std::uint16_t id) { return font(id); },
                      [this](const FontCharacter& deviceFont) {
                        return deviceGlyphs(deviceFont.name.empty() ? "_serif" : deviceFont.name,
                                            deviceFont.bold, deviceFont.italic);
                      }));
  } else if (auto* field = std::get_if<swf::DefineEditText>(&tag.body)) {
    if (characters_.count(field->id)) return true;
    characters_.try_emplace(field->id, fieldShape(*field));
  } else {
    return false;
  }
  return true;
}

const GlyphSource* Library::deviceGlyphs(const std::string& name, bool bold, bool italic) const {
  // A movie naming ever more fonts gets the sans face for the rest, so that it
  // cannot open the system's fonts without end.
  constexpr std::size_t kMaxDeviceFonts = 64;
  if (!deviceFonts_) return nullptr;
  // Names are cut to a maximum length, lowered and stripped of trailing NULs and spaces, so "Abc "
  // and "abc" share one cache entry.
  std::string key = lower(name.substr(0, kMaxFontNameBytes));
  while (!key.empty() && (key.back() == '\0' || key.back() == ' ')) key.pop_back();
  if (key.empty()) key = "_sans";
  if (deviceGlyphs_.size() >= kMaxDeviceFonts && !deviceGlyphs_.count(key + char('0' + bold * 2 + italic)))
    key = "_sans";
  // The digit codes the style: 0 plain, 1 italic, 2 bold, 3 both, so bold italic "abc" is stored
  // as "abc3". Once the cache is full, just the four styles of "_sans" can still be added, which
  // holds it to 68 entries.
  std::string entry = key + char('0' + bold * 2 + italic);
  auto it = deviceGlyphs_.find(entry);
  if (it == deviceGlyphs_.end()) {
    std::unique_ptr<GlyphSource> source;
    try {
      source = deviceFonts_->open(key, bold, italic);
    } catch (const std::exception&) {
      // A font the system cannot read leaves the text undrawn, like a missing one.
    }
    // A null source is stored as well, so a font that could not be opened is not tried again for
    // each text that names it.
    it = deviceGlyphs_.emplace(entry, std::move(source)).first;
  }
  // The cache keeps ownership, and callers get a plain pointer that is good as long as the entry
  // remains.
  return it->second.get();
}

}  // namespace player
