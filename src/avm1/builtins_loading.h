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

// Form encoding: letters and digits as they are, every other byte as %XX.
std::string formEncode(std::string_view text);
// %XX and + (a space) back to bytes.
std::string formDecode(std::string_view text);

}  // namespace avm1
