// Command line: swfbench FILE [SECONDS] — prints how many frames per second the player draws at common screen sizes.
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>

#include "fonts/freetype_fonts.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "tool_support.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: swfbench FILE [SECONDS_PER_SIZE]\n";
    return 2;
  }
  double seconds = argc == 3 ? std::atof(argv[2]) : 3.0;
  if (!(seconds > 0)) seconds = 3.0;
  try {
    auto bytes = tools::readFile(argv[1]);
    // Bitmaps and text in system fonts are drawn, as the saver and swfrender draw them.
    player::NativeImageDecoder decoder;
    fonts::FreeTypeFonts systemFonts;
    struct Size {
      int width, height;
    };
    for (bool antialias : {true, false}) {
      for (Size size : {Size{1280, 1024}, Size{1920, 1080}}) {
        player::Player movie(bytes, &decoder, &systemFonts);
        if (!movie.ok()) {
          std::cerr << argv[1] << ": " << movie.error() << "\n";
          return 1;
        }
        gfx::Bitmap bitmap(size.width, size.height);
        player::Player::RenderOptions options;
        options.antialias = antialias;
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        int frames = 0;
        double elapsed = 0;
        while (elapsed < seconds) {
          movie.render(bitmap, options);
          movie.advance();
          ++frames;
          elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::cout << std::setw(4) << size.width << "x" << std::setw(4) << size.height << " "
                  << (antialias ? "anti-aliased" : "aliased     ") << ": " << std::fixed << std::setprecision(1)
                  << frames / elapsed << " frames/s (" << frames << " frames, " << std::setprecision(2)
                  << 1000.0 * elapsed / frames << " ms each)\n";
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "swfbench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
