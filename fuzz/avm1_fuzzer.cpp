// Fuzzer: the script machine. The input is the movie version (one byte) and then a
// block of action byte code, decoded by the action reader and run on the root of a
// small display tree, under budgets far smaller than the player's so that each input
// runs quickly. Every entry point must return, whatever the code does; what it leaves
// behind must keep to the budgets.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "avm1/fake_host.h"
#include "avm1/machine.h"
#include "swf/actions.h"
#include "swf/error.h"

namespace {

avm1::Limits smallLimits() {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int version = 5 + data[0] % 6;  // 5 to 10
  std::span<const std::uint8_t> code(data + 1, size - 1);
  std::shared_ptr<const swf::ActionBlock> block;
  try {
    block = swf::decodeActions(code);
  } catch (const swf::ReadError& error) {
    if (!*error.what()) std::abort();  // a refusal says why
    return 0;
  }
  const avm1::Limits limits = smallLimits();
  testing_avm1::FakeHost host;
  avm1::DisplayHandle clip = host.add(host.root(), "clip", 1);
  host.clip(clip).frameScripts.push_back(block);
  avm1::Machine machine(host, version, limits);
  host.machine = &machine;
  // Two frames as the player runs them: the frame script on the root and on a child,
  // the event handlers the script may have set, the timers it started.
  for (int frame = 0; frame < 2; ++frame) {
    machine.beginFrame();
    std::size_t errorsBefore = host.errors.size();
    machine.runActions(block, host.root());
    if (host.clips.count(clip)) machine.runActions(block, clip);
    for (const char* handler : {"onEnterFrame", "onLoad"}) machine.callMethod(host.root(), handler);
    host.now += 1000;
    machine.runTimers();
    for (std::size_t i = errorsBefore; i < host.errors.size(); ++i)
      if (host.errors[i].empty()) std::abort();  // an abandoned script says why
    machine.collectGarbage();
    if (machine.liveObjects() > limits.objects) std::abort();
  }
  // Reading variables back (as bound edit texts do) must work after all that.
  (void)machine.textOf(machine.variable(host.root(), "a"));
  return 0;
}
