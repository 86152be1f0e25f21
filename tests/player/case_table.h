// What the corpus test programs (pictures, traces) share: the list of expected failures,
// each with its reason and checked both ways, and the table of results printed at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corpus {

// The corpus folder: QUILLANE_CORPUS when set, else the one beside the project.
std::string corpusRoot(const char* besideProject);

// name -> reason, from lines "NAME  reason" ('#' starts a comment). Lines without a reason,
// and a file that cannot be read, are added to problem.
std::map<std::string, std::string> readExpectedFailures(const std::string& file, std::string& problem);

// The results, one row a case, printed as a table when the program ends.
struct Row {
  std::string status;  // passed, FAILED, expected failure, known failure, skipped, ...
  std::string note;
};
std::map<std::string, Row>& table();

// How one case ended against its place on the list, recorded in the table: a listed case
// that passes fails too, until it is taken off the list.
void recordOutcome(const std::string& name, bool passed, const std::string& note,
                   const std::string& expectedReason);

// Registers a test under suite that fails with problem, when problem is not empty.
void registerSetupProblem(const char* suite, const std::string& problem);

// Registers one test per name in suite, made by makeTest(name, reason), and checks that every
// listed name is a case. Prints the table under title at the end, and writes it to the file
// that environment variable tableVariable names, if set.
void registerCases(const char* suite, const std::vector<std::string>& names,
                   const std::map<std::string, std::string>& expected, std::string problem,
                   const std::function<::testing::Test*(const std::string&, const std::string&)>& makeTest,
                   const std::string& title, const char* tableVariable);

}  // namespace corpus
