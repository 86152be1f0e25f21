// Command line: swfrender INPUT.swf -o OUT.png [--frame N | --frames A-B] [--width W] [--height H]
//               [--quality low|medium|high|best] [--background RRGGBB] [--trace]
//               [--time TIME] [--timezone ZONE]
// --trace prints the scripts' trace output to standard output, and to standard error the
// names of features the scripts used that the player skips (each once) and scripts abandoned.
// --time fixes the scripts' clock (Date) at TIME, "YYYY-MM-DDTHH:MM:SS" in ZONE's local time
// or milliseconds since 1970 UTC; --timezone sets their local time zone, "+HH:MM", "-HH:MM",
// "UTC" or minutes east of UTC (default UTC). Without --time the clock starts at 1970.
// Renders frame N (default 1) after playing frames 1..N, or frames A..B into a series
// of files named by a printf-style number in OUT (out-%04d.png), with "show all" scaling.
// Bad options, a missing file or a movie that cannot be read: one line on standard
// error and exit code 2. A movie damaged part-way renders what came before the damage.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "fonts/freetype_fonts.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "tool_support.h"

namespace {

constexpr const char* kUsage =
    "usage: swfrender INPUT.swf -o OUT.png [--frame N | --frames A-B] [--width W] [--height H] "
    "[--quality low|medium|high|best] [--background RRGGBB] [--trace] [--time TIME] [--timezone ZONE]";
constexpr long kMaxFrame = 1000000;
constexpr long kMaxSide = 16384;
constexpr long long kMaxPixels = 64ll << 20;

struct Failure {
  std::string message;
};

long number(const std::string& option, const std::string& text, long low, long high) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end || errno || v < low || v > high)
    throw Failure{option + " wants a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not \"" + text + "\""};
  return v;
}

// The file name of one frame of a series: OUT with its one %d, %0Nd or %Nd filled in.
std::optional<std::string> seriesName(const std::string& pattern, int frame) {
  std::string out;
  bool filled = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool zeros = j < pattern.size() && pattern[j] == '0';
    if (zeros) ++j;
    int width = 0;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100)
      width = width * 10 + (pattern[j++] - '0');
    if (filled || j >= pattern.size() || pattern[j] != 'd' || width > 32) return std::nullopt;
    std::string digits = std::to_string(frame);
    if (static_cast<int>(digits.size()) < width)
      digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
    out += digits;
    filled = true;
    i = j;
  }
  if (!filled) return std::nullopt;
  return out;
}

struct Options {
  std::string input, output;
  int first = 1, last = 1;
  bool series = false;
  long width = 0, height = 0;
  player::Quality quality = player::Quality::High;
  std::optional<std::uint32_t> background;
  bool trace = false;
  std::optional<std::string> time;
  double timezoneMinutes = 0;
};

Options parse(int argc, char** argv) {
  Options o;
  bool haveFrame = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw Failure{arg + " needs a value"};
      return argv[++i];
    };
    if (arg == "-o" || arg == "--output") {
      o.output = value();
      if (o.output.empty()) throw Failure{"the output file name is empty"};
    } else if (arg == "--frame") {
      if (haveFrame) throw Failure{"give one --frame or --frames"};
      o.first = o.last = static_cast<int>(number(arg, value(), 1, kMaxFrame));
      haveFrame = true;
    } else if (arg == "--frames") {
      if (haveFrame) throw Failure{"give one --frame or --frames"};
      std::string range = value();
      auto dash = range.find('-');
      if (dash == std::string::npos)
        throw Failure{"--frames wants a range A-B, not \"" + range + "\""};
      o.first = static_cast<int>(number(arg, range.substr(0, dash), 1, kMaxFrame));
      o.last = static_cast<int>(number(arg, range.substr(dash + 1), 1, kMaxFrame));
      if (o.last < o.first) throw Failure{"--frames " + range + " ends before it starts"};
      o.series = haveFrame = true;
    } else if (arg == "--width") {
      o.width = number(arg, value(), 1, kMaxSide);
    } else if (arg == "--height") {
      o.height = number(arg, value(), 1, kMaxSide);
    } else if (arg == "--quality") {
      std::string q = value();
      if (q == "low")
        o.quality = player::Quality::Low;
      else if (q == "medium")
        o.quality = player::Quality::Medium;
      else if (q == "high")
        o.quality = player::Quality::High;
      else if (q == "best")
        o.quality = player::Quality::Best;
      else
        throw Failure{"--quality wants low, medium, high or best, not \"" + q + "\""};
    } else if (arg == "--background") {
      std::string colour = value();
      if (colour.size() == 7 && colour[0] == '#') colour.erase(0, 1);
      if (colour.size() != 6 ||
          colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw Failure{"--background wants a colour RRGGBB, not \"" + colour + "\""};
      o.background = static_cast<std::uint32_t>(std::strtoul(colour.c_str(), nullptr, 16));
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--time") {
      o.time = value();
    } else if (arg == "--timezone") {
      try {
        o.timezoneMinutes = tools::parseTimezone(value());
      } catch (const std::invalid_argument& e) {
        throw Failure{std::string("--timezone: ") + e.what()};
      }
    } else if (arg == "-h" || arg == "--help") {
      throw Failure{kUsage};
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      throw Failure{"unknown option " + arg};
    } else if (o.input.empty()) {
      o.input = arg;
    } else {
      throw Failure{"more than one input file: " + o.input + " and " + arg};
    }
  }
  if (o.time) {
    try {
      tools::parseClockTime(*o.time, o.timezoneMinutes);
    } catch (const std::invalid_argument& e) {
      throw Failure{std::string("--time: ") + e.what()};
    }
  }
  if (o.input.empty()) throw Failure{"no input movie given"};
  if (o.output.empty()) throw Failure{"no output file given (-o OUT.png)"};
  if (o.series && !seriesName(o.output, 1))
    throw Failure{
        "--frames wants an output name with one frame number in it, such as out-%04d.png"};
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const Failure& f) {
    std::cerr << "swfrender: " << f.message << "\n";
    return 2;
  }
  try {
    player::NativeImageDecoder decoder;
    fonts::FreeTypeFonts systemFonts;
    player::ScriptClock clock;
    clock.timezoneOffsetMinutes = o.timezoneMinutes;
    if (o.time) {
      double at = tools::parseClockTime(*o.time, o.timezoneMinutes);
      clock.utcMilliseconds = [at] { return at; };
    }
    player::Player movie(tools::readFile(o.input), &decoder, &systemFonts, clock);
    if (!movie.ok()) {
      std::cerr << "swfrender: " << o.input << ": " << movie.error() << "\n";
      return 2;
    }
    if (!movie.warning().empty())
      std::cerr << "swfrender: " << o.input << ": " << movie.warning() << "\n";

    long width = o.width, height = o.height;
    double aspect = static_cast<double>(movie.stageWidth()) / movie.stageHeight();
    if (!width && !height) {
      width = movie.stageWidth();
      height = movie.stageHeight();
    } else if (!height) {
      height = std::max(1L, static_cast<long>(width / aspect + 0.5));
    } else if (!width) {
      width = std::max(1L, static_cast<long>(height * aspect + 0.5));
    }
    if (width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels) {
      std::cerr << "swfrender: a picture of " << width << "x" << height << " pixels is too large\n";
      return 2;
    }
    player::Player::RenderOptions options;
    options.background = o.background.value_or(movie.movieBackground());
    options.quality = o.quality;
    gfx::Bitmap bitmap(static_cast<int>(width), static_cast<int>(height));
    auto printScripts = [&] {
      for (const player::ScriptMessage& message : movie.takeScriptOutput())
        // Only what the movie traced goes to standard output, so that it compares with
        // another player's log; skipped features and abandoned scripts go beside it.
        if (o.trace) (message.kind == player::ScriptMessage::Kind::Trace ? std::cout : std::cerr) << message.line() << "\n";
    };
    printScripts();
    for (int frame = 1; frame < o.first; ++frame) {
      movie.advance();
      printScripts();
    }
    for (int frame = o.first; frame <= o.last; ++frame) {
      if (frame > o.first) {
        movie.advance();
        printScripts();
      }
      movie.render(bitmap, options);
      tools::writePng(o.series ? *seriesName(o.output, frame) : o.output, bitmap);
    }
  } catch (const std::exception& e) {
    std::cerr << "swfrender: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
