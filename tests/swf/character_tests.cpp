// Bitmaps, fonts, text, buttons and script tags, from bodies written by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture_bytes.h"

using namespace fixtures;

namespace {

// A glyph: move to 1,2 with fill 1, then a line by 2,3.
const Bytes kGlyph = bitBytes("0001 0000  0 0 0 0 1 1  00101 00001 00010  1  1 1 0001 1 010 011  000000");
// Four bits give the width of fill indices, four that of line indices, and six zero bits end the
// shape: 14 bits, padded to two bytes. kGlyph takes 49 bits, so seven bytes.
const Bytes kEmptyGlyph = bitBytes("0001 0000 000000");

// Offsets count from the start of the offset table, so the first one, 4, is also the size of a
// table of two 16-bit entries. The body stores no glyph count; it follows from that offset, 4 / 2
// = 2. The second glyph starts at 4 + 7 = 11.
Bytes defineFont1() {
  auto first = static_cast<std::uint16_t>(4);
  return concat({le16(1), le16(first), le16(static_cast<std::uint16_t>(first + kGlyph.size())), kGlyph, kEmptyGlyph});
}

// DefineFont2 or 3 with two glyphs ('A', 'B'), a layout and one kerning pair.
Bytes defineFont23(std::uint8_t flags, bool wideCodes, const Bytes& secondGlyph = kEmptyGlyph) {
  // Bit 0x08 of the flags picks 32-bit offsets. The table has three entries, two glyphs and the
  // code table, so it takes 12 bytes or 6, and that size is the offset of the first glyph.
  bool wideOffsets = flags & 0x08;
  std::uint32_t table = wideOffsets ? 12 : 6;
  auto offset = [&](std::uint32_t v) { return wideOffsets ? le32(v) : le16(static_cast<std::uint16_t>(v)); };
  auto code = [&](char c) { return wideCodes ? le16(static_cast<std::uint16_t>(c)) : Bytes{static_cast<std::uint8_t>(c)}; };
  // With narrow offsets the second glyph starts at 6 + 7 = 13 and the codes at 13 + 2 = 15;
  // another secondGlyph moves the code table with its size.
  auto g1 = static_cast<std::uint32_t>(table + kGlyph.size());
  auto codes = static_cast<std::uint32_t>(g1 + secondGlyph.size());
  // The name length 4 counts the closing zero byte. Behind the codes come ascent, descent and
  // leading, two advances, two empty one-byte rectangles as bounds, and one kerning pair. This
  // layout part is written whatever the flags say, so callers set 0x80 to have it read.
  return concat({le16(2), {flags, 1, 4, 'A', 'b', 'c', 0}, le16(2), offset(table), offset(g1), offset(codes), kGlyph,
                 secondGlyph, code('A'), code('B'), le16(800), le16(200), le16(static_cast<std::uint16_t>(-5)),
                 le16(500), le16(600), {0x00, 0x00}, le16(1), code('A'), code('B'),
                 le16(static_cast<std::uint16_t>(-40))});
}

// 0x8F marks a record with font, colour, x and y, in that order, then the height that goes with a
// font. 0x81 has x alone. Glyph indices take 4 bits and advances 8, so 11110110 is 246 - 256 =
// -10. A zero byte ends the records.
Bytes defineText1() {
  return concat({le16(9), {0x00, 0x00, 4, 8},                                        // empty bounds, identity, 4/8 bits
                 {0x8F}, le16(1), {1, 2, 3}, le16(10), le16(static_cast<std::uint16_t>(-20)), le16(240), {2},
                 bitBytes("0011 00010100 0101 11110110"),                              // glyph 3 by 20, glyph 5 by -10
                 {0x81}, le16(100), {1}, bitBytes("0001 00000001"),                    // x only; glyph 1 by 1
                 {0}});
}

// Both flag bytes are 0xFF, so all optional fields are present, and their order here is the order
// of reading.
Bytes editTextFull() {
  return concat({le16(3), {0x00, 0xFF, 0xFF}, le16(1), text("Cls"), le16(240), {1, 2, 3, 4}, le16(50), {2}, le16(10),
                 le16(20), le16(5), le16(static_cast<std::uint16_t>(-3)), text("v"), text("hi")});
}

Bytes blurFilter() { return concat({{1}, fixed16(2), fixed16(2), {0x08}}); }

Bytes button2() {
  // 0x31 is the up state (0x01) with a filter list (0x10) and a blend mode (0x20), so the first
  // record ends in one filter and mode 7. 0x0C is down and hit test with neither. The zero byte
  // ends the records.
  Bytes records = concat({{0x31}, le16(2), le16(1), {0x00, 0x00}, {1}, blurFilter(), {7}, {0x0C}, le16(3), le16(2),
                          {0x00, 0x00}, {0}});
  // The first size, 6, covers its own two bytes, two of conditions and two of actions. Size 0
  // marks the last action, which runs to the end of the tag. Its condition word is 0x0600, with
  // the key code above the low nine bits: 0x0600 >> 9 = 3.
  Bytes actions = concat({le16(6), {0x08, 0x00}, {0x07, 0x00}, le16(0), {0x00, 0x06}, {0x00}});
  // The action offset counts from its own field, hence the 2 added to the size of the records.
  return concat({le16(4), {0x01}, le16(static_cast<std::uint16_t>(2 + records.size())), records, actions});
}

// Four sound slots in order; id 0 is an empty slot with no sound info behind it. Flags 0x2D are
// stop (0x20), envelope (0x08), loops (0x04) and in point (0x01); 0x02 is clear, so no out point
// is written. The envelope has one point: position 0, left 32768, right 0.
Bytes buttonSound() {
  return concat({le16(3), le16(0), le16(2), {0x2D}, le32(100), le16(3), {1}, le32(0), le16(32768), le16(0), le16(0),
                 le16(5), {0x00}});
}

}  // namespace

TEST(Characters, BitmapTags) {
  auto bits = readAs<swf::DefineBitsJpeg>(6, concat({le16(1), {0xFF, 0xD8, 0xFF, 0xD9}}));
  EXPECT_EQ(bits.version, 1);
  EXPECT_EQ(bits.id, 1);
  EXPECT_EQ(bits.imageData, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
  auto tables = readAs<swf::JpegTables>(8, {0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9});
  EXPECT_EQ(tables.data.size(), 6u);
  auto jpeg2 = readAs<swf::DefineBitsJpeg>(21, concat({le16(2), {0x89, 'P', 'N', 'G'}}));
  EXPECT_EQ(jpeg2.version, 2);
  EXPECT_EQ(jpeg2.imageData, (Bytes{0x89, 'P', 'N', 'G'}));
  EXPECT_TRUE(jpeg2.alphaData.empty());
  // The length 4 splits the rest of the tag: four bytes of image, then alpha data up to the end.
  auto jpeg3 = readAs<swf::DefineBitsJpeg>(35, concat({le16(3), le32(4), {0xFF, 0xD8, 0xFF, 0xD9}, {0x78, 0x9C, 1, 2}}));
  EXPECT_EQ(jpeg3.version, 3);
  EXPECT_EQ(jpeg3.imageData, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
  EXPECT_EQ(jpeg3.alphaData, (Bytes{0x78, 0x9C, 1, 2}));
  // 0x0080 is 8.8 fixed point: 128 / 256 = 0.5. The image length 2 uses up the tag, so no alpha
  // data is left.
  auto jpeg4 = readAs<swf::DefineBitsJpeg>(90, concat({le16(4), le32(2), le16(0x80), {0xFF, 0xD9}}));
  EXPECT_EQ(jpeg4.version, 4);
  EXPECT_DOUBLE_EQ(jpeg4.deblocking, 0.5);
  EXPECT_EQ(jpeg4.imageData, (Bytes{0xFF, 0xD9}));
  EXPECT_TRUE(jpeg4.alphaData.empty());
  // The byte 15 stores the table size less one, giving 16 colours. It belongs to format 3; in the
  // format 5 body below, the byte after the height is already image data.
  auto mapped = readAs<swf::DefineBitsLossless>(20, concat({le16(5), {3}, le16(10), le16(20), {15}, {0x78, 0x9C, 0}}));
  EXPECT_EQ(mapped.version, 1);
  EXPECT_EQ(mapped.format, 3);
  EXPECT_EQ(mapped.width, 10);
  EXPECT_EQ(mapped.height, 20);
  EXPECT_EQ(mapped.colorTableSize, 16);
  EXPECT_EQ(mapped.zlibData, (Bytes{0x78, 0x9C, 0}));
  auto argb = readAs<swf::DefineBitsLossless>(36, concat({le16(6), {5}, le16(1), le16(2), {0x78}}));
  EXPECT_EQ(argb.version, 2);
  EXPECT_EQ(argb.format, 5);
  EXPECT_EQ(argb.colorTableSize, 0);
  EXPECT_EQ(argb.zlibData, (Bytes{0x78}));
}

TEST(Characters, FontTags) {
  auto f1 = readAs<swf::DefineFont>(10, defineFont1());
  EXPECT_EQ(f1.version, 1);
  ASSERT_EQ(f1.glyphs.size(), 2u);
  // Two records: a style change that carries both move and fill, then the line. The end mark is
  // not kept as a record, which is why the second glyph comes out empty.
  ASSERT_EQ(f1.glyphs[0].size(), 2u);
  EXPECT_EQ(f1.glyphs[0][0].moveX, 1);
  EXPECT_EQ(f1.glyphs[0][0].moveY, 2);
  EXPECT_EQ(f1.glyphs[0][0].fill0, 1u);
  EXPECT_EQ(f1.glyphs[0][1].deltaX, 2);
  EXPECT_EQ(f1.glyphs[0][1].deltaY, 3);
  EXPECT_TRUE(f1.glyphs[1].empty());

  struct Case {
    const char* name;
    std::uint16_t code;
    std::uint8_t flags;
    bool wideCodes;
  };
  // The flags are 0x80 layout, 0x08 wide offsets, 0x04 wide codes, 0x02 italic and 0x01 bold.
  // wideCodes must agree with 0x04, since the builder writes the codes by the bool and not by the
  // flag.
  const Case cases[] = {
      {"DefineFont2, narrow", 48, 0x81, false},
      {"DefineFont2, wide offsets and codes", 48, 0x8D, true},
      {"DefineFont3, wide codes", 75, 0x87, true},
      // Real files carry DefineFont3 with the flag clear and one-byte codes.
      {"DefineFont3, the wide-codes flag clear", 75, 0x83, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = readAs<swf::DefineFont>(c.code, defineFont23(c.flags, c.wideCodes));
    EXPECT_EQ(f.version, c.code == 48 ? 2 : 3);
    EXPECT_EQ(f.id, 2);
    EXPECT_EQ(f.name, "Abc");
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.italic, (c.flags & 0x02) != 0);
    EXPECT_EQ(f.languageCode, 1);
    ASSERT_EQ(f.glyphs.size(), 2u);
    EXPECT_EQ(f.glyphs[0].size(), 2u);
    EXPECT_TRUE(f.glyphs[1].empty());
    EXPECT_EQ(f.codes, (std::vector<std::uint16_t>{'A', 'B'}));
    ASSERT_TRUE(f.layout.has_value());
    EXPECT_EQ(f.layout->ascent, 800);
    EXPECT_EQ(f.layout->descent, 200);
    EXPECT_EQ(f.layout->leading, -5);
    EXPECT_EQ(f.layout->advances, (std::vector<std::int16_t>{500, 600}));
    EXPECT_EQ(f.layout->bounds.size(), 2u);
    ASSERT_EQ(f.layout->kerning.size(), 1u);
    EXPECT_EQ(f.layout->kerning[0].code1, 'A');
    EXPECT_EQ(f.layout->kerning[0].code2, 'B');
    EXPECT_EQ(f.layout->kerning[0].adjustment, -40);
  }
  // With no glyphs the body may stop after the count, without even a code table offset. This name
  // has no closing zero byte, and none is needed, as its length is stored.
  auto empty = readAs<swf::DefineFont>(48, concat({le16(1), {0, 0, 3, 'a', 'b', 'c'}, le16(0)}));
  EXPECT_EQ(empty.name, "abc");
  EXPECT_TRUE(empty.glyphs.empty());

  // No count is stored: the codes fill the rest of the tag, one byte each here and two with flag
  // 0x01, as in the next body. In 0x06 italic is 0x04 and bold 0x02, unlike the bits of
  // DefineFont2.
  auto info = readAs<swf::DefineFontInfo>(13, concat({le16(1), {7}, {'V', 'e', 'r', 'd', 'a', 'n', 'a'}, {0x06}, {'a', 'b'}}));
  EXPECT_EQ(info.version, 1);
  EXPECT_EQ(info.name, "Verdana");
  EXPECT_TRUE(info.italic);
  EXPECT_TRUE(info.bold);
  EXPECT_FALSE(info.wideCodes);
  EXPECT_EQ(info.codes, (std::vector<std::uint16_t>{'a', 'b'}));
  auto info2 = readAs<swf::DefineFontInfo>(62, concat({le16(1), {3, 'A', 'r', 'i'}, {0x01, 2}, le16(0x0416), le16('b')}));
  EXPECT_EQ(info2.version, 2);
  EXPECT_EQ(info2.languageCode, 2);
  EXPECT_EQ(info2.codes, (std::vector<std::uint16_t>{0x0416, 'b'}));

  // The thickness sits in the top two bits, 0x40 >> 6 = 1. The four 16-bit numbers are half
  // floats: 0x3C00 is 1.0, 0x3800 is 0.5 and 0xC000 is -2.0.
  auto zones = readAs<swf::DefineFontAlignZones>(
      73, concat({le16(2), {0x40}, {2}, le16(0x3C00), le16(0x3800), le16(0xC000), le16(0x0001), {0x03}}));
  EXPECT_EQ(zones.fontId, 2);
  EXPECT_EQ(zones.thickness, 1);
  ASSERT_EQ(zones.zones.size(), 1u);
  ASSERT_EQ(zones.zones[0].data.size(), 2u);
  EXPECT_DOUBLE_EQ(zones.zones[0].data[0].first, 1.0);
  EXPECT_DOUBLE_EQ(zones.zones[0].data[0].second, 0.5);
  EXPECT_DOUBLE_EQ(zones.zones[0].data[1].first, -2.0);
  EXPECT_DOUBLE_EQ(zones.zones[0].data[1].second, 1.0 / 16777216.0);  // the smallest subnormal
  EXPECT_TRUE(zones.zones[0].maskX);
  EXPECT_TRUE(zones.zones[0].maskY);

  auto name = readAs<swf::DefineFontName>(88, concat({le16(2), text("Dummy"), text("(c)")}));
  EXPECT_EQ(name.fontId, 2);
  EXPECT_EQ(name.name, "Dummy");
  EXPECT_EQ(name.copyright, "(c)");
}

TEST(Characters, TextTags) {
  auto t = readAs<swf::DefineText>(11, defineText1());
  EXPECT_EQ(t.version, 1);
  EXPECT_EQ(t.id, 9);
  ASSERT_EQ(t.records.size(), 2u);
  const auto& r = t.records[0];
  EXPECT_EQ(r.fontId, 1);
  // DefineText stores three colour bytes, so alpha is filled in as 255; the DefineText2 body
  // further down stores the fourth.
  EXPECT_EQ(r.color, (swf::Rgba{1, 2, 3, 255}));
  EXPECT_EQ(r.xOffset, 10);
  EXPECT_EQ(r.yOffset, -20);
  EXPECT_EQ(r.height, 240);
  ASSERT_EQ(r.glyphs.size(), 2u);
  EXPECT_EQ(r.glyphs[0].index, 3u);
  EXPECT_EQ(r.glyphs[0].advance, 20);
  EXPECT_EQ(r.glyphs[1].index, 5u);
  EXPECT_EQ(r.glyphs[1].advance, -10);
  const auto& r2 = t.records[1];
  // Fields that a record leaves out stay unset and are not copied from the record before, so users
  // of the records must tell absent from zero.
  EXPECT_FALSE(r2.fontId.has_value());
  EXPECT_FALSE(r2.color.has_value());
  EXPECT_FALSE(r2.yOffset.has_value());
  EXPECT_EQ(r2.xOffset, 100);
  ASSERT_EQ(r2.glyphs.size(), 1u);
  EXPECT_EQ(r2.glyphs[0].index, 1u);
  EXPECT_EQ(r2.glyphs[0].advance, 1);

  auto t2 = readAs<swf::DefineText>(33, concat({le16(9), {0x00, 0x00, 4, 8}, {0x84, 1, 2, 3, 4, 0}, {0}}));
  EXPECT_EQ(t2.version, 2);
  ASSERT_EQ(t2.records.size(), 1u);
  EXPECT_EQ(t2.records[0].color, (swf::Rgba{1, 2, 3, 4}));

  auto e = readAs<swf::DefineEditText>(37, editTextFull());
  EXPECT_EQ(e.id, 3);
  EXPECT_TRUE(e.wordWrap && e.multiline && e.password && e.readOnly && e.autoSize && e.noSelect && e.border &&
              e.wasStatic && e.html && e.useOutlines);
  EXPECT_EQ(e.fontId, 1);
  EXPECT_EQ(e.fontClass, "Cls");
  EXPECT_EQ(e.fontHeight, 240);
  EXPECT_EQ(e.color, (swf::Rgba{1, 2, 3, 4}));
  EXPECT_EQ(e.maxLength, 50);
  ASSERT_TRUE(e.layout.has_value());
  EXPECT_EQ(e.layout->align, 2);
  EXPECT_EQ(e.layout->leftMargin, 10);
  EXPECT_EQ(e.layout->rightMargin, 20);
  EXPECT_EQ(e.layout->indent, 5);
  EXPECT_EQ(e.layout->leading, -3);
  EXPECT_EQ(e.variableName, "v");
  EXPECT_EQ(e.initialText, "hi");
  // With both flag bytes clear, the body is bounds, flags and the variable name, which has no flag
  // of its own.
  auto bare = readAs<swf::DefineEditText>(37, concat({le16(4), {0x00, 0x00, 0x00}, text("name")}));
  EXPECT_FALSE(bare.fontId || bare.fontHeight || bare.color || bare.layout || bare.initialText || bare.html);
  EXPECT_EQ(bare.variableName, "name");
}

TEST(Characters, ButtonTags) {
  // This older tag stores no conditions: the bytes after the zero mark are one action list, to
  // which the reader gives the condition OverDownToOverUp.
  auto b1 = readAs<swf::DefineButton>(
      7, concat({le16(3), {0x03}, le16(1), le16(1), {0x00}, {0x0C}, le16(2), le16(2), {0x00}, {0}, {0x07, 0x00}}));
  EXPECT_EQ(b1.version, 1);
  ASSERT_EQ(b1.records.size(), 2u);
  EXPECT_TRUE(b1.records[0].up && b1.records[0].over);
  EXPECT_FALSE(b1.records[0].down || b1.records[0].hitTest);
  EXPECT_TRUE(b1.records[1].down && b1.records[1].hitTest);
  EXPECT_EQ(b1.records[1].characterId, 2);
  ASSERT_EQ(b1.actions.size(), 1u);
  EXPECT_EQ(b1.actions[0].conditions, swf::button_condition::OverDownToOverUp);
  EXPECT_EQ(b1.actions[0].actions, (Bytes{0x07, 0x00}));

  auto b2 = readAs<swf::DefineButton>(34, button2());
  EXPECT_EQ(b2.version, 2);
  EXPECT_TRUE(b2.trackAsMenu);
  ASSERT_EQ(b2.records.size(), 2u);
  EXPECT_TRUE(b2.records[0].up);
  EXPECT_EQ(b2.records[0].depth, 1);
  ASSERT_EQ(b2.records[0].filters.size(), 1u);
  EXPECT_EQ(b2.records[0].filters[0].type, swf::Filter::Type::Blur);
  EXPECT_EQ(b2.records[0].blendMode, swf::blend_mode::Difference);
  EXPECT_FALSE(b2.records[1].blendMode.has_value());
  EXPECT_TRUE(b2.records[1].filters.empty());
  ASSERT_EQ(b2.actions.size(), 2u);
  EXPECT_EQ(b2.actions[0].conditions, swf::button_condition::OverDownToOverUp);
  EXPECT_EQ(b2.actions[0].keyCode, 0);
  EXPECT_EQ(b2.actions[0].actions, (Bytes{0x07, 0x00}));
  EXPECT_EQ(b2.actions[1].conditions, 0);
  EXPECT_EQ(b2.actions[1].keyCode, 3);
  EXPECT_EQ(b2.actions[1].actions, (Bytes{0x00}));

  // Add terms present, multiply terms absent, 6 bits a term: 100000 is 32 - 64 = -32 and 011111 is
  // 31. The 24 bits fill three bytes, so the second transform follows without padding.
  Bytes cxformBits = bitBytes("1 0 0110 100000 011111 000000");
  auto cx = readAs<swf::DefineButtonCxform>(23, concat({le16(3), cxformBits, cxformBits}));
  EXPECT_EQ(cx.buttonId, 3);
  ASSERT_EQ(cx.colorTransforms.size(), 2u);
  EXPECT_EQ(cx.colorTransform.add[0], -32);
  EXPECT_EQ(cx.colorTransforms[1].add[1], 31);

  auto sound = readAs<swf::DefineButtonSound>(17, buttonSound());
  EXPECT_EQ(sound.buttonId, 3);
  EXPECT_EQ(sound.sounds[0].soundId, 0);
  EXPECT_EQ(sound.sounds[1].soundId, 2);
  EXPECT_TRUE(sound.sounds[1].info.syncStop);
  EXPECT_EQ(sound.sounds[1].info.inPoint, 100u);
  EXPECT_FALSE(sound.sounds[1].info.outPoint.has_value());
  EXPECT_EQ(sound.sounds[1].info.loops, 3);
  ASSERT_EQ(sound.sounds[1].info.envelope.size(), 1u);
  EXPECT_EQ(sound.sounds[1].info.envelope[0].left, 32768);
  EXPECT_EQ(sound.sounds[3].soundId, 5);
}

TEST(Characters, ScriptTags) {
  EXPECT_EQ(readAs<swf::DoAction>(12, {0x96, 0x02, 0x00, 0x08, 0x00, 0x00}).actions.size(), 6u);
  auto init = readAs<swf::DoInitAction>(59, concat({le16(2), {0x06, 0x00}}));
  EXPECT_EQ(init.spriteId, 2);
  EXPECT_EQ(init.actions, (Bytes{0x06, 0x00}));
  auto ex = readAs<swf::ExportAssets>(56, concat({le16(2), le16(1), text("a"), le16(2), text("b")}));
  ASSERT_EQ(ex.assets.size(), 2u);
  EXPECT_EQ(ex.assets[1].characterId, 2);
  EXPECT_EQ(ex.assets[1].name, "b");
  auto im = readAs<swf::ImportAssets>(57, concat({text("x.swf"), le16(1), le16(7), text("t")}));
  EXPECT_EQ(im.version, 1);
  EXPECT_EQ(im.url, "x.swf");
  ASSERT_EQ(im.assets.size(), 1u);
  EXPECT_EQ(im.assets[0].characterId, 7);
  // Version 2 has two more bytes between the URL and the asset count; read as the count they would
  // give 1 and shift the rest.
  auto im2 = readAs<swf::ImportAssets>(71, concat({text("y.swf"), {1, 0}, le16(1), le16(8), text("u")}));
  EXPECT_EQ(im2.version, 2);
  ASSERT_EQ(im2.assets.size(), 1u);
  EXPECT_EQ(im2.assets[0].name, "u");
}

// Device fonts: a name and no glyphs. With no codes to read, the code table offset may
// point anywhere, even before itself (0).
TEST(Characters, AFontWithoutGlyphsReadsWhateverItsCodeTableOffset) {
  // With no glyphs the table is this one 16-bit entry, so 2 points right behind it, 0 at the entry
  // itself and 900 past the end of the tag.
  for (std::uint16_t offset : {0, 2, 900}) {
    auto font = readAs<swf::DefineFont>(48, concat({le16(4), {0x00, 1, 5, '_', 's', 'a', 'n', 's'}, le16(0), le16(offset)}));
    EXPECT_EQ(font.name, "_sans") << offset;
    EXPECT_TRUE(font.glyphs.empty());
    EXPECT_TRUE(font.codes.empty());
  }
}

// Fonts made by some tools hold a glyph of one byte: its bit counts, without even the end of
// its shape. That glyph is empty; the rest of the font is read as usual.
TEST(Characters, AGlyphOfOneByteIsEmpty) {
  // 0x10 is a fill width of 1 and a line width of 0 with nothing behind. The builder then puts the
  // code table at 13 + 1 = 14, so codes and kerning are still found.
  auto font = readAs<swf::DefineFont>(48, defineFont23(0x81, false, Bytes{0x10}));
  ASSERT_EQ(font.glyphs.size(), 2u);
  EXPECT_FALSE(font.glyphs[0].empty());
  EXPECT_TRUE(font.glyphs[1].empty());
  EXPECT_EQ(font.codes, (std::vector<std::uint16_t>{'A', 'B'}));
  ASSERT_TRUE(font.layout);
  EXPECT_EQ(font.layout->kerning.size(), 1u);
}

TEST(Characters, DamagedTagsNameTagAndProblem) {
  // In the narrow body the offset table starts at byte 11, after id, flags, language, name and
  // glyph count. Byte 13 is thus the low byte of the second glyph offset and byte 15 that of the
  // code table offset; 0x40 turns either into 64.
  Bytes badOffsets = defineFont23(0x81, false);
  badOffsets[13] = 0x40;  // the second glyph offset far past the code table
  Bytes badCodeTable = defineFont23(0x81, false);
  badCodeTable[15] = 0x40;
  struct Case {
    std::uint16_t code;
    Bytes body;
    std::string message;
  };
  // A bad offset is blamed on the glyph that ends there: glyph 0 runs from 6 to the second offset,
  // 64, past the code table at 15. Counts too large for the bytes left must be reported as such,
  // not as a plain read past the end.
  const Case cases[] = {
      {35, concat({le16(3), le32(100), {1, 2, 3}}), "DefineBitsJPEG3 (tag 35): image data of 100 bytes runs past the tag"},
      {20, concat({le16(5), {7}, le16(1), le16(1)}), "unknown bitmap format 7"},
      {10, concat({le16(1), le16(3), {0}}), "offset table of odd length 3"},
      {10, concat({le16(1), le16(200), le16(0)}), "glyph offsets cannot fit"},
      {48, badOffsets, "glyph 0 has offset 6 outside its place in the tag"},
      {48, badCodeTable, "code table offset"},
      {48, concat({le16(1), {0x80, 0, 0}, le16(300)}), "glyph offsets cannot fit"},
      {62, concat({le16(1), {0, 0x01, 2}, {1, 2, 3}}), "wide code table of odd length"},
      {73, concat({le16(1), {0}, {200}, le32(0)}), "200 alignment zone entries cannot fit"},
      {11, concat({le16(9), {0x00, 0x00, 33, 8}, {0}}), "glyph fields of 33 and 8 bits"},
      {11, concat({le16(9), {0x00, 0x00, 4, 8}, {0x40}}), "text record of unknown type 64"},
      {11, concat({le16(9), {0x00, 0x00, 4, 8}, {0x80, 200, 0, 0, 0}}), "200 glyphs cannot fit"},
      {34, concat({le16(4), {0}, le16(200), {0}}), "action offset 200 is past the tag"},
      {34, concat({le16(4), {0}, le16(3), {0}, le16(2), {0, 0}}), "button action of 2 bytes"},
      {34, concat({le16(4), {0}, le16(3), {0}, le16(90), {0, 0}}), "button action of 90 bytes runs past the tag"},
      {17, concat({le16(3), le16(1), {0x08, 50}, le32(0)}), "50 envelope points cannot fit"},
      {56, concat({le16(100), le16(1), text("a")}), "100 assets cannot fit"},
  };
  for (const auto& c : cases) {
    std::string message = readError(c.code, c.body, 500);
    SCOPED_TRACE(std::string(swf::tagName(c.code)) + ": " + message);
    EXPECT_NE(message.find(std::string(swf::tagName(c.code)) + " (tag " + std::to_string(c.code) + ")"),
              std::string::npos);
    EXPECT_NE(message.find(c.message), std::string::npos);
    // 500 is passed in as the base offset, and the text is a prefix, so a fault at 500 or at 512
    // matches alike.
    EXPECT_NE(message.find("at offset 5"), std::string::npos);
  }
}

// A body cut short anywhere within the part that its fields require fails with
// the tag's name; what follows that part (image data, action bytes) may be cut,
// and a few cuts leave a complete shorter tag.
TEST(Characters, CutBodiesFail) {
  struct Case {
    std::uint16_t code;
    Bytes body;
    std::size_t required;  // every shorter prefix must fail ...
    std::vector<std::size_t> complete = {};  // ... but these
  };
  Bytes font2 = defineFont23(0x81, false);
  // DefineFont may stop at 2, after its id, at 13, before the last glyph, or at 14, inside it. The
  // kerning part left out of the required length takes 2 + 1 + 1 + 2 = 6 bytes with narrow codes
  // and 2 + 2 + 2 + 2 = 8 with wide ones.
  const Case cases[] = {
      {35, concat({le16(3), le32(4), {0xFF, 0xD8, 0xFF, 0xD9}}), 10},
      {90, concat({le16(3), le32(2), le16(0), {0xFF, 0xD9}}), 10},
      {20, concat({le16(5), {3}, le16(10), le16(20), {15}}), 8},
      // A font of no glyphs; a last glyph of no bytes, or of its bit counts alone.
      {10, defineFont1(), defineFont1().size(), {2, defineFont1().size() - kEmptyGlyph.size(), defineFont1().size() - 1}},
      {48, font2, font2.size() - 6},  // the kerning count and pair may be missing
      {75, defineFont23(0x87, true), defineFont23(0x87, true).size() - 8},
      {13, concat({le16(1), {3, 'a', 'b', 'c'}, {0}}), 7},
      {88, concat({le16(2), text("Dummy"), text("(c)")}), 12},
      {11, defineText1(), defineText1().size()},
      {37, editTextFull(), editTextFull().size()},
      {34, button2(), button2().size() - 3, {button2().size() - 5}},  // actions may end without the last mark
      {17, buttonSound(), buttonSound().size()},
      {56, concat({le16(2), le16(1), text("a"), le16(2), text("b")}), 10},
      {71, concat({text("y.swf"), {1, 0}, le16(1), le16(8), text("u")}), 14},
  };
  for (const auto& c : cases) {
    const char* name = swf::tagName(c.code);
    // A body that reads gives an empty message. The whole body has to pass first, so that a later
    // failure is due to the cut.
    ASSERT_EQ(readError(c.code, c.body), "") << name;
    for (std::size_t keep = 0; keep < c.required; ++keep) {
      // The button's last action takes five bytes, so a cut of five leaves the first action whole
      // and the list without its closing size of 0.
      if (std::find(c.complete.begin(), c.complete.end(), keep) != c.complete.end()) continue;
      Bytes cut(c.body.begin(), c.body.begin() + static_cast<std::ptrdiff_t>(keep));
      std::string message = readError(c.code, cut);
      // A cut body that reads after all gives an empty message, in which the tag name is not
      // found, so it fails here as well.
      EXPECT_NE(message.find(std::string(name) + " (tag"), std::string::npos)
          << name << " cut to " << keep << " bytes: \"" << message << "\"";
    }
  }
}
