// Runs decoded action byte code as the script fuzzer does, for the fuzzer and for the
// kept inputs: on the root of a small display tree and on a child, for two frames, with
// the event handlers the code may set and the timers it may start, under budgets far
// smaller than the player's so that each run is quick.
#pragma once

#include <memory>
#include <string>

#include "avm1/fake_host.h"
#include "avm1/machine.h"
#include "swf/actions.h"

namespace regressions {

inline avm1::Limits smallScriptLimits() {
  avm1::Limits limits;
  limits.instructionsPerRun = 20'000;
  limits.instructionsPerFrame = 60'000;
  limits.callDepth = 40;
  limits.stackValues = 5'000;
  limits.objects = 20'000;
  limits.allocationPerRun = 200'000;
  limits.textLength = 64u << 10;
  return limits;
}

// What went wrong, or the empty text: an abandoned script that gave no reason, or more
// live objects than allowed once collected.
inline std::string runScript(const std::shared_ptr<const swf::ActionBlock>& block, int version) {
  const avm1::Limits limits = smallScriptLimits();
  testing_avm1::FakeHost host;
  avm1::DisplayHandle clip = host.add(host.root(), "clip", 1);
  host.clip(clip).frameScripts.push_back(block);
  avm1::Machine machine(host, version, limits);
  host.machine = &machine;
  for (int frame = 0; frame < 2; ++frame) {
    machine.beginFrame();
    std::size_t errorsBefore = host.errors.size();
    machine.runActions(block, host.root());
    if (host.clips.count(clip)) machine.runActions(block, clip);
    for (const char* handler : {"onEnterFrame", "onLoad"}) machine.callMethod(host.root(), handler);
    host.now += 1000;
    machine.runTimers();
    for (std::size_t i = errorsBefore; i < host.errors.size(); ++i)
      if (host.errors[i].empty()) return "a script was abandoned without a reason";
    machine.collectGarbage();
    if (machine.liveObjects() > limits.objects) return "more live objects than allowed";
  }
  // Reading variables back (as bound edit texts do) must work after all that.
  (void)machine.textOf(machine.variable(host.root(), "a"));
  return {};
}

}  // namespace regressions
