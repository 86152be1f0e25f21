#include "player/player.h"

#include <algorithm>
#include <new>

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
    library_ = std::make_unique<Library>();
    mainTimeline_ = std::make_unique<Timeline>(timelineOf({}));
    tree_ = {};
    tree_.start(*library_, *mainTimeline_);
  }
}

void Player::load(const std::vector<std::uint8_t>& fileBytes) {
  movie_ = swf::readMovie(fileBytes);
  const swf::Header& header = movie_.header;
  stage_ = header.frameSize;
  double rate = header.frameRate();
  frameRate_ = rate <= 0 ? 12.0 : std::clamp(rate, 1.0, 120.0);

  bool haveBackground = false;
  for (const swf::Tag& tag : movie_.tags) {
    library_->define(tag);
    if (auto* color = std::get_if<swf::SetBackgroundColor>(&tag.body)) {
      if (!haveBackground)
        background_ = (std::uint32_t{color->color.r} << 16) | (std::uint32_t{color->color.g} << 8) |
                      color->color.b;
      haveBackground = true;
    }
  }
  *mainTimeline_ = timelineOf(movie_.tags);
  tree_.start(*library_, *mainTimeline_);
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
int Player::frameCount() const { return mainTimeline_->frameCount(); }
int Player::currentFrame() const { return tree_.root().frame; }
std::uint32_t Player::movieBackground() const { return background_; }

void Player::advance() { tree_.advance(); }

void Player::render(gfx::Bitmap& target, const RenderOptions& options) const {
  render(target, options, {0, 0, target.width, target.height});
}

void Player::render(gfx::Bitmap& target, const RenderOptions& options, gfx::IntRect region) const {
  renderer_->render(target, *library_, tree_.root().children, stage_, options, region);
}

gfx::IntRect Player::changedRegion(int targetWidth, int targetHeight,
                                   const RenderOptions& options) const {
  return renderer_->changedRegion(targetWidth, targetHeight, *library_, tree_.root().children,
                                  stage_, options);
}

}  // namespace player
