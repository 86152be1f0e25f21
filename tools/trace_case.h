// The trace cases: a movie, its test.toml and output.txt, the trace output the reference
// player printed while playing it. Playing one as the suite's harness did (a fixed clock,
// the frames its test.toml asks for) and comparing the output. Shared by the trace tests
// and the picture tests, whose cases may carry an output.txt too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/script_host.h"

namespace tools {

struct TraceCase {
  std::string name;    // the folder below the trace root, with '/'
  std::string folder;  // full path
  int frames = 1;      // frames to run, the first counting as 1
  bool knownFailure = false;  // the suite's own player fails it too
  bool needsNetwork = false;  // its output logs network fetches that only its harness makes
  double epsilon = 0;         // numbers in the output may differ by this much; 0: exact
  std::string expected;       // output.txt, line ends as '\n'
};

// The folders below root holding test.swf, test.toml and output.txt, relative to root, sorted.
std::vector<std::string> findTraceCases(const std::string& root);

// Reads the folder's test.toml and output.txt. Throws std::runtime_error naming the file for
// one it cannot read or a value it cannot take.
TraceCase readTraceCase(const std::string& root, const std::string& name);

// The harness's fixed clock: 2001-02-03 04:05:06 local time, in a zone of UTC+05:45.
player::ScriptClock harnessClock();

// The trace output of the movie played for that many frames with the harness's clock.
// Throws std::runtime_error for a movie that cannot be read.
std::string playForTrace(const std::vector<std::uint8_t>& movie, int frames);

struct TraceComparison {
  bool passed = false;
  std::string note;  // where the first difference is, with both lines
};

// Compares line by line; with an epsilon, numbers in the lines may differ by that much.
TraceComparison compareTrace(const std::string& expected, const std::string& actual, double epsilon = 0);

}  // namespace tools
