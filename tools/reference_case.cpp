#include "reference_case.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "fonts/freetype_fonts.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "swf/tags.h"
#include "tool_support.h"
#include "trace_case.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

std::string trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// The value of key inside an inline table such as { width = 400, height = 400 }.
std::string inlineValue(const std::string& table, const std::string& key) {
  std::size_t at = 0;
  while ((at = table.find(key, at)) != std::string::npos) {
    bool startsWord = at == 0 || !(std::isalnum(static_cast<unsigned char>(table[at - 1])) ||
                                   table[at - 1] == '_');
    std::size_t after = at + key.size();
    while (after < table.size() && table[after] == ' ') ++after;
    if (startsWord && after < table.size() && table[after] == '=') {
      std::size_t end = table.find_first_of(",}", after);
      return trim(
          table.substr(after + 1, end == std::string::npos ? std::string::npos : end - after - 1));
    }
    at = after;
  }
  return "";
}

std::string unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

std::vector<std::string> findCaseFolders(const std::string& root, const std::vector<std::string>& alsoHolding) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path folder = it->path().parent_path();
    if (it->path().filename() != "test.toml" || !fs::exists(folder / "test.swf")) continue;
    if (std::all_of(alsoHolding.begin(), alsoHolding.end(),
                    [&](const std::string& file) { return fs::exists(folder / file); }))
      names.push_back(fs::relative(folder, root).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> findReferenceCases(const std::string& root) { return findCaseFolders(root, {}); }

ReferenceCase readReferenceCase(const std::string& root, const std::string& name) {
  ReferenceCase test;
  test.name = name;
  test.folder = (fs::path(root) / name).string();
  std::string file = (fs::path(test.folder) / "test.toml").string();
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::string line, section;
  int lineNumber = 0;
  auto integer = [&](const std::string& value, int low, int high) {
    try {
      std::size_t used = 0;
      int v = std::stoi(value, &used);
      if (used == value.size() && v >= low && v <= high) return v;
    } catch (const std::exception&) {
    }
    throw std::runtime_error(file + ":" + std::to_string(lineNumber) + ": \"" + value +
                             "\" is no number from " + std::to_string(low) + " to " +
                             std::to_string(high));
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    auto hash = line.find('#');
    if (hash != std::string::npos && line.find('"') > hash) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // [image_comparisons.NAME] opens a picture; [[image_comparisons.NAME.checks]]
      // adds one more limit to it, in place of its own tolerance and max_outliers.
      bool arrayTable = line.size() > 1 && line[1] == '[';
      std::size_t start = arrayTable ? 2 : 1;
      section = trim(line.substr(start, line.find(']') - start));
      if (section.rfind("image_comparisons.", 0) == 0) {
        std::string name = section.substr(18);
        const std::string suffix = ".checks";
        bool check = arrayTable && name.size() > suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (check) name.erase(name.size() - suffix.size());
        name = unquote(name);
        if (arrayTable && !check)
          throw std::runtime_error(file + ":" + std::to_string(lineNumber) +
                                   ": an array of tables other than checks: " + line);
        if (check) {
          // Checks of a picture not named before open it, as TOML defines the table implicitly.
          auto named = std::find_if(test.comparisons.begin(), test.comparisons.end(),
                                    [&](const Comparison& c) { return c.name == name; });
          if (named == test.comparisons.end()) {
            Comparison c;
            c.name = name;
            test.comparisons.push_back(c);
            named = test.comparisons.end() - 1;
          } else {
            // Keys that follow belong to this picture again.
            std::rotate(named, named + 1, test.comparisons.end());
            named = test.comparisons.end() - 1;
          }
          Comparison& c = *named;
          if (!c.hasCheckTables) c.checks.clear();
          c.hasCheckTables = true;
          c.checks.push_back({});
        } else {
          Comparison c;
          c.name = name;
          test.comparisons.push_back(c);
        }
      }
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (section.empty()) {
      if (key == "num_frames" || key == "num_ticks") test.frames = integer(value, 1, 100000);
      // known_failure = true, or a table of how it fails (known_failure.panic = "...").
      if (key == "known_failure") test.knownFailure = value == "true";
      if (key.rfind("known_failure.", 0) == 0) test.knownFailure = true;
    } else if (section == "player_options") {
      if (key == "with_renderer") {
        std::string quality = unquote(inlineValue(value, "quality"));
        if (quality == "low")
          test.quality = player::Quality::Low;
        else if (quality == "medium")
          test.quality = player::Quality::Medium;
        else if (quality == "best")
          test.quality = player::Quality::Best;
        else
          test.quality = player::Quality::High;
      } else if (key == "viewport_dimensions") {
        test.viewportWidth = integer(inlineValue(value, "width"), 1, 16384);
        test.viewportHeight = integer(inlineValue(value, "height"), 1, 16384);
      }
    } else if (section.rfind("image_comparisons.", 0) == 0) {
      Comparison& c = test.comparisons.back();
      if (key == "tolerance") c.checks.back().tolerance = integer(value, 0, 255);
      if (key == "max_outliers") c.checks.back().maxOutliers = integer(value, 0, 1 << 30);
      if (key == "trigger")
        c.trigger = unquote(value) == "last_frame" ? 0 : integer(value, 1, 100000);
    }
  }
  if (test.comparisons.empty()) test.comparisons.push_back({});
  return test;
}

std::string missingFeatures(const std::vector<std::uint8_t>& bytes) {
  static const std::set<std::uint16_t> script3 = {72, 76, 82};
  static const std::set<std::uint16_t> video = {60, 61};
  std::set<std::string> missing;
  swf::Movie movie = swf::readMovie(bytes);
  auto look = [&](const std::vector<swf::Tag>& tags, auto& self) -> void {
    for (const swf::Tag& tag : tags) {
      if (script3.count(tag.code)) missing.insert("ActionScript 3");
      if (video.count(tag.code)) missing.insert("video");
      if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body)) self(sprite->tags, self);
    }
  };
  look(movie.tags, look);
  std::string list;
  for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
  return list;
}

namespace {

ComparisonResult compare(const gfx::Bitmap& actual, const std::string& expectedFile,
                         const Comparison& c) {
  ComparisonResult result;
  result.name = c.name;
  result.actual = actual;
  auto expected = readPng(expectedFile);
  if (!expected) {
    result.note = "cannot read " + fs::path(expectedFile).filename().string();
    return result;
  }
  if (expected->width != actual.width || expected->height != actual.height) {
    result.note = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                  ", expected " + std::to_string(expected->width) + "x" +
                  std::to_string(expected->height);
    return result;
  }
  // How many channel values differ by each amount, for every check at once.
  std::vector<int> differences(256, 0);
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      int a = (actual.pixels[i] >> shift) & 0xFF, e = (expected->pixels[i] >> shift) & 0xFF;
      int d = std::abs(a - e);
      result.worst = std::max(result.worst, d);
      ++differences[d];
    }
  }
  result.passed = true;
  for (std::size_t k = 0; k < c.checks.size(); ++k) {
    const Check& check = c.checks[k];
    int outliers = 0;
    for (int d = check.tolerance + 1; d < 256; ++d) outliers += differences[d];
    bool passed = outliers <= check.maxOutliers;
    if (k == 0 || (result.passed && !passed)) {
      result.check = check;
      result.outliers = outliers;
    }
    result.passed &= passed;
  }
  return result;
}

}  // namespace

std::vector<ComparisonResult> runReferenceCase(const ReferenceCase& test,
                                               const std::vector<std::uint8_t>& bytes) {
  player::NativeImageDecoder decoder;
  fonts::FreeTypeFonts systemFonts;
  player::Player movie(bytes, &decoder, &systemFonts, harnessClock());
  if (!movie.ok()) throw std::runtime_error(movie.error());
  int width = test.viewportWidth ? test.viewportWidth : movie.stageWidth();
  int height = test.viewportHeight ? test.viewportHeight : movie.stageHeight();
  player::Player::RenderOptions options;
  options.background = movie.movieBackground();
  options.quality = test.quality;
  // One run takes every picture at its frame, in frame order.
  std::vector<std::size_t> order(test.comparisons.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto frameOf = [&](std::size_t i) {
    return test.comparisons[i].trigger ? test.comparisons[i].trigger : test.frames;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return frameOf(a) < frameOf(b); });
  std::vector<ComparisonResult> results(test.comparisons.size());
  std::string trace;
  auto takeTrace = [&] {
    for (const player::ScriptMessage& message : movie.takeScriptOutput())
      if (message.kind == player::ScriptMessage::Kind::Trace) trace += message.text + "\n";
  };
  takeTrace();
  int frame = 1;
  auto advance = [&] {
    movie.advance();
    takeTrace();
    ++frame;
  };
  for (std::size_t i : order) {
    while (frame < frameOf(i)) advance();
    gfx::Bitmap picture(width, height);
    movie.render(picture, options);
    const Comparison& c = test.comparisons[i];
    results[i] = compare(picture, (fs::path(test.folder) / (c.name + ".expected.png")).string(), c);
  }
  std::ifstream expectedTrace(fs::path(test.folder) / "output.txt", std::ios::binary);
  if (expectedTrace) {
    while (frame < test.frames) advance();
    std::string expected((std::istreambuf_iterator<char>(expectedTrace)), std::istreambuf_iterator<char>());
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    TraceComparison comparison = compareTrace(expected, trace);
    ComparisonResult result;
    result.name = "trace";
    result.passed = comparison.passed;
    result.note = comparison.note;
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace tools
