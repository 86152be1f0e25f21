// Walks a run of tag records as they stand in a movie after its header: the short or
// long tag header, then the body. The input form of the image fuzzer and of the kept
// bitmap inputs; a last record that runs past the end gets what there is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace regressions {

template <typename Visit>  // Visit(unsigned code, std::span<const std::uint8_t> body)
void forEachTagRecord(std::span<const std::uint8_t> data, Visit&& visit) {
  std::size_t position = 0, size = data.size();
  while (position + 2 <= size) {
    unsigned codeAndLength = data[position] | (data[position + 1] << 8);
    std::size_t length = codeAndLength & 0x3F;
    position += 2;
    if (length == 0x3F) {
      if (position + 4 > size) break;
      length = data[position] | (data[position + 1] << 8) | (data[position + 2] << 16) |
               (std::size_t{data[position + 3]} << 24);
      position += 4;
    }
    if (length > size - position) length = size - position;
    visit(codeAndLength >> 6, data.subspan(position, length));
    position += length;
  }
}

inline bool isBitmapTag(unsigned code) {
  return code == 6 || code == 8 || code == 20 || code == 21 || code == 35 || code == 36 || code == 90;
}

}  // namespace regressions
