// Command line: swfcompare REFERENCE_FOLDER — renders the script-free reference movies below the
// folder and prints a table of how each compares with its expected pictures.
//
// Each test folder holds test.swf, test.toml and NAME.expected.png pictures. Movies
// with tags the player does not draw yet are listed as skipped, naming those tags.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "player/player.h"
#include "swf/tags.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

struct Comparison {
  std::string name = "output";
  int tolerance = 0;
  int maxOutliers = 0;
  int trigger = 0;  // 0: the last frame
};

struct TestSettings {
  int frames = 1;
  bool low = false;
  int viewportWidth = 0, viewportHeight = 0;
  std::vector<Comparison> comparisons;
};

std::string trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

int numberAfter(const std::string& text, const std::string& key) {
  auto at = text.find(key);
  if (at == std::string::npos) return 0;
  at = text.find('=', at);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 1);
}

// Only the few keys the comparison needs; anything else is ignored.
TestSettings readSettings(const fs::path& file) {
  TestSettings settings;
  std::ifstream in(file);
  std::string line, section;
  while (std::getline(in, line)) {
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
      if (section.rfind("image_comparisons.", 0) == 0) {
        Comparison c;
        c.name = section.substr(18);
        c.name.erase(std::remove(c.name.begin(), c.name.end(), '"'), c.name.end());
        settings.comparisons.push_back(c);
      }
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (section.empty() && (key == "num_frames" || key == "num_ticks")) settings.frames = std::atoi(value.c_str());
    if (section == "player_options" && key == "with_renderer") settings.low = value.find("\"low\"") != std::string::npos;
    if (section == "player_options" && key == "viewport_dimensions") {
      settings.viewportWidth = numberAfter(value, "width");
      settings.viewportHeight = numberAfter(value, "height");
    }
    if (section.rfind("image_comparisons.", 0) == 0 && !settings.comparisons.empty()) {
      Comparison& c = settings.comparisons.back();
      if (key == "tolerance") c.tolerance = std::atoi(value.c_str());
      if (key == "max_outliers") c.maxOutliers = std::atoi(value.c_str());
      if (key == "trigger") c.trigger = value == "\"last_frame\"" ? 0 : std::atoi(value.c_str());
    }
  }
  if (settings.comparisons.empty()) settings.comparisons.push_back({});
  settings.frames = std::max(1, settings.frames);
  return settings;
}

// Tags that change nothing on screen, or that the player draws.
bool understood(std::uint16_t code) {
  static const std::set<std::uint16_t> codes = {0, 1, 2, 4, 5, 9, 22, 26, 28, 32, 39, 70, 83,  // drawn
                                                24, 43, 58, 64, 65, 69, 77, 86, 93};  // no picture
  return codes.count(code) > 0;
}

struct Outcome {
  enum class Kind { Passed, Failed, Skipped } kind = Kind::Passed;
  std::string note;
};

Outcome compare(const gfx::Bitmap& actual, const fs::path& expectedFile, const Comparison& c) {
  auto expected = tools::readPng(expectedFile.string());
  if (!expected) return {Outcome::Kind::Skipped, "cannot read " + expectedFile.filename().string()};
  if (expected->width != actual.width || expected->height != actual.height) {
    std::ostringstream note;
    note << "size " << actual.width << "x" << actual.height << ", expected " << expected->width << "x"
         << expected->height;
    return {Outcome::Kind::Failed, note.str()};
  }
  int worst = 0, outliers = 0;
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      int a = (actual.pixels[i] >> shift) & 0xFF, e = (expected->pixels[i] >> shift) & 0xFF;
      int d = std::abs(a - e);
      worst = std::max(worst, d);
      outliers += d > c.tolerance;
    }
  }
  std::ostringstream note;
  note << "worst " << worst << ", outliers " << outliers << " (tolerance " << c.tolerance << ", allowed "
       << c.maxOutliers << ")";
  return {outliers > c.maxOutliers ? Outcome::Kind::Failed : Outcome::Kind::Passed, note.str()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: swfcompare REFERENCE_FOLDER\n";
    return 2;
  }
  std::vector<fs::path> folders;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(argv[1], error); it != fs::recursive_directory_iterator(); ++it)
    if (it->path().filename() == "test.toml" && fs::exists(it->path().parent_path() / "test.swf"))
      folders.push_back(it->path().parent_path());
  if (error || folders.empty()) {
    std::cerr << "swfcompare: no tests under " << argv[1] << "\n";
    return 1;
  }
  std::sort(folders.begin(), folders.end());
  int passed = 0, failed = 0, skipped = 0;
  for (const fs::path& folder : folders) {
    std::string name = fs::relative(folder, argv[1]).generic_string();
    auto bytes = tools::readFile((folder / "test.swf").string());
    std::set<std::string> missing;
    bool scripted = false;
    try {
      for (const auto& tag : swf::readMovie(bytes).tags) {
        if (tag.code == 12 || tag.code == 59 || tag.code == 82) scripted = true;
        if (!understood(tag.code)) missing.insert(swf::tagName(tag.code) + std::string("(") + std::to_string(tag.code) + ")");
        auto notePlacement = [&](const swf::Tag& t) {
          if (auto* place = std::get_if<swf::PlaceObject>(&t.body)) {
            // Opaque background, visibility, bitmap caching, blend modes, filters.
            if (place->extraFlags & 0x67) missing.insert("PlaceObject3 effects");
          }
        };
        notePlacement(tag);
        if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body))
          for (const auto& inner : sprite->tags) {
            notePlacement(inner);
            if (!understood(inner.code)) missing.insert(swf::tagName(inner.code) + std::string("(") + std::to_string(inner.code) + ")");
          }
      }
    } catch (const std::exception& e) {
      missing.insert(std::string("unreadable: ") + e.what());
    }
    if (scripted) continue;  // only the script-free movies are compared here
    TestSettings settings = readSettings(folder / "test.toml");
    if (!missing.empty()) {
      std::string list;
      for (const auto& m : missing) list += (list.empty() ? "" : " ") + m;
      std::cout << std::left << std::setw(48) << name << " skipped  needs " << list << "\n";
      ++skipped;
      continue;
    }
    player::Player movie(bytes);
    int width = settings.viewportWidth ? settings.viewportWidth : movie.stageWidth();
    int height = settings.viewportHeight ? settings.viewportHeight : movie.stageHeight();
    player::Player::RenderOptions options;
    options.background = movie.movieBackground();
    options.antialias = !settings.low;
    bool allPassed = true;
    std::string notes;
    for (const Comparison& c : settings.comparisons) {
      player::Player run(bytes);
      int frames = c.trigger > 0 ? c.trigger : settings.frames;
      for (int f = 1; f < frames; ++f) run.advance();
      gfx::Bitmap bitmap(width, height);
      run.render(bitmap, options);
      Outcome o = compare(bitmap, folder / (c.name + ".expected.png"), c);
      allPassed &= o.kind == Outcome::Kind::Passed;
      notes += (notes.empty() ? "" : "; ") + c.name + ": " + o.note;
    }
    std::cout << std::left << std::setw(48) << name << (allPassed ? " passed   " : " FAILED   ") << notes
              << (settings.low ? " [low quality]" : "") << "\n";
    (allPassed ? passed : failed)++;
  }
  std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  return 0;
}
