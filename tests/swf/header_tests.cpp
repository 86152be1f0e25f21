/*
 * Runs whole movies, built in memory, through swf::readMovie and checks the header, the tag list
 * and the errors. The tests start from one small valid body, change or compress it, and put an
 * 8-byte header with a freely chosen signature and length in front. Valid input is checked on the
 * returned Movie, damaged input on the text of the ReadError. The declared length has to be worked
 * out again whenever a test resizes the body, unless the mismatch is the point of the test.
 */
#include "swf/header.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "swf/bits.h"
#include "swf/error.h"
#include "swf/tags.h"

namespace {

// The body after the first 8 bytes of a 550 x 400 movie at 24 fps, one frame,
// holding only SetBackgroundColor(336699), ShowFrame and End.
std::vector<std::uint8_t> body() {
  // The tests below patch by position: the rectangle takes 5 + 4 * 15 = 65 bits and so bytes 0 to
  // 8, the frame rate 9 and 10, the frame count 11 and 12, and the first tag starts at 13. A tag
  // header is code << 6 | length, little-endian: 43 02 is 0x0243, code 9 with 3 bytes.
  return {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00,  // RECT 0..11000, 0..8000, 15 bits
          0x00, 0x18,                                            // 24.0 fps
          0x01, 0x00,                                            // 1 frame
          0x43, 0x02, 0x33, 0x66, 0x99,                          // SetBackgroundColor
          0x40, 0x00,                                            // ShowFrame
          0x00, 0x00};                                           // End
}

// The length is written as given and never checked against the rest, which lets tests declare a
// wrong one.
std::vector<std::uint8_t> withHeader(char first, std::uint32_t length, const std::vector<std::uint8_t>& rest) {
  std::vector<std::uint8_t> file = {static_cast<std::uint8_t>(first), 'W', 'S', 8};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  // compress2 has replaced the upper bound in size with the real length; without this cut the
  // stream would end in stray zeros.
  out.resize(size);
  return out;
}

std::string errorOf(const std::vector<std::uint8_t>& file) {
  try {
    swf::readMovie(file);
  } catch (const swf::ReadError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Header, ReadsAnUncompressedMovie) {
  // The declared length includes the 8 header bytes.
  auto file = withHeader('F', 8 + static_cast<std::uint32_t>(body().size()), body());
  swf::Movie movie = swf::readMovie(file);
  EXPECT_FALSE(movie.header.compressed);
  EXPECT_EQ(movie.header.version, 8);
  EXPECT_EQ(movie.header.frameSize, (swf::Rect{0, 11000, 0, 8000}));
  EXPECT_DOUBLE_EQ(movie.header.frameRate(), 24.0);
  EXPECT_EQ(movie.header.frameCount, 1);
  ASSERT_EQ(movie.tags.size(), 3u);
  EXPECT_EQ(movie.tags[0].code, swf::tag_code::SetBackgroundColor);
  // 8 header bytes plus 13 bytes of body before the first tag.
  EXPECT_EQ(movie.tags[0].offset, 21u);
  EXPECT_EQ(std::get<swf::SetBackgroundColor>(movie.tags[0].body).color, (swf::Rgba{0x33, 0x66, 0x99, 255}));
  EXPECT_EQ(movie.tags[1].code, swf::tag_code::ShowFrame);
  EXPECT_EQ(movie.tags[2].code, swf::tag_code::End);
}

TEST(Header, ReadsACompressedMovieWithTheSameOffsets) {
  auto plain = swf::readMovie(withHeader('F', 8 + static_cast<std::uint32_t>(body().size()), body()));
  // A compressed file declares its unpacked length, so it is the same number as above, and tag
  // offsets count in the unpacked data.
  auto packed = swf::readMovie(withHeader('C', 8 + static_cast<std::uint32_t>(body().size()), deflate(body())));
  EXPECT_TRUE(packed.header.compressed);
  EXPECT_EQ(packed.header.frameSize, plain.header.frameSize);
  ASSERT_EQ(packed.tags.size(), plain.tags.size());
  for (std::size_t i = 0; i < plain.tags.size(); ++i) {
    EXPECT_EQ(packed.tags[i].code, plain.tags[i].code);
    EXPECT_EQ(packed.tags[i].offset, plain.tags[i].offset);
  }
}

TEST(Header, FractionalFrameRates) {
  auto b = body();
  // Byte 9 is the low, fractional half of the 8.8 rate: 0x80 / 256 adds 0.5.
  b[9] = 0x80;  // 24.5
  auto movie = swf::readMovie(withHeader('F', 8 + static_cast<std::uint32_t>(b.size()), b));
  EXPECT_DOUBLE_EQ(movie.header.frameRate(), 24.5);
}

TEST(Header, BadFilesGiveClearErrors) {
  auto size = static_cast<std::uint32_t>(8 + body().size());
  auto truncatedBody = body();
  // Five bytes end inside the 9-byte rectangle. The case declares 8 + 5, so the length check
  // passes and the rectangle itself has to fail.
  truncatedBody.resize(5);
  auto packed = deflate(body());
  auto packedCut = packed;
  packedCut.resize(packed.size() / 2);
  std::vector<std::uint8_t> garbage(40, 0x5A);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* expected;  // part of the message
  };
  // Each case breaks one thing, so that its own message is reached and not that of an earlier
  // check.
  Case cases[] = {
      {"empty", {}, "not a SWF movie"},
      {"short", {'F', 'W', 'S'}, "not a SWF movie"},
      {"bad signature", withHeader('X', size, body()), "not a SWF movie"},
      {"lzma, garbage", withHeader('Z', size, garbage), "LZMA data is corrupt"},
      {"uncompressed, shorter than declared", withHeader('F', size + 10, body()), "truncated"},
      {"declared length below the header", withHeader('F', 4, body()), "too small"},
      {"declared length above the limit", withHeader('F', 0x7FFFFFFF, body()), "exceeds the limit"},
      {"compressed, impossible length", withHeader('C', 200'000'000, packed), "impossible"},
      {"compressed, garbage", withHeader('C', size, garbage), "corrupt"},
      {"compressed, cut short", withHeader('C', size, packedCut), "ends after"},
      {"header rectangle cut off", withHeader('F', 8 + 5, truncatedBody), "header"},
  };
  for (const Case& c : cases) {
    std::string message = errorOf(c.file);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": \"" << message << "\"";
  }
}

TEST(Header, ATagLongerThanTheFileNamesTheTagAndOffset) {
  auto b = body();
  // Replace SetBackgroundColor by a long-form DefineShape header claiming 1000 bytes.
  b.erase(b.begin() + 13, b.begin() + 18);
  // BF 00 is 0x00BF, code 2 with length 63, which announces a 32-bit length behind it: E8 03 00 00
  // is 1000.
  std::vector<std::uint8_t> longHeader = {0xBF, 0x00, 0xE8, 0x03, 0x00, 0x00};
  b.insert(b.begin() + 13, longHeader.begin(), longHeader.end());
  std::string message = errorOf(withHeader('F', 8 + static_cast<std::uint32_t>(b.size()), b));
  EXPECT_NE(message.find("DefineShape (tag 2)"), std::string::npos) << message;
  EXPECT_NE(message.find("offset 21"), std::string::npos) << message;
  EXPECT_NE(message.find("1000"), std::string::npos) << message;
}

TEST(Header, AMissingEndTagIsAccepted) {
  auto b = body();
  // Drops the two bytes of the End tag; the declared length below shrinks with them, so the file
  // is not truncated.
  b.resize(b.size() - 2);
  auto movie = swf::readMovie(withHeader('F', 8 + static_cast<std::uint32_t>(b.size()), b));
  ASSERT_EQ(movie.tags.size(), 2u);
  EXPECT_EQ(movie.tags[1].code, swf::tag_code::ShowFrame);
}

TEST(Header, DataAfterTheDeclaredLengthIsIgnored) {
  auto b = body();
  // Taken before the extra bytes are added, so that the length leaves them out.
  auto size = static_cast<std::uint32_t>(8 + b.size());
  b.insert(b.end(), {0xDE, 0xAD});
  auto movie = swf::readMovie(withHeader('F', size, b));
  EXPECT_EQ(movie.tags.size(), 3u);
}
