/*
 * Checks how SWF tags are decoded, mostly by packing a tag body by hand, passing it to
 * swf::readTagBody and comparing the resulting fields. The helpers read and errorOf cover the two
 * outcomes, a tag of the expected type or the text of a ReadError. Tests of raw bytes, movie-wide
 * limits and sprites build a whole movie with demo::MovieWriter and go through swf::readMovie
 * instead. One hand-written shape serves the record test, the outline test and, with its end cut
 * off, an error test. Bit strings are spaced by field, so they can be read against the expected
 * values.
 */
#include <gtest/gtest.h>

#include "player/shape.h"
#include "swf/bit_reader.h"
#include "swf/bits.h"
#include "swf/error.h"
#include "swf/tags.h"
#include "swf_writer.h"

using fixtures::bitBytes;
using fixtures::concat;
using Type = swf::ShapeRecord::Type;

namespace {

// A wrong type is first reported with its tag code, then std::get throws and ends the test, so
// callers never see fields of another tag.
template <typename T>
T read(std::uint16_t code, const std::vector<std::uint8_t>& body) {
  swf::TagBody parsed = swf::readTagBody(code, body, 0);
  EXPECT_TRUE(std::holds_alternative<T>(parsed)) << "tag " << code;
  return std::get<T>(parsed);
}

// Returns an empty string when nothing is thrown. Searching that for a message finds nothing, so a
// missing error fails the caller's check too.
std::string errorOf(std::uint16_t code, const std::vector<std::uint8_t>& body, std::size_t offset = 0) {
  try {
    swf::readTagBody(code, body, offset);
  } catch (const swf::ReadError& e) {
    return e.what();
  }
  return "";
}

// DefineShape: a red triangle-like outline with a blue 1-pixel line, written by hand.
std::vector<std::uint8_t> smallShape() {
  // Each signed field is as wide as the count before it says: 01001 gives the bounds 9 bits each.
  // Edges store their width minus 2, so 0111 means 9 bits and 0101 means 7, where 1001110 is 78 -
  // 128 = -50. The path goes 20,40 to 120,90 to 120,40 and curves back to 20,40; the outline test
  // needs it closed.
  return concat({
      {0x01, 0x00},                                                           // id 1
      bitBytes("01001 000000000 011001000 000000000 001100100"),              // bounds 0..200, 0..100
      {0x01, 0x00, 0xFF, 0x00, 0x00},                                         // one solid red fill
      {0x01, 0x14, 0x00, 0x00, 0x00, 0xFF},                                   // one blue line, 20 twips
      bitBytes("0001 0001"                                                    // 1 fill bit, 1 line bit
               "0 0 1 1 0 1  01001 000010100 000101000  1 1"                  // move to 20,40; fill1 1; line 1
               "1 1 0111 1 001100100 000110010"                               // line by 100,50
               "1 1 0110 0 1 11001110"                                        // vertical line by -50
               "1 0 0101 1001110 0001010 1001110 1110110"                     // curve -50,10 then -50,-10
               "000000"),                                                     // end
  });
}

}  // namespace

TEST(Tags, SetBackgroundColor) {
  // The tag carries three bytes and no alpha, so the color comes out opaque.
  auto tag = read<swf::SetBackgroundColor>(9, {0x11, 0x22, 0x33});
  EXPECT_EQ(tag.color, (swf::Rgba{0x11, 0x22, 0x33, 255}));
}

TEST(Tags, ScriptLimits) {
  // Both values are little-endian 16-bit: 0x04, 0x01 is 0x0104 = 260.
  auto tag = read<swf::ScriptLimits>(65, {0x04, 0x01, 0x05, 0x00});
  EXPECT_EQ(tag.maxRecursionDepth, 260);
  EXPECT_EQ(tag.scriptTimeoutSeconds, 5);
}

TEST(Tags, DefineShapeRecords) {
  auto shape = read<swf::DefineShape>(2, smallShape());
  EXPECT_EQ(shape.id, 1);
  EXPECT_EQ(shape.version, 1);
  EXPECT_EQ(shape.bounds, (swf::Rect{0, 200, 0, 100}));
  ASSERT_EQ(shape.shape.fills.size(), 1u);
  EXPECT_EQ(shape.shape.fills[0].kind, swf::FillStyle::Kind::Solid);
  EXPECT_EQ(shape.shape.fills[0].color, (swf::Rgba{255, 0, 0, 255}));
  ASSERT_EQ(shape.shape.lines.size(), 1u);
  EXPECT_EQ(shape.shape.lines[0].width, 20);
  EXPECT_EQ(shape.shape.lines[0].color, (swf::Rgba{0, 0, 255, 255}));

  const auto& r = shape.shape.records;
  // The end record is not stored, so four records remain. Stopping here on a mismatch keeps the
  // indexing below in range.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].type, Type::StyleChange);
  EXPECT_TRUE(r[0].hasMove);
  EXPECT_EQ(r[0].moveX, 20);
  EXPECT_EQ(r[0].moveY, 40);
  // The flag for fill0 is clear in the style change, so the field is absent. That differs from a
  // stored 0, which would select no fill.
  EXPECT_FALSE(r[0].fill0.has_value());
  EXPECT_EQ(r[0].fill1, 1u);
  EXPECT_EQ(r[0].line, 1u);
  EXPECT_EQ(r[1].type, Type::StraightEdge);
  EXPECT_EQ(r[1].deltaX, 100);
  EXPECT_EQ(r[1].deltaY, 50);
  EXPECT_EQ(r[2].type, Type::StraightEdge);
  // A vertical edge stores only its y distance; x has to come out as 0.
  EXPECT_EQ(r[2].deltaX, 0);
  EXPECT_EQ(r[2].deltaY, -50);
  EXPECT_EQ(r[3].type, Type::CurvedEdge);
  EXPECT_EQ(r[3].deltaX, -50);
  EXPECT_EQ(r[3].deltaY, 10);
  // The anchor is counted from the control point, not from the start of the curve.
  EXPECT_EQ(r[3].anchorDeltaX, -50);
  EXPECT_EQ(r[3].anchorDeltaY, -10);
}

TEST(Tags, ShapeEdgesBecomeAClosedOutlinePerStyle) {
  // One fill and one line give two layers, with the fill first so that the stroke is drawn over
  // it.
  auto shape = player::buildShape(read<swf::DefineShape>(2, smallShape()));
  ASSERT_EQ(shape.layers.size(), 2u);
  EXPECT_FALSE(shape.layers[0].stroke);
  EXPECT_EQ(shape.layers[0].color, (gfx::Color{255, 0, 0, 255}));
  EXPECT_TRUE(shape.layers[1].stroke);
  EXPECT_EQ(shape.layers[1].width, 20);
  const auto& s = shape.layers[0].path.segments();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].from, (gfx::Point{20, 40}));
  EXPECT_EQ(s[0].to, (gfx::Point{120, 90}));
  EXPECT_EQ(s[1].to, (gfx::Point{120, 40}));
  EXPECT_TRUE(s[2].curved);
  // The relative steps are added up here: from 120,40 the control point is 120 - 50, 40 + 10, and
  // the end is 70 - 50, 50 - 10. That is the starting point again, so the outline closes without
  // an extra segment.
  EXPECT_EQ(s[2].control, (gfx::Point{70, 50}));
  EXPECT_EQ(s[2].to, (gfx::Point{20, 40}));
}

TEST(Tags, GradientFillsAreReadSoThatTheNextStyleStaysInPlace) {
  // The gradient has no length field; its size follows from the matrix and the number of stops.
  // Reading one byte too many or too few would shift the solid fill behind it, and its color 1, 2,
  // 3, 4 would come out wrong. Tag 32 stores colors with alpha, hence five bytes per stop.
  auto body = concat({
      {0x01, 0x00},
      bitBytes("00001 0 0 0 0"),       // empty bounds, 1-bit fields
      {0x02},                          // two fills
      {0x10, 0x00, 0x02},              // linear gradient, identity matrix, two stops
      {0x00, 0xFF, 0x00, 0x00, 0x80},  // ratio 0: red, half alpha
      {0xFF, 0x00, 0x00, 0xFF, 0xFF},  // ratio 255: blue
      {0x00, 0x01, 0x02, 0x03, 0x04},  // solid RGBA
      {0x00},                          // no lines
      bitBytes("0010 0000 000000"),
  });
  auto shape = read<swf::DefineShape>(32, body);
  ASSERT_EQ(shape.shape.fills.size(), 2u);
  const auto& g = shape.shape.fills[0];
  EXPECT_EQ(g.kind, swf::FillStyle::Kind::LinearGradient);
  ASSERT_EQ(g.stops.size(), 2u);
  EXPECT_EQ(g.stops[0].color, (swf::Rgba{255, 0, 0, 0x80}));
  EXPECT_EQ(g.stops[1].ratio, 255);
  EXPECT_EQ(g.stops[1].color, (swf::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(shape.shape.fills[1].color, (swf::Rgba{1, 2, 3, 4}));
}

TEST(Tags, FocalGradientAndBitmapFills) {
  // The focal point is a signed 8.8 number, low byte first: 0x80, 0xFF is 0xFF80 = -128, and -128
  // / 256 = -0.5.
  auto body = concat({
      {0x13, 0x00, 0x01, 0x00, 0x10, 0x20, 0x30, 0x40, 0x80, 0xFF},  // focal, one stop, focal point -0.5
      {0x41, 0x07, 0x00, 0x00},                                      // clipped bitmap 7, identity
  });
  // Both fills are read from one reader, so the second is right only if the first stopped exactly
  // at its end. The check for no remaining bytes does the same for the second.
  swf::BitReader in(body);
  auto focal = swf::readFillStyle(in, 3);
  EXPECT_EQ(focal.kind, swf::FillStyle::Kind::FocalGradient);
  ASSERT_EQ(focal.stops.size(), 1u);
  EXPECT_EQ(focal.stops[0].color, (swf::Rgba{0x10, 0x20, 0x30, 0x40}));
  EXPECT_DOUBLE_EQ(focal.focalPoint, -0.5);
  auto bitmap = swf::readFillStyle(in, 3);
  EXPECT_EQ(bitmap.kind, swf::FillStyle::Kind::Bitmap);
  EXPECT_EQ(bitmap.bitmapId, 7);
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(Tags, ExtendedStyleCountsInDefineShape2) {
  // A count byte of 0xFF means that the real count follows in 16 bits: 0x2C, 0x01 is 0x012C = 300.
  std::vector<std::uint8_t> body = {0x05, 0x00, 0x08, 0x00, 0xFF, 0x2C, 0x01};  // id 5, empty bounds, 300 fills
  // The red byte numbers the fills and wraps after 255, so the last one, 299, has red 43. A count
  // cut down to 8 bits would leave only 44 fills.
  for (int i = 0; i < 300; ++i) body.insert(body.end(), {0x00, static_cast<std::uint8_t>(i), 0, 0});
  body.insert(body.end(), {0x00, 0x90, 0x00});  // no lines, 9 fill bits, end
  auto shape = read<swf::DefineShape>(22, body);
  ASSERT_EQ(shape.shape.fills.size(), 300u);
  EXPECT_EQ(shape.shape.fills[299].color.r, 299 % 256);
}

TEST(Tags, NewStylesInsideTheRecords) {
  // New styles start on a whole byte in the middle of the records and bring new index widths with
  // them. Here the fill index goes from 0 bits to 1, so the second style change can select fill 1
  // of the new list. With the old widths its index bit would be taken for the next record.
  auto body = concat({
      {0x01, 0x00, 0x08, 0x00, 0x00, 0x00},  // id, empty bounds, no fills, no lines
      bitBytes("0000 0000 0 1 0 0 0 0"),  // 0 bits; style change with new styles only
      {0x01, 0x00, 0x11, 0x22, 0x33},   // one solid fill
      {0x00},                           // no lines
      bitBytes("0001 0000  0 0 0 1 0 0 1  000000"),
  });
  auto shape = read<swf::DefineShape>(22, body);
  const auto& r = shape.shape.records;
  // Two style changes; the end record is not counted.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].hasNewStyles);
  ASSERT_EQ(r[0].newFills.size(), 1u);
  EXPECT_EQ(r[0].newFills[0].color, (swf::Rgba{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ(r[1].fill1, 1u);
}

TEST(Tags, BrokenShapesGiveErrorsNotAllocations) {
  struct Case {
    const char* name;
    std::uint16_t code;
    std::vector<std::uint8_t> body;
    const char* expected;
  };
  // The records fill exactly 15 bytes, so dropping 3 removes the 6 bits of the end record and the
  // last 18 bits of the curve.
  auto cut = smallShape();
  cut.resize(cut.size() - 3);
  // The first case promises 65535 fills with a single byte behind the count. The last one stops
  // right after the index widths, so even the end record is missing.
  Case cases[] = {
      {"65535 fills declared, none there", 22, {0x01, 0x00, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x00}, "data ends early"},
      {"unknown fill type", 2, {0x01, 0x00, 0x08, 0x00, 0x01, 0x99}, "unknown fill style type 153"},
      {"records cut off", 2, cut, "data ends early"},
      {"no end record", 2, {0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00}, "data ends early"},
  };
  for (const Case& c : cases) {
    // The body is said to start at 500 and each is shorter than 100 bytes, so any position inside
    // it is 5xx. Looking for "offset 5" therefore proves that the error gives a place in the file,
    // not one in the body.
    std::string message = errorOf(c.code, c.body, 500);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": \"" << message << "\"";
    EXPECT_NE(message.find(swf::tagName(c.code)), std::string::npos) << c.name << ": \"" << message << "\"";
    EXPECT_NE(message.find("offset 5"), std::string::npos) << c.name << ": \"" << message << "\"";
  }
}

TEST(Tags, PlaceObject2WithMatrix) {
  // Flags 0x06 announce a character and a matrix. The matrix bits are 0 0 00110 010100 101100: no
  // scale, no rotation, then two 6-bit values, 20 and 44 - 64 = -20.
  auto place = read<swf::PlaceObject>(26, {0x06, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5, 0x80});
  EXPECT_FALSE(place.move);
  EXPECT_EQ(place.depth, 1);
  EXPECT_EQ(place.characterId, 5);
  ASSERT_TRUE(place.matrix.has_value());
  EXPECT_EQ(place.matrix->translateX, 20);
  EXPECT_EQ(place.matrix->translateY, -20);
  // With the scale bit clear the scale must be 1; a 0 would make the object vanish.
  EXPECT_EQ(place.matrix->scaleX, 1.0);
  EXPECT_FALSE(place.colorTransform.has_value());
}

TEST(Tags, ScaleAndRotationInMatrices) {
  // Scale and rotation are 16.16 fixed-point numbers, here 17 bits wide: 01000000000000000 is
  // 32768 / 65536 = 0.5, and 11000000000000000 is the same with a minus sign. The translation has
  // its own width, 4 bits, and is in whole units.
  auto body = concat({{0x04, 0x02, 0x00},
                      bitBytes("1 10001 01000000000000000 11000000000000000"
                               "1 10001 00100000000000000 11100000000000000"
                               "00100 0101 1101")});
  auto place = read<swf::PlaceObject>(26, body);
  ASSERT_TRUE(place.matrix.has_value());
  EXPECT_DOUBLE_EQ(place.matrix->scaleX, 0.5);
  EXPECT_DOUBLE_EQ(place.matrix->scaleY, -0.5);
  EXPECT_DOUBLE_EQ(place.matrix->rotateSkew0, 0.25);
  EXPECT_DOUBLE_EQ(place.matrix->rotateSkew1, -0.25);
  EXPECT_EQ(place.matrix->translateX, 5);
  EXPECT_EQ(place.matrix->translateY, -3);
  EXPECT_FALSE(place.characterId.has_value());
}

TEST(Tags, PlaceObject2MoveWithColorTransform) {
  // Flags 0x09 are move and color transform. The transform has factors but no added terms, 10 bits
  // each in 8.8 form: 0100000000 is 256, meaning 1.0, and 0010000000 is 128, meaning one half.
  auto body = concat({{0x09, 0x02, 0x00}, bitBytes("0 1 1010 0100000000 0000000000 0000000000 0010000000")});
  auto place = read<swf::PlaceObject>(26, body);
  EXPECT_TRUE(place.move);
  EXPECT_EQ(place.depth, 2);
  EXPECT_FALSE(place.characterId.has_value());
  ASSERT_TRUE(place.colorTransform.has_value());
  // Only the changed factors are set. Red stays at the default of a new ColorTransform, as do the
  // added terms, which must match the absent ones in the tag.
  swf::ColorTransform expected;
  expected.mult[1] = expected.mult[2] = 0;
  expected.mult[3] = 128;
  EXPECT_EQ(*place.colorTransform, expected);
}

TEST(Tags, PlaceObject2ReadsClipActions) {
  // Flags 0xA2 are clip actions, name and character. The event masks are four bytes wide here, and
  // a mask of zero ends the list; the record between them has its own mask, a four-byte length and
  // that many action bytes.
  auto place = read<swf::PlaceObject>(26, {0xA2, 0x01, 0x00, 0x02, 0x00, 'a', 'b', 0,  // depth 1, character 2, "ab"
                                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00,        // all events: load
                                           0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // load: 1 byte
                                           0x00, 0x00, 0x00, 0x00});
  EXPECT_TRUE(place.hasClipActions);
  EXPECT_EQ(place.name, "ab");
  EXPECT_EQ(place.characterId, 2);
  EXPECT_EQ(place.allClipEvents, swf::clip_event::Load);
  ASSERT_EQ(place.clipActions.size(), 1u);
  EXPECT_EQ(place.clipActions[0].actions, (std::vector<std::uint8_t>{0}));
}

// The second flag byte is what sets this tag apart. 0x0A adds a class name, which comes before the
// character id, and a blend mode, which comes after the matrix. Fields read in another order would
// turn the text into an id.
TEST(Tags, PlaceObject3ReadsLikePlaceObject2) {
  // Character and matrix, a class name, then a blend mode.
  auto place = read<swf::PlaceObject>(
      70, {0x06, 0x0A, 0x04, 0x00, 'C', 0, 0x09, 0x00, 0x0C, 0xA5, 0x80, 0x03});
  EXPECT_EQ(place.version, 3);
  EXPECT_EQ(place.blendMode, swf::blend_mode::Multiply);
  EXPECT_EQ(place.depth, 4);
  EXPECT_EQ(place.className, "C");
  EXPECT_EQ(place.characterId, 9);
  ASSERT_TRUE(place.matrix.has_value());
  EXPECT_EQ(place.matrix->translateX, 20);
  EXPECT_EQ(place.matrix->translateY, -20);
  // The image flag with a character brings no class name.
  auto image = read<swf::PlaceObject>(70, {0x02, 0x10, 0x01, 0x00, 0x05, 0x00});
  // The two bytes after the depth must be taken as the id. Read as a class name, 0x05, 0x00 would
  // be a one-letter string and leave no character.
  EXPECT_EQ(image.characterId, 5);
  EXPECT_FALSE(image.className.has_value());
  auto moved = read<swf::PlaceObject>(70, {0x01, 0x00, 0x02, 0x00});
  EXPECT_TRUE(moved.move);
  EXPECT_FALSE(moved.characterId.has_value());
  EXPECT_FALSE(moved.className.has_value());
}

TEST(Tags, PlaceObjectWithColorTransformWithoutAlpha) {
  // This tag has no flag byte: character, depth and matrix are always there, the color transform
  // follows. Its 6-bit terms span -32 to 31, and the test uses both ends to check the sign.
  auto body = concat({{0x05, 0x00, 0x02, 0x00, 0x00}, bitBytes("1 0 0110 100000 011111 000000")});
  auto place = read<swf::PlaceObject>(4, body);
  EXPECT_EQ(place.version, 1);
  EXPECT_EQ(place.characterId, 5);
  EXPECT_EQ(place.depth, 2);
  ASSERT_TRUE(place.colorTransform.has_value());
  EXPECT_EQ(place.colorTransform->add[0], -32);
  EXPECT_EQ(place.colorTransform->add[1], 31);
  EXPECT_EQ(place.colorTransform->add[2], 0);
  // The tag has no alpha and no factors, so alpha keeps the neutral factor 256.
  EXPECT_EQ(place.colorTransform->mult[3], 256);
}

TEST(Tags, RemoveObjectAndRemoveObject2) {
  // Tag 5 names the character before the depth; tag 28 has the depth alone, so its first two bytes
  // must not be taken for an id.
  auto one = read<swf::RemoveObject>(5, {0x07, 0x00, 0x04, 0x00});
  EXPECT_EQ(one.characterId, 7);
  EXPECT_EQ(one.depth, 4);
  auto two = read<swf::RemoveObject>(28, {0x03, 0x00});
  EXPECT_EQ(two.depth, 3);
  EXPECT_FALSE(two.characterId.has_value());
  // One byte is too short for the 16-bit depth; the error has to name the tag.
  EXPECT_NE(errorOf(28, {0x03}).find("RemoveObject2"), std::string::npos);
}

TEST(Tags, UnknownTagsAreKeptAsRawBytes) {
  demo::MovieWriter writer(8, 2000, 2000, 12);
  writer.tag(77, {1, 2, 3});
  writer.tag(999, {4, 5}, true);
  writer.showFrame();
  auto movie = swf::readMovie(writer.finish(false));
  // Three tags are written before finish; the fourth comes from closing the movie and is kept in
  // the list too.
  ASSERT_EQ(movie.tags.size(), 4u);
  EXPECT_EQ(movie.tags[0].code, 77);
  EXPECT_EQ(movie.tags[0].raw, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(movie.tags[1].code, 999);
  EXPECT_EQ(movie.tags[1].length, 2u);
  EXPECT_EQ(movie.tags[1].raw, (std::vector<std::uint8_t>{4, 5}));
  EXPECT_TRUE(std::holds_alternative<swf::UnknownTag>(movie.tags[1].body));
}

TEST(Tags, WrittenShapesReadBackTheSame) {
  // Steps give absolute positions while the file stores distances, so this checks the conversion
  // in both directions.
  demo::ShapeDefinition def;
  def.id = 9;
  def.xMin = -100;
  def.xMax = 300;
  def.yMin = -50;
  def.yMax = 70000;
  def.fills = {{10, 20, 30, 40}, {50, 60, 70, 80}};
  def.lines = {{60, {1, 2, 3, 4}}};
  using K = demo::ShapeStep::Kind;
  // 70000 does not fit an edge's signed 17 bits, which end at 65535, so the writer has to split
  // that line. The last line, 69000 long, is split as well. The final style step turns off the
  // fills and the line.
  def.steps = {{K::Style, -100, 0, 0, 0, true, 2, 1, 1},
               {K::Line, 300, 0},
               {K::Line, 300, 70000},  // longer than one edge record can hold
               {K::Curve, -100, 69000, 100, 69500},
               {K::Line, -100, 0},
               {K::Style, 0, 0, 0, 0, false, 0, 0, 0}};
  auto shape = read<swf::DefineShape>(32, demo::shapeBody(def));
  EXPECT_EQ(shape.id, 9);
  EXPECT_EQ(shape.bounds, (swf::Rect{-100, 300, -50, 70000}));
  ASSERT_EQ(shape.shape.fills.size(), 2u);
  EXPECT_EQ(shape.shape.fills[1].color, (swf::Rgba{50, 60, 70, 80}));
  ASSERT_EQ(shape.shape.lines.size(), 1u);
  EXPECT_EQ(shape.shape.lines[0].width, 60);

  // Walk the records and note where each edge ends.
  std::vector<std::pair<std::int32_t, std::int32_t>> ends;
  // The pen position: edges only store distances, so each end point is known only by adding up
  // everything before it.
  std::int32_t x = 0, y = 0;
  const auto& r = shape.shape.records;
  // Guards r[0] and r.back(), which must not be called on an empty list.
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0].fill0, 2u);
  EXPECT_EQ(r[0].fill1, 1u);
  EXPECT_EQ(r.back().fill1, 0u);
  for (const auto& record : r) {
    if (record.type == Type::StyleChange) {
      // A move is an absolute position, so it replaces the pen instead of being added.
      if (record.hasMove) x = record.moveX, y = record.moveY;
      continue;
    }
    if (record.type == Type::CurvedEdge) {
      EXPECT_EQ(x + record.deltaX, 100);
      EXPECT_EQ(y + record.deltaY, 69500);
    }
    // One sum serves both kinds of edge, as a straight edge leaves the anchor distances at 0.
    x += record.deltaX + record.anchorDeltaX;
    y += record.deltaY + record.anchorDeltaY;
    ends.push_back({x, y});
  }
  using P = std::pair<std::int32_t, std::int32_t>;
  // Four edge steps give six ends: the two long lines are halved at 35000 and 34500, and each half
  // counts as an edge of its own.
  std::vector<P> expected = {{300, 0}, {300, 35000}, {300, 70000}, {-100, 69000}, {-100, 34500}, {-100, 0}};
  EXPECT_EQ(ends, expected);
}

TEST(Tags, MoviesBeyondTheMemoryLimitsAreRefused) {
  {
    // One shape of minimal straight edges, one record more than allowed.
    demo::BitWriter body;
    body.u16(1);
    demo::writeRect(body, 0, 0, 0, 0);
    body.u8(0);  // no fills
    body.u8(0);  // no lines
    // Both index widths are 0, so the edges can follow at once.
    body.bits(0, 8);
    // The loop uses <= to write one record more than the limit. At 10 bits each they take little
    // room in the file but a full struct each in memory.
    for (std::size_t i = 0; i <= swf::kMaxShapeRecords; ++i) body.bits(0b1100000011, 10);  // edge, straight, 2 bits, horizontal, by -1
    body.bits(0, 6);
    demo::MovieWriter writer(8, 2000, 2000, 12);
    writer.tag(22, body.bytes());
    try {
      swf::readMovie(writer.finish(false));
      ADD_FAILURE() << "no error";
    } catch (const swf::ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("records"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("DefineShape2 (tag 22)"), std::string::npos) << e.what();
    }
  }
  {
    demo::MovieWriter writer(8, 2000, 2000, 12);
    // One tag over the limit, each with an empty body, so only the number of tags can cause the
    // error.
    for (std::size_t i = 0; i <= swf::kMaxTags; ++i) writer.tag(255, {});  // an unknown tag: any body reads
    try {
      swf::readMovie(writer.finish(false));
      ADD_FAILURE() << "no error";
    } catch (const swf::ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("tags"), std::string::npos) << e.what();
    }
  }
}

// Lists whose entries take a few bits each are limited in one tag and in the movie,
// so that a small damaged movie cannot ask for gigabytes of structs.
TEST(Tags, ListEntriesBeyondTheLimitAreRefused) {
  {
    // DefineText: 1-bit glyph indexes, no advance bits, 255 glyphs a run.
    std::vector<std::uint8_t> body = {0x01, 0x00, 0x00, 0x00, 1, 0};
    // A run counts as 256 entries, itself and its 255 glyphs, which fit into 32 bytes at one bit
    // each. The loop stops as soon as the total is above the limit.
    for (std::size_t entries = 0; entries <= swf::kMaxEntries; entries += 256) {
      body.push_back(0x80);
      body.push_back(255);
      body.insert(body.end(), 32, 0);
    }
    body.push_back(0);
    // The body is read on its own, without a movie, so the error must come from the limit for a
    // single tag.
    std::string message = errorOf(11, body);
    EXPECT_NE(message.find("DefineText (tag 11): more than " + std::to_string(swf::kMaxEntries) + " entries"),
              std::string::npos)
        << message;
  }
  {
    // ExportAssets tags each within the limit, together beyond it.
    std::vector<std::uint8_t> body = {0x60, 0xEA};  // 60000 names
    // Each entry is an id and an empty name, three bytes. 0x60, 0xEA is 0xEA60 = 60000.
    for (int i = 0; i < 60000; ++i) body.insert(body.end(), {0x01, 0x00, 0x00});
    demo::MovieWriter writer(8, 2000, 2000, 12);
    // Writes as many tags as it takes for the sum to pass the limit. No single one does, so a
    // count started afresh for each tag would miss it.
    for (std::size_t total = 0; total <= swf::kMaxEntries; total += 60000) writer.tag(56, body);
    try {
      swf::readMovie(writer.finish(false));
      ADD_FAILURE() << "no error";
    } catch (const swf::ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("ExportAssets (tag 56)"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("list entries"), std::string::npos) << e.what();
    }
  }
}

// Sound and video tags are skipped without keeping their data; tags we do not
// know keep theirs.
TEST(Tags, SoundAndVideoAreSkipped) {
  demo::MovieWriter writer(8, 2000, 2000, 12);
  writer.tag(14, {1, 2, 3, 4, 5, 6, 7});  // DefineSound
  writer.tag(61, {1, 0, 2, 0, 9, 9});     // VideoFrame
  writer.tag(24, {});                     // Protect
  writer.showFrame();
  auto movie = swf::readMovie(writer.finish(false));
  // The three skipped tags stay in the list, along with ShowFrame and the tag that closes the
  // movie, so positions in the list match the file.
  ASSERT_EQ(movie.tags.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::holds_alternative<swf::UnknownTag>(movie.tags[i].body));
  EXPECT_TRUE(movie.tags[0].raw.empty());
  // The length from the tag header is kept although the data is dropped; it is the only trace of
  // how large the tag was.
  EXPECT_EQ(movie.tags[0].length, 7u);
  EXPECT_TRUE(movie.tags[1].raw.empty());
}

// A sprite's frame labels and scripts are read; definitions inside it are not.
TEST(Tags, SpriteTimelinesReadLabelsAndScripts) {
  // A second writer collects the sprite's own tags, which defineSprite then wraps into one tag of
  // the outer movie.
  demo::MovieWriter inner(8, 2000, 2000, 12);
  inner.tag(43, {'a', 0});
  inner.tag(12, {0x07, 0x00});
  // The same three bytes form would be read as SetBackgroundColor in the main timeline. Inside a
  // sprite the tag has to stay unread, so it appears as UnknownTag.
  inner.tag(9, {1, 2, 3});
  inner.showFrame();
  demo::MovieWriter writer(8, 2000, 2000, 12);
  writer.defineSprite(5, inner);
  writer.showFrame();
  auto movie = swf::readMovie(writer.finish(false));
  const auto& sprite = std::get<swf::DefineSprite>(movie.tags[0].body);
  // At least four: the tags written above. A closing tag may be counted too, so the test does not
  // ask for an exact number.
  ASSERT_GE(sprite.tags.size(), 4u);
  EXPECT_EQ(std::get<swf::FrameLabel>(sprite.tags[0].body).name, "a");
  EXPECT_EQ(std::get<swf::DoAction>(sprite.tags[1].body).actions, (std::vector<std::uint8_t>{0x07, 0x00}));
  EXPECT_TRUE(std::holds_alternative<swf::UnknownTag>(sprite.tags[2].body));
}
