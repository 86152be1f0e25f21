// Fonts, static text, text fields and buttons, on small hand-made fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gfx/bitmap.h"
#include "gfx/rasterizer.h"
#include "player/button.h"
#include "player/device_fonts.h"
#include "player/display_list.h"
#include "player/library.h"
#include "player/renderer.h"
#include "player/text.h"

namespace {

using swf::ShapeRecord;

// A glyph: the rectangle (0, -height) .. (width, 0) in font units, filled by style 1.
std::vector<ShapeRecord> boxGlyph(std::int32_t width, std::int32_t height) {
  std::vector<ShapeRecord> r(5);
  r[0].type = ShapeRecord::Type::StyleChange;
  r[0].hasMove = true;
  r[0].moveX = 0;
  r[0].moveY = 0;
  r[0].fill1 = 1;
  std::int32_t d[4][2] = {{width, 0}, {0, -height}, {-width, 0}, {0, height}};
  for (int i = 0; i < 4; ++i) {
    r[i + 1].type = ShapeRecord::Type::StraightEdge;
    r[i + 1].deltaX = d[i][0];
    r[i + 1].deltaY = d[i][1];
  }
  return r;
}

// Glyphs for 'A' (a full em box), '*' (a half box) and ' ' (nothing), advances
// of an em, an em and half an em.
swf::DefineFont makeFont(std::uint16_t id, int version, std::string name = "Boxes") {
  double em = version == 3 ? 20480 : 1024;
  auto e = static_cast<std::int32_t>(em);
  swf::DefineFont f;
  f.version = version;
  f.id = id;
  f.name = std::move(name);
  f.glyphs = {boxGlyph(e, e), boxGlyph(e / 2, e / 2), {}};
  f.codes = {'A', '*', ' '};
  swf::FontLayout layout;
  layout.ascent = static_cast<std::uint16_t>(e * 3 / 4);
  layout.descent = static_cast<std::uint16_t>(e / 4);
  layout.advances = {static_cast<std::int16_t>(std::min<double>(em, 32767)),
                     static_cast<std::int16_t>(std::min<double>(em, 32767)),
                     static_cast<std::int16_t>(std::min<double>(em / 2, 32767))};
  f.layout = layout;
  return f;
}

swf::Tag tagOf(swf::TagBody body) {
  swf::Tag t;
  t.body = std::move(body);
  return t;
}

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};
Box boxOf(const gfx::Path& path) {
  Box b;
  for (const auto& s : path.segments())
    for (gfx::Point p : {s.from, s.to}) {
      b.x0 = std::min(b.x0, p.x);
      b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x);
      b.y1 = std::max(b.y1, p.y);
    }
  return b;
}

swf::TextRecord run(std::uint16_t font, std::uint16_t height,
                    std::vector<swf::TextRecord::Glyph> glyphs) {
  swf::TextRecord r;
  r.fontId = font;
  r.height = height;
  r.color = swf::Rgba{10, 20, 30, 255};
  r.xOffset = 0;
  r.yOffset = 0;
  r.glyphs = std::move(glyphs);
  return r;
}

}  // namespace

TEST(StaticText, GlyphsScaleByHeightOverTheEmOfTheirFontVersion) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    player::FontCharacter font = player::buildFont(makeFont(1, version));
    swf::DefineText text;
    text.records = {run(1, 200, {{0, 0}})};
    player::ShapeCharacter shape =
        player::buildStaticText(text, [&](std::uint16_t id) { return id == 1 ? &font : nullptr; });
    ASSERT_EQ(shape.layers.size(), 1u);
    Box b = boxOf(shape.layers[0].path);
    EXPECT_NEAR(b.x0, 0, 1e-9);
    EXPECT_NEAR(b.x1, 200, 1e-9);
    EXPECT_NEAR(b.y0, -200, 1e-9);
    EXPECT_NEAR(b.y1, 0, 1e-9);
  }
}

TEST(StaticText, AdvancesOffsetsAndTheTextMatrixPlaceGlyphs) {
  player::FontCharacter font = player::buildFont(makeFont(1, 2));
  swf::DefineText text;
  text.matrix.translateX = 1000;
  text.matrix.scaleY = 2;
  swf::TextRecord first = run(1, 100, {{0, 300}, {1, 500}, {0, 0}});
  first.xOffset = 100;
  first.yOffset = 50;
  swf::TextRecord second;  // keeps font, height and colour; moves down only
  second.yOffset = 400;
  second.glyphs = {{0, 0}};
  text.records = {first, second};
  player::ShapeCharacter shape =
      player::buildStaticText(text, [&](std::uint16_t) { return &font; });
  ASSERT_EQ(shape.layers.size(), 4u);
  double expectX[4] = {1100, 1400, 1900, 1900};
  double expectBottom[4] = {100, 100, 100, 800};
  for (int i = 0; i < 4; ++i) {
    Box b = boxOf(shape.layers[i].path);
    EXPECT_NEAR(b.x0, expectX[i], 1e-9) << i;
    EXPECT_NEAR(b.y1, expectBottom[i], 1e-9) << i;
  }
  EXPECT_NEAR(boxOf(shape.layers[1].path).x1 - 1400, 50, 1e-9);  // the half box glyph
  EXPECT_EQ(shape.bounds.xMin, 1100);
  EXPECT_EQ(shape.bounds.yMax, 800);
}

TEST(StaticText, DamagedRecordsDrawNothingOfTheirOwn) {
  player::FontCharacter font = player::buildFont(makeFont(1, 2));
  swf::DefineText text;
  swf::TextRecord missingFont = run(9, 100, {{0, 100}});
  swf::TextRecord beyond = run(1, 100, {{3, 100}, {0xFFFFFFFF, 100}, {0, 100}});
  swf::TextRecord noFontYet;  // never given a font: nothing, and nothing carried over
  noFontYet.glyphs = {{0, 100}};
  text.records = {noFontYet, missingFont, beyond};
  player::ShapeCharacter shape =
      player::buildStaticText(text, [&](std::uint16_t id) { return id == 1 ? &font : nullptr; });
  ASSERT_EQ(shape.layers.size(), 1u);  // only the last, valid glyph
  EXPECT_NEAR(boxOf(shape.layers[0].path).x0, 200, 1e-9);
  EXPECT_TRUE(player::buildStaticText(text, {}).layers.empty());
}

TEST(StaticText, GlyphsPastTheSegmentLimitAreLeftOut) {
  // A glyph of 1000 segments repeated: the text keeps as many whole glyphs as fit.
  swf::DefineFont definition = makeFont(1, 2);
  std::vector<ShapeRecord> zigzag = boxGlyph(1024, 1024);
  for (int i = 0; i < 498; ++i) {
    ShapeRecord up, down;
    up.type = down.type = ShapeRecord::Type::StraightEdge;
    up.deltaX = 1;
    up.deltaY = -1;
    down.deltaX = -1;
    down.deltaY = 1;
    zigzag.push_back(up);
    zigzag.push_back(down);
  }
  definition.glyphs[0] = zigzag;
  player::FontCharacter font = player::buildFont(definition);
  ASSERT_EQ(font.glyphs[0].segments().size(), 1000u);
  swf::DefineText text;
  std::vector<swf::TextRecord::Glyph> glyphs(player::kMaxTextSegments / 1000 + 50, {0, 10});
  text.records = {run(1, 100, glyphs)};
  player::ShapeCharacter shape =
      player::buildStaticText(text, [&](std::uint16_t) { return &font; });
  EXPECT_EQ(shape.layers.size(), player::kMaxTextSegments / 1000);
}

namespace {

// Draws the list on a white 100x100 pixel stage (2000 twips) and returns the pixels.
gfx::Bitmap drawList(const player::Library& library, const player::DisplayList& list) {
  gfx::Bitmap target(100, 100);
  player::Renderer renderer;
  player::RenderOptions options;
  options.background = 0xFFFFFF;
  renderer.render(target, library, list, swf::Rect{0, 2000, 0, 2000}, options);
  return target;
}

// Draws the library's character at depth 1, with a colour transform, on a white
// 100x100 pixel stage (2000 twips), and returns the pixels.
gfx::Bitmap draw(const player::Library& library, std::uint16_t id, swf::ColorTransform colors = {},
                 swf::Matrix matrix = {}) {
  player::DisplayList list;
  player::DisplayObject object;
  object.characterId = id;
  object.colorTransform = colors;
  object.matrix = matrix;
  object.serial = 1;
  list.emplace(1, object);
  return drawList(library, list);
}

}  // namespace

// Drawn aliased, a glyph's curve becomes lines that stray from it by up to two units of
// the font's em square, as the reference player draws text, not by a share of a pixel.
// Here a unit is a twip: the glyph's top bulges 1.5 twips above its chord, and the top
// row of pixel centres lies a twip above the chord.
TEST(StaticText, AliasedGlyphCurvesStrayUpToTwoUnitsOfTheEm) {
  swf::DefineFont definition = makeFont(1, 3);
  std::vector<ShapeRecord> glyph(5);
  glyph[0].type = ShapeRecord::Type::StyleChange;
  glyph[0].hasMove = true;
  glyph[0].fill1 = 1;
  glyph[1].type = ShapeRecord::Type::StraightEdge;
  glyph[1].deltaY = -1000;
  glyph[2].type = ShapeRecord::Type::CurvedEdge;
  glyph[2].deltaX = 800;
  glyph[2].deltaY = -3;
  glyph[2].anchorDeltaX = 800;
  glyph[2].anchorDeltaY = 3;
  glyph[3].type = ShapeRecord::Type::StraightEdge;
  glyph[3].deltaY = 1000;
  glyph[4].type = ShapeRecord::Type::StraightEdge;
  glyph[4].deltaX = -1600;
  definition.glyphs[0] = glyph;
  swf::DefineText text;
  text.id = 2;
  swf::TextRecord r = run(1, 20480, {{0, 0}});  // a unit of the em is a twip
  r.xOffset = 200;
  r.yOffset = 1011;  // the chord at y 11 twips, the curve's top at 9.5
  r.color = swf::Rgba{0, 0, 0, 255};
  text.records = {r};
  player::Library library;
  library.define(tagOf(definition));
  library.define(tagOf(text));
  player::DisplayList list;
  player::DisplayObject object;
  object.characterId = 2;
  object.serial = 1;
  list.emplace(1, object);
  gfx::Bitmap target(100, 100);
  player::Renderer renderer;
  player::RenderOptions options;
  options.background = 0xFFFFFF;
  options.quality = player::Quality::Low;
  renderer.render(target, library, list, swf::Rect{0, 2000, 0, 2000}, options);
  // The top row's centres (y 10 twips) lie inside the curve but outside its chord.
  for (int x = 10; x < 90; ++x) {
    EXPECT_EQ(target.at(x, 0), 0xFFFFFFFFu) << x;
    EXPECT_EQ(target.at(x, 1), 0xFF000000u) << x;
  }
}

TEST(StaticText, ColourAlphaAndColourTransformReachThePixels) {
  std::vector<swf::Tag> tags;
  tags.push_back(tagOf(makeFont(1, 2)));
  swf::DefineText text;
  text.version = 2;
  text.id = 2;
  swf::TextRecord r = run(1, 400, {{0, 0}});  // a 20-pixel box from (10,10) to (30,30)
  r.xOffset = 200;
  r.yOffset = 600;
  r.color = swf::Rgba{200, 0, 0, 128};
  text.records = {r};
  tags.push_back(tagOf(text));
  player::Library library;
  for (const auto& t : tags) library.define(t);
  gfx::Bitmap plain = draw(library, 2);
  // Half-transparent red over white.
  std::uint32_t p = plain.at(20, 20);
  EXPECT_NEAR((p >> 16) & 0xFF, 227, 2);
  EXPECT_NEAR((p >> 8) & 0xFF, 127, 2);
  EXPECT_EQ(plain.at(50, 50), 0xFFFFFFFFu);
  // A transform that doubles alpha and adds blue.
  swf::ColorTransform ct;
  ct.mult[3] = 512;
  ct.add[2] = 255;
  std::uint32_t q = draw(library, 2, ct).at(20, 20);
  EXPECT_EQ(q, 0xFFC800FFu);
  // Edges are anti-aliased at a small size: a box half a pixel off shows partial coverage.
  swf::Matrix shift;
  shift.translateX = 10;
  std::uint32_t edge = draw(library, 2, {}, shift).at(10, 20);
  EXPECT_GT((edge >> 8) & 0xFF, 130u);
  EXPECT_LT((edge >> 8) & 0xFF, 250u);
}

// ---- text fields

namespace {

struct FieldFixture {
  player::FontCharacter font = player::buildFont(makeFont(1, 2));
  player::EmbeddedGlyphs glyphs{font};
  player::GlyphSourceLookup lookup =
      [this](const player::TextFormat&) -> const player::GlyphSource* { return &glyphs; };

  // A field 0..width twips wide, 1000 high, text 200 twips high: 'A' is 200 wide, ' ' 100.
  swf::DefineEditText field(std::string text, std::uint8_t align, std::int32_t width = 2080) {
    swf::DefineEditText f;
    f.bounds = {0, width, 0, 1000};
    f.fontId = 1;
    f.fontHeight = 200;
    f.useOutlines = true;
    f.multiline = true;
    f.initialText = std::move(text);
    swf::DefineEditText::Layout layout;
    layout.align = align;
    f.layout = layout;
    return f;
  }
};

std::vector<Box> glyphBoxes(const player::ShapeCharacter& shape) {
  std::vector<Box> out;
  for (const auto& layer : shape.layers)
    if (!layer.stroke) out.push_back(boxOf(layer.path));
  return out;
}

}  // namespace

TEST(EditText, AlignmentPlacesALineInTheGutteredBox) {
  // Inner width 2000 (40 twips of gutter a side); "AA" is 400 wide.
  struct Case {
    std::uint8_t align;
    double firstX;
  } cases[] = {{0, 40}, {1, 40 + 1600}, {2, 40 + 800}, {3, 40}};
  FieldFixture fx;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.align));
    auto boxes = glyphBoxes(player::buildEditText(fx.field("AA", c.align), fx.lookup));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].x0, c.firstX, 1e-9);
    EXPECT_NEAR(boxes[1].x0, c.firstX + 200, 1e-9);
    // Baseline: gutter plus ascent (three quarters of 200).
    EXPECT_NEAR(boxes[0].y1, 40 + 150, 1e-9);
  }
}

// As the reference player lays text out: an aliased glyph's slanted side lands on other
// pixels when its baseline is a fraction of a twip off.
TEST(EditText, AdvancesAndLineMetricsAreWholeTwipsWithTheFractionDropped) {
  swf::DefineFont definition = makeFont(1, 2);
  definition.layout->advances[0] = 1000;  // 195.3125 twips at 200
  definition.layout->ascent = 770;        // 150.39 twips
  definition.layout->descent = 260;       // 50.78 twips
  player::FontCharacter font = player::buildFont(definition);
  player::EmbeddedGlyphs glyphs(font);
  FieldFixture fx;
  auto boxes = glyphBoxes(player::buildEditText(
      fx.field("AAA\rA", 0),
      [&](const player::TextFormat&) -> const player::GlyphSource* { return &glyphs; }));
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NEAR(boxes[1].x0, 40 + 195, 1e-9);
  EXPECT_NEAR(boxes[2].x0, 40 + 390, 1e-9);
  EXPECT_NEAR(boxes[0].y1, 40 + 150, 1e-9);
  EXPECT_NEAR(boxes[3].y1, 40 + 150 + 50 + 150, 1e-9);
}

// The system's fonts lay text out on whole pixels: an advance of 195.3125 twips (9.77
// pixels) becomes 10 pixels, and one of 185.55 twips (9.28 pixels) 9.
TEST(EditText, SystemFontsAdvanceByWholePixels) {
  struct SystemGlyphs : player::EmbeddedGlyphs {
    using EmbeddedGlyphs::EmbeddedGlyphs;
    bool wholePixelAdvances() const override { return true; }
  };
  for (std::int16_t units : {1000, 950}) {
    SCOPED_TRACE(units);
    swf::DefineFont definition = makeFont(1, 2);
    definition.layout->advances[0] = units;
    player::FontCharacter font = player::buildFont(definition);
    SystemGlyphs glyphs(font);
    FieldFixture fx;
    auto boxes = glyphBoxes(player::buildEditText(
        fx.field("AAA", 0), [&](const player::TextFormat&) -> const player::GlyphSource* { return &glyphs; }));
    ASSERT_EQ(boxes.size(), 3u);
    const double step = units == 1000 ? 200 : 180;
    EXPECT_NEAR(boxes[1].x0, 40 + step, 1e-9);
    EXPECT_NEAR(boxes[2].x0, 40 + 2 * step, 1e-9);
  }
}

TEST(EditText, WordWrapBreaksAtSpacesAndJustifySpreadsTheRest) {
  FieldFixture fx;
  // Inner width 1000: "AA AA" is 900, "AA AA AA" 1400, so the third word wraps.
  swf::DefineEditText f = fx.field("AA AA AA", 0, 1080);
  f.wordWrap = true;
  auto boxes = glyphBoxes(player::buildEditText(f, fx.lookup));
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_NEAR(boxes[4].x0, 40, 1e-9);
  EXPECT_NEAR(boxes[4].y1, 40 + 150 + 200, 1e-9);  // one line (ascent + descent) lower
  EXPECT_NEAR(boxes[3].x1, 40 + 900, 1e-9);
  // Without wrapping everything stays on one line, cut off at the field's box: the
  // fifth glyph (1040..1240) in part, the sixth (1240..1440) wholly.
  f.wordWrap = false;
  boxes = glyphBoxes(player::buildEditText(f, fx.lookup));
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_NEAR(boxes[4].x0, 40 + 1000, 1e-9);
  EXPECT_NEAR(boxes[4].x1, 1080, 1e-9);
  EXPECT_NEAR(boxes[4].y1, 40 + 150, 1e-9);
  // Justified, the wrapped first line fills the width; the paragraph's last line does not.
  f.wordWrap = true;
  f.layout->align = 3;
  boxes = glyphBoxes(player::buildEditText(f, fx.lookup));
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_NEAR(boxes[3].x1, 40 + 1000, 1e-9);
  EXPECT_NEAR(boxes[5].x1, 40 + 400, 1e-9);
}

TEST(EditText, MarginsIndentLeadingAndLineBreaks) {
  FieldFixture fx;
  swf::DefineEditText f = fx.field("A\rA\r\nA", 0);
  f.layout->leftMargin = 100;
  f.layout->indent = 60;
  f.layout->leading = 50;
  auto boxes = glyphBoxes(player::buildEditText(f, fx.lookup));
  ASSERT_EQ(boxes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(boxes[i].x0, 40 + 100 + 60, 1e-9) << i;  // each line starts a paragraph
    EXPECT_NEAR(boxes[i].y1, 190 + i * 250, 1e-9) << i;
  }
}

TEST(EditText, PasswordDrawsAsterisksAndBorderDrawsBoxAndBackground) {
  FieldFixture fx;
  swf::DefineEditText f = fx.field("AAA", 0);
  f.password = true;
  f.border = true;
  player::ShapeCharacter shape = player::buildEditText(f, fx.lookup);
  ASSERT_EQ(shape.layers.size(), 5u);
  EXPECT_FALSE(shape.layers[0].stroke);  // white background first
  EXPECT_EQ(shape.layers[0].color, (gfx::Color{255, 255, 255, 255}));
  EXPECT_EQ(shape.layers[1].color, (gfx::Color{0, 0, 0, 255}));  // then the border frame
  for (int i = 2; i < 5; ++i) {
    Box b = boxOf(shape.layers[i].path);
    EXPECT_NEAR(b.x1 - b.x0, 100, 1e-9);  // the half-em '*' glyph, not 'A'
    EXPECT_NEAR(b.x0, 40 + (i - 2) * 200, 1e-9);
  }
}

TEST(EditText, BorderIsAOnePixelFrameInsideTheBox) {
  // A bordered field with no text over a 100x100 pixel stage, at one twip per twip.
  swf::DefineEditText f;
  f.id = 1;
  f.bounds = {200, 1000, 200, 600};
  f.border = true;
  player::Library library;
  library.define(tagOf(f));
  gfx::Bitmap pixels = draw(library, 1);
  EXPECT_EQ(pixels.at(10, 20), 0xFF000000u);  // left edge column
  EXPECT_EQ(pixels.at(49, 20), 0xFF000000u);  // right edge column
  EXPECT_EQ(pixels.at(20, 10), 0xFF000000u);  // top row
  EXPECT_EQ(pixels.at(20, 11), 0xFFFFFFFFu);  // inside: the background
  EXPECT_EQ(pixels.at(50, 20), 0xFFFFFFFFu);  // outside: the stage
}

TEST(EditText, DeviceFontsAndMissingGlyphsDrawNoText) {
  FieldFixture fx;
  swf::DefineEditText f = fx.field("AxA", 0);
  auto boxes = glyphBoxes(player::buildEditText(f, fx.lookup));
  ASSERT_EQ(boxes.size(), 2u);  // 'x' has no glyph and takes no room
  EXPECT_NEAR(boxes[1].x0, 240, 1e-9);
  EXPECT_TRUE(player::buildEditText(f, {}).layers.empty());
  // Through the library: no outlines asked for and no system fonts given, so nothing;
  // with outlines, the embedded glyphs.
  player::Library library;
  library.define(tagOf(makeFont(1, 2)));
  f.id = 5;
  f.useOutlines = false;
  library.define(tagOf(f));
  f.id = 6;
  f.useOutlines = true;
  library.define(tagOf(f));
  ASSERT_NE(library.shape(5), nullptr);
  EXPECT_TRUE(library.shape(5)->layers.empty());
  EXPECT_EQ(library.shape(6)->layers.size(), 2u);
}

namespace {

// System fonts that hand out the box font under any name, noting what was asked.
struct FakeDeviceFonts : player::DeviceFonts {
  player::FontCharacter font = player::buildFont(makeFont(9, 2));
  mutable std::vector<std::string> asked;
  std::unique_ptr<player::GlyphSource> open(const std::string& name, bool bold,
                                            bool italic) const override {
    asked.push_back(name + (bold ? " bold" : "") + (italic ? " italic" : ""));
    return std::make_unique<player::EmbeddedGlyphs>(font);
  }
};

}  // namespace

TEST(EditText, TextWithoutOutlinesDrawsWithTheSystemFontOfItsName) {
  struct Case {
    const char* text;
    bool html;
    std::vector<std::string> asked;
  } cases[] = {
      {"AA", false, {"_sans bold"}},  // the field's font, with its style
      {"<font face='Courier New'>A</font><i>A</i>", true, {"courier new", "_sans bold italic"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeDeviceFonts system;
    player::Library library;
    library.setDeviceFonts(&system);
    swf::DefineFont device = makeFont(1, 3, "_sans");
    device.glyphs.clear();
    device.bold = true;
    library.define(tagOf(device));
    FieldFixture fx;
    swf::DefineEditText f = fx.field(c.text, 0);
    f.id = 2;
    f.html = c.html;
    f.useOutlines = false;
    library.define(tagOf(f));
    ASSERT_NE(library.shape(2), nullptr);
    auto boxes = glyphBoxes(*library.shape(2));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[1].x0, 240, 1e-9);
    EXPECT_EQ(system.asked, c.asked);
  }
}

TEST(StaticText, AFontWithCodesButNoOutlinesDrawsTheSystemGlyphsAtTheRecordsAdvances) {
  FakeDeviceFonts system;
  player::Library library;
  library.setDeviceFonts(&system);
  swf::DefineFont device = makeFont(1, 2, "Verdana");
  for (auto& glyph : device.glyphs) glyph.clear();  // codes 'A', '*', ' ' kept
  device.italic = true;
  library.define(tagOf(device));
  swf::DefineText text;
  text.id = 2;
  text.records = {run(1, 200, {{1, 300}, {0, 300}, {2, 100}, {0, 0}})};
  library.define(tagOf(text));
  ASSERT_NE(library.shape(2), nullptr);
  // '*' is the system font's half box, 'A' its full one; the space draws nothing.
  auto boxes = glyphBoxes(*library.shape(2));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 100, 1e-9);
  EXPECT_NEAR(boxes[1].x0, 300, 1e-9);
  EXPECT_NEAR(boxes[1].x1 - boxes[1].x0, 200, 1e-9);
  EXPECT_NEAR(boxes[2].x0, 700, 1e-9);
  EXPECT_EQ(system.asked, std::vector<std::string>{"verdana italic"});
  // Without the system's fonts such a text draws nothing.
  player::Library bare;
  bare.define(tagOf(device));
  bare.define(tagOf(text));
  EXPECT_TRUE(bare.shape(2)->layers.empty());
}

TEST(EditText, KerningPairsApplyWhereTheFormatAsksAndLetterSpacingAddsPixels) {
  swf::DefineFont definition = makeFont(1, 2);
  definition.layout->kerning = {{'A', 'A', -256}};  // a quarter em closer: 50 twips at 200
  player::FontCharacter font = player::buildFont(definition);
  player::EmbeddedGlyphs glyphs(font);
  auto lookup = [&](const player::TextFormat&) -> const player::GlyphSource* { return &glyphs; };
  struct Case {
    const char* html;
    std::vector<double> lefts;
  } cases[] = {
      {"AAA", {40, 240, 440}},
      {"<font kerning='1'>AAA</font>", {40, 190, 340}},
      {"<font kerning='1'>A</font><font kerning='1' color='#FF0000'>A</font>", {40, 240}},
      {"<font letterSpacing='2'>AA</font>A", {40, 280, 520}},
      {"<textformat letterspacing='-1.5'>AA</textformat>", {40, 210}},
      {"<font letterSpacing='3' kerning='true'>AA</font>", {40, 250}},
  };
  FieldFixture fx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    swf::DefineEditText f = fx.field(c.html, 0);
    f.html = true;
    auto boxes = glyphBoxes(player::buildEditText(f, lookup));
    ASSERT_EQ(boxes.size(), c.lefts.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_NEAR(boxes[i].x0, c.lefts[i], 1e-9) << i;
  }
}

TEST(EditText, ClippingKeepsThePartOfEachRegionInsideTheBox) {
  // A square ring (outer 0..100, hole 25..75) with a curved side, cut by the box
  // 50..200 x -50..60: the parts must keep the hole and stay inside the box.
  gfx::Path ring;
  ring.moveTo({0, 0});
  ring.lineTo({100, 0});
  ring.quadTo({120, 50}, {100, 100});
  ring.lineTo({0, 100});
  ring.lineTo({0, 0});
  ring.moveTo({25, 25});
  ring.lineTo({25, 75});
  ring.lineTo({75, 75});
  ring.lineTo({75, 25});
  ring.lineTo({25, 25});
  gfx::Path cut = player::clipPath(ring, 50, -50, 200, 60);
  Box b = boxOf(cut);
  EXPECT_NEAR(b.x0, 50, 1e-9);
  EXPECT_NEAR(b.y0, 0, 1e-9);
  EXPECT_NEAR(b.x1, 110, 0.5);  // the curve's bulge at y 50..60
  EXPECT_NEAR(b.y1, 60, 1e-9);
  // Drawn even-odd: inside the ring's band, not in the hole, nothing past the box.
  gfx::Bitmap picture(200, 200, 0xFFFFFFFF);
  gfx::Rasterizer rasterizer;
  rasterizer.addPath(cut, gfx::Matrix{});
  rasterizer.fill(picture, gfx::Color{0, 0, 0, 255}, gfx::FillRule::EvenOdd, true, {0, 0, 200, 200});
  auto dark = [&](int x, int y) { return (picture.at(x, y) & 0xFF) < 50; };
  EXPECT_TRUE(dark(90, 30));
  EXPECT_TRUE(dark(60, 10));
  EXPECT_FALSE(dark(60, 40));  // the hole
  EXPECT_FALSE(dark(30, 10));  // left of the box
  EXPECT_FALSE(dark(90, 80));  // below the box
  // Wholly inside: unchanged; wholly outside: nothing.
  EXPECT_EQ(player::clipPath(ring, -10, -10, 200, 200).segments().size(), ring.segments().size());
  EXPECT_TRUE(player::clipPath(ring, 150, 0, 200, 100).empty());
}

TEST(EditText, AFieldMaskingOthersCountsItsTextPastItsBox) {
  // A field 30 pixels wide holding "AAAA" (10-pixel glyphs from x = 2, reaching half a
  // pixel above the box): the third glyph crosses the box's right side and the fourth
  // lies past it. Drawn, the glyphs are cut at the box; as a mask, they count whole.
  std::vector<swf::Tag> tags;
  tags.push_back(tagOf(makeFont(1, 2)));
  FieldFixture fx;
  swf::DefineEditText field = fx.field("AAAA", 0, 600);
  field.id = 2;
  tags.push_back(tagOf(field));
  swf::DefineShape cover;  // a red square under the whole picture
  cover.id = 3;
  cover.bounds = {0, 2000, 0, 2000};
  swf::FillStyle red;
  red.color = swf::Rgba{255, 0, 0, 255};
  cover.shape.fills = {red};
  cover.shape.records = boxGlyph(2000, 2000);
  cover.shape.records[0].moveY = 2000;
  tags.push_back(tagOf(cover));
  player::Library library;
  for (const auto& t : tags) library.define(t);

  const player::ShapeCharacter* built = library.shape(2);
  ASSERT_NE(built, nullptr);
  ASSERT_NE(built->uncut, nullptr);
  EXPECT_EQ(glyphBoxes(*built).size(), 3u);
  ASSERT_EQ(glyphBoxes(*built->uncut).size(), 4u);
  EXPECT_NEAR(glyphBoxes(*built->uncut)[3].x1, 40 + 800, 1e-9);
  // A field whose text fits keeps nothing more.
  EXPECT_EQ(player::buildEditText(fx.field("**", 0), fx.lookup).uncut, nullptr);

  auto render = [&](bool masking) {
    player::DisplayList list;
    player::DisplayObject mask;
    mask.characterId = 2;
    mask.clipDepth = masking ? 2 : 0;
    mask.serial = 1;
    list.emplace(masking ? 1 : 2, mask);
    if (masking) {
      player::DisplayObject under;
      under.characterId = 3;
      under.serial = 2;
      list.emplace(2, under);
    }
    return drawList(library, list);
  };
  gfx::Bitmap drawn = render(false), masked = render(true);
  // The fourth glyph covers x 32..42, y -0.5..9.5 in pixels: past the box, drawn nothing...
  EXPECT_EQ(drawn.at(37, 7), 0xFFFFFFFFu);
  EXPECT_NE(drawn.at(7, 7), 0xFFFFFFFFu);
  // ...but as a mask it lets the red square show there, as under the first glyph.
  EXPECT_EQ(masked.at(37, 7), 0xFFFF0000u);
  EXPECT_EQ(masked.at(7, 7), 0xFFFF0000u);
  EXPECT_EQ(masked.at(37, 30), 0xFFFFFFFFu);  // below the text: masked out
}

TEST(EditText, HtmlTagsMakeParagraphsAndFormats) {
  player::TextFormat base;
  base.size = 240;
  struct Case {
    const char* html;
    std::vector<std::u32string> paragraphs;  // spans joined by '|'
    std::vector<int> aligns;
  } cases[] = {
      {"plain", {U"plain"}, {0}},
      {"<p align=\"center\">a</p><p align='right'>b</p>", {U"a", U"b"}, {2, 1}},
      {"a<br>b<br/>c", {U"a", U"b", U"c"}, {0, 0, 0}},
      {"<b>x</b>y", {U"x|y"}, {0}},
      {"&lt;&amp;&gt;&#65;&#x42;&bogus;", {U"<&>AB&bogus;"}, {0}},
      {"<unknown>k</unknown>", {U"k"}, {0}},
      {"a<font", {U"a"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    auto ps = player::htmlParagraphs(c.html, base, 0);
    ASSERT_EQ(ps.size(), c.paragraphs.size());
    for (std::size_t i = 0; i < ps.size(); ++i) {
      std::u32string joined;
      for (std::size_t k = 0; k < ps[i].spans.size(); ++k)
        joined += (k ? U"|" : U"") + ps[i].spans[k].text;
      EXPECT_EQ(joined, c.paragraphs[i]) << i;
      EXPECT_EQ(ps[i].align, c.aligns[i]) << i;
    }
  }
  auto ps = player::htmlParagraphs(
      "<font face=\"Boxes\" size=\"20\" color=\"#FF8000\"><b><i><u>s</u></i></b>"
      "<a href=\"http://x\">l</a></font><font size=\"+2\">r</font>",
      base, 0);
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].spans.size(), 3u);
  const player::TextFormat& s = ps[0].spans[0].format;
  EXPECT_EQ(s.face, "Boxes");
  EXPECT_EQ(s.size, 400);
  EXPECT_EQ(s.color, (swf::Rgba{255, 128, 0, 255}));
  EXPECT_TRUE(s.bold && s.italic && s.underline);
  EXPECT_EQ(ps[0].spans[1].format.url, "http://x");
  EXPECT_FALSE(ps[0].spans[1].format.bold);
  EXPECT_EQ(ps[0].spans[2].format.size, 240 + 40);
}

TEST(EditText, TextColourIsWhiteThroughAFixedPointMultiplier) {
  // Each channel v draws as 255 * floor(v * 256 / 255) / 256.
  struct Case {
    swf::Rgba in;
    gfx::Color out;
  } cases[] = {
      {{0, 255, 0, 255}, {0, 255, 0, 255}},  // the ends stay
      {{255, 153, 204, 255}, {255, 152, 203, 255}},
      {{1, 128, 254, 255}, {0, 127, 253, 255}},
      {{51, 51, 51, 128}, {50, 50, 50, 128}},  // alpha kept
  };
  for (const Case& c : cases)
    EXPECT_EQ(player::fieldTextColor(c.in), c.out) << int(c.in.r) << " " << int(c.in.g);
  // The field's glyphs and underlines take it; the background and border keep theirs.
  FieldFixture fx;
  swf::DefineEditText f = fx.field("<u>A</u>", 0);
  f.html = true;
  f.color = swf::Rgba{255, 153, 204, 255};
  f.border = true;
  player::ShapeCharacter shape = player::buildEditText(f, fx.lookup);
  ASSERT_EQ(shape.layers.size(), 4u);  // background, border, glyph, underline
  EXPECT_EQ(shape.layers[0].color, (gfx::Color{255, 255, 255, 255}));
  EXPECT_EQ(shape.layers[1].color, (gfx::Color{0, 0, 0, 255}));
  EXPECT_EQ(shape.layers[2].color, (gfx::Color{255, 152, 203, 255}));
  EXPECT_EQ(shape.layers[3].color, (gfx::Color{255, 152, 203, 255}));
}

TEST(EditText, HtmlFontFaceChoosesTheEmbeddedFontOfThatName) {
  player::Library library;
  library.define(tagOf(makeFont(1, 2, "Small")));
  swf::DefineFont big = makeFont(2, 2, "Big");
  big.glyphs[0] = boxGlyph(512, 512);  // 'A' a half box in this one
  library.define(tagOf(big));
  FieldFixture fx;
  swf::DefineEditText f = fx.field("<font face=\"big\">A</font>A", 0);
  f.id = 3;
  f.html = true;
  library.define(tagOf(f));
  ASSERT_NE(library.shape(3), nullptr);
  auto boxes = glyphBoxes(*library.shape(3));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 100, 1e-9);
  EXPECT_NEAR(boxes[1].x1 - boxes[1].x0, 200, 1e-9);
}

// ---- buttons

TEST(Button, UpStateKeepsUpRecordsWithTheirPlacement) {
  swf::DefineButton b;
  b.version = 2;
  b.id = 7;
  auto record = [](bool up, bool over, std::uint16_t id, std::uint16_t depth) {
    swf::ButtonRecord r;
    r.up = up;
    r.over = over;
    r.hitTest = !up;
    r.characterId = id;
    r.depth = depth;
    r.matrix.translateX = depth * 100;
    r.colorTransform.add[0] = static_cast<std::int16_t>(depth);
    r.blendMode = 3;
    return r;
  };
  b.records = {record(false, true, 1, 1), record(true, false, 2, 5), record(true, true, 3, 2)};
  player::ButtonUpState state = player::buttonUpState(b);
  ASSERT_EQ(state.tags.size(), 3u);  // two placements and a ShowFrame
  ASSERT_EQ(state.records, (std::vector<std::size_t>{1, 2}));
  const auto& p = std::get<swf::PlaceObject>(state.tags[0].body);
  EXPECT_EQ(p.characterId, 2);
  EXPECT_EQ(p.depth, 5);
  EXPECT_EQ(p.matrix->translateX, 500);
  EXPECT_EQ(p.colorTransform->add[0], 5);
  EXPECT_EQ(p.blendMode, 3);
  EXPECT_TRUE(std::holds_alternative<swf::ShowFrame>(state.tags[2].body));
}

TEST(Button, DefineButtonTakesItsColoursFromTheCxformTagAndIsDrawnUp) {
  // A red square shape; a version 1 button showing it up at (20,20) pixels, and a
  // hit-only record that must not draw.
  swf::DefineShape square;
  square.id = 1;
  square.bounds = {0, 400, 0, 400};
  swf::FillStyle red;
  red.color = {255, 0, 0, 255};
  square.shape.fills = {red};
  square.shape.records = boxGlyph(400, -400);
  swf::DefineButton b;
  b.id = 2;
  swf::ButtonRecord up;
  up.up = true;
  up.characterId = 1;
  up.depth = 1;
  up.matrix.translateX = 400;
  up.matrix.translateY = 400;
  swf::ButtonRecord hit = up;
  hit.up = false;
  hit.hitTest = true;
  hit.matrix.translateX = 1200;
  b.records = {up, hit};
  swf::DefineButtonCxform cx;
  cx.buttonId = 2;
  cx.colorTransform.mult[0] = 0;
  cx.colorTransform.add[2] = 255;
  cx.colorTransforms = {cx.colorTransform};
  std::vector<swf::Tag> tags{tagOf(square), tagOf(b), tagOf(cx)};
  player::Library library;
  for (const auto& t : tags) library.define(t);
  ASSERT_NE(library.sprite(2), nullptr);
  player::DisplayTree tree;
  player::Timeline main;
  swf::PlaceObject place;
  place.depth = 1;
  place.characterId = 2;
  swf::Tag placeTag = tagOf(place);
  main.frames = {{&placeTag}};
  tree.start(library, main);
  gfx::Bitmap target(100, 100);
  player::Renderer renderer;
  player::RenderOptions options;
  options.background = 0xFFFFFF;
  renderer.render(target, library, tree.root().children, swf::Rect{0, 2000, 0, 2000}, options);
  EXPECT_EQ(target.at(30, 30), 0xFF0000FFu);  // recoloured blue
  EXPECT_EQ(target.at(70, 30), 0xFFFFFFFFu);  // the hit record is not drawn
}
