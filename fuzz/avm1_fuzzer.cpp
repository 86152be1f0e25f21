// Fuzzer: the script machine. The input is the movie version (one byte) and then a
// block of action byte code, decoded by the action reader and run on the root of a
// small display tree, under budgets far smaller than the player's so that each input
// runs quickly. Every entry point must return, whatever the code does; what it leaves
// behind must keep to the budgets.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "script_run.h"
#include "swf/actions.h"
#include "swf/error.h"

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
  if (!regressions::runScript(block, version).empty()) std::abort();
  return 0;
}
