// Trace tests: every case under the corpus's trace/ folder (../shared/corpus/trace beside
// the project, or QUILLANE_CORPUS/trace) played as the suite's harness played it (its frames,
// a fixed clock) and its trace output compared with output.txt, the reference player's.
// One test per case: passed; failed unless expected-trace-failures.txt lists it with its
// reason (a listed case that passes fails until it is taken off the list); set apart when
// its test.toml marks it as failing in the suite's own player too, when its output logs the
// harness's network fetches, or when it needs ActionScript 3. Prints a table at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "case_table.h"
#include "player/player.h"
#include "reference_case.h"
#include "tool_support.h"
#include "trace_case.h"

namespace fs = std::filesystem;

namespace {

class TraceTest : public ::testing::Test {
 public:
  TraceTest(std::string root, std::string name, std::string expectedReason)
      : root_(std::move(root)), name_(std::move(name)), expectedReason_(std::move(expectedReason)) {}

  void TestBody() override {
    tools::TraceCase test = tools::readTraceCase(root_, name_);
    auto bytes = tools::readFile(test.folder + "/test.swf");
    if (player::Player(bytes).actionScript3()) return setApart("skipped", "needs ActionScript 3");
    if (test.needsNetwork) return setApart("needs a network", "its output logs the harness's network fetches");
    std::string note;
    bool passed = false;
    try {
      tools::TraceComparison comparison =
          tools::compareTrace(test.expected, tools::playForTrace(bytes, test.frames), test.epsilon);
      passed = comparison.passed;
      note = passed ? "same as output.txt" : comparison.note;
    } catch (const std::exception& e) {
      note = e.what();
    }
    if (test.knownFailure && !passed) return setApart("known failure", note);
    corpus::recordOutcome(name_, passed, note, expectedReason_);
  }

 private:
  void setApart(const std::string& status, const std::string& note) {
    if (!expectedReason_.empty()) {
      corpus::table()[name_] = {"FAILED", "listed as an expected failure, but " + note + ": take it off the list"};
      ADD_FAILURE() << name_ << " is listed, but " << note;
      return;
    }
    corpus::table()[name_] = {status, note};
    GTEST_SKIP() << note;
  }

  std::string root_, name_, expectedReason_;
};

fs::path scratchFolder(const std::string& tag) {
  fs::path folder = fs::temp_directory_path() / ("quillane-trace-" + tag + "-" + std::to_string(::getpid()));
  fs::create_directories(folder / "case");
  return folder;
}

// The harness's reading of a case: its frames, its own known failures, a network log, and
// the epsilon within which numbers may differ.
TEST(TraceCaseFile, ReadsFramesKnownFailuresAndApproximations) {
  fs::path root = scratchFolder("toml");
  auto read = [&](const std::string& toml, const std::string& output) {
    std::ofstream(root / "case" / "test.toml") << toml;
    std::ofstream(root / "case" / "output.txt", std::ios::binary) << output;
    return tools::readTraceCase(root.string(), "case");
  };
  tools::TraceCase plain = read("num_ticks = 7\n", "a\r\nb\r\n");
  EXPECT_EQ(plain.frames, 7);
  EXPECT_FALSE(plain.knownFailure);
  EXPECT_FALSE(plain.needsNetwork);
  EXPECT_EQ(plain.epsilon, 0);
  EXPECT_EQ(plain.expected, "a\nb\n");
  tools::TraceCase panics = read("num_frames = 2\nknown_failure.panic = \"overflow\"\n", "x\n");
  EXPECT_TRUE(panics.knownFailure);
  tools::TraceCase fetches = read("num_frames = 1\n", "Navigator::fetch: a.txt\n");
  EXPECT_TRUE(fetches.needsNetwork);
  tools::TraceCase near = read("num_frames = 1\n[approximations]\nepsilon = 0.05 # enough\n", "1.5\n");
  EXPECT_DOUBLE_EQ(near.epsilon, 0.05);
  EXPECT_THROW(read("[approximations]\nepsilon = many\n", "\n"), std::runtime_error);
  std::error_code error;
  fs::remove_all(root, error);
}

TEST(TraceComparison, SaysWhereTheOutputsPartAndAllowsTheEpsilon) {
  struct Case {
    const char* expected;
    const char* actual;
    double epsilon;
    bool passed;
    const char* note;
  };
  const Case cases[] = {
      {"a\nb\n", "a\nb\n", 0, true, ""},
      {"a\nb\n", "a\nc\n", 0, false, "trace differs at line 2: \"c\", expected \"b\""},
      {"a\nb\n", "a\n", 0, false, "trace differs at line 2: (no line), expected \"b\""},
      {"a\n", "a\nmore\n", 0, false, "trace differs at line 2: \"more\", expected (no line)"},
      {"x=0.3333 y=-2\n", "x=0.3334 y=-2\n", 0.001, true, ""},
      {"x=0.3333\n", "x=0.3433\n", 0.001, false, "trace differs at line 1: \"x=0.3433\", expected \"x=0.3333\""},
      {"x=1\n", "y=1\n", 0.5, false, "trace differs at line 1: \"y=1\", expected \"x=1\""},
      {"1.5\n", "NaN\n", 1, false, "trace differs at line 1: \"NaN\", expected \"1.5\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actual);
    tools::TraceComparison result = tools::compareTrace(c.expected, c.actual, c.epsilon);
    EXPECT_EQ(result.passed, c.passed);
    EXPECT_EQ(result.note, c.note);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string root = (fs::path(corpus::corpusRoot(QUILLANE_CORPUS_DIR)) / "trace").string();
  std::string problem;
  auto expected = corpus::readExpectedFailures(QUILLANE_EXPECTED_TRACE_FAILURES, problem);
  auto names = tools::findTraceCases(root);
  if (names.empty()) problem += "no trace cases under " + root + " (set QUILLANE_CORPUS to the corpus folder); ";
  corpus::registerCases(
      "Traces", names, expected, problem,
      [root](const std::string& name, const std::string& reason) -> ::testing::Test* {
        return new TraceTest(root, name, reason);
      },
      "Trace tests against the reference player's output", "QUILLANE_TRACE_TABLE");
  return RUN_ALL_TESTS();
}
