/*
 * Builds small SWF movies in memory, loads them into player::Player and checks the result through
 * rendered pixels, the display list and the playback properties. A movie is written in order:
 * definitions, placements, showFrame to close a frame, then finish for the bytes. The player
 * starts on frame 1 and advance() steps one frame, going back to 1 after the last, so the checks
 * between advance() calls depend on their order. Where a test needs a particular tag layout, it
 * writes the tag's bytes by hand. The tests share only constants and helpers; each builds its own
 * movies and players.
 */
#include "player/player.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <set>

#include "movies.h"

using movies::at;
using movies::kPixel;
using movies::move;
using movies::place;

namespace {

// Colours as rendered, 0xAARRGGBB. kGrey is what the default RenderOptions leave where nothing is
// drawn, even when the movie sets its own background: threeFrames() asks for 0x336699 and still
// shows grey.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGrey = 0xFFC1C1C1;

// Renders the whole current frame into a fresh bitmap to read one pixel; the player is const and
// does not advance. When width and height equal the stage size, x and y are stage pixels;
// otherwise the stage is scaled and centred first.
std::uint32_t pixel(const player::Player& p, int width, int height, int x, int y,
                    player::Player::RenderOptions options = {}) {
  gfx::Bitmap bitmap(width, height);
  p.render(bitmap, options);
  return bitmap.at(x, y);
}

// Frame 1: red square at depth 1. Frame 2: it moves right, a blue one appears at
// depth 2. Frame 3: the blue one is removed.
std::vector<std::uint8_t> threeFrames() {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 24);
  w.setBackground({0x33, 0x66, 0x99, 255});
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 20, 20, {0, 0, 255, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.showFrame();
  // Carries a matrix but no character, so the red square stays and only its position changes, from
  // columns 0-19 to 40-59.
  w.place(move(1, at(40, 0)));
  w.place(place(2, 2, at(0, 60)));
  w.showFrame();
  w.remove(2);
  w.showFrame();
  // The compressed form. BadMoviesDrawOnlyTheBackground depends on it: its truncated and corrupt
  // cases damage the compressed data of this movie.
  return w.finish(true);
}

}  // namespace

TEST(Player, ReadsTheMovieProperties) {
  player::Player p(threeFrames());
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_TRUE(p.error().empty());
  EXPECT_EQ(p.stageWidth(), 100);
  EXPECT_EQ(p.stageHeight(), 100);
  EXPECT_DOUBLE_EQ(p.frameRate(), 24);
  EXPECT_EQ(p.frameCount(), 3);
  EXPECT_EQ(p.currentFrame(), 1);
  // The movie's own colour is kept as plain RGB with no alpha byte, whatever background is
  // rendered.
  EXPECT_EQ(p.movieBackground(), 0x336699u);
}

TEST(Player, FramesAdvanceAndLoopBackWithTheDisplayListRebuilt) {
  player::Player p(threeFrames());
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(pixel(p, 100, 100, 10, 10), kRed);
  EXPECT_EQ(pixel(p, 100, 100, 50, 10), kGrey);
  EXPECT_EQ(p.displayList().size(), 1u);

  p.advance();
  EXPECT_EQ(p.currentFrame(), 2);
  EXPECT_EQ(pixel(p, 100, 100, 10, 10), kGrey);
  EXPECT_EQ(pixel(p, 100, 100, 50, 10), kRed);
  EXPECT_EQ(pixel(p, 100, 100, 10, 70), kBlue);
  EXPECT_EQ(p.displayList().size(), 2u);

  p.advance();
  EXPECT_EQ(p.currentFrame(), 3);
  EXPECT_EQ(pixel(p, 100, 100, 10, 70), kGrey);
  EXPECT_EQ(pixel(p, 100, 100, 50, 10), kRed);
  EXPECT_EQ(p.displayList().size(), 1u);

  p.advance();
  EXPECT_EQ(p.currentFrame(), 1);
  EXPECT_EQ(pixel(p, 100, 100, 10, 10), kRed);
  EXPECT_EQ(pixel(p, 100, 100, 50, 10), kGrey);
  // The next line looks up depth 1, so the list must be known to hold it. A translation of 0 shows
  // that frame 1's matrix is back; the one set in frame 2 was 40 pixels, or 800 twips.
  ASSERT_EQ(p.displayList().size(), 1u);
  EXPECT_EQ(p.displayList().at(1).matrix.translateX, 0);
}

// No remove tag takes depth 5 away, so only the return to frame 1 can clear it. The last advance
// then checks that frame 2 places it again after the loop.
TEST(Player, LoopingBackDropsWhatLaterFramesPlaced) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 24);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 20, 20, {0, 0, 255, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.showFrame();
  w.place(place(5, 2, at(60, 60)));  // stays to the end of the movie
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  p.advance();
  EXPECT_EQ(pixel(p, 100, 100, 70, 70), kBlue);
  p.advance();
  EXPECT_EQ(p.currentFrame(), 1);
  EXPECT_EQ(pixel(p, 100, 100, 70, 70), kGrey);
  EXPECT_EQ(p.displayList().size(), 1u);
  p.advance();
  EXPECT_EQ(pixel(p, 100, 100, 70, 70), kBlue);
}

TEST(Player, SpritesPlayTheirOwnTimelines) {
  // Sprite 10: two frames, its red square moving 20 pixels right in the second.
  demo::MovieWriter sprite(8, 0, 0, 12);
  sprite.place(place(1, 1, at(0, 0)));
  sprite.showFrame();
  sprite.place(move(1, at(20, 0)));
  sprite.showFrame();
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(10, sprite);
  demo::Placement clip = place(3, 10, at(50, 50));
  clip.colorTransform = demo::ColorTransform{};
  // Adding 255 to green turns 0xFF0000 into 0xFFFF00. The transform is set on the sprite's
  // placement, so yellow pixels show that it reaches the shape inside.
  clip.colorTransform->add[1] = 255;  // the sprite's red turns yellow
  w.place(clip);
  w.showFrame();
  w.showFrame();
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p.frameCount(), 3);
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), 0xFFFFFF00u);
  EXPECT_EQ(pixel(p, 100, 100, 75, 55), kGrey);
  // The sprite sits at 50, so x = 55 hits the square in its first frame and x = 75 (50 + 20 + 5)
  // in its second. Over the advances the main timeline shows frames 1, 2, 3, 1, 2 and the sprite
  // 1, 2, 1, 2, 1. Restarting the sprite with the main loop would put the square at 55 on the
  // second visit to frame 1.
  p.advance();
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), kGrey);
  EXPECT_EQ(pixel(p, 100, 100, 75, 55), 0xFFFFFF00u);
  p.advance();  // the sprite loops while the main timeline goes on
  EXPECT_EQ(p.currentFrame(), 3);
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), 0xFFFFFF00u);
  // The main timeline loops; the sprite, placed by frame 1 and still standing,
  // is kept and plays on from where it was.
  p.advance();
  EXPECT_EQ(p.currentFrame(), 1);
  EXPECT_EQ(pixel(p, 100, 100, 75, 55), 0xFFFFFF00u);
  p.advance();
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), 0xFFFFFF00u);
}

TEST(Player, SpritesThatPlaceThemselvesStopAtALimit) {
  // Sprite 10 places itself twice: unbounded, that would double each frame.
  demo::MovieWriter sprite(8, 0, 0, 12);
  sprite.place(place(1, 10, at(1, 0)));
  sprite.place(place(2, 10, at(0, 1)));
  sprite.place(place(3, 1));
  sprite.showFrame();
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(10, sprite);
  w.place(place(1, 10));
  w.showFrame();
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  // Counts the objects of a display list and of the clips nested in it. It is a std::function
  // because the lambda has to call itself by name. Plain shapes have no clip and end the
  // recursion.
  std::function<std::size_t(const player::Player::DisplayList&, int)> count =
      [&](const player::Player::DisplayList& list, int nesting) -> std::size_t {
    // The main display list is nesting 0, so the children of the deepest clip allowed are counted
    // at one more than the limit.
    EXPECT_LE(nesting, player::Player::kMaxNesting + 1);
    std::size_t n = list.size();
    for (const auto& [depth, object] : list)
      if (object.clip) n += count(object.clip->children, nesting + 1);
    return n;
  };
  // The movie has two frames, so the third pass looks at frame 1 after looping back; the limits
  // must hold there too.
  for (int frame = 0; frame < 3; ++frame) {
    std::size_t objects = count(p.displayList(), 0);
    // The lower bound makes sure the movie really nests deeply, so the upper bound is not met
    // merely by refusing to nest.
    EXPECT_GT(objects, 1000u);
    EXPECT_LE(objects, player::Player::kMaxObjects);
    gfx::Bitmap bitmap(100, 100);
    p.render(bitmap, {});
    // Each nesting shifts a copy one pixel right or one down. A 10 pixel square covers column 20
    // only when shifted right by 11 to 20 pixels, so this red comes from at least 11 levels down.
    EXPECT_EQ(bitmap.at(20, 5), kRed);  // drawn by the deepest copies
    p.advance();
  }
}

TEST(Player, MasksLimitTheDepthsUpToTheirClipDepth) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  // Green is used for nothing else, so a mask drawn by mistake would show at once in the pixels
  // checked below.
  w.defineShape(movies::rectangle(1, 0, 0, 50, 100, {0, 255, 0, 255}));   // the mask: left half
  w.defineShape(movies::rectangle(2, 0, 0, 100, 50, {255, 0, 0, 255}));   // top half, masked
  w.defineShape(movies::rectangle(3, 0, 50, 100, 50, {0, 0, 255, 255}));  // bottom half, above the clip depth
  // PlaceObject2 with a clip depth: flags HasClipDepth | HasCharacter, depth 1, character 1, clip depth 2.
  w.tag(26, {0x42, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00});
  w.place(place(2, 2));
  w.place(place(3, 3));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p.displayList().at(1).clipDepth, 2);
  for (bool antialias : {true, false}) {
    player::Player::RenderOptions options{0xC1C1C1, antialias};
    EXPECT_EQ(pixel(p, 100, 100, 25, 25, options), kRed);    // masked, inside the mask
    EXPECT_EQ(pixel(p, 100, 100, 75, 25, options), kGrey);   // masked, outside it
    EXPECT_EQ(pixel(p, 100, 100, 75, 75, options), kBlue);   // not masked
    EXPECT_EQ(pixel(p, 100, 100, 25, 75, options), kBlue);   // the mask itself is not drawn
  }
}

// Five frames, each changing one thing about a placed object. The square covers 10 to 30 pixels at
// first and 50 to 70 after the move, so the points 15,15 and 55,55 tell the two positions apart.
TEST(Player, MoveChangesOnlyWhatItCarries) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 20, 20, {0, 0, 255, 255}));
  demo::Placement first = place(1, 1, at(10, 10));
  first.colorTransform = demo::ColorTransform{};
  first.colorTransform->add[1] = 255;  // red becomes yellow
  w.place(first);
  w.showFrame();
  w.place(move(1, at(50, 50)));  // matrix only: the colour change stays
  w.showFrame();
  demo::Placement swap;
  swap.depth = 1;
  swap.move = true;
  swap.characterId = 2;  // character only: position and colours stay
  w.place(swap);
  w.showFrame();
  demo::Placement nowhere = move(7, at(0, 0));  // nothing at depth 7: ignored
  w.place(nowhere);
  w.showFrame();
  demo::Placement fresh = move(8, at(0, 0));  // nothing at depth 8, but a character: placed
  fresh.characterId = 1;
  w.place(fresh);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(pixel(p, 100, 100, 15, 15), 0xFFFFFF00u);
  p.advance();
  EXPECT_EQ(pixel(p, 100, 100, 15, 15), kGrey);
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), 0xFFFFFF00u);
  p.advance();
  // The new character is blue, 0x0000FF, and the kept transform still adds 255 to green, giving
  // 0x00FFFF. The unchanged test point shows that the position was kept as well.
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), 0xFF00FFFFu);  // blue plus green
  p.advance();
  // The move at depth 7 named no character, so it must leave the list at one object instead of
  // making an empty entry.
  EXPECT_EQ(p.displayList().size(), 1u);
  EXPECT_EQ(pixel(p, 100, 100, 55, 55), 0xFF00FFFFu);
  p.advance();
  EXPECT_EQ(p.displayList().size(), 2u);
  // Red, not yellow: the object placed at depth 8 starts without the colour change that depth 1
  // carries.
  EXPECT_EQ(pixel(p, 100, 100, 5, 5), kRed);
}

TEST(Player, PlaceObjectAndRemoveObjectOfTheFirstVersion) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  // PlaceObject: character 1, depth 3, translated by 30 pixels.
  demo::BitWriter body;
  // The old tag stores the character before the depth; PlaceObject2, written by hand in the mask
  // test, has the depth first.
  body.u16(1);
  body.u16(3);
  demo::writeMatrix(body, at(30, 30));
  w.tag(4, body.bytes());
  w.showFrame();
  // The old remove tag names both character and depth, low byte first, while MovieWriter::remove
  // is given the depth alone.
  w.tag(5, {0x01, 0x00, 0x03, 0x00});  // RemoveObject: character 1, depth 3
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(pixel(p, 100, 100, 35, 35), kRed);
  p.advance();
  EXPECT_EQ(pixel(p, 100, 100, 35, 35), kGrey);
}

TEST(Player, BackgroundOptionOverridesTheMovieColour) {
  player::Player p(threeFrames());
  player::Player::RenderOptions options;
  options.background = 0x123456;
  // The option is given as RGB and comes out opaque. It replaces the movie's 0x336699 only where
  // no shape covers the stage, as the red pixel below confirms.
  EXPECT_EQ(pixel(p, 100, 100, 90, 90, options), 0xFF123456u);
  EXPECT_EQ(pixel(p, 100, 100, 10, 10, options), kRed);

  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.showFrame();
  player::Player plain(w.finish(false));
  // A movie that sets no background reports white.
  EXPECT_EQ(plain.movieBackground(), 0xFFFFFFu);
}

TEST(Player, ShowAllScalesCentresAndLetterboxes) {
  // A 100 x 50 stage filled with red, and a blue square that lies off the stage.
  demo::MovieWriter w(8, 100 * kPixel, 50 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 100, 50, {255, 0, 0, 255}));
  // Spans x from -40 to -10. In the 300 x 100 target the scale is 2 and the stage starts at column
  // 50, so without clipping it would fill columns 0 to 29 of the left bar.
  w.defineShape(movies::rectangle(2, -40, 0, 30, 50, {0, 0, 255, 255}));
  w.place(place(1, 1));
  w.place(place(2, 2));
  w.showFrame();
  player::Player p(w.finish(true));
  ASSERT_TRUE(p.ok()) << p.error();

  struct Case {
    int width, height;
    int left, top, right, bottom;  // where the stage lands
  };
  // The scale is the smaller of width / 100 and height / 50, and the rest is split evenly. For 300
  // x 100 that is min(3, 2) = 2, so the stage is 200 wide with 50 on each side. For 51 x 50 it is
  // 0.51: 25.5 rows from 12.25 to 37.75, which touch rows 12 to 37.
  Case cases[] = {
      {200, 200, 0, 50, 200, 150},  // bars above and below
      {300, 100, 50, 0, 250, 100},  // bars left and right
      {100, 50, 0, 0, 100, 50},     // exact fit
      {51, 50, 0, 12, 51, 38},      // scale 0.51: 25.5 rows, centred
  };
  for (const Case& c : cases) {
    gfx::Bitmap bitmap(c.width, c.height);
    p.render(bitmap, {});
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        bool edge = x == c.left || x == c.right - 1 || y == c.top || y == c.bottom - 1;
        // Row 12 of the 51 x 50 case is covered only from 12.25 on, so its colour is a mix. Pixels
        // just outside the stage are still checked and must be pure background.
        if (edge && inside) continue;  // partly covered rows and columns are allowed to blend
        ASSERT_EQ(bitmap.at(x, y), inside ? kRed : kGrey)
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(Player, TwoFillStylesShareAnEdge) {
  // Left half red, right half blue; the middle edge has red on its right and
  // blue on its left, so each half is closed only through that edge.
  using K = demo::ShapeStep::Kind;
  demo::ShapeDefinition shape;
  shape.id = 1;
  shape.xMax = 40 * kPixel;
  shape.yMax = 20 * kPixel;
  shape.fills = {{255, 0, 0, 255}, {0, 0, 255, 255}};
  std::int32_t m = 20 * kPixel, r = 40 * kPixel, b = 20 * kPixel;
  // Fill numbers count from 1: red is 1, blue is 2. The outline runs clockwise with a fill on its
  // right side only, switching to blue for the right half and back to red. The middle edge comes
  // last, drawn downwards, so its right side faces the left half. Without it both areas would stay
  // open along x = 20 pixels.
  shape.steps = {{K::Style, 0, 0, 0, 0, true, 0, 1, 0}, {K::Line, m, 0},
                 {K::Style, 0, 0, 0, 0, false, 0, 2, 0}, {K::Line, r, 0}, {K::Line, r, b}, {K::Line, m, b},
                 {K::Style, 0, 0, 0, 0, false, 0, 1, 0}, {K::Line, 0, b}, {K::Line, 0, 0},
                 {K::Style, m, 0, 0, 0, true, 2, 1, 0}, {K::Line, m, b}};
  demo::MovieWriter w(8, 40 * kPixel, 20 * kPixel, 12);
  w.defineShape(shape);
  w.place(place(1, 1));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  for (bool antialias : {true, false}) {
    gfx::Bitmap bitmap(40, 20);
    p.render(bitmap, {0xC1C1C1, antialias});
    // Checks the whole picture, so columns 19 and 20 are included: no background may shine through
    // the shared edge, even with antialiasing.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(bitmap.at(x, y), x < 20 ? kRed : kBlue) << x << "," << y;
  }
}

TEST(Player, FillsAreEvenOddUnlessTheShapeAsksForNonZero) {
  // Two overlapping squares drawn the same way round with one fill style.
  using K = demo::ShapeStep::Kind;
  // Always draws clockwise, so two squares add up to a winding of 2 where they overlap. Opposite
  // directions would cancel to 0 and the two fill rules would give the same result.
  auto square = [](std::int32_t x, std::int32_t y, std::vector<demo::ShapeStep>& steps) {
    std::int32_t size = 20 * kPixel;
    steps.push_back({K::Style, x, y, 0, 0, true, 0, 1, 0});
    steps.push_back({K::Line, x + size, y});
    steps.push_back({K::Line, x + size, y + size});
    steps.push_back({K::Line, x, y + size});
    steps.push_back({K::Line, x, y});
  };
  struct Case {
    int version;
    bool nonZero;
    std::uint32_t overlap;
  };
  // At 15,15 both squares overlap: 2 crossings are even, so even-odd leaves a hole, while a
  // winding of 2 is not zero and fills it. Version 4 appears with and without the flag to show
  // that the flag decides, not the version. The point 5,5 lies in one square and is red under both
  // rules.
  for (Case c : {Case{3, false, kGrey}, Case{4, false, kGrey}, Case{4, true, kRed}}) {
    demo::ShapeDefinition shape;
    shape.version = c.version;
    shape.nonZeroWinding = c.nonZero;
    shape.xMax = shape.yMax = 30 * kPixel;
    shape.fills = {{255, 0, 0, 255}};
    square(0, 0, shape.steps);
    square(10 * kPixel, 10 * kPixel, shape.steps);
    demo::MovieWriter w(10, 30 * kPixel, 30 * kPixel, 12);
    w.defineShape(shape);
    w.place(place(1, 1));
    w.showFrame();
    player::Player p(w.finish(false));
    ASSERT_TRUE(p.ok()) << p.error();
    for (bool antialias : {true, false}) {
      EXPECT_EQ(pixel(p, 30, 30, 15, 15, {0xC1C1C1, antialias}), c.overlap) << c.version << c.nonZero;
      EXPECT_EQ(pixel(p, 30, 30, 5, 5, {0xC1C1C1, antialias}), kRed) << c.version << c.nonZero;
    }
  }
}

TEST(Player, LinearGradientFillsFollowTheirMatrixAndColourTransform) {
  // A 100 x 10 pixel rectangle whose solid fill is swapped for a black-to-white
  // linear gradient spanning exactly its width.
  auto shape = movies::rectangle(1, 0, 0, 100, 10, {9, 9, 9, 255});
  auto body = demo::shapeBody(shape);
  demo::BitWriter rect;
  demo::writeRect(rect, shape.xMin, shape.xMax, shape.yMin, shape.yMax);
  // The first fill style follows the two-byte shape id, the rectangle and the one-byte fill count.
  // The asserts below confirm the position by finding the solid type byte and the red value 9.
  std::size_t fillAt = 2 + rect.bytes().size() + 1;
  ASSERT_EQ(body[fillAt], 0x00);
  ASSERT_EQ(body[fillAt + 1], 9);
  demo::BitWriter gradient;
  gradient.u8(0x10);
  demo::Matrix square;
  // A gradient is defined on a square 32768 twips wide, centred on the origin. Scaling it to 2000
  // twips and moving its centre to 1000 makes it run from 0 to 2000, exactly the width of the
  // rectangle.
  square.scaleX = square.scaleY = 100.0 * kPixel / 32768.0;
  square.translateX = 50 * kPixel;
  square.translateY = 5 * kPixel;
  demo::writeMatrix(gradient, square);
  for (std::uint8_t b : {0x02, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) gradient.u8(b);
  // A solid fill here is five bytes, the type and RGBA, and all of them must go. The gradient is
  // longer, but the records after it follow directly, so no length needs patching.
  body.erase(body.begin() + static_cast<std::ptrdiff_t>(fillAt), body.begin() + static_cast<std::ptrdiff_t>(fillAt) + 5);
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(fillAt), gradient.bytes().begin(), gradient.bytes().end());

  demo::MovieWriter w(8, 100 * kPixel, 10 * kPixel, 12);
  // Tag 32 is DefineShape3, whose colours carry alpha; that matches the RGBA bytes in the body.
  w.tag(32, body);
  w.place(place(1, 1));
  w.showFrame();
  demo::Placement tinted = move(1, at(0, 0));
  tinted.colorTransform = demo::ColorTransform{};
  tinted.colorTransform->mult[0] = 0;  // no red
  w.place(tinted);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  gfx::Bitmap bitmap(100, 10);
  p.render(bitmap, {});
  EXPECT_LE(bitmap.at(0, 5) & 0xFF, 3u);
  // Pixel centres decide the value: column 50 lies at 50.5 of 100, and 0.505 * 255 is about 128.8.
  // Likewise column 0 gives about 1.3 and column 99 about 253.7, hence the margins.
  EXPECT_NEAR(static_cast<int>(bitmap.at(50, 5) & 0xFF), 128, 3);
  EXPECT_GE(bitmap.at(99, 5) & 0xFF, 252u);
  for (int x = 1; x < 100; ++x) ASSERT_GE(bitmap.at(x, 5) & 0xFF, bitmap.at(x - 1, 5) & 0xFF) << x;
  p.advance();
  p.render(bitmap, {});
  EXPECT_EQ((bitmap.at(99, 5) >> 16) & 0xFF, 0u);
  EXPECT_GE(bitmap.at(99, 5) & 0xFF, 252u);
}

// A line painted with a bitmap (a DefineShape4 line style with a fill) shows the bitmap's
// pixels along the line, under the line's own width and caps.
TEST(Player, LinesPaintedWithABitmapShowItsPixels) {
  // DefineBitsLossless, 1 x 1, 32-bit: one red pixel.
  const std::vector<std::uint8_t> pixel = {0xFF, 0xFF, 0x00, 0x00};
  // compressBound gives the worst-case size. compress then overwrites packedSize with the size
  // used, and the vector is cut to it so no stray bytes enter the tag.
  uLongf packedSize = compressBound(static_cast<uLong>(pixel.size()));
  std::vector<std::uint8_t> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, pixel.data(), static_cast<uLong>(pixel.size())), Z_OK);
  packed.resize(packedSize);
  demo::BitWriter bitmap;
  bitmap.u16(1);
  bitmap.u8(5);
  bitmap.u16(1);
  bitmap.u16(1);
  for (std::uint8_t b : packed) bitmap.u8(b);

  // DefineShape4: no fills, one line 10 pixels wide painted with the clipped bitmap, across
  // the stage's middle from x = 10 to x = 90 pixels.
  demo::BitWriter shape;
  shape.u16(2);
  // DefineShape4 stores two rectangles, the bounds with the strokes and the bounds of the edges
  // alone. Both are given as the whole stage here.
  demo::writeRect(shape, 0, 100 * kPixel, 0, 100 * kPixel);
  demo::writeRect(shape, 0, 100 * kPixel, 0, 100 * kPixel);
  shape.u8(0);     // no stroke hints
  shape.u8(0);     // no fills
  shape.u8(1);     // one line style
  shape.u16(10 * kPixel);
  shape.u8(0x08);  // round caps, round joins, painted with a fill
  shape.u8(0x00);
  // A clipped bitmap repeats its border pixels outwards. One pixel is therefore enough to paint
  // the whole line red, though the bitmap itself covers only the stage's first pixel.
  shape.u8(0x41);  // a clipped bitmap
  shape.u16(1);
  demo::Matrix pixels;
  // Bitmap pixels are mapped to twips, so a scale of 20 makes one bitmap pixel as large as one
  // stage pixel.
  pixels.scaleX = pixels.scaleY = kPixel;
  demo::writeMatrix(shape, pixels);
  // The matrix may end inside a byte, while the bit counts after the style lists start on a new
  // one.
  shape.align();
  shape.bits(0, 4);  // fill bits
  shape.bits(1, 4);  // line bits
  shape.bits(0b001001, 6);  // a style change: line style, move to
  // Twelve signed bits reach from -2048 to 2047, enough for the largest value here, 80 * 20 =
  // 1600. The edge record below stores its width less two, hence 12 - 2.
  shape.bits(12, 5);
  shape.signedBits(10 * kPixel, 12);
  shape.signedBits(50 * kPixel, 12);
  shape.bits(1, 1);
  shape.bits(0b11, 2);  // a straight edge
  shape.bits(12 - 2, 4);
  shape.bits(0b00, 2);  // horizontal
  shape.signedBits(80 * kPixel, 12);
  shape.bits(0, 6);  // end
  shape.align();

  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.tag(20, bitmap.bytes());
  w.tag(83, shape.bytes());
  // Character 2 is the shape; id 1 belongs to the bitmap, which is used only through the line's
  // fill.
  w.place(place(1, 2));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  gfx::Bitmap picture(100, 100);
  p.render(picture, {});
  EXPECT_EQ(picture.at(50, 50), kRed);
  EXPECT_EQ(picture.at(10, 50), kRed) << "the round cap at the start";
  // The line is centred on y = 50 and 10 pixels wide, so it ends at 45 and row 40 lies clear of
  // it.
  EXPECT_EQ(picture.at(50, 40), kGrey) << "outside the line's width";
}

TEST(Player, ColourTransformAndAlpha) {
  demo::MovieWriter w(8, 20 * kPixel, 20 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  demo::Placement half = place(1, 1);
  half.colorTransform = demo::ColorTransform{};
  // Multipliers count in 256ths, so 128 halves the alpha. Red over white then keeps red at 255 and
  // leaves green and blue near 127.5; the margin of 1 allows rounding either way.
  half.colorTransform->mult[3] = 128;
  w.place(half);
  w.showFrame();
  player::Player p(w.finish(false));
  std::uint32_t c = pixel(p, 20, 20, 10, 10, {0xFFFFFF, true});
  EXPECT_EQ((c >> 16) & 0xFF, 255u);
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 127, 1);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 127, 1);
}

TEST(Player, AliasedRenderingHasOnlyShapeAndBackgroundColours) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, -20, -20, 40, 40, {255, 0, 0, 255}));
  demo::Matrix turned = at(50, 50);
  // A rotation by 0.5 radians. The rectangle is centred on its own origin, so it turns in place
  // around 50,50, and its slanted edges cut through pixels. With upright edges on whole pixels
  // both modes could give the same two colours.
  turned.scaleX = turned.scaleY = std::cos(0.5);
  turned.rotateSkew0 = std::sin(0.5);
  turned.rotateSkew1 = -std::sin(0.5);
  w.place(place(1, 1, turned));
  w.showFrame();
  player::Player p(w.finish(false));
  for (bool antialias : {false, true}) {
    gfx::Bitmap bitmap(100, 100);
    p.render(bitmap, {0xC1C1C1, antialias});
    std::set<std::uint32_t> colours(bitmap.pixels.begin(), bitmap.pixels.end());
    if (antialias)
      EXPECT_GT(colours.size(), 2u);
    else
      EXPECT_EQ(colours, (std::set<std::uint32_t>{kRed, kGrey}));
  }
}

TEST(Player, FrameRatesAreKeptInARange) {
  struct Case {
    double rate;
    double expected;
  };
  // Rates below 1 or above 120 are brought to the nearest end of the range, but 0 counts as no
  // rate at all and becomes 12 instead of 1.
  for (Case c : {Case{24.5, 24.5}, Case{0, 12}, Case{0.25, 1}, Case{200, 120}}) {
    demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, c.rate);
    w.showFrame();
    player::Player p(w.finish(false));
    EXPECT_DOUBLE_EQ(p.frameRate(), c.expected) << c.rate;
  }
}

TEST(Player, TrailingChangesWithoutShowFrameMakeAFrame) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.place(place(1, 1));
  player::Player p(w.finish(false, 1));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p.frameCount(), 1);
  EXPECT_EQ(pixel(p, 100, 100, 10, 10), kRed);
  // With a single frame, advancing loops back to the same one. The shape must survive that,
  // although no ShowFrame tag ever closed the frame.
  p.advance();
  EXPECT_EQ(p.currentFrame(), 1);
  EXPECT_EQ(pixel(p, 100, 100, 10, 10), kRed);
}

TEST(Player, BadMoviesDrawOnlyTheBackground) {
  auto good = threeFrames();
  auto truncated = good;
  truncated.resize(good.size() / 2);
  auto corrupt = good;
  // Starting at byte 12 leaves the eight-byte SWF header and the two-byte zlib header intact, so
  // the file is still recognised and the damage is met only while inflating.
  for (std::size_t i = 12; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;

  demo::MovieWriter huge(8, 100 * kPixel, 100 * kPixel, 12);
  huge.tag(22, {0x01, 0x00, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00});  // DefineShape2 claiming 65535 fills
  huge.showFrame();

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* expected;
  };
  Case cases[] = {
      {"empty", {}, "not a SWF movie"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a SWF movie"},
      {"truncated", truncated, "compressed data ends"},
      {"corrupt zlib", corrupt, "corrupt"},
      {"huge declared count", huge.finish(true), "DefineShape2 (tag 22)"},
  };
  // A player that failed to load must still be usable: a stage of at least 1 x 1, one frame,
  // advance() staying on it, and render() filling the target with the chosen background.
  for (const Case& c : cases) {
    player::Player p(c.bytes);
    EXPECT_FALSE(p.ok()) << c.name;
    EXPECT_NE(p.error().find(c.expected), std::string::npos) << c.name << ": \"" << p.error() << "\"";
    EXPECT_GE(p.stageWidth(), 1);
    EXPECT_GE(p.stageHeight(), 1);
    EXPECT_EQ(p.frameCount(), 1);
    EXPECT_GE(p.frameRate(), 1);
    p.advance();
    EXPECT_EQ(p.currentFrame(), 1);
    gfx::Bitmap bitmap(30, 20);
    p.render(bitmap, {0x0A0B0C, true});
    for (auto px : bitmap.pixels) ASSERT_EQ(px, 0xFF0A0B0Cu) << c.name;
  }
}

// Player b renders and advances between two renders of a. Any state the two shared would change
// a's second picture or its frame number.
TEST(Player, TwoPlayersDoNotDisturbEachOther) {
  player::Player a(threeFrames());
  demo::MovieWriter w(8, 50 * kPixel, 50 * kPixel, 30);
  w.defineShape(movies::rectangle(1, 0, 0, 50, 50, {0, 255, 0, 255}));
  w.place(place(1, 1));
  w.showFrame();
  player::Player b(w.finish(false));
  gfx::Bitmap first(64, 64), again(64, 64), other(32, 32);
  a.render(first, {});
  b.render(other, {});
  b.advance();
  b.render(other, {});
  a.render(again, {});
  EXPECT_EQ(first.pixels, again.pixels);
  EXPECT_EQ(a.currentFrame(), 1);
  EXPECT_EQ(other.at(10, 10), 0xFF00FF00u);
}

TEST(Player, AMovedPlayerKeepsPlaying) {
  // The optional lets the test destroy the moved-from player at a chosen point. What follows then
  // works only if the new player holds no pointer back into the old one.
  std::optional<player::Player> first(std::in_place, threeFrames());
  first->advance();
  player::Player moved(std::move(*first));
  first.reset();  // the moved-from player is gone
  EXPECT_EQ(moved.currentFrame(), 2);
  EXPECT_EQ(pixel(moved, 100, 100, 10, 70), kBlue);
  moved.advance();
  moved.advance();
  EXPECT_EQ(moved.currentFrame(), 1);
  EXPECT_EQ(pixel(moved, 100, 100, 10, 10), kRed);
}

TEST(Player, ZeroSizedTargetsAreFine) {
  player::Player p(threeFrames());
  gfx::Bitmap none(0, 0);
  // With no pixels there is nothing to compare; the check is that rendering returns normally.
  p.render(none, {});
  gfx::Bitmap thin(1, 500);
  p.render(thin, {});
  // The scale is min(1 / 100, 500 / 100) = 0.01, so the stage shrinks to a single pixel near the
  // middle and row 0 belongs to the bar above it.
  EXPECT_EQ(thin.at(0, 0), kGrey);
}
