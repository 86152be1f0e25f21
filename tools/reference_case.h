// The reference movies: each folder's test.toml, running its movie and comparing
// the pictures with the expected ones. Shared by swfcompare and the picture tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "player/renderer.h"

namespace tools {

// One limit on a picture: at most maxOutliers channel values differ by more than tolerance.
struct Check {
  int tolerance = 0;    // per colour channel
  int maxOutliers = 0;  // channel values allowed past the tolerance
};

struct Comparison {
  std::string name = "output";  // the picture is NAME.expected.png
  // The picture's limits, every one of which must hold: its own tolerance and
  // max_outliers, or its [[image_comparisons.NAME.checks]] tables when it has them.
  std::vector<Check> checks = {Check{}};
  bool hasCheckTables = false;
  int trigger = 0;  // the frame to take it after; 0: the last one run
};

struct ReferenceCase {
  std::string name;    // the folder below the reference root, with '/'
  std::string folder;  // full path
  int frames = 1;      // frames to run, the first counting as 1
  player::Quality quality = player::Quality::High;
  int viewportWidth = 0, viewportHeight = 0;  // 0: the stage size
  bool knownFailure = false;
  std::vector<Comparison> comparisons;
};

// The folders below root holding test.swf, test.toml and each of alsoHolding, as names
// relative to root, sorted.
std::vector<std::string> findCaseFolders(const std::string& root, const std::vector<std::string>& alsoHolding);
// The folders below root holding test.swf and test.toml.
std::vector<std::string> findReferenceCases(const std::string& root);

// Reads the folder's test.toml: only the keys above; others are ignored. Throws
// std::runtime_error naming the file and line for a value it cannot take.
ReferenceCase readReferenceCase(const std::string& root, const std::string& name);

// The features of a later stage a movie needs, such as "ActionScript" or "text",
// joined with ", "; empty when the player draws everything in it.
std::string missingFeatures(const std::vector<std::uint8_t>& movie);

struct ComparisonResult {
  std::string name;
  bool passed = false;
  int worst = 0;     // largest channel difference
  int outliers = 0;  // channel values past the tolerance of the check below
  Check check;       // the first check that failed, else the first one
  std::string note;  // what went wrong when it could not be compared
  gfx::Bitmap actual;
};

// Plays the movie and compares each picture. Throws std::runtime_error for a
// movie that cannot be read.
std::vector<ComparisonResult> runReferenceCase(const ReferenceCase& test,
                                               const std::vector<std::uint8_t>& movie);

}  // namespace tools
