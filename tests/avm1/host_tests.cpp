/*
 * Runs small assembled programs on the root of a fake display tree and checks how the machine
 * turns script actions into host calls. A test adds clips to the host, assembles a program, runs
 * it, then compares the traced text, the host's log, or the state left in a clip. Variables and
 * log entries outlive a run, so some tests use a second program to look at what the first one
 * left. Log entries carry the name of the clip concerned, and the root's name is empty.
 */
#include <gtest/gtest.h>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

TEST(HostTimeline, FrameActionsGoToTheCurrentTarget) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
  run.host.clip(ball).name = "ball";
  Assembler a;
  // The frame in this action is already counted from 0, so 4 reaches the host as 4.
  a.op(A::Stop).gotoFrame(4).gotoLabel("intro");
  // Actions after setTarget go to ball until the empty target switches back to the root.
  a.setTarget("ball").op(A::Play).op(A::NextFrame).setTarget("");
  // gotoFrame2 takes its frame from the stack and counts from 1, so 3 becomes 2 in the log. In the
  // next line "ball:7" names both a clip and a frame, and reaches ball as frame 6 although the
  // current target is the root.
  a.op(A::PreviousFrame).push({P(3)}).gotoFrame2(true);
  a.push({P("ball:7")}).gotoFrame2(false);
  EXPECT_EQ(run(a.program()), "");
  const std::vector<std::string> expected = {"stop ", "goto  4 stop", "label  intro", "play ball", "next ball",
                                             "previous ", "goto  2 play", "goto ball 6 stop"};
  EXPECT_EQ(run.host.log, expected);
}

// A function defined on the root and called as a method: from version 6 its frame
// actions and empty target go to the movie clip it was called on; before that, and
// for other objects, to the timeline it was defined on.
TEST(HostTimeline, MethodsOfMovieClipsWorkOnTheirClip) {
  // Each log holds three pairs, one per call of the function: as a method of the named object, as
  // a plain call, and as a method of a plain object. Only the first pair can name ball. The traced
  // text gives _x of ball, then of knob.
  struct Case {
    int version;
    std::string method;
    std::vector<std::string> log;
    std::string traced;
  } cases[] = {
      {6, "ball", {"stop ball", "set 0 ball", "stop ", "set 0 ", "stop ", "set 0 "}, "7\n0\n"},
      {7, "ball", {"stop ball", "set 0 ball", "stop ", "set 0 ", "stop ", "set 0 "}, "7\n0\n"},
      {5, "ball", {"stop ", "set 0 ", "stop ", "set 0 ", "stop ", "set 0 "}, "0\n0\n"},
      {7, "knob", {"stop ", "set 0 ", "stop ", "set 0 ", "stop ", "set 0 "}, "0\n0\n"},  // a button
  };
  for (const Case& c : cases) {
    Script run(c.version);
    DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
    run.host.clip(ball).name = "ball";
    DisplayHandle knob = run.host.add(run.host.root(), "knob", 2);
    run.host.clip(knob).name = "knob";
    run.host.clip(knob).kind = avm1::DisplayKind::Button;
    Assembler body;
    // The operands are target, property number and value. The empty target is the point of the
    // test: it shows which timeline the function takes as its own.
    body.op(A::Stop).push({P(""), P(0), P(7)}).op(A::SetProperty);
    Assembler a;
    a.function("f", {}, body);
    // Stores the function defined on the root as a member of the clip or button, so only the
    // object it is called on differs between the calls.
    a.getVar(c.method).push({P("f")}).getVar("f").op(A::SetMember);
    a.callMethod(c.method, "f", {}).op(A::Pop);
    a.call("f", {}).op(A::Pop);
    // The name goes below the object: InitObject takes the 0 as its count of members, and
    // SetVariable then finds the name and the new object.
    a.push({P("o"), P(0)}).op(A::InitObject).op(A::SetVariable);  // a plain object
    a.getVar("o").push({P("f")}).getVar("f").op(A::SetMember);
    a.callMethod("o", "f", {}).op(A::Pop);
    a.getMember("ball", "_x").trace().getMember("knob", "_x").trace();
    EXPECT_EQ(run(a.program()), c.traced) << c.version << " " << c.method;
    EXPECT_EQ(run.host.log, c.log) << c.version << " " << c.method;
  }
}

TEST(HostTimeline, SetTargetToAMissingClipDoesNothing) {
  Script run;
  Assembler a;
  // While the target is missing, stop must not fall back to the root. Only the play after the
  // reset reaches the log.
  a.setTarget("nowhere").op(A::Stop).setTarget("").op(A::Play);
  run(a.program());
  EXPECT_EQ(run.host.log, std::vector<std::string>{"play "});
}

TEST(HostProperties, MemberAndNumberedAccess) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
  run.host.clip(ball).properties[0] = 12;
  Assembler a;
  a.getMember("ball", "_x").trace();
  // The value is written as text but reads back as the number 30. The fake host stores only
  // numbers in this slot, so the conversion happens before the host is called.
  a.setMember("ball", "_x", P("30")).getMember("ball", "_x").trace();
  a.setMember("ball", "_visible", P(false)).getMember("ball", "_visible").trace();
  // Property 1 is written and read back by number, with the clip given by name. The line after
  // next gives the clip as a slash path instead.
  a.push({P("ball"), P(1), P(44)}).op(A::SetProperty);
  a.push({P("ball"), P(1)}).op(A::GetProperty).trace();
  a.push({P("/ball"), P(11)}).op(A::GetProperty).trace();
  a.getMember("ball", "_target").trace().getMember("ball", "_name").trace();
  // A clip used as text gives its dotted path from _level0, unlike _target, which gives the slash
  // form.
  a.getVar("ball").trace();
  a.getMember("ball", "_parent").trace();
  a.setMember("ball", "_X", P(5)).getMember("ball", "_x").trace();  // built-in names ignore case
  EXPECT_EQ(run(a.program()), "12\n30\nfalse\n44\n/ball\n/ball\nball\n_level0.ball\n_level0\n5\n");
}

TEST(HostProperties, ScriptVariablesLiveOnTheClip) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
  Assembler a;
  // speed is no display property, so the machine keeps it with the clip and the host is not asked
  // to store it.
  a.setMember("ball", "speed", P(4));
  run(a.program());
  EXPECT_EQ(run.machine.variable(ball, "speed").number(), 4);
  // A dotted name is resolved from the given clip, so this writes to ball, and the second program
  // sees 9 in place of 4.
  run.machine.setVariable(run.host.root(), "ball.speed", Value(9.0));
  Assembler b;
  b.getMember("ball", "speed").trace();
  EXPECT_EQ(run(b.program()), "9\n");
}

TEST(HostMethods, MovieClipMethodsRouteToTheHost) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 3);
  Assembler a;
  a.callMethod("ball", "gotoAndPlay", {P(5)}).op(A::Pop);
  // A text argument is taken as a label. The clip has no labels, so the jump fails, but the
  // request is still logged.
  a.callMethod("ball", "gotoAndStop", {P("end")}).op(A::Pop);
  a.callMethod("ball", "duplicateMovieClip", {P("ball2"), P(10)}).push({P("_name")}).op(A::GetMember).trace();
  a.callMethod("ball", "getDepth", {}).trace();
  a.callMethod("ball", "swapDepths", {P(20)}).op(A::Pop);
  // ball has just moved to depth 20 and ball2 sits at 10, so the answer is 21.
  a.callMethod("_root", "getNextHighestDepth", {}).trace();
  a.callMethod("_root", "createEmptyMovieClip", {P("holder"), P(30)}).op(A::TypeOf).trace();
  a.callMethod("holder", "lineTo", {P(5), P(5)}).op(A::Pop);
  a.callMethod("ball2", "removeMovieClip", {}).op(A::Pop);
  a.getVar("ball2").op(A::TypeOf).trace();
  EXPECT_EQ(run(a.program()), "ball2\n3\n21\nmovieclip\nundefined\n");
  // The 5 in "draw holder 5" is the number of the command kind, not the coordinate passed to
  // lineTo.
  const std::vector<std::string> expected = {"goto ball 4 play", "label ball end", "duplicate ball ball2 10",
                                             "swap ball 20", "create holder 30", "draw holder 5", "remove ball2"};
  EXPECT_EQ(run.host.log, expected);
  (void)ball;
}

TEST(HostMethods, AttachMovieRunsTheRegisteredClass) {
  Script run;
  Assembler ctor;
  ctor.getVar("this").push({P("ready"), P(true)}).op(A::SetMember);
  Assembler hello;
  hello.push({P("hi from ")}).getMember("this", "_name").op(A::Add2).op(A::Return);
  Assembler a;
  a.function("Flake", {}, ctor);
  a.getMember("Flake", "prototype").push({P("hello")}).function("", {}, hello).op(A::SetMember);
  // Arguments are pushed last first, then their count, the object and the method name. Here the
  // class is the second argument and the export name the first.
  a.getVar("Flake").push({P("flake"), P(2)}).getVar("Object").push({P("registerClass")}).op(A::CallMethod).op(A::Pop);
  a.push({P("f")}).callMethod("_root", "attachMovie", {P("flake"), P("f1"), P(5)}).op(A::SetVariable);
  // The greeting shows that the clip finds methods through the prototype of Flake; ready shows
  // that the constructor ran with the clip as this.
  a.callMethod("f", "hello", {}).trace().getMember("f", "ready").trace();
  a.getVar("f").getVar("Flake").op(A::InstanceOf).trace();
  // The fake host returns 0 for this export name, which the script sees as undefined.
  a.callMethod("_root", "attachMovie", {P("missing"), P("x"), P(6)}).trace();
  EXPECT_EQ(run(a.program()), "hi from f1\ntrue\ntrue\nundefined\n");
}

TEST(HostEvents, OnEnterFrameIsCalledByThePlayer) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
  Assembler handler;
  // Adds 2 to _x. The object and member name are pushed first and wait below the sum until
  // SetMember takes all three.
  handler.getVar("this").push({P("_x")}).getMember("this", "_x").push({P(2)}).op(A::Add2).op(A::SetMember);
  Assembler a;
  a.getVar("ball").push({P("onEnterFrame")}).function("", {}, handler).op(A::SetMember);
  run(a.program());
  EXPECT_TRUE(run.machine.hasMethod(ball, "onEnterFrame"));
  EXPECT_FALSE(run.machine.hasMethod(ball, "onLoad"));
  // The run only stored the handler. Three calls from outside move _x from 0 to 6, and a handler
  // that does not exist makes callMethod return false.
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(run.machine.callMethod(ball, "onEnterFrame"));
  EXPECT_FALSE(run.machine.callMethod(ball, "onLoad"));
  EXPECT_EQ(run.host.clip(ball).properties[0], 6);
}

TEST(HostEvents, ForgottenClipsAreNoLongerReachedAndAreCollected) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
  Assembler a;
  a.setMember("ball", "data", P(1));
  a.push({P("keep")}).getVar("ball").op(A::SetVariable);
  run(a.program());
  // Does by hand what remove() does, in the same order: the clip leaves the tree first, then the
  // machine is told.
  run.host.clips.erase(ball);
  run.machine.forget(ball);
  Assembler b;
  // keep still refers to the clip. Its display property is gone and reads as undefined, its script
  // variable data is still there, and the name ball no longer finds anything.
  b.getMember("keep", "_x").trace().getMember("keep", "data").trace().getVar("ball").op(A::TypeOf).trace();
  EXPECT_EQ(run(b.program()), "undefined\n1\nundefined\n");
  EXPECT_TRUE(run.host.errors.empty());
}

TEST(HostColor, SetRgbAndTransform) {
  Script run;
  DisplayHandle ball = run.host.add(run.host.root(), "ball", 1);
  Assembler b;
  b.push({P("c")}).getVar("ball").push({P(1), P("Color")}).op(A::NewObject).op(A::SetVariable);
  b.callMethod("c", "setRGB", {P(0x336699)}).op(A::Pop);
  b.callMethod("c", "getRGB", {}).trace();
  // The transform object has only aa, so setTransform must change the alpha multiplier and leave
  // the colour set by setRGB as it was. The checks on add and multiply below rely on that.
  b.push({P("t"), P("aa"), P(50), P(1)}).op(A::InitObject).op(A::SetVariable);
  b.getVar("t").push({P(1)}).getVar("c").push({P("setTransform")}).op(A::CallMethod).op(A::Pop);
  b.callMethod("c", "getTransform", {}).push({P("aa")}).op(A::GetMember).trace();
  EXPECT_EQ(run(b.program()), "3368601\n50\n");
  const auto& color = run.host.clip(ball).color;
  // setRGB turns the colour into pure offsets: the multiplier drops to 0 and each channel's byte
  // becomes its offset, 0x33 for red and 0x99 for blue.
  EXPECT_EQ(color.multiply[0], 0);
  EXPECT_EQ(color.add[0], 0x33);
  EXPECT_EQ(color.add[2], 0x99);
  EXPECT_EQ(color.multiply[3], 50);
  // Negative offsets give a negative colour number.
  run.host.clip(ball).color.add[0] = -50;
  run.host.clip(ball).color.add[1] = -25;
  run.host.clip(ball).color.add[2] = 25;
  Assembler c;
  c.callMethod("c", "getRGB", {}).trace();
  // The result fits channels that are shifted and joined with a bitwise or, not added. -25 shifted
  // by 8 is -6400, whose upper bits are all set, so red changes nothing, and blue's 25 gives
  // -6375. A sum would give -3283175.
  EXPECT_EQ(run(c.program()), "-6375\n");
}

TEST(HostText, TextFieldsReadAndWriteThroughTheHost) {
  Script run;
  DisplayHandle label = run.host.add(run.host.root(), "label", 1, avm1::DisplayKind::TextField);
  Assembler a;
  a.setMember("label", "text", P("12:30"));
  // Reads back through the host's text(), so the trace and the check on the clip confirm both
  // directions.
  a.getMember("label", "text").trace();
  EXPECT_EQ(run(a.program()), "12:30\n");
  EXPECT_EQ(run.host.clip(label).text, "12:30");
}

TEST(HostUnsupported, ReportedOncePerName) {
  Script run;
  Assembler a;
  // Two getURL calls with different windows give one entry, since the report goes by feature name
  // and not by arguments.
  a.getUrl("http://example.com", "_blank").getUrl("http://example.com", "_self").op(A::StopSounds);
  run(a.program());
  EXPECT_EQ(run.host.skipped, (std::vector<std::string>{"getURL", "stopAllSounds"}));
}

TEST(HostCall, CallRunsAnotherFramesActions) {
  Script run;
  Assembler frameScript;
  frameScript.traceValue("frame script");
  // The fake host returns this block for any frame, so the 5 below need not match a real one.
  run.host.clip(run.host.root()).frameScripts.push_back(swf::decodeActions(frameScript.program()));
  Assembler a;
  a.push({P("5")}).op(A::Call).traceValue("back");
  EXPECT_EQ(run(a.program()), "frame script\nback\n");
  // The streamed message is evaluated only when the check fails, so at(0) is not reached with an
  // empty list.
  EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.at(0);
}

TEST(HostCall, WaitForFrameSkipsWhenNotLoaded) {
  Script run;
  run.host.loadedFrames = 3;
  Assembler a;
  // The second argument is the number of actions to skip. traceValue takes two, a push and a
  // trace, so when frame 5 is not loaded exactly "loaded 5" is dropped and "end" still runs.
  a.waitForFrame(2, 2).traceValue("loaded 2").waitForFrame(5, 2).traceValue("loaded 5").traceValue("end");
  EXPECT_EQ(run(a.program()), "loaded 2\nend\n");
}

TEST(HostUnsupported, MissingClassesMakeInertObjects) {
  Script run;
  Assembler a;
  a.push({P("s")}).args({}).push({P("Sound")}).op(A::NewObject).op(A::SetVariable);
  a.callMethod("s", "attachSound", {P("loop")}).trace();
  a.getVar("s").op(A::TypeOf).trace();
  a.push({P("so")}).callMethod("SharedObject", "getLocal", {P("prefs")}).op(A::SetVariable);
  a.getMember("so", "data").op(A::TypeOf).trace();
  // A second Sound is made only to show that the missing class is not reported again.
  a.push({P("t")}).args({}).push({P("Sound")}).op(A::NewObject).op(A::SetVariable);
  EXPECT_EQ(run(a.program()), "undefined\nobject\nobject\n");
  EXPECT_TRUE(run.completed);
  EXPECT_EQ(run.host.skipped, (std::vector<std::string>{"Sound"}));  // shared objects are kept
}
