// Movies with ActionScript 1/2 played by the player: the order scripts and events run
// in, timelines steered by scripts, clips made and removed by scripts, the budget, the
// drawing API and masks, as what is traced and what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../avm1/assembler.h"
#include "movies.h"
#include "player/player.h"

using movies::at;
using movies::kPixel;
using movies::place;
using swf::ActionCode;
using testing_avm1::Assembler;
using testing_avm1::P;

namespace {

constexpr std::uint16_t kDoAction = 12, kDoInitAction = 59, kPlaceObject2 = 26, kExportAssets = 56;

std::vector<std::uint8_t> code(const Assembler& a) {
  std::vector<std::uint8_t> out = a.bytes();
  out.push_back(0);  // End
  return out;
}

void doAction(demo::MovieWriter& w, const Assembler& a) { w.tag(kDoAction, code(a)); }

void doInitAction(demo::MovieWriter& w, std::uint16_t sprite, const Assembler& a) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(sprite), static_cast<std::uint8_t>(sprite >> 8)};
  std::vector<std::uint8_t> actions = code(a);
  body.insert(body.end(), actions.begin(), actions.end());
  w.tag(kDoInitAction, body);
}

void exportAs(demo::MovieWriter& w, std::uint16_t id, const std::string& name) {
  std::vector<std::uint8_t> body{1, 0, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
  for (char c : name) body.push_back(static_cast<std::uint8_t>(c));  // (GCC 12 warns wrongly on insert here)
  body.push_back(0);
  w.tag(kExportAssets, body);
}

struct ClipEvent {
  std::uint32_t events;  // swf::clip_event bits
  Assembler actions;
};

// PlaceObject2 with a name and, when given, clip event handlers (movie version 6 and up).
void placeNamed(demo::MovieWriter& w, std::uint16_t depth, std::uint16_t id, const std::string& name,
                demo::Matrix matrix, const std::vector<ClipEvent>& events = {}) {
  demo::BitWriter out;
  out.u8(static_cast<std::uint8_t>(0x02 | 0x04 | 0x20 | (events.empty() ? 0 : 0x80)));
  out.u16(depth);
  out.u16(id);
  demo::writeMatrix(out, matrix);
  out.align();
  for (char c : name) out.u8(static_cast<std::uint8_t>(c));
  out.u8(0);
  if (!events.empty()) {
    std::uint32_t all = 0;
    for (const ClipEvent& e : events) all |= e.events;
    out.u16(0);
    auto flags = [&](std::uint32_t bits) {  // stored low byte first, as read
      out.u8(static_cast<std::uint8_t>(bits >> 24));
      out.u8(static_cast<std::uint8_t>(bits >> 16));
      out.u8(static_cast<std::uint8_t>(bits >> 8));
      out.u8(static_cast<std::uint8_t>(bits));
    };
    flags(all);
    for (const ClipEvent& e : events) {
      flags(e.events);
      std::vector<std::uint8_t> actions = code(e.actions);
      out.u32(static_cast<std::uint32_t>(actions.size()));
      for (std::uint8_t b : actions) out.u8(b);
    }
    out.u32(0);
  }
  w.tag(kPlaceObject2, out.bytes());
}

std::vector<std::string> traces(player::Player& p) {
  std::vector<std::string> out;
  for (const player::ScriptMessage& m : p.takeScriptOutput())
    if (m.kind == player::ScriptMessage::Kind::Trace) out.push_back(m.text);
  return out;
}

std::vector<std::string> messages(player::Player& p, player::ScriptMessage::Kind kind) {
  std::vector<std::string> out;
  for (const player::ScriptMessage& m : p.takeScriptOutput())
    if (m.kind == kind) out.push_back(m.text);
  return out;
}

Assembler say(const std::string& text) {
  Assembler a;
  a.traceValue(P(text));
  return a;
}

std::uint32_t pixel(const player::Player& p, int x, int y) {
  gfx::Bitmap picture(p.stageWidth(), p.stageHeight());
  player::RenderOptions options;
  options.background = 0xFFFFFF;
  p.render(picture, options);
  return picture.pixels[static_cast<std::size_t>(y) * picture.width + x] & 0xFFFFFF;
}

// clip.beginFill(color); a rectangle from (x0, y0) to (x1, y1); clip.endFill().
void fillRectangle(Assembler& a, const std::string& clip, int color, int x0, int y0, int x1, int y1) {
  a.callMethod(clip, "beginFill", {P(color)}).op(ActionCode::Pop);
  a.callMethod(clip, "moveTo", {P(x0), P(y0)}).op(ActionCode::Pop);
  a.callMethod(clip, "lineTo", {P(x1), P(y0)}).op(ActionCode::Pop);
  a.callMethod(clip, "lineTo", {P(x1), P(y1)}).op(ActionCode::Pop);
  a.callMethod(clip, "lineTo", {P(x0), P(y1)}).op(ActionCode::Pop);
  a.callMethod(clip, "endFill", {}).op(ActionCode::Pop);
}

}  // namespace

// A frame's scripts and the first-frame scripts of the sprites it places run in the
// order of their tags; timelines then play on newest first, the main timeline last.
TEST(Scripts, RunInitActionsThenFrameScriptsInTagOrderThenLoadEvents) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  doAction(sprite, say("child frame 1"));
  sprite.showFrame();
  doAction(sprite, say("child frame 2"));
  sprite.showFrame();

  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineSprite(2, sprite);
  placeNamed(w, 1, 2, "kid", at(0, 0),
             {{swf::clip_event::Load, say("load")}, {swf::clip_event::EnterFrame, say("enterFrame")}});
  doAction(w, say("root frame 1"));
  doInitAction(w, 2, say("init"));
  w.showFrame();
  doAction(w, say("root frame 2"));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"init", "child frame 1", "load", "root frame 1"}));
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"enterFrame", "child frame 2", "root frame 2"}));
  // Back to frame 1: its scripts run again, the sprite's init actions do not; the sprite
  // stays (frame 1 placed it) and plays on round its own loop.
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"enterFrame", "child frame 1", "root frame 1"}));
}

TEST(Scripts, TimelineActionsSteerTheMainTimeline) {
  struct Case {
    const char* name;
    Assembler frame1;
    std::vector<int> framesAfterEachAdvance;
  };
  Assembler stop;
  stop.op(ActionCode::Stop);
  Assembler jump;
  jump.gotoFrame(2);  // GotoFrame counts from 0: frame 3, stopped
  Assembler label;
  label.gotoLabel("last").op(ActionCode::Play);
  Assembler nothing;
  std::vector<Case> cases = {
      {"stop", stop, {1, 1}},
      {"goto frame 3 and stop", jump, {3, 3}},
      // Frame 1 jumps to frame 4 at once; from there it wraps round to 1 and jumps again.
      {"goto a label and play on", label, {4, 4}},
      {"plays on", nothing, {2, 3}},
  };
  for (const Case& c : cases) {
    demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
    doAction(w, c.frame1);
    w.showFrame();
    w.showFrame();
    w.showFrame();
    std::vector<std::uint8_t> labelBody{'l', 'a', 's', 't', 0};
    w.tag(43, labelBody);  // FrameLabel of frame 4
    w.showFrame();
    player::Player p(w.finish(false));
    ASSERT_TRUE(p.ok()) << c.name;
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.framesAfterEachAdvance.size(); ++i) {
      p.advance();
      seen.push_back(p.currentFrame());
    }
    EXPECT_EQ(seen, c.framesAfterEachAdvance) << c.name;
  }
}

TEST(Scripts, DuplicatedClipsAreScriptDepthsAndRemovable) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  sprite.place(place(1, 1, at(0, 0)));
  sprite.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(2, sprite);
  placeNamed(w, 1, 2, "original", at(0, 0), {{swf::clip_event::Load, say("loaded")}});
  Assembler a;
  a.callMethod("original", "duplicateMovieClip", {P("copy"), P(5)}).op(ActionCode::Pop);
  a.setMember("copy", "_x", P(50));
  a.getMember("copy", "_x").trace();
  a.callMethod("copy", "getDepth", {}).trace();
  a.callMethod("_root", "getNextHighestDepth", {}).trace();
  doAction(w, a);
  w.showFrame();
  Assembler b;
  b.callMethod("copy", "removeMovieClip", {}).op(ActionCode::Pop);
  b.callMethod("original", "removeMovieClip", {}).op(ActionCode::Pop);  // a timeline clip stays
  b.getVar("copy").trace();
  doAction(w, b);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  // The original's load event was asked for by its placement, before the frame's script.
  EXPECT_EQ(traces(p), (std::vector<std::string>{"loaded", "50", "5", "6", "loaded"}));
  ASSERT_EQ(p.displayList().count(player::kScriptDepthOffset + 5), 1u);
  EXPECT_EQ(p.displayList().at(player::kScriptDepthOffset + 5).matrix.translateX, 50 * kPixel);
  EXPECT_EQ(pixel(p, 55, 5), 0xFF0000u);
  EXPECT_EQ(pixel(p, 5, 5), 0xFF0000u);
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"undefined"}));
  EXPECT_EQ(p.displayList().count(player::kScriptDepthOffset + 5), 0u);
  EXPECT_EQ(p.displayList().count(1), 1u);
  EXPECT_EQ(pixel(p, 55, 5), 0xFFFFFFu);
}

TEST(Scripts, AttachMovieUsesExportNamesAndRunsTheRegisteredClass) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  sprite.place(place(1, 1, at(0, 0)));
  sprite.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {0, 0, 255, 255}));
  w.defineSprite(2, sprite);
  exportAs(w, 2, "Box");
  Assembler a;
  a.callMethod("_root", "attachMovie", {P("Box"), P("b1"), P(3)}).op(ActionCode::Pop);
  a.callMethod("_root", "attachMovie", {P("Nothing"), P("b2"), P(4)}).trace();
  a.setMember("b1", "_y", P(40));
  a.getMember("b1", "_name").trace();
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"undefined", "b1"}));
  EXPECT_EQ(pixel(p, 5, 45), 0x0000FFu);
  EXPECT_EQ(pixel(p, 5, 5), 0xFFFFFFu);
}

TEST(Scripts, ARunawayScriptIsAbandonedOnceAndTheMovieGoesOn) {
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.place(place(1, 1, at(0, 0)));
  Assembler loop;
  auto top = loop.label();
  loop.bind(top).jump(top);
  doAction(w, loop);
  doAction(w, say("after the loop"));
  w.showFrame();
  doAction(w, say("frame 2"));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  std::vector<player::ScriptMessage> said = p.takeScriptOutput();
  int abandoned = 0;
  std::vector<std::string> traced;
  for (const auto& m : said) {
    abandoned += m.kind == player::ScriptMessage::Kind::Abandoned;
    if (m.kind == player::ScriptMessage::Kind::Trace) traced.push_back(m.text);
  }
  EXPECT_EQ(abandoned, 1);
  // The other script of the frame still runs, and the frame is drawn.
  EXPECT_EQ(traced, (std::vector<std::string>{"after the loop"}));
  EXPECT_EQ(pixel(p, 5, 5), 0xFF0000u);
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"frame 2"}));
}

TEST(Scripts, ScriptedPositionStopsFollowingTheTimeline) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  sprite.place(place(1, 1, at(0, 0)));
  sprite.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(2, sprite);
  placeNamed(w, 1, 2, "moved", at(0, 0));
  placeNamed(w, 2, 2, "left", at(0, 50));
  Assembler a;
  a.setMember("moved", "_x", P(30));
  doAction(w, a);
  w.showFrame();
  w.place(movies::move(1, at(80, 0)));
  w.place(movies::move(2, at(80, 50)));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  p.advance();
  EXPECT_EQ(p.displayList().at(1).matrix.translateX, 30 * kPixel);
  EXPECT_EQ(p.displayList().at(2).matrix.translateX, 80 * kPixel);
}

TEST(Scripts, OnEnterFrameMovesAClipEveryFrame) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  sprite.place(place(1, 1, at(0, 0)));
  sprite.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(2, sprite);
  placeNamed(w, 1, 2, "walker", at(0, 0));
  // walker.onEnterFrame = function () { this._x += 10; }
  Assembler body;
  body.push({P("this")}).op(ActionCode::GetVariable).push({P("_x")});
  body.push({P("this")}).op(ActionCode::GetVariable).push({P("_x")}).op(ActionCode::GetMember);
  body.push({P(10)}).op(ActionCode::Add2).op(ActionCode::SetMember);
  Assembler a;
  a.getVar("walker").push({P("onEnterFrame")}).function("", {}, body).op(ActionCode::SetMember);
  a.op(ActionCode::Stop);
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p.displayList().at(1).matrix.translateX, 0);
  p.advance();
  p.advance();
  p.advance();
  EXPECT_EQ(p.displayList().at(1).matrix.translateX, 30 * kPixel);
  EXPECT_EQ(pixel(p, 35, 5), 0xFF0000u);
}

TEST(Scripts, DrawingApiAndSetMaskAreDrawn) {
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  Assembler a;
  // A green square drawn into an empty clip, shown only where a drawn mask covers.
  a.callMethod("_root", "createEmptyMovieClip", {P("art"), P(1)}).op(ActionCode::Pop);
  fillRectangle(a, "art", 0x00FF00, 10, 10, 90, 90);
  a.callMethod("_root", "createEmptyMovieClip", {P("cover"), P(2)}).op(ActionCode::Pop);
  fillRectangle(a, "cover", 0x000000, 0, 0, 50, 100);
  doAction(w, a);
  w.showFrame();
  Assembler mask;
  mask.getVar("cover").push({P(1)}).getVar("art").push({P("setMask")}).op(ActionCode::CallMethod);
  mask.op(ActionCode::Pop);
  doAction(w, mask);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(pixel(p, 20, 50), 0x000000u);  // the black cover, drawn over the square
  EXPECT_EQ(pixel(p, 70, 50), 0x00FF00u);
  EXPECT_EQ(pixel(p, 95, 5), 0xFFFFFFu);
  p.advance();
  // The cover is no longer drawn and cuts the square's right half away.
  EXPECT_EQ(pixel(p, 20, 50), 0x00FF00u);
  EXPECT_EQ(pixel(p, 70, 50), 0xFFFFFFu);
}

TEST(Scripts, DrawingsRedrawnEveryFrameShowTheirNewOutlines) {
  // Each frame clears two drawings and draws them a little further right: a red bar, and
  // the mask a green square shows through. A new drawing may take the memory of one from
  // two frames before, whose outlines the renderer kept: what shows must be the new one.
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  Assembler setup;
  setup.callMethod("_root", "createEmptyMovieClip", {P("art"), P(1)}).op(ActionCode::Pop);
  fillRectangle(setup, "art", 0x00FF00, 0, 0, 100, 70);
  setup.callMethod("_root", "createEmptyMovieClip", {P("cover"), P(2)}).op(ActionCode::Pop);
  setup.callMethod("_root", "createEmptyMovieClip", {P("bar"), P(3)}).op(ActionCode::Pop);
  setup.getVar("cover").push({P(1)}).getVar("art").push({P("setMask")}).op(ActionCode::CallMethod);
  setup.op(ActionCode::Pop);
  constexpr int kFrames = 5;
  auto left = [](int frame) { return 5 + 18 * frame; };
  for (int frame = 0; frame < kFrames; ++frame) {
    Assembler a = frame == 0 ? setup : Assembler();
    a.callMethod("cover", "clear", {}).op(ActionCode::Pop);
    fillRectangle(a, "cover", 0x000000, left(frame), 0, left(frame) + 12, 70);
    a.callMethod("bar", "clear", {}).op(ActionCode::Pop);
    fillRectangle(a, "bar", 0xFF0000, left(frame), 80, left(frame) + 12, 95);
    if (frame + 1 == kFrames) a.op(ActionCode::Stop);
    doAction(w, a);
    w.showFrame();
  }
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  for (int frame = 0; frame < kFrames; ++frame) {
    if (frame > 0) p.advance();
    for (int other = 0; other < kFrames; ++other) {
      int x = left(other) + 6;
      bool now = other == frame;
      EXPECT_EQ(pixel(p, x, 30), now ? 0x00FF00u : 0xFFFFFFu) << "frame " << frame << ", square at " << x;
      EXPECT_EQ(pixel(p, x, 88), now ? 0xFF0000u : 0xFFFFFFu) << "frame " << frame << ", bar at " << x;
    }
  }
}

TEST(Scripts, ActionScript3MoviesPlayTheirTimelineAndSaySoOnce) {
  demo::MovieWriter w(9, 100 * kPixel, 100 * kPixel, 12);
  w.tag(69, {0x08, 0, 0, 0});  // FileAttributes: ActionScript 3
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.tag(82, {1, 0, 0, 0, 0, 0x10, 0, 0x2E, 0});  // DoABC: flags, empty name, a little byte code
  w.showFrame();
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_TRUE(p.actionScript3());
  EXPECT_EQ(messages(p, player::ScriptMessage::Kind::Skipped).size(), 1u);
  p.advance();
  EXPECT_EQ(p.currentFrame(), 2);
  EXPECT_TRUE(p.takeScriptOutput().empty());
  EXPECT_EQ(pixel(p, 5, 5), 0xFF0000u);
}

TEST(Scripts, GradientFillsOfTheDrawingApiRunAcrossTheirBox) {
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  Assembler a;
  a.callMethod("_root", "createEmptyMovieClip", {P("art"), P(1)}).op(ActionCode::Pop);
  // art.beginGradientFill("linear", [red, blue], [100, 100], [0, 255],
  //                       {matrixType: "box", x: 0, y: 0, w: 100, h: 100, r: 0})
  a.push({P("matrixType"), P("box"), P("x"), P(0), P("y"), P(0), P("w"), P(100), P("h"), P(100), P("r"), P(0), P(6)});
  a.op(ActionCode::InitObject);
  a.push({P(255), P(0), P(2)}).op(ActionCode::InitArray);
  a.push({P(100), P(100), P(2)}).op(ActionCode::InitArray);
  a.push({P(0x0000FF), P(0xFF0000), P(2)}).op(ActionCode::InitArray);
  a.push({P("linear"), P(5)}).getVar("art").push({P("beginGradientFill")}).op(ActionCode::CallMethod);
  a.op(ActionCode::Pop);
  a.callMethod("art", "moveTo", {P(0), P(0)}).op(ActionCode::Pop);
  a.callMethod("art", "lineTo", {P(100), P(0)}).op(ActionCode::Pop);
  a.callMethod("art", "lineTo", {P(100), P(100)}).op(ActionCode::Pop);
  a.callMethod("art", "lineTo", {P(0), P(100)}).op(ActionCode::Pop);
  a.callMethod("art", "endFill", {}).op(ActionCode::Pop);
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  std::uint32_t left = pixel(p, 2, 50), middle = pixel(p, 50, 50), right = pixel(p, 97, 50);
  EXPECT_GT(left >> 16, 240u);
  EXPECT_LT(left & 0xFF, 15u);
  EXPECT_GT(right & 0xFF, 240u);
  EXPECT_LT(right >> 16, 15u);
  EXPECT_NEAR(static_cast<double>(middle >> 16), 128, 12);
  EXPECT_NEAR(static_cast<double>(middle & 0xFF), 128, 12);
}

// Color.setTransform keeps each term in 16 bits as a colour transform of the file
// does (multipliers in 1/256): values are cut toward zero and wrap around; what is
// not a finite number counts as 0; members the object only inherits are not read.
TEST(Scripts, ColorTransformTermsWrapToSixteenBits) {
  struct Case {
    const char* member;
    P value;
    std::string expected;
  } cases[] = {
      {"ra", P(50), "50"},               // 128 / 256
      {"aa", P(1), "0.78125"},           // 2.56 cut to 2
      {"ba", P(-1.5), "-1.171875"},      // -3.84 cut toward zero to -3
      {"ra", P(12800), "-12800"},        // 32768 wraps to -32768
      {"ga", P(-99999), "2401.171875"},  // -255997 wraps to 6147
      {"rb", P(65546), "10"},
      {"gb", P(-32832), "32704"},
      {"bb", P(-7.9), "-7"},
      {"ab", P(1e10), "-7168"},  // 10000000000 mod 65536 = 58368
      {"ra", P("0x64"), "100"},
      {"rb", P(true), "1"},
      {"ga", P::undefined(), "0"},
      {"gb", P("Infinity"), "0"},
      {"bb", P("text"), "0"},
  };
  demo::MovieWriter w(7, 100 * kPixel, 100 * kPixel, 12);
  Assembler a;
  a.callMethod("_root", "createEmptyMovieClip", {P("art"), P(1)}).op(ActionCode::Pop);
  a.push({P("c")})
      .getVar("art")
      .push({P(1), P("Color")})
      .op(ActionCode::NewObject)
      .op(ActionCode::SetVariable);
  // c.setTransform(o);
  auto setTransformFromO = [&a] {
    a.getVar("o").push({P(1)}).getVar("c").push({P("setTransform")}).op(ActionCode::CallMethod).op(ActionCode::Pop);
  };
  for (const Case& c : cases) {
    a.push({P("o"), P(0)}).op(ActionCode::InitObject).op(ActionCode::SetVariable);
    a.getVar("o").push({P(c.member), c.value});
    if (c.value.kind == P::Kind::String && c.value.text == "Infinity")
      a.op(ActionCode::GetVariable);
    a.op(ActionCode::SetMember);
    setTransformFromO();
    a.push({P(0)}).getVar("c").push({P("getTransform")}).op(ActionCode::CallMethod);
    a.push({P(c.member)}).op(ActionCode::GetMember).trace();
  }
  // An inherited member is not read; a member left out keeps its value.
  a.getVar("Object")
      .push({P("prototype")})
      .op(ActionCode::GetMember)
      .push({P("ab"), P(-66)})
      .op(ActionCode::SetMember);
  a.push({P("o"), P(0)}).op(ActionCode::InitObject).op(ActionCode::SetVariable);
  a.setMember("o", "ab", P(40));
  setTransformFromO();
  a.push({P("o"), P(0)}).op(ActionCode::InitObject).op(ActionCode::SetVariable);
  setTransformFromO();
  a.push({P(0)}).getVar("c").push({P("getTransform")}).op(ActionCode::CallMethod);
  a.push({P("ab")}).op(ActionCode::GetMember).trace();
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  std::vector<std::string> said = traces(p);
  ASSERT_EQ(said.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(said[i], cases[i].expected) << cases[i].member << " row " << i;
  EXPECT_EQ(said.back(), "40");
}

// A Color made on an empty path has no clip (a path names one).
TEST(Scripts, ColorOnAnEmptyPathHasNoClip) {
  demo::MovieWriter w(7, 100 * kPixel, 100 * kPixel, 12);
  Assembler a;
  a.callMethod("_root", "createEmptyMovieClip", {P("art"), P(1)}).op(ActionCode::Pop);
  for (const char* path : {"", "art"}) {
    a.push({P("c"), P(path), P(1), P("Color")})
        .op(ActionCode::NewObject)
        .op(ActionCode::SetVariable);
    a.callMethod("c", "setRGB", {P(0x333333)}).op(ActionCode::Pop);
    a.callMethod("c", "getRGB", {}).trace();
  }
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"undefined", "3355443"}));
}

// lineGradientStyle paints the current line with a gradient across its box; a call
// it cannot take (a ratio past 255, arrays of other lengths, too many arguments)
// leaves the line as it was, and without a line it draws nothing.
TEST(Scripts, LineGradientStylePaintsTheCurrentLine) {
  struct Case {
    const char* what;
    bool lineFirst;
    double lastRatio;
    int alphaCount;
    int extraArguments;  // past the five needed
    std::uint32_t left, right;
  } cases[] = {
      {"red to blue", true, 255, 2, 0, 0xFF0000, 0x0000FF},
      {"last ratio cut to 255", true, 255.9, 2, 0, 0xFF0000, 0x0000FF},
      {"with spread, interpolation and focal point", true, 255, 2, 3, 0xFF0000, 0x0000FF},
      {"ratio past 255", true, 256, 2, 0, 0x000000, 0x000000},
      {"one alpha for two colours", true, 255, 1, 0, 0x000000, 0x000000},
      {"nine arguments", true, 255, 2, 4, 0x000000, 0x000000},
      {"no line", false, 255, 2, 0, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
    Assembler a;
    a.callMethod("_root", "createEmptyMovieClip", {P("art"), P(1)}).op(ActionCode::Pop);
    if (c.lineFirst) a.callMethod("art", "lineStyle", {P(20), P(0x000000)}).op(ActionCode::Pop);
    // art.lineGradientStyle("linear", [red, blue], alphas, [0, last],
    //                       {matrixType: "box", x: 0, y: 0, w: 100, h: 100, r: 0} [, ...])
    static const P extra[] = {P("pad"), P("RGB"), P(0), P("more")};
    for (int i = c.extraArguments - 1; i >= 0; --i) a.push({extra[i]});
    a.push({P("matrixType"), P("box"), P("x"), P(0), P("y"), P(0), P("w"), P(100), P("h"), P(100),
            P("r"), P(0), P(6)});
    a.op(ActionCode::InitObject);
    a.push({P(c.lastRatio), P(0), P(2)}).op(ActionCode::InitArray);
    for (int i = 0; i < c.alphaCount; ++i) a.push({P(100)});
    a.push({P(c.alphaCount)}).op(ActionCode::InitArray);
    a.push({P(0x0000FF), P(0xFF0000), P(2)}).op(ActionCode::InitArray);
    a.push({P("linear"), P(5 + c.extraArguments)}).getVar("art").push({P("lineGradientStyle")});
    a.op(ActionCode::CallMethod).op(ActionCode::Pop);
    a.callMethod("art", "moveTo", {P(0), P(50)}).op(ActionCode::Pop);
    a.callMethod("art", "lineTo", {P(100), P(50)}).op(ActionCode::Pop);
    doAction(w, a);
    w.showFrame();
    player::Player p(w.finish(false));
    ASSERT_TRUE(p.ok()) << p.error();
    auto near = [](std::uint32_t got, std::uint32_t want) {
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                     static_cast<int>((want >> shift) & 0xFF)) > 12)
          return false;
      return true;
    };
    std::uint32_t left = pixel(p, 3, 50), right = pixel(p, 96, 50);
    EXPECT_TRUE(near(left, c.left)) << c.what << ": left " << std::hex << left;
    EXPECT_TRUE(near(right, c.right)) << c.what << ": right " << std::hex << right;
    EXPECT_EQ(pixel(p, 50, 20), 0xFFFFFFu) << c.what;  // off the line
  }
}

// The file's attributes choose the script machine from version 9 on: a movie that does not ask
// for ActionScript 3 there runs its ActionScript 1/2, DoABC tags or not.
TEST(Scripts, TheFileAttributesChooseTheScriptMachine) {
  constexpr std::uint16_t kFileAttributes = 69, kDoAbc = 82;
  constexpr std::uint8_t kActionScript3 = 0x08;
  struct Case {
    std::uint8_t version;
    std::uint8_t attributes;
    bool doAbc;
    bool actionScript1;
  };
  const Case cases[] = {
      {8, 0, true, true},
      {10, 0, true, true},
      {8, kActionScript3, false, true},
      {10, kActionScript3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", attributes " << int(c.attributes));
    demo::MovieWriter w(c.version, 100 * kPixel, 100 * kPixel, 12);
    w.tag(kFileAttributes, {c.attributes, 0, 0, 0});
    if (c.doAbc) w.tag(kDoAbc, {1, 0, 0, 0, 'x', 0, 16, 0, 46, 0});
    doAction(w, say("scripts run"));
    w.showFrame();
    player::Player p(w.finish(false));
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p.actionScript3(), !c.actionScript1);
    EXPECT_EQ(traces(p), c.actionScript1 ? std::vector<std::string>{"scripts run"} : std::vector<std::string>{});
  }
}

// A goto rebuilds the frame gone to: objects placed by the same tag stay (their
// first-frame scripts do not run again), others are made anew, and only the scripts
// of the frame gone to run, after the script that asked.
TEST(Scripts, GotoKeepsWhatTheSamePlacementMadeAndRunsOnlyTheFrameGoneTo) {
  struct Case {
    const char* name;
    int target;  // frame 4's script goes here (1-based), stopped
    std::vector<std::string> traces;
  };
  std::vector<Case> cases = {
      // Placed by frame 2's tag, which frame 2 still has: kept.
      {"back to the placing frame", 2, {"frame 4", "after goto", "frame 2"}},
      // Frame 1 has no sprite: it goes, and frame 3 places it anew.
      {"back before the placing frame and on", 1, {"frame 4", "after goto", "frame 1"}},
  };
  for (const Case& c : cases) {
    demo::MovieWriter sprite(6, 0, 0, 12);
    doAction(sprite, say("child frame 1"));
    sprite.showFrame();
    demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
    w.defineSprite(2, sprite);
    doAction(w, say("frame 1"));
    w.showFrame();
    doAction(w, say("frame 2"));
    placeNamed(w, 1, 2, "kid", at(0, 0));
    w.showFrame();
    doAction(w, say("frame 3"));
    w.showFrame();
    Assembler back;
    back.traceValue(P("frame 4")).gotoFrame(c.target - 1).traceValue(P("after goto"));
    doAction(w, back);
    w.showFrame();
    player::Player p(w.finish(false));
    ASSERT_TRUE(p.ok()) << c.name;
    EXPECT_EQ(traces(p), (std::vector<std::string>{"frame 1"})) << c.name;
    p.advance();
    EXPECT_EQ(traces(p), (std::vector<std::string>{"frame 2", "child frame 1"})) << c.name;
    p.advance();
    traces(p);
    p.advance();
    EXPECT_EQ(traces(p), c.traces) << c.name;
    EXPECT_EQ(p.currentFrame(), c.target) << c.name;
    EXPECT_EQ(p.displayList().count(1), c.target >= 2 ? 1u : 0u) << c.name;
  }
}

// Frame scripts of timelines placed earlier run later: every timeline plays on newest
// first, the main timeline last; a sprite placed this frame only shows its first frame.
TEST(Scripts, TimelinesPlayOnNewestFirst) {
  demo::MovieWriter a(6, 0, 0, 12);
  doAction(a, say("a1"));
  a.showFrame();
  doAction(a, say("a2"));
  a.showFrame();
  demo::MovieWriter b(6, 0, 0, 12);
  doAction(b, say("b1"));
  b.showFrame();
  doAction(b, say("b2"));
  b.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineSprite(2, a);
  w.defineSprite(3, b);
  doAction(w, say("root1"));
  placeNamed(w, 5, 2, "a", at(0, 0));
  placeNamed(w, 1, 3, "b", at(0, 0));
  w.showFrame();
  doAction(w, say("root2"));
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"root1", "a1", "b1"}));
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"b2", "a2", "root2"}));
}

// A clip with an unload handler taken off by the timeline stays, below every depth,
// while its handler and the frame's scripts run; it is gone by the next frame. One
// without a handler goes at once.
TEST(Scripts, AClipWithAnUnloadHandlerWaitsBelowEveryDepthForOneFrame) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  sprite.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineSprite(2, sprite);
  placeNamed(w, 3, 2, "handled", at(0, 0), {{swf::clip_event::Unload, say("unload")}});
  placeNamed(w, 4, 2, "plain", at(0, 0));
  w.showFrame();
  w.remove(3);
  w.remove(4);
  Assembler frame2;
  frame2.callMethod("handled", "getDepth", {}).trace();
  frame2.getVar("plain").trace();
  doAction(w, frame2);
  w.showFrame();
  Assembler frame3;
  frame3.getVar("handled").trace();
  frame3.op(ActionCode::Stop);
  doAction(w, frame3);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  traces(p);
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"unload", "-16388", "undefined"}));
  p.advance();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"undefined"}));
}

TEST(Scripts, GetInstanceAtDepthAnswersWithTheClipForAShape) {
  demo::MovieWriter sprite(6, 0, 0, 12);
  sprite.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineShape(movies::rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255}));
  w.defineSprite(2, sprite);
  w.place(place(1, 1, at(0, 0)));
  w.place(place(2, 2, at(0, 0)));
  Assembler a;
  for (int depth : {-16383, -16382, -16381}) a.callMethod("_root", "getInstanceAtDepth", {P(depth)}).trace();
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"_level0", "_level0.instance1", "undefined"}));
}

// A new placement at a depth something stands at fails (the player says so) and what
// stands there stays; a move that names the same character changes nothing else.
TEST(Scripts, ANewPlacementAtATakenDepthFails) {
  demo::MovieWriter first(6, 0, 0, 12);
  doAction(first, say("first made"));
  first.showFrame();
  demo::MovieWriter second(6, 0, 0, 12);
  doAction(second, say("second made"));
  second.showFrame();
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  w.defineSprite(2, first);
  w.defineSprite(3, second);
  placeNamed(w, 1, 2, "a", at(0, 0));
  placeNamed(w, 1, 3, "b", at(0, 0));
  Assembler a;
  a.getVar("a").trace().getVar("b").trace();
  doAction(w, a);
  w.showFrame();
  player::Player p(w.finish(false));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{"Warning: Failed to place object at depth 1.", "first made",
                                                 "_level0.a", "undefined"}));
}

// The whole movie counts as loaded: both counts are its length, so that a preloader's
// sums come out whole.
TEST(Scripts, BytesLoadedAndTotalAreTheMoviesLength) {
  demo::MovieWriter w(6, 100 * kPixel, 100 * kPixel, 12);
  Assembler a;
  a.callMethod("_root", "getBytesLoaded", {}).trace();
  a.callMethod("_root", "getBytesTotal", {}).trace();
  doAction(w, a);
  w.showFrame();
  std::vector<std::uint8_t> bytes = w.finish(false);
  std::string length = std::to_string(bytes.size());
  player::Player p(bytes);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(traces(p), (std::vector<std::string>{length, length}));
}

// A movie's ScriptLimits tag lowers how deeply its calls may nest; it cannot raise the
// machine's own cap.
TEST(Scripts, TheMoviesScriptLimitsBoundItsRecursion) {
  constexpr std::uint16_t kScriptLimits = 65;
  // function f() { trace("in"); f(); } f(); with the tag when a depth is given: the calls made.
  auto calls = [](std::optional<std::uint16_t> depth) {
    Assembler body;
    body.traceValue(P("in"));
    body.call("f", {}).op(ActionCode::Pop);
    Assembler a;
    a.function("f", {}, body);
    a.call("f", {}).op(ActionCode::Pop);
    demo::MovieWriter w(8, 100 * kPixel, 100 * kPixel, 12);
    if (depth) w.tag(kScriptLimits, {static_cast<std::uint8_t>(*depth), static_cast<std::uint8_t>(*depth >> 8), 5, 0});
    doAction(w, a);
    w.showFrame();
    player::Player p(w.finish(false));
    EXPECT_TRUE(p.ok()) << p.error();
    std::vector<std::string> said = traces(p);
    EXPECT_EQ(std::count(said.begin(), said.end(), "in"), static_cast<std::ptrdiff_t>(said.size()));
    return said.size();
  };
  EXPECT_EQ(calls(4), 4u);
  EXPECT_EQ(calls(1), 1u);
  const std::size_t capped = calls(std::nullopt);
  EXPECT_GT(capped, 100u);
  EXPECT_EQ(calls(60000), capped) << "a movie cannot raise the machine's cap";
}
