// The renderer: turns display lists into gfx drawing, with its caches and the
// record of what it drew last, from which it tells what changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/filters.h"
#include "gfx/rasterizer.h"
#include "player/display_list.h"
#include "player/library.h"

namespace player {

// The reference player's quality levels: Low draws without anti-aliasing (every
// pixel whose centre lies inside is covered); the others anti-alias.
using Quality = gfx::Quality;

struct RenderOptions {
  std::uint32_t background = 0xC1C1C1;  // 0xRRGGBB, around and behind the stage
  bool antialias = true;                // false draws as Low whatever quality says
  Quality quality = Quality::High;
  bool aliased() const { return !antialias || quality == Quality::Low; }
};

class Renderer {
 public:
  // Masks in effect at once, through sprites too, each holding a coverage byte per
  // target pixel. The objects under a mask past this are not drawn.
  static constexpr std::size_t kMaxMasks = 16;
  // A picture of a layer (an object drawn apart to be filtered or blended), at any step
  // of its filters, has at most the pixels of the visible area widened by kLayerMargin
  // on each side, and never more than kMaxLayerPixels, which also bounds the layers
  // drawn inside layers together. The filters that would need more are left out (and
  // warning() says so).
  static constexpr int kLayerMargin = 1024;
  static constexpr std::int64_t kMaxLayerPixels = std::int64_t{1} << 24;
  // The filtering one render may do, in box-blur passes over one pixel (a colour matrix
  // counts one, a convolution half its cells): what two of the largest blurs (255 pixels
  // of the movie, 15 passes) over the visible area take, and never more than
  // kMaxFilterWork. Past it, objects draw without the filters that would pass it.
  static constexpr std::int64_t kMaxFilterWork = std::int64_t{1} << 25;

  // What went wrong while drawing that the picture does not show by itself (the first
  // such thing); empty if nothing.
  const std::string& warning() const { return warning_; }

  // Draws the stage into target with "show all" scaling: the whole stage visible,
  // centred, aspect kept; the rest of the target, and the stage's own background,
  // in options.background. With a region, only the pixels inside it are drawn
  // anew and the rest of target is left as it is.
  void render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
              const swf::Rect& stage, const RenderOptions& options);
  void render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
              const swf::Rect& stage, const RenderOptions& options, gfx::IntRect region);
  // The same for each of regions (which may overlap).
  void render(gfx::Bitmap& target, const Library& library, const DisplayList& root,
              const swf::Rect& stage, const RenderOptions& options, const std::vector<gfx::IntRect>& regions);

  // The part of a target of this size that would change if drawn now, against the
  // last render into a target of that size: the union of the bounds, before and
  // after, of every object that changed. All of it after a render of another size
  // or options, or none yet; empty (x0 == x1) when nothing changed.
  gfx::IntRect changedRegion(int width, int height, const Library& library, const DisplayList& root,
                             const swf::Rect& stage, const RenderOptions& options) const;
  // The same change as at most kMostChangedParts rectangles that cover it with few pixels
  // more: objects changing far apart give a rectangle each, near ones share one. Empty
  // when nothing changed.
  static constexpr std::size_t kMostChangedParts = 8;
  std::vector<gfx::IntRect> changedParts(int width, int height, const Library& library, const DisplayList& root,
                                         const swf::Rect& stage, const RenderOptions& options) const;

  // Finds the object a script made a mask, with its matrix to the stage (twips).
  using MaskLookup = std::function<bool(std::uint64_t handle, const DisplayObject*& object, gfx::Matrix& toStage)>;
  void setMaskLookup(MaskLookup lookup) { maskLookup_ = std::move(lookup); }

  // What scripts drew on the main timeline, under everything on it; serial changes
  // whenever the drawing does.
  void setRootDrawing(std::shared_ptr<const ShapeCharacter> drawing, std::uint64_t serial) {
    rootDrawing_ = std::move(drawing);
    rootDrawingSerial_ = serial;
  }

 private:
  // One drawn thing as the change tracking sees it: a shape or mask, with
  // everything that decides its pixels.
  struct Item {
    std::vector<std::uint64_t> path;  // serials of the objects from the root down
    gfx::Matrix matrix;
    gfx::ColorTransform colors;
    std::uint16_t ratio = 0;
    std::uint8_t blendMode = 0;
    std::vector<std::uint64_t> effects;  // of the objects from the root down
    bool mask = false;
    std::vector<std::uint64_t> maskedBy;  // serials of the masks over it
    gfx::IntRect bounds;                  // pixels it may touch
    bool sameDrawing(const Item& other) const;
  };
  struct Snapshot {
    int width = 0, height = 0;
    std::uint32_t background = 0;
    bool aliased = false;
    std::vector<Item> items;
    bool valid = false;
  };
  struct Frame;  // the view of the stage in a target
  struct Context;
  struct ActiveMask;

  static Frame frameFor(int width, int height, const swf::Rect& stage);
  void drawRegion(gfx::Bitmap& target, const Library& library, const DisplayList& root,
                  const RenderOptions& options, const Frame& frame, gfx::IntRect region);
  void collect(const Library& library, const DisplayList& list, const gfx::Matrix& matrix,
               const gfx::ColorTransform& colors, std::vector<std::uint64_t>& path,
               std::vector<std::uint64_t>& masks, std::vector<std::uint64_t>& effects, int grow,
               double stageScale, int width, int height, std::vector<Item>& out) const;
  Snapshot snapshot(int width, int height, const Library& library, const DisplayList& root,
                    const swf::Rect& stage, const RenderOptions& options) const;

  void drawList(Context& context, const DisplayList& list, const gfx::Matrix& matrix,
                const gfx::ColorTransform& colors, const std::uint8_t* parentMask);
  // What the object draws: a shape, a morph at its ratio, or a sprite's display list.
  void drawContent(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                   const gfx::ColorTransform& colors, const std::uint8_t* mask);
  // An object with a blend mode or filters: drawn into a layer of its own, filtered,
  // and composited onto the target.
  void drawLayered(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                   const gfx::ColorTransform& colors, const std::uint8_t* mask);
  // Draws the object into a layer of its own and filters it: true with the picture in
  // layer and its place in the target in area. False when nothing is left to composite:
  // nothing shows in the clip, or the layer did not fit, in which case the object was
  // drawn straight onto the target if direct is set.
  bool makeLayer(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                 const gfx::ColorTransform& colors, const std::uint8_t* mask, bool direct, gfx::Bitmap& layer,
                 gfx::IntRect& area);
  struct KeptLayer;
  // The whole picture of a layer on the target whose content was drawn the same in an
  // earlier render, made now if it was not kept yet; null when it is not to be kept.
  const KeptLayer* keptLayer(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                             const gfx::ColorTransform& colors);
  // A shape made while playing (a script's drawing, a morph at a ratio), held by its maker
  // for as long as it is drawn that way: it is replaced, never changed, so its flattened
  // outlines are kept for as long as it lives. Null for the library's shapes, which live
  // as long as the movie.
  using Held = std::shared_ptr<const ShapeCharacter>;
  void drawShape(Context& context, const ShapeCharacter& shape, const gfx::Matrix& matrix,
                 const gfx::ColorTransform& colors, const std::uint8_t* mask, const Held* held);
  // Null when the morph has no definition.
  const Held* morphShape(const MorphCharacter& morph, std::uint16_t ratio);
  // Adds the coverage of what the object draws (fills only, as masks use them) to coverage.
  void addSilhouette(Context& context, const DisplayObject& object, const gfx::Matrix& matrix,
                     std::vector<std::uint8_t>& coverage, int depth);

 public:
  // The pixels an object may touch drawn with this matrix (unclipped; filters included).
  static gfx::IntRect boundsOf(const Library& library, const DisplayObject& object,
                               const gfx::Matrix& matrix, double stageScale, int depth = 0);
  // The object's filters in gfx form, their lengths scaled by the stage's scale.
  static std::vector<gfx::Filter> filtersOf(const DisplayObject& object, double stageScale);
  // The pixels the object may touch, without its own filters (those of what it holds
  // included).
  static gfx::IntRect contentBounds(const Library& library, const DisplayObject& object,
                                    const gfx::Matrix& matrix, double stageScale, int depth = 0);
  // How many of the filters, from the first, an object whose unfiltered pixels lie
  // within content can have applied for the clip with no picture past maxPixels and no
  // more than maxWork of filtering; fits is false when even the unfiltered layer is
  // past maxPixels.
  struct LayerPlan {
    std::size_t filters = 0;
    std::int64_t largest = 0;  // pixels of the largest picture
    std::int64_t work = 0;     // box-blur passes over one pixel
    bool fits = true;
  };
  static LayerPlan planLayer(const std::vector<gfx::Filter>& filters, gfx::IntRect content, gfx::IntRect clip,
                             std::int64_t maxPixels, std::int64_t maxWork);

 private:
  using Runs = std::vector<std::vector<gfx::Point>>;
  // A box in a shape's units; x1 < x0 when it holds nothing.
  struct Box {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  };
  // The fill outlines of a shape's layers (none for lines), flattened in the shape's own
  // units for matrices of about this scale (finely for glyphs drawn aliased), and the box
  // around each layer's outline (for a line, around its path's points); one look-up per
  // shape drawn.
  struct Flattened {
    std::vector<Runs> layers;
    std::vector<Box> boxes;
    std::size_t points = 0;
    // Of a held shape: its holder, so that an entry whose shape is gone (and whose address
    // a later shape may take) is known.
    bool held = false;
    std::weak_ptr<const ShapeCharacter> holder;
  };
  // shape is held's shape (or the one its masks use) when held is given.
  const Flattened& flattened(const ShapeCharacter& shape, const gfx::Matrix& matrix, bool aliased, const Held* held);
  // False when an outline inside box grown by grow (shape units), mapped by matrix and
  // grown by margin (pixels), lies wholly outside clip (so drawing it there changes no
  // pixel).
  static bool mayTouch(const Box& box, const gfx::Matrix& matrix, const gfx::IntRect& clip, double grow = 0,
                       double margin = 1);
  // A fill layer's outline, from its flattened runs, mapped by matrix.
  void addFill(const Runs& runs, const gfx::Matrix& matrix);

  // A bitmap at the level of detail for a fill that maps one target pixel onto this many
  // bitmap pixels at most, with the matrix turned to that level's pixels.
  const gfx::Bitmap& bitmapLevel(const std::shared_ptr<const gfx::Bitmap>& bitmap,
                                 gfx::Matrix& toSource);

  // Pixel buffers of the layers drawn before, kept for the next ones: taking a large
  // buffer from the system and giving it back every frame costs a page fault for each of
  // its pages when the buffer is touched again (Windows' heap maps every large block anew).
  // At most kMostSpareBuffers, kMostSparePixels in all.
  static constexpr std::size_t kMostSpareBuffers = 6;
  static constexpr std::size_t kMostSparePixels = std::size_t{16} << 20;
  std::vector<std::vector<std::uint32_t>> spareBuffers_;
  // A w x h bitmap of pixel, on a kept buffer when one is large enough.
  gfx::Bitmap takeBuffer(int w, int h, std::uint32_t pixel);
  // Keeps the bitmap's buffer for later (the bitmap is left empty).
  void giveBack(gfx::Bitmap& bitmap) noexcept;
  struct GiveBack;  // gives a bitmap's buffer back when it goes out of scope
  // The same for the coverage of masks (a byte per target pixel, one buffer for each mask
  // in effect while a list is drawn, in every part drawn): at most kMostSpareCoverage.
  static constexpr std::size_t kMostSpareCoverage = 4;
  std::vector<std::vector<std::uint8_t>> spareCoverage_;
  std::vector<float> silhouette_;  // a mask's fill's coverage over the part being drawn
  // n bytes of 0, on a kept buffer when there is one.
  std::vector<std::uint8_t> takeCoverage(std::size_t n);
  // Keeps the buffer for later (it is left empty).
  void giveBackCoverage(std::vector<std::uint8_t>& coverage) noexcept;

  // Layers whose content stays the same from one render to the next (a still picture
  // blended over what moves, say) are drawn whole once, for the stage's part of the
  // target, and from then on only composited. Keyed by the object's serial.
  struct LayerKey {
    std::vector<Item> items;  // what the object draws, from its parent's list down
    gfx::Matrix matrix;       // the object's own matrix to the target
    gfx::ColorTransform colors;
    int width = 0, height = 0;
    Quality quality = Quality::High;
    bool aliased = false;
    std::size_t masks = 0;  // masks in effect above it, which limit the ones inside
    bool same(const LayerKey& other) const;
  };
  struct KeptLayer {
    LayerKey key;
    std::uint64_t seen = 0;  // the last render that drew the object with this key
    bool kept = false;       // picture and area hold its whole layer
    bool refused = false;    // its whole layer could not be made
    gfx::Bitmap picture;
    gfx::IntRect area{};
  };
  // At most kMostKeptLayers objects followed, and kept pictures of at most the target's
  // pixels (kKeptTargets times them) in all, and never more than kMaxLayerPixels.
  static constexpr std::size_t kMostKeptLayers = 64;
  static constexpr std::int64_t kKeptTargets = 1;
  std::unordered_map<std::uint64_t, KeptLayer> keptLayers_;
  std::uint64_t renders_ = 0;
  // Keeps the records of the objects drawn lately within the bounds above.
  void trimKeptLayers();

  gfx::Rasterizer rasterizer_;
  // Halved copies of the bitmaps drawn smaller than their pixels, each level half the last.
  struct Levels {
    std::shared_ptr<const gfx::Bitmap> base;
    std::vector<gfx::Bitmap> halves;
  };
  std::unordered_map<const gfx::Bitmap*, Levels> bitmapLevels_;
  struct FlatKey {
    const ShapeCharacter* shape;
    int scaleStep;
    bool fine;  // flattened for aliased glyphs
    bool operator==(const FlatKey&) const = default;
  };
  struct FlatKeyHash {
    std::size_t operator()(const FlatKey& k) const {
      return std::hash<const void*>()(k.shape) ^
             (static_cast<std::size_t>(k.scaleStep) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::size_t>(k.fine);
    }
  };
  std::unordered_map<FlatKey, Flattened, FlatKeyHash> flatCache_;
  std::size_t flatPoints_ = 0;
  std::size_t heldEntries_ = 0, nextHeldSweep_ = 0;  // entries of held shapes
  // Morph shapes built at the ratios drawn lately.
  std::map<std::pair<const swf::DefineMorphShape*, std::uint16_t>, Held> morphs_;
  Snapshot last_;
  std::shared_ptr<const ShapeCharacter> rootDrawing_;
  MaskLookup maskLookup_;
  std::uint64_t rootDrawingSerial_ = 0;
  std::string warning_;
};

}  // namespace player
