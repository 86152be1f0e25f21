/*
 * Loads trace test cases, plays their movies and compares what the scripts traced with the
 * expected text. readTraceCase supplies the expected output, the frame count and the tolerance;
 * playForTrace takes the movie's bytes and that frame count and returns the trace; compareTrace
 * then checks the two texts line by line. Playing runs under a fixed clock and time zone, so
 * traced dates do not depend on the machine or the moment.
 */
#include "trace_case.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "fonts/freetype_fonts.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "reference_case.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Carriage returns go, so files with CRLF and LF line ends compare alike.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline ends the last line and does not start an empty one: "a\n" and "a" both give
  // one line, while "a\n\n" gives two.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A line cut into text and numbers: the numbers go to `numbers`, each replaced by '#'.
std::string maskNumbers(const std::string& line, std::vector<double>& numbers) {
  std::string mask;
  for (std::size_t i = 0; i < line.size();) {
    // A minus belongs to the number only when a digit follows, so -0.001 and 0.001 both mask to
    // '#' and can match within the tolerance. "x=-1.5, 20" becomes "x=#, #" with -1.5 and 20.
    bool signedStart = (line[i] == '-' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])));
    if (std::isdigit(static_cast<unsigned char>(line[i])) || signedStart) {
      const char* begin = line.c_str() + i;
      char* end = nullptr;
      double value = std::strtod(begin, &end);
      if (end > begin) {
        numbers.push_back(value);
        mask += '#';
        i += static_cast<std::size_t>(end - begin);
        continue;
      }
    }
    mask += line[i++];
  }
  return mask;
}

bool sameWithin(const std::string& expected, const std::string& actual, double epsilon) {
  if (expected == actual) return true;
  if (epsilon <= 0) return false;
  std::vector<double> a, b;
  // The text between the numbers must match exactly. The counts are compared too, because a '#'
  // already in a line looks like a masked number: "#" and "5" have equal masks but zero and one
  // numbers.
  if (maskNumbers(expected, a) != maskNumbers(actual, b) || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= epsilon)) return false;
  return true;
}

}  // namespace

std::vector<std::string> findTraceCases(const std::string& root) { return findCaseFolders(root, {"output.txt"}); }

TraceCase readTraceCase(const std::string& root, const std::string& name) {
  ReferenceCase reference = readReferenceCase(root, name);
  TraceCase test;
  test.name = name;
  test.folder = reference.folder;
  test.frames = reference.frames;
  test.knownFailure = reference.knownFailure;
  test.expected = readText(fs::path(test.folder) / "output.txt");
  // Lines of the harness's network log.
  test.needsNetwork = test.expected.find("Navigator::fetch") != std::string::npos;
  // [approximations] epsilon = E
  std::istringstream toml(readText(fs::path(test.folder) / "test.toml"));
  std::string line, section;
  while (std::getline(toml, line)) {
    // On a blank line the search gives npos, which erases the whole line.
    line.erase(0, line.find_first_not_of(" \t"));
    if (!line.empty() && line[0] == '[') {
      // Cutting at the bracket drops a comment after the section name.
      section = line.substr(0, line.find(']') + 1);
      continue;
    }
    if (section != "[approximations]" || line.rfind("epsilon", 0) != 0) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const char* begin = line.c_str() + eq + 1;
    char* end = nullptr;
    // strtod stops at the first character that is not part of the number, so a trailing comment
    // does no harm.
    double epsilon = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(epsilon) || epsilon < 0)
      throw std::runtime_error(test.folder + "/test.toml: epsilon is no number: " + line);
    test.epsilon = epsilon;
  }
  return test;
}

player::ScriptClock harnessClock() {
  player::ScriptClock clock;
  clock.timezoneOffsetMinutes = 5 * 60 + 45;
  // 2001-02-03 04:05:06 at UTC+05:45 is 2001-02-02 22:20:06 UTC.
  clock.utcMilliseconds = [] { return 981152406000.0; };
  return clock;
}

std::string playForTrace(const std::vector<std::uint8_t>& bytes, int frames) {
  // The movie holds pointers to the decoder and the fonts, so both are declared before it and
  // destroyed after it.
  player::NativeImageDecoder decoder;
  fonts::FreeTypeFonts systemFonts;
  player::Player movie(bytes, &decoder, &systemFonts, harnessClock());
  if (!movie.ok()) throw std::runtime_error(movie.error());
  std::string trace;
  auto take = [&] {
    for (const player::ScriptMessage& message : movie.takeScriptOutput())
      if (message.kind == player::ScriptMessage::Kind::Trace) trace += message.text + "\n";
  };
  // Collects what the scripts traced before any advance. The loop starts at 2 for the same reason:
  // the movie already stands on frame 1, so 3 frames take two advances.
  take();
  for (int frame = 2; frame <= frames; ++frame) {
    movie.advance();
    take();
  }
  return trace;
}

TraceComparison compareTrace(const std::string& expected, const std::string& actual, double epsilon) {
  TraceComparison result;
  std::vector<std::string> want = splitLines(expected), got = splitLines(actual);
  // Running to the longer list makes a missing or surplus line a difference, shown as "(no line)"
  // on the shorter side. Two empty traces pass.
  std::size_t count = std::max(want.size(), got.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i < want.size() && i < got.size() && sameWithin(want[i], got[i], epsilon)) continue;
    auto shown = [](const std::vector<std::string>& lines, std::size_t at) {
      if (at >= lines.size()) return std::string("(no line)");
      return "\"" + lines[at].substr(0, 80) + "\"";
    };
    result.note = "trace differs at line " + std::to_string(i + 1) + ": " + shown(got, i) + ", expected " +
                  shown(want, i);
    // Only the first difference is reported, since one lost line would shift all those after it.
    return result;
  }
  result.passed = true;
  return result;
}

}  // namespace tools
