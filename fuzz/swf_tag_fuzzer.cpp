// Fuzzer: one tag body, uncompressed, by tag code. The input is the code (two bytes,
// little-endian, as in a tag header's upper ten bits) and then the body.
#include <cstdint>
#include <span>

#include "swf/error.h"
#include "swf/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto code = static_cast<std::uint16_t>((data[0] | (data[1] << 8)) & 0x3FF);
  std::span<const std::uint8_t> body(data + 2, size - 2);
  try {
    std::size_t tagCount = 0;
    swf::readTagBody(code, body, 0, &tagCount);
  } catch (const swf::ReadError&) {
  }
  return 0;
}
