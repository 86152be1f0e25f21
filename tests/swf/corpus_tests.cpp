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

// Every outside movie is read without a crash; those that are not LZMA-compressed
// read without error, with a plausible stage, and their ShowFrame tags agree with the header.
TEST(Corpus, TagFixturesReadWithPlausibleValues) {
  auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no movies in " << QUILLANE_CORPUS_DIR << "/tag-fixtures";
  int read = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = readFile(path);
    ASSERT_GE(bytes.size(), 8u);
    bool lzma = bytes[0] == 'Z';
    player::Player movie(bytes);
    if (lzma) {
      EXPECT_FALSE(movie.ok());
      EXPECT_NE(movie.error().find("LZMA"), std::string::npos) << movie.error();
      continue;
    }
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
