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

#include "reference_case.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

struct Row {
  std::string status;  // passed, FAILED, expected failure, skipped
  std::string note;
};

std::map<std::string, Row>& table() {
  static std::map<std::string, Row> rows;
  return rows;
}

std::string corpusRoot() {
  if (const char* env = std::getenv("QUILLANE_CORPUS"); env && *env) return env;
  return QUILLANE_CORPUS_DIR;
}

// name -> reason; lines "NAME  reason", '#' starts a comment.
std::map<std::string, std::string> readExpectedFailures(const std::string& file,
                                                        std::string& problem) {
  std::map<std::string, std::string> list;
  std::ifstream in(file);
  if (!in) {
    problem = "cannot read " + file;
    return list;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string name, reason;
    if (!(words >> name)) continue;
    std::getline(words, reason);
    reason.erase(0, reason.find_first_not_of(" \t"));
    if (reason.empty())
      problem += file + ":" + std::to_string(number) + ": " + name + " has no reason; ";
    list[name] = reason;
  }
  return list;
}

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

  void TestBody() override {
    tools::ReferenceCase test = tools::readReferenceCase(root_, name_);
    auto bytes = tools::readFile(test.folder + "/test.swf");
    std::string missing = tools::missingFeatures(bytes);
    if (!missing.empty()) {
      table()[name_] = {"skipped", "needs " + missing};
      GTEST_SKIP() << "needs " + missing;
    }
    bool passed = true;
    std::string notes;
    std::vector<tools::ComparisonResult> results;
    try {
      results = tools::runReferenceCase(test, bytes);
    } catch (const std::exception& e) {
      passed = false;
      notes = e.what();
    }
    const char* artifacts = std::getenv("QUILLANE_ARTIFACTS");
    for (const auto& r : results) {
      passed &= r.passed;
      std::string note =
          r.name + ": " +
          (r.note.empty() && r.name == "trace" ? std::string("same as output.txt")
           : r.note.empty()
               ? "worst " + std::to_string(r.worst) + ", outliers " + std::to_string(r.outliers) +
                     " of " + std::to_string(r.check.maxOutliers) + " allowed (tolerance " +
                     std::to_string(r.check.tolerance) + ")"
               : r.note);
      notes += (notes.empty() ? "" : "; ") + note;
      if (!r.passed && artifacts && *artifacts && r.actual.width > 0) {
        std::error_code error;
        fs::create_directories(fs::path(artifacts) / "pictures", error);
        tools::writePng(
            (fs::path(artifacts) / "pictures" / (safeFileName(name_) + "." + r.name + ".png"))
                .string(),
            r.actual);
      }
    }
    if (passed) {
      table()[name_] = {expectedReason_.empty()
                            ? "passed"
                            : "passed, but listed as failing: take it off the list",
                        notes};
      return;
    }
    if (!expectedReason_.empty()) {
      table()[name_] = {"expected failure", expectedReason_ + " (" + notes + ")"};
      GTEST_SKIP() << "expected to fail: " << expectedReason_ << " (" << notes << ")";
    }
    table()[name_] = {"FAILED", notes};
    ADD_FAILURE() << notes;
  }

 private:
  std::string root_, name_, expectedReason_;
};

// The harness's own reading of test.toml: a picture's limits, alone or as a list of checks.
TEST(ReferenceCaseFile, ReadsEachPicturesLimits) {
  fs::path root = fs::temp_directory_path() / ("quillane-toml-" + std::to_string(::getpid()));
  fs::create_directories(root / "case");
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

  // Checks of a picture that was not opened just before them are an error, not ignored.
  EXPECT_THROW(readToml("[image_comparisons.a]\n[[image_comparisons.b.checks]]\ntolerance = 3\n"),
               std::runtime_error);
  std::error_code error;
  fs::remove_all(root, error);
}

class TablePrinter : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::ostringstream out;
    std::map<std::string, int> counts;
    out << "Picture tests against the reference movies\n";
    for (const auto& [name, row] : table()) {
      out << "  " << std::left << std::setw(54) << name << " " << std::setw(17) << row.status << " "
          << row.note << "\n";
      counts[row.status.substr(0, row.status.find(','))]++;
    }
    out << "  " << counts["passed"] << " passed, " << counts["FAILED"] << " failed, "
        << counts["expected failure"] << " expected failures, " << counts["skipped"]
        << " skipped\n";
    std::cout << out.str();
    if (const char* file = std::getenv("QUILLANE_PICTURE_TABLE"); file && *file)
      std::ofstream(file) << out.str();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string root = (fs::path(corpusRoot()) / "reference").string();
  std::string problem;
  auto expected = readExpectedFailures(QUILLANE_EXPECTED_FAILURES, problem);
  auto names = tools::findReferenceCases(root);
  if (names.empty())
    problem +=
        "no reference movies under " + root + " (set QUILLANE_CORPUS to the corpus folder); ";
  for (const auto& [name, reason] : expected)
    if (std::find(names.begin(), names.end(), name) == names.end() && !names.empty())
      problem += "expected failure " + name + " names no reference movie; ";
  if (!problem.empty()) {
    ::testing::RegisterTest("Pictures", "Setup", nullptr, nullptr, __FILE__, __LINE__,
                            [problem]() -> ::testing::Test* {
                              struct Failing : ::testing::Test {
                                std::string why;
                                explicit Failing(std::string w) : why(std::move(w)) {}
                                void TestBody() override { ADD_FAILURE() << why; }
                              };
                              return new Failing(problem);
                            });
  }
  for (const std::string& name : names) {
    std::string testName = name;
    for (char& c : testName)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    auto reason = expected.count(name) ? expected[name] : std::string();
    ::testing::RegisterTest(
        "Pictures", testName.c_str(), nullptr, nullptr, __FILE__, __LINE__,
        [root, name, reason]() -> ::testing::Test* { return new PictureTest(root, name, reason); });
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new TablePrinter);
  return RUN_ALL_TESTS();
}
