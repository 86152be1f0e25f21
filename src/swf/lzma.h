// A decoder of raw LZMA streams, for movies stored with the ZWS signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swf {

// Decodes the LZMA stream `data` whose five property bytes (lc/lp/pb and the
// dictionary size) come separately in `properties`. The decoder never reads
// outside `data` and never produces more than `limit` bytes.
//
// The stream's end marker ends the output, whatever `expectedSize` says. A
// stream without one ends when its data does: with an expected size, the output
// is cut to that size, and data that runs out (or goes wrong) before the size is
// reached is an error; without one, what was decoded before the data ran out is
// kept. Bad properties, a distance before the start, a corrupt range coder
// state or output beyond the limit throw ReadError.
std::vector<std::uint8_t> lzmaDecode(std::span<const std::uint8_t> properties, std::span<const std::uint8_t> data,
                                     std::optional<std::size_t> expectedSize, std::size_t limit);

}  // namespace swf
