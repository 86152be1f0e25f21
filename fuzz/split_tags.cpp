// Cuts movies into their tags, one file each: the tag code (two bytes, little-endian)
// and then the body, the input form of the tag fuzzer. Identical tags are written once.
// With --bitmaps, writes instead one file for each movie that has bitmaps: its bitmap
// tags and JPEGTables, header and body as in the movie, the input form of the image fuzzer.
//   split_tags [--bitmaps] OUT_DIR MOVIE...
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

bool isBitmapTag(unsigned code) {
  return code == 6 || code == 8 || code == 20 || code == 21 || code == 35 || code == 36 || code == 90;
}

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int split(const std::filesystem::path& movie, const std::filesystem::path& outDir, bool bitmaps) {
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
  std::vector<std::uint8_t> bitmapRecords;
  while (position + 2 <= bytes.size()) {
    std::size_t header = position;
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
    if (bitmaps) {
      if (isBitmapTag(code) && length <= kLongestBody)
        bitmapRecords.insert(bitmapRecords.end(), bytes.begin() + header, bytes.begin() + position + length);
    } else if (length <= kLongestBody) {
      std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
      seed.insert(seed.end(), bytes.begin() + position, bytes.begin() + position + length);
      char name[64];
      std::snprintf(name, sizeof name, "tag%03u-%016llx", code, static_cast<unsigned long long>(fingerprint(seed)));
      write(outDir / name, seed);
      ++written;
    }
    position += length;
    if (code == 0) break;
  }
  if (bitmaps && !bitmapRecords.empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "bitmaps-%016llx", static_cast<unsigned long long>(fingerprint(bitmapRecords)));
    write(outDir / name, bitmapRecords);
    ++written;
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  bool bitmaps = argc > 1 && std::string(argv[1]) == "--bitmaps";
  int first = bitmaps ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: split_tags [--bitmaps] OUT_DIR MOVIE...\n");
    return 2;
  }
  std::filesystem::path outDir = argv[first];
  std::filesystem::create_directories(outDir);
  int written = 0;
  for (int i = first + 1; i < argc; ++i) written += split(argv[i], outDir, bitmaps);
  std::printf("%d %s\n", written, bitmaps ? "movies with bitmaps" : "tags");
  return 0;
}
