// The renderer beyond plain shapes: the region that changed between frames, drawing
// only a region, morph shapes by ratio, and blend modes through layers.
#include <gtest/gtest.h>

#include <bit>

#include "movies.h"
#include "player/player.h"
#include "player/renderer.h"

using movies::at;
using movies::kPixel;
using movies::move;
using movies::place;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGrey = 0xFFC1C1C1;

bool contains(gfx::IntRect outer, gfx::IntRect inner) {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
         outer.y1 >= inner.y1;
}

bool empty(gfx::IntRect r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

// 100 x 100 stage. A red square moves 40 pixels right in frame 2; a blue one at
// (0, 60) stands still; frame 3 changes nothing.
std::vector<std::uint8_t> movingSquare() {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 20, 20, {0, 0, 255, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.place(place(2, 2, at(0, 60)));
  w.showFrame();
  w.place(move(1, at(40, 0)));
  w.showFrame();
  w.showFrame();
  return w.finish(false);
}

// PlaceObject2 with a ratio: a new placement, or a move when character is 0.
std::vector<std::uint8_t> placeWithRatio(std::uint16_t depth, std::uint16_t character,
                                         std::uint16_t ratio) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(character ? 0x12 : 0x11),
                                 static_cast<std::uint8_t>(depth),
                                 static_cast<std::uint8_t>(depth >> 8)};
  if (character) {
    body.push_back(static_cast<std::uint8_t>(character));
    body.push_back(static_cast<std::uint8_t>(character >> 8));
  }
  body.push_back(static_cast<std::uint8_t>(ratio));
  body.push_back(static_cast<std::uint8_t>(ratio >> 8));
  return body;
}

// The edges of a size x size square at (x, 0), in twips, as shape records with one fill bit.
void squareEdges(demo::BitWriter& out, std::int32_t x, std::int32_t size, bool withStyle) {
  out.u8(withStyle ? 0x10 : 0x00);  // fill bits, line bits
  // Style change: move to (x, 0), fill style 1 on the right.
  out.bits(0, 1);
  out.bits(0, 2);  // no new styles, no line style
  out.bits(withStyle ? 1 : 0, 1);
  out.bits(0, 1);
  out.bits(1, 1);  // moveTo
  out.bits(16, 5);
  out.signedBits(x, 16);
  out.signedBits(0, 16);
  if (withStyle) out.bits(1, 1);
  std::int32_t steps[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
  for (auto& step : steps) {
    out.bits(1, 1);
    out.bits(1, 1);       // straight
    out.bits(16 - 2, 4);  // 16-bit deltas
    out.bits(1, 1);       // general line
    out.signedBits(step[0], 16);
    out.signedBits(step[1], 16);
  }
  out.bits(0, 6);  // end of shape
  out.align();
}

// DefineMorphShape 5: a 10-pixel square, red at (0, 0) at the start, blue at (80, 0) at the end.
std::vector<std::uint8_t> morphBody() {
  demo::BitWriter styles;
  styles.u8(1);
  styles.u8(0x00);
  for (std::uint8_t b : {255, 0, 0, 255, 0, 0, 255, 255}) styles.u8(b);
  styles.u8(0);  // no line styles
  demo::BitWriter startEdges, endEdges;
  squareEdges(startEdges, 0, 10 * kPixel, true);
  squareEdges(endEdges, 80 * kPixel, 10 * kPixel, false);
  demo::BitWriter body;
  body.u16(5);
  demo::writeRect(body, 0, 10 * kPixel, 0, 10 * kPixel);
  demo::writeRect(body, 80 * kPixel, 90 * kPixel, 0, 10 * kPixel);
  body.u32(static_cast<std::uint32_t>(styles.bytes().size() + startEdges.bytes().size()));
  auto& out = body.bytes();
  for (const auto* part : {&styles, &startEdges, &endEdges})
    out.insert(out.end(), part->bytes().begin(), part->bytes().end());
  return out;
}

// PlaceObject3 of character at depth with matrix, a blend mode and, when blur > 0, a blur
// filter of that many pixels (two passes).
std::vector<std::uint8_t> placeLayered(std::uint16_t depth, std::uint16_t character, const demo::Matrix& matrix,
                                       std::uint8_t blendMode, int blur) {
  demo::BitWriter out;
  out.u8(0x06);                                    // character, matrix
  out.u8(static_cast<std::uint8_t>(blur > 0 ? 0x03 : 0x02));  // blend mode, filters
  out.u16(depth);
  out.u16(character);
  demo::writeMatrix(out, matrix);
  if (blur > 0) {
    out.u8(1);  // one filter
    out.u8(1);  // blur
    out.u32(static_cast<std::uint32_t>(blur) << 16);
    out.u32(static_cast<std::uint32_t>(blur) << 16);
    out.u8(2 << 3);  // two passes
  }
  out.u8(blendMode);
  return out.bytes();
}

// Plays the movie in one player that draws only the parts that changed, frame after frame,
// and checks each picture against a player drawing that frame afresh; pictureFor(frame)
// gives each frame's target (frames count from 1).
template <typename PictureFor>
void expectPartsAsDrawnAfresh(const std::vector<std::uint8_t>& movie, int frames, PictureFor pictureFor,
                              const player::RenderOptions& options = {}) {
  player::Player kept(movie);
  ASSERT_TRUE(kept.ok()) << kept.error();
  for (int frame = 1; frame <= frames; ++frame) {
    gfx::Bitmap& picture = pictureFor(frame);
    kept.render(picture, options, kept.changedParts(picture.width, picture.height, options));
    gfx::Bitmap fresh(picture.width, picture.height);
    player::Player first(movie);
    for (int i = 1; i < frame; ++i) first.advance();
    first.render(fresh, options);
    ASSERT_EQ(picture.pixels, fresh.pixels) << "frame " << frame << ", " << picture.width << " wide";
    kept.advance();
  }
}

}  // namespace

TEST(ChangedRegion, AllBeforeTheFirstRenderThenOnlyWhatMoved) {
  player::Player p(movingSquare());
  ASSERT_TRUE(p.ok()) << p.error();
  player::Player::RenderOptions options;
  gfx::IntRect first = p.changedRegion(100, 100, options);
  EXPECT_TRUE(contains(first, {0, 0, 100, 100}));
  gfx::Bitmap picture(100, 100);
  p.render(picture, options);
  EXPECT_TRUE(empty(p.changedRegion(100, 100, options)));

  p.advance();
  gfx::IntRect moved = p.changedRegion(100, 100, options);
  EXPECT_TRUE(contains(moved, {0, 0, 20, 20}));   // where it was
  EXPECT_TRUE(contains(moved, {40, 0, 60, 20}));  // where it is
  EXPECT_LE(moved.y1, 30);                        // the blue square below stands still
  EXPECT_LE(moved.x1, 70);

  // Drawing only that region gives the same picture as drawing everything.
  p.render(picture, options, moved);
  gfx::Bitmap whole(100, 100);
  p.render(whole, options);
  EXPECT_EQ(picture.pixels, whole.pixels);
  EXPECT_TRUE(empty(p.changedRegion(100, 100, options)));

  p.advance();  // frame 3 changes nothing
  EXPECT_TRUE(empty(p.changedRegion(100, 100, options)));
  // Another size, or another background: everything.
  EXPECT_TRUE(contains(p.changedRegion(200, 100, options), {0, 0, 200, 100}));
  options.background = 0x123456;
  EXPECT_TRUE(contains(p.changedRegion(100, 100, options), {0, 0, 100, 100}));
}

// Objects changing far apart are drawn and copied as a rectangle each, not as one
// rectangle around them all; the picture is the same as drawn whole.
TEST(ChangedRegion, FarApartChangesAreSeparateParts) {
  demo::MovieWriter w(8, 200 * kPixel, 200 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 10, 10, {0, 0, 255, 255}));
  w.defineShape(movies::rectangle(3, 0, 0, 10, 10, {0, 255, 0, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.place(place(2, 2, at(180, 180)));
  w.place(place(3, 3, at(60, 100)));
  w.showFrame();
  w.place(move(1, at(12, 0)));     // top left, moving right
  w.place(move(2, at(170, 180)));  // bottom right, moving left
  w.place(move(3, at(60, 112)));   // in the middle, moving down
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  gfx::Bitmap picture(200, 200);
  p.render(picture, {});
  p.advance();
  std::vector<gfx::IntRect> parts = p.changedParts(200, 200, {});
  ASSERT_EQ(parts.size(), 3u);
  std::int64_t area = 0;
  for (const gfx::IntRect& r : parts) area += std::int64_t{r.x1 - r.x0} * (r.y1 - r.y0);
  EXPECT_LT(area, 2000);  // the three moves cover about 3 x 22 x 10 pixels; one rectangle 200 x 200
  for (gfx::IntRect moved : {gfx::IntRect{0, 0, 22, 10}, gfx::IntRect{170, 180, 190, 190},
                             gfx::IntRect{60, 100, 70, 122}}) {
    bool covered = false;
    for (const gfx::IntRect& r : parts) covered = covered || contains(r, moved);
    EXPECT_TRUE(covered) << moved.x0 << "," << moved.y0;
  }
  gfx::IntRect all = p.changedRegion(200, 200, {});
  EXPECT_TRUE(contains(all, {0, 0, 190, 190}));

  p.render(picture, {}, parts);
  gfx::Bitmap whole(200, 200);
  p.render(whole, {});
  EXPECT_EQ(picture.pixels, whole.pixels);
  EXPECT_TRUE(p.changedParts(200, 200, {}).empty());
}

// Many changes far apart are joined into no more than a few rectangles, still covering
// every change.
TEST(ChangedRegion, ManyChangesMakeAFewParts) {
  demo::MovieWriter w(8, 400 * kPixel, 400 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 6, 6, {255, 0, 0, 255}));
  std::uint16_t depth = 1;
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column, ++depth) w.place(place(depth, 1, at(column * 80, row * 80)));
  w.showFrame();
  depth = 1;
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column, ++depth) w.place(move(depth, at(column * 80 + 3, row * 80 + 3)));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  gfx::Bitmap picture(400, 400), whole(400, 400);
  p.render(picture, {});
  p.advance();
  std::vector<gfx::IntRect> parts = p.changedParts(400, 400, {});
  EXPECT_LE(parts.size(), player::Renderer::kMostChangedParts);
  EXPECT_GT(parts.size(), 1u);
  p.render(picture, {}, parts);
  p.render(whole, {});
  EXPECT_EQ(picture.pixels, whole.pixels);
}

TEST(ChangedRegion, LoopingBackCountsWhatFrameOneMoves) {
  player::Player p(movingSquare());
  gfx::Bitmap picture(100, 100);
  p.advance();
  p.advance();
  p.render(picture, {});
  p.advance();  // frame 1 again: the square goes back
  ASSERT_EQ(p.currentFrame(), 1);
  gfx::IntRect region = p.changedRegion(100, 100, {});
  EXPECT_TRUE(contains(region, {0, 0, 20, 20}));
  EXPECT_TRUE(contains(region, {40, 0, 60, 20}));
}

TEST(ChangedRegion, AStillMovieCostsNothingAfterItsFirstFrame) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 50, 50, {255, 0, 0, 255}));
  w.place(place(1, 1));
  w.showFrame();
  player::Player p(w.finish(false));
  gfx::Bitmap picture(64, 64);
  p.render(picture, {});
  for (int i = 0; i < 5; ++i) {
    p.advance();
    EXPECT_TRUE(empty(p.changedRegion(64, 64, {}))) << i;
  }
}

// Layers (blend modes, filters) of sizes that change from frame to frame, drawn by one
// renderer frame after frame, give the pictures that a renderer drawing each frame first
// gives: nothing of one frame's layers shows in the next.
TEST(Layers, FrameAfterFrameAsDrawnAfresh) {
  demo::MovieWriter w(8, 200 * kPixel, 150 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 200, 150, {200, 180, 40, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 40, 30, {30, 90, 250, 255}));
  w.defineShape(movies::rectangle(3, 0, 0, 20, 20, {250, 20, 20, 160}));
  w.place(place(1, 1));
  const int frames = 5;
  for (int frame = 0; frame < frames; ++frame) {
    demo::Matrix big = at(10 + 9 * frame, 10), small = at(150 - 20 * frame, 90 - 10 * frame);
    big.scaleX = 1 + 0.6 * frame;
    big.scaleY = 2.5 - 0.4 * frame;
    small.scaleX = small.scaleY = 1 + frame % 3;
    if (frame > 0) {
      w.remove(2);
      w.remove(3);
    }
    w.tag(70, placeLayered(2, 2, big, 3 + frame, frame % 2 ? 0 : 4 + 3 * frame));
    w.tag(70, placeLayered(3, 3, small, 13, frame % 2 ? 6 : 0));
    w.showFrame();
  }
  const std::vector<std::uint8_t> movie = w.finish(false);
  player::Player kept(movie);
  ASSERT_TRUE(kept.ok()) << kept.error();
  for (int frame = 1; frame <= frames; ++frame) {
    gfx::Bitmap picture(400, 300), fresh(400, 300);
    kept.render(picture, {});
    player::Player first(movie);
    for (int i = 1; i < frame; ++i) first.advance();
    first.render(fresh, {});
    ASSERT_EQ(picture.pixels, fresh.pixels) << "frame " << frame;
    kept.advance();
  }
}

// An object with filters, or cached as a bitmap, stands on whole pixels as the reference
// player draws the bitmap it caches for it: moved so that the corner of its box lies on a
// pixel's corner, its aliased edges fall there too. A square 10.4 pixels wide from x 5.3
// covers the centres of columns 5 to 15 as it is, and of 5 to 14 moved to x 5, with a
// filter (one that changes no colour) or cached; its height, whole pixels from 0.3 below a
// row's top, keeps its rows either way.
TEST(Layers, ObjectsWithFiltersOrCachedStandOnWholePixels) {
  demo::MovieWriter w(8, 40 * kPixel, 40 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  demo::Matrix m;
  m.scaleX = 1.04;
  m.translateX = 106;
  m.translateY = 6;
  demo::BitWriter filtered;
  filtered.u8(0x06);  // character, matrix
  filtered.u8(0x01);  // filters
  filtered.u16(1);
  filtered.u16(1);
  demo::writeMatrix(filtered, m);
  filtered.u8(1);  // one filter: a colour matrix that keeps every colour
  filtered.u8(6);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 5; ++column) filtered.u32(std::bit_cast<std::uint32_t>(row == column ? 1.0f : 0.0f));
  w.tag(70, filtered.bytes());
  m.translateY += 12 * kPixel;
  demo::BitWriter cached;
  cached.u8(0x06);  // character, matrix
  cached.u8(0x04);  // cached as a bitmap
  cached.u16(2);
  cached.u16(1);
  demo::writeMatrix(cached, m);
  cached.u8(1);
  w.tag(70, cached.bytes());
  m.translateY += 12 * kPixel;
  w.place(place(3, 1, m));
  w.showFrame();
  player::Player player(w.finish(false));
  ASSERT_TRUE(player.ok()) << player.error();
  for (player::Quality quality : {player::Quality::Low, player::Quality::High}) {
    SCOPED_TRACE(static_cast<int>(quality));
    gfx::Bitmap picture(40, 40);
    player::RenderOptions options;
    options.quality = quality;
    player.render(picture, options);
    for (int top : {0, 12}) {
      SCOPED_TRACE(top);
      if (quality == player::Quality::Low) {
        for (int y : {top, top + 9}) {
          EXPECT_EQ(picture.at(5, y), kRed);
          EXPECT_EQ(picture.at(14, y), kRed);
          EXPECT_NE(picture.at(15, y), kRed);
          EXPECT_EQ(picture.at(15, 24 + y - top), kRed);
        }
        EXPECT_NE(picture.at(5, top + 10), kRed);
      } else {
        // Anti-aliased, the moved square's right edge ends 0.4 of the way into column 15
        // (0.7 where it stands as placed): less of that column is red, more green is left.
        const std::uint32_t movedEdge = picture.at(15, top + 5) >> 8 & 0xFF, plainEdge = picture.at(15, 29) >> 8 & 0xFF;
        EXPECT_GT(movedEdge, plainEdge + 30);
      }
    }
  }
}

// A layer whose content stays the same from one render to the next is drawn whole once
// and only composited after that. Drawn frame after frame only where the picture changed,
// as the saver draws, the pictures are those of a player drawing each frame afresh while a
// square moves under the layers, the square inside the layered sprite moves, the sprite's
// colour transform changes, the sprite itself moves, and the sprite holding another layer
// is tinted and moved; in two target sizes in turn.
TEST(Layers, StillLayersKeptBetweenRendersFollowEveryChange) {
  demo::MovieWriter w(8, 200 * kPixel, 150 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 200, 150, {200, 180, 40, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 40, 30, {30, 90, 250, 255}));
  w.defineShape(movies::rectangle(3, 0, 0, 60, 60, {250, 20, 20, 160}));
  demo::MovieWriter inside(8, 0, 0, 12);  // sprite 10: its square moves in its frame 4
  inside.place(place(1, 3, at(0, 0)));
  for (int frame = 1; frame <= 8; ++frame) {
    if (frame == 4) inside.place(move(1, at(20, 10)));
    inside.showFrame();
  }
  w.defineSprite(10, inside);
  demo::MovieWriter holder(8, 0, 0, 12);  // sprite 11: the square in multiply, as it is
  holder.tag(70, placeLayered(1, 3, at(0, 0), 3, 0));
  holder.showFrame();
  w.defineSprite(11, holder);
  w.place(place(1, 1));
  w.tag(70, placeLayered(3, 10, at(60, 40), 13, 4));  // overlay, blurred
  w.place(place(4, 11, at(120, 80)));                  // tinted in frame 5, moved in frame 10
  const int frames = 12;
  for (int frame = 1; frame <= frames; ++frame) {
    w.place(frame == 1 ? place(2, 2, at(10 * frame, 5 * frame)) : move(2, at(10 * frame, 5 * frame)));
    // A move that also sets a colour transform: one channel scaled, another raised.
    auto tint = [&w](std::uint16_t depth, demo::Matrix matrix, int scaled, std::int16_t by, int raised) {
      demo::Placement tinted = move(depth, matrix);
      demo::ColorTransform colors;
      colors.mult[scaled] = by;
      colors.add[raised] = 60;
      tinted.colorTransform = colors;
      w.place(tinted);
    };
    if (frame == 5) tint(4, at(120, 80), 0, 60, 2);
    if (frame == 7) tint(3, at(60, 40), 1, 128, 2);
    if (frame == 9) w.place(move(3, at(70, 45)));
    if (frame == 10) w.place(move(4, at(110, 70)));
    w.showFrame();
  }
  gfx::Bitmap large(400, 300), small(300, 225);
  // Ten frames in the large target, two in the small, and so on.
  expectPartsAsDrawnAfresh(w.finish(false), 2 * frames,
                           [&](int frame) -> gfx::Bitmap& { return (frame - 1) % 12 < 10 ? large : small; });
}

// More still layers than are kept: three over the whole stage (together past the pixels
// kept) and seventy small ones (past the objects followed). Those not kept are drawn in
// the changed parts as before; the pictures stay those of a player drawing afresh.
TEST(Layers, MoreStillLayersThanAreKept) {
  demo::MovieWriter w(8, 160 * kPixel, 120 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 160, 120, {90, 160, 200, 255}));
  w.defineShape(movies::rectangle(2, 0, 0, 30, 30, {240, 240, 30, 255}));
  w.defineShape(movies::rectangle(3, 0, 0, 8, 8, {250, 60, 20, 200}));
  w.place(place(1, 1));
  std::uint16_t depth = 3;
  for (std::uint8_t mode : {4, 3, 13}) {  // screen, multiply, overlay: each the whole stage
    demo::Matrix whole = at(0, 0);
    w.tag(70, placeLayered(depth++, 1, whole, mode, 0));
  }
  for (int i = 0; i < 70; ++i) w.tag(70, placeLayered(depth++, 3, at(10 * (i % 14) + 5, 20 * (i / 14) + 10), 7, 0));
  const int frames = 6;
  for (int frame = 1; frame <= frames; ++frame) {
    w.place(frame == 1 ? place(2, 2, at(20 * frame, 12 * frame)) : move(2, at(20 * frame, 12 * frame)));
    w.showFrame();
  }
  gfx::Bitmap picture(320, 240);
  expectPartsAsDrawnAfresh(w.finish(false), frames, [&](int) -> gfx::Bitmap& { return picture; });
}

// One shape of 64 fills (a grid of cells, some with a curved side that bulges into the
// next cell, some outlined by a thick line or a hairline), turned and scaled, and a small
// square moving over it: the fills and lines wholly outside the parts that changed are
// passed over there, and every frame drawn in its changed parts only is still the picture
// a fresh player draws, at every quality.
TEST(ChangedRegion, ShapeOfManyFillsUnderASmallMovingSquare) {
  using K = demo::ShapeStep::Kind;
  demo::ShapeDefinition grid;
  grid.id = 1;
  const int cell = 12 * kPixel, cells = 8;
  grid.xMax = grid.yMax = cells * cell + cell / 2;
  grid.lines = {{static_cast<std::uint16_t>(5 * kPixel), {240, 80, 200, 255}}, {0, {20, 20, 20, 255}}};
  for (int row = 0; row < cells; ++row) {
    for (int col = 0; col < cells; ++col) {
      grid.fills.push_back({static_cast<std::uint8_t>(30 * col), static_cast<std::uint8_t>(30 * row), 140, 255});
      const std::int32_t x0 = col * cell, y0 = row * cell, x1 = x0 + cell, y1 = y0 + cell;
      const auto fill = static_cast<std::uint32_t>(grid.fills.size());
      // Every fifth cell outlined: a thick line, or a hairline.
      const std::uint32_t line = (row * cells + col) % 5 == 0 ? 1 + (row + col) % 2 : 0;
      grid.steps.push_back({K::Style, x0, y0, 0, 0, true, 0, fill, line});
      grid.steps.push_back({K::Line, x1, y0});
      if ((row + col) % 3 == 0)
        grid.steps.push_back({K::Curve, x1, y1, x1 + cell / 2, (y0 + y1) / 2});
      else
        grid.steps.push_back({K::Line, x1, y1});
      grid.steps.push_back({K::Line, x0, y1});
      grid.steps.push_back({K::Line, x0, y0});
    }
  }
  demo::MovieWriter w(8, 160 * kPixel, 120 * kPixel, 12);
  w.defineShape(grid);
  w.defineShape(movies::rectangle(2, 0, 0, 9, 7, {250, 240, 30, 255}));
  demo::Matrix turned = at(80, 2);
  const double angle = 0.5, scale = 1.1;
  turned.scaleX = turned.scaleY = scale * std::cos(angle);
  turned.rotateSkew0 = scale * std::sin(angle);
  turned.rotateSkew1 = -scale * std::sin(angle);
  w.place(place(1, 1, turned));
  const int frames = 8;
  for (int frame = 1; frame <= frames; ++frame) {
    demo::Matrix square = at(40 + 9 * frame, 20 + 7 * frame);
    w.place(frame == 1 ? place(2, 2, square) : move(2, square));
    w.showFrame();
  }
  const std::vector<std::uint8_t> movie = w.finish(false);
  gfx::Bitmap picture(320, 240);
  using player::Quality;
  for (Quality quality : {Quality::Low, Quality::Medium, Quality::High, Quality::Best}) {
    SCOPED_TRACE("quality " + std::to_string(static_cast<int>(quality)));
    player::RenderOptions options;
    options.quality = quality;
    expectPartsAsDrawnAfresh(movie, frames, [&](int) -> gfx::Bitmap& { return picture; }, options);
  }
}

// A thick line reaches half its width past its path's box (further at a corner), a
// hairline a pixel: thin parts of the picture beside a shape's box, drawn alone, show the
// line as the whole picture does, for a shape as drawn and one turned and scaled.
TEST(ChangedRegion, PartsBesideALineDrawIt) {
  using K = demo::ShapeStep::Kind;
  auto outlined = [](std::uint16_t id, std::uint16_t width) {
    demo::ShapeDefinition shape;
    shape.id = id;
    const std::int32_t a = 10 * kPixel, b = 50 * kPixel;
    shape.xMin = shape.yMin = a - width;
    shape.xMax = shape.yMax = b + width;
    shape.fills = {{60, 120, 220, 255}};
    shape.lines = {{width, {230, 60, 40, 255}}};
    shape.steps = {{K::Style, a, a, 0, 0, true, 0, 1, 1},
                   {K::Line, b, a},
                   {K::Curve, b, b, b + 8 * kPixel, (a + b) / 2},
                   {K::Line, a, b},
                   {K::Line, a, a}};
    return shape;
  };
  demo::MovieWriter w(8, 160 * kPixel, 120 * kPixel, 12);
  w.defineShape(outlined(1, 9 * kPixel));
  w.defineShape(outlined(2, 0));
  w.place(place(1, 1, at(5, 5)));
  demo::Matrix turned = at(115, 20);
  turned.scaleX = 0.8, turned.rotateSkew0 = 0.5, turned.rotateSkew1 = -0.5, turned.scaleY = 1.3;
  w.place(place(2, 1, turned));
  w.place(place(3, 2, at(40, 70)));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  gfx::Bitmap whole(160, 120);
  p.render(whole, {});
  for (int x = 0; x < 160; x += 2) {
    for (bool across : {false, true}) {
      gfx::IntRect part = across ? gfx::IntRect{0, x * 3 / 4, 160, x * 3 / 4 + 2} : gfx::IntRect{x, 0, x + 2, 120};
      gfx::Bitmap picture(160, 120);
      p.render(picture, {}, part);
      for (int py = part.y0; py < part.y1; ++py)
        for (int px = part.x0; px < part.x1; ++px)
          ASSERT_EQ(picture.pixels[py * 160 + px], whole.pixels[py * 160 + px]) << px << ", " << py;
    }
  }
}

TEST(Morph, DrawnAtTheRatioOfItsPlacement) {
  demo::MovieWriter w(8, 100 * kPixel, 20 * kPixel, 12);
  w.tag(46, morphBody());
  w.tag(26, placeWithRatio(1, 5, 0));
  w.showFrame();
  w.tag(26, placeWithRatio(1, 0, 32768));
  w.showFrame();
  w.tag(26, placeWithRatio(1, 0, 65535));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  struct Expect {
    int x;
    std::uint32_t colour;
  };
  // Half way the square stands at 40 pixels and is half red, half blue.
  Expect frames[3] = {{5, kRed}, {45, 0xFF800080}, {85, 0xFF0000FF}};
  for (int frame = 0; frame < 3; ++frame) {
    gfx::Bitmap picture(100, 20);
    p.render(picture, {});
    std::uint32_t c = picture.at(frames[frame].x, 5);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF),
                  static_cast<int>((frames[frame].colour >> shift) & 0xFF), 1)
          << "frame " << frame + 1;
    for (int x : {5, 45, 85}) {
      if (x != frames[frame].x) {
        EXPECT_EQ(picture.at(x, 5), kGrey) << "frame " << frame + 1 << " x " << x;
      }
    }
    p.advance();
  }
}

TEST(ScriptDrawings, ANewDrawingWhereAGoneOneLayIsDrawnAsItself) {
  // The renderer keeps a script drawing's outlines while the drawing lives. Here each new
  // drawing is made in the very memory of the one before it (as the heap may well do),
  // with another outline: every render must show the drawing of that moment.
  player::Library library;
  player::DisplayList root;
  const swf::Rect stage{0, 100 * kPixel, 0, 20 * kPixel};
  alignas(player::ShapeCharacter) unsigned char memory[sizeof(player::ShapeCharacter)];
  player::Renderer renderer;
  for (int step = 0; step < 4; ++step) {
    player::ShapeCharacter square;
    player::ShapeLayer layer;
    layer.color = {255, 0, 0, 255};
    double x = (5 + 25 * step) * kPixel;
    layer.path.moveTo({x, 0});
    for (gfx::Point p : {gfx::Point{x + 10 * kPixel, 0}, gfx::Point{x + 10 * kPixel, 10 * kPixel},
                         gfx::Point{x, 10 * kPixel}, gfx::Point{x, 0}})
      layer.path.lineTo(p);
    square.layers.push_back(std::move(layer));
    auto* made = new (memory) player::ShapeCharacter(std::move(square));
    std::shared_ptr<const player::ShapeCharacter> drawing(made, [](const player::ShapeCharacter* s) { s->~ShapeCharacter(); });
    renderer.setRootDrawing(drawing, static_cast<std::uint64_t>(step) + 1);
    gfx::Bitmap picture(100, 20);
    renderer.render(picture, library, root, stage, {});
    for (int other = 0; other < 4; ++other)
      EXPECT_EQ(picture.at(10 + 25 * other, 5), other == step ? kRed : kGrey) << "step " << step << ", square " << other;
    renderer.setRootDrawing(nullptr, 0);
  }
}

TEST(Morph, ManyRatiosInTurnEachDrawnWhereItsRatioPutsIt) {
  // More ratios than the renderer keeps built: it lets them go and builds again, and a
  // shape built anew may take the memory of one let go. Every frame must show the square
  // where its own ratio puts it, and nothing where the frame before had it.
  demo::MovieWriter w(8, 100 * kPixel, 20 * kPixel, 12);
  w.tag(46, morphBody());
  auto left = [](int frame) { return frame * 37 % 71; };  // pixels, 0..70
  constexpr int kFrames = 150;
  for (int frame = 0; frame < kFrames; ++frame) {
    auto ratio = static_cast<std::uint16_t>(left(frame) * 65535 / 80);
    w.tag(26, placeWithRatio(1, frame == 0 ? 5 : 0, ratio));
    w.showFrame();
  }
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  for (int frame = 0; frame < kFrames; ++frame) {
    gfx::Bitmap picture(100, 20);
    p.render(picture, {});
    EXPECT_NE(picture.at(left(frame) + 5, 5), kGrey) << "frame " << frame + 1;
    if (frame > 0 && std::abs(left(frame) - left(frame - 1)) > 11) {
      EXPECT_EQ(picture.at(left(frame - 1) + 5, 5), kGrey) << "frame " << frame + 1;
    }
    p.advance();
  }
}
