#include "player/renderer.h"

#include <algorithm>
#include <cmath>

#include "gfx/stroke.h"

namespace player {

struct Renderer::Frame {
  gfx::Matrix view;    // twips of the stage to target pixels
  gfx::IntRect stage;  // the stage's pixels in the target
  bool valid = false;
};

struct Renderer::Context {
  gfx::Bitmap& target;
  const Library& library;
  gfx::IntRect clip;
  bool aliased;
  bool smoothBitmaps = false;  // quality best smooths every bitmap fill
  std::size_t masks = 0;  // in effect from the lists above the one being drawn
};

namespace {

gfx::IntRect intersect(gfx::IntRect a, gfx::IntRect b) {
  gfx::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                 std::min(a.y1, b.y1)};
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

bool isEmpty(gfx::IntRect r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

gfx::IntRect unite(gfx::IntRect a, gfx::IntRect b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The pixels a rectangle in twips may touch once transformed, with a margin for
// anti-aliasing and the one-pixel minimum width of lines.
gfx::IntRect pixelBounds(const swf::Rect& r, const gfx::Matrix& m, int width, int height) {
  double xs[4], ys[4];
  gfx::Point corners[4] = {{double(r.xMin), double(r.yMin)},
                           {double(r.xMax), double(r.yMin)},
                           {double(r.xMin), double(r.yMax)},
                           {double(r.xMax), double(r.yMax)}};
  for (int i = 0; i < 4; ++i) {
    gfx::Point p = m.apply(corners[i]);
    xs[i] = p.x;
    ys[i] = p.y;
  }
  double x0 = *std::min_element(xs, xs + 4) - 2, x1 = *std::max_element(xs, xs + 4) + 2;
  double y0 = *std::min_element(ys, ys + 4) - 2, y1 = *std::max_element(ys, ys + 4) + 2;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
    return {0, 0, width, height};
  auto clampTo = [](double v, int high) {
    return static_cast<int>(std::clamp(std::floor(v), 0.0, double(high)));
  };
  gfx::IntRect out{clampTo(x0, width), clampTo(y0, height), clampTo(std::ceil(x1), width),
                   clampTo(std::ceil(y1), height)};
  return out;
}

// The paint of a gradient fill drawn with the given shape-to-target matrix.
bool makeGradient(const swf::FillStyle& style, const gfx::Matrix& shapeToTarget,
                  const gfx::ColorTransform& colors, gfx::Gradient& out) {
  gfx::Matrix gradientToTarget = shapeToTarget * toGfx(style.matrix);
  if (!gradientToTarget.invert(out.toGradient)) return false;
  out.kind = style.kind == swf::FillStyle::Kind::LinearGradient ? gfx::Gradient::Kind::Linear
                                                                : gfx::Gradient::Kind::Radial;
  out.spread = style.spreadMode == 1   ? gfx::Gradient::Spread::Reflect
               : style.spreadMode == 2 ? gfx::Gradient::Spread::Repeat
                                       : gfx::Gradient::Spread::Pad;
  std::vector<gfx::GradientStop> stops;
  for (const auto& stop : style.stops)
    stops.push_back(
        {stop.ratio, colors.apply({stop.color.r, stop.color.g, stop.color.b, stop.color.a})});
  out.setStops(stops);
  return true;
}

bool sameMatrix(const gfx::Matrix& a, const gfx::Matrix& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

bool sameColors(const gfx::ColorTransform& a, const gfx::ColorTransform& b) {
  for (int i = 0; i < 4; ++i)
    if (a.mult[i] != b.mult[i] || a.add[i] != b.add[i]) return false;
  return true;
}

}  // namespace

Renderer::Frame Renderer::frameFor(int width, int height, const swf::Rect& stage) {
  Frame frame;
  double stageW = (static_cast<double>(stage.xMax) - stage.xMin) / 20.0;
  double stageH = (static_cast<double>(stage.yMax) - stage.yMin) / 20.0;
  if (width <= 0 || height <= 0 || !(stageW > 0) || !(stageH > 0)) return frame;
  double scale = std::min(width / stageW, height / stageH);
  double left = (width - stageW * scale) / 2, top = (height - stageH * scale) / 2;
  frame.view = gfx::Matrix::translate(left, top) * gfx::Matrix::scale(scale / 20, scale / 20) *
               gfx::Matrix::translate(-stage.xMin, -stage.yMin);
  frame.stage = {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                 static_cast<int>(std::lround(left + stageW * scale)),
                 static_cast<int>(std::lround(top + stageH * scale))};
  frame.valid = true;
  return frame;
}

void Renderer::render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                      const swf::Rect& stage, const RenderOptions& options) {
  render(target, library, root, stage, options, {0, 0, target.width, target.height});
}

void Renderer::render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                      const swf::Rect& stage, const RenderOptions& options, gfx::IntRect region) {
  region = intersect(region, {0, 0, target.width, target.height});
  std::uint32_t background = 0xFF000000u | (options.background & 0xFFFFFFu);
  target.fillRect(region.x0, region.y0, region.x1, region.y1, background);
  last_ = snapshot(target.width, target.height, library, root, stage, options);
  Frame frame = frameFor(target.width, target.height, stage);
  if (!frame.valid || isEmpty(region)) return;
  Context context{target, library, intersect(region, frame.stage), options.aliased()};
  context.smoothBitmaps = options.quality == Quality::Best;
  if (isEmpty(context.clip)) return;
  drawList(context, root, frame.view, {}, nullptr);
  // Caches live as long as the shapes they were made of, but not without bound.
  if (flatPoints_ > (4u << 20)) {
    flatCache_.clear();
    flatPoints_ = 0;
  }
}

struct Renderer::ActiveMask {
  std::uint16_t clipDepth;
  std::vector<std::uint8_t> coverage;
};

void Renderer::drawList(Context& context, const DisplayList& list, const gfx::Matrix& parentMatrix,
                        const gfx::ColorTransform& parentColors, const std::uint8_t* parentMask) {
  std::vector<ActiveMask> masks;
  std::vector<std::uint8_t> combined;  // parentMask times every active mask
  bool dirty = false;
  const int stride = context.target.width;
  const gfx::IntRect& clip = context.clip;
  for (const auto& [depth, object] : list) {
    std::size_t before = masks.size();
    std::erase_if(masks, [&](const ActiveMask& m) { return m.clipDepth < depth; });
    dirty |= masks.size() != before;
    gfx::Matrix matrix = parentMatrix * toGfx(object.matrix);
    // A mask past the limit has no coverage: nothing under it shows.
    if (std::any_of(masks.begin(), masks.end(), [](const ActiveMask& m) { return m.coverage.empty(); })) continue;
    if (object.clipDepth > 0) {
      if (context.masks + masks.size() >= kMaxMasks) {
        masks.push_back({object.clipDepth, {}});
        continue;
      }
      // A mask: its fills' coverage limits the depths above it up to its clip depth.
      ActiveMask mask{object.clipDepth, std::vector<std::uint8_t>(context.target.pixels.size(), 0)};
      addSilhouette(context, object, matrix, mask.coverage, 0);
      masks.push_back(std::move(mask));
      dirty = true;
      continue;
    }
    if (dirty) {
      dirty = false;
      if (masks.empty()) {
        combined.clear();
      } else {
        combined.assign(context.target.pixels.size(), 0);
        for (int y = clip.y0; y < clip.y1; ++y) {
          for (int x = clip.x0; x < clip.x1; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * stride + x;
            unsigned value = parentMask ? parentMask[i] : 255;
            for (const ActiveMask& m : masks) value = (value * m.coverage[i] + 127) / 255;
            combined[i] = static_cast<std::uint8_t>(value);
          }
        }
      }
    }
    const std::uint8_t* mask = combined.empty() ? parentMask : combined.data();
    gfx::ColorTransform colors = parentColors * toGfx(object.colorTransform);
    if (object.clip) {
      context.masks += masks.size();
      drawList(context, object.clip->children, matrix, colors, mask);
      context.masks -= masks.size();
      continue;
    }
    if (const ShapeCharacter* shape = context.library.shape(object.characterId))
      drawShape(context, *shape, matrix, colors, mask);
  }
}

void Renderer::addSilhouette(Context& context, const DisplayObject& object,
                             const gfx::Matrix& matrix, std::vector<std::uint8_t>& coverage,
                             int depth) {
  if (object.clip) {
    if (depth > DisplayTree::kMaxNesting) return;
    for (const auto& [childDepth, child] : object.clip->children)
      if (child.clipDepth == 0)
        addSilhouette(context, child, matrix * toGfx(child.matrix), coverage, depth + 1);
    return;
  }
  const ShapeCharacter* shape = context.library.shape(object.characterId);
  if (!shape) return;
  const gfx::IntRect& clip = context.clip;
  const int stride = context.target.width;
  const int clipWidth = clip.x1 - clip.x0;
  rasterizer_.setMask(nullptr, 0);
  for (const ShapeLayer& layer : shape->layers) {
    if (layer.stroke) continue;  // lines take no part in masks
    addFill(layer, matrix);
    std::vector<float> covered = rasterizer_.coverage(clip, shape->fillRule, !context.aliased);
    for (int y = clip.y0; y < clip.y1; ++y) {
      for (int x = clip.x0; x < clip.x1; ++x) {
        float c = covered[static_cast<std::size_t>(y - clip.y0) * clipWidth + (x - clip.x0)];
        if (c <= 0) continue;
        std::uint8_t& out = coverage[static_cast<std::size_t>(y) * stride + x];
        double value = out + (255 - out) * std::min(c, 1.0f);
        out = static_cast<std::uint8_t>(std::min(255.0, value + 0.5));
      }
    }
  }
}

const std::vector<std::vector<gfx::Point>>& Renderer::flattened(const ShapeLayer& layer,
                                                                const gfx::Matrix& matrix) {
  // Quarter-octave steps of the largest scale the matrix applies; each step flattens
  // for the lowest scale in it, so within a step curves may sit up to a fifth farther
  // than the tolerance from the lines.
  double scale = std::max(std::hypot(matrix.a, matrix.b), std::hypot(matrix.c, matrix.d));
  if (!(scale > 1e-9) || !std::isfinite(scale)) scale = 1e-9;
  int step = static_cast<int>(std::floor(std::log2(scale) * 4));
  step = std::clamp(step, -160, 160);
  FlatKey key{&layer, step};
  auto it = flatCache_.find(key);
  if (it != flatCache_.end()) return it->second;
  double tolerance = 0.1 / std::exp2(step / 4.0);
  auto runs = gfx::flatten(layer.path, {}, tolerance);
  for (const auto& run : runs) flatPoints_ += run.size();
  return flatCache_.emplace(key, std::move(runs)).first->second;
}

void Renderer::addFill(const ShapeLayer& layer, const gfx::Matrix& matrix) {
  std::vector<gfx::Point> points;
  for (const auto& run : flattened(layer, matrix)) {
    points.resize(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) points[i] = matrix.apply(run[i]);
    rasterizer_.addPolyline(points);
  }
}

void Renderer::drawShape(Context& context, const ShapeCharacter& shape, const gfx::Matrix& matrix,
                         const gfx::ColorTransform& colors, const std::uint8_t* mask) {
  rasterizer_.setMask(mask, context.target.width);
  bool antialias = !context.aliased;
  for (const ShapeLayer& layer : shape.layers) {
    gfx::Color color = colors.apply(layer.color);
    if (color.a == 0 && !layer.gradient) continue;
    if (layer.stroke) {
      // Hairlines (width 0) and thin lines stay one pixel wide at any scale.
      double width = std::max(1.0, layer.width * matrix.meanScale());
      gfx::addStroke(rasterizer_, layer.path, matrix, width);
      rasterizer_.fill(context.target, color, gfx::FillRule::NonZero, antialias, context.clip);
    } else if (layer.gradient && layer.gradient->kind == swf::FillStyle::Kind::Bitmap) {
      // Bitmap fills: fill types 0x40 and 0x42 repeat, 0x41 and 0x43 clip (edge pixels
      // stretch outwards); 0x42 and 0x43 are not smoothed. The fill's matrix maps bitmap
      // pixels into the shape's twips. A missing or empty bitmap draws nothing.
      const BitmapCharacter* bitmap = context.library.bitmap(layer.gradient->bitmapId);
      if (!bitmap || !bitmap->pixels) continue;
      gfx::Matrix toSource;
      if (!(matrix * toGfx(layer.gradient->matrix)).invert(toSource)) continue;
      std::uint8_t type = layer.gradient->type;
      bool smooth = context.smoothBitmaps || ((type == 0x40 || type == 0x41) && !context.aliased);
      gfx::BitmapPaint paint(*bitmap->pixels, toSource, smooth, type == 0x40 || type == 0x42);
      paint.colors = colors;
      addFill(layer, matrix);
      rasterizer_.fill(context.target, paint, shape.fillRule, antialias, context.clip);
    } else if (layer.gradient) {
      gfx::Gradient gradient;
      if (!makeGradient(*layer.gradient, matrix, colors, gradient)) continue;
      addFill(layer, matrix);
      rasterizer_.fill(context.target, gradient, shape.fillRule, antialias, context.clip);
    } else {
      addFill(layer, matrix);
      rasterizer_.fill(context.target, color, shape.fillRule, antialias, context.clip);
    }
  }
  rasterizer_.setMask(nullptr, 0);
}

// ---- change tracking

bool Renderer::Item::sameDrawing(const Item& other) const {
  return sameMatrix(matrix, other.matrix) && sameColors(colors, other.colors) &&
         ratio == other.ratio && blendMode == other.blendMode && mask == other.mask &&
         maskedBy == other.maskedBy;
}

void Renderer::collect(const Library& library, const DisplayList& list,
                       const gfx::Matrix& parentMatrix, const gfx::ColorTransform& parentColors,
                       std::vector<std::uint64_t>& path, std::vector<std::uint64_t>& masks,
                       int width, int height, std::vector<Item>& out) const {
  struct Active {
    std::uint16_t clipDepth;
    std::uint64_t serial;
  };
  std::vector<Active> active;
  std::size_t inherited = masks.size();
  for (const auto& [depth, object] : list) {
    std::erase_if(active, [&](const Active& m) { return m.clipDepth < depth; });
    masks.resize(inherited);
    for (const Active& m : active) masks.push_back(m.serial);
    gfx::Matrix matrix = parentMatrix * toGfx(object.matrix);
    gfx::ColorTransform colors = parentColors * toGfx(object.colorTransform);
    path.push_back(object.serial);
    if (object.clip) {
      if (object.clipDepth > 0) {
        // A sprite as a mask: its shapes count as one mask item each.
        std::vector<std::uint64_t> none;
        std::vector<Item> parts;
        collect(library, object.clip->children, matrix, {}, path, none, width, height, parts);
        for (Item& part : parts) {
          part.mask = true;
          part.colors = {};
          part.maskedBy = masks;
          out.push_back(std::move(part));
        }
      } else {
        collect(library, object.clip->children, matrix, colors, path, masks, width, height, out);
      }
    } else {
      Item item;
      item.path = path;
      item.matrix = matrix;
      item.colors = object.clipDepth > 0 ? gfx::ColorTransform{} : colors;
      item.ratio = object.ratio;
      item.blendMode = object.blendMode;
      item.mask = object.clipDepth > 0;
      item.maskedBy = masks;
      const Character* character = library.find(object.characterId);
      if (const auto* shape = character ? std::get_if<ShapeCharacter>(character) : nullptr)
        item.bounds = pixelBounds(shape->bounds, matrix, width, height);
      out.push_back(std::move(item));
    }
    path.pop_back();
    if (object.clipDepth > 0) active.push_back({object.clipDepth, object.serial});
  }
  masks.resize(inherited);
}

Renderer::Snapshot Renderer::snapshot(int width, int height, const Library& library,
                                      const DisplayList& root, const swf::Rect& stage,
                                      const RenderOptions& options) const {
  Snapshot shot;
  shot.width = width;
  shot.height = height;
  shot.background = options.background & 0xFFFFFFu;
  shot.aliased = options.aliased();
  shot.valid = true;
  Frame frame = frameFor(width, height, stage);
  if (!frame.valid) return shot;
  std::vector<std::uint64_t> path, masks;
  collect(library, root, frame.view, {}, path, masks, width, height, shot.items);
  for (Item& item : shot.items) item.bounds = intersect(item.bounds, frame.stage);
  return shot;
}

gfx::IntRect Renderer::changedRegion(int width, int height, const Library& library,
                                     const DisplayList& root, const swf::Rect& stage,
                                     const RenderOptions& options) const {
  gfx::IntRect whole{0, 0, std::max(width, 0), std::max(height, 0)};
  if (!last_.valid || last_.width != width || last_.height != height ||
      last_.background != (options.background & 0xFFFFFFu) || last_.aliased != options.aliased())
    return whole;
  Snapshot now = snapshot(width, height, library, root, stage, options);
  std::map<std::vector<std::uint64_t>, const Item*> before;
  for (const Item& item : last_.items) before.emplace(item.path, &item);
  gfx::IntRect region{};
  for (const Item& item : now.items) {
    auto it = before.find(item.path);
    if (it == before.end()) {
      region = unite(region, item.bounds);
      continue;
    }
    if (!item.sameDrawing(*it->second))
      region = unite(unite(region, item.bounds), it->second->bounds);
    before.erase(it);
  }
  for (const auto& [path, item] : before) region = unite(region, item->bounds);
  if (isEmpty(region)) return {};
  return region;
}

}  // namespace player
