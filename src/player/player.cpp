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
    movie_ = {};
    frames_.clear();
    shapes_.clear();
    displayList_.clear();
    frames_.emplace_back();
  }
}

void Player::load(const std::vector<std::uint8_t>& fileBytes) {
  movie_ = swf::readMovie(fileBytes);
  const swf::Header& header = movie_.header;
  stage_ = header.frameSize;
  double rate = header.frameRate();
  frameRate_ = rate <= 0 ? 12.0 : std::clamp(rate, 1.0, 120.0);

  bool haveBackground = false;
  std::vector<const swf::Tag*> pending;
  for (const swf::Tag& tag : movie_.tags) {
    if (auto* shape = std::get_if<swf::DefineShape>(&tag.body)) {
      // The first definition of an id wins, as later ones would be an authoring error.
      shapes_.try_emplace(shape->id, buildShape(*shape));
    } else if (auto* color = std::get_if<swf::SetBackgroundColor>(&tag.body)) {
      if (!haveBackground)
        background_ = (std::uint32_t{color->color.r} << 16) | (std::uint32_t{color->color.g} << 8) | color->color.b;
      haveBackground = true;
    } else if (std::holds_alternative<swf::PlaceObject>(tag.body) ||
               std::holds_alternative<swf::RemoveObject>(tag.body)) {
      pending.push_back(&tag);
    } else if (std::holds_alternative<swf::ShowFrame>(tag.body)) {
      frames_.push_back(std::move(pending));
      pending.clear();
    }
  }
  // Display changes after the last ShowFrame still make a frame of their own.
  if (!pending.empty() || frames_.empty()) frames_.push_back(std::move(pending));
  applyFrame(1);
}

bool Player::ok() const { return ok_; }
const std::string& Player::error() const { return error_; }

int Player::stageWidth() const {
  std::int64_t twips = static_cast<std::int64_t>(stage_.xMax) - stage_.xMin;
  return static_cast<int>(std::clamp<std::int64_t>(twips / 20, 1, 1 << 20));
}

int Player::stageHeight() const {
  std::int64_t twips = static_cast<std::int64_t>(stage_.yMax) - stage_.yMin;
  return static_cast<int>(std::clamp<std::int64_t>(twips / 20, 1, 1 << 20));
}

double Player::frameRate() const { return frameRate_; }
int Player::frameCount() const { return static_cast<int>(frames_.size()); }
int Player::currentFrame() const { return currentFrame_; }
std::uint32_t Player::movieBackground() const { return background_; }

void Player::advance() {
  if (currentFrame_ >= frameCount()) {
    displayList_.clear();
    applyFrame(1);
  } else {
    applyFrame(currentFrame_ + 1);
  }
}

void Player::applyFrame(int frame) {
  currentFrame_ = frame;
  for (const swf::Tag* tag : frames_[frame - 1]) {
    if (auto* place = std::get_if<swf::PlaceObject>(&tag->body)) {
      auto existing = displayList_.find(place->depth);
      // A move that names a character where nothing stands places it anew.
      if (place->version == 1 || !place->move || (existing == displayList_.end() && place->characterId)) {
        // A new placement; without a character there is nothing to place.
        if (!place->characterId) continue;
        DisplayObject object;
        object.characterId = *place->characterId;
        if (place->matrix) object.matrix = *place->matrix;
        if (place->colorTransform) object.colorTransform = *place->colorTransform;
        displayList_[place->depth] = object;
      } else {
        if (existing == displayList_.end()) continue;  // nothing there to move
        DisplayObject& object = existing->second;
        if (place->characterId) object.characterId = *place->characterId;
        if (place->matrix) object.matrix = *place->matrix;
        if (place->colorTransform) object.colorTransform = *place->colorTransform;
      }
    } else if (auto* remove = std::get_if<swf::RemoveObject>(&tag->body)) {
      displayList_.erase(remove->depth);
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

  for (const auto& [depth, object] : displayList_) {
    auto shape = shapes_.find(object.characterId);
    if (shape == shapes_.end()) continue;
    gfx::Matrix matrix = view * toGfx(object.matrix);
    gfx::ColorTransform colors = toGfx(object.colorTransform);
    for (const ShapeLayer& layer : shape->second.layers) {
      gfx::Color color = colors.apply(layer.color);
      if (color.a == 0 && !layer.gradient) continue;
      if (layer.stroke) {
        // Hairlines (width 0) and thin lines stay one pixel wide at any scale.
        double width = std::max(1.0, layer.width * matrix.meanScale());
        gfx::addStroke(rasterizer_, layer.path, matrix, width);
        rasterizer_.fill(target, color, gfx::FillRule::NonZero, options.antialias, clip);
      } else if (layer.gradient) {
        gfx::Gradient gradient;
        if (!makeGradient(*layer.gradient, matrix, colors, gradient)) continue;
        rasterizer_.addPath(layer.path, matrix);
        rasterizer_.fill(target, gradient, shape->second.fillRule, options.antialias, clip);
      } else {
        rasterizer_.addPath(layer.path, matrix);
        rasterizer_.fill(target, color, shape->second.fillRule, options.antialias, clip);
      }
    }
  }
}

}  // namespace player
