// The file header, and turning a file's bytes (plain or zlib-compressed) into the tag area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "swf/types.h"

namespace swf {

// Beyond this a movie is refused whatever its header says, so that a lying length
// cannot make the reader allocate without limit.
inline constexpr std::uint32_t kMaxMovieBytes = 256u * 1024u * 1024u;

enum class Compression { None, Zlib, Lzma };

struct Header {
  bool compressed = false;  // zlib or LZMA
  Compression compression = Compression::None;
  std::uint8_t version = 0;
  // Length of the whole file once uncompressed, as the header says; an LZMA movie
  // may carry a wrong one, and then the decoded bytes tell the real length.
  std::uint32_t fileLength = 0;
  Rect frameSize;
  std::uint16_t frameRateRaw = 0;  // 8.8 fixed point
  std::uint16_t frameCount = 0;
  double frameRate() const { return frameRateRaw / 256.0; }
};

struct DecodedFile {
  Header header;
  // The whole uncompressed file, header included, so that offsets match the
  // positions a reader of an uncompressed copy would see.
  std::vector<std::uint8_t> bytes;
  std::size_t tagsOffset = 0;  // where the first tag header starts
};

// Throws ReadError for a bad signature, a truncated file, broken zlib or LZMA data.
DecodedFile decodeFile(std::span<const std::uint8_t> file);

}  // namespace swf
