// The limits that keep a hostile movie bounded, each hit on purpose. Past a limit the
// reader refuses the movie with a message saying which, or the player stops the movie
// growing and keeps playing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movies.h"
#include "player/player.h"
#include "swf/error.h"
#include "swf/tags.h"
#include "swf_writer.h"

namespace {

using movies::kPixel;
constexpr std::uint32_t kRed = 0xFFFF0000, kGrey = 0xFFC1C1C1;

// A DefineShape2 body whose style arrays hold `fills` solid fills each: the first pair
// in the shape's head, the others brought by style-change records.
std::vector<std::uint8_t> shapeWithStyleArrays(std::uint16_t id, int arrays, std::uint16_t fills) {
  demo::BitWriter body;
  body.u16(id);
  demo::writeRect(body, 0, 20, 0, 20);
  auto styleArrays = [&] {
    body.u8(0xFF);  // the count follows as 16 bits
    body.u16(fills);
    for (int i = 0; i < fills; ++i) {
      body.u8(0x00);  // solid
      body.u8(static_cast<std::uint8_t>(i));
      body.u8(0);
      body.u8(0);
    }
    body.u8(0);  // no line styles
  };
  styleArrays();
  body.bits(1, 4);  // fill index bits
  body.bits(0, 4);  // line index bits
  for (int array = 1; array < arrays; ++array) {
    body.bits(0, 1);       // a style-change record
    body.bits(0x10, 5);    // with new styles
    styleArrays();
    body.bits(1, 4);
    body.bits(0, 4);
  }
  body.bits(0, 6);  // end of shape
  body.align();
  return body.bytes();
}

// A DefineMorphShape body with `fills` solid morph fills and no edges.
std::vector<std::uint8_t> morphWithFills(std::uint16_t id, std::uint16_t fills) {
  demo::BitWriter body;
  body.u16(id);
  demo::writeRect(body, 0, 20, 0, 20);
  demo::writeRect(body, 0, 40, 0, 40);
  body.u32(0);  // no offset: the end edges follow the start edges
  body.u8(0xFF);
  body.u16(fills);
  for (int i = 0; i < fills; ++i) {
    body.u8(0x00);  // solid, start and end colours
    for (int b = 0; b < 8; ++b) body.u8(static_cast<std::uint8_t>(i + b));
  }
  body.u8(0);       // no line styles
  body.u8(0x00);    // start edges: no index bits,
  body.u8(0x00);    // then the end of the shape; no end edges follow
  return body.bytes();
}

std::string readError(const std::vector<std::uint8_t>& file) {
  try {
    swf::readMovie(file);
  } catch (const swf::ReadError& error) {
    return error.what();
  }
  return {};
}

// PlaceObject2 of a mask: character `id` at `depth`, hiding everything above it up to clipDepth.
std::vector<std::uint8_t> placeMask(std::uint16_t depth, std::uint16_t id, std::uint16_t clipDepth) {
  return {0x42,
          static_cast<std::uint8_t>(depth),
          static_cast<std::uint8_t>(depth >> 8),
          static_cast<std::uint8_t>(id),
          static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(clipDepth),
          static_cast<std::uint8_t>(clipDepth >> 8)};
}

}  // namespace

TEST(Limits, ShapeStylesInOneShapeAndInAllShapes) {
  constexpr std::uint16_t kFull = 0xFFFF;
  // New style arrays count in the shape's own limit; all arrays count in the movie's.
  static_assert(4 * std::size_t{kFull} <= swf::kMaxShapeStyles && 5 * std::size_t{kFull} > swf::kMaxShapeStyles);
  struct Case {
    const char* what;
    int shapes, arraysEach;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {"four full arrays in one shape", 1, 4, ""},
      {"six full arrays in one shape", 1, 6, "shape has more than"},
      {"four shapes of one full array", 4, 1, ""},
      {"five shapes of one full array", 5, 1, "the movie's shapes hold more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
    for (int shape = 0; shape < c.shapes; ++shape)
      writer.tag(swf::tag_code::DefineShape2, shapeWithStyleArrays(static_cast<std::uint16_t>(shape + 1), c.arraysEach, kFull));
    writer.showFrame();
    auto file = writer.finish(false);
    std::string error = readError(file);
    if (*c.error == 0) {
      EXPECT_EQ(error, "");
      continue;
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find("fill and line styles"), std::string::npos) << error;
    EXPECT_NE(error.find("DefineShape2 (tag 22)"), std::string::npos) << error;
    // The player keeps what came before the limit, and nothing past it.
    player::Player movie(file);
    if (c.shapes == 1) {
      EXPECT_FALSE(movie.ok());
    } else {
      ASSERT_TRUE(movie.ok()) << movie.error();
      EXPECT_NE(movie.warning().find("fill and line styles"), std::string::npos) << movie.warning();
      EXPECT_NE(movie.library().shape(4), nullptr);
      EXPECT_EQ(movie.library().shape(5), nullptr);
    }
  }
}

TEST(Limits, AHugeStageGivesABoundedSizeAndStillDrawsWhole) {
  constexpr int kSide = 100000;  // pixels
  demo::MovieWriter writer(8, kSide * kPixel, kSide / 2 * kPixel, 12);
  writer.defineShape(movies::rectangle(1, 0, 0, kSide, kSide / 2, {255, 0, 0, 255}));
  writer.place(movies::place(1, 1));
  writer.showFrame();
  player::Player movie(writer.finish(true));
  ASSERT_TRUE(movie.ok()) << movie.error();
  EXPECT_EQ(movie.stageWidth(), player::Player::kMaxStageSize);
  EXPECT_EQ(movie.stageHeight(), player::Player::kMaxStageSize);
  gfx::Bitmap target(40, 40);
  movie.render(target, {});
  EXPECT_EQ(target.at(20, 15), kRed);  // the stage, letterboxed
  EXPECT_EQ(target.at(20, 2), kGrey);
}

// Masks in effect at once stop at a limit, counted through sprites: the objects under
// a mask past it are not drawn, and the rest of the movie is.
TEST(Limits, MasksInEffectAtOnce) {
  constexpr std::size_t kLimit = player::Player::kMaxMasks;
  struct Case {
    std::size_t rootMasks, spriteMasks;
    bool drawn;
  };
  const Case cases[] = {{kLimit, 0, true},          {kLimit + 1, 0, false}, {kLimit / 2, kLimit / 2, true},
                        {kLimit / 2, kLimit / 2 + 1, false}, {4000, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rootMasks) + " masks, then a sprite with " + std::to_string(c.spriteMasks));
    demo::MovieWriter sprite(8, 0, 0, 12);
    std::uint16_t depth = 1;
    for (std::size_t i = 0; i < c.spriteMasks; ++i, ++depth) sprite.tag(swf::tag_code::PlaceObject2, placeMask(depth, 1, 0xFFFF));
    sprite.place(movies::place(depth, 2));
    sprite.showFrame();

    demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
    writer.defineShape(movies::rectangle(1, 0, 0, 100, 100, {0, 0, 255, 255}));  // the masks: the whole stage
    writer.defineShape(movies::rectangle(2, 0, 0, 50, 100, {255, 0, 0, 255}));   // masked: the left half
    writer.defineShape(movies::rectangle(3, 50, 0, 50, 100, {255, 0, 0, 255}));  // unmasked: the right half
    writer.defineSprite(10, sprite);
    writer.place(movies::place(1, 3));
    depth = 2;
    for (std::size_t i = 0; i < c.rootMasks; ++i, ++depth) writer.tag(swf::tag_code::PlaceObject2, placeMask(depth, 1, 0xFFFF));
    writer.place(movies::place(depth, 10));
    writer.showFrame();
    player::Player movie(writer.finish(true));
    ASSERT_TRUE(movie.ok()) << movie.error();
    for (bool antialias : {true, false}) {
      gfx::Bitmap target(400, 400);
      movie.render(target, {0xC1C1C1, antialias});
      EXPECT_EQ(target.at(100, 200), c.drawn ? kRed : kGrey);
      EXPECT_EQ(target.at(300, 200), kRed);
    }
  }
}

// Morph shapes' styles count in the same limit as the other shapes'.
TEST(Limits, MorphShapeStylesCountWithTheOtherShapes) {
  for (int morphs : {4, 5}) {
    SCOPED_TRACE(std::to_string(morphs) + " morph shapes of 65535 fills");
    demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
    writer.defineShape(movies::rectangle(100, 0, 0, 10, 10, {255, 0, 0, 255}));
    writer.place(movies::place(1, 100));
    for (int i = 0; i < morphs; ++i)
      writer.tag(swf::tag_code::DefineMorphShape, morphWithFills(static_cast<std::uint16_t>(i + 1), 0xFFFF));
    writer.showFrame();
    auto file = writer.finish(false);
    std::string error = readError(file);
    player::Player movie(file);
    ASSERT_TRUE(movie.ok()) << movie.error();
    if (morphs == 4) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(movie.warning(), "");
    } else {
      EXPECT_NE(error.find("DefineMorphShape (tag 46)"), std::string::npos) << error;
      EXPECT_NE(error.find("fill and line styles"), std::string::npos) << error;
      EXPECT_NE(movie.warning().find("fill and line styles"), std::string::npos) << movie.warning();
    }
  }
}
