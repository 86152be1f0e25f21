// The player running a script-heavy movie: a few hundred clips, each duplicated by a
// script and moved by its own onEnterFrame, as a particle screensaver does. Prints
// milliseconds per frame for the frame's scripts and for drawing it.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "avm1/assembler.h"
#include "player/movies.h"
#include "player/player.h"

using namespace testing_avm1;
using A = ActionCode;

namespace {

// Builds two movies in memory from assembled scripts, loads each into the player and times its
// frames by the wall clock. The first has one clip duplicated 300 times by a script, and its
// advance and render steps are timed apart. The second has a large drawing that stays still under
// a moving square, and times finding and redrawing the changed parts. A movie that fails to load,
// or an abandoned script reported after the first movie's frames, makes the exit status 1.
constexpr double kPi = 3.14159265358979323846;

// A drawing a script makes once (300 rings of curves over the stage) under a small square
// the timeline moves, drawn in the parts that changed at 1920 x 1080, as the saver draws.
bool stillDrawing() {
  constexpr int kFrames = 300;
  demo::MovieWriter w(6, 550 * movies::kPixel, 400 * movies::kPixel, 30);
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 40, 40, 255}));
  Assembler draw;
  for (int i = 0; i < 300; ++i) {
    double cx = 15 + (i % 20) * 27, cy = 20 + (i / 20) * 25, r = 8 + i % 5;
    draw.callMethod("_root", "beginFill", {P((i * 0x3A5F17) & 0xFFFFFF)}).op(A::Pop);
    draw.callMethod("_root", "moveTo", {P(cx + r), P(cy)}).op(A::Pop);
    for (int k = 1; k <= 8; ++k) {
      // Each ring is eight quadratic curves of 45 degrees. The control point lies at the middle
      // angle m, where the tangents at both ends meet, hence r / cos(22.5 degrees): for r = 8 that
      // is about 8.66.
      double a = k * kPi / 4, m = a - kPi / 8, far = r / std::cos(kPi / 8);
      draw.callMethod("_root", "curveTo", {P(cx + far * std::cos(m)), P(cy + far * std::sin(m)), P(cx + r * std::cos(a)),
                                           P(cy + r * std::sin(a))})
          .op(A::Pop);
    }
    draw.callMethod("_root", "endFill", {}).op(A::Pop);
  }
  w.tag(12, draw.program());
  // Frame 1 holds nothing but the drawing script; the 24 steps of the square become frames 2 to
  // 25.
  w.showFrame();
  for (int f = 0; f < 24; ++f) {
    w.place(f == 0 ? movies::place(1, 1, movies::at(20 * f, 180)) : movies::move(1, movies::at(20 * f, 180)));
    // The last frame jumps back to frame 2, not 1, so the 300 rings are not drawn again on each
    // round.
    if (f == 23) {
      Assembler loop;
      loop.callMethod("_root", "gotoAndPlay", {P(2)}).op(A::Pop);
      w.tag(12, loop.program());
    }
    w.showFrame();
  }
  player::Player movie(w.finish(false));
  if (!movie.ok()) {
    std::printf("the movie did not load: %s\n", movie.error().c_str());
    return false;
  }
  gfx::Bitmap picture(1920, 1080);
  player::RenderOptions options;
  // One full render before the loop fills the picture, since the later ones redraw just the
  // changed parts and rely on the rest being there.
  movie.render(picture, options);
  double drawMs = 0, share = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    movie.advance();
    // The clock starts after advance, so script work is left out, but finding the changed parts is
    // counted as drawing.
    auto start = std::chrono::steady_clock::now();
    auto parts = movie.changedParts(picture.width, picture.height, options);
    // Adds each part's fraction of the screen: a part of 192 x 108 pixels adds 0.01. The sum is
    // divided by the frame count when printed.
    for (const auto& part : parts) share += double(part.x1 - part.x0) * (part.y1 - part.y0) / (1920.0 * 1080);
    movie.render(picture, options, parts);
    drawMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("player: a still script drawing of 300 rings under a moving square, %d frames at 1920x1080 in their "
              "changed parts (%.1f %% of the screen): drawing %.3f ms per frame\n",
              kFrames, 100 * share / kFrames, drawMs / kFrames);
  return true;
}

}  // namespace

int main() {
  constexpr int kClips = 300;
  constexpr int kFrames = 200;
  demo::MovieWriter flake(6, 0, 0, 30);
  flake.place(movies::place(1, 1, movies::at(0, 0)));
  flake.showFrame();

  demo::MovieWriter w(6, 550 * movies::kPixel, 400 * movies::kPixel, 30);
  w.defineShape(movies::rectangle(1, -4, -4, 8, 8, {250, 250, 255, 255}));
  w.defineSprite(2, flake);
  // The first flake, named, on the timeline.
  demo::BitWriter place;
  // The flags say that a character and a name are present. The depth (1), the character (2, the
  // sprite defined above) and the zero-terminated name must follow in this order. The setup script
  // finds the clip by that name.
  place.u8(0x02 | 0x20);
  place.u16(1);
  place.u16(2);
  for (char c : std::string("flake")) place.u8(static_cast<std::uint8_t>(c));
  place.u8(0);
  w.tag(26, place.bytes());

  // function () { this._x += this.vx; this._y += this.vy; if (this._y > 400) this._y = 0; this._rotation += 3; }
  Assembler move;
  auto skip = move.label();
  move.getVar("this").push({P("_x")}).getMember("this", "_x").getMember("this", "vx").op(A::Add2).op(A::SetMember);
  move.getVar("this").push({P("_y")}).getMember("this", "_y").getMember("this", "vy").op(A::Add2).op(A::SetMember);
  // The reset is skipped while _y is at most 400: at 4 pixels a frame, 396 goes to 400 and stays,
  // then 404 becomes 0.
  move.getMember("this", "_y").push({P(400)}).op(A::Greater).op(A::Not).jumpIf(skip);
  move.setMember("this", "_y", P(0));
  move.bind(skip);
  move.getVar("this").push({P("_rotation")}).getMember("this", "_rotation").push({P(3)}).op(A::Add2).op(A::SetMember);

  // for (i = 0; i < kClips; i++) { c = flake.duplicateMovieClip("f" + i, i); c._x = random(550); ... }
  Assembler setup;
  setup.push({P("move")}).function("", {}, move).op(A::SetVariable);
  setup.setVar("i", P(0));
  auto loop = setup.label(), done = setup.label();
  setup.bind(loop);
  setup.getVar("i").push({P(kClips)}).op(A::Less2).op(A::Not).jumpIf(done);
  // The variable name c stays at the bottom of the stack during the whole method call, until
  // SetVariable pairs it with the returned clip.
  setup.push({P("c")});
  // Arguments are pushed last first: the depth i, then the name "f" + i, then their count 2, the
  // object and the method name. For i = 7 this calls flake.duplicateMovieClip("f7", 7).
  setup.getVar("i").push({P("f")}).getVar("i").op(A::Add2).push({P(2)}).getVar("flake");
  setup.push({P("duplicateMovieClip")}).op(A::CallMethod).op(A::SetVariable);
  setup.getVar("c").push({P("_x")}).call("random", {P(550)}).op(A::SetMember);
  setup.getVar("c").push({P("_y")}).call("random", {P(400)}).op(A::SetMember);
  // random(3) - 1 gives -1, 0 or 1, so a clip drifts at most 200 pixels sideways in 200 frames and
  // needs no wrap; vy below is 1 to 4.
  setup.getVar("c").push({P("vx")}).call("random", {P(3)}).push({P(1)}).op(A::Subtract).op(A::SetMember);
  setup.getVar("c").push({P("vy")}).call("random", {P(4)}).push({P(1)}).op(A::Add2).op(A::SetMember);
  setup.getVar("c").push({P("onEnterFrame")}).getVar("move").op(A::SetMember);
  setup.push({P("i")}).getVar("i").op(A::Increment).op(A::SetVariable);
  setup.jump(loop);
  setup.bind(done);
  setup.op(A::Stop);
  w.tag(12, setup.program());
  w.showFrame();

  player::Player movie(w.finish(false));
  if (!movie.ok()) {
    std::printf("the movie did not load: %s\n", movie.error().c_str());
    return 1;
  }
  for (const auto& message : movie.takeScriptOutput()) std::printf("%s\n", message.line().c_str());
  gfx::Bitmap picture(550, 400);
  player::RenderOptions options;
  double scriptMs = 0, drawMs = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    auto start = std::chrono::steady_clock::now();
    movie.advance();
    auto scripted = std::chrono::steady_clock::now();
    movie.render(picture, options);
    auto drawn = std::chrono::steady_clock::now();
    scriptMs += std::chrono::duration<double, std::milli>(scripted - start).count();
    drawMs += std::chrono::duration<double, std::milli>(drawn - scripted).count();
  }
  bool failed = false;
  for (const auto& message : movie.takeScriptOutput()) {
    std::printf("%s\n", message.line().c_str());
    failed |= message.kind == player::ScriptMessage::Kind::Abandoned;
  }
  std::printf("player: %zu clips moved by onEnterFrame, %d frames at 550x400: scripts %.3f ms, drawing %.3f ms per frame\n",
              movie.displayList().size(), kFrames, scriptMs / kFrames, drawMs / kFrames);
  // The second scene runs only if the first did not fail, because || stops at the first true
  // operand.
  return failed || !stillDrawing() ? 1 : 0;
}
