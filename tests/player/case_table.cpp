/*
 * Turns a list of named cases into GoogleTest tests registered at run time, and gathers their
 * results in one shared table. The expected-failure list is read first, and its problems pile up
 * in a string that registration turns into a failing test. Each case's outcome is weighed against
 * its listed reason and stored as a row, which a listener prints once the whole run is over.
 * Registration has to happen before the tests are run.
 */
#include "case_table.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace corpus {

std::string corpusRoot(const char* besideProject) {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("QUILLANE_CORPUS"); env && *env) return env;
  return besideProject;
}

std::map<std::string, std::string> readExpectedFailures(const std::string& file, std::string& problem) {
  std::map<std::string, std::string> list;
  std::ifstream in(file);
  if (!in) {
    problem += "cannot read " + file + "; ";
    return list;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Cuts at the first '#' anywhere in the line, so a reason cannot contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string name, reason;
    if (!(words >> name)) continue;
    std::getline(words, reason);
    // When only blanks are left, the search gives npos and the erase empties the whole string.
    reason.erase(0, reason.find_first_not_of(" \t"));
    if (reason.empty()) problem += file + ":" + std::to_string(number) + ": " + name + " has no reason; ";
    // A name listed twice keeps its last reason. One without a reason is stored with an empty
    // string, which recordOutcome treats as not listed.
    list[name] = reason;
  }
  return list;
}

std::map<std::string, Row>& table() {
  static std::map<std::string, Row> rows;
  return rows;
}

void recordOutcome(const std::string& name, bool passed, const std::string& note,
                   const std::string& expectedReason) {
  if (passed && expectedReason.empty()) {
    table()[name] = {"passed", note};
  } else if (passed) {
    table()[name] = {"FAILED", "passes, but is listed as failing: take it off the list (" + expectedReason + ")"};
    ADD_FAILURE() << name << " passes but is listed as an expected failure (" << expectedReason
                  << "): take it off the list";
  } else if (!expectedReason.empty()) {
    table()[name] = {"expected failure", expectedReason + " (" + note + ")"};
    // GTEST_SKIP returns from this function, so the row is stored before it.
    GTEST_SKIP() << "expected to fail: " << expectedReason << " (" << note << ")";
  } else {
    table()[name] = {"FAILED", note};
    ADD_FAILURE() << note;
  }
}

namespace {

struct Failing : ::testing::Test {
  std::string why;
  explicit Failing(std::string w) : why(std::move(w)) {}
  void TestBody() override { ADD_FAILURE() << why; }
};

class TablePrinter : public ::testing::EmptyTestEventListener {
 public:
  TablePrinter(std::string title, const char* variable) : title_(std::move(title)), variable_(variable) {}

 private:
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::ostringstream out;
    std::map<std::string, int> counts;
    out << title_ << "\n";
    for (const auto& [name, row] : table()) {
      // setw pads but never cuts, so a name over 54 characters pushes its row's later columns
      // right.
      out << "  " << std::left << std::setw(54) << name << " " << std::setw(17) << row.status << " " << row.note
          << "\n";
      counts[row.status]++;
    }
    // Indexing a status that no row had inserts a zero, so it prints as 0.
    out << "  " << counts["passed"] << " passed, " << counts["FAILED"] << " failed, " << counts["expected failure"]
        << " expected failures, " << counts["known failure"] << " known failures of the source, "
        << counts["needs a network"] << " needing a network, " << counts["skipped"] << " skipped\n";
    std::cout << out.str();
    if (const char* file = std::getenv(variable_); file && *file) std::ofstream(file) << out.str();
  }

  std::string title_;
  // Only the pointer is kept, so the string must live until the program ends.
  const char* variable_;
};

}  // namespace

// The factory returns Test* rather than Failing*, because GoogleTest takes the fixture class from
// that type and wants one class throughout a suite.
void registerSetupProblem(const char* suite, const std::string& problem) {
  if (problem.empty()) return;
  ::testing::RegisterTest(suite, "Setup", nullptr, nullptr, __FILE__, __LINE__,
                          [problem]() -> ::testing::Test* { return new Failing(problem); });
}

void registerCases(const char* suite, const std::vector<std::string>& names,
                   const std::map<std::string, std::string>& expected, std::string problem,
                   const std::function<::testing::Test*(const std::string&, const std::string&)>& makeTest,
                   const std::string& title, const char* tableVariable) {
  // With no cases at all this check is skipped, or every listed name would be reported.
  for (const auto& [name, reason] : expected)
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end())
      problem += "expected failure " + name + " names no case; ";
  registerSetupProblem(suite, problem);
  for (const std::string& name : names) {
    // Only letters and digits survive in the registered name, so "a-1.b" becomes "a_1_b"; the
    // lookup and makeTest still get the original.
    std::string testName = name;
    for (char& c : testName)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    auto found = expected.find(name);
    std::string reason = found == expected.end() ? std::string() : found->second;
    ::testing::RegisterTest(suite, testName.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [makeTest, name, reason]() { return makeTest(name, reason); });
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new TablePrinter(title, tableVariable));
}

}  // namespace corpus
