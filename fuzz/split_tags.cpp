// Cuts movies into their tags, one file each: the tag code (two bytes, little-endian)
// and then the body, the input form of the tag fuzzer. Identical tags are written once.
//   split_tags OUT_DIR MOVIE...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "swf/error.h"
#include "swf/header.h"

namespace {

// Bodies longer than this make slow seeds and add nothing a shorter one lacks.
constexpr std::size_t kLongestBody = 64 * 1024;

std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

int split(const std::filesystem::path& movie, const std::filesystem::path& outDir) {
  std::ifstream in(movie, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  swf::DecodedFile decoded;
  try {
    decoded = swf::decodeFile(file);
  } catch (const swf::ReadError& error) {
    std::fprintf(stderr, "%s: %s\n", movie.c_str(), error.what());
    return 0;
  }
  const auto& bytes = decoded.bytes;
  std::size_t position = decoded.tagsOffset;
  int written = 0;
  while (position + 2 <= bytes.size()) {
    unsigned codeAndLength = bytes[position] | (bytes[position + 1] << 8);
    unsigned code = codeAndLength >> 6;
    std::size_t length = codeAndLength & 0x3F;
    position += 2;
    if (length == 0x3F) {
      if (position + 4 > bytes.size()) break;
      length = bytes[position] | (bytes[position + 1] << 8) | (bytes[position + 2] << 16) |
               (std::size_t{bytes[position + 3]} << 24);
      position += 4;
    }
    if (length > bytes.size() - position) break;
    if (length <= kLongestBody) {
      std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
      seed.insert(seed.end(), bytes.begin() + position, bytes.begin() + position + length);
      char name[64];
      std::snprintf(name, sizeof name, "tag%03u-%016llx", code, static_cast<unsigned long long>(fingerprint(seed)));
      std::ofstream out(outDir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
      ++written;
    }
    position += length;
    if (code == 0) break;
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: split_tags OUT_DIR MOVIE...\n");
    return 2;
  }
  std::filesystem::path outDir = argv[1];
  std::filesystem::create_directories(outDir);
  int written = 0;
  for (int i = 2; i < argc; ++i) written += split(argv[i], outDir);
  std::printf("%d tags\n", written);
  return 0;
}
