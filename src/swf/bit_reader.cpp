/*
 * Reads little-endian integers, strings, sub-spans and bit fields from one span, all of them
 * advancing the same position_. Byte reads first drop the unread bits of a half-used byte through
 * align(), then check the length before touching the data. bits() keeps that half-used byte in
 * bitBuffer_, with bitCount_ telling how many of its low bits are still unread. Failures end in
 * fail(), which throws, so a caller gets a whole value or none.
 */
#include "swf/bit_reader.h"

#include <bit>

#include "swf/error.h"

namespace swf {

BitReader::BitReader(std::span<const std::uint8_t> data, std::size_t baseOffset, std::string label)
    : data_(data), baseOffset_(baseOffset), label_(std::move(label)) {}

void BitReader::fail(const std::string& what) const {
  std::string message = label_.empty() ? std::string() : label_ + ": ";
  message += what + " at offset " + std::to_string(fileOffset());
  throw ReadError(message);
}

// Compares with what is left instead of adding count to position_, a sum that could wrap for a
// huge count.
void BitReader::need(std::size_t count) {
  if (count > remaining()) fail("data ends early (" + std::to_string(count) + " bytes needed, " +
                                std::to_string(remaining()) + " left)");
}

std::uint8_t BitReader::u8() {
  align();
  need(1);
  return data_[position_++];
}

std::uint16_t BitReader::u16() {
  align();
  need(2);
  std::uint16_t value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
  position_ += 2;
  return value;
}

std::uint32_t BitReader::u32() {
  align();
  need(4);
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | data_[position_ + i];
  position_ += 4;
  return value;
}

std::int16_t BitReader::s16() { return static_cast<std::int16_t>(u16()); }

float BitReader::f32() { return std::bit_cast<float>(u32()); }

std::uint32_t BitReader::encodedU32() {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 5; ++i) {
    std::uint8_t byte = u8();
    // Four bytes have supplied 28 bits, so the fifth may add only 4. A set continuation bit also
    // exceeds 0x0F. Shorter example: AC 02 gives 0x2C + (2 << 7) = 300.
    if (i == 4 && byte > 0x0F) fail("encoded integer does not fit 32 bits");
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  fail("encoded integer does not fit 32 bits");
}

std::span<const std::uint8_t> BitReader::bytes(std::size_t count) {
  align();
  need(count);
  auto result = data_.subspan(position_, count);
  position_ += count;
  return result;
}

void BitReader::skip(std::size_t count) { bytes(count); }

std::string BitReader::string() {
  align();
  std::string result;
  for (;;) {
    std::uint8_t c = u8();
    if (c == 0) return result;
    result.push_back(static_cast<char>(c));
  }
}

std::uint32_t BitReader::bits(unsigned count) {
  if (count > 32) fail("bit field wider than 32 bits");
  std::uint32_t value = 0;
  while (count > 0) {
    if (bitCount_ == 0) {
      need(1);
      bitBuffer_ = data_[position_++];
      bitCount_ = 8;
    }
    // Takes the high end of the unread bits: 5 bits of a fresh 0xA8 give 0xA8 >> 3 = 21 and leave
    // 3 for the next call.
    unsigned take = count < bitCount_ ? count : bitCount_;
    unsigned shift = bitCount_ - take;
    std::uint32_t chunk = (bitBuffer_ >> shift) & ((1u << take) - 1u);
    // Shifting a 32-bit value by 32 is undefined, hence the 64-bit step.
    value = static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) << take) | chunk);
    bitCount_ -= take;
    count -= take;
  }
  return value;
}

std::int32_t BitReader::signedBits(unsigned count) {
  if (count == 0) return 0;
  std::uint32_t raw = bits(count);
  // Copies the sign bit upwards: 21 in 5 bits is 10101, which becomes -11. A full 32-bit field
  // needs no extension, and shifting by 32 would be undefined.
  if (count < 32 && (raw & (1u << (count - 1)))) raw |= ~((1u << count) - 1u);
  return static_cast<std::int32_t>(raw);
}

double BitReader::fixedBits(unsigned count) { return signedBits(count) / 65536.0; }

}  // namespace swf
