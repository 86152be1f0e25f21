// The demo movie's description builds into a movie that plays as intended.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "movie_description.h"
#include "player/player.h"

namespace {

std::string description() {
  std::ifstream in(QUILLANE_DEMO_DESCRIPTION, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(DemoMovie, PlaysAsALoopThatLeavesTheBackgroundShowing) {
  std::string text = description();
  ASSERT_FALSE(text.empty()) << "cannot read " << QUILLANE_DEMO_DESCRIPTION;
  auto bytes = demo::buildMovie(text);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 'C');  // shipped compressed
  player::Player p(bytes);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_GE(p.frameCount() / p.frameRate(), 3.0);  // several seconds

  gfx::Bitmap first(160, 120), later(160, 120), again(160, 120);
  p.render(first, {});
  std::set<std::uint32_t> colours(first.pixels.begin(), first.pixels.end());
  EXPECT_GT(colours.size(), 8u);  // several colours, anti-aliased edges
  std::size_t background = 0;
  for (auto px : first.pixels) background += px == 0xFFC1C1C1;
  EXPECT_GT(background, first.pixels.size() / 4);  // plenty of see-through area
  EXPECT_LT(background, first.pixels.size());

  for (int i = 0; i < p.frameCount() / 2; ++i) p.advance();
  p.render(later, {});
  EXPECT_NE(first.pixels, later.pixels);  // it moves
  for (int i = p.frameCount() / 2; i < p.frameCount(); ++i) p.advance();
  EXPECT_EQ(p.currentFrame(), 1);
  p.render(again, {});
  EXPECT_EQ(first.pixels, again.pixels);  // and loops
}

TEST(DemoMovie, DescriptionMistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  Case cases[] = {
      {"stage 100", "line 1: 'stage' needs more values"},
      {"rate 24\nframes x", "line 2: 'x' is not a number"},
      {"shape 1\n  fill 12345\nend", "line 2: '12345' is not a colour"},
      {"shape 1\n  fill ff0000\n  circle 0 0 10 2 0\nend", "line 3: fill style 2 is not defined"},
      {"animate 1 5 1 2 0 0 0 1 1 1 0 0 0 1 1 1", "line 1: shape 5 is not defined above"},
      {"shape 1\n  fill ff0000\n", "shape 1 has no 'end'"},
      {"wobble 3", "line 1: unknown statement 'wobble'"},
      {"frames 0", "line 1: expected a whole number from 1"},
  };
  for (const Case& c : cases) {
    try {
      demo::buildMovie(c.text);
      ADD_FAILURE() << c.text << ": no error";
    } catch (const demo::DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

// A window that is drawn anew only where each frame changed must look like one drawn whole:
// the shapes' bounds must take in their strokes, or their edges stay behind as they move.
TEST(DemoMovie, FramesDrawnOnlyWhereTheyChangedMatchWholeFrames) {
  auto bytes = demo::buildMovie(description());
  player::Player kept(bytes), fresh(bytes);
  ASSERT_TRUE(kept.ok()) << kept.error();
  player::RenderOptions options;
  gfx::Bitmap window(1280, 960), whole(1280, 960);  // twice the stage
  kept.render(window, options);
  for (int frame = 2; frame <= kept.frameCount() + 1; ++frame) {
    kept.advance();
    fresh.advance();
    std::vector<gfx::IntRect> changed = kept.changedParts(window.width, window.height, options);
    kept.render(window, options, changed);
    fresh.render(whole, options);
    std::size_t different = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i)
      different += window.pixels[i] != whole.pixels[i];
    ASSERT_EQ(different, 0u) << "frame " << kept.currentFrame();
  }
}
