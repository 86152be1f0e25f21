/*
 * Turns a movie's bytes into something that plays. Loading parses the tags, fills the character
 * library, builds the main timeline and starts the display tree on both, and only then decides
 * whether a script host is needed, since the host is built on the tree, the library and the stage
 * size. After that, advancing moves the tree one frame and runs the scripts, while the drawing
 * calls pass the tree's root to the renderer. A failed load ends in the constructor, which records
 * the error and swaps in an empty movie, so the other methods still have a library, timeline and
 * tree to work on.
 */
#include "player/player.h"

#include <algorithm>
#include <new>

#include "swf/error.h"

namespace player {

Player::Player(std::vector<std::uint8_t> fileBytes, const ImageDecoder* imageDecoder,
               const DeviceFonts* deviceFonts, ScriptClock clock)
    : clock_(std::move(clock)) {
  try {
    load(fileBytes, imageDecoder, deviceFonts);
    ok_ = true;
  } catch (const swf::ReadError& e) {
    error_ = e.what();
  } catch (const std::bad_alloc&) {
    error_ = "not enough memory to read the movie";
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (!ok_) {
    warning_.clear();
    movie_ = {};
    library_ = std::make_unique<Library>();
    mainTimeline_ = std::make_unique<Timeline>(timelineOf({}));
    tree_ = std::make_unique<DisplayTree>();
    // Events are kept for a script host; the paths that end without one turn them off.
    tree_->keepEvents(false);
    tree_->start(*library_, *mainTimeline_);
    scripts_.reset();
  }
}

namespace {

// Reads tag after tag up to the first that cannot be read, for a movie that is
// damaged part-way. Throws again (the first error) when nothing drawable came before it.
swf::Movie readUpToDamage(const std::vector<std::uint8_t>& fileBytes, const std::string& firstError,
                          std::string& warning) {
  // Not guarded: an error in decoding the file itself passes through load to the constructor, and
  // the movie counts as unreadable.
  swf::DecodedFile decoded = swf::decodeFile(fileBytes);
  swf::Movie movie;
  movie.header = decoded.header;
  const std::vector<std::uint8_t>& data = decoded.bytes;
  std::size_t position = decoded.tagsOffset, tagCount = 0, shapeRecords = 0, shapeStyles = 0;
  bool drawable = false;
  while (position + 2 <= data.size() && movie.tags.size() < swf::kMaxTags) {
    swf::Tag tag;
    tag.offset = position;
    // Two little-endian bytes hold the code in the upper ten bits and the length in the lower six:
    // 43 02 (hex) reads as 0x0243, code 9 with 3 bytes of body.
    unsigned codeAndLength = data[position] | (data[position + 1] << 8);
    tag.code = static_cast<std::uint16_t>(codeAndLength >> 6);
    tag.length = codeAndLength & 0x3F;
    std::size_t bodyStart = position + 2;
    // A length of 63 means that the real one follows in four more bytes: 2C 01 00 00 (hex) gives
    // 300. The top byte is widened before its shift, as 0x80 or more would not fit a signed int.
    if (tag.length == 0x3F) {
      if (bodyStart + 4 > data.size()) break;
      tag.length = data[bodyStart] | (data[bodyStart + 1] << 8) | (data[bodyStart + 2] << 16) |
                   (std::size_t{data[bodyStart + 3]} << 24);
      bodyStart += 4;
    }
    // Compared with the bytes left, not by adding to bodyStart, so that a huge length cannot wrap.
    // The checks above keep bodyStart within the data.
    if (tag.length > data.size() - bodyStart) break;
    std::span<const std::uint8_t> body(data.data() + bodyStart, tag.length);
    try {
      tag.body = swf::readTagBody(tag.code, body, bodyStart, &tagCount);
    } catch (const swf::ReadError&) {
      break;
    }
    // Records and styles are summed over the whole walk, not per shape. The shape that takes a
    // total past its limit is dropped with everything after it.
    if (auto* shape = std::get_if<swf::DefineShape>(&tag.body)) {
      shapeRecords += shape->shape.records.size();
      if (shapeRecords > swf::kMaxShapeRecords) break;
      shapeStyles += swf::styleCount(shape->shape);
      if (shapeStyles > swf::kMaxShapeStyles) break;
    } else if (auto* morph = std::get_if<swf::DefineMorphShape>(&tag.body)) {
      shapeRecords += morph->startEdges.size() + morph->endEdges.size();
      shapeStyles += morph->fills.size() + morph->lines.size();
      if (shapeRecords > swf::kMaxShapeRecords || shapeStyles > swf::kMaxShapeStyles) break;
    }
    if (std::holds_alternative<swf::UnknownTag>(tag.body)) tag.raw.assign(body.begin(), body.end());
    drawable |= std::holds_alternative<swf::ShowFrame>(tag.body) ||
                std::holds_alternative<swf::DefineShape>(tag.body) ||
                std::holds_alternative<swf::DefineSprite>(tag.body);
    // Steps by the declared length, however much of the body the reader used.
    position = bodyStart + tag.length;
    bool end = tag.code == swf::tag_code::End;
    movie.tags.push_back(std::move(tag));
    if (end) break;
  }
  if (!drawable) throw swf::ReadError(firstError);
  warning = firstError + "; the rest of the movie was skipped";
  return movie;
}

}  // namespace

void Player::load(const std::vector<std::uint8_t>& fileBytes, const ImageDecoder* imageDecoder,
                  const DeviceFonts* deviceFonts) {
  try {
    movie_ = swf::readMovie(fileBytes);
  } catch (const swf::ReadError& e) {
    movie_ = readUpToDamage(fileBytes, e.what(), warning_);
  }
  const swf::Header& header = movie_.header;
  stage_ = header.frameSize;
  double rate = header.frameRate();
  // A header rate of 0.5 becomes 1 and 200 becomes 120, but 0 gives 12 instead of being clamped to
  // 1.
  frameRate_ = rate <= 0 ? 12.0 : std::clamp(rate, 1.0, 120.0);

  library_->setImageDecoder(imageDecoder);
  library_->setDeviceFonts(deviceFonts);
  bool haveBackground = false;
  for (const swf::Tag& tag : movie_.tags) {
    library_->define(tag);
    if (auto* color = std::get_if<swf::SetBackgroundColor>(&tag.body)) {
      // The first background tag wins; later ones are ignored. Red 255, green 128, blue 0 packs to
      // 0xFF8000.
      if (!haveBackground)
        background_ = (std::uint32_t{color->color.r} << 16) | (std::uint32_t{color->color.g} << 8) |
                      color->color.b;
      haveBackground = true;
    }
  }
  if (!library_->bitmapWarning().empty())
    warning_ += (warning_.empty() ? "" : "; ") + library_->bitmapWarning();
  *mainTimeline_ = timelineOf(movie_.tags);
  // The playing state points into movie_.tags from here on, so the tags must not be changed or
  // reallocated.
  tree_->start(*library_, *mainTimeline_);
  startScripts();
}

namespace {

// Called with nesting 0, it searches the main tags and two levels of sprites below them, and stops
// at the first script found.
bool hasScripts(const std::vector<swf::Tag>& tags, int nesting) {
  for (const swf::Tag& tag : tags) {
    if (std::holds_alternative<swf::DoAction>(tag.body) || std::holds_alternative<swf::DoInitAction>(tag.body))
      return true;
    if (auto* place = std::get_if<swf::PlaceObject>(&tag.body); place && place->hasClipActions) return true;
    if (auto* sprite = std::get_if<swf::DefineSprite>(&tag.body); sprite && nesting < 2 &&
                                                                    hasScripts(sprite->tags, nesting + 1))
      return true;
  }
  return false;
}

}  // namespace

void Player::startScripts() {
  // The lookup captures the tree's heap address and not this, because a moved player leaves the
  // tree where it is.
  DisplayTree* tree = tree_.get();
  renderer_->setMaskLookup([tree](std::uint64_t handle, const DisplayObject*& object, gfx::Matrix& toStage) {
    toStage = {};
    object = nullptr;
    // Climbs from the mask to the root, putting each parent's matrix on the left: a mask offset by
    // 10 in a clip offset by 100 ends at 110. The first object found is the mask itself. A handle
    // that finds nothing, or a climb past the nesting limit, fails the lookup, and so does the
    // root's own handle.
    for (int guard = 0; handle != DisplayTree::kRootHandle; ++guard) {
      DisplayTree::Found found = tree->find(handle);
      if (!found.object || guard > DisplayTree::kMaxNesting + 2) return false;
      if (!object) object = found.object;
      toStage = toGfx(found.object->matrix) * toStage;
      handle = found.parent->handle;
    }
    return object != nullptr;
  });
  // The file's attributes choose the script machine, from version 9 on; a movie that does not
  // ask for ActionScript 3 there runs its ActionScript 1/2 even when it carries DoABC tags.
  for (const swf::Tag& tag : movie_.tags) {
    if (auto* attributes = std::get_if<swf::FileAttributes>(&tag.body);
        attributes && attributes->actionScript3 && movie_.header.version >= 9)
      actionScript3_ = true;
  }
  if (actionScript3_) {
    scriptOutput_.push_back({ScriptMessage::Kind::Skipped, "ActionScript 3 (the timeline plays without its scripts)"});
    tree_->keepEvents(false);
    return;
  }
  if (!hasScripts(movie_.tags, 0)) {
    tree_->keepEvents(false);
    return;
  }
  // The movie may lower how deeply its calls nest, never raise it past the machine's own cap.
  avm1::Limits limits;
  // With several such tags the smallest limit holds, and a movie asking for 0 gets 1.
  for (const swf::Tag& tag : movie_.tags)
    if (auto* own = std::get_if<swf::ScriptLimits>(&tag.body))
      limits.callDepth = std::min(limits.callDepth, std::max<int>(own->maxRecursionDepth, 1));
  scripts_ = std::make_unique<ScriptHost>(*tree_, *library_, movie_.header.version, stageWidth(),
                                          stageHeight(), frameRate_, limits);
  scripts_->setClock(clock_);
  scripts_->setMovieBytes(movie_.header.fileLength);
  // The first frame's scripts run while the player is being constructed, so output can be waiting
  // before the first advance.
  runScripts();
}

// An exception becomes a message and goes no further. The host stays, so the next advance runs it
// again.
void Player::runScripts() {
  if (!scripts_) return;
  try {
    scripts_->runFrame();
  } catch (const std::bad_alloc&) {
    scriptOutput_.push_back({ScriptMessage::Kind::Abandoned, "not enough memory"});
  } catch (const std::exception& e) {
    scriptOutput_.push_back({ScriptMessage::Kind::Abandoned, e.what()});
  }
  // Taken even if the lines are then dropped. The limit is tested before inserting, so 99,999
  // stored lines and 500 new ones make 100,499; later lines are lost until takeScriptOutput
  // empties the store.
  std::vector<ScriptMessage> lines = scripts_->takeOutput();
  // A movie that never has its output read must not grow it without end.
  if (scriptOutput_.size() < 100000) scriptOutput_.insert(scriptOutput_.end(), lines.begin(), lines.end());
}

std::vector<ScriptMessage> Player::takeScriptOutput() { return std::exchange(scriptOutput_, {}); }

void Player::setScriptClock(ScriptClock clock) {
  clock_ = std::move(clock);
  if (scripts_) scripts_->setClock(clock_);
}

void Player::setScreenSize(int width, int height) {
  // Unlike the clock, the size is not remembered: without a host the call does nothing.
  if (scripts_) scripts_->setScreenSize(width, height);
}

bool Player::ok() const { return ok_; }
const std::string& Player::error() const { return error_; }
const std::string& Player::warning() const { return warning_; }

int Player::stageWidth() const {
  // Widened first, as the difference of two extreme coordinates can overflow 32 bits. 11,019 twips
  // give 550 pixels, and an empty or inverted stage gives 1.
  std::int64_t twips = static_cast<std::int64_t>(stage_.xMax) - stage_.xMin;
  return static_cast<int>(std::clamp<std::int64_t>(twips / 20, 1, kMaxStageSize));
}

int Player::stageHeight() const {
  std::int64_t twips = static_cast<std::int64_t>(stage_.yMax) - stage_.yMin;
  return static_cast<int>(std::clamp<std::int64_t>(twips / 20, 1, kMaxStageSize));
}

double Player::frameRate() const { return frameRate_; }
int Player::frameCount() const { return mainTimeline_->frameCount(); }
int Player::currentFrame() const { return tree_->root().frame; }
std::uint32_t Player::movieBackground() const { return background_; }

void Player::advance() {
  tree_->advance();
  runScripts();
}

void Player::render(gfx::Bitmap& target, const RenderOptions& options) const {
  render(target, options, {0, 0, target.width, target.height});
}

void Player::render(gfx::Bitmap& target, const RenderOptions& options, gfx::IntRect region) const {
  render(target, options, std::vector<gfx::IntRect>{region});
}

void Player::render(gfx::Bitmap& target, const RenderOptions& options,
                    const std::vector<gfx::IntRect>& regions) const {
  // The other overloads end here. Although const, this changes the renderer's caches and perhaps
  // warning_, so calls on one player must not overlap.
  renderer_->setRootDrawing(tree_->root().drawing, tree_->root().drawingSerial);
  renderer_->render(target, *library_, tree_->root().children, stage_, options, regions);
  if (!renderWarned_ && !renderer_->warning().empty()) {
    renderWarned_ = true;
    warning_ += (warning_.empty() ? "" : "; ") + renderer_->warning();
  }
}

gfx::IntRect Player::changedRegion(int targetWidth, int targetHeight,
                                   const RenderOptions& options) const {
  gfx::IntRect region{};
  for (const gfx::IntRect& part : changedParts(targetWidth, targetHeight, options)) {
    // The first part replaces the empty region outright; united with it, a lone part from 50,50 to
    // 60,60 would stretch back to 0,0.
    if (region.x1 <= region.x0 || region.y1 <= region.y0) {
      region = part;
    } else {
      region = {std::min(region.x0, part.x0), std::min(region.y0, part.y0), std::max(region.x1, part.x1),
                std::max(region.y1, part.y1)};
    }
  }
  return region;
}

std::vector<gfx::IntRect> Player::changedParts(int targetWidth, int targetHeight,
                                               const RenderOptions& options) const {
  // Set as in render, since the comparison with the last picture includes the root's drawing: a
  // stale one would hide what scripts have drawn since.
  renderer_->setRootDrawing(tree_->root().drawing, tree_->root().drawingSerial);
  // Masks that scripts set are not followed by the change tracking: all may change.
  if (scripts_ && scripts_->usesMasks()) {
    if (targetWidth <= 0 || targetHeight <= 0) return {};
    return {{0, 0, targetWidth, targetHeight}};
  }
  return renderer_->changedParts(targetWidth, targetHeight, *library_, tree_->root().children, stage_, options);
}

}  // namespace player
