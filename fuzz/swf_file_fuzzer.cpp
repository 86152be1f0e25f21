// Fuzzer: a whole movie file through the reader, every tag it knows. An uncompressed
// input is read a second time zlib-compressed, so that the inflating path sees data
// that reaches the tags, and both readings must agree.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "swf/error.h"
#include "swf/tags.h"

namespace {

// The number of tags read, or nothing when the reader refused the movie.
std::optional<std::size_t> read(std::span<const std::uint8_t> file) {
  try {
    swf::Movie movie = swf::readMovie(file);
    return movie.tags.size();
  } catch (const swf::ReadError&) {
    return std::nullopt;
  }
}

std::vector<std::uint8_t> compressed(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 8);
  out[0] = 'C';
  uLongf size = compressBound(static_cast<uLong>(plain.size() - 8));
  out.resize(8 + size);
  if (compress2(out.data() + 8, &size, plain.data() + 8, static_cast<uLong>(plain.size() - 8), 1) != Z_OK) std::abort();
  out.resize(8 + size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> file(data, size);
  auto plain = read(file);
  if (size >= 8 && data[0] == 'F') {
    auto packed = read(compressed(file));
    // The same bytes must give the same movie, or the same refusal, either way they come.
    if (plain != packed) std::abort();
  }
  return 0;
}
