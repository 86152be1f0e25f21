// Replays every kept input that once broke the reader or the player: movies (movies/*.swf)
// through the reader and the player, tag bodies (tags/*.tag: code, then body) through the
// tag reader, bitmap tags (images/*.tags: tag records) through the bitmap builder and the
// native image decoders, action byte code (actions/*.act: a version byte, then the code)
// through the script machine. Each must give a movie or a clear refusal, never a crash, hang or leak
// (the sanitizer build checks the last two).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/bitmaps.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "swf/actions.h"
#include "swf/error.h"
// The regression movies are played as the player fuzzer that found them plays them.
#include "../../fuzz/player_frames.h"
#include "swf/tags.h"
#include "script_run.h"
#include "tag_records.h"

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
    fuzzing::playAndDraw(movie, target, [&movie] {
      EXPECT_GE(movie.currentFrame(), 1);
      EXPECT_LE(movie.currentFrame(), movie.frameCount());
    });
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

TEST(Regressions, BitmapTagsBuildOrAreRefused) {
  auto files = inputs("images", ".tags");
  ASSERT_FALSE(files.empty());
  const player::NativeImageDecoder decoder;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = readFile(path);
    player::BitmapBuilder builder(&decoder, std::size_t(4) << 20);
    swf::JpegTables tables;
    int built = 0;
    regressions::forEachTagRecord(bytes, [&](unsigned code, std::span<const std::uint8_t> body) {
      if (!regressions::isBitmapTag(code)) return;
      swf::TagBody tag;
      try {
        tag = swf::readTagBody(static_cast<std::uint16_t>(code), body, 0);
      } catch (const swf::ReadError& error) {
        EXPECT_NE(std::string(error.what()), "");
        return;
      }
      player::BitmapCharacter bitmap;
      if (auto* movieTables = std::get_if<swf::JpegTables>(&tag)) tables = *movieTables, builder.setJpegTables(tables);
      else if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(&tag)) bitmap = builder.build(*jpeg), ++built;
      else if (auto* lossless = std::get_if<swf::DefineBitsLossless>(&tag)) bitmap = builder.build(*lossless), ++built;
      if (!bitmap.pixels) {
        EXPECT_FALSE(bitmap.problem.empty());
        return;
      }
      EXPECT_EQ(bitmap.pixels->pixels.size(), std::size_t(bitmap.pixels->width) * bitmap.pixels->height);
      // Alone, with just the memory its pixels take, the tag gives the same picture.
      player::BitmapBuilder alone(&decoder, bitmap.pixels->pixels.size() * 4);
      alone.setJpegTables(tables);
      player::BitmapCharacter again;
      if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(&tag)) again = alone.build(*jpeg);
      else if (auto* lossless = std::get_if<swf::DefineBitsLossless>(&tag)) again = alone.build(*lossless);
      ASSERT_TRUE(again.pixels) << again.problem;
      EXPECT_EQ(again.pixels->pixels, bitmap.pixels->pixels);
    });
    EXPECT_GT(built, 0) << "no bitmap tag in the input";
  }
}

// Action byte code runs as the script fuzzer runs it; every script that gives up says why.
TEST(Regressions, ScriptsRunOrAreAbandoned) {
  auto files = inputs("actions", ".act");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = readFile(path);
    ASSERT_FALSE(bytes.empty());
    std::shared_ptr<const swf::ActionBlock> block;
    try {
      block = swf::decodeActions(std::span<const std::uint8_t>(bytes).subspan(1));
    } catch (const swf::ReadError& error) {
      EXPECT_NE(std::string(error.what()), "");
      continue;
    }
    EXPECT_EQ(regressions::runScript(block, 5 + bytes[0] % 6), "");
  }
}
