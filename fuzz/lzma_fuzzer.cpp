// Fuzzer: the LZMA decoder on its own. The input is the five property bytes and then the
// stream. A stream that liblzma decodes to its end marker must come out byte for byte the
// same; anything else must be decoded within the limit or refused with ReadError.
#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "swf/error.h"
#include "swf/lzma.h"

namespace {

constexpr std::size_t kLimit = 1u << 20;

// liblzma's decoding, when it reaches the end marker within the limit.
std::optional<std::vector<std::uint8_t>> reference(std::span<const std::uint8_t> properties,
                                                   std::span<const std::uint8_t> stream) {
  lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
  if (lzma_properties_decode(&filter, nullptr, properties.data(), properties.size()) != LZMA_OK) return std::nullopt;
  // liblzma would allocate the whole dictionary up front; no output within the limit can
  // reach further back than the limit, so a larger one decodes the same. Below liblzma's
  // smallest dictionary the two may judge distances differently: no comparison there.
  auto* options = static_cast<lzma_options_lzma*>(filter.options);
  if (options->dict_size < LZMA_DICT_SIZE_MIN) {
    free(filter.options);
    return std::nullopt;
  }
  if (options->dict_size > kLimit) options->dict_size = kLimit;
  lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream decoder = LZMA_STREAM_INIT;
  std::optional<std::vector<std::uint8_t>> result;
  if (lzma_raw_decoder(&decoder, filters) == LZMA_OK) {
    std::vector<std::uint8_t> out(kLimit);
    decoder.next_in = stream.data();
    decoder.avail_in = stream.size();
    decoder.next_out = out.data();
    decoder.avail_out = out.size();
    if (lzma_code(&decoder, LZMA_FINISH) == LZMA_STREAM_END) {
      out.resize(decoder.total_out);
      result = std::move(out);
    }
  }
  lzma_end(&decoder);
  free(filter.options);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::span<const std::uint8_t> properties(data, 5), stream(data + 5, size - 5);
  std::optional<std::vector<std::uint8_t>> ours;
  try {
    ours = swf::lzmaDecode(properties, stream, std::nullopt, kLimit);
    if (ours->size() > kLimit) std::abort();
  } catch (const swf::ReadError&) {
  }
  if (auto expected = reference(properties, stream); expected && ours != expected) std::abort();
  // With an expected size (which an end marker may overrule) the output still keeps
  // to the limit, and a stream without an end marker is cut to that size.
  std::size_t expectedSize = stream.empty() ? 0 : stream[0] * 97u;
  try {
    auto sized = swf::lzmaDecode(properties, stream, expectedSize, kLimit);
    if (sized.size() > kLimit) std::abort();
    // Output past the expected size comes only from a stream that ends with its marker,
    // which the expected size does not change.
    if (sized.size() > expectedSize && sized != ours) std::abort();
  } catch (const swf::ReadError&) {
  }
  return 0;
}
