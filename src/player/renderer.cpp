#include "player/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "gfx/blend.h"
#include "gfx/stroke.h"

namespace player {

struct Renderer::Frame {
  gfx::Matrix view;    // twips of the stage to target pixels
  double scale = 1;    // target pixels per movie pixel
  gfx::IntRect stage;  // the stage's pixels in the target
  bool valid = false;
};

struct Renderer::Context {
  gfx::Bitmap& target;
  const Library& library;
  gfx::IntRect clip;
  bool aliased;
  Quality quality;
  double stageScale;  // target pixels per movie pixel
  int nesting = 0;
  std::size_t masks = 0;  // in effect from the lists above the one being drawn
  bool smoothBitmaps = false;  // quality best smooths every bitmap fill
  gfx::Matrix view;            // the stage's twips to this target's pixels
  // The most pixels one picture of a layer may have, and what the layers being drawn
  // (one inside another) leave of the whole render's allowance.
  std::int64_t layerCap = 0;
  std::int64_t layerPixelsLeft = 0;
  // What the render may still spend on filters, in box-blur passes over one pixel.
  std::int64_t filterWorkLeft = 0;
  // Drawing onto the render's own target (not into a layer), whose stage part is stage.
  bool top = false;
  gfx::IntRect stage{};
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

// The paint of a gradient fill drawn with the given shape-to-target matrix.
bool makeGradient(const swf::FillStyle& style, const gfx::Matrix& shapeToTarget,
                  const gfx::ColorTransform& colors, gfx::Gradient& out) {
  gfx::Matrix gradientToTarget = shapeToTarget * toGfx(style.matrix);
  if (!gradientToTarget.invert(out.toGradient)) return false;
  using Kind = swf::FillStyle::Kind;
  out.kind = style.kind == Kind::LinearGradient  ? gfx::Gradient::Kind::Linear
             : style.kind == Kind::FocalGradient ? gfx::Gradient::Kind::Focal
                                                 : gfx::Gradient::Kind::Radial;
  out.focalPoint = std::clamp(style.focalPoint, -1.0, 1.0);
  out.spread = style.spreadMode == 1   ? gfx::Gradient::Spread::Reflect
               : style.spreadMode == 2 ? gfx::Gradient::Spread::Repeat
                                       : gfx::Gradient::Spread::Pad;
  out.interpolation = style.interpolationMode == 1 ? gfx::Gradient::Interpolation::LinearRgb
                                                   : gfx::Gradient::Interpolation::Normal;
  std::vector<gfx::GradientStop> stops;
  for (const auto& stop : style.stops)
    stops.push_back({stop.ratio, {stop.color.r, stop.color.g, stop.color.b, stop.color.a}});
  out.setStops(stops, colors);
  return true;
}

gfx::LineCap capOf(std::uint8_t cap) {
  return cap == 1 ? gfx::LineCap::None : cap == 2 ? gfx::LineCap::Square : gfx::LineCap::Round;
}

gfx::LineJoin joinOf(std::uint8_t join) {
  return join == 1 ? gfx::LineJoin::Bevel : join == 2 ? gfx::LineJoin::Miter : gfx::LineJoin::Round;
}

std::uint32_t argbOf(const swf::Rgba& c) {
  return (std::uint32_t{c.a} << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The box around the rectangle x0..x1, y0..y1 mapped by m.
struct Extent {
  double left, top, right, bottom;
};
Extent mappedExtent(double x0, double y0, double x1, double y1, const gfx::Matrix& m) {
  const gfx::Point corners[] = {m.apply({x0, y0}), m.apply({x1, y0}), m.apply({x0, y1}), m.apply({x1, y1})};
  Extent e{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const gfx::Point& p : corners) {
    e.left = std::min(e.left, p.x);
    e.right = std::max(e.right, p.x);
    e.top = std::min(e.top, p.y);
    e.bottom = std::max(e.bottom, p.y);
  }
  return e;
}

// Pixels (unclipped) a rectangle in twips covers once transformed, with a margin for
// anti-aliasing and the one-pixel minimum width of lines.
gfx::IntRect looseBounds(const swf::Rect& r, const gfx::Matrix& m) {
  const Extent e = mappedExtent(r.xMin, r.yMin, r.xMax, r.yMax, m);
  constexpr double kFar = 1 << 24;
  auto edge = [&](double v) {
    return static_cast<int>(std::clamp(std::isfinite(v) ? v : kFar, -kFar, kFar));
  };
  return {edge(std::floor(e.left) - 2), edge(std::floor(e.top) - 2), edge(std::ceil(e.right) + 2),
          edge(std::ceil(e.bottom) + 2)};
}

gfx::IntRect grown(gfx::IntRect r, int by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

gfx::IntRect grownBy(gfx::IntRect r, std::int64_t by) {
  // Reaches are bounded well below this; the clamp keeps the sums in range whatever they are.
  int b = static_cast<int>(std::clamp<std::int64_t>(by, 0, 1 << 24));
  return {r.x0 - b, r.y0 - b, r.x1 + b, r.y1 + b};
}

std::int64_t pixelsOf(gfx::IntRect r) {
  return isEmpty(r) ? 0 : std::int64_t{r.x1 - r.x0} * (r.y1 - r.y0);
}

bool sameMatrix(const gfx::Matrix& a, const gfx::Matrix& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

bool sameColors(const gfx::ColorTransform& a, const gfx::ColorTransform& b) {
  for (int i = 0; i < 4; ++i)
    if (a.mult[i] != b.mult[i] || a.add[i] != b.add[i]) return false;
  return true;
}

// The layers and filtering a render may spend on the context's clip: layers of the clip
// widened by the margin, and enough filtering for two of the largest blurs over it at
// the context's scale.
template <typename Context>
void allowFor(Context& context, int margin, std::int64_t maxLayerPixels, std::int64_t maxFilterWork) {
  context.layerCap = std::min(pixelsOf(grownBy(context.clip, margin)), maxLayerPixels);
  context.layerPixelsLeft = maxLayerPixels;
  const float largestBlur = static_cast<float>(255 * context.stageScale);
  const int largestReach = gfx::filterReach(gfx::BlurFilter{largestBlur, largestBlur, 15});
  context.filterWorkLeft = std::min(maxFilterWork, 2 * 15 * pixelsOf(grownBy(context.clip, 2 * largestReach)));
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
  frame.scale = scale;
  frame.valid = true;
  return frame;
}

void Renderer::render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                      const swf::Rect& stage, const RenderOptions& options) {
  render(target, library, root, stage, options, {0, 0, target.width, target.height});
}

void Renderer::render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                      const swf::Rect& stage, const RenderOptions& options, gfx::IntRect region) {
  render(target, library, root, stage, options, std::vector<gfx::IntRect>{region});
}

void Renderer::render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                      const swf::Rect& stage, const RenderOptions& options,
                      const std::vector<gfx::IntRect>& regions) {
  last_ = snapshot(target.width, target.height, library, root, stage, options);
  ++renders_;
  Frame frame = frameFor(target.width, target.height, stage);
  for (gfx::IntRect region : regions) {
    region = intersect(region, {0, 0, target.width, target.height});
    if (isEmpty(region)) continue;
    std::uint32_t background = 0xFF000000u | (options.background & 0xFFFFFFu);
    target.fillRect(region.x0, region.y0, region.x1, region.y1, background);
    if (frame.valid) drawRegion(target, library, root, options, frame, region);
  }
  trimKeptLayers();
  // Caches live as long as the shapes they were made of, but not without bound.
  if (flatPoints_ > (4u << 20)) {
    flatCache_.clear();
    flatPoints_ = 0;
    heldEntries_ = 0;
    nextHeldSweep_ = 0;
  }
}

void Renderer::drawRegion(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                          const RenderOptions& options, const Frame& frame, gfx::IntRect region) {
  Quality quality = options.aliased() ? Quality::Low : options.quality;
  Context context{target,  library,    intersect(region, frame.stage), options.aliased(),
                  quality, frame.scale, 0,  0,
                  quality == Quality::Best, frame.view};
  if (isEmpty(context.clip)) return;
  context.top = true;
  context.stage = frame.stage;
  allowFor(context, kLayerMargin, kMaxLayerPixels, kMaxFilterWork);
  try {
    if (rootDrawing_) drawShape(context, *rootDrawing_, frame.view, {}, nullptr, &rootDrawing_);
    drawList(context, root, frame.view, {}, nullptr);
  } catch (const std::bad_alloc&) {
    // Out of memory part-way (a mask's coverage, a cache): what was drawn stays.
    if (warning_.empty()) warning_ = "the memory ran out while drawing: a frame was drawn in part";
  }
}

struct Renderer::ActiveMask {
  std::uint16_t clipDepth;
  std::vector<std::uint8_t> coverage;
};

namespace {

// Hands add the rectangles (twips, in the object's own space) of what the object itself
// draws, without its children: what a script drew, and for an object with neither a
// drawing nor a timeline of its own its shape's bounds (a morph's at both ends).
template <typename Add>
void ownBounds(const Library& library, const DisplayObject& object, Add add) {
  if (object.drawing) add(object.drawing->bounds);
  if (object.clip || object.drawing) return;
  const Character* character = library.find(object.characterId);
  if (const auto* shape = character ? std::get_if<ShapeCharacter>(character) : nullptr) {
    add(shape->bounds);
  } else if (const auto* morph = character ? std::get_if<MorphCharacter>(character) : nullptr;
             morph && morph->definition) {
    add(morph->definition->startBounds);
    add(morph->definition->endBounds);
  }
}

// The top-left corner, in target pixels, of the box around what an object draws (its
// shapes' bounds as defined, mapped by matrix); false when it draws nothing.
bool boxCorner(const Library& library, const DisplayObject& object, const gfx::Matrix& matrix, gfx::Point& corner,
               bool found = false, int depth = 0) {
  ownBounds(library, object, [&](const swf::Rect& r) {
    const Extent e = mappedExtent(r.xMin, r.yMin, r.xMax, r.yMax, matrix);
    corner = found ? gfx::Point{std::min(corner.x, e.left), std::min(corner.y, e.top)} : gfx::Point{e.left, e.top};
    found = true;
  });
  if (object.clip && depth <= DisplayTree::kMaxNesting + 1)
    for (const auto& [childDepth, child] : object.clip->children)
      found = boxCorner(library, child, matrix * toGfx(child.matrix), corner, found, depth + 1);
  return found;
}

// An object with filters or cached as a bitmap is drawn as the reference player draws the
// bitmap it caches for it: moved by no more than half a pixel so that the corner of the box
// around it lies on a pixel's corner (an aliased edge inside it then falls on the same
// pixels wherever the object stands).
gfx::Matrix onWholePixels(const Library& library, const DisplayObject& object, gfx::Matrix matrix) {
  gfx::Point corner;
  if (!boxCorner(library, object, matrix, corner) || !std::isfinite(corner.x) || !std::isfinite(corner.y) ||
      std::abs(corner.x) > 1e9 || std::abs(corner.y) > 1e9)
    return matrix;
  matrix.tx += std::round(corner.x) - corner.x;
  matrix.ty += std::round(corner.y) - corner.y;
  return matrix;
}

}  // namespace

void Renderer::drawList(Context& context, const DisplayList& list, const gfx::Matrix& parentMatrix,
                        const gfx::ColorTransform& parentColors, const std::uint8_t* parentMask) {
  std::vector<ActiveMask> masks;
  std::vector<std::uint8_t> combined;  // parentMask times every active mask
  std::vector<std::uint8_t> scripted;  // the coverage of a mask a script gave
  // The coverage buffers go back to the spares when the list is drawn.
  struct Spares {
    Renderer& renderer;
    std::vector<ActiveMask>& masks;
    std::vector<std::uint8_t>& combined;
    std::vector<std::uint8_t>& scripted;
    ~Spares() {
      for (ActiveMask& m : masks) renderer.giveBackCoverage(m.coverage);
      renderer.giveBackCoverage(combined);
      renderer.giveBackCoverage(scripted);
    }
  } spares{*this, masks, combined, scripted};
  bool dirty = false;
  const int stride = context.target.width;
  const gfx::IntRect& clip = context.clip;
  for (const auto& [depth, object] : list) {
    std::size_t before = masks.size();
    for (ActiveMask& m : masks)
      if (m.clipDepth < depth) giveBackCoverage(m.coverage);
    std::erase_if(masks, [depth = depth](const ActiveMask& m) { return m.clipDepth < depth; });
    dirty |= masks.size() != before;
    gfx::Matrix matrix = parentMatrix * toGfx(object.matrix);
    // A mask past the limit has no coverage: nothing under it shows.
    if (std::any_of(masks.begin(), masks.end(),
                    [](const ActiveMask& m) { return m.coverage.empty(); }))
      continue;
    if (object.clipDepth > 0) {
      if (context.masks + masks.size() >= kMaxMasks) {
        masks.push_back({object.clipDepth, {}});
        continue;
      }
      // A mask: its fills' coverage limits the depths above it up to its clip depth.
      ActiveMask mask{object.clipDepth, takeCoverage(context.target.pixels.size())};
      addSilhouette(context, object, matrix, mask.coverage, 0);
      masks.push_back(std::move(mask));
      dirty = true;
      continue;
    }
    if (dirty) {
      dirty = false;
      if (masks.empty()) {
        giveBackCoverage(combined);
      } else {
        if (combined.empty()) combined = takeCoverage(context.target.pixels.size());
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
    if (!object.visible || object.isMask) continue;
    giveBackCoverage(scripted);
    if (object.maskHandle && maskLookup_) {
      // A mask a script gave: the object shows only where that object's fills cover.
      const DisplayObject* maskObject = nullptr;
      gfx::Matrix toStage;
      if (maskLookup_(object.maskHandle, maskObject, toStage) && maskObject &&
          context.nesting <= DisplayTree::kMaxNesting) {
        scripted = takeCoverage(context.target.pixels.size());
        addSilhouette(context, *maskObject, context.view * toStage, scripted, 0);
        if (mask)
          for (std::size_t i = 0; i < scripted.size(); ++i)
            scripted[i] = static_cast<std::uint8_t>((scripted[i] * mask[i] + 127) / 255);
        mask = scripted.data();
      }
    }
    gfx::ColorTransform colors = parentColors * toGfx(object.colorTransform);
    context.masks += masks.size();
    const gfx::Matrix placed =
        object.cacheAsBitmap || !object.filters.empty() ? onWholePixels(context.library, object, matrix) : matrix;
    if (gfx::blendNeedsLayer(gfx::blendModeFromByte(object.blendMode)) || !object.filters.empty())
      drawLayered(context, object, placed, colors, mask);
    else
      drawContent(context, object, placed, colors, mask);
    context.masks -= masks.size();
  }
}

void Renderer::drawContent(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                           const gfx::ColorTransform& colors, const std::uint8_t* mask) {
  if (object.drawing) {
    // What scripts drew: under a sprite's children, or a field's new text.
    drawShape(context, *object.drawing, matrix, colors, mask, &object.drawing);
    if (!object.clip) return;
  }
  if (object.clip) {
    if (context.nesting > DisplayTree::kMaxNesting + 1) return;
    ++context.nesting;
    drawList(context, object.clip->children, matrix, colors, mask);
    --context.nesting;
    return;
  }
  const Character* character = context.library.find(object.characterId);
  if (!character) return;
  if (const auto* shape = std::get_if<ShapeCharacter>(character)) {
    drawShape(context, *shape, matrix, colors, mask, nullptr);
  } else if (const auto* morph = std::get_if<MorphCharacter>(character)) {
    if (const Held* shape = morphShape(*morph, object.ratio)) drawShape(context, **shape, matrix, colors, mask, shape);
  }
}

namespace {

// The part `keep` of a picture whose pixels cover `at`, as a picture of its own.
gfx::Bitmap cropped(const gfx::Bitmap& picture, gfx::IntRect at, gfx::IntRect keep) {
  keep = intersect(keep, at);
  gfx::Bitmap out(keep.x1 - keep.x0, keep.y1 - keep.y0);
  for (int y = keep.y0; y < keep.y1; ++y) {
    const std::uint32_t* from = &picture.pixels[static_cast<std::size_t>(y - at.y0) * picture.width + (keep.x0 - at.x0)];
    std::copy(from, from + out.width, &out.pixels[static_cast<std::size_t>(y - keep.y0) * out.width]);
  }
  return out;
}

}  // namespace

namespace {

// What a filter costs per pixel of its output, counted in box-blur passes.
std::int64_t costPerPixel(const gfx::Filter& filter) {
  return std::visit(
      [](const auto& f) -> std::int64_t {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, gfx::ColorMatrixFilter>) {
          return 1;
        } else if constexpr (std::is_same_v<T, gfx::ConvolutionFilter>) {
          return std::max(1, std::clamp(f.columns, 0, 15) * std::clamp(f.rows, 0, 15) / 2);
        } else {
          return std::clamp(f.passes, 1, 15);
        }
      },
      filter);
}

}  // namespace

Renderer::LayerPlan Renderer::planLayer(const std::vector<gfx::Filter>& filters, gfx::IntRect content,
                                        gfx::IntRect clip, std::int64_t maxPixels, std::int64_t maxWork) {
  // With the first n filters, filter k takes the content within the clip widened by the
  // reach of filters k.. n-1, and grows it by its own growth.
  auto plan = [&](std::size_t n) {
    std::vector<std::int64_t> reachFrom(n + 1, 0);
    for (std::size_t k = n; k-- > 0;) reachFrom[k] = reachFrom[k + 1] + gfx::filterReach(filters[k]);
    LayerPlan p;
    p.filters = n;
    p.largest = pixelsOf(intersect(content, grownBy(clip, reachFrom[0])));
    for (std::size_t k = 0; k < n; ++k) {
      gfx::IntRect in = intersect(grownBy(content, reachFrom[0] - reachFrom[k]), grownBy(clip, reachFrom[k]));
      if (isEmpty(in)) break;
      gfx::FilterGrowth g = gfx::filterGrowth(filters[k]);
      std::int64_t out = (std::int64_t{in.x1} - in.x0 + g.left + g.right) * (std::int64_t{in.y1} - in.y0 + g.top + g.bottom);
      p.largest = std::max(p.largest, out);
      p.work += out * costPerPixel(filters[k]);
    }
    p.fits = p.largest <= maxPixels && p.work <= maxWork;
    return p;
  };
  LayerPlan best = plan(0);
  if (!best.fits) return best;
  while (best.filters < filters.size()) {
    LayerPlan next = plan(best.filters + 1);
    if (!next.fits) break;
    best = next;
  }
  return best;
}

namespace {

// Whether what the object draws depends on an object outside it: a mask a script gave.
bool masksFromOutside(const DisplayObject& object, int depth = 0) {
  if (object.maskHandle) return true;
  if (!object.clip || depth > DisplayTree::kMaxNesting + 1) return false;
  for (const auto& [childDepth, child] : object.clip->children)
    if (masksFromOutside(child, depth + 1)) return true;
  return false;
}

}  // namespace

struct Renderer::GiveBack {
  Renderer& renderer;
  gfx::Bitmap& bitmap;
  ~GiveBack() { renderer.giveBack(bitmap); }
};

void Renderer::drawLayered(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                           const gfx::ColorTransform& colors, const std::uint8_t* mask) {
  try {
    gfx::BlendMask blendMask{mask, context.target.width, 0, 0};
    const gfx::BlendMode mode = gfx::blendModeFromByte(object.blendMode);
    if (context.top) {
      if (const KeptLayer* kept = keptLayer(context, object, matrix, colors)) {
        gfx::composite(context.target, kept->picture, kept->area.x0, kept->area.y0, mode, context.clip,
                       mask ? &blendMask : nullptr);
        return;
      }
    }
    gfx::Bitmap layer;
    gfx::IntRect area;
    // Whatever buffer the layer holds when it is done goes back for the next layers.
    GiveBack keepLayer{*this, layer};
    if (!makeLayer(context, object, matrix, colors, mask, true, layer, area)) return;
    gfx::composite(context.target, layer, area.x0, area.y0, mode, context.clip, mask ? &blendMask : nullptr);
  } catch (const std::bad_alloc&) {
    // Too large for the memory left: the object is not drawn.
  } catch (const std::length_error&) {
  }
}

bool Renderer::makeLayer(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                         const gfx::ColorTransform& colors, const std::uint8_t* mask, bool direct,
                         gfx::Bitmap& layer, gfx::IntRect& area) {
  // A filter's output inside a rectangle depends only on its input within its reach
  // of it. Only the clip shows, so the layer holds what the object draws within the
  // whole chain's reach of the clip, and after each filter only what lies within the
  // reach of the filters left is kept: however many filters, the pictures stay within
  // the clip widened by the chain's reach.
  std::vector<gfx::Filter> filters = filtersOf(object, context.stageScale);
  const gfx::IntRect content = contentBounds(context.library, object, matrix, context.stageScale);
  LayerPlan plan = planLayer(filters, content, context.clip, std::min(context.layerCap, context.layerPixelsLeft),
                             context.filterWorkLeft);
  if (!plan.fits) {
    if (!direct) return false;
    // Layers inside layers have used the allowance: drawn as it is, without a layer.
    if (warning_.empty()) warning_ = "layers inside layers too large: an object was drawn without its filters and blend";
    drawContent(context, object, matrix, colors, mask);
    return false;
  }
  if (plan.filters < filters.size()) {
    filters.resize(plan.filters);
    if (warning_.empty())
      warning_ = "an object's filters would take a layer past the visible area widened by " +
                 std::to_string(kLayerMargin) + " pixels, or more filtering than one frame may do: it was drawn "
                 "without the ones past that";
  }
  context.filterWorkLeft -= plan.work;
  std::vector<std::int64_t> reachFrom(filters.size() + 1, 0);
  for (std::size_t k = filters.size(); k-- > 0;) reachFrom[k] = reachFrom[k + 1] + gfx::filterReach(filters[k]);
  area = intersect(content, grownBy(context.clip, reachFrom[0]));
  if (isEmpty(area)) return false;
  layer = takeBuffer(area.x1 - area.x0, area.y1 - area.y0, 0u);
  gfx::Bitmap scratch;
  GiveBack keepScratch{*this, scratch};
  Context inner{layer,           context.library, {0, 0, layer.width, layer.height},
                context.aliased, context.quality, context.stageScale,
                context.nesting, context.masks,   context.smoothBitmaps,
                gfx::Matrix::translate(-area.x0, -area.y0) * context.view,
                context.layerCap, context.layerPixelsLeft - plan.largest,
                context.filterWorkLeft};
  drawContent(inner, object, gfx::Matrix::translate(-area.x0, -area.y0) * matrix, colors, nullptr);
  context.filterWorkLeft = inner.filterWorkLeft;  // what the layers inside it spent
  // The filters' second picture, on the largest kept buffer, taken only now so that the
  // layers inside this one could have it.
  if (!filters.empty()) scratch = takeBuffer(0, 0, 0u);
  for (std::size_t k = 0; k < filters.size(); ++k) {
    gfx::applyFilter(filters[k], layer, scratch);
    gfx::FilterGrowth g = gfx::filterGrowth(filters[k]);
    area = {area.x0 - g.left, area.y0 - g.top, area.x1 + g.right, area.y1 + g.bottom};
    gfx::IntRect keep = intersect(area, grownBy(context.clip, reachFrom[k + 1]));
    if (isEmpty(keep)) return false;
    if (keep.x0 == area.x0 && keep.y0 == area.y0 && keep.x1 == area.x1 && keep.y1 == area.y1) {
      std::swap(layer, scratch);
    } else {
      layer = cropped(scratch, area, keep);
      area = keep;
    }
  }
  return true;
}

bool Renderer::LayerKey::same(const LayerKey& other) const {
  if (width != other.width || height != other.height || quality != other.quality || aliased != other.aliased ||
      masks != other.masks || !sameMatrix(matrix, other.matrix) || !sameColors(colors, other.colors) ||
      items.size() != other.items.size())
    return false;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].path != other.items[i].path || !items[i].sameDrawing(other.items[i])) return false;
  return true;
}

const Renderer::KeptLayer* Renderer::keptLayer(Context& context, const DisplayObject& object,
                                               const gfx::Matrix& matrix, const gfx::ColorTransform& colors) {
  // Nothing of it in the clip: not worth the look.
  const gfx::IntRect content = contentBounds(context.library, object, matrix, context.stageScale);
  gfx::FilterGrowth growth = gfx::filterGrowth(filtersOf(object, context.stageScale));
  const gfx::IntRect reached{content.x0 - growth.left, content.y0 - growth.top, content.x1 + growth.right,
                             content.y1 + growth.bottom};
  if (isEmpty(intersect(reached, context.clip)) || masksFromOutside(object)) return nullptr;

  LayerKey key;
  {
    // What it draws, as the change tracking sees it, with matrices and colours from its
    // parent's list: with its own matrix and colours the same, the same pixels.
    DisplayList alone;
    alone.emplace(0, object);
    std::vector<std::uint64_t> path, masks, effects;
    collect(context.library, alone, {}, {}, path, masks, effects, 0, context.stageScale, context.target.width,
            context.target.height, key.items);
  }
  key.matrix = matrix;
  key.colors = colors;
  key.width = context.target.width;
  key.height = context.target.height;
  key.quality = context.quality;
  key.aliased = context.aliased;
  key.masks = context.masks;

  KeptLayer& entry = keptLayers_[object.serial];
  if (entry.seen != 0 && entry.key.same(key)) {
    if (entry.kept) {
      entry.seen = renders_;
      return &entry;
    }
    if (entry.seen < renders_ && !entry.refused) {
      // The same as in an earlier render: drawn whole now, composited from now on,
      // if the kept pictures leave room for it.
      const std::int64_t room =
          std::min(kKeptTargets * pixelsOf({0, 0, context.target.width, context.target.height}), kMaxLayerPixels);
      const std::int64_t size = pixelsOf(intersect(reached, context.stage));
      std::int64_t used = 0;
      for (const auto& [serial, other] : keptLayers_)
        if (other.kept) used += pixelsOf(other.area);
      if (used + size > room) {
        // Pictures not drawn in this render make way first.
        for (auto& [serial, other] : keptLayers_)
          if (other.kept && other.seen < renders_ && used + size > room) {
            used -= pixelsOf(other.area);
            giveBack(other.picture);
            other.kept = false;
          }
      }
      entry.seen = renders_;
      if (used + size > room) return nullptr;
      Context whole = context;
      whole.clip = context.stage;
      allowFor(whole, kLayerMargin, kMaxLayerPixels, kMaxFilterWork);
      bool made = false;
      try {
        made = makeLayer(whole, object, matrix, colors, nullptr, false, entry.picture, entry.area);
      } catch (const std::bad_alloc&) {
      } catch (const std::length_error&) {
      }
      if (!made) {
        // Too large for a layer or for the memory left: drawn in the changed parts as
        // usual, and not tried again while it stays the same.
        giveBack(entry.picture);
        entry.refused = true;
        return nullptr;
      }
      entry.kept = true;
      return &entry;
    }
    entry.seen = renders_;
    return nullptr;
  }
  // New, or drawn otherwise than before: drawn in the clip as usual this time.
  if (entry.kept) giveBack(entry.picture);
  entry.kept = false;
  entry.refused = false;
  entry.key = std::move(key);
  entry.seen = renders_;
  return nullptr;
}

void Renderer::trimKeptLayers() {
  // Objects not drawn lately go first: those that left the movie never come back.
  while (keptLayers_.size() > kMostKeptLayers) {
    auto oldest = keptLayers_.begin();
    for (auto it = keptLayers_.begin(); it != keptLayers_.end(); ++it)
      if (it->second.seen < oldest->second.seen) oldest = it;
    giveBack(oldest->second.picture);
    keptLayers_.erase(oldest);
  }
}

gfx::Bitmap Renderer::takeBuffer(int w, int h, std::uint32_t pixel) {
  gfx::Bitmap bitmap;
  bitmap.width = std::max(w, 0);
  bitmap.height = std::max(h, 0);
  const std::size_t n = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  // The smallest kept buffer that holds n pixels; for an empty bitmap, or when none is
  // large enough, the largest (grown then: a buffer given up for a larger one, not a
  // larger one taken beside it, keeps the spares from piling up).
  auto best = spareBuffers_.end(), largest = spareBuffers_.end();
  for (auto it = spareBuffers_.begin(); it != spareBuffers_.end(); ++it) {
    if (largest == spareBuffers_.end() || it->capacity() > largest->capacity()) largest = it;
    if (n > 0 && it->capacity() >= n && (best == spareBuffers_.end() || it->capacity() < best->capacity()))
      best = it;
  }
  if (best == spareBuffers_.end()) best = largest;
  if (best != spareBuffers_.end()) {
    bitmap.pixels = std::move(*best);
    spareBuffers_.erase(best);
  }
  bitmap.pixels.assign(n, pixel);
  bitmap.opaque = false;
  return bitmap;
}

void Renderer::giveBack(gfx::Bitmap& bitmap) noexcept {
  std::vector<std::uint32_t> pixels = std::move(bitmap.pixels);
  bitmap = gfx::Bitmap{};
  if (pixels.capacity() == 0) return;
  try {
    spareBuffers_.push_back(std::move(pixels));
  } catch (const std::bad_alloc&) {
    return;
  }
  // Over the bounds: the oldest go first.
  auto total = [this] {
    std::size_t sum = 0;
    for (const auto& buffer : spareBuffers_) sum += buffer.capacity();
    return sum;
  };
  while (!spareBuffers_.empty() && (spareBuffers_.size() > kMostSpareBuffers || total() > kMostSparePixels))
    spareBuffers_.erase(spareBuffers_.begin());
}

std::vector<std::uint8_t> Renderer::takeCoverage(std::size_t n) {
  std::vector<std::uint8_t> coverage;
  if (!spareCoverage_.empty()) {
    coverage = std::move(spareCoverage_.back());
    spareCoverage_.pop_back();
  }
  coverage.assign(n, 0);
  return coverage;
}

void Renderer::giveBackCoverage(std::vector<std::uint8_t>& coverage) noexcept {
  std::vector<std::uint8_t> bytes = std::move(coverage);
  coverage = {};
  if (bytes.capacity() == 0 || spareCoverage_.size() >= kMostSpareCoverage) return;
  try {
    spareCoverage_.push_back(std::move(bytes));
  } catch (const std::bad_alloc&) {
  }
}

const Renderer::Held* Renderer::morphShape(const MorphCharacter& morph, std::uint16_t ratio) {
  if (!morph.definition) return nullptr;
  auto key = std::make_pair(morph.definition, ratio);
  auto it = morphs_.find(key);
  if (it != morphs_.end()) return &it->second;
  if (morphs_.size() >= 64) morphs_.clear();
  return &morphs_.emplace(key, std::make_shared<const ShapeCharacter>(buildShape(morphAt(*morph.definition, ratio))))
              .first->second;
}

std::vector<gfx::Filter> Renderer::filtersOf(const DisplayObject& object, double scale) {
  std::vector<gfx::Filter> out;
  auto f = [&](double v) { return static_cast<float>(v * scale); };
  // A blur is held to 255 pixels of the movie, then scaled with the stage like any length.
  auto blur = [&](double v) { return f(std::clamp(v, 0.0, 255.0)); };
  auto stopsOf = [](const swf::Filter& filter) {
    std::vector<gfx::FilterStop> stops;
    for (const auto& stop : filter.gradient) stops.push_back({stop.ratio, argbOf(stop.color)});
    return stops;
  };
  for (const swf::Filter& filter : object.filters) {
    int passes = static_cast<int>(std::min(filter.passes, 15u));
    float angle = static_cast<float>(filter.angle), strength = static_cast<float>(filter.strength);
    gfx::BevelType type = filter.onTop   ? gfx::BevelType::Full
                          : filter.inner ? gfx::BevelType::Inner
                                         : gfx::BevelType::Outer;
    switch (filter.type) {
      case swf::Filter::Type::Blur:
        out.push_back(gfx::BlurFilter{blur(filter.blurX), blur(filter.blurY), passes});
        break;
      case swf::Filter::Type::DropShadow:
        out.push_back(gfx::DropShadowFilter{
            argbOf(filter.color), blur(filter.blurX), blur(filter.blurY), angle, f(filter.distance),
            strength, passes, filter.inner, filter.knockout, !filter.compositeSource});
        break;
      case swf::Filter::Type::Glow:
        out.push_back(gfx::GlowFilter{argbOf(filter.color), blur(filter.blurX), blur(filter.blurY),
                                      strength, passes, filter.inner, filter.knockout,
                                      !filter.compositeSource});
        break;
      case swf::Filter::Type::Bevel:
        out.push_back(gfx::BevelFilter{argbOf(filter.highlight), argbOf(filter.color),
                                       blur(filter.blurX), blur(filter.blurY), angle, f(filter.distance),
                                       strength, passes, type, filter.knockout});
        break;
      case swf::Filter::Type::GradientGlow:
        out.push_back(gfx::GradientGlowFilter{stopsOf(filter), blur(filter.blurX), blur(filter.blurY),
                                              angle, f(filter.distance), strength, passes, type,
                                              filter.knockout});
        break;
      case swf::Filter::Type::GradientBevel:
        out.push_back(gfx::GradientBevelFilter{stopsOf(filter), blur(filter.blurX), blur(filter.blurY),
                                               angle, f(filter.distance), strength, passes, type,
                                               filter.knockout});
        break;
      case swf::Filter::Type::ColorMatrix: {
        gfx::ColorMatrixFilter m;
        for (std::size_t i = 0; i < 20 && i < filter.matrix.size(); ++i)
          m.matrix[i] = filter.matrix[i];
        out.push_back(m);
        break;
      }
      case swf::Filter::Type::Convolution: {
        gfx::ConvolutionFilter c;
        c.columns = static_cast<int>(std::min(filter.matrixX, 15u));
        c.rows = static_cast<int>(std::min(filter.matrixY, 15u));
        c.matrix = filter.matrix;
        c.matrix.resize(static_cast<std::size_t>(c.columns) * c.rows, 0.0f);
        c.divisor = filter.divisor;
        c.bias = filter.bias;
        c.preserveAlpha = filter.preserveAlpha;
        c.clamp = filter.clamp;
        c.defaultColor = argbOf(filter.defaultColor);
        out.push_back(c);
        break;
      }
    }
  }
  return out;
}

gfx::IntRect Renderer::boundsOf(const Library& library, const DisplayObject& object,
                                const gfx::Matrix& matrix, double stageScale, int depth) {
  gfx::IntRect bounds = contentBounds(library, object, matrix, stageScale, depth);
  if (!object.filters.empty() && !isEmpty(bounds)) {
    gfx::FilterGrowth g = gfx::filterGrowth(filtersOf(object, stageScale));
    bounds = {bounds.x0 - g.left, bounds.y0 - g.top, bounds.x1 + g.right, bounds.y1 + g.bottom};
  }
  return bounds;
}

gfx::IntRect Renderer::contentBounds(const Library& library, const DisplayObject& object,
                                     const gfx::Matrix& matrix, double stageScale, int depth) {
  if (object.clip && depth > DisplayTree::kMaxNesting + 1) return {};
  gfx::IntRect bounds{};
  ownBounds(library, object, [&](const swf::Rect& r) { bounds = unite(bounds, looseBounds(r, matrix)); });
  if (object.clip)
    for (const auto& [childDepth, child] : object.clip->children)
      bounds = unite(bounds,
                     boundsOf(library, child, matrix * toGfx(child.matrix), stageScale, depth + 1));
  return bounds;
}

void Renderer::addSilhouette(Context& context, const DisplayObject& object,
                             const gfx::Matrix& matrix, std::vector<std::uint8_t>& coverage,
                             int depth) {
  if (object.clip) {
    if (depth > DisplayTree::kMaxNesting) return;
    if (object.drawing) {
      DisplayObject drawn;
      drawn.drawing = object.drawing;
      addSilhouette(context, drawn, matrix, coverage, depth + 1);
    }
    for (const auto& [childDepth, child] : object.clip->children)
      if (child.clipDepth == 0)
        addSilhouette(context, child, matrix * toGfx(child.matrix), coverage, depth + 1);
    return;
  }
  const ShapeCharacter* shape = context.library.shape(object.characterId);
  const Held* held = nullptr;
  if (object.drawing)
    held = &object.drawing;
  else if (const MorphCharacter* morph = context.library.morph(object.characterId))
    held = morphShape(*morph, object.ratio);  // a morph is no library shape: null without one
  if (held) shape = held->get();
  if (!shape) return;
  if (shape->uncut) shape = shape->uncut.get();
  const gfx::IntRect& clip = context.clip;
  const int stride = context.target.width;
  const int clipWidth = clip.x1 - clip.x0;
  rasterizer_.setMask(nullptr, 0);
  rasterizer_.setSupersampling(context.quality == Quality::High);
  const Flattened& flat = flattened(*shape, matrix, context.aliased, held);
  for (const ShapeLayer& layer : shape->layers) {
    if (layer.stroke) continue;  // lines take no part in masks
    const std::size_t index = static_cast<std::size_t>(&layer - shape->layers.data());
    if (!mayTouch(flat.boxes[index], matrix, clip)) continue;
    addFill(flat.layers[index], matrix);
    std::vector<float>& covered = silhouette_;
    rasterizer_.coverage(clip, shape->fillRule, !context.aliased, covered);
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

namespace {

// Whether a shape's curves are flattened finely: glyphs drawn without anti-aliasing, each
// by its layer's glyph flatness (the rest of a text shape at a hundredth of a pixel).
// Anti-aliased, a tenth of a pixel (against samples a quarter of a pixel apart) draws them
// the same, faster.
bool fineCurves(const ShapeCharacter& shape, bool aliased) { return shape.text && aliased; }

// How far, in pixels, the lines drawn for a curve may stray from it: a tenth of a pixel,
// which puts the aliased edges of shapes where the reference player puts them, and a
// hundredth for fine curves.
double pixelTolerance(bool fine) { return fine ? 0.01 : 0.1; }

}  // namespace

const Renderer::Flattened& Renderer::flattened(const ShapeCharacter& shape, const gfx::Matrix& matrix,
                                               bool aliased, const Held* held) {
  // Curves stay within the shape's tolerance of their lines. The largest scale the matrix
  // applies is taken in quarter-octave steps from a shape's own size (20 twips a pixel),
  // each step flattening for the scale at its middle: a shape drawn at its own size gets
  // exactly that tolerance, and within a step curves sit up to a tenth nearer or farther.
  double scale = matrix.largestScale() * 20;
  if (!(scale > 1e-9) || !std::isfinite(scale)) scale = 1e-9;
  int step = static_cast<int>(std::lround(std::log2(scale) * 4));
  step = std::clamp(step, -160, 160);
  const bool fine = fineCurves(shape, aliased);
  FlatKey key{&shape, step, fine};
  // An entry of a held shape that is gone may have the address of the shape asked for:
  // it is dropped. Entries of held shapes are all looked over whenever their number has
  // doubled since the last time, so that a movie that draws anew every frame does not
  // fill the cache with shapes that are gone.
  auto forget = [this](const Flattened& flat) {
    flatPoints_ -= flat.points;
    if (flat.held) --heldEntries_;
  };
  auto gone = [](const Flattened& flat) { return flat.held && flat.holder.expired(); };
  auto it = flatCache_.find(key);
  if (it != flatCache_.end()) {
    if (!gone(it->second)) return it->second;
    forget(it->second);
    flatCache_.erase(it);
  }
  if (held && heldEntries_ >= nextHeldSweep_) {
    std::erase_if(flatCache_, [&](const auto& entry) {
      if (!gone(entry.second)) return false;
      forget(entry.second);
      return true;
    });
    nextHeldSweep_ = 2 * heldEntries_ + 16;
  }
  const double perPixel = 20 / std::exp2(step / 4.0);  // shape units a pixel
  const double tolerance = pixelTolerance(fine) * perPixel;
  const double coarsest = pixelTolerance(false) * perPixel;  // glyphs drawn very large
  Flattened flat;
  flat.layers.resize(shape.layers.size());
  flat.boxes.resize(shape.layers.size());
  for (std::size_t i = 0; i < flat.layers.size(); ++i) {
    Box& box = flat.boxes[i];
    auto grow = [&box](const gfx::Point& p) {
      if (box.x1 < box.x0) {
        box = {p.x, p.y, p.x, p.y};
        return;
      }
      box.x0 = std::min(box.x0, p.x);
      box.y0 = std::min(box.y0, p.y);
      box.x1 = std::max(box.x1, p.x);
      box.y1 = std::max(box.y1, p.y);
    };
    if (shape.layers[i].stroke) {
      // A curve lies inside the triangle of its ends and control point.
      for (const gfx::Segment& segment : shape.layers[i].path.segments()) {
        grow(segment.from);
        grow(segment.to);
        if (segment.curved) grow(segment.control);
      }
      continue;
    }
    const double glyph = shape.layers[i].glyphFlatness;
    flat.layers[i] =
        gfx::flatten(shape.layers[i].path, {}, fine && glyph > 0 ? std::min(glyph, coarsest) : tolerance);
    for (const auto& run : flat.layers[i]) {
      flat.points += run.size();
      for (const gfx::Point& p : run) grow(p);
    }
  }
  if (held) {
    flat.held = true;
    flat.holder = *held;
    ++heldEntries_;
  }
  flatPoints_ += flat.points;
  return flatCache_.emplace(key, std::move(flat)).first->second;
}

bool Renderer::mayTouch(const Box& box, const gfx::Matrix& matrix, const gfx::IntRect& clip, double grow,
                        double margin) {
  if (box.x1 < box.x0) return false;  // no outline
  const Extent e = mappedExtent(box.x0 - grow, box.y0 - grow, box.x1 + grow, box.y1 + grow, matrix);
  // At least a pixel of margin each way: the rasterizer may move an end point by a
  // fraction of one. Anything not finite (a broken matrix) is left to the rasterizer.
  margin = std::max(margin, 1.0);
  return !(e.right < clip.x0 - margin || e.left > clip.x1 + margin || e.bottom < clip.y0 - margin ||
           e.top > clip.y1 + margin);
}

void Renderer::addFill(const Runs& runs, const gfx::Matrix& matrix) {
  for (const auto& run : runs) rasterizer_.addPolyline(run, matrix);
}

namespace {

// Half the bitmap each way (odd sizes round up), each pixel the mean of the up to four
// premultiplied pixels it covers.
gfx::Bitmap halved(const gfx::Bitmap& from) {
  gfx::Bitmap out((from.width + 1) / 2, (from.height + 1) / 2);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      std::uint32_t sum[4] = {0, 0, 0, 0};
      int count = 0;
      for (int sy = 2 * y; sy < std::min(2 * y + 2, from.height); ++sy)
        for (int sx = 2 * x; sx < std::min(2 * x + 2, from.width); ++sx) {
          std::uint32_t p = from.at(sx, sy);
          for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
          ++count;
        }
      std::uint32_t p = 0;
      for (int k = 0; k < 4; ++k) p |= ((sum[k] + count / 2) / count) << (8 * k);
      out.at(x, y) = p;
    }
  out.opaque = from.opaque;  // means of opaque pixels are opaque
  return out;
}

}  // namespace

const gfx::Bitmap& Renderer::bitmapLevel(const std::shared_ptr<const gfx::Bitmap>& bitmap,
                                         gfx::Matrix& toSource) {
  // Bitmap pixels crossed by one step of a target pixel, the longer way.
  double step = toSource.largestScale();
  int wanted = 0;
  while (wanted < 16 && step >= 2.0 * (1 << wanted)) ++wanted;
  if (wanted == 0) return *bitmap;
  auto found = bitmapLevels_.find(bitmap.get());
  if (found == bitmapLevels_.end()) {
    // Bitmaps no one else holds any more (their movie or character gone) are let go.
    std::erase_if(bitmapLevels_,
                  [](const auto& entry) { return entry.second.base.use_count() == 1; });
    found = bitmapLevels_.emplace(bitmap.get(), Levels{bitmap, {}}).first;
  }
  Levels& levels = found->second;
  while (static_cast<int>(levels.halves.size()) < wanted) {
    const gfx::Bitmap& last = levels.halves.empty() ? *bitmap : levels.halves.back();
    if (last.width <= 1 && last.height <= 1) break;
    levels.halves.push_back(halved(last));
  }
  if (levels.halves.empty()) return *bitmap;
  std::size_t index = std::min(static_cast<std::size_t>(wanted), levels.halves.size()) - 1;
  const gfx::Bitmap& level = levels.halves[index];
  double sx = static_cast<double>(level.width) / bitmap->width;
  double sy = static_cast<double>(level.height) / bitmap->height;
  toSource = gfx::Matrix{sx, 0, 0, sy, 0, 0} * toSource;
  return level;
}

void Renderer::drawShape(Context& context, const ShapeCharacter& shape, const gfx::Matrix& matrix,
                         const gfx::ColorTransform& colors, const std::uint8_t* mask, const Held* held) {
  const Flattened& flat = flattened(shape, matrix, context.aliased, held);
  auto indexOf = [&](const ShapeLayer& layer) { return static_cast<std::size_t>(&layer - shape.layers.data()); };
  auto runsOf = [&](const ShapeLayer& layer) -> const Runs& { return flat.layers[indexOf(layer)]; };
  rasterizer_.setMask(mask, context.target.width);
  bool antialias = !context.aliased;
  rasterizer_.setSupersampling(context.quality == Quality::High);
  // At quality High, runs of plain-coloured fills are sampled together in one pass.
  const bool together = context.quality == Quality::High;
  std::vector<gfx::SolidPaint> solids;
  auto fillSolids = [&] {
    if (!solids.empty()) rasterizer_.fillOutlines(context.target, solids, shape.fillRule, Quality::High, context.clip);
    solids.clear();
  };
  for (const ShapeLayer& layer : shape.layers) {
    // A fill wholly outside the part being drawn (a shape much larger than the part that
    // changed, say) is passed over before its lines are mapped.
    if (!layer.stroke && !mayTouch(flat.boxes[indexOf(layer)], matrix, context.clip)) continue;
    if (layer.stroke) {
      // A line reaches past its path by its reach in half widths; a line narrower than a
      // pixel is drawn a pixel wide.
      const double reach = gfx::strokeReach(layer.miterLimit);
      const double half = layer.width / 2;
      const double deviceHalf = layer.noScale ? half * context.stageScale / 20 : half * matrix.meanScale();
      const bool thin = !(deviceHalf >= 0.5);
      const double grow = layer.noScale || thin ? 0 : half * reach;
      const double margin = 1 + (layer.noScale && !thin ? deviceHalf * reach : thin ? 0.5 * reach : 0);
      if (!mayTouch(flat.boxes[indexOf(layer)], matrix, context.clip, grow, margin)) continue;
    }
    if (together && !layer.stroke && !layer.gradient) {
      gfx::Color color = colors.apply(layer.color);
      if (color.a == 0) continue;
      rasterizer_.beginOutline();
      addFill(runsOf(layer), matrix);
      solids.emplace_back(color);
      continue;
    }
    fillSolids();
    // The layer's outline into the rasterizer: a line's outline, or the fill's runs; the
    // fill rule to fill it by.
    auto addOutline = [&]() {
      if (!layer.stroke) {
        addFill(runsOf(layer), matrix);
        return shape.fillRule;
      }
      gfx::StrokeStyle style;
      // Lines that do not scale keep their width in stage pixels; the others are
      // drawn in the shape's space and scaled with it, each axis by its own scale.
      // Thinner than a pixel (hairlines among them) they are drawn one pixel wide.
      style.startCap = capOf(layer.startCap);
      style.endCap = capOf(layer.endCap);
      style.join = joinOf(layer.join);
      style.miterLimit = layer.miterLimit;
      style.closeRuns = !layer.noClose;
      if (layer.noScale) {
        style.width = layer.width * context.stageScale / 20;
        gfx::addStroke(rasterizer_, layer.path, matrix, style);
      } else {
        style.width = layer.width;
        gfx::addStrokeInPathSpace(rasterizer_, layer.path, matrix, style);
      }
      return gfx::FillRule::NonZero;
    };
    if (layer.gradient && layer.gradient->kind == swf::FillStyle::Kind::Bitmap) {
      // Bitmap fills, of areas and of lines: fill types 0x40 and 0x42 repeat, 0x41 and 0x43
      // clip (edge pixels stretch outwards); 0x42 and 0x43 are not smoothed. The fill's
      // matrix maps bitmap pixels into the shape's twips. A missing or empty bitmap draws
      // nothing.
      const BitmapCharacter* bitmap = context.library.bitmap(layer.gradient->bitmapId);
      if (!bitmap || !bitmap->pixels) continue;
      gfx::Matrix toSource;
      if (!(matrix * toGfx(layer.gradient->matrix)).invert(toSource)) continue;
      std::uint8_t type = layer.gradient->type;
      bool smooth = context.smoothBitmaps || ((type == 0x40 || type == 0x41) && !context.aliased);
      // Drawn smaller than its pixels, a bitmap is sampled from its halved copies (the
      // nearest level at or above the size drawn), except at low quality, which samples
      // its own pixels.
      const gfx::Bitmap& level =
          context.aliased ? *bitmap->pixels : bitmapLevel(bitmap->pixels, toSource);
      gfx::BitmapPaint paint(level, toSource, smooth, type == 0x40 || type == 0x42);
      paint.colors = colors;
      gfx::FillRule rule = addOutline();
      rasterizer_.fill(context.target, paint, rule, antialias, context.clip);
      continue;
    }
    // Made only for a gradient fill: its two tables would be cleared for every plain one.
    std::optional<gfx::Gradient> gradient;
    if (layer.gradient && !makeGradient(*layer.gradient, matrix, colors, gradient.emplace())) continue;
    gfx::Color color = colors.apply(layer.color);
    if (!gradient && color.a == 0) continue;
    gfx::FillRule rule = addOutline();
    if (gradient)
      rasterizer_.fill(context.target, *gradient, rule, antialias, context.clip);
    else
      rasterizer_.fill(context.target, color, rule, antialias, context.clip);
  }
  fillSolids();
  rasterizer_.setMask(nullptr, 0);
}

// ---- change tracking

bool Renderer::Item::sameDrawing(const Item& other) const {
  return sameMatrix(matrix, other.matrix) && sameColors(colors, other.colors) &&
         ratio == other.ratio && blendMode == other.blendMode && mask == other.mask &&
         maskedBy == other.maskedBy && effects == other.effects;
}

// grow: how far filters of the objects above this list spread what it draws.
void Renderer::collect(const Library& library, const DisplayList& list,
                       const gfx::Matrix& parentMatrix, const gfx::ColorTransform& parentColors,
                       std::vector<std::uint64_t>& path, std::vector<std::uint64_t>& masks,
                       std::vector<std::uint64_t>& effects, int grow, double stageScale, int width,
                       int height, std::vector<Item>& out) const {
  struct Active {
    std::uint16_t clipDepth;
    std::uint64_t serial;
    bool refused = false;  // past the mask limit
  };
  std::vector<Active> active;
  std::size_t inherited = masks.size();
  for (const auto& [depth, object] : list) {
    std::erase_if(active, [depth = depth](const Active& m) { return m.clipDepth < depth; });
    // Under a mask past the limit nothing is drawn, so nothing there can change.
    if (std::any_of(active.begin(), active.end(), [](const Active& m) { return m.refused; })) continue;
    masks.resize(inherited);
    for (const Active& m : active) masks.push_back(m.serial);
    if (object.clipDepth > 0 && masks.size() >= kMaxMasks) {
      active.push_back({object.clipDepth, object.serial, true});
      continue;
    }
    gfx::Matrix matrix = parentMatrix * toGfx(object.matrix);
    gfx::ColorTransform colors = parentColors * toGfx(object.colorTransform);
    path.push_back(object.serial);
    effects.push_back(object.effects + (object.visible ? 0 : (1ull << 63)));
    if (object.clip && object.drawing) {
      // What scripts drew into the sprite, as an item of its own under the children.
      Item item;
      item.path = path;
      item.path.push_back(0);
      item.matrix = matrix;
      item.colors = object.clipDepth > 0 ? gfx::ColorTransform{} : colors;
      item.effects = effects;
      item.mask = object.clipDepth > 0;
      item.maskedBy = masks;
      gfx::IntRect bounds = looseBounds(object.drawing->bounds, matrix);
      if (!isEmpty(bounds)) bounds = grown(bounds, grow);
      item.bounds = intersect(bounds, {0, 0, width, height});
      out.push_back(std::move(item));
    }
    if (object.clip) {
      int reach = grow;
      if (!object.filters.empty()) {
        gfx::FilterGrowth g = gfx::filterGrowth(filtersOf(object, stageScale));
        reach += std::max({g.left, g.top, g.right, g.bottom});
      }
      if (object.clipDepth > 0) {
        // A sprite as a mask: its shapes count as one mask item each.
        std::vector<std::uint64_t> none;
        std::vector<Item> parts;
        collect(library, object.clip->children, matrix, {}, path, none, effects, reach, stageScale,
                width, height, parts);
        for (Item& part : parts) {
          part.mask = true;
          part.colors = {};
          part.maskedBy = masks;
          out.push_back(std::move(part));
        }
      } else if (path.size() <= static_cast<std::size_t>(DisplayTree::kMaxNesting) + 2) {
        collect(library, object.clip->children, matrix, colors, path, masks, effects, reach,
                stageScale, width, height, out);
      }
    } else {
      Item item;
      item.path = path;
      item.matrix = matrix;
      item.colors = object.clipDepth > 0 ? gfx::ColorTransform{} : colors;
      item.ratio = object.ratio;
      item.blendMode = object.blendMode;
      item.effects = effects;
      item.mask = object.clipDepth > 0;
      item.maskedBy = masks;
      gfx::IntRect bounds = boundsOf(library, object, matrix, stageScale);
      if (!isEmpty(bounds)) bounds = grown(bounds, grow);
      item.bounds = intersect(bounds, {0, 0, width, height});
      out.push_back(std::move(item));
    }
    path.pop_back();
    effects.pop_back();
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
  std::vector<std::uint64_t> path, masks, effects;
  if (rootDrawing_) {
    Item item;
    item.path = {0, rootDrawingSerial_};
    item.matrix = frame.view;
    item.bounds = intersect(looseBounds(rootDrawing_->bounds, frame.view), {0, 0, width, height});
    shot.items.push_back(std::move(item));
  }
  collect(library, root, frame.view, {}, path, masks, effects, 0, frame.scale, width, height,
          shot.items);
  for (Item& item : shot.items) item.bounds = intersect(item.bounds, frame.stage);
  return shot;
}

namespace {

// Rectangles are drawn and copied one by one, each at a cost of its own: two are drawn as
// one when that adds fewer pixels than this.
constexpr std::int64_t kPartCost = 64 * 64;
// Past this many changed bounds, their union is drawn (merging them costs more than it saves).
constexpr std::size_t kMostBounds = 64;

// A few rectangles that cover all of rects: the pair whose union adds the fewest pixels is
// joined first, while there are more than `most` of them or a join adds less than a
// part's cost.
std::vector<gfx::IntRect> coverWithFew(std::vector<gfx::IntRect> rects, std::size_t most) {
  rects.erase(std::remove_if(rects.begin(), rects.end(), isEmpty), rects.end());
  if (rects.size() > kMostBounds) {
    gfx::IntRect all{};
    for (const gfx::IntRect& r : rects) all = unite(all, r);
    return {all};
  }
  while (rects.size() > 1) {
    std::size_t bestI = 0, bestJ = 1;
    std::int64_t bestAdded = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < rects.size(); ++i)
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        std::int64_t added = pixelsOf(unite(rects[i], rects[j])) - pixelsOf(rects[i]) - pixelsOf(rects[j]);
        if (added < bestAdded) {
          bestAdded = added;
          bestI = i;
          bestJ = j;
        }
      }
    if (rects.size() <= most && bestAdded >= kPartCost) break;
    rects[bestI] = unite(rects[bestI], rects[bestJ]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestJ));
  }
  return rects;
}

}  // namespace

std::vector<gfx::IntRect> Renderer::changedParts(int width, int height, const Library& library,
                                                 const DisplayList& root, const swf::Rect& stage,
                                                 const RenderOptions& options) const {
  gfx::IntRect whole{0, 0, std::max(width, 0), std::max(height, 0)};
  if (!last_.valid || last_.width != width || last_.height != height ||
      last_.background != (options.background & 0xFFFFFFu) || last_.aliased != options.aliased())
    return isEmpty(whole) ? std::vector<gfx::IntRect>{} : std::vector<gfx::IntRect>{whole};
  Snapshot now = snapshot(width, height, library, root, stage, options);
  std::map<std::vector<std::uint64_t>, const Item*> before;
  for (const Item& item : last_.items) before.emplace(item.path, &item);
  std::vector<gfx::IntRect> changed;
  for (const Item& item : now.items) {
    auto it = before.find(item.path);
    if (it == before.end()) {
      changed.push_back(item.bounds);
      continue;
    }
    if (!item.sameDrawing(*it->second)) {
      changed.push_back(item.bounds);
      changed.push_back(it->second->bounds);
    }
    before.erase(it);
  }
  for (const auto& [path, item] : before) changed.push_back(item->bounds);
  return coverWithFew(std::move(changed), kMostChangedParts);
}

gfx::IntRect Renderer::changedRegion(int width, int height, const Library& library,
                                     const DisplayList& root, const swf::Rect& stage,
                                     const RenderOptions& options) const {
  gfx::IntRect region{};
  for (const gfx::IntRect& part : changedParts(width, height, library, root, stage, options))
    region = unite(region, part);
  return region;
}

}  // namespace player
