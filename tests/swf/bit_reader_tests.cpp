/*
 * Checks how a BitReader walks a byte span, from bit fields to strings, variable-length integers
 * and floats. The tests build a few bytes, by hand or through bitBytes, and read them in sequence,
 * so a wrong width or position in one read upsets the reads after it. Reads that cannot be met
 * must throw swf::ReadError.
 */
#include "swf/bit_reader.h"

#include <gtest/gtest.h>

#include "swf/bits.h"
#include "swf/error.h"

using fixtures::bitBytes;

TEST(BitReader, ReadsBitFieldsMostSignificantFirst) {
  auto data = bitBytes("1 011 0011 0101 1011 111");
  swf::BitReader in(data);
  EXPECT_EQ(in.bits(1), 1u);
  EXPECT_EQ(in.bits(3), 3u);
  EXPECT_EQ(in.bits(4), 3u);
  EXPECT_EQ(in.signedBits(4), 5);
  // Signed fields are two's complement: 1011 is 11, and 11 - 16 gives -5.
  EXPECT_EQ(in.signedBits(4), -5);
  EXPECT_EQ(in.signedBits(3), -1);
}

TEST(BitReader, ByteReadsAlignToTheNextByte) {
  auto data = bitBytes("101 00000  00110100 00010010");
  swf::BitReader in(data);
  EXPECT_EQ(in.bits(3), 5u);
  // Five bits of the first byte are still unread; u16 drops them and takes 0x34, 0x12 low byte
  // first.
  EXPECT_EQ(in.u16(), 0x1234);
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(BitReader, LittleEndianIntegers) {
  std::vector<std::uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF};
  swf::BitReader in(data);
  EXPECT_EQ(in.u32(), 0x12345678u);
  EXPECT_EQ(in.s16(), -2);
}

TEST(BitReader, ThirtyTwoBitFields) {
  std::vector<std::uint8_t> data = {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE};
  swf::BitReader in(data);
  EXPECT_EQ(in.bits(32), 0xFFFFFFFEu);
  EXPECT_EQ(in.signedBits(32), -2);
}

TEST(BitReader, ZeroWidthFieldsReadNothing) {
  std::vector<std::uint8_t> data = {0x80};
  swf::BitReader in(data);
  EXPECT_EQ(in.bits(0), 0u);
  EXPECT_EQ(in.signedBits(0), 0);
  EXPECT_EQ(in.bits(1), 1u);
}

TEST(BitReader, FixedPointFields) {
  // 18-bit 16.16 values: 1.0 and -0.5.
  auto data = bitBytes("01 0000 0000 0000 0000  11 1000 0000 0000 0000");
  swf::BitReader in(data);
  EXPECT_DOUBLE_EQ(in.fixedBits(18), 1.0);
  // The second field is 0x38000, or 229376; less 2^18 that is -32768, and over 65536 it is -0.5.
  EXPECT_DOUBLE_EQ(in.fixedBits(18), -0.5);
}

TEST(BitReader, StringsStopAtTheirTerminator) {
  std::vector<std::uint8_t> data = {'a', 'b', 0, 'c'};
  swf::BitReader in(data);
  EXPECT_EQ(in.string(), "ab");
  EXPECT_EQ(in.u8(), 'c');
}

TEST(BitReader, ErrorsNameTheLabelAndTheFileOffset) {
  std::vector<std::uint8_t> data = {1, 2};
  struct Case {
    const char* what;
    void (*read)(swf::BitReader&);
  };
  Case cases[] = {
      {"u32 past the end", [](swf::BitReader& in) { in.u32(); }},
      {"bits past the end", [](swf::BitReader& in) { in.bits(17); }},
      {"bytes past the end", [](swf::BitReader& in) { in.bytes(3); }},
      {"string without terminator", [](swf::BitReader& in) { in.string(); }},
      {"field wider than 32 bits", [](swf::BitReader& in) { in.bits(33); }},
  };
  for (const Case& c : cases) {
    swf::BitReader in(data, 100, "DefineShape (tag 2)");
    try {
      c.read(in);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const swf::ReadError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find("DefineShape (tag 2)"), std::string::npos) << c.what << ": " << message;
      // The base offset is 100 and the data two bytes long, so the text matches as a prefix of
      // 100, 101 or 102.
      EXPECT_NE(message.find("offset 10"), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(BitReader, NeverReadsBeyondItsSpan) {
  std::vector<std::uint8_t> data = {0xAA, 0xBB, 0xCC};
  // The vector holds a third byte, so a read past the span could quietly return 0xCC; the
  // exception is what proves the limit.
  swf::BitReader in(std::span<const std::uint8_t>(data).first(2));
  EXPECT_EQ(in.u16(), 0xBBAA);
  EXPECT_THROW(in.u8(), swf::ReadError);
}

TEST(BitReader, EncodedIntegersAndFloats) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint32_t value;
  };
  // Seven bits a byte, lowest group first, with the top bit set when another byte follows: AC 02
  // gives 44 + (2 << 7) = 300.
  const Case cases[] = {
      {{0x00}, 0},
      {{0x7F}, 127},
      {{0x80, 0x01}, 128},
      {{0xAC, 0x02}, 300},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    swf::BitReader in(c.bytes);
    EXPECT_EQ(in.encodedU32(), c.value);
    EXPECT_EQ(in.remaining(), 0u);
  }
  // Four bytes give 28 bits, so the fifth has room for four more; 0x10 there would be bit 32. The
  // other input ends while its top bit still promises a byte.
  for (std::vector<std::uint8_t> bad : {std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x10},
                                        std::vector<std::uint8_t>{0x80, 0x80}}) {
    swf::BitReader in(bad, 0, "T");
    EXPECT_THROW(in.encodedU32(), swf::ReadError);
  }
  std::vector<std::uint8_t> floats = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC1};
  swf::BitReader in(floats);
  EXPECT_EQ(in.f32(), 1.0f);
  EXPECT_EQ(in.f32(), -10.0f);
}
