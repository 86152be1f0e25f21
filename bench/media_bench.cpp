// Command line: media_bench [SECONDS [SCENE]] — draws a full-screen bitmap (scaled with and
// without smoothing, rotated) and a page of text at 1920 x 1080 with our rasterizer and, in
// the same run, with cairo doing the same, and prints milliseconds per frame and megapixels
// per second (frame pixels per second) for each, in processor time of the drawing thread.
// Ours is timed twice: covering by exact area (quality best) and counting 4 x 4 samples per
// pixel (quality high, the player's default).
// SCENE, when given, runs only the scenes whose name contains it. SECONDS (default 1) is how
// long each scene runs on each side.
//
// Bitmap scenes: a 1024 x 576 photograph-like picture covering the screen, as a movie's
// background is drawn; bilinear smoothing on both sides where smoothed, nearest pixel where
// not. Text: a page of 14-pixel lines in the system's sans font (outlines from FreeType),
// one fill per glyph on both sides, as a text field is drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

#include "fonts/freetype_fonts.h"
#include "gfx/paint.h"
#include "gfx/rasterizer.h"

#ifdef QUILLANE_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kPi = 3.14159265358979323846;

struct Glyph {
  gfx::Path path;  // target pixels
};

struct Scene {
  std::string name;
  // Bitmap scenes: the picture drawn over the whole target by this matrix (picture to target).
  const gfx::Bitmap* picture = nullptr;
  gfx::Matrix toTarget;
  bool smooth = false;
  // Text scenes.
  std::vector<Glyph> glyphs;
};

// Smooth colour fields with some fine detail, opaque: what a photograph gives a scaler.
gfx::Bitmap photograph(int width, int height) {
  gfx::Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double u = double(x) / width, v = double(y) / height;
      auto channel = [](double value) { return static_cast<std::uint32_t>(std::clamp(value, 0.0, 1.0) * 255); };
      std::uint32_t r = channel(0.5 + 0.4 * std::sin(6 * u + 2 * v) + 0.1 * ((x * 7 + y * 3) % 5 - 2) / 2);
      std::uint32_t g = channel(0.5 + 0.4 * std::cos(4 * v - 3 * u));
      std::uint32_t bl = channel(0.4 + 0.3 * std::sin(9 * u * v) + ((x / 8 + y / 8) % 2) * 0.1);
      b.at(x, y) = 0xFF000000u | r << 16 | g << 8 | bl;
    }
  b.opaque = true;  // as the player marks an opaque image it decodes
  return b;
}

gfx::Path rectangle(double x0, double y0, double x1, double y1) {
  gfx::Path p;
  p.moveTo({x0, y0});
  p.lineTo({x1, y0});
  p.lineTo({x1, y1});
  p.lineTo({x0, y1});
  p.lineTo({x0, y0});
  return p;
}

std::u32string pageLine(int line) {
  static const std::u32string texts[] = {
      U"The quick brown fox jumps over the lazy dog, then naps in the warm afternoon sun by the river. ",
      U"Съешь же ещё этих мягких французских булок, да выпей чаю — и снова за работу над текстом. ",
      U"Pack my box with five dozen liquor jugs; sphinx of black quartz, judge my vow (0123456789). ",
  };
  std::u32string text = texts[line % 3];
  return text + text.substr(0, 40);
}

std::vector<Glyph> textPage(const player::GlyphSource& font) {
  std::vector<Glyph> glyphs;
  const double size = 14, scale = size / font.emSquare(), lineHeight = 17;
  for (int line = 0; (line + 1) * lineHeight + 10 < kHeight; ++line) {
    double x = 10, baseline = 10 + (line + 1) * lineHeight - 4;
    for (char32_t c : pageLine(line)) {
      auto glyph = font.glyphFor(c);
      if (!glyph) continue;
      const gfx::Path* outline = font.outline(*glyph);
      if (outline && !outline->empty()) {
        Glyph placed;
        gfx::Matrix m = gfx::Matrix::translate(x, baseline) * gfx::Matrix::scale(scale, scale);
        for (const gfx::Segment& s : outline->segments())
          placed.path.add({m.apply(s.from), m.apply(s.control), m.apply(s.to), s.curved});
        glyphs.push_back(std::move(placed));
      }
      x += std::floor(font.advance(*glyph) * scale * 20) / 20;
      if (x > kWidth - 20) break;
    }
  }
  return glyphs;
}

gfx::Matrix inverse(const gfx::Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  gfx::Matrix r{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
  r.tx = -(r.a * m.tx + r.c * m.ty);
  r.ty = -(r.b * m.tx + r.d * m.ty);
  return r;
}

void drawOurs(const Scene& scene, gfx::Bitmap& target, gfx::Rasterizer& rasterizer, gfx::Quality quality) {
  target.fill(0xFFFFFFFF);
  const gfx::IntRect clip{0, 0, kWidth, kHeight};
  if (scene.picture) {
    const gfx::Bitmap& p = *scene.picture;
    rasterizer.addPath(rectangle(0, 0, p.width, p.height), scene.toTarget);
    gfx::BitmapPaint paint(p, inverse(scene.toTarget), scene.smooth, false);
    rasterizer.fill(target, paint, gfx::FillRule::NonZero, quality, clip);
  }
  const gfx::SolidPaint ink(gfx::Color{20, 20, 30, 255});
  for (const Glyph& glyph : scene.glyphs) {
    rasterizer.addPath(glyph.path, {});
    rasterizer.fill(target, ink, gfx::FillRule::NonZero, quality, clip);
  }
}

#ifdef QUILLANE_HAVE_CAIRO
void drawCairo(const Scene& scene, cairo_t* cr, cairo_surface_t* picture) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (scene.picture) {
    cairo_save(cr);
    const gfx::Matrix& m = scene.toTarget;
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), scene.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, scene.picture->width, scene.picture->height);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_set_source_rgb(cr, 20 / 255.0, 20 / 255.0, 30 / 255.0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (const Glyph& glyph : scene.glyphs) {
    gfx::Point current{NAN, NAN};
    for (const gfx::Segment& s : glyph.path.segments()) {
      if (!(s.from == current)) cairo_move_to(cr, s.from.x, s.from.y);
      if (s.curved)
        cairo_curve_to(cr, s.from.x + 2.0 / 3 * (s.control.x - s.from.x), s.from.y + 2.0 / 3 * (s.control.y - s.from.y),
                       s.to.x + 2.0 / 3 * (s.control.x - s.to.x), s.to.y + 2.0 / 3 * (s.control.y - s.to.y), s.to.x,
                       s.to.y);
      else
        cairo_line_to(cr, s.to.x, s.to.y);
      current = s.to;
    }
    cairo_fill(cr);
  }
}
#endif

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Milliseconds of processor time per frame, drawing for at least `seconds` (and 3 frames).
double timeFrames(double seconds, const std::function<void()>& draw) {
  int frames = 0;
  double drawing = 0;
  while (frames < 3 || drawing < seconds) {
    double begin = cpuSeconds();
    draw();
    drawing += cpuSeconds() - begin;
    ++frames;
  }
  return drawing * 1000 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (!(seconds > 0) || seconds > 60) seconds = 1.0;
  const gfx::Bitmap picture = photograph(1024, 576);
  const double cover = double(kWidth) / picture.width;  // 1.875: the screen's width and height
  std::vector<Scene> scenes;
  scenes.push_back({"bitmap scaled to full screen, smoothed", &picture, gfx::Matrix::scale(cover, cover), true, {}});
  scenes.push_back({"bitmap scaled to full screen, not smoothed", &picture, gfx::Matrix::scale(cover, cover), false, {}});
  // Rotated by 15 degrees about the screen's centre, large enough to cover it.
  gfx::Matrix rotated = gfx::Matrix::translate(kWidth / 2.0, kHeight / 2.0) * gfx::Matrix::rotate(15 * kPi / 180) *
                        gfx::Matrix::scale(cover * 1.45, cover * 1.45) *
                        gfx::Matrix::translate(-picture.width / 2.0, -picture.height / 2.0);
  scenes.push_back({"bitmap rotated 15 degrees, smoothed", &picture, rotated, true, {}});
  fonts::FreeTypeFonts system;
  auto sans = system.open("_sans", false, false);
  if (sans) {
    Scene page{"page of text: 14 px, 62 lines", nullptr, {}, false, textPage(*sans)};
    page.name = "page of text: 14 px, " + std::to_string(page.glyphs.size()) + " glyphs";
    scenes.push_back(std::move(page));
  } else {
    std::printf("no system sans font: the text scene is left out\n");
  }

  gfx::Bitmap target(kWidth, kHeight);
  gfx::Rasterizer rasterizer;
  const double megapixels = kWidth * kHeight / 1e6;
#ifdef QUILLANE_HAVE_CAIRO
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  cairo_t* cr = cairo_create(surface);
  gfx::Bitmap pictureCopy = picture;  // cairo's view of the same pixels
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pictureCopy.pixels.data()), CAIRO_FORMAT_ARGB32, picture.width, picture.height,
      picture.width * 4);
  std::printf("%d x %d, anti-aliased; cairo %s\n", kWidth, kHeight, cairo_version_string());
#else
  std::printf("%d x %d, anti-aliased; cairo: not built\n", kWidth, kHeight);
#endif
  std::printf("%-46s %10s %10s %10s %10s %10s %8s %8s\n", "scene", "ours ms", "ours MP/s", "ours 4x4 ms", "cairo ms",
              "cairo MP/s", "ratio", "4x4");
  for (const Scene& scene : scenes) {
    if (argc > 2 && scene.name.find(argv[2]) == std::string::npos) continue;
    double ours = timeFrames(seconds, [&] { drawOurs(scene, target, rasterizer, gfx::Quality::Best); });
    double sampled = timeFrames(seconds, [&] { drawOurs(scene, target, rasterizer, gfx::Quality::High); });
#ifdef QUILLANE_HAVE_CAIRO
    double theirs = timeFrames(seconds, [&] {
      drawCairo(scene, cr, source);
      cairo_surface_flush(surface);
    });
    std::printf("%-46s %10.2f %10.1f %10.2f %10.2f %10.1f %7.2fx %7.2fx\n", scene.name.c_str(), ours,
                megapixels / ours * 1000, sampled, theirs, megapixels / theirs * 1000, theirs / ours, theirs / sampled);
#else
    std::printf("%-46s %10.2f %10.1f %10.2f %10s %10s %8s %8s\n", scene.name.c_str(), ours, megapixels / ours * 1000,
                sampled, "-", "-", "-", "-");
#endif
  }
#ifdef QUILLANE_HAVE_CAIRO
  cairo_surface_destroy(source);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
#endif
  std::printf("ratio, 4x4: cairo's time over ours by exact area (quality best) and counting 4 x 4 samples per\n"
              "pixel (quality high, the player's default); above 1: ours is faster\n");
  return 0;
}
