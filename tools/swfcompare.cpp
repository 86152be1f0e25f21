// Command line: swfcompare REFERENCE_FOLDER — renders the movies below the folder that
// need nothing the player lacks and prints a table of how each compares with its
// expected pictures; the others are listed as skipped with what they need.
#include <iomanip>
#include <iostream>

#include "reference_case.h"
#include "tool_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: swfcompare REFERENCE_FOLDER\n";
    return 2;
  }
  auto names = tools::findReferenceCases(argv[1]);
  if (names.empty()) {
    std::cerr << "swfcompare: no tests under " << argv[1] << "\n";
    return 2;
  }
  int passed = 0, failed = 0, skipped = 0;
  for (const std::string& name : names) {
    std::cout << std::left << std::setw(50) << name << " ";
    try {
      tools::ReferenceCase test = tools::readReferenceCase(argv[1], name);
      auto bytes = tools::readFile(test.folder + "/test.swf");
      std::string missing = tools::missingFeatures(bytes);
      if (!missing.empty()) {
        std::cout << "skipped  needs " << missing << "\n";
        ++skipped;
        continue;
      }
      bool allPassed = true;
      std::string notes;
      for (const auto& r : tools::runReferenceCase(test, bytes)) {
        allPassed &= r.passed;
        notes += (notes.empty() ? "" : "; ") + r.name + ": " +
                 (r.note.empty() ? "worst " + std::to_string(r.worst) + ", outliers " +
                                       std::to_string(r.outliers)
                                 : r.note);
      }
      std::cout << (allPassed ? "passed   " : "FAILED   ") << notes << "\n";
      (allPassed ? passed : failed)++;
    } catch (const std::exception& e) {
      std::cout << "FAILED   " << e.what() << "\n";
      ++failed;
    }
  }
  std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  return 0;
}
