// Damaged movies, made by mutating good ones with a fixed seed, must give an
// error or a playable movie: never a crash, a hang or a runaway allocation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>

#include "movie_description.h"
#include "movies.h"
#include "player/player.h"

namespace {

// Three frames that place, move and then remove one square, so damage can hit each kind of display
// list change.
std::vector<std::uint8_t> smallMovie() {
  using movies::kPixel;
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 24);
  w.setBackground({1, 2, 3, 255});
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.place(movies::place(1, 1, movies::at(5, 5)));
  w.showFrame();
  w.place(movies::move(1, movies::at(50, 5)));
  w.showFrame();
  w.remove(1);
  w.showFrame();
  return w.finish(false);
}

// The sprite carries its own tags and two frames inside one tag of the outer movie, so damage can
// also land in a nested tag stream.
std::vector<std::uint8_t> spriteMovie() {
  using movies::kPixel;
  demo::MovieWriter sprite(8, 0, 0, 12);
  sprite.place(movies::place(1, 1, movies::at(0, 0)));
  sprite.showFrame();
  sprite.place(movies::move(1, movies::at(20, 0)));
  sprite.showFrame();
  demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 24);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.defineSprite(2, sprite);
  w.place(movies::place(1, 2, movies::at(5, 5)));
  w.showFrame();
  w.showFrame();
  return w.finish(false);
}

// A description that can't be opened reads as empty text and gives an empty vector; the test then
// runs without this seed.
std::vector<std::uint8_t> demoMovie() {
  std::ifstream in(QUILLANE_DEMO_DESCRIPTION, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return {};
  return demo::buildMovie(text, false);
}

// Keeps the declared length equal to the real one, so that damage reaches the tags.
void fixLength(std::vector<std::uint8_t>& file) {
  if (file.size() < 8) return;
  auto n = static_cast<std::uint32_t>(file.size());
  // Bytes 4 to 7 hold the length, lowest byte first: 300 bytes are written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

// The first 8 bytes stay uncompressed and the rest becomes one zlib stream. The length field is
// kept as it is, since it counts the uncompressed bytes. Needs at least 8 bytes of input.
std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& plain) {
  std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 8);
  out[0] = 'C';
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<std::uint8_t> packed(size);
  // size goes in as the room available and comes back as the bytes written; only that many are
  // appended.
  compress2(packed.data(), &size, plain.data() + 8, static_cast<uLong>(plain.size() - 8), 6);
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return out;
}

}  // namespace

TEST(Robustness, MutatedMoviesNeverCrash) {
  std::vector<std::vector<std::uint8_t>> seeds = {smallMovie(), spriteMovie()};
  if (auto d = demoMovie(); !d.empty()) seeds.push_back(d);
  std::mt19937 random(20261215);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::uint8_t> file = seeds[round % seeds.size()];
    // Starting at 8 spares the signature, version and length, and means a cut file still has the 8
    // bytes that compressed() copies.
    std::uniform_int_distribution<std::size_t> anywhere(8, file.size() - 1);
    switch (round % 4) {
      case 0:  // flip a few bits
        for (int i = 0; i < 1 + round % 7; ++i) file[anywhere(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:  // overwrite a few bytes with extremes
        for (int i = 0; i < 1 + round % 5; ++i) file[anywhere(random)] = (random() % 2) ? 0xFF : 0x00;
        break;
      case 2:  // cut the file short
        file.resize(anywhere(random));
        break;
      case 3:  // insert random bytes
        // One random value, repeated 1 to 9 times.
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(anywhere(random)), 1 + random() % 9,
                    static_cast<std::uint8_t>(random()));
        break;
    }
    // Cuts and insertions change the size; every third round keeps the old length, so a wrong one
    // is tried too.
    if (round % 3 != 2) fixLength(file);
    // Packed after the damage, so the zlib stream itself is sound and the damage shows only once
    // it is unpacked.
    if (round % 5 == 4) file = compressed(file);
    player::Player p(file);
    gfx::Bitmap bitmap(40, 30);
    for (int frame = 0; frame < 4; ++frame) {
      // Runs before ok() is asked: a refused movie must also bear being rendered and advanced.
      // Four frames take the three-frame seed past its end.
      p.render(bitmap, {0x010203, (round + frame) % 2 == 0});
      p.advance();
    }
    EXPECT_GE(p.frameCount(), 1);
    EXPECT_GE(p.currentFrame(), 1);
    EXPECT_LE(p.currentFrame(), p.frameCount());
    if (p.ok()) {
      ++accepted;
    } else {
      ++refused;
      ASSERT_FALSE(p.error().empty()) << "round " << round;
      // A refused movie still fills the picture, with the background from the options made opaque.
      for (auto px : bitmap.pixels) ASSERT_EQ(px, 0xFF010203u) << "round " << round;
    }
  }
  // Both outcomes must occur, or the mutations did not reach the reader.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}
