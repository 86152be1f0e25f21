// Display lists over time: going back to frame 1, one-frame timelines, what counts as kept.
#include <gtest/gtest.h>

#include "movies.h"
#include "player/player.h"

using movies::at;
using movies::kPixel;
using movies::move;
using movies::place;

namespace {

// Sprite 10: three frames, its square moving right by 10 pixels each frame.
demo::MovieWriter movingSprite() {
  demo::MovieWriter sprite(8, 0, 0, 12);
  sprite.place(place(1, 1, at(0, 0)));
  sprite.showFrame();
  sprite.place(move(1, at(10, 0)));
  sprite.showFrame();
  sprite.place(move(1, at(20, 0)));
  sprite.showFrame();
  return sprite;
}

const player::DisplayObject& at(const player::Player& p, std::uint16_t depth) {
  return p.displayList().at(depth);
}

}  // namespace

TEST(Timeline, GoingBackToFrameOneKeepsWhatFrameOneMadeAndRebuildsTheRest) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(10, movingSprite());
  w.place(place(1, 10, at(0, 0)));   // stands through every frame
  w.place(place(2, 10, at(0, 50)));  // removed in frame 2, placed again in frame 3
  w.place(place(3, 1, at(50, 50)));  // moved in frame 2
  w.showFrame();
  w.remove(2);
  w.place(move(3, at(70, 70)));
  w.showFrame();
  w.place(place(2, 10, at(0, 50)));
  w.place(place(4, 1, at(90, 90)));  // only in frame 3
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  std::uint64_t keptSerial = at(p, 1).serial;
  p.advance();
  p.advance();
  ASSERT_EQ(p.currentFrame(), 3);
  EXPECT_EQ(at(p, 1).clip->frame, 3);
  EXPECT_EQ(at(p, 2).clip->frame, 1);
  std::uint64_t replacedSerial = at(p, 2).serial;
  p.advance();
  ASSERT_EQ(p.currentFrame(), 1);
  ASSERT_EQ(p.displayList().size(), 3u);
  // Made by frame 1 and never removed: the same object, playing on (its three frames wrapped
  // round).
  EXPECT_EQ(at(p, 1).serial, keptSerial);
  EXPECT_EQ(at(p, 1).clip->frame, 1);
  // Made again by frame 1: a new object, though the one before it was made by frame 3 with the same
  // character.
  EXPECT_NE(at(p, 2).serial, replacedSerial);
  EXPECT_EQ(at(p, 2).clip->frame, 1);
  // Kept, and back where frame 1 put it.
  EXPECT_EQ(at(p, 3).matrix.translateX, 50 * kPixel);
  EXPECT_FALSE(p.displayList().count(4));
}

TEST(Timeline, AKeptSpritePlaysOnAcrossTheLoop) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(10, movingSprite());
  w.place(place(1, 10));
  w.showFrame();
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  int expected[] = {1, 2, 3, 1, 2, 3, 1};
  for (int frame : expected) {
    EXPECT_EQ(at(p, 1).clip->frame, frame);
    p.advance();
  }
}

TEST(Timeline, AOneFrameMovieStandsStill) {
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.place(place(1, 1));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  std::uint64_t serial = at(p, 1).serial;
  p.advance();
  p.advance();
  EXPECT_EQ(p.currentFrame(), 1);
  EXPECT_EQ(at(p, 1).serial, serial);
}
