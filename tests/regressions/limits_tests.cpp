// The limits that keep a hostile movie bounded, each hit on purpose. Past a limit the
// reader refuses the movie with a message saying which, or the player stops the movie
// growing and keeps playing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"
#include "avm1/machine.h"
#include "gfx/filters.h"
#include "movies.h"
#include "player/bitmaps.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "player/renderer.h"
#include "swf/error.h"
#include "swf/header.h"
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

// A DefineShape2 body of `edges` minimal straight edges (10 bits each) and no styles.
std::vector<std::uint8_t> shapeWithEdges(std::uint16_t id, std::size_t edges) {
  demo::BitWriter body;
  body.u16(id);
  demo::writeRect(body, 0, 20, 0, 20);
  body.u8(0);  // no fills
  body.u8(0);  // no lines
  body.bits(0, 8);
  for (std::size_t i = 0; i < edges; ++i) body.bits(0b1100000011, 10);  // edge, straight, 2 bits, horizontal, by -1
  body.bits(0, 6);
  body.align();
  return body.bytes();
}

// The 8-byte header of a movie declaring `length` bytes, with the signature given.
std::vector<std::uint8_t> header(char signature, std::uint32_t length) {
  std::vector<std::uint8_t> file = {static_cast<std::uint8_t>(signature), 'W', 'S', 8};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  return file;
}

}  // namespace

TEST(Limits, DecompressedSize) {
  constexpr std::uint32_t kOver = swf::kMaxMovieBytes + 1;
  // A header asking for more than the limit is refused before anything is allocated,
  // whatever follows it; so is a zlib length its data could never inflate to.
  std::vector<std::uint8_t> packed(64);
  uLongf size = compressBound(64);
  std::vector<std::uint8_t> zlib(size);
  ASSERT_EQ(compress2(zlib.data(), &size, packed.data(), packed.size(), 9), Z_OK);
  zlib.resize(size);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* error;
  };
  auto with = [](std::vector<std::uint8_t> head, const std::vector<std::uint8_t>& body) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
  };
  const Case cases[] = {
      {"plain, over the limit", with(header('F', kOver), std::vector<std::uint8_t>(64)), "exceeds the limit"},
      {"zlib, over the limit", with(header('C', kOver), zlib), "exceeds the limit"},
      {"zlib, more than its data can hold", with(header('C', swf::kMaxMovieBytes), zlib), "impossible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      swf::decodeFile(c.file);
      ADD_FAILURE() << "read";
    } catch (const swf::ReadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
    player::Player movie(c.file);
    EXPECT_FALSE(movie.ok());
    EXPECT_FALSE(movie.error().empty());
  }
}

// Tags, frames among them: the player keeps the first kMaxTags and plays them.
TEST(Limits, TagsAndFramesInAMovie) {
  demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
  writer.defineShape(movies::rectangle(1, 0, 0, 100, 100, {255, 0, 0, 255}));
  writer.place(movies::place(1, 1));
  for (std::size_t i = 0; i < swf::kMaxTags + 10; ++i) writer.showFrame();
  auto file = writer.finish(true);
  EXPECT_NE(readError(file).find("more than " + std::to_string(swf::kMaxTags) + " tags"), std::string::npos)
      << readError(file);
  player::Player movie(file);
  ASSERT_TRUE(movie.ok()) << movie.error();
  EXPECT_GE(movie.frameCount(), 1000);
  EXPECT_LE(static_cast<std::size_t>(movie.frameCount()), swf::kMaxTags);
  gfx::Bitmap target(20, 20);
  movie.render(target, {});
  EXPECT_EQ(target.at(10, 10), kRed);
  movie.advance();
  EXPECT_EQ(movie.currentFrame(), 2);
}

// Edges count in the shape that holds them and in all shapes together.
TEST(Limits, EdgesInOneShapeAndInAllShapes) {
  constexpr std::size_t kHalf = swf::kMaxShapeRecords / 2;
  struct Case {
    const char* what;
    std::vector<std::size_t> shapes;  // edges in each
    const char* error;                // empty: read
  };
  const Case cases[] = {
      {"one shape at half the limit", {kHalf}, ""},
      {"one shape past the limit", {swf::kMaxShapeRecords + 1}, "shape has more than"},
      {"three shapes past the limit together", {kHalf, kHalf, kHalf}, "the movie's shapes hold more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
    for (std::size_t i = 0; i < c.shapes.size(); ++i)
      writer.tag(swf::tag_code::DefineShape2, shapeWithEdges(static_cast<std::uint16_t>(i + 1), c.shapes[i]));
    writer.showFrame();
    auto file = writer.finish(false);
    std::string error = readError(file);
    if (*c.error == 0) {
      EXPECT_EQ(error, "");
      continue;
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find("records"), std::string::npos) << error;
    // The player keeps the shapes before the one that went past.
    player::Player movie(file);
    if (c.shapes.size() == 1) continue;
    ASSERT_TRUE(movie.ok()) << movie.error();
    EXPECT_NE(movie.library().shape(2), nullptr);
    EXPECT_EQ(movie.library().shape(3), nullptr);
  }
}

// Sprites inside sprites start their timelines down to kMaxNesting levels; deeper ones
// stay empty, and the rest of the movie draws.
TEST(Limits, SpriteNesting) {
  constexpr int kLimit = player::Player::kMaxNesting;
  for (int levels : {kLimit, kLimit + 1}) {
    SCOPED_TRACE(std::to_string(levels) + " sprites, each inside the one before");
    demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
    writer.defineShape(movies::rectangle(1, 0, 0, 50, 100, {255, 0, 0, 255}));   // in the innermost sprite
    writer.defineShape(movies::rectangle(2, 50, 0, 50, 100, {255, 0, 0, 255}));  // on the main timeline
    // Sprite 100 holds the rectangle; sprite 100 + n holds sprite 100 + n - 1.
    for (int n = 0; n < levels; ++n) {
      demo::MovieWriter sprite(8, 0, 0, 12);
      sprite.place(movies::place(1, static_cast<std::uint16_t>(n == 0 ? 1 : 100 + n - 1)));
      sprite.showFrame();
      writer.defineSprite(static_cast<std::uint16_t>(100 + n), sprite);
    }
    writer.place(movies::place(1, static_cast<std::uint16_t>(100 + levels - 1)));
    writer.place(movies::place(2, 2));
    writer.showFrame();
    player::Player movie(writer.finish(true));
    ASSERT_TRUE(movie.ok()) << movie.error();
    gfx::Bitmap target(100, 100);
    movie.render(target, {0xC1C1C1, false});
    EXPECT_EQ(target.at(25, 50), levels <= kLimit ? kRed : kGrey);
    EXPECT_EQ(target.at(75, 50), kRed);
  }
}

// Display objects: placements past kMaxObjects in the whole tree are ignored.
TEST(Limits, DisplayObjectsInTheWholeTree) {
  constexpr std::size_t kLimit = player::Player::kMaxObjects;
  constexpr int kPerSprite = 1000;
  // Sprite 10 holds kPerSprite copies of a rectangle; the main timeline places it
  // until the tree would pass the limit, then a last rectangle of its own.
  demo::MovieWriter sprite(8, 0, 0, 12);
  for (int i = 0; i < kPerSprite; ++i) sprite.place(movies::place(static_cast<std::uint16_t>(i + 1), 1));
  sprite.showFrame();
  demo::MovieWriter writer(8, 100 * kPixel, 100 * kPixel, 12);
  writer.defineShape(movies::rectangle(1, 0, 0, 50, 100, {255, 0, 0, 255}));
  writer.defineShape(movies::rectangle(2, 50, 0, 50, 100, {255, 0, 0, 255}));
  writer.defineSprite(10, sprite);
  const int sprites = static_cast<int>(kLimit / (kPerSprite + 1)) + 2;
  for (int i = 0; i < sprites; ++i) writer.place(movies::place(static_cast<std::uint16_t>(i + 1), 10));
  writer.place(movies::place(static_cast<std::uint16_t>(sprites + 1), 2));
  writer.showFrame();
  player::Player movie(writer.finish(true));
  ASSERT_TRUE(movie.ok()) << movie.error();
  std::size_t objects = movie.displayList().size();
  for (const auto& [depth, object] : movie.displayList())
    if (object.clip) objects += object.clip->children.size();
  EXPECT_EQ(objects, kLimit);
  // The last placement came past the limit: the right half stays empty.
  EXPECT_EQ(movie.displayList().count(static_cast<std::uint16_t>(sprites + 1)), 0u);
  gfx::Bitmap target(20, 20);
  movie.render(target, {0xC1C1C1, false});
  EXPECT_EQ(target.at(5, 10), kRed);
  EXPECT_EQ(target.at(15, 10), kGrey);
}

// Blur sizes and passes out of range are held to 255 pixels and 15 passes, so a filter
// record cannot ask for unbounded work.
TEST(Limits, FilterSizesAndPasses) {
  gfx::Bitmap picture(6, 6, 0u);
  picture.at(3, 3) = 0xFFFF0000;
  struct Case {
    const char* what;
    gfx::BlurFilter asked, held;
    bool apply;  // also filter the picture (the largest cases only grow it: slow to draw)
  };
  const Case cases[] = {
      {"huge blur, many passes", {1e9f, 1e9f, 1000}, {255, 255, 15}, false},
      {"huge blur, one pass", {1e9f, 1e9f, 1}, {255, 255, 1}, true},
      {"blur just past the limit", {256, 300, 1}, {255, 255, 1}, true},
      {"passes just past the limit", {2, 2, 16}, {2, 2, 15}, true},
      {"a thousand passes", {2, 2, 1000}, {2, 2, 15}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gfx::filterGrowth(gfx::Filter(c.asked)), gfx::filterGrowth(gfx::Filter(c.held)));
    if (!c.apply) continue;
    gfx::Bitmap asked, held;
    gfx::applyFilter(c.asked, picture, asked);
    gfx::applyFilter(c.held, picture, held);
    EXPECT_EQ(asked.width, held.width);
    EXPECT_EQ(asked.height, held.height);
    EXPECT_EQ(asked.pixels, held.pixels);
  }
  // Within the limits, a larger blur does grow the picture.
  EXPECT_NE(gfx::filterGrowth(gfx::Filter(gfx::BlurFilter{254, 254, 15})),
            gfx::filterGrowth(gfx::Filter(gfx::BlurFilter{255, 255, 15})));
}

namespace {

// A DefineBitsLossless body of w x h opaque white pixels.
std::vector<std::uint8_t> losslessBody(std::uint16_t id, std::uint16_t w, std::uint16_t h) {
  std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0xFF);
  uLongf size = compressBound(static_cast<uLong>(pixels.size()));
  std::vector<std::uint8_t> zlib(size);
  compress2(zlib.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), 9);
  zlib.resize(size);
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 5,
                                    static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                    static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
  body.insert(body.end(), zlib.begin(), zlib.end());
  return body;
}

// A PNG that claims w x h pixels: its header only, then an empty image.
std::vector<std::uint8_t> pngClaiming(std::uint32_t w, std::uint32_t h) {
  auto chunk = [](std::vector<std::uint8_t>& out, const char* type, std::vector<std::uint8_t> data) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  };
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk(png, "IEND", {});
  return png;
}

}  // namespace

// Bitmaps: their pixels together stay within the movie's memory limit, and an image
// that claims more pixels than the memory left is refused from its header.
TEST(Limits, BitmapMemoryAndDimensions) {
  const player::NativeImageDecoder decoder;
  {
    // Two bitmaps of 40000 bytes each within 60000: the second draws as nothing.
    player::BitmapBuilder builder(&decoder, 60000);
    std::vector<swf::TagBody> tags;
    for (std::uint16_t id : {1, 2})
      tags.push_back(swf::readTagBody(swf::tag_code::DefineBitsLossless, losslessBody(id, 100, 100), 0));
    auto first = builder.build(std::get<swf::DefineBitsLossless>(tags[0]));
    auto second = builder.build(std::get<swf::DefineBitsLossless>(tags[1]));
    ASSERT_NE(first.pixels, nullptr) << first.problem;
    EXPECT_EQ(first.pixels->width, 100);
    EXPECT_EQ(second.pixels, nullptr);
    EXPECT_TRUE(second.overLimit);
    EXPECT_EQ(builder.bytesUsed(), 40000u);
    EXPECT_NE(builder.warning().find("bitmap 2 (100 x 100)"), std::string::npos) << builder.warning();
  }
  {
    // An image claiming 65535 x 65535 pixels (16 GB) under the default limit: refused
    // from its header, nothing allocated for it (the sanitizers would stop a try).
    player::BitmapBuilder builder(&decoder);
    swf::DefineBitsJpeg png;
    png.id = 3;
    png.imageData = pngClaiming(65535, 65535);
    auto bitmap = builder.build(png);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_TRUE(bitmap.overLimit);
    EXPECT_EQ(builder.bytesUsed(), 0u);
    // The same within the limit is decoded (and fails on its empty image data).
    png.imageData = pngClaiming(4, 4);
    auto small = builder.build(png);
    EXPECT_FALSE(small.overLimit);
    // A lossless bitmap of that size, declared over a few bytes of data.
    swf::DefineBitsLossless lossless;
    lossless.id = 4;
    lossless.format = 5;
    lossless.width = lossless.height = 65535;
    lossless.zlibData = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    auto declared = builder.build(lossless);
    EXPECT_EQ(declared.pixels, nullptr);
    EXPECT_FALSE(declared.problem.empty());
    EXPECT_EQ(builder.bytesUsed(), 0u);
  }
  {
    // A GIF frame of 8193 x 8192 on a 1 x 1 screen: refused before its data is read (a
    // frame past its screen takes a line of memory, but reading it all takes time); one
    // of 8192 x 8192 goes on to its (empty) data.
    auto gifWithFrame = [](unsigned width, unsigned height) {
      return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                       0x2C, 0, 0, 0, 0, std::uint8_t(width), std::uint8_t(width >> 8),
                                       std::uint8_t(height), std::uint8_t(height >> 8), 0, 2, 0, 0x3B};
    };
    gfx::Bitmap out;
    auto over = decoder.decode(gifWithFrame(8193, 8192), player::ImageFormat::Gif, 1, out);
    EXPECT_EQ(over.status, player::DecodeStatus::Failed);
    EXPECT_NE(over.error.find("frame larger than 67108864 pixels"), std::string::npos) << over.error;
    auto within = decoder.decode(gifWithFrame(8192, 8192), player::ImageFormat::Gif, 1, out);
    EXPECT_EQ(within.status, player::DecodeStatus::Failed);
    EXPECT_EQ(within.error.find("frame larger"), std::string::npos) << within.error;
  }
  static_assert(player::BitmapBuilder::kDefaultMemoryLimit == std::size_t(512) << 20);
}

// Scripts under the machine's default budgets: an endless script is abandoned and the
// next one runs, until the frame's budget is spent; the next frame starts afresh.
TEST(Limits, ScriptInstructionsPerFrame) {
  using namespace testing_avm1;
  const avm1::Limits limits;
  Script run(7, limits);
  Assembler spin;
  auto top = spin.label();
  spin.bind(top).jump(top);
  Assembler hello;
  hello.traceValue("hello");
  const std::uint64_t spins = limits.instructionsPerFrame / limits.instructionsPerRun;
  ASSERT_GE(spins, 1u);
  for (std::uint64_t i = 0; i < spins; ++i) {
    EXPECT_EQ(run(hello.program()), "hello\n");
    run(spin.program());
    EXPECT_FALSE(run.completed);
  }
  EXPECT_EQ(run.host.errors.size(), spins);
  for (const std::string& error : run.host.errors) EXPECT_NE(error.find("budget"), std::string::npos) << error;
  EXPECT_EQ(run(hello.program()), "");  // the frame's budget is spent
  run.machine.beginFrame();
  EXPECT_EQ(run(hello.program()), "hello\n");
}

// Calls nested up to the call depth run; one level more abandons the script.
TEST(Limits, ScriptCallDepth) {
  using namespace testing_avm1;
  using A = ActionCode;
  const avm1::Limits limits;
  // function f() { depth = depth + 1; if (depth < target) f(); }  depth = 0; f(); trace(depth);
  auto program = [](int target) {
    Assembler body;
    auto done = body.label();
    body.push({P("depth")}).getVar("depth").push({P(1)}).op(A::Add2).op(A::SetVariable);
    body.getVar("depth").push({P(target)}).op(A::Less2).op(A::Not).jumpIf(done);
    body.call("f", {}).op(A::Pop);
    body.bind(done);
    Assembler top;
    top.setVar("depth", P(0)).function("f", {}, body).call("f", {}).op(A::Pop).traceVar("depth");
    return top.program();
  };
  {
    Script run(7, limits);
    EXPECT_EQ(run(program(limits.callDepth)), std::to_string(limits.callDepth) + "\n");
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.host.errors.empty());
  }
  {
    Script run(7, limits);
    EXPECT_EQ(run(program(limits.callDepth + 1)), "");
    EXPECT_FALSE(run.completed);
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_NE(run.host.errors[0].find("deep"), std::string::npos) << run.host.errors[0];
  }
}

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

namespace {

std::uint32_t fixed16(double v) { return static_cast<std::uint32_t>(std::lround(v * 65536)); }

void f32(demo::BitWriter& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  out.u32(bits);
}

void blurRecord(demo::BitWriter& out, double blur, int passes) {
  out.u8(1);
  out.u32(fixed16(blur));
  out.u32(fixed16(blur));
  out.u8(static_cast<std::uint8_t>(passes << 3));
}

// A blue shadow at 45 degrees, inside the shape or outside it.
void shadowRecord(demo::BitWriter& out, bool inner, double distance, double blur) {
  out.u8(0);
  for (std::uint8_t c : {0, 0, 255, 255}) out.u8(c);
  out.u32(fixed16(blur));
  out.u32(fixed16(blur));
  out.u32(fixed16(0.7853982));
  out.u32(fixed16(distance));
  out.u16(256);                                   // strength 1
  out.u8(static_cast<std::uint8_t>((inner ? 0x80 : 0) | 0x20 | 1));  // composite source, one pass
}

// A 3 x 3 box average whose edges repeat.
void convolutionRecord(demo::BitWriter& out) {
  out.u8(5);
  out.u8(3);
  out.u8(3);
  f32(out, 9);
  f32(out, 0);
  for (int i = 0; i < 9; ++i) f32(out, 1);
  for (int i = 0; i < 4; ++i) out.u8(0);
  out.u8(0x02);  // clamp
}

// A movie of `side` x `side` pixels with a red square 40 pixels wide, scaled by `scale`
// about its centre, which lies at the stage's centre, placed with the filter list
// `filters` writes.
std::vector<std::uint8_t> filteredSquare(int side, double scale, int count,
                                         const std::function<void(demo::BitWriter&)>& filters) {
  demo::MovieWriter writer(10, side * kPixel, side * kPixel, 12);
  writer.defineShape(movies::rectangle(1, 30, 30, 40, 40, {255, 0, 0, 255}));
  demo::BitWriter place;
  place.u8(0x06);  // a character, with a matrix
  place.u8(0x01);  // and a filter list
  place.u16(1);
  place.u16(1);
  demo::Matrix m;
  m.scaleX = m.scaleY = scale;
  m.translateX = m.translateY = static_cast<std::int32_t>(std::lround((side / 2.0 - 50 * scale) * kPixel));
  demo::writeMatrix(place, m);
  place.align();
  place.u8(static_cast<std::uint8_t>(count));
  filters(place);
  writer.tag(swf::tag_code::PlaceObject3, place.bytes());
  writer.showFrame();
  return writer.finish(false);
}

}  // namespace

// A filtered object's layer holds only what can reach the visible area, and at most
// that area widened by a fixed margin: the filters that would pass it are left out.
TEST(Limits, FilterLayersStayNearTheVisibleArea) {
  using player::Renderer;
  const gfx::IntRect clip{0, 0, 48, 36};
  const std::int64_t cap = std::int64_t{48 + 2 * Renderer::kLayerMargin} * (36 + 2 * Renderer::kLayerMargin);
  const std::vector<gfx::Filter> blurs(30, gfx::BlurFilter{21, 21, 15});  // 150 pixels of reach each
  ASSERT_EQ(gfx::filterReach(blurs[0]), 150);
  constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();
  // Content over the whole area: with n filters, filter k takes the area widened by
  // 150 (n - k) on each side, and grows it by 150 more.
  const gfx::IntRect everywhere{-1000000, -1000000, 1000000, 1000000};
  auto output = [](std::size_t n, std::size_t k) {
    return (48 + 300 * std::int64_t(n - k + 1)) * (36 + 300 * std::int64_t(n - k + 1));
  };
  std::size_t expected = 0;
  while (output(expected + 1, 0) <= cap) ++expected;
  ASSERT_GT(expected, 0u);
  ASSERT_LT(expected, blurs.size());
  Renderer::LayerPlan plan = Renderer::planLayer(blurs, everywhere, clip, cap, kUnbounded);
  EXPECT_TRUE(plan.fits);
  EXPECT_EQ(plan.filters, expected);
  EXPECT_EQ(plan.largest, output(expected, 0));
  // The work: each picture's pixels times its 15 passes.
  auto work = [&](std::size_t n) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += output(n, k) * 15;
    return sum;
  };
  EXPECT_EQ(plan.work, work(expected));
  EXPECT_EQ(Renderer::planLayer(blurs, everywhere, clip, cap, work(2)).filters, 2u);
  EXPECT_EQ(Renderer::planLayer(blurs, everywhere, clip, cap, work(2) - 1).filters, 1u);
  EXPECT_EQ(Renderer::planLayer(blurs, everywhere, clip, cap, 0).filters, 0u);
  // A small object inside the area starts from a smaller layer: more filters fit, but
  // not all.
  const gfx::IntRect small{20, 15, 28, 21};
  plan = Renderer::planLayer(blurs, small, clip, cap, kUnbounded);
  EXPECT_GT(plan.filters, expected);
  EXPECT_LT(plan.filters, blurs.size());
  EXPECT_LE(plan.largest, cap);
  EXPECT_EQ(Renderer::planLayer({blurs.begin(), blurs.begin() + plan.filters + 1}, small, clip, cap, kUnbounded).filters,
            plan.filters);
  // Layers inside layers share one allowance: none left, no layer at all.
  EXPECT_FALSE(Renderer::planLayer(blurs, {0, 0, 10, 10}, clip, 50, kUnbounded).fits);

  // Through the player: thirty of the largest blurs on a square over the whole stage
  // draw with the ones that fit, say so, and the square stays red inside.
  for (int count : {1, 30}) {
    SCOPED_TRACE(std::to_string(count) + " blurs");
    player::Player movie(filteredSquare(550, 16000, count, [&](demo::BitWriter& out) {
      for (int i = 0; i < count; ++i) blurRecord(out, 30000, 15);
    }));
    ASSERT_TRUE(movie.ok()) << movie.error();
    gfx::Bitmap target(48, 36);
    movie.render(target, {0xC1C1C1});
    EXPECT_EQ(target.at(24, 18), kRed);
    EXPECT_EQ(movie.warning().find("filters") != std::string::npos, count > 1) << movie.warning();
  }
}

// Cutting a filtered layer down to what can show changes no pixel that shows: a part of
// the picture drawn alone matches the same part of the whole picture.
TEST(Limits, FilterLayersCutToTheVisibleAreaDrawTheSamePixels) {
  auto file = filteredSquare(100, 1, 4, [](demo::BitWriter& out) {
    blurRecord(out, 6, 2);
    shadowRecord(out, true, 8, 4);
    convolutionRecord(out);
    shadowRecord(out, false, 10, 3);
  });
  player::Player movie(file);
  ASSERT_TRUE(movie.ok()) << movie.error();
  gfx::Bitmap whole(100, 100);
  movie.render(whole, {0xC1C1C1});
  ASSERT_EQ(whole.at(50, 50), kRed);
  ASSERT_NE(whole.at(32, 32), kRed);  // the inner shadow
  ASSERT_NE(whole.at(75, 75), kGrey);  // the outer one
  const gfx::IntRect regions[] = {{45, 45, 50, 50}, {28, 28, 34, 34}, {66, 40, 72, 44}, {70, 70, 90, 90}, {0, 0, 31, 100}};
  for (const gfx::IntRect& r : regions) {
    SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + " to " + std::to_string(r.x1) + "," +
                 std::to_string(r.y1));
    player::Player again(file);
    gfx::Bitmap part(100, 100, 0u);
    again.render(part, {0xC1C1C1}, r);
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) ASSERT_EQ(part.at(x, y), whole.at(x, y)) << x << "," << y;
  }
}
