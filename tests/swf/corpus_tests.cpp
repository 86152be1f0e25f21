/*
 * Runs the reader and the player over the movies in the tag-fixtures folder below
 * QUILLANE_CORPUS_DIR. Some tests check what must hold for the whole folder, such as frame counts
 * that agree, or damaged copies that fail with swf::ReadError; others open movies by name and
 * check what is stored in them. Tag bodies are found by a search that goes into sprites and
 * returns pointers into the parsed tags, so the tags must outlive the results. Where the movies
 * are absent, the tests skip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>

#include "player/player.h"
#include "swf/error.h"
#include "swf/tags.h"

namespace {

// A file that is missing or cannot be opened gives an empty vector and no error, which callers use
// to detect an absent corpus.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With the error code, a missing folder gives an empty list instead of an exception. Directory
// order is unspecified, so the list is sorted; the seeded damage test needs the same order to
// repeat its results.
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
    // The movie goes two ways, through the player and through readMovie below, so that the
    // player's stage and frame count can be held against the parsed header and tags.
    player::Player movie(bytes);
    swf::Movie parsed;
    ASSERT_NO_THROW(parsed = swf::readMovie(bytes));
    EXPECT_TRUE(movie.ok()) << movie.error();
    const auto& size = parsed.header.frameSize;
    EXPECT_GT(size.xMax - size.xMin, 0);
    // Frame sizes are in twentieths of a pixel, so 20 * 4000 = 80000 allows a stage up to 4000
    // pixels wide.
    EXPECT_LE(size.xMax - size.xMin, 20 * 4000);
    EXPECT_GT(size.yMax - size.yMin, 0);
    EXPECT_LE(size.yMax - size.yMin, 20 * 4000);
    EXPECT_EQ(movie.stageWidth(), (size.xMax - size.xMin) / 20);
    int shows = 0;
    // The comparison adds 1 for a match. Tags inside sprites are not looked at, as a ShowFrame
    // there belongs to the sprite's own timeline.
    for (const auto& tag : parsed.tags) shows += tag.code == swf::tag_code::ShowFrame;
    EXPECT_EQ(shows, parsed.header.frameCount);
    // The player reports one frame even when there is no ShowFrame: max(1, 0) is 1, while the
    // header's count stays 0.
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
    // No pixel is checked: drawing, stepping frameCount() - 1 times and drawing again must just
    // get through. A movie of one frame is drawn twice without a step.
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
    // The first eight bytes are signature, version and length; the signature names the
    // compression, so it differs between the copies. The sizes are compared first with ASSERT
    // because this form of std::equal needs the second range to be at least as long as the first.
    EXPECT_TRUE(std::equal(decoded.bytes.begin() + 8, decoded.bytes.end(), plainFile.bytes.begin() + 8));
  }
  for (const char* name : {"lzma-length-too-large.swf", "lzma-malformed-length.swf"}) {
    SCOPED_TRACE(name);
    swf::Movie movie = swf::readMovie(readFile(folder / name));
    EXPECT_EQ(movie.header.compression, swf::Compression::Lzma);
    ASSERT_FALSE(movie.tags.empty());
    // An End tag in last place and a matching frame count show that the tags were read through,
    // whatever length the header gives.
    EXPECT_EQ(movie.tags.back().code, swf::tag_code::End);
    int shows = 0;
    for (const auto& tag : movie.tags) shows += tag.code == swf::tag_code::ShowFrame;
    EXPECT_EQ(shows, movie.header.frameCount);
  }
}

namespace {

// Collects pointers to the bodies of type T in file order, calling itself on the tags of a sprite,
// so a sprite within a sprite is covered too. The pointers aim into tags, so that vector must stay
// alive and unchanged while they are used; do not pass a temporary.
template <typename T>
std::vector<const T*> bodiesOf(const std::vector<swf::Tag>& tags) {
  std::vector<const T*> out;
  for (const auto& tag : tags) {
    if (auto* body = std::get_if<T>(&tag.body)) out.push_back(body);
    if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body))
      for (const T* inner : bodiesOf<T>(sprite->tags)) out.push_back(inner);
  }
  return out;
}

}  // namespace

// What the reader makes of the tags that some of the outside movies were made to show.
TEST(Corpus, TagFixtureContents) {
  std::filesystem::path folder = std::filesystem::path(QUILLANE_CORPUS_DIR) / "tag-fixtures";
  if (!std::filesystem::exists(folder / "PlaceObject3-theworks.swf")) GTEST_SKIP() << "no corpus";
  // The movies stay read until the end, since the bodies found point into them.
  std::vector<std::unique_ptr<std::vector<swf::Tag>>> kept;
  // Reads a movie by name and keeps its tags. The vectors are held through unique_ptr because a
  // reference to one is returned: when kept grows, the pointers move but the vectors stay where
  // they are. A second call with the same name reads a second copy.
  auto movie = [&](const char* name) -> const std::vector<swf::Tag>& {
    kept.push_back(std::make_unique<std::vector<swf::Tag>>(swf::readMovie(readFile(folder / name)).tags));
    return *kept.back();
  };

  {
    auto places = bodiesOf<swf::PlaceObject>(movie("PlaceObject3-theworks.swf"));
    auto p = std::find_if(places.begin(), places.end(), [](auto* p) { return p->version == 3; });
    // ASSERT leaves the test here when the search found nothing, before the end iterator is
    // dereferenced below.
    ASSERT_NE(p, places.end());
    EXPECT_EQ((*p)->name, "test");
    ASSERT_EQ((*p)->filters.size(), 3u);
    EXPECT_EQ((*p)->filters[0].type, swf::Filter::Type::GradientBevel);
    EXPECT_EQ((*p)->filters[0].gradient.size(), 3u);
    EXPECT_EQ((*p)->filters[1].type, swf::Filter::Type::GradientGlow);
    EXPECT_EQ((*p)->filters[2].type, swf::Filter::Type::Blur);
    EXPECT_DOUBLE_EQ((*p)->filters[2].blurX, 30);
    EXPECT_EQ((*p)->blendMode, swf::blend_mode::Difference);
    EXPECT_EQ((*p)->cacheAsBitmap, 1);
    EXPECT_EQ((*p)->backgroundColor, (swf::Rgba{255, 0, 0, 255}));
    EXPECT_EQ((*p)->clipActions.size(), 2u);
  }
  {
    auto places = bodiesOf<swf::PlaceObject>(movie("PlaceObject2-ClipActions-CS6.swf"));
    auto p = std::find_if(places.begin(), places.end(), [](auto* p) { return p->hasClipActions; });
    ASSERT_NE(p, places.end());
    ASSERT_EQ((*p)->clipActions.size(), 3u);
    EXPECT_EQ((*p)->clipActions[1].events, swf::clip_event::KeyPress);
    EXPECT_EQ((*p)->clipActions[1].keyCode, 99);
    // Version 5 clip events take two bytes.
    auto v5 = bodiesOf<swf::PlaceObject>(movie("PlaceObject2-ClipActionsV5-CS6.swf"));
    auto q = std::find_if(v5.begin(), v5.end(), [](auto* p) { return p->hasClipActions; });
    ASSERT_NE(q, v5.end());
    ASSERT_EQ((*q)->clipActions.size(), 1u);
    EXPECT_EQ((*q)->clipActions[0].events, swf::clip_event::EnterFrame);
  }
  for (const char* name : {"DefineMorphShape-MX.swf", "DefineMorphShape2.swf"}) {
    SCOPED_TRACE(name);
    auto morphs = bodiesOf<swf::DefineMorphShape>(movie(name));
    ASSERT_EQ(morphs.size(), 1u);
    const auto& m = *morphs[0];
    ASSERT_EQ(m.fills.size(), 1u);
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines[0].startWidth, 200);
    EXPECT_EQ(m.lines[0].endWidth, 40);
    // Both states have the same number of edges.
    auto edges = [](const std::vector<swf::ShapeRecord>& r) {
      // Style changes are left out, since the two states need not hold equally many; what has to
      // pair up is the edges, 8 with 8.
      return std::count_if(r.begin(), r.end(), [](auto& x) { return x.type != swf::ShapeRecord::Type::StyleChange; });
    };
    EXPECT_EQ(edges(m.startEdges), 8);
    EXPECT_EQ(edges(m.endEdges), 8);
    // Both movies pass through this loop, but the focal gradient is checked for version 2 alone:
    // its focal point goes from near 1 at the start to near -1 at the end.
    if (m.version == 2) {
      EXPECT_EQ(m.fills[0].kind, swf::FillStyle::Kind::FocalGradient);
      EXPECT_EQ(m.fills[0].stops.size(), 3u);
      EXPECT_GT(m.fills[0].startFocalPoint, 0.9);
      EXPECT_LT(m.fills[0].endFocalPoint, -0.9);
    }
  }
  {
    auto fonts = bodiesOf<swf::DefineFont>(movie("DefineFont3-CS6.swf"));
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0]->version, 3);
    EXPECT_EQ(fonts[0]->name, "Dummy");
    EXPECT_EQ(fonts[0]->codes, (std::vector<std::uint16_t>{'A', 'B'}));
    ASSERT_TRUE(fonts[0]->layout.has_value());
    EXPECT_EQ(fonts[0]->layout->kerning.size(), 4u);
    auto zones = bodiesOf<swf::DefineFontAlignZones>(movie("DefineFont3-CS6.swf"));
    ASSERT_EQ(zones.size(), 1u);
    // A zone entry belongs to one glyph, so the counts must agree, though the zones come from a
    // second read of the same movie.
    EXPECT_EQ(zones[0]->zones.size(), fonts[0]->glyphs.size());
  }
  {
    // Font, info and text come from one read, as they are checked against one another: one code
    // per glyph, the font id that the text uses, and glyph indices that lie inside the font.
    const auto& tags = movie("DefineText2-MX.swf");
    auto fonts = bodiesOf<swf::DefineFont>(tags);
    auto infos = bodiesOf<swf::DefineFontInfo>(tags);
    auto texts = bodiesOf<swf::DefineText>(tags);
    ASSERT_EQ(fonts.size(), 1u);
    ASSERT_EQ(infos.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(infos[0]->name, "Verdana");
    EXPECT_EQ(infos[0]->codes.size(), fonts[0]->glyphs.size());
    ASSERT_EQ(texts[0]->records.size(), 1u);
    EXPECT_EQ(texts[0]->records[0].fontId, fonts[0]->id);
    EXPECT_EQ(texts[0]->records[0].height, 320);
    EXPECT_EQ(texts[0]->records[0].glyphs.size(), 3u);
    for (const auto& g : texts[0]->records[0].glyphs) EXPECT_LT(g.index, fonts[0]->glyphs.size());
  }
  {
    auto edits = bodiesOf<swf::DefineEditText>(movie("DefineEditText-MX.swf"));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0]->variableName, "foo");
    EXPECT_EQ(edits[0]->initialText, "-_-");
    EXPECT_TRUE(edits[0]->border);
  }
  {
    auto buttons = bodiesOf<swf::DefineButton>(movie("DefineButton2-CS6.swf"));
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->records.size(), 2u);
    EXPECT_EQ(buttons[0]->records[0].filters.size(), 1u);
    EXPECT_EQ(buttons[0]->actions.size(), 2u);
    const auto& tags = movie("DefineButtonCxformSound-MX.swf");
    auto plain = bodiesOf<swf::DefineButton>(tags);
    auto cx = bodiesOf<swf::DefineButtonCxform>(tags);
    auto sound = bodiesOf<swf::DefineButtonSound>(tags);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(cx.size(), 1u);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(cx[0]->buttonId, plain[0]->id);
    // Transforms pair with the button's records by position, so there must be as many of one as of
    // the other.
    EXPECT_EQ(cx[0]->colorTransforms.size(), plain[0]->records.size());
    EXPECT_EQ(sound[0]->sounds[1].soundId, 2);
  }
  {
    auto jpegs = bodiesOf<swf::DefineBitsJpeg>(movie("DefineBitsJpeg3.swf"));
    ASSERT_EQ(jpegs.size(), 1u);
    EXPECT_EQ(jpegs[0]->version, 3);
    ASSERT_GE(jpegs[0]->imageData.size(), 2u);
    // FF D8 opens a JPEG stream, so the image data must begin right at the image, with no length
    // bytes left in front.
    EXPECT_EQ(jpegs[0]->imageData[0], 0xFF);
    EXPECT_EQ(jpegs[0]->imageData[1], 0xD8);
    EXPECT_FALSE(jpegs[0]->alphaData.empty());
    auto lossless = bodiesOf<swf::DefineBitsLossless>(movie("DefineBitsLossless2.swf"));
    ASSERT_EQ(lossless.size(), 1u);
    EXPECT_EQ(lossless[0]->version, 2);
    EXPECT_EQ(lossless[0]->width, 8);
    EXPECT_EQ(lossless[0]->height, 8);
  }
  {
    auto labels = bodiesOf<swf::FrameLabel>(movie("FrameLabel-CS6.swf"));
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_FALSE(labels[0]->anchor);
    EXPECT_TRUE(labels[1]->anchor);
    EXPECT_EQ(labels[1]->name, "anchor_tag");
    auto scenes = bodiesOf<swf::DefineSceneAndFrameLabelData>(movie("DefineSceneAndFrameLabelData.swf"));
    ASSERT_EQ(scenes.size(), 1u);
    ASSERT_EQ(scenes[0]->scenes.size(), 3u);
    EXPECT_EQ(scenes[0]->scenes[1].frameOffset, 25u);
    auto exports = bodiesOf<swf::ExportAssets>(movie("ExportAssets-CS6.swf"));
    ASSERT_EQ(exports.size(), 1u);
    ASSERT_EQ(exports[0]->assets.size(), 1u);
    // The name ends in a four-byte UTF-8 character, U+1F4AF, whose bytes must come through
    // unchanged.
    EXPECT_EQ(exports[0]->assets[0].name, "Test\xF0\x9F\x92\xAF");
    auto grids = bodiesOf<swf::DefineScalingGrid>(movie("DefineScalingGrid.swf"));
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_LT(grids[0]->splitter.xMin, grids[0]->splitter.xMax);
  }
}

// Damaged copies of every outside movie (bits flipped in the uncompressed tags,
// the data cut short) read or fail with ReadError; nothing else escapes.
TEST(Corpus, DamagedFixturesFailCleanly) {
  auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  // The fixed seed and the sorted file list give the same damage on each run, so a failure can be
  // repeated. Adding a file to the folder shifts the random sequence for those sorted after it.
  std::mt19937 rng(5);
  int failed = 0, trials = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto plain = swf::decodeFile(readFile(path)).bytes;
    // F starts the signature of an uncompressed movie; with it, readMovie takes these unpacked
    // bytes as they are instead of unpacking them again.
    plain[0] = 'F';
    for (int t = 0; t < 60; ++t) {
      auto damaged = plain;
      // One to four bits are flipped, the number being drawn once as the loop starts. Positions
      // begin at 8, so signature, version and length stay whole; the modulus needs a movie longer
      // than eight bytes.
      for (int f = 0, n = 1 + static_cast<int>(rng() % 4); f < n; ++f)
        damaged[8 + rng() % (damaged.size() - 8)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      // One trial in four, 15 of the 60, is also cut, to a length between 8 bytes and one less
      // than the full size.
      if (t % 4 == 0) damaged.resize(8 + rng() % (damaged.size() - 8));
      ++trials;
      try {
        // The result is dropped: a damaged movie may read without complaint, and is then just not
        // counted in failed.
        swf::readMovie(damaged);
      } catch (const swf::ReadError&) {
        ++failed;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not a ReadError: " << e.what();
      }
    }
  }
  // Most damage is noticed; some falls on bytes that no reader checks (colours, raw data).
  EXPECT_GT(failed, trials / 4);
}
