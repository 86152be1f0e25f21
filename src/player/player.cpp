#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gfx/stroke.h"
#include "swf/error.h"

namespace player {

Player::Player(std::vector<std::uint8_t> fileBytes) {
  try {
    load(fileBytes);
    ok_ = true;
  } catch (const swf::ReadError& e) {
    error_ = e.what();
  } catch (const std::bad_alloc&) {
    error_ = "not enough memory to read the movie";
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (!ok_) {
    root_ = {};
    movie_ = {};
    mainTimeline_.assign(1, {});
    shapes_.clear();
    sprites_.clear();
  }
}

namespace {

std::size_t countObjects(const Player::DisplayList& list) {
  std::size_t count = list.size();
  for (const auto& [depth, object] : list)
    if (object.clip) count += countObjects(object.clip->children);
  return count;
}

// Splits a tag list into frames of display-list changes.
std::vector<std::vector<const swf::Tag*>> framesOf(const std::vector<swf::Tag>& tags) {
  std::vector<std::vector<const swf::Tag*>> frames;
  std::vector<const swf::Tag*> pending;
  for (const swf::Tag& tag : tags) {
    if (std::holds_alternative<swf::PlaceObject>(tag.body) || std::holds_alternative<swf::RemoveObject>(tag.body)) {
      pending.push_back(&tag);
    } else if (std::holds_alternative<swf::ShowFrame>(tag.body)) {
      frames.push_back(std::move(pending));
      pending.clear();
    }
  }
  // Display changes after the last ShowFrame still make a frame of their own.
  if (!pending.empty() || frames.empty()) frames.push_back(std::move(pending));
  return frames;
}

}  // namespace

void Player::load(const std::vector<std::uint8_t>& fileBytes) {
  movie_ = swf::readMovie(fileBytes);
  const swf::Header& header = movie_.header;
  stage_ = header.frameSize;
  double rate = header.frameRate();
  frameRate_ = rate <= 0 ? 12.0 : std::clamp(rate, 1.0, 120.0);

  bool haveBackground = false;
  for (const swf::Tag& tag : movie_.tags) {
    if (auto* shape = std::get_if<swf::DefineShape>(&tag.body)) {
      // The first definition of an id wins, as later ones would be an authoring error.
      if (!sprites_.count(shape->id)) shapes_.try_emplace(shape->id, buildShape(*shape));
    } else if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body)) {
      if (!shapes_.count(sprite->id)) sprites_.try_emplace(sprite->id, framesOf(sprite->tags));
    } else if (auto* color = std::get_if<swf::SetBackgroundColor>(&tag.body)) {
      if (!haveBackground)
        background_ = (std::uint32_t{color->color.r} << 16) | (std::uint32_t{color->color.g} << 8) | color->color.b;
      haveBackground = true;
    }
  }
  mainTimeline_ = framesOf(movie_.tags);
  applyTags(root_, mainTimeline_[0]);
  objects_ = countObjects(root_.children);
}

bool Player::ok() const { return ok_; }
const std::string& Player::error() const { return error_; }

int Player::stageWidth() const {
  std::int64_t twips = static_cast<std::int64_t>(stage_.xMax) - stage_.xMin;
  return static_cast<int>(std::clamp<std::int64_t>(twips / 20, 1, kMaxStageSize));
}

int Player::stageHeight() const {
  std::int64_t twips = static_cast<std::int64_t>(stage_.yMax) - stage_.yMin;
  return static_cast<int>(std::clamp<std::int64_t>(twips / 20, 1, kMaxStageSize));
}

double Player::frameRate() const { return frameRate_; }
int Player::frameCount() const { return static_cast<int>(mainTimeline_.size()); }
int Player::currentFrame() const { return root_.frame; }
std::uint32_t Player::movieBackground() const { return background_; }

void Player::advance() {
  step(root_);
  // Recounted from the lists: a cleared sprite takes its descendants along.
  objects_ = countObjects(root_.children);
}

// Children play on first, so that a sprite placed by this frame's tags starts
// on its own first frame.
void Player::step(Clip& clip) {
  for (auto& [depth, object] : clip.children)
    if (object.clip) step(*object.clip);
  const Timeline& timeline = clip.timeline ? *clip.timeline : mainTimeline_;
  if (clip.frame >= static_cast<int>(timeline.size())) {
    if (timeline.size() <= 1 && clip.nesting > 0) return;  // a one-frame sprite just stays
    objects_ -= std::min(objects_, countObjects(clip.children));
    clip.children.clear();
    clip.frame = 1;
  } else {
    ++clip.frame;
  }
  applyTags(clip, timeline[clip.frame - 1]);
}

void Player::startClip(DisplayObject& object, int nesting) {
  object.clip.reset();
  auto sprite = sprites_.find(object.characterId);
  if (sprite == sprites_.end() || nesting > kMaxNesting) return;
  object.clip = std::make_shared<Clip>();
  object.clip->timeline = &sprite->second;
  object.clip->nesting = nesting;
  applyTags(*object.clip, sprite->second[0]);
}

void Player::applyTags(Clip& clip, const std::vector<const swf::Tag*>& tags) {
  DisplayList& list = clip.children;
  for (const swf::Tag* tag : tags) {
    if (auto* place = std::get_if<swf::PlaceObject>(&tag->body)) {
      auto existing = list.find(place->depth);
      // A move that names a character where nothing stands places it anew.
      if (place->version == 1 || !place->move || (existing == list.end() && place->characterId)) {
        // A new placement; without a character there is nothing to place.
        if (!place->characterId) continue;
        if (existing == list.end() && objects_ >= kMaxObjects) continue;
        DisplayObject object;
        object.characterId = *place->characterId;
        if (place->matrix) object.matrix = *place->matrix;
        if (place->colorTransform) object.colorTransform = *place->colorTransform;
        object.clipDepth = place->clipDepth.value_or(0);
        if (existing == list.end()) ++objects_;
        startClip(object, clip.nesting + 1);
        list[place->depth] = std::move(object);
      } else {
        if (existing == list.end()) continue;  // nothing there to move
        DisplayObject& object = existing->second;
        if (place->characterId && *place->characterId != object.characterId) {
          object.characterId = *place->characterId;
          startClip(object, clip.nesting + 1);
        }
        if (place->matrix) object.matrix = *place->matrix;
        if (place->colorTransform) object.colorTransform = *place->colorTransform;
      }
    } else if (auto* remove = std::get_if<swf::RemoveObject>(&tag->body)) {
      list.erase(remove->depth);
    }
  }
}

namespace {

// The paint of a gradient fill drawn with the given shape-to-target matrix.
bool makeGradient(const swf::FillStyle& style, const gfx::Matrix& shapeToTarget, const gfx::ColorTransform& colors,
                  gfx::Gradient& out) {
  gfx::Matrix gradientToTarget = shapeToTarget * toGfx(style.matrix);
  if (!gradientToTarget.invert(out.toGradient)) return false;
  out.kind = style.kind == swf::FillStyle::Kind::LinearGradient ? gfx::Gradient::Kind::Linear
                                                                : gfx::Gradient::Kind::Radial;
  out.spread = style.spreadMode == 1   ? gfx::Gradient::Spread::Reflect
               : style.spreadMode == 2 ? gfx::Gradient::Spread::Repeat
                                       : gfx::Gradient::Spread::Pad;
  std::vector<gfx::GradientStop> stops;
  for (const auto& stop : style.stops)
    stops.push_back({stop.ratio, colors.apply({stop.color.r, stop.color.g, stop.color.b, stop.color.a})});
  out.setStops(stops);
  return true;
}

}  // namespace

void Player::render(gfx::Bitmap& target, const RenderOptions& options) const {
  std::uint32_t background = 0xFF000000u | (options.background & 0xFFFFFFu);
  target.fill(background);
  if (!ok_ || target.width <= 0 || target.height <= 0) return;

  double stageW = (static_cast<double>(stage_.xMax) - stage_.xMin) / 20.0;
  double stageH = (static_cast<double>(stage_.yMax) - stage_.yMin) / 20.0;
  if (!(stageW > 0) || !(stageH > 0)) return;
  double scale = std::min(target.width / stageW, target.height / stageH);
  double left = (target.width - stageW * scale) / 2, top = (target.height - stageH * scale) / 2;
  gfx::Matrix view = gfx::Matrix::translate(left, top) * gfx::Matrix::scale(scale / 20, scale / 20) *
                     gfx::Matrix::translate(-stage_.xMin, -stage_.yMin);
  gfx::IntRect clip{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                    static_cast<int>(std::lround(left + stageW * scale)),
                    static_cast<int>(std::lround(top + stageH * scale))};

  drawList(target, root_.children, view, {}, {clip, options.antialias, false}, nullptr);
}

void Player::drawList(gfx::Bitmap& target, const DisplayList& list, const gfx::Matrix& parentMatrix,
                      const gfx::ColorTransform& parentColors, const DrawState& state,
                      const std::uint8_t* parentMask) const {
  struct ActiveMask {
    std::uint16_t clipDepth;
    std::vector<std::uint8_t> coverage;
  };
  std::vector<ActiveMask> masks;
  for (const auto& [depth, object] : list) {
    while (!masks.empty() && depth > masks.back().clipDepth) masks.pop_back();
    // A mask past the limit has no coverage: nothing under it shows.
    if (!masks.empty() && masks.back().coverage.empty()) continue;
    const std::uint8_t* mask = masks.empty() ? parentMask : masks.back().coverage.data();
    gfx::Matrix matrix = parentMatrix * toGfx(object.matrix);
    gfx::ColorTransform colors = parentColors * toGfx(object.colorTransform);
    if (object.clipDepth > 0 && !state.silhouette) {
      if (state.masks + masks.size() >= kMaxMasks) {
        masks.push_back({object.clipDepth, {}});
        continue;
      }
      // The mask's own silhouette, narrowed by any mask it lies under.
      gfx::Bitmap shapeOnly(target.width, target.height);
      DisplayList alone;
      alone.emplace(depth, DisplayObject{object.characterId, object.matrix, {}, object.clip, 0});
      drawList(shapeOnly, alone, parentMatrix, {}, {state.clip, state.antialias, true}, nullptr);
      ActiveMask active{object.clipDepth, std::vector<std::uint8_t>(shapeOnly.pixels.size())};
      for (std::size_t i = 0; i < shapeOnly.pixels.size(); ++i) {
        std::uint32_t value = (shapeOnly.pixels[i] >> 16) & 0xFF;
        active.coverage[i] = static_cast<std::uint8_t>(mask ? (value * mask[i] + 127) / 255 : value);
      }
      masks.push_back(std::move(active));
      continue;
    }
    if (object.clip) {
      DrawState inner = state;
      inner.masks += masks.size();
      drawList(target, object.clip->children, matrix, colors, inner, mask);
      continue;
    }
    auto shape = shapes_.find(object.characterId);
    if (shape != shapes_.end()) drawShape(target, shape->second, matrix, colors, state, mask);
  }
}

void Player::drawShape(gfx::Bitmap& target, const ShapeCharacter& shape, const gfx::Matrix& matrix,
                       const gfx::ColorTransform& colors, const DrawState& state, const std::uint8_t* mask) const {
  rasterizer_.setMask(mask, target.width);
  for (const ShapeLayer& layer : shape.layers) {
    gfx::Color color = state.silhouette ? gfx::Color{255, 255, 255, 255} : colors.apply(layer.color);
    if (color.a == 0 && !layer.gradient) continue;
    if (layer.stroke) {
      // Hairlines (width 0) and thin lines stay one pixel wide at any scale.
      double width = std::max(1.0, layer.width * matrix.meanScale());
      gfx::addStroke(rasterizer_, layer.path, matrix, width);
      rasterizer_.fill(target, color, gfx::FillRule::NonZero, state.antialias, state.clip);
    } else if (layer.gradient && !state.silhouette) {
      gfx::Gradient gradient;
      if (!makeGradient(*layer.gradient, matrix, colors, gradient)) continue;
      rasterizer_.addPath(layer.path, matrix);
      rasterizer_.fill(target, gradient, shape.fillRule, state.antialias, state.clip);
    } else {
      rasterizer_.addPath(layer.path, matrix);
      rasterizer_.fill(target, color, shape.fillRule, state.antialias, state.clip);
    }
  }
  rasterizer_.setMask(nullptr, 0);
}

}  // namespace player
