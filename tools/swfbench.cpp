// Command line: swfbench FILE [SECONDS] — prints how many frames per second the player draws at common screen sizes,
// whole frames and, as the saver draws them, only the parts that changed since the frame before.
#include <algorithm>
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
    {
      // As the saver draws: the picture is kept, and each frame only its changed parts are
      // drawn again (a movie standing still costs nothing here).
      player::Player movie(bytes, &decoder, &systemFonts);
      gfx::Bitmap bitmap(1920, 1080);
      player::Player::RenderOptions options;
      options.antialias = true;
      movie.render(bitmap, options);
      using Clock = std::chrono::steady_clock;
      auto start = Clock::now();
      int frames = 0;
      double elapsed = 0, pixels = 0;
      while (elapsed < seconds) {
        movie.advance();
        std::vector<gfx::IntRect> parts = movie.changedParts(bitmap.width, bitmap.height, options);
        for (gfx::IntRect& part : parts) {
          part.x0 = std::clamp(part.x0, 0, bitmap.width);
          part.x1 = std::clamp(part.x1, part.x0, bitmap.width);
          part.y0 = std::clamp(part.y0, 0, bitmap.height);
          part.y1 = std::clamp(part.y1, part.y0, bitmap.height);
          pixels += static_cast<double>(part.x1 - part.x0) * (part.y1 - part.y0);
        }
        if (!parts.empty()) movie.render(bitmap, options, parts);
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      }
      std::cout << "1920x1080 changed parts : " << std::fixed << std::setprecision(1) << frames / elapsed
                << " frames/s (" << frames << " frames, " << std::setprecision(2) << 1000.0 * elapsed / frames
                << " ms each, " << std::setprecision(1) << 100.0 * pixels / frames / (1920.0 * 1080.0)
                << " % of the screen each)\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "swfbench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
