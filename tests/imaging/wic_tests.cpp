/*
 * Checks the Windows imaging decoder against pixel values recorded from the Linux one. The PNG is
 * assembled in memory from length-prefixed, checksummed chunks, the GIF is a literal, and the JPEG
 * cases are movie files whose tags pass through the portable bitmap builder before decoding.
 * Results are compared channel by channel with a small tolerance where the two decoders may round
 * differently. A global test environment keeps COM initialised around all the tests.
 */
#include "imaging/wic_decoder.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/bitmaps.h"
#include "swf/tags.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ComScope : public ::testing::Environment {
 public:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};
// Registered during static initialisation because googletest needs its environments before the
// tests run. The framework owns the object and deletes it.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComScope);

// Gives the largest gap in any of the four bytes: 0x80804000 against 0x80813F00 gives 1. The casts
// to int let the subtraction go negative instead of wrapping.
int channelDifference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

void putBig(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// The length field counts the body alone, while the checksum covers the four type bytes and the
// body, hence the joined copy.
void chunk(Bytes& png, const char* type, const Bytes& body) {
  putBig(png, static_cast<std::uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  putBig(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// An RGBA PNG, 8 bits a channel, one row.
Bytes pngRow(const Bytes& rgba) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  putBig(header, static_cast<std::uint32_t>(rgba.size() / 4));
  putBig(header, 1);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk(png, "IHDR", header);
  Bytes raw = {0};  // no filter
  raw.insert(raw.end(), rgba.begin(), rgba.end());
  // compress needs room for the worst case and writes the real length back into size, which then
  // trims the buffer.
  uLongf size = compressBound(raw.size());
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), raw.size());
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

TEST(WicImageDecoder, PngGivesPremultipliedPixels) {
  const imaging::WicImageDecoder decoder;
  Bytes png = pngRow({0xFF, 0x80, 0x00, 0x80, 0x10, 0x20, 0x30, 0xFF, 0x00, 0x00, 0x00, 0x00});
  gfx::Bitmap out;
  player::DecodeResult r = decoder.decode(png, player::ImageFormat::Png, 100, out);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(out.width, 3);
  ASSERT_EQ(out.height, 1);
  // The Linux decoder gives exactly these (rounded premultiplication).
  const std::uint32_t native[3] = {0x80804000, 0xFF102030, 0x00000000};
  for (int x = 0; x < 3; ++x) EXPECT_LE(channelDifference(out.pixels[x], native[x]), 1) << x;
  // Three pixels against a limit of two.
  EXPECT_EQ(decoder.decode(png, player::ImageFormat::Png, 2, out).status, player::DecodeStatus::TooLarge);
  // The signature takes 8 bytes and the header chunk 25, so 40 bytes keep the dimensions but end
  // before any pixel data.
  Bytes cut(png.begin(), png.begin() + 40);
  EXPECT_EQ(decoder.decode(cut, player::ImageFormat::Png, 100, out).status, player::DecodeStatus::Failed);
  EXPECT_FALSE(decoder.decode(Bytes{1, 2, 3}, player::ImageFormat::Jpeg, 100, out).ok());
}

TEST(WicImageDecoder, GifGivesItsFirstFrameWithTransparency) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0,
               0x21, 0xF9, 4, 0x01, 0, 0, 1, 0, 0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B};
  const imaging::WicImageDecoder decoder;
  gfx::Bitmap out;
  player::DecodeResult r = decoder.decode(gif, player::ImageFormat::Gif, 100, out);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(out.pixels.size(), 2u);
  EXPECT_EQ(out.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(out.pixels[1] >> 24, 0u);
}

// The JPEG tag fixtures, joined and alpha-applied by the portable layer, decoded here by
// the imaging component. The Linux decoder gives every pixel of these bitmaps the value
// listed; the largest channel difference is printed.
TEST(WicImageDecoder, TagFixturesMatchTheLinuxDecoder) {
  struct Case {
    const char* file;
    std::uint32_t native;
  };
  const Case cases[] = {
      {"DefineBits-JpegTables-MX.swf", 0xFFED1B24},
      {"DefineBitsJpeg2-MX.swf", 0xFFED1B24},
      {"DefineBitsJpeg3.swf", 0x8000007E},
  };
  const imaging::WicImageDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(QUILLANE_TAG_FIXTURES) + "/" + c.file, std::ios::binary);
    // Skipping returns from the whole test, so one missing file also ends the cases after it.
    if (!in) GTEST_SKIP() << "no tag fixtures at " << QUILLANE_TAG_FIXTURES;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    swf::Movie movie = swf::readMovie(bytes);
    // A new builder for each movie keeps one file's JPEG tables from reaching the next.
    player::BitmapBuilder builder(&decoder);
    const gfx::Bitmap* bitmap = nullptr;
    player::BitmapCharacter character;
    for (const auto& tag : movie.tags) {
      // Tags are taken in file order, so tables must precede the image that uses them. With
      // several images, the last one is compared.
      if (auto* tables = std::get_if<swf::JpegTables>(&tag.body)) builder.setJpegTables(*tables);
      if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(&tag.body)) character = builder.build(*jpeg);
    }
    ASSERT_TRUE(character.pixels) << character.problem;
    bitmap = character.pixels.get();
    int most = 0;
    for (std::uint32_t p : bitmap->pixels) most = std::max(most, channelDifference(p, c.native));
    std::printf("%s: %d x %d, largest channel difference from the Linux decoder %d\n", c.file, bitmap->width,
                bitmap->height, most);
    EXPECT_LE(most, 3);
  }
}

}  // namespace
