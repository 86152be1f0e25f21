// PlaceObject3's filters, blend modes and clip actions; morph shapes; the small control tags.
#include <gtest/gtest.h>

#include "fixture_bytes.h"

using namespace fixtures;
using swf::Filter;

namespace {

// Each field has nine bits and they hold 0, 200, 0, 100, in the order left, right, top, bottom.
// The fields are signed, so 200 needs its leading 0: the eight bits 11001000 alone would read as
// -56. The whole is 41 bits, so its last byte is partly padding.
const Bytes kRect200x100 = bitBytes("01001 000000000 011001000 000000000 001100100");

// A PlaceObject3 that moves depth 1 and carries only the given filter list.
Bytes withFilters(const Bytes& list) { return concat({{0x01, 0x01, 0x01, 0x00}, list}); }

// After the type come colour, blur X and Y, angle, distance, strength and a flag byte. 0x61 is 011
// 00001: inner off, knockout on, composite source on, and one pass in the low five bits.
Bytes dropShadow() {
  return concat({{0}, {0xAA, 0xBB, 0xCC, 0xDD}, fixed16(4), fixed16(3), fixed16(0.75), fixed16(4), fixed8(1), {0x61}});
}
// The pass count sits in the top five bits here, not the low ones: 0x18 is 00011 000, so three
// passes.
Bytes blur() { return concat({{1}, fixed16(2.5), fixed16(4), {0x18}}); }
// A glow has no angle or distance, so strength follows the blur directly. 0xA2 is 101 00010: inner
// on, knockout off, composite source on, two passes.
Bytes glow() { return concat({{2}, {0x11, 0x22, 0x33, 0x44}, fixed16(1), fixed16(1.5), fixed8(2), {0xA2}}); }
// 0xB1 is 1011 0001: inner on, knockout off, composite source on, on-top on. The on-top bit leaves
// only four bits for the passes, here 1. The two colours differ in every byte, so swapping them on
// reading cannot go unnoticed.
Bytes bevel() {
  // The highlight colour comes first in real files, then the shadow colour.
  return concat({{3}, {0xFF, 0xFF, 0xFF, 0xFE}, {0, 0, 0, 0xFF}, fixed16(5), fixed16(6), fixed16(-0.5), fixed16(2),
                 fixed8(1.5), {0xB1}});
}
// The byte after the type is the number of colours. All colours come first and then all ratios, so
// a reader has to pair them by index. 0x22 is 0010 0010: composite source on, two passes in the
// low four bits.
Bytes gradientGlow() {
  return concat({{4, 2}, {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80}, {0x00, 0xFF}, fixed16(3), fixed16(3), fixed16(0),
                 fixed16(0), fixed8(1), {0x22}});
}
// A matrix of 3 x 1, then divisor 2, bias 0.5 and the three cells 1, -1, 0. The sides differ so
// that mixing up width and height shows. In the flag byte 0x02 the clamp bit is set and the lowest
// bit, preserve alpha, is clear.
Bytes convolution() {
  return concat({{5, 3, 1}, f32(2), f32(0.5), f32(1), f32(-1), f32(0), {1, 2, 3, 4}, {0x02}});
}
// Four rows of five floats with no count and no flag byte. Every sixth index (0, 6, 12, 18) is the
// diagonal, and index 4 is the fifth column of the first row, where 0.25 breaks the symmetry.
Bytes colorMatrix() {
  Bytes out = {6};
  for (int i = 0; i < 20; ++i) {
    Bytes v = f32(i % 6 == 0 ? 1.0f : i == 4 ? 0.25f : 0.0f);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}
// Three colours, then three ratios, laid out as in the gradient glow. 0xE3 is 1110 0011: inner,
// knockout and composite source on, on-top off, three passes.
Bytes gradientBevel() {
  return concat({{7, 3}, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {0, 128, 255}, fixed16(1), fixed16(2), fixed16(1),
                 fixed16(3), fixed8(0.5), {0xE3}});
}

// PlaceObject3 with every optional part: character 7 at depth 3, a name, two
// filters, blend mode, cache, visibility, background colour and two clip actions.
Bytes fullPlaceObject3() {
  // The parts must stay in this order, since only the two flag bytes tell a reader which ones are
  // present. A clip action's length counts the key code too: the key press declares 2 bytes, of
  // which 0x41 is the key and one byte is left as actions.
  return concat({
      {0xA6, 0x67},  // clip actions, name, matrix, character; opaque background, visible, cache, blend, filters
      le16(3), le16(7), {0x00},   // depth, character, identity matrix
      text("n"),                  // name
      {2}, blur(), glow(),        // filters
      {0x03, 0x01, 0x00},         // multiply, cached, invisible
      {0x10, 0x20, 0x30, 0x40},   // background
      {0x00, 0x00}, {0x02, 0x00, 0x02, 0x00},                       // all events: enter frame, key press
      {0x02, 0x00, 0x00, 0x00}, le32(3), {0x07, 0x06, 0x00},        // enter frame: 3 bytes
      {0x00, 0x00, 0x02, 0x00}, le32(2), {0x41, 0x00},              // key press 'A': 1 byte
      {0x00, 0x00, 0x00, 0x00},                                     // end
  });
}

// Start edges: move to 10,20 with fill 1 and line 1, one line by 100,0.
const Bytes kStartEdges = bitBytes(
    "0001 0001  0 0 1 0 1 1  00111 0001010 0010100  1 1"
    "1 1 0110 1 01100100 00000000  000000");
// End edges: move to 12,20, one line by 80,10.
const Bytes kEndEdges = bitBytes(
    "0001 0001  0 0 0 0 0 1  00111 0001100 0010100"
    "1 1 0110 1 01010000 00001010  000000");

Bytes morph1() {
  // Each colour is a pair, start state first and end state second; the line widths below follow
  // the same scheme.
  Bytes fills = {1, 0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80};
  Bytes lines = concat({{1}, le16(20), le16(40), {0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF}});
  // The offset counts from just after its own four bytes to the end edges, so it spans fills,
  // lines and start edges: 10 + 13 + 8 = 31. Any change to those parts has to go through this sum.
  auto offset = static_cast<std::uint32_t>(fills.size() + lines.size() + kStartEdges.size());
  return concat({le16(1), kRect200x100, kRect200x100, le32(offset), fills, lines, kStartEdges, kEndEdges});
}

Bytes morph2() {
  // Type 0x13 is the focal gradient, followed by a start and an end matrix of one zero byte each.
  // 0x52 is 01 01 0010: spread mode 1, interpolation mode 1, two stops. Each stop holds start
  // ratio, start colour, end ratio, end colour, and the two focal points close the style.
  Bytes fills = concat({{1, 0x13, 0x00, 0x00, 0x52},
                        {0x00, 0xFF, 0, 0, 0xFF, 0x10, 0, 0xFF, 0, 0xFF},
                        {0xFF, 0, 0, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0xFF},
                        fixed8(0.5), fixed8(-0.25)});
  // 0xAD is 10 10 1 1 0 1: start cap 2, join 2, has a fill, no horizontal scaling, vertical
  // scaling kept, pixel hinting. 0x05 sets no-close and end cap 1. Join 2 is what makes the miter
  // limit follow, and the fill bit puts a solid fill style (type 0, two colours) where plain line
  // colours would stand.
  Bytes lines = concat({{1}, le16(10), le16(30), {0xAD, 0x05}, fixed8(2.5), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
  auto offset = static_cast<std::uint32_t>(fills.size() + lines.size() + kStartEdges.size());
  // This version has two more rectangles, the edge bounds, and a flag byte before the offset. The
  // offset still counts from its own end, so neither enters the sum.
  return concat({le16(2), kRect200x100, kRect200x100, kRect200x100, kRect200x100, {0x01}, le32(offset), fills, lines,
                 kStartEdges, kEndEdges});
}

}  // namespace

TEST(Display, PlaceObject3WithEverything) {
  auto p = readAs<swf::PlaceObject>(70, fullPlaceObject3());
  EXPECT_EQ(p.version, 3);
  EXPECT_EQ(p.depth, 3);
  EXPECT_EQ(p.characterId, 7);
  EXPECT_EQ(p.name, "n");
  // The sizes are asserted, not just expected, because the lines below index into the list and a
  // shorter one would be read out of bounds.
  ASSERT_EQ(p.filters.size(), 2u);
  EXPECT_EQ(p.filters[0].type, Filter::Type::Blur);
  EXPECT_EQ(p.filters[1].type, Filter::Type::Glow);
  EXPECT_EQ(p.blendMode, swf::blend_mode::Multiply);
  EXPECT_EQ(p.cacheAsBitmap, 1);
  EXPECT_EQ(p.visible, false);
  // The outer parentheses are needed: braces do not shield commas from the preprocessor, which
  // would split the value into several macro arguments.
  EXPECT_EQ(p.backgroundColor, (swf::Rgba{0x10, 0x20, 0x30, 0x40}));
  EXPECT_TRUE(p.hasClipActions);
  // This mask is a field of its own in the file, ahead of the actions: 02 00 02 00 read
  // little-endian is 0x00020002, the bits of both handlers together.
  EXPECT_EQ(p.allClipEvents, swf::clip_event::EnterFrame | swf::clip_event::KeyPress);
  ASSERT_EQ(p.clipActions.size(), 2u);
  EXPECT_EQ(p.clipActions[0].events, swf::clip_event::EnterFrame);
  EXPECT_EQ(p.clipActions[0].actions, (Bytes{0x07, 0x06, 0x00}));
  EXPECT_EQ(p.clipActions[1].events, swf::clip_event::KeyPress);
  EXPECT_EQ(p.clipActions[1].keyCode, 0x41);
  EXPECT_EQ(p.clipActions[1].actions, (Bytes{0x00}));
}

TEST(Display, EveryFilterKind) {
  // One filter's bytes with the values they should decode to; the name appears in the trace of a
  // failure.
  struct Case {
    const char* name;
    Bytes bytes;
    Filter expected;
  };
  // Fields that a case does not set keep Filter's own defaults, and the loop compares them as
  // well. A reader that writes to a field foreign to the filter type therefore fails too.
  auto make = [](Filter::Type type, auto&& fill) {
    Filter f;
    f.type = type;
    fill(f);
    return f;
  };
  const Case cases[] = {
      {"drop shadow", dropShadow(), make(Filter::Type::DropShadow, [](Filter& f) {
         f.color = {0xAA, 0xBB, 0xCC, 0xDD};
         f.blurX = 4, f.blurY = 3, f.angle = 0.75, f.distance = 4, f.strength = 1;
         f.inner = false, f.knockout = true, f.compositeSource = true, f.passes = 1;
       })},
      {"blur", blur(), make(Filter::Type::Blur, [](Filter& f) { f.blurX = 2.5, f.blurY = 4, f.passes = 3; })},
      {"glow", glow(), make(Filter::Type::Glow, [](Filter& f) {
         f.color = {0x11, 0x22, 0x33, 0x44};
         f.blurX = 1, f.blurY = 1.5, f.strength = 2, f.inner = true, f.compositeSource = true, f.passes = 2;
       })},
      {"bevel", bevel(), make(Filter::Type::Bevel, [](Filter& f) {
         // The expected colour is the second one in the bytes and the highlight is the first.
         f.color = {0, 0, 0, 0xFF}, f.highlight = {0xFF, 0xFF, 0xFF, 0xFE};
         f.blurX = 5, f.blurY = 6, f.angle = -0.5, f.distance = 2, f.strength = 1.5;
         f.inner = true, f.knockout = false, f.compositeSource = true, f.onTop = true, f.passes = 1;
       })},
      {"gradient glow", gradientGlow(), make(Filter::Type::GradientGlow, [](Filter& f) {
         f.gradient = {{0, {0xFF, 0, 0, 0xFF}}, {255, {0, 0, 0xFF, 0x80}}};
         f.blurX = 3, f.blurY = 3, f.angle = 0, f.distance = 0, f.strength = 1;
         f.compositeSource = true, f.passes = 2;
       })},
      {"convolution", convolution(), make(Filter::Type::Convolution, [](Filter& f) {
         f.matrixX = 3, f.matrixY = 1, f.divisor = 2, f.bias = 0.5, f.matrix = {1, -1, 0};
         f.defaultColor = {1, 2, 3, 4}, f.clamp = true, f.preserveAlpha = false;
       })},
      {"colour matrix", colorMatrix(), make(Filter::Type::ColorMatrix, [](Filter& f) {
         f.matrix.assign(20, 0.0f);
         f.matrix[0] = f.matrix[6] = f.matrix[12] = f.matrix[18] = 1;
         f.matrix[4] = 0.25f;
       })},
      {"gradient bevel", gradientBevel(), make(Filter::Type::GradientBevel, [](Filter& f) {
         f.gradient = {{0, {1, 1, 1, 1}}, {128, {2, 2, 2, 2}}, {255, {3, 3, 3, 3}}};
         f.blurX = 1, f.blurY = 2, f.angle = 1, f.distance = 3, f.strength = 0.5;
         f.inner = true, f.knockout = true, f.compositeSource = true, f.onTop = false, f.passes = 3;
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count byte 1 precedes the filter, so each kind is first read alone. That way a failure
    // points at one decoder before the combined list is tried.
    auto p = readAs<swf::PlaceObject>(70, withFilters(concat({{1}, c.bytes})));
    ASSERT_EQ(p.filters.size(), 1u);
    const Filter& f = p.filters[0];
    const Filter& e = c.expected;
    EXPECT_EQ(f.type, e.type);
    // The test values are exact in fixed point, so no tolerance is needed: 0.75 is 49152 / 65536
    // and 1.5 is 384 / 256.
    EXPECT_DOUBLE_EQ(f.blurX, e.blurX);
    EXPECT_DOUBLE_EQ(f.blurY, e.blurY);
    EXPECT_DOUBLE_EQ(f.angle, e.angle);
    EXPECT_DOUBLE_EQ(f.distance, e.distance);
    EXPECT_DOUBLE_EQ(f.strength, e.strength);
    EXPECT_EQ(f.passes, e.passes);
    EXPECT_EQ(f.inner, e.inner);
    EXPECT_EQ(f.knockout, e.knockout);
    EXPECT_EQ(f.compositeSource, e.compositeSource);
    EXPECT_EQ(f.onTop, e.onTop);
    EXPECT_EQ(f.color, e.color);
    EXPECT_EQ(f.highlight, e.highlight);
    // Equal sizes are asserted first because the loop uses one index for both lists.
    ASSERT_EQ(f.gradient.size(), e.gradient.size());
    for (std::size_t i = 0; i < f.gradient.size(); ++i) {
      EXPECT_EQ(f.gradient[i].ratio, e.gradient[i].ratio);
      EXPECT_EQ(f.gradient[i].color, e.gradient[i].color);
    }
    EXPECT_EQ(f.matrix, e.matrix);
    EXPECT_EQ(f.matrixX, e.matrixX);
    EXPECT_EQ(f.matrixY, e.matrixY);
    EXPECT_EQ(f.divisor, e.divisor);
    EXPECT_EQ(f.bias, e.bias);
    EXPECT_EQ(f.defaultColor, e.defaultColor);
    EXPECT_EQ(f.clamp, e.clamp);
    EXPECT_EQ(f.preserveAlpha, e.preserveAlpha);
  }
  // All eight in one list, each starting where the one before ended.
  auto all = readAs<swf::PlaceObject>(70, withFilters(concat({{8}, dropShadow(), blur(), glow(), bevel(), gradientGlow(),
                                                               convolution(), colorMatrix(), gradientBevel()})));
  ASSERT_EQ(all.filters.size(), 8u);
  // The list is built in type order, 0 to 7, so position and type code match. A decoder that
  // consumed one byte too few or too many would shift the next type byte and break this.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(all.filters[i].type), i);
}

TEST(Display, ClipEventMasksFollowTheMovieVersion) {
  // Version 5: two bytes per mask. Unload and a key-up handler.
  Bytes v5 = concat({{0x82}, le16(1), le16(2), {0, 0}, {0x84, 0x00},
                     {0x04, 0x00}, le32(1), {0x00},
                     {0x80, 0x00}, le32(2), {0x07, 0x00},
                     {0x00, 0x00}});
  // Version 5 takes 84 00 as the whole mask, key up 0x80 plus unload 0x04. With four-byte masks
  // the same data gives 84 00 04 00 as the mask, 01 00 00 00 as the first events, and 00 80 00 02
  // as a length of 33,587,200 bytes, which is why the version 6 read below has to fail.
  auto p = readAs<swf::PlaceObject>(26, v5, 5);
  EXPECT_EQ(p.allClipEvents, swf::clip_event::KeyUp | swf::clip_event::Unload);
  ASSERT_EQ(p.clipActions.size(), 2u);
  EXPECT_EQ(p.clipActions[0].events, swf::clip_event::Unload);
  EXPECT_EQ(p.clipActions[1].actions, (Bytes{0x07, 0x00}));
  // The same bytes read as a version 6 movie run out of data.
  EXPECT_NE(readError(26, v5, 0, 6), "");
}

TEST(Display, DamagedPlaceObjectsNameTagAndOffset) {
  struct Case {
    const char* name;
    std::uint16_t code;
    Bytes body;
    std::string message;
  };
  // Offsets in the messages are positions in the body plus the 1000 passed to readError. In the
  // first case 19 bytes are read up to and including the length field, giving 1019; the unknown
  // filter type is the sixth byte, giving 1006. The oversized lists declare far more than is
  // there: 200 x 200 floats need 160,000 bytes.
  const Case cases[] = {
      {"clip action longer than the tag", 26,
       concat({{0x82}, le16(1), le16(2), {0, 0}, le32(1), le32(1), le32(16), {0, 0, 0}}),
       "PlaceObject2 (tag 26): clip action of 16 bytes runs past the tag (3 left) at offset 1019"},
      {"key press without a key", 26, concat({{0x82}, le16(1), le16(2), {0, 0}, {0, 0, 2, 0}, {0, 0, 2, 0}, le32(0), le32(0)}),
       "key press clip action without its key code"},
      {"unknown filter", 70, withFilters({1, 9}), "PlaceObject3 (tag 70): unknown filter type 9 at offset 1006"},
      {"convolution larger than the tag", 70, withFilters(concat({{1, 5, 200, 200}, f32(1), f32(0), {0, 0, 0, 0}})),
       "convolution matrix of 200 x 200 runs past the tag"},
      {"gradient glow larger than the tag", 70, withFilters({1, 4, 60, 0, 0}), "gradient filter with 60 colours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = readError(c.code, c.body, 1000);
    // Only a part of the message has to match, so wording around it may change freely; the
    // streamed text shows the real message on failure.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(Display, MorphShape) {
  auto m = readAs<swf::DefineMorphShape>(46, morph1());
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.id, 1);
  EXPECT_EQ(m.startBounds, (swf::Rect{0, 200, 0, 100}));
  EXPECT_EQ(m.endBounds, (swf::Rect{0, 200, 0, 100}));
  ASSERT_EQ(m.fills.size(), 1u);
  EXPECT_EQ(m.fills[0].kind, swf::FillStyle::Kind::Solid);
  EXPECT_EQ(m.fills[0].startColor, (swf::Rgba{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(m.fills[0].endColor, (swf::Rgba{0, 0, 0xFF, 0x80}));
  ASSERT_EQ(m.lines.size(), 1u);
  EXPECT_EQ(m.lines[0].startWidth, 20);
  EXPECT_EQ(m.lines[0].endWidth, 40);
  EXPECT_EQ(m.lines[0].startColor, (swf::Rgba{0, 0xFF, 0, 0xFF}));
  EXPECT_EQ(m.lines[0].endColor, (swf::Rgba{0, 0, 0, 0xFF}));
  // Two entries: the move with its style changes, and the line. The closing end record is not kept
  // as an edge.
  ASSERT_EQ(m.startEdges.size(), 2u);
  EXPECT_EQ(m.startEdges[0].moveX, 10);
  EXPECT_EQ(m.startEdges[0].fill0, 1u);
  EXPECT_EQ(m.startEdges[0].line, 1u);
  EXPECT_EQ(m.startEdges[1].deltaX, 100);
  ASSERT_EQ(m.endEdges.size(), 2u);
  EXPECT_EQ(m.endEdges[0].moveX, 12);
  // End edges carry no styles, and the field must be absent rather than 0, which would be a style
  // index read from the file.
  EXPECT_FALSE(m.endEdges[0].fill0.has_value());
  EXPECT_EQ(m.endEdges[1].deltaX, 80);
  EXPECT_EQ(m.endEdges[1].deltaY, 10);
}

TEST(Display, MorphShape2WithFocalGradientAndFilledLine) {
  auto m = readAs<swf::DefineMorphShape>(84, morph2());
  EXPECT_EQ(m.version, 2);
  // The edge bounds exist only in version 2 and are separate from the shape bounds checked in the
  // other test.
  EXPECT_EQ(m.startEdgeBounds, (swf::Rect{0, 200, 0, 100}));
  EXPECT_TRUE(m.usesScalingStrokes);
  EXPECT_FALSE(m.usesNonScalingStrokes);
  ASSERT_EQ(m.fills.size(), 1u);
  const auto& f = m.fills[0];
  EXPECT_EQ(f.kind, swf::FillStyle::Kind::FocalGradient);
  EXPECT_EQ(f.spreadMode, 1);
  EXPECT_EQ(f.interpolationMode, 1);
  ASSERT_EQ(f.stops.size(), 2u);
  EXPECT_EQ(f.stops[0].startRatio, 0);
  EXPECT_EQ(f.stops[0].endRatio, 0x10);
  EXPECT_EQ(f.stops[0].endColor, (swf::Rgba{0, 0xFF, 0, 0xFF}));
  EXPECT_EQ(f.stops[1].startRatio, 0xFF);
  EXPECT_EQ(f.stops[1].endRatio, 0xF0);
  EXPECT_DOUBLE_EQ(f.startFocalPoint, 0.5);
  EXPECT_DOUBLE_EQ(f.endFocalPoint, -0.25);
  ASSERT_EQ(m.lines.size(), 1u);
  const auto& l = m.lines[0];
  EXPECT_EQ(l.startWidth, 10);
  EXPECT_EQ(l.endWidth, 30);
  EXPECT_EQ(l.startCap, 2);
  EXPECT_EQ(l.join, 2);
  EXPECT_TRUE(l.noHScale);
  EXPECT_FALSE(l.noVScale);
  EXPECT_TRUE(l.pixelHinting);
  EXPECT_TRUE(l.noClose);
  EXPECT_EQ(l.endCap, 1);
  EXPECT_DOUBLE_EQ(l.miterLimit, 2.5);
  // Asserted because the next lines dereference the optional.
  ASSERT_TRUE(l.fill.has_value());
  EXPECT_EQ(l.fill->startColor, (swf::Rgba{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(l.fill->endColor, (swf::Rgba{0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(m.startEdges.size(), 2u);
  EXPECT_EQ(m.endEdges.size(), 2u);
}

TEST(Display, DamagedMorphShapes) {
  Bytes shortOffset = morph1();
  // The index skips the 2-byte id and both rectangles and lands on the lowest byte of the offset,
  // turning 31 into 3.
  shortOffset[2 + 2 * kRect200x100.size()] = 3;  // the end edges would start inside the styles
  Bytes longOffset = morph1();
  // Two bytes further is the third byte of the little-endian offset, so a 1 there adds 1 << 16.
  longOffset[2 + 2 * kRect200x100.size() + 2] = 1;  // 65536 more bytes
  Bytes badFill = morph1();
  // Past the four offset bytes comes the fill count at +4 and the first fill's type at +5. 0x20 is
  // the 32 in the expected message.
  badFill[2 + 2 * kRect200x100.size() + 5] = 0x20;
  struct Case {
    const char* name;
    Bytes body;
    std::string message;
  };
  const Case cases[] = {
      {"offset inside the styles", shortOffset, "start edges run past the offset"},
      {"offset past the tag", longOffset, "past the tag"},
      {"unknown fill type", badFill, "unknown morph fill style type 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = readError(46, c.body);
    EXPECT_NE(message.find("DefineMorphShape (tag 46)"), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(Display, ControlTags) {
  // The anchor flag is an optional byte after the name: without it the label is plain, with a 1 it
  // is an anchor.
  auto label = readAs<swf::FrameLabel>(43, text("intro"));
  EXPECT_EQ(label.name, "intro");
  EXPECT_FALSE(label.anchor);
  auto anchor = readAs<swf::FrameLabel>(43, concat({text("top"), {1}}));
  EXPECT_EQ(anchor.name, "top");
  EXPECT_TRUE(anchor.anchor);

  // 0x19 is 0001 1001: metadata 0x10, ActionScript 3 0x08, network 0x01.
  auto attributes = readAs<swf::FileAttributes>(69, {0x19, 0, 0, 0});
  EXPECT_TRUE(attributes.hasMetadata);
  EXPECT_TRUE(attributes.actionScript3);
  EXPECT_TRUE(attributes.useNetwork);
  EXPECT_FALSE(attributes.useGpu);
  EXPECT_FALSE(attributes.useDirectBlit);
  // A body of a single byte is accepted as well. 0x60 sets just the GPU and direct blit bits.
  auto gpu = readAs<swf::FileAttributes>(69, {0x60});
  EXPECT_TRUE(gpu.useGpu);
  EXPECT_TRUE(gpu.useDirectBlit);
  EXPECT_FALSE(gpu.actionScript3);

  auto grid = readAs<swf::DefineScalingGrid>(78, concat({le16(5), kRect200x100}));
  EXPECT_EQ(grid.characterId, 5);
  EXPECT_EQ(grid.splitter, (swf::Rect{0, 200, 0, 100}));

  // Counts, offsets and frames are variable-length numbers, seven bits per byte with the lowest
  // first and the top bit meaning that more follows. AC 02 is 44 + 2 * 128 = 300, and C8 01 is 72
  // + 128 = 200.
  auto scenes = readAs<swf::DefineSceneAndFrameLabelData>(
      86, concat({{2, 0}, text("Scene 1"), {0xAC, 0x02}, text("Two"), {2, 0}, text("a"), {0xC8, 0x01}, text("b")}));
  ASSERT_EQ(scenes.scenes.size(), 2u);
  EXPECT_EQ(scenes.scenes[0].name, "Scene 1");
  EXPECT_EQ(scenes.scenes[1].frameOffset, 300u);
  ASSERT_EQ(scenes.labels.size(), 2u);
  EXPECT_EQ(scenes.labels[0].name, "a");
  EXPECT_EQ(scenes.labels[1].frame, 200u);
  EXPECT_EQ(scenes.labels[1].name, "b");

  // Three limits on the scene count. 127 scenes cannot come from the 3 bytes left; a fifth byte of
  // 0x10 would set bit 32; and FF FF FF FF 0F is the largest 32-bit value, which decodes properly
  // and must then be turned down by the check against the remaining data.
  EXPECT_NE(readError(86, {0x7F, 0, 'a', 0}).find("127 scenes cannot fit"), std::string::npos);
  EXPECT_NE(readError(86, {0x80, 0x80, 0x80, 0x80, 0x10}).find("does not fit 32 bits"), std::string::npos);
  EXPECT_NE(readError(86, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}).find("scenes cannot fit"), std::string::npos);
}

// A body cut anywhere before its end is an error that names the tag, never a
// read past the data or a silent half result.
TEST(Display, CutBodiesFail) {
  struct Case {
    const char* name;
    std::uint16_t code;
    Bytes body;
  };
  // Only bodies that need their every byte belong here. A label with its anchor byte would not do,
  // since it still reads when that byte is cut off.
  const Case cases[] = {
      {"PlaceObject3", 70, fullPlaceObject3()},
      {"PlaceObject3", 70, withFilters(concat({{8}, dropShadow(), blur(), glow(), bevel(), gradientGlow(), convolution(),
                                                 colorMatrix(), gradientBevel()}))},
      {"DefineMorphShape", 46, morph1()},
      {"DefineMorphShape2", 84, morph2()},
      {"DefineScalingGrid", 78, concat({le16(5), kRect200x100})},
      {"DefineSceneAndFrameLabelData", 86, concat({{1, 0}, text("S"), {1, 3}, text("x")})},
  };
  for (const auto& c : cases) {
    // The whole body has to read first, otherwise an error unrelated to the cut would satisfy the
    // loop below.
    ASSERT_EQ(readError(c.code, c.body), "") << c.name;
    for (std::size_t keep = 0; keep < c.body.size(); ++keep) {
      // A separate, shorter vector, so the removed bytes are not sitting right behind the data.
      Bytes cut(c.body.begin(), c.body.begin() + static_cast<std::ptrdiff_t>(keep));
      std::string message = readError(c.code, cut);
      // The " (tag" suffix keeps a message about DefineMorphShape2 from passing as one about
      // DefineMorphShape.
      EXPECT_NE(message.find(std::string(c.name) + " (tag"), std::string::npos)
          << c.name << " cut to " << keep << " bytes: \"" << message << "\"";
    }
  }
}
