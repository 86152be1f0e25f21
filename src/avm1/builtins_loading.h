// Pieces shared by the classes that load and send data (XML, LoadVars).
#pragma once

#include <string>
#include <string_view>

#include "avm1/machine.h"

namespace avm1 {

// load, send, sendAndLoad, getBytesLoaded, getBytesTotal and addRequestHeader. A movie
// played from a file reaches no server: a load is accepted, then fails on a later frame
// with onData(undefined), and `feature` is reported as skipped once.
void installLoadingMethods(Machine& machine, Object* prototype, std::string_view feature);

// Checks a text that a loop builds piece by piece: counted against the script's
// allowance each time it doubles, so that the whole costs what its final length does.
class GrowingText {
 public:
  explicit GrowingText(Machine& machine) : machine_(machine) {}
  void check(std::size_t size) {
    if (size < next_) return;
    machine_.checkText(size);
    next_ = size * 2;
  }

 private:
  Machine& machine_;
  std::size_t next_ = 4096;
};

// Form encoding: letters and digits as they are, every other byte as %XX.
std::string formEncode(std::string_view text);
// %XX and + (a space) back to bytes.
std::string formDecode(std::string_view text);

}  // namespace avm1
