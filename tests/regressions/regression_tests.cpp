// Replays every kept input that once broke the reader or the player: movies (movies/*.swf)
// through the reader and the player, tag bodies (tags/*.tag: code, then body) through the
// tag reader. Each must give a movie or a clear refusal, never a crash, hang or leak
// (the sanitizer build checks the last two).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"
#include "swf/error.h"
#include "swf/tags.h"

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> inputs(const char* folder, const char* extension) {
  std::vector<std::filesystem::path> files;
  std::error_code error;  // a folder with nothing kept yet is not in the checkout
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUILLANE_REGRESSIONS_DIR) / folder, error))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The reader's answer: the tags it read, or its refusal, which must say something.
void expectReadOrRefused(const std::vector<std::uint8_t>& bytes) {
  try {
    swf::Movie movie = swf::readMovie(bytes);
    EXPECT_LE(movie.tags.size(), swf::kMaxTags);
  } catch (const swf::ReadError& error) {
    EXPECT_NE(std::string(error.what()), "");
  }
}

}  // namespace

TEST(Regressions, MoviesReadAndPlayOrAreRefused) {
  auto files = inputs("movies", ".swf");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = readFile(path);
    ASSERT_FALSE(bytes.empty());
    expectReadOrRefused(bytes);
    player::Player movie(bytes);
    EXPECT_TRUE(movie.ok() || !movie.error().empty());
    gfx::Bitmap target(48, 36);
    for (int frame = 0; frame < 4; ++frame) {
      for (bool antialias : {true, false}) movie.render(target, {0x808080, antialias});
      movie.advance();
      EXPECT_GE(movie.currentFrame(), 1);
      EXPECT_LE(movie.currentFrame(), movie.frameCount());
    }
  }
}

TEST(Regressions, TagBodiesReadOrAreRefused) {
  auto files = inputs("tags", ".tag");
  if (files.empty()) GTEST_SKIP() << "no tag bodies kept yet";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = readFile(path);
    ASSERT_GE(bytes.size(), 2u);
    auto code = static_cast<std::uint16_t>((bytes[0] | (bytes[1] << 8)) & 0x3FF);
    std::size_t tagCount = 0;
    try {
      swf::readTagBody(code, std::span<const std::uint8_t>(bytes).subspan(2), 0, &tagCount);
    } catch (const swf::ReadError& error) {
      EXPECT_NE(std::string(error.what()), "");
    }
  }
}
