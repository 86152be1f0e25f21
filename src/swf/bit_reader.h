// Reads bytes and bit fields from a span of bytes that it can never leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace swf {

// Reading past the end throws ReadError whose message names the reader's label
// (the tag being read) and the absolute file offset where the data ran out.
class BitReader {
 public:
  // baseOffset is the position of data[0] in the whole file, for messages.
  BitReader(std::span<const std::uint8_t> data, std::size_t baseOffset = 0, std::string label = {});

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::int16_t s16();
  float f32();  // IEEE single precision, little-endian
  // 1 to 5 bytes, 7 bits each, low bits first; a value beyond 32 bits is an error.
  std::uint32_t encodedU32();
  std::span<const std::uint8_t> bytes(std::size_t count);
  void skip(std::size_t count);
  // A zero-terminated string; its terminator is consumed, not returned.
  std::string string();

  // Bit fields, most significant bit first; byte reads align first.
  std::uint32_t bits(unsigned count);
  std::int32_t signedBits(unsigned count);
  // 16.16 fixed point stored in count bits.
  double fixedBits(unsigned count);
  bool flag() { return bits(1) != 0; }
  void align() { bitCount_ = 0; }

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return data_.size() - position_; }
  std::size_t fileOffset() const { return baseOffset_ + position_; }
  const std::string& label() const { return label_; }

  [[noreturn]] void fail(const std::string& what) const;

 private:
  void need(std::size_t count);

  std::span<const std::uint8_t> data_;
  std::size_t baseOffset_;
  std::string label_;
  std::size_t position_ = 0;
  std::uint8_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;
};

}  // namespace swf
