#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "player/player.h"
#include "swf/error.h"
#include "swf/tags.h"

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> corpusFiles() {
  std::vector<std::filesystem::path> files;
  std::filesystem::path folder = std::filesystem::path(QUILLANE_CORPUS_DIR) / "tag-fixtures";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".swf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Every outside movie reads without error, with a plausible stage, and its ShowFrame
// tags agree with the header.
TEST(Corpus, TagFixturesReadWithPlausibleValues) {
  auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no movies in " << QUILLANE_CORPUS_DIR << "/tag-fixtures";
  int read = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = readFile(path);
    ASSERT_GE(bytes.size(), 8u);
    player::Player movie(bytes);
    swf::Movie parsed;
    ASSERT_NO_THROW(parsed = swf::readMovie(bytes));
    EXPECT_TRUE(movie.ok()) << movie.error();
    const auto& size = parsed.header.frameSize;
    EXPECT_GT(size.xMax - size.xMin, 0);
    EXPECT_LE(size.xMax - size.xMin, 20 * 4000);
    EXPECT_GT(size.yMax - size.yMin, 0);
    EXPECT_LE(size.yMax - size.yMin, 20 * 4000);
    EXPECT_EQ(movie.stageWidth(), (size.xMax - size.xMin) / 20);
    int shows = 0;
    for (const auto& tag : parsed.tags) shows += tag.code == swf::tag_code::ShowFrame;
    EXPECT_EQ(shows, parsed.header.frameCount);
    EXPECT_EQ(movie.frameCount(), std::max(1, shows));
    ASSERT_FALSE(parsed.tags.empty());
    EXPECT_EQ(parsed.tags.back().code, swf::tag_code::End);
    // Every shape placed in the first frame must be known, and must have something to draw.
    for (const auto& tag : parsed.tags) {
      if (auto* shape = std::get_if<swf::DefineShape>(&tag.body)) {
        EXPECT_LE(shape->bounds.xMin, shape->bounds.xMax);
        EXPECT_LE(shape->bounds.yMin, shape->bounds.yMax);
        EXPECT_FALSE(shape->shape.records.empty());
      }
    }
    gfx::Bitmap bitmap(64, 48);
    movie.render(bitmap, {});
    for (int i = 1; i < movie.frameCount(); ++i) movie.advance();
    movie.render(bitmap, {});
    ++read;
  }
  EXPECT_GT(read, 0);
}

// The same movie stored plainly, with zlib and with LZMA decodes to the same bytes;
// the LZMA copies with a wrong uncompressed length in their header still read.
TEST(Corpus, CompressedFixturesMatchTheirPlainCopy) {
  std::filesystem::path folder = std::filesystem::path(QUILLANE_CORPUS_DIR) / "tag-fixtures";
  auto plain = readFile(folder / "uncompressed.swf");
  if (plain.empty()) GTEST_SKIP() << "no corpus";
  auto plainFile = swf::decodeFile(plain);
  for (const char* name : {"zlib.swf", "lzma.swf"}) {
    SCOPED_TRACE(name);
    auto decoded = swf::decodeFile(readFile(folder / name));
    ASSERT_EQ(decoded.bytes.size(), plainFile.bytes.size());
    EXPECT_TRUE(std::equal(decoded.bytes.begin() + 8, decoded.bytes.end(), plainFile.bytes.begin() + 8));
  }
  for (const char* name : {"lzma-length-too-large.swf", "lzma-malformed-length.swf"}) {
    SCOPED_TRACE(name);
    swf::Movie movie = swf::readMovie(readFile(folder / name));
    EXPECT_EQ(movie.header.compression, swf::Compression::Lzma);
    ASSERT_FALSE(movie.tags.empty());
    EXPECT_EQ(movie.tags.back().code, swf::tag_code::End);
    int shows = 0;
    for (const auto& tag : movie.tags) shows += tag.code == swf::tag_code::ShowFrame;
    EXPECT_EQ(shows, movie.header.frameCount);
  }
}
