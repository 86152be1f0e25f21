// Picture tests: every reference movie (../shared/corpus/reference beside the
// project, or QUILLANE_CORPUS/reference) rendered as its test.toml asks and compared
// with the expected pictures. One test per movie: skipped when it needs a feature
// of a later stage, passed within its tolerances, failed otherwise unless
// expected-picture-failures.txt lists it with its reason. Prints a table at the end;
// with QUILLANE_ARTIFACTS set, failing pictures are written there for people to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "case_table.h"
#include "reference_case.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

// Only slashes are replaced, so a movie named "a/b" gives "a.b" and its picture lands directly in
// the pictures folder. A slash left in would name a subfolder that TestBody does not create.
std::string safeFileName(std::string name) {
  for (char& c : name)
    if (c == '/') c = '.';
  return name;
}

class PictureTest : public ::testing::Test {
 public:
  PictureTest(std::string root, std::string name, std::string expectedReason)
      : root_(std::move(root)),
        name_(std::move(name)),
        expectedReason_(std::move(expectedReason)) {}

  // Folds the comparison results of one movie into a single verdict and one line of notes, then
  // hands both to recordOutcome with the expected reason. That reason is empty or not as
  // registerCases passed it in.
  void TestBody() override {
    tools::ReferenceCase test = tools::readReferenceCase(root_, name_);
    auto bytes = tools::readFile(test.folder + "/test.swf");
    // This check comes before the movie is run. GTEST_SKIP returns from the function, so
    // recordOutcome is not reached and the row for the table has to be stored here first.
    std::string missing = tools::missingFeatures(bytes);
    if (!missing.empty()) {
      corpus::table()[name_] = {"skipped", "needs " + missing};
      GTEST_SKIP() << "needs " + missing;
    }
    bool passed = true;
    std::string notes;
    std::vector<tools::ComparisonResult> results;
    // An exception becomes a failed outcome with its message as the notes. The results then stay
    // empty, the loop below adds nothing, and the outcome is still recorded.
    try {
      results = tools::runReferenceCase(test, bytes);
    } catch (const std::exception& e) {
      passed = false;
      notes = e.what();
    }
    const char* artifacts = std::getenv("QUILLANE_ARTIFACTS");
    for (const auto& r : results) {
      // Accumulating instead of stopping at the first failure lets later pictures still add their
      // notes and be written out.
      passed &= r.passed;
      // A note from the comparison wins. Without one, a trace has no pixel figures to show, and a
      // picture gets its numbers, as in "output: worst 3, outliers 5 of 7 allowed (tolerance 2)".
      std::string note =
          r.name + ": " +
          (r.note.empty() && r.name == "trace" ? std::string("same as output.txt")
           : r.note.empty()
               ? "worst " + std::to_string(r.worst) + ", outliers " + std::to_string(r.outliers) +
                     " of " + std::to_string(r.check.maxOutliers) + " allowed (tolerance " +
                     std::to_string(r.check.tolerance) + ")"
               : r.note);
      notes += (notes.empty() ? "" : "; ") + note;
      // A variable set to an empty string counts as unset, and a result without a picture has no
      // width, so there is nothing to write for it.
      if (!r.passed && artifacts && *artifacts && r.actual.width > 0) {
        // The error_code overload does not throw when the folder cannot be created, so that alone
        // does not end the test before its outcome is recorded.
        std::error_code error;
        fs::create_directories(fs::path(artifacts) / "pictures", error);
        tools::writePng(
            (fs::path(artifacts) / "pictures" / (safeFileName(name_) + "." + r.name + ".png"))
                .string(),
            r.actual);
      }
    }
    corpus::recordOutcome(name_, passed, notes, expectedReason_);
  }

 private:
  std::string root_, name_, expectedReason_;
};

// The harness's own reading of test.toml: a picture's limits, alone or as a list of checks.
TEST(ReferenceCaseFile, ReadsEachPicturesLimits) {
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("quillane-toml-" + std::to_string(::getpid()));
  fs::create_directories(root / "case");
  // Each call overwrites the same file. The stream is a temporary destroyed at the end of its
  // statement, so the text is flushed and closed before the file is read back.
  auto readToml = [&](const std::string& text) {
    std::ofstream(root / "case" / "test.toml") << text;
    return tools::readReferenceCase(root.string(), "case");
  };
  tools::ReferenceCase plain =
      readToml("num_frames = 3\n[image_comparisons.output]\ntolerance = 2\nmax_outliers = 7\n");
  ASSERT_EQ(plain.comparisons.size(), 1u);
  ASSERT_EQ(plain.comparisons[0].checks.size(), 1u);
  EXPECT_EQ(plain.comparisons[0].checks[0].tolerance, 2);
  EXPECT_EQ(plain.comparisons[0].checks[0].maxOutliers, 7);

  // The quotes make "output.10" one key; unquoted, the dot would open a nested table. The two
  // checks must keep their order in the file, and "output.40", with its limits given directly,
  // must still yield one check.
  tools::ReferenceCase checked = readToml(
      "num_frames = 40\n"
      "[image_comparisons.\"output.10\"]\ntrigger = 10\n"
      "[[image_comparisons.\"output.10\".checks]]\ntolerance = 20\nmax_outliers = 5000\n"
      "[[image_comparisons.\"output.10\".checks]]\ntolerance = 130\nmax_outliers = 0\n"
      "[image_comparisons.\"output.40\"]\ntrigger = 40\ntolerance = 1\n");
  ASSERT_EQ(checked.comparisons.size(), 2u);
  const tools::Comparison& ten = checked.comparisons[0];
  EXPECT_EQ(ten.name, "output.10");
  EXPECT_EQ(ten.trigger, 10);
  ASSERT_EQ(ten.checks.size(), 2u);
  EXPECT_EQ(ten.checks[0].tolerance, 20);
  EXPECT_EQ(ten.checks[0].maxOutliers, 5000);
  EXPECT_EQ(ten.checks[1].tolerance, 130);
  EXPECT_EQ(ten.checks[1].maxOutliers, 0);
  ASSERT_EQ(checked.comparisons[1].checks.size(), 1u);
  EXPECT_EQ(checked.comparisons[1].checks[0].tolerance, 1);

  // Checks of a picture not named before open it, as TOML defines the table implicitly.
  tools::ReferenceCase implicit =
      readToml("[image_comparisons.a]\ntolerance = 1\n[[image_comparisons.b.checks]]\ntolerance = 3\n");
  ASSERT_EQ(implicit.comparisons.size(), 2u);
  EXPECT_EQ(implicit.comparisons[1].name, "b");
  ASSERT_EQ(implicit.comparisons[1].checks.size(), 1u);
  EXPECT_EQ(implicit.comparisons[1].checks[0].tolerance, 3);
  EXPECT_EQ(implicit.comparisons[0].checks[0].tolerance, 1);
  std::error_code error;
  fs::remove_all(root, error);
}

}  // namespace

// The movie names are known only once the folder has been read, so the tests are registered at run
// time, which must happen before RUN_ALL_TESTS.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string root = (fs::path(corpus::corpusRoot(QUILLANE_CORPUS_DIR)) / "reference").string();
  std::string problem;
  auto expected = corpus::readExpectedFailures(QUILLANE_EXPECTED_FAILURES, problem);
  auto names = tools::findReferenceCases(root);
  // Appended, not assigned, so a problem already reported by readExpectedFailures is kept and both
  // reach registerCases.
  if (names.empty())
    problem += "no reference movies under " + root + " (set QUILLANE_CORPUS to the corpus folder); ";
  corpus::registerCases(
      "Pictures", names, expected, problem,
      [root](const std::string& name, const std::string& reason) -> ::testing::Test* {
        // A plain new is right here: GoogleTest owns the object a test factory returns and deletes
        // it after the run.
        return new PictureTest(root, name, reason);
      },
      "Picture tests against the reference movies", "QUILLANE_PICTURE_TABLE");
  return RUN_ALL_TESTS();
}
