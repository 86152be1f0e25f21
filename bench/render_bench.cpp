// Command line: render_bench [SECONDS [SCENE]] — renders fixed scenes at 1920 x 1080 with our
// renderer and, in the same run, with cairo filling the same paths with the same paints,
// and prints milliseconds per frame and megapixels per second (frame pixels drawn per
// second) for each, both in processor time of the drawing thread, one core. SCENE, when
// given, runs only the scenes whose name contains it. SECONDS (default 1) is how long each scene runs on each side.
//
// Both sides get the same outlines already mapped to target pixels (curves stay
// curves: cairo takes each quadratic as the equivalent cubic), the same colours and
// gradient geometry, anti-aliased; gradient tables and cairo patterns are rebuilt
// every frame, as a player does when it draws a movie. Ours is timed twice: covering
// by exact area (the best quality) and counting 4 x 4 samples per pixel (the high
// quality, the player's default).
//
// Then, ours alone (cairo has no SWF player, and no blur filter): whole frames of
// reference movies drawn by the player at 1920 x 1080, and a blur over a large object.
// The movies are read from QUILLANE_CORPUS (or the corpus folder beside the project).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <time.h>
#include <vector>

#include "gfx/filters.h"
#include "gfx/rasterizer.h"
#include "gfx/stroke.h"
#include "player/image_decoder_native.h"
#include "player/player.h"
#include "tool_support.h"

#ifdef QUILLANE_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kPi = 3.14159265358979323846;

struct GradientSpec {
  gfx::Gradient::Kind kind = gfx::Gradient::Kind::Linear;
  gfx::Matrix toGradient;  // target pixels to the gradient square
  std::vector<gfx::GradientStop> stops;
};

struct Item {
  gfx::Path path;  // in target pixels
  gfx::Color color;
  bool gradient = false;
  GradientSpec spec;
  bool stroke = false;
  double width = 0;
  gfx::FillRule rule = gfx::FillRule::NonZero;
};

struct Scene {
  std::string name;
  std::vector<Item> items;
  // Scenes that change every frame rebuild their items here before drawing.
  std::function<void(Scene&, int frame)> update;
};

std::mt19937 random(7);
double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }
std::uint8_t byte() { return static_cast<std::uint8_t>(random() & 0xFF); }

gfx::Path rectangle(double x0, double y0, double x1, double y1) {
  gfx::Path p;
  p.moveTo({x0, y0});
  p.lineTo({x1, y0});
  p.lineTo({x1, y1});
  p.lineTo({x0, y1});
  p.lineTo({x0, y0});
  return p;
}

// A blob of eight quadratic curves around a centre, its radius varying with `wobble`.
gfx::Path blob(double cx, double cy, double r, double wobble, double phase) {
  gfx::Path p;
  auto radius = [&](int k) { return r * (1 + wobble * std::sin(k * 1.7 + phase)); };
  double half = kPi / 8;
  p.moveTo({cx + radius(0), cy});
  for (int k = 1; k <= 8; ++k) {
    double rc = radius(2 * k - 1) / std::cos(half), re = k == 8 ? radius(0) : radius(2 * k);
    p.quadTo({cx + rc * std::cos((2 * k - 1) * half), cy + rc * std::sin((2 * k - 1) * half)},
             {cx + re * std::cos(2 * k * half), cy + re * std::sin(2 * k * half)});
  }
  return p;
}

std::vector<gfx::GradientStop> rainbow() {
  return {{0, {255, 0, 0, 255}},   {42, {255, 255, 0, 255}}, {93, {0, 255, 0, 255}},   {127, {0, 255, 255, 255}},
          {170, {0, 0, 255, 255}}, {212, {255, 0, 255, 255}}, {255, {255, 0, 0, 255}}};
}

// The gradient square placed over a box: linear across it, radial filling it.
gfx::Matrix squareOver(double cx, double cy, double size, double angle) {
  gfx::Matrix toTarget = gfx::Matrix::translate(cx, cy) * gfx::Matrix::rotate(angle) *
                         gfx::Matrix::scale(size / 32768, size / 32768);
  gfx::Matrix inverse;
  toTarget.invert(inverse);
  return inverse;
}

Item gradientItem(gfx::Path path, gfx::Gradient::Kind kind, gfx::Matrix toGradient) {
  Item item;
  item.path = std::move(path);
  item.gradient = true;
  item.spec = {kind, toGradient, rainbow()};
  return item;
}

std::vector<Scene> scenes() {
  std::vector<Scene> all;
  all.push_back({"linear gradient, full screen",
                 {gradientItem(rectangle(0, 0, kWidth, kHeight), gfx::Gradient::Kind::Linear,
                               squareOver(kWidth / 2.0, kHeight / 2.0, kWidth, 0.3))},
                 {}});
  all.push_back({"radial gradient, full screen",
                 {gradientItem(rectangle(0, 0, kWidth, kHeight), gfx::Gradient::Kind::Radial,
                               squareOver(kWidth / 2.0, kHeight / 2.0, kWidth * 1.1, 0))},
                 {}});
  Scene solids{"2000 small solid shapes", {}, {}};
  Scene gradients{"2000 small gradient shapes", {}, {}};
  for (int i = 0; i < 2000; ++i) {
    double cx = uniform(0, kWidth), cy = uniform(0, kHeight), r = uniform(6, 30);
    Item solid;
    solid.path = i % 3 ? blob(cx, cy, r, 0.2, i) : rectangle(cx - r, cy - r * 0.6, cx + r, cy + r * 0.6);
    solid.color = {byte(), byte(), byte(), static_cast<std::uint8_t>(i % 4 ? 255 : 160)};
    solids.items.push_back(solid);
    gradients.items.push_back(gradientItem(solid.path, i % 2 ? gfx::Gradient::Kind::Radial : gfx::Gradient::Kind::Linear,
                                           squareOver(cx, cy, 2 * r, i)));
  }
  all.push_back(std::move(solids));
  all.push_back(std::move(gradients));

  Scene strokes{"thick strokes, round joins", {}, {}};
  for (int i = 0; i < 150; ++i) {
    Item line;
    line.stroke = true;
    line.width = uniform(8, 24);
    line.color = {byte(), byte(), byte(), 255};
    double x = uniform(0, kWidth), y = uniform(0, kHeight);
    line.path.moveTo({x, y});
    for (int k = 0; k < 12; ++k) {
      x = std::clamp(x + uniform(-120, 120), 0.0, double{kWidth});
      y = std::clamp(y + uniform(-120, 120), 0.0, double{kHeight});
      if (k % 3 == 2)
        line.path.quadTo({x + uniform(-60, 60), y + uniform(-60, 60)}, {x, y});
      else
        line.path.lineTo({x, y});
    }
    strokes.items.push_back(std::move(line));
  }
  all.push_back(std::move(strokes));

  // A morph: 300 blobs whose outlines are interpolated again every frame.
  Scene morph{"morph: 300 shapes reshaped each frame", {}, {}};
  std::vector<std::array<double, 4>> places;
  for (int i = 0; i < 300; ++i) places.push_back({uniform(0, kWidth), uniform(0, kHeight), uniform(20, 90), uniform(0, 6)});
  morph.update = [places](Scene& s, int frame) {
    s.items.clear();
    double ratio = 0.5 + 0.5 * std::sin(frame * 0.1);
    for (std::size_t i = 0; i < places.size(); ++i) {
      const auto& [cx, cy, r, phase] = places[i];
      Item item;
      item.path = blob(cx, cy, r, 0.1 + 0.3 * ratio, phase + ratio);
      item.color = {static_cast<std::uint8_t>(40 + i % 200), static_cast<std::uint8_t>(255 * ratio), 120, 220};
      if (i % 4 == 0) {
        item = gradientItem(item.path, gfx::Gradient::Kind::Radial, squareOver(cx, cy, 2 * r, 0));
      }
      s.items.push_back(std::move(item));
    }
  };
  all.push_back(std::move(morph));

  // A deep tree: 8 levels of nested transforms, 4 children each at the last levels.
  Scene deep{"deep tree: 8 nested levels, 1024 leaves", {}, {}};
  deep.update = [](Scene& s, int frame) {
    s.items.clear();
    std::function<void(const gfx::Matrix&, int, int)> grow = [&](const gfx::Matrix& m, int depth, int index) {
      if (depth == 8) {
        gfx::Path leaf = blob(0, 0, 40, 0.25, index);
        Item item;
        for (const gfx::Segment& seg : leaf.segments())
          item.path.add({m.apply(seg.from), m.apply(seg.control), m.apply(seg.to), seg.curved});
        item.color = {static_cast<std::uint8_t>(index * 37), static_cast<std::uint8_t>(index * 11), 200, 255};
        s.items.push_back(std::move(item));
        return;
      }
      int children = depth < 3 ? 1 : 4;
      for (int c = 0; c < children; ++c) {
        double angle = frame * 0.01 + c * kPi / 2 + depth * 0.3;
        double reach = depth < 3 ? 0 : 400.0 / (depth - 1);
        gfx::Matrix child = m * gfx::Matrix::rotate(angle) * gfx::Matrix::translate(reach, 0) *
                            gfx::Matrix::scale(depth < 3 ? 1 : 0.8, depth < 3 ? 1 : 0.8);
        grow(child, depth + 1, index * 4 + c);
      }
    };
    grow(gfx::Matrix::translate(kWidth / 2.0, kHeight / 2.0), 0, 0);
  };
  all.push_back(std::move(deep));
  return all;
}

void drawOurs(const Scene& scene, gfx::Bitmap& target, gfx::Rasterizer& rasterizer, gfx::Quality quality) {
  target.fill(0xFFFFFFFF);
  gfx::IntRect clip{0, 0, kWidth, kHeight};
  for (const Item& item : scene.items) {
    if (item.stroke) {
      gfx::StrokeStyle style;
      style.width = item.width;
      gfx::addStroke(rasterizer, item.path, {}, style);
    } else {
      rasterizer.addPath(item.path, {});
    }
    if (item.gradient) {
      gfx::Gradient g;
      g.kind = item.spec.kind;
      g.toGradient = item.spec.toGradient;
      g.setStops(item.spec.stops);
      rasterizer.fill(target, g, item.rule, quality, clip);
    } else {
      rasterizer.fill(target, gfx::SolidPaint(item.color), item.rule, quality, clip);
    }
  }
}

#ifdef QUILLANE_HAVE_CAIRO
void drawCairo(const Scene& scene, cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const Item& item : scene.items) {
    cairo_new_path(cr);
    gfx::Point current{NAN, NAN};
    for (const gfx::Segment& s : item.path.segments()) {
      if (!(s.from == current)) cairo_move_to(cr, s.from.x, s.from.y);
      if (s.curved) {
        cairo_curve_to(cr, s.from.x + 2.0 / 3 * (s.control.x - s.from.x), s.from.y + 2.0 / 3 * (s.control.y - s.from.y),
                       s.to.x + 2.0 / 3 * (s.control.x - s.to.x), s.to.y + 2.0 / 3 * (s.control.y - s.to.y), s.to.x,
                       s.to.y);
      } else {
        cairo_line_to(cr, s.to.x, s.to.y);
      }
      current = s.to;
    }
    cairo_pattern_t* pattern = nullptr;
    if (item.gradient) {
      pattern = item.spec.kind == gfx::Gradient::Kind::Linear ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                                              : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
      for (const auto& stop : item.spec.stops)
        cairo_pattern_add_color_stop_rgba(pattern, stop.ratio / 255.0, stop.color.r / 255.0, stop.color.g / 255.0,
                                          stop.color.b / 255.0, stop.color.a / 255.0);
      const gfx::Matrix& m = item.spec.toGradient;
      cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
      cairo_pattern_set_matrix(pattern, &cm);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      cairo_set_source(cr, pattern);
    } else {
      cairo_set_source_rgba(cr, item.color.r / 255.0, item.color.g / 255.0, item.color.b / 255.0, item.color.a / 255.0);
    }
    if (item.stroke) {
      cairo_set_line_width(cr, item.width);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    } else {
      cairo_set_fill_rule(cr, item.rule == gfx::FillRule::NonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
    }
    if (pattern) cairo_pattern_destroy(pattern);
  }
}
#endif

// This thread's processor time in seconds: on a shared, busy machine wall-clock time
// would count other programs' work too.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Milliseconds of processor time per frame, drawing for at least `seconds` (and 3 frames).
double timeFrames(double seconds, Scene& scene, const std::function<void(const Scene&)>& draw) {
  int frames = 0;
  double drawing = 0;
  while (frames < 3 || drawing < seconds) {
    if (scene.update) scene.update(scene, frames);  // rebuilding the scene's data is not drawing
    double begin = cpuSeconds();
    draw(scene);
    drawing += cpuSeconds() - begin;
    ++frames;
  }
  return drawing * 1000 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (!(seconds > 0) || seconds > 60) seconds = 1.0;
  auto all = scenes();
  gfx::Bitmap target(kWidth, kHeight);
  gfx::Rasterizer rasterizer;
  double megapixels = kWidth * kHeight / 1e6;
#ifdef QUILLANE_HAVE_CAIRO
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  cairo_t* cr = cairo_create(surface);
  std::printf("%d x %d, anti-aliased; cairo %s\n", kWidth, kHeight, cairo_version_string());
#else
  std::printf("%d x %d, anti-aliased; cairo: not built\n", kWidth, kHeight);
#endif
  std::printf("%-42s %10s %10s %10s %10s %10s %8s %8s\n", "scene", "ours ms", "ours MP/s", "4x4 ms", "cairo ms",
              "cairo MP/s", "ratio", "4x4 ratio");
  for (Scene& scene : all) {
    if (argc > 2 && scene.name.find(argv[2]) == std::string::npos) continue;
    double ours = timeFrames(seconds, scene, [&](const Scene& s) { drawOurs(s, target, rasterizer, gfx::Quality::Best); });
    double sampled =
        timeFrames(seconds, scene, [&](const Scene& s) { drawOurs(s, target, rasterizer, gfx::Quality::High); });
#ifdef QUILLANE_HAVE_CAIRO
    double theirs = timeFrames(seconds, scene, [&](const Scene& s) {
      drawCairo(s, cr);
      cairo_surface_flush(surface);
    });
    std::printf("%-42s %10.2f %10.1f %10.2f %10.2f %10.1f %7.2fx %7.2fx\n", scene.name.c_str(), ours,
                megapixels / ours * 1000, sampled, theirs, megapixels / theirs * 1000, theirs / ours, theirs / sampled);
#else
    std::printf("%-42s %10.2f %10.1f %10.2f %10s %10s %8s %8s\n", scene.name.c_str(), ours, megapixels / ours * 1000,
                sampled, "-", "-", "-", "-");
#endif
  }
  std::printf("ratio: cairo's time over ours (above 1: ours is faster)\n\n");
  std::printf("ours alone (no cairo equivalent)\n%-42s %10s %10s\n", "scene", "ms", "MP/s");
  const char* corpus = std::getenv("QUILLANE_CORPUS");
  std::string folder = std::string(corpus && *corpus ? corpus : QUILLANE_CORPUS_DIR) + "/reference/";
  struct Movie {
    const char* name;
    const char* path;
  };
  player::NativeImageDecoder decoder;  // the movies' bitmaps drawn too, as the saver draws them
  for (Movie movie : {Movie{"whole frame: heavy_tesselation", "visual/simple_shapes/heavy_tesselation/test.swf"},
                      Movie{"whole frame: acid-gradient-0", "from_shumway/acid/acid-gradient-0/test.swf"}}) {
    for (player::Quality quality : {player::Quality::High, player::Quality::Best}) {
      std::string name = std::string(movie.name) + (quality == player::Quality::High ? ", high" : ", best");
      if (argc > 2 && name.find(argv[2]) == std::string::npos) continue;
      try {
        player::Player player(tools::readFile(folder + movie.path), &decoder);
        if (!player.ok()) throw std::runtime_error(player.error());
        player::RenderOptions options;
        options.quality = quality;
        Scene frame{name, {}, {}};
        // A whole frame each time: the player is asked for all of its picture.
        double ms = timeFrames(seconds, frame, [&](const Scene&) { player.render(target, options); });
        std::printf("%-42s %10.2f %10.1f\n", name.c_str(), ms, megapixels / ms * 1000);
      } catch (const std::exception& e) {
        std::printf("%-42s skipped: %s\n", name.c_str(), e.what());
      }
    }
  }
  if (argc <= 2 || std::string("blur").find(argv[2]) != std::string::npos) {
    // A 1000 x 1000 soft disc blurred by 20 pixels in 3 passes, as a filter on a layer.
    gfx::Bitmap object(1000, 1000, 0);
    gfx::Rasterizer r;
    r.addPath(blob(500, 500, 450, 0.1, 0), {});
    r.fill(object, gfx::SolidPaint({200, 60, 30, 255}), gfx::FillRule::NonZero, true, {0, 0, 1000, 1000});
    gfx::Bitmap blurred;
    Scene blur{"blur 20 px, 3 passes, 1000 x 1000 object", {}, {}};
    double ms = timeFrames(seconds, blur, [&](const Scene&) { gfx::applyFilter(gfx::BlurFilter{20, 20, 3}, object, blurred); });
    std::printf("%-42s %10.2f %10.1f\n", blur.name.c_str(), ms, 1.0 / ms * 1000);
  }
#ifdef QUILLANE_HAVE_CAIRO
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
#endif
  return 0;
}
