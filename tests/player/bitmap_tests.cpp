#include "player/bitmaps.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/display_list.h"
#include "player/library.h"
#include "player/renderer.h"

#ifdef QUILLANE_NATIVE_DECODER
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "player/image_decoder_native.h"
#include "player/player.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflate(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), raw.size()), Z_OK);
  out.resize(size);
  return out;
}

swf::DefineBitsLossless lossless(int version, int format, int w, int h, const Bytes& raw, int tableSize = 0) {
  swf::DefineBitsLossless tag;
  tag.version = version;
  tag.id = 7;
  tag.format = static_cast<std::uint8_t>(format);
  tag.width = static_cast<std::uint16_t>(w);
  tag.height = static_cast<std::uint16_t>(h);
  tag.colorTableSize = static_cast<std::uint16_t>(tableSize);
  tag.zlibData = deflate(raw);
  return tag;
}

struct LosslessCase {
  const char* name;
  int version, format, width, height, tableSize;
  Bytes raw;
  std::vector<std::uint32_t> expected;  // premultiplied, rows top-down
};

TEST(Bitmaps, LosslessFormatsDecodeToPremultipliedPixels) {
  const LosslessCase cases[] = {
      // Two colours; each 3-pixel row is padded to 4 bytes, the padding holding junk.
      {"colour-mapped RGB", 1, 3, 3, 2, 2,
       {0xFF, 0x00, 0x00, 0x00, 0x80, 0xFF, /* rows */ 0, 1, 0, 9, 1, 1, 0, 9},
       {0xFFFF0000, 0xFF0080FF, 0xFFFF0000, 0xFF0080FF, 0xFF0080FF, 0xFFFF0000}},
      // RGBA entries; a colour above its alpha is clamped to it; an index past the table
      // draws transparent.
      {"colour-mapped RGBA", 2, 3, 2, 1, 2, {0x40, 0x20, 0x90, 0x80, 0x10, 0x20, 0x30, 0xFF, /* row */ 0, 5, 0, 0},
       {0x80402080, 0x00000000}},
      // 15-bit big-endian 0RRRRRGGGGGBBBBB; the 1-pixel row is padded to 4 bytes.
      {"15-bit", 1, 4, 1, 2, 0, {0x7C, 0x00, 0, 0, 0x03, 0xE0, 0, 0}, {0xFFFF0000, 0xFF00FF00}},
      // XRGB: the first byte is ignored.
      {"24-bit", 1, 5, 2, 1, 0, {0x00, 0x11, 0x22, 0x33, 0x77, 0xAA, 0xBB, 0xCC}, {0xFF112233, 0xFFAABBCC}},
      // ARGB, premultiplied already; a colour above its alpha is clamped.
      {"32-bit ARGB", 2, 5, 2, 1, 0, {0x80, 0x40, 0x20, 0x10, 0x10, 0xFF, 0x05, 0x00}, {0x80402010, 0x10100500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player::BitmapBuilder builder;
    player::BitmapCharacter character =
        builder.build(lossless(c.version, c.format, c.width, c.height, c.raw, c.tableSize));
    ASSERT_TRUE(character.pixels) << character.problem;
    EXPECT_EQ(character.pixels->width, c.width);
    EXPECT_EQ(character.pixels->height, c.height);
    EXPECT_EQ(character.pixels->pixels, c.expected);
    // Marked opaque exactly when every pixel is, so that paints of it may skip blending.
    bool opaque = std::all_of(c.expected.begin(), c.expected.end(), [](std::uint32_t p) { return p >> 24 == 255; });
    EXPECT_EQ(character.pixels->opaque, opaque);
    EXPECT_EQ(builder.bytesUsed(), c.expected.size() * 4);
  }
}

TEST(Bitmaps, DamagedOrShortLosslessDataDrawsAsNothing) {
  struct Case {
    const char* name;
    swf::DefineBitsLossless tag;
  };
  swf::DefineBitsLossless garbage = lossless(1, 5, 2, 2, Bytes(16, 1));
  garbage.zlibData = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0x00, 0x12};
  swf::DefineBitsLossless cut = lossless(1, 5, 2, 2, Bytes(16, 1));
  cut.zlibData.resize(cut.zlibData.size() / 2);
  const Case cases[] = {
      {"declared 65535 x 65535 over 16 bytes of data", lossless(2, 5, 65535, 65535, Bytes(16, 1))},
      {"declared 3 x 3 over 2 x 2 pixels", lossless(1, 5, 3, 3, Bytes(16, 1))},
      {"colour table larger than the data", lossless(1, 3, 1, 1, Bytes(6, 0), 200)},
      {"not zlib", garbage},
      {"zlib cut short", cut},
      {"unknown format", lossless(1, 6, 1, 1, Bytes(4, 0))},
      {"15-bit with alpha", lossless(2, 4, 1, 1, Bytes(4, 0))},
      {"no pixels", lossless(1, 5, 0, 4, Bytes(4, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player::BitmapBuilder builder;
    player::BitmapCharacter character = builder.build(c.tag);
    EXPECT_FALSE(character.pixels);
    EXPECT_FALSE(character.problem.empty());
    EXPECT_FALSE(character.overLimit);
    EXPECT_EQ(builder.bytesUsed(), 0u);
  }
}

TEST(Bitmaps, InflateExactlyRefusesADeclaredSizeTheDataCannotHold) {
  Bytes out;
  Bytes small = deflate(Bytes(100, 7));
  EXPECT_TRUE(player::inflateExactly(small, 100, out));
  EXPECT_EQ(out, Bytes(100, 7));
  EXPECT_TRUE(player::inflateExactly(small, 60, out));  // extra data is left alone
  EXPECT_EQ(out.size(), 60u);
  EXPECT_FALSE(player::inflateExactly(small, 101, out));
  EXPECT_TRUE(out.empty());
  // Refused before inflating: no zlib stream of this size holds a gigabyte.
  EXPECT_FALSE(player::inflateExactly(small, std::size_t(1) << 30, out));
}

// ---- JPEG streams

// A marker segment: FF, marker, big-endian length, payload.
Bytes segment(std::uint8_t marker, Bytes payload) {
  Bytes out = {0xFF, marker, std::uint8_t((payload.size() + 2) >> 8), std::uint8_t(payload.size() + 2)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kSoi = {0xFF, 0xD8}, kEoi = {0xFF, 0xD9}, kBadHeader = {0xFF, 0xD9, 0xFF, 0xD8};
// Payloads that hold FF D9 FF D8, which must not be taken for markers.
const Bytes kTables = cat({segment(0xDB, {0x00, 0xFF, 0xD9, 0xFF, 0xD8, 3}), segment(0xC4, {0x10, 1, 2})});
const Bytes kFrame = segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0});
// Entropy data with a stuffed FF 00 and a restart marker.
const Bytes kScan = cat({segment(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}});

TEST(Bitmaps, JpegTablesJoinTheImageWithoutTheInnerEndAndStart) {
  Bytes expected = cat({kSoi, kTables, kFrame, kScan, kEoi});
  EXPECT_EQ(player::joinJpeg(cat({kSoi, kTables, kEoi}), cat({kSoi, kFrame, kScan, kEoi})), expected);
  // DefineBitsJPEG2 data holding tables and image as two streams, and as one.
  EXPECT_EQ(player::joinJpeg({}, cat({kSoi, kTables, kEoi, kSoi, kFrame, kScan, kEoi})), expected);
  EXPECT_EQ(player::joinJpeg({}, expected), expected);
  // Empty tables: the image alone.
  EXPECT_EQ(player::joinJpeg({}, cat({kSoi, kTables, kFrame, kScan, kEoi})), expected);
}

TEST(Bitmaps, ErroneousLeadingHeaderIsDropped) {
  Bytes expected = cat({kSoi, kTables, kFrame, kScan, kEoi});
  EXPECT_EQ(player::joinJpeg({}, cat({kBadHeader, kSoi, kTables, kFrame, kScan, kEoi})), expected);
  EXPECT_EQ(player::joinJpeg(cat({kBadHeader, kSoi, kTables, kEoi}), cat({kSoi, kFrame, kScan, kEoi})), expected);
  EXPECT_EQ(player::joinJpeg(cat({kSoi, kTables, kEoi}), cat({kBadHeader, kSoi, kFrame, kScan, kEoi})), expected);
  EXPECT_EQ(player::detectImageFormat(cat({kBadHeader, kSoi})), player::ImageFormat::Jpeg);
}

TEST(Bitmaps, UnwalkableJpegComesBackAsGiven) {
  Bytes broken = cat({kSoi, {0xFF, 0xDB, 0x00, 0x40, 1, 2}});  // segment longer than the data
  EXPECT_EQ(player::joinJpeg({}, broken), broken);
}

TEST(Bitmaps, FormatIsDetectedBySignature) {
  EXPECT_EQ(player::detectImageFormat(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}), player::ImageFormat::Png);
  EXPECT_EQ(player::detectImageFormat(Bytes{'G', 'I', 'F', '8', '9', 'a'}), player::ImageFormat::Gif);
  EXPECT_EQ(player::detectImageFormat(Bytes{'G', 'I', 'F', '8', '7', 'a'}), player::ImageFormat::Gif);
  EXPECT_EQ(player::detectImageFormat(kSoi), player::ImageFormat::Jpeg);
  EXPECT_EQ(player::detectImageFormat(Bytes{0x89, 'P', 'N', 'G'}), player::ImageFormat::Unknown);
  EXPECT_EQ(player::detectImageFormat(Bytes{}), player::ImageFormat::Unknown);
}

// A decoder that records what it is given and hands out a fixed picture.
class FakeDecoder : public player::ImageDecoder {
 public:
  int width = 2, height = 1;
  std::uint32_t pixel = 0xFF804020;
  bool fail = false;
  mutable Bytes received;
  mutable player::ImageFormat format = player::ImageFormat::Unknown;
  mutable std::size_t maxPixels = 0;
  player::DecodeResult decode(std::span<const std::uint8_t> data, player::ImageFormat f, std::size_t limit,
                              gfx::Bitmap& out) const override {
    received.assign(data.begin(), data.end());
    format = f;
    maxPixels = limit;
    if (fail) return {player::DecodeStatus::Failed, "damaged"};
    if (std::size_t(width) * height > limit) return {player::DecodeStatus::TooLarge, "too large"};
    out = gfx::Bitmap(width, height, pixel);
    return {player::DecodeStatus::Ok, {}};
  }
};

swf::DefineBitsJpeg jpegTag(int version, Bytes image, Bytes alpha = {}) {
  swf::DefineBitsJpeg tag;
  tag.version = version;
  tag.id = 3;
  tag.imageData = std::move(image);
  tag.alphaData = std::move(alpha);
  return tag;
}

TEST(Bitmaps, DefineBitsReachesTheDecoderJoinedWithTheMovieTables) {
  FakeDecoder decoder;
  player::BitmapBuilder builder(&decoder);
  swf::JpegTables tables;
  tables.data = cat({kBadHeader, kSoi, kTables, kEoi});
  builder.setJpegTables(tables);
  player::BitmapCharacter c = builder.build(jpegTag(1, cat({kSoi, kFrame, kScan, kEoi})));
  ASSERT_TRUE(c.pixels) << c.problem;
  EXPECT_EQ(decoder.received, cat({kSoi, kTables, kFrame, kScan, kEoi}));
  EXPECT_EQ(decoder.format, player::ImageFormat::Jpeg);
  EXPECT_EQ(c.pixels->pixels, (std::vector<std::uint32_t>{0xFF804020, 0xFF804020}));
}

TEST(Bitmaps, PngAndGifInsideJpegTagsGoToTheDecoderUnchanged) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0xD9, 0xFF, 0xD8};
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xD9, 0xFF, 0xD8};
  for (int version : {2, 3, 4}) {
    FakeDecoder decoder;
    player::BitmapBuilder builder(&decoder);
    // The alpha plane belongs to JPEG data only: it leaves PNG pixels as decoded.
    player::BitmapCharacter c = builder.build(jpegTag(version, png, deflate({0, 0})));
    ASSERT_TRUE(c.pixels);
    EXPECT_EQ(decoder.received, png);
    EXPECT_EQ(decoder.format, player::ImageFormat::Png);
    EXPECT_EQ(c.pixels->pixels[0], 0xFF804020u);
    builder.build(jpegTag(version, gif));
    EXPECT_EQ(decoder.received, gif);
    EXPECT_EQ(decoder.format, player::ImageFormat::Gif);
  }
}

// The JPEG of a DefineBitsJPEG3/4 holds colours already multiplied by the alpha plane
// (the tag fixtures show it: a half-transparent pure blue is stored as 0x00007E beside
// alpha 0x80), so the plane becomes the pixels' alpha and colours above it are clamped.
TEST(Bitmaps, AlphaPlaneBecomesTheAlphaOfPremultipliedJpegPixels) {
  FakeDecoder decoder;  // 0xFF804020
  player::BitmapBuilder builder(&decoder);
  player::BitmapCharacter c = builder.build(jpegTag(3, cat({kSoi, kFrame, kScan, kEoi}), deflate({0x90, 0x00})));
  ASSERT_TRUE(c.pixels) << c.problem;
  EXPECT_EQ(c.pixels->pixels, (std::vector<std::uint32_t>{0x90804020, 0x00000000}));
  // DefineBitsJPEG4 the same (its deblocking value changes nothing here); 0x80 over
  // alpha 0x40 is clamped.
  swf::DefineBitsJpeg v4 = jpegTag(4, cat({kSoi, kFrame, kScan, kEoi}), deflate({0xFF, 0x40}));
  v4.deblocking = 0.5;
  c = builder.build(v4);
  ASSERT_TRUE(c.pixels) << c.problem;
  EXPECT_EQ(c.pixels->pixels, (std::vector<std::uint32_t>{0xFF804020, 0x40404020}));
}

TEST(Bitmaps, DamagedJpegDataDrawsAsNothing) {
  Bytes jpeg = cat({kSoi, kFrame, kScan, kEoi});
  struct Case {
    const char* name;
    swf::DefineBitsJpeg tag;
    bool decoderFails;
  };
  const Case cases[] = {
      {"decoder refuses the data", jpegTag(2, jpeg), true},
      {"alpha plane shorter than the image", jpegTag(3, jpeg, deflate({0x80})), false},
      {"alpha plane not zlib", jpegTag(3, jpeg, {1, 2, 3, 4}), false},
      {"neither JPEG, PNG nor GIF", jpegTag(2, {'B', 'M', 0, 0}), false},
      {"empty", jpegTag(2, {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDecoder decoder;
    decoder.fail = c.decoderFails;
    player::BitmapBuilder builder(&decoder);
    player::BitmapCharacter character = builder.build(c.tag);
    EXPECT_FALSE(character.pixels);
    EXPECT_FALSE(character.problem.empty());
    EXPECT_EQ(builder.bytesUsed(), 0u);
  }
}

TEST(Bitmaps, WithoutADecoderCompressedImagesDrawAsNothingButLosslessOnesDraw) {
  player::BitmapBuilder builder;
  player::BitmapCharacter c = builder.build(jpegTag(2, cat({kSoi, kFrame, kScan, kEoi})));
  EXPECT_FALSE(c.pixels);
  EXPECT_NE(c.problem.find("no decoder"), std::string::npos);
  EXPECT_TRUE(builder.build(lossless(1, 5, 1, 1, Bytes(4, 0xFF))).pixels);
}

TEST(Bitmaps, MemoryLimitLeavesLaterBitmapsEmptyAndWarnsOnce) {
  FakeDecoder decoder;  // 2 x 1: 8 bytes
  player::BitmapBuilder builder(&decoder, 40);
  EXPECT_TRUE(builder.build(lossless(1, 5, 2, 2, Bytes(16, 0xFF))).pixels);  // 16 bytes
  EXPECT_TRUE(builder.warning().empty());
  player::BitmapCharacter big = builder.build(lossless(1, 5, 3, 2, Bytes(24, 0xFF)));  // 24 more
  EXPECT_TRUE(big.pixels);  // exactly at the limit
  EXPECT_EQ(builder.bytesUsed(), 40u);
  player::BitmapCharacter over = builder.build(lossless(1, 5, 1, 1, Bytes(4, 0xFF)));
  EXPECT_FALSE(over.pixels);
  EXPECT_TRUE(over.overLimit);
  std::string warning = builder.warning();
  EXPECT_NE(warning.find("draw as empty"), std::string::npos);
  player::BitmapCharacter jpeg = builder.build(jpegTag(2, cat({kSoi, kFrame, kScan, kEoi})));
  EXPECT_FALSE(jpeg.pixels);
  EXPECT_TRUE(jpeg.overLimit);
  EXPECT_EQ(builder.warning(), warning);  // said once, naming the first
  EXPECT_EQ(builder.bytesUsed(), 40u);
}

// A bitmap drawn at a quarter of its size: low quality takes the bitmap pixel under
// each target pixel, the others the mean of the pixels it covers (its halved copies).
TEST(Bitmaps, ABitmapDrawnSmallerIsAveragedExceptAtLowQuality) {
  // 64 x 64 black and white checkerboard, one pixel a square.
  Bytes raw;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t v = (x + y) % 2 ? 255 : 0;
      raw.insert(raw.end(), {0, v, v, v});
    }
  swf::DefineShape shape;
  shape.id = 1;
  shape.bounds = {0, 320, 0, 320};
  swf::FillStyle fill;
  fill.kind = swf::FillStyle::Kind::Bitmap;
  fill.type = 0x43;  // clipped, not smoothed
  fill.bitmapId = 7;
  fill.matrix.scaleX = fill.matrix.scaleY = 5;  // a bitmap pixel is 5 twips: 4 to a pixel
  shape.shape.fills = {fill};
  swf::ShapeRecord start;
  start.hasMove = true;
  start.fill1 = 1;
  shape.shape.records.push_back(start);
  for (auto [dx, dy] : {std::pair{320, 0}, {0, 320}, {-320, 0}, {0, -320}}) {
    swf::ShapeRecord edge;
    edge.type = swf::ShapeRecord::Type::StraightEdge;
    edge.deltaX = dx;
    edge.deltaY = dy;
    shape.shape.records.push_back(edge);
  }
  player::Library library;
  for (swf::TagBody body : {swf::TagBody(lossless(1, 5, 64, 64, raw)), swf::TagBody(shape)}) {
    swf::Tag tag;
    tag.body = body;
    library.define(tag);
  }
  player::DisplayList list;
  player::DisplayObject object;
  object.characterId = 1;
  object.serial = 1;
  list.emplace(1, object);
  for (player::Quality quality :
       {player::Quality::Low, player::Quality::High, player::Quality::Best}) {
    SCOPED_TRACE(static_cast<int>(quality));
    player::Renderer renderer;
    player::RenderOptions options;
    options.quality = quality;
    // Twice, the second time from the kept halved copies.
    for (int pass = 0; pass < 2; ++pass) {
      gfx::Bitmap target(100, 100);
      renderer.render(target, library, list, swf::Rect{0, 2000, 0, 2000}, options);
      for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) {
          std::uint32_t p = target.at(x, y);
          if (quality == player::Quality::Low)
            EXPECT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu) << std::hex << p;
          else
            EXPECT_EQ(p, 0xFF808080u) << x << "," << y;
        }
    }
  }
}

TEST(Bitmaps, DecoderIsToldHowManyPixelsAreLeft) {
  FakeDecoder decoder;
  decoder.width = 3;
  decoder.height = 3;
  player::BitmapBuilder builder(&decoder, 64);
  ASSERT_TRUE(builder.build(lossless(1, 5, 2, 2, Bytes(16, 0xFF))).pixels);
  player::BitmapCharacter c = builder.build(jpegTag(2, cat({kSoi, kFrame, kScan, kEoi})));
  EXPECT_EQ(decoder.maxPixels, 12u);
  EXPECT_TRUE(c.pixels);
  c = builder.build(jpegTag(2, cat({kSoi, kFrame, kScan, kEoi})));
  EXPECT_EQ(decoder.maxPixels, 3u);
  EXPECT_TRUE(c.overLimit);
  EXPECT_FALSE(builder.warning().empty());
}

#ifdef QUILLANE_NATIVE_DECODER

Bytes pngOf(int w, int h, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(NativeImageDecoder, PngDecodesToPremultipliedPixels) {
  player::NativeImageDecoder decoder;
  Bytes png = pngOf(2, 1, {0xFF, 0x80, 0x00, 0x80, 0x10, 0x20, 0x30, 0xFF});
  gfx::Bitmap out;
  ASSERT_TRUE(decoder.decode(png, player::ImageFormat::Png, 100, out).ok());
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0x80804000, 0xFF102030}));
  EXPECT_EQ(decoder.decode(png, player::ImageFormat::Png, 1, out).status, player::DecodeStatus::TooLarge);
  Bytes cut(png.begin(), png.begin() + static_cast<long>(png.size() - 20));
  EXPECT_EQ(decoder.decode(cut, player::ImageFormat::Png, 100, out).status, player::DecodeStatus::Failed);
}

TEST(NativeImageDecoder, GifFirstFrameWithTransparency) {
  // 2 x 1, global table {red, green}, colour 1 transparent, LZW minimum code size 2.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
               0xFF, 0, 0, 0, 0xFF, 0,                                  // colour table
               0x21, 0xF9, 4, 0x01, 0, 0, 1, 0,                         // control: transparent 1
               0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                         // image descriptor
               2, 2, 0x44, 0x0A, 0, 0x3B};  // LZW: clear, 0, 1, end
  player::NativeImageDecoder decoder;
  gfx::Bitmap out;
  player::DecodeResult r = decoder.decode(gif, player::ImageFormat::Gif, 100, out);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0x00000000}));
  Bytes cut(gif.begin(), gif.begin() + 30);
  EXPECT_FALSE(decoder.decode(cut, player::ImageFormat::Gif, 100, out).ok());
}

TEST(NativeImageDecoder, GifFrameWiderThanItsScreenIsCutWhateverMemoryIsLeft) {
  // A 1 x 1 screen holding a 2 x 1 frame {red, green}: the screen cuts the frame, and the
  // one pixel of memory the screen needs is enough (the frame is read a line at a time).
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
               0xFF, 0, 0, 0, 0xFF, 0,          // colour table
               0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,  // image descriptor
               2, 2, 0x44, 0x0A, 0, 0x3B};       // LZW: clear, 0, 1, end
  player::NativeImageDecoder decoder;
  for (std::size_t pixelsLeft : {std::size_t(1), std::size_t(100)}) {
    gfx::Bitmap out;
    player::DecodeResult r = decoder.decode(gif, player::ImageFormat::Gif, pixelsLeft, out);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0xFFFF0000}));
  }
}

TEST(NativeImageDecoder, DamagedJpegFailsWithAReason) {
  player::NativeImageDecoder decoder;
  gfx::Bitmap out;
  Bytes jpeg = cat({kSoi, kTables, kFrame, kScan, kEoi});
  player::DecodeResult r = decoder.decode(jpeg, player::ImageFormat::Jpeg, 100, out);
  EXPECT_EQ(r.status, player::DecodeStatus::Failed);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(decoder.decode(Bytes{1, 2, 3}, player::ImageFormat::Jpeg, 100, out).ok());
}

// The tag fixtures beside the project, each one bitmap filling a square at the stage's
// top left corner over white, drawn at the stage's own size.
TEST(NativeImageDecoder, TagFixturesDrawTheirBitmaps) {
  struct Case {
    const char* file;
    int size;                // of the filled square, pixels
    std::uint32_t expected;  // inside it, over the white stage
  };
  const Case cases[] = {
      {"DefineBits-JpegTables-MX.swf", 5, 0xFFED1B24},
      {"DefineBitsJpeg2-MX.swf", 5, 0xFFED1B24},
      {"DefineBitsJpeg3.swf", 8, 0xFF7F7FFD},  // blue at half alpha, as the lossless one
      {"DefineBitsLossless.swf", 8, 0xFF0000FF},
      {"DefineBitsLossless2.swf", 8, 0xFF7F7FFD},
  };
  std::filesystem::path dir = QUILLANE_TAG_FIXTURES;
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no tag fixtures at " << dir;
  player::NativeImageDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir / c.file, std::ios::binary);
    ASSERT_TRUE(in) << "missing";
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    player::Player movie(bytes, &decoder);
    ASSERT_TRUE(movie.ok()) << movie.error();
    gfx::Bitmap target(movie.stageWidth(), movie.stageHeight());
    player::RenderOptions options;
    options.background = movie.movieBackground();
    movie.render(target, options);
    auto near = [](std::uint32_t a, std::uint32_t b) {
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
      return true;
    };
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) EXPECT_PRED2(near, target.at(x, y), c.expected) << x << "," << y;
    EXPECT_EQ(target.at(c.size + 2, c.size + 2), 0xFFFFFFFFu);
    // Without a decoder the JPEG ones draw nothing; the lossless ones still draw.
    player::Player bare(bytes);
    bare.render(target, options);
    bool lossless = std::string(c.file).find("Lossless") != std::string::npos;
    EXPECT_EQ(target.at(1, 1) == 0xFFFFFFFFu, !lossless);
  }
}

// The pixels the Linux decoder gives the JPEG tag fixtures, the values the Windows
// build's test compares its imaging component with: each of these bitmaps is one flat
// colour.
TEST(NativeImageDecoder, TagFixtureJpegsAreFlatColours) {
  struct Case {
    const char* file;
    std::uint32_t pixel;
  };
  const Case cases[] = {
      {"DefineBits-JpegTables-MX.swf", 0xFFED1B24},
      {"DefineBitsJpeg2-MX.swf", 0xFFED1B24},
      {"DefineBitsJpeg3.swf", 0x8000007E},
  };
  std::filesystem::path dir = QUILLANE_TAG_FIXTURES;
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no tag fixtures at " << dir;
  player::NativeImageDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir / c.file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    swf::Movie movie = swf::readMovie(bytes);
    player::BitmapBuilder builder(&decoder);
    player::BitmapCharacter character;
    for (const auto& tag : movie.tags) {
      if (auto* tables = std::get_if<swf::JpegTables>(&tag.body)) builder.setJpegTables(*tables);
      if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(&tag.body)) character = builder.build(*jpeg);
    }
    ASSERT_TRUE(character.pixels) << character.problem;
    EXPECT_GT(character.pixels->pixels.size(), 1u);
    for (std::uint32_t p : character.pixels->pixels) ASSERT_EQ(p, c.pixel) << std::hex << p;
  }
}

#endif

}  // namespace
