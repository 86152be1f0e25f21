// Script machine benchmark: a few hundred clips moved by onEnterFrame handlers, as a
// particle screensaver does; prints milliseconds per frame of script work.
#include <chrono>
#include <cstdio>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

// Assembles a movement handler and a setup script as bytecode, runs the setup once against a fake
// host, then times 300 frames of calling the handler on each clip. The clips must be in the host
// before the setup runs, because it looks them up by name to give them a speed and the shared
// handler.
int main() {
  constexpr int kClips = 300;
  constexpr int kFrames = 300;
  FakeHost host;
  avm1::Machine machine(host, 7);
  std::vector<DisplayHandle> clips;
  for (int i = 0; i < kClips; ++i) clips.push_back(host.add(host.root(), "flake" + std::to_string(i), i + 1));

  // function () { this._x += this.vx; if (this._x > 550) this._x = 0; this._rotation += 1; }
  Assembler handler;
  auto skip = handler.label();
  handler.getVar("this").push({P("_x")}).getMember("this", "_x").getMember("this", "vx").op(A::Add2).op(A::SetMember);
  // Greater then Not makes the jump pass over the reset unless _x is beyond 550: 550 stays, 551
  // goes back to 0.
  handler.getMember("this", "_x").push({P(550)}).op(A::Greater).op(A::Not).jumpIf(skip);
  handler.setMember("this", "_x", P(0));
  handler.bind(skip);
  handler.getVar("this").push({P("_rotation")}).getMember("this", "_rotation").push({P(1)}).op(A::Add2).op(A::SetMember);
  // for each clip: clip.vx = random(5) + 1; clip.onEnterFrame = handler
  Assembler setup;
  setup.push({P("move")}).function("", {}, handler).op(A::SetVariable);
  for (int i = 0; i < kClips; ++i) {
    std::string name = "flake" + std::to_string(i);
    // The clip and the name vx wait on the stack under the value until SetMember takes all three.
    // random(5) gives 0 to 4, so speeds are 1 to 5.
    setup.getVar(name).push({P("vx")}).call("random", {P(5)}).push({P(1)}).op(A::Add2).op(A::SetMember);
    setup.getVar(name).push({P("onEnterFrame")}).getVar("move").op(A::SetMember);
  }
  if (!machine.runActions(setup.program(), host.root())) {
    std::printf("setup failed: %s\n", host.errors.empty() ? "?" : host.errors[0].c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kFrames; ++frame) {
    machine.beginFrame();
    for (DisplayHandle clip : clips) machine.callMethod(clip, "onEnterFrame");
    // Collection is inside the timed loop, so its cost counts in the printed figure.
    machine.collectGarbage();
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("avm1: %d clips with onEnterFrame, %d frames: %.3f ms per frame, %zu live objects\n", kClips, kFrames,
              ms / kFrames, machine.liveObjects());
  return host.errors.empty() ? 0 : 1;
}
