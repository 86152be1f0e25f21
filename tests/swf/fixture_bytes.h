// Helpers for writing tag bodies by hand in tests: little-endian numbers and fixed point.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/bits.h"
#include "swf/error.h"
#include "swf/tags.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// The cast keeps the low eight bits, so 0x1234 becomes 34 12.
inline Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
inline Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
// 16.16 fixed point. The step through a signed integer matters, as converting a negative double
// straight to unsigned is undefined: -0.5 becomes -32768, stored as 00 80 FF FF.
inline Bytes fixed16(double v) { return le32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536))); }
// 8.8 fixed point, for values from -128 to just under 128: -0.25 becomes -64, stored as C0 FF.
inline Bytes fixed8(double v) { return le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 256))); }
// Keeps the bit pattern instead of converting the value: 1.0f gives 00 00 80 3F.
inline Bytes f32(float v) { return le32(std::bit_cast<std::uint32_t>(v)); }
inline Bytes text(const std::string& s) {
  Bytes out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

// The message of the ReadError that reading the body throws, or "" when it reads.
inline std::string readError(std::uint16_t code, const Bytes& body, std::size_t offset = 0,
                             std::uint8_t swfVersion = 10) {
  // Only ReadError is caught; another exception type escapes and fails the test.
  try {
    swf::readTagBody(code, body, offset, nullptr, swfVersion);
  } catch (const swf::ReadError& e) {
    return e.what();
  }
  return "";
}

template <typename T>
T readAs(std::uint16_t code, const Bytes& body, std::uint8_t swfVersion = 10) {
  swf::TagBody parsed = swf::readTagBody(code, body, 0, nullptr, swfVersion);
  // Throws because gtest's ASSERT macros cannot be used in a function that returns a value.
  if (!std::holds_alternative<T>(parsed)) throw std::runtime_error("tag " + std::to_string(code) + " read as another type");
  return std::get<T>(parsed);
}

}  // namespace fixtures
