// Command line: swfrender FILE OUT_PREFIX [--frames N] [--size WxH] [--low] — writes frames as PNG pictures.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "player/player.h"
#include "tool_support.h"

namespace {

int usage() {
  std::cerr << "usage: swfrender FILE OUT_PREFIX [--frames N] [--size WxH] [--low] [--background RRGGBB]\n";
  return 2;
}

bool parseInt(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  int frames = 1, width = 0, height = 0;
  bool low = false;
  std::uint32_t background = 0;
  bool haveBackground = false;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, 100000, frames)) return usage();
    } else if (arg == "--size" && i + 1 < argc) {
      std::string size = argv[++i];
      auto x = size.find('x');
      if (x == std::string::npos || !parseInt(size.substr(0, x).c_str(), 1, 16384, width) ||
          !parseInt(size.substr(x + 1).c_str(), 1, 16384, height))
        return usage();
    } else if (arg == "--low") {
      low = true;
    } else if (arg == "--background" && i + 1 < argc) {
      char* end = nullptr;
      background = static_cast<std::uint32_t>(std::strtoul(argv[++i], &end, 16));
      if (!end || *end || std::strlen(argv[i]) != 6) return usage();
      haveBackground = true;
    } else {
      return usage();
    }
  }
  try {
    player::Player movie(tools::readFile(argv[1]));
    if (!movie.ok()) std::cerr << argv[1] << ": " << movie.error() << " (drawing the background only)\n";
    if (width == 0) {
      width = movie.stageWidth();
      height = movie.stageHeight();
    }
    player::Player::RenderOptions options;
    options.background = haveBackground ? background : movie.movieBackground();
    options.antialias = !low;
    gfx::Bitmap bitmap(width, height);
    for (int frame = 1; frame <= frames; ++frame) {
      if (frame > 1) movie.advance();
      movie.render(bitmap, options);
      char name[32];
      std::snprintf(name, sizeof name, "%05d.png", frame);
      tools::writePng(std::string(argv[2]) + name, bitmap);
    }
  } catch (const std::exception& e) {
    std::cerr << "swfrender: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
