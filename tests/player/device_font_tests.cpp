// The system's fonts for text a movie does not embed: the Windows build's GDI outlines
// (run under Wine) and the Linux build's FreeType and fontconfig, through one interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/rasterizer.h"
#include "player/device_fonts.h"
#include "player/library.h"
#ifdef _WIN32
#include "fonts/gdi_fonts.h"
using SystemFonts = fonts::GdiFonts;
#else
#include "fonts/freetype_fonts.h"
using SystemFonts = fonts::FreeTypeFonts;
#endif

namespace {

struct Extent {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};

Extent extentOf(const gfx::Path& path) {
  Extent e;
  for (const gfx::Segment& s : path.segments())
    for (gfx::Point p : {s.from, s.to}) {
      e.x0 = std::min(e.x0, p.x), e.y0 = std::min(e.y0, p.y);
      e.x1 = std::max(e.x1, p.x), e.y1 = std::max(e.y1, p.y);
    }
  return e;
}

// Latin and Cyrillic capitals and small letters.
const char32_t kLetters[] = {U'H', U'e', U'W', U'i', U'Ж', U'П', U'р', U'я', U'ё'};

}  // namespace

TEST(DeviceFonts, GenericFacesDrawLatinAndCyrillicLetters) {
  SystemFonts system;
  for (const char* name : {"_sans", "_serif", "_typewriter"}) {
    SCOPED_TRACE(name);
    auto source = system.open(name, false, false);
    ASSERT_NE(source, nullptr);
    const double em = source->emSquare();
    EXPECT_GT(source->ascent(), 0.6 * em);
    EXPECT_GT(source->descent(), 0.1 * em);
    EXPECT_LT(source->ascent() + source->descent(), 1.5 * em);
    for (char32_t c : kLetters) {
      SCOPED_TRACE(static_cast<unsigned>(c));
      auto glyph = source->glyphFor(c);
      ASSERT_TRUE(glyph.has_value());
      double advance = source->advance(*glyph);
      EXPECT_GT(advance, 0.2 * em);
      EXPECT_LT(advance, 1.1 * em);
      const gfx::Path* outline = source->outline(*glyph);
      ASSERT_NE(outline, nullptr);
      ASSERT_GE(outline->segments().size(), 4u);
      // On the baseline, above it (y grows downwards), within the glyph's advance or near it.
      Extent e = extentOf(*outline);
      EXPECT_GT(e.y1, -0.05 * em);
      EXPECT_LT(e.y0, -0.4 * em);
      EXPECT_GT(e.y0, -1.2 * em);
      EXPECT_GE(e.x0, -0.1 * em);
      EXPECT_LE(e.x1, advance + 0.1 * em);
    }
    // A space advances but draws nothing.
    auto space = source->glyphFor(U' ');
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(source->advance(*space), 0.1 * em);
    const gfx::Path* blank = source->outline(*space);
    EXPECT_TRUE(blank == nullptr || blank->empty());
  }
}

TEST(DeviceFonts, TypewriterIsMonospacedAndSansIsNot) {
  SystemFonts system;
  auto mono = system.open("_typewriter", false, false);
  auto sans = system.open("_sans", false, false);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(sans, nullptr);
  auto advance = [](const player::GlyphSource& s, char32_t c) { return s.advance(*s.glyphFor(c)); };
  EXPECT_DOUBLE_EQ(advance(*mono, U'i'), advance(*mono, U'W'));
  EXPECT_DOUBLE_EQ(advance(*mono, U'i'), advance(*mono, U'Ж'));
  EXPECT_GT(advance(*sans, U'W'), 2 * advance(*sans, U'i'));
}

TEST(DeviceFonts, BoldIsHeavierAndItalicLeansRight) {
  SystemFonts system;
  auto regular = system.open("_sans", false, false);
  auto bold = system.open("_sans", true, false);
  auto italic = system.open("_sans", false, true);
  ASSERT_TRUE(regular && bold && italic);
  // 'l' is a plain stem: bold's is wider; italic's top stands right of its foot.
  auto stem = [](const player::GlyphSource& s) { return extentOf(*s.outline(*s.glyphFor(U'l'))); };
  Extent r = stem(*regular), b = stem(*bold), i = stem(*italic);
  EXPECT_GT(b.x1 - b.x0, 1.2 * (r.x1 - r.x0));
  EXPECT_GT(i.x1 - i.x0, 2 * (r.x1 - r.x0));
}

TEST(DeviceFonts, UnknownAndHostileNamesGetTheNearestFont) {
  SystemFonts system;
  for (std::string name : {std::string("No Such Family 12345"), std::string(5000, 'x'),
                           std::string("Arial\0Bold", 10), std::string()}) {
    auto source = system.open(name, false, false);
    ASSERT_NE(source, nullptr);
    auto glyph = source->glyphFor(U'A');
    ASSERT_TRUE(glyph.has_value());
    EXPECT_FALSE(source->outline(*glyph)->empty());
  }
}

TEST(DeviceFonts, AFieldWithoutOutlinesDrawsLegibleTextInTheSystemFont) {
  SystemFonts system;
  player::Library library;
  library.setDeviceFonts(&system);
  swf::DefineFont font;
  font.version = 3;
  font.id = 1;
  font.name = "_sans";
  swf::Tag fontTag;
  fontTag.body = font;
  library.define(fontTag);
  swf::DefineEditText field;
  field.id = 2;
  field.bounds = {0, 8000, 0, 800};
  field.fontId = 1;
  field.fontHeight = 400;  // 20 pixels
  field.initialText = "Привет, мир — Hello, world";
  swf::Tag fieldTag;
  fieldTag.body = field;
  library.define(fieldTag);
  const player::ShapeCharacter* shape = library.shape(2);
  ASSERT_NE(shape, nullptr);
  // Every letter and the dash draw; the space and comma glyphs too where not blank.
  EXPECT_GE(shape->layers.size(), 21u);
  gfx::Bitmap picture(400, 40, 0xFFFFFFFF);
  gfx::Rasterizer rasterizer;
  for (const player::ShapeLayer& layer : shape->layers) {
    rasterizer.addPath(layer.path, gfx::Matrix::scale(0.05, 0.05));
    rasterizer.fill(picture, layer.color, shape->fillRule, true, {0, 0, 400, 40});
  }
  // Ink in the text's line only, spread along it: each 40-pixel column band of the first
  // 280 pixels holds some.
  for (int band = 0; band < 7; ++band) {
    int ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = band * 40; x < band * 40 + 40; ++x) ink += (picture.at(x, y) & 0xFF) < 128;
    EXPECT_GT(ink, 20) << "band " << band;
  }
  int below = 0;
  for (int y = 30; y < 40; ++y)
    for (int x = 0; x < 400; ++x) below += (picture.at(x, y) & 0xFF) < 128;
  EXPECT_EQ(below, 0);
}
