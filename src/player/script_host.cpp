/*
 * Carries out on the display tree what scripts ask of it: reading and setting properties, moving
 * timelines, placing and removing clips, measuring, text, masks and drawing. Scripts name objects
 * by handle, and a handle is looked up again after a step that may have removed its object.
 * runFrame drives the work: events from the tree are sorted into three queues and run through the
 * script machine, then the timers, and last the bound text fields and recorded drawings are turned
 * into shapes. Records kept by handle, such as field texts and drawings, last until
 * settleDepartures drops them after the object's unload handlers.
 */
#include "player/script_host.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "swf/error.h"

namespace player {

using avm1::DisplayHandle;
using avm1::DisplayProperty;
using avm1::Value;

namespace {

// Positions and boxes in the tree are in twips, twenty to a pixel, while scripts give and read
// pixels; values are converted where they cross over.
constexpr double kTwips = 20.0;
// Depths scripts may use: below 0 are the timeline's, above this nothing goes.
constexpr int kLowestDepth = -kScriptDepthOffset;
// keyOf clamps to this depth, while attach refuses it and whatever lies above.
constexpr int kHighestDepth = 2130690045;
// Objects above this depth stay when removed.
constexpr int kHighestRemovableDepth = 2130690031;
// 1,048,576 commands, shared by the drawings of the whole movie and not granted to each clip.
constexpr std::size_t kMaxDrawCommands = 1u << 20;

// Folds ASCII letters alone, so the bytes of multi-byte characters pass unchanged and the result
// does not depend on the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool sameName(std::string_view a, std::string_view b, bool caseSensitive) {
  return caseSensitive ? a == b : lower(a) == lower(b);
}

// Scale, rotation and mirroring as scripts see a matrix.
struct Parts {
  double xScale, yScale, rotation;  // percent, percent, degrees
};

// Takes the lengths of the matrix's two axes as scales and the angle of the x axis as rotation.
// The x scale never comes out negative: a matrix with scaleX -1 and scaleY 1 reads as 100, -100
// and 180 degrees, which setParts turns back into the same matrix.
Parts partsOf(const swf::Matrix& m) {
  double xScale = std::hypot(m.scaleX, m.rotateSkew0);
  double yScale = std::hypot(m.rotateSkew1, m.scaleY);
  // A negative determinant means the matrix mirrors; the sign is put on the y scale by convention,
  // whichever axis was flipped.
  if (m.scaleX * m.scaleY - m.rotateSkew0 * m.rotateSkew1 < 0) yScale = -yScale;
  double rotation = std::atan2(m.rotateSkew0, m.scaleX) * 180 / std::numbers::pi;
  return {xScale * 100, yScale * 100, rotation};
}

// Builds both axes from the one angle, so they come out at right angles. With 200, 100 and 90
// degrees, scaleX and scaleY become about 0, rotateSkew0 becomes 2 and rotateSkew1 becomes -1. The
// translation is not touched.
void setParts(swf::Matrix& m, const Parts& parts) {
  double radians = parts.rotation * std::numbers::pi / 180;
  double c = std::cos(radians), s = std::sin(radians);
  double x = parts.xScale / 100, y = parts.yScale / 100;
  m.scaleX = x * c;
  m.rotateSkew0 = x * s;
  m.rotateSkew1 = -y * s;
  m.scaleY = y * c;
}

// The translation stays in twips, so points put through the result must be in twips too.
gfx::Matrix toMatrix(const swf::Matrix& m) {
  return {m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, static_cast<double>(m.translateX),
          static_cast<double>(m.translateY)};
}

// The order is left, top, right, bottom. The first point sets all four values, so callers may pass
// an uninitialised array as long as any starts false.
void unite(double out[4], bool& any, double x, double y) {
  if (!any) {
    out[0] = out[2] = x;
    out[1] = out[3] = y;
    any = true;
    return;
  }
  out[0] = std::min(out[0], x);
  out[1] = std::min(out[1], y);
  out[2] = std::max(out[2], x);
  out[3] = std::max(out[3], y);
}

// The rectangle's corners through the matrix, united into out.
void uniteTransformed(double out[4], bool& any, const double box[4], const gfx::Matrix& m) {
  // Bit 0 of the counter picks right over left and bit 1 picks bottom over top, which gives the
  // four corners. All are needed because under rotation any of them may become the outermost.
  for (int corner = 0; corner < 4; ++corner) {
    gfx::Point p = m.apply({box[corner & 1 ? 2 : 0], box[corner & 2 ? 3 : 1]});
    unite(out, any, p.x, p.y);
  }
}

// Rounds to the nearest twip: 10.03 pixels are 200.6 twips and become 201.
std::int32_t twips(double pixels) {
  double t = std::round(pixels * kTwips);
  // NaN and infinity must be caught before the cast, since converting them to an integer is
  // undefined; the clamp below does the same for finite values out of range.
  if (!std::isfinite(t)) return 0;
  return static_cast<std::int32_t>(std::clamp(t, -2147483647.0, 2147483647.0));
}

}  // namespace

// What a script drew into a sprite, replayed into a shape when the frame ends.
struct ScriptHost::Drawing {
  // Everything drawn since the last clear. A replay starts from the first command again, so the
  // list is kept after the shape is made.
  std::vector<avm1::DrawCommand> commands;
  // Set by draw and reset by finishDrawings, so a clip that drew nothing new is not replayed.
  bool changed = false;
};

// A frame rate that is not above zero becomes 12, because timer divides by it. The machine is
// handed this host while the host is still being built.
ScriptHost::ScriptHost(DisplayTree& tree, const Library& library, int swfVersion, double stageWidth,
                       double stageHeight, double frameRate, avm1::Limits limits)
    : tree_(tree),
      library_(library),
      stageWidth_(stageWidth),
      stageHeight_(stageHeight),
      screenWidth_(stageWidth),
      screenHeight_(stageHeight),
      frameRate_(frameRate > 0 ? frameRate : 12),
      machine_(*this, swfVersion, limits) {
  tree_.setUnloadHook([this](const DisplayObject& object) { return hasUnloadHandler(object); });
}

// The hook captures this host, and the tree is only referenced here and can outlive it, so the
// hook must be taken out first.
ScriptHost::~ScriptHost() { tree_.setUnloadHook({}); }

// --- finding objects

DisplayObject* ScriptHost::objectOf(DisplayHandle handle) { return tree_.find(handle).object; }
Clip* ScriptHost::clipOf(DisplayHandle handle) { return tree_.find(handle).clip; }

// Turns a script's depth into the tree's key, which starts at 0 for the lowest depth. Clamping
// comes before the offset is added, so an extreme depth cannot overflow the sum.
std::int32_t ScriptHost::keyOf(int depth) {
  return static_cast<std::int32_t>(std::clamp(depth, kLowestDepth, kHighestDepth)) + kScriptDepthOffset;
}

DisplayHandle ScriptHost::parent(DisplayHandle object) {
  DisplayTree::Found found = tree_.find(object);
  return found.parent ? found.parent->handle : avm1::kNoDisplayObject;
}

DisplayHandle ScriptHost::child(DisplayHandle parent, std::string_view name, bool caseSensitive) {
  Clip* clip = clipOf(parent);
  // Without the check for an empty name, an unnamed child would match it.
  if (!clip || name.empty()) return avm1::kNoDisplayObject;
  // The lowest depth wins when two share a name.
  for (const auto& [depth, object] : clip->children)
    if (sameName(object.name, name, caseSensitive)) return object.handle;
  return avm1::kNoDisplayObject;
}

std::vector<DisplayHandle> ScriptHost::children(DisplayHandle parent) {
  std::vector<DisplayHandle> out;
  if (Clip* clip = clipOf(parent))
    for (const auto& [depth, object] : clip->children) out.push_back(object.handle);
  return out;
}

// Buttons also hold a clip, so the character decides between the two. A clip without an object, as
// the root is, counts as a movie clip.
avm1::DisplayKind ScriptHost::kind(DisplayHandle handle) {
  DisplayTree::Found found = tree_.find(handle);
  if (found.clip) {
    if (found.object && library_.button(found.object->characterId)) return avm1::DisplayKind::Button;
    return avm1::DisplayKind::MovieClip;
  }
  if (found.object && library_.editText(found.object->characterId)) return avm1::DisplayKind::TextField;
  return avm1::DisplayKind::Other;
}

// --- properties

bool ScriptHost::localBounds(const DisplayObject& object, double out[4], int nesting) const {
  // Gathers the box in the object's own coordinates, in twips. When the result is false nothing
  // was written to out, so callers must test it before reading the box.
  bool any = false;
  auto addRect = [&](const swf::Rect& r) {
    double box[4] = {static_cast<double>(r.xMin), static_cast<double>(r.yMin), static_cast<double>(r.xMax),
                     static_cast<double>(r.yMax)};
    uniteTransformed(out, any, box, gfx::Matrix{});
  };
  if (object.drawing && !object.drawing->layers.empty()) addRect(object.drawing->bounds);
  if (object.clip) {
    // Stops the recursion at the tree's nesting limit; children below it do not add to the box.
    if (nesting > DisplayTree::kMaxNesting) return any;
    for (const auto& [depth, child] : object.clip->children) {
      // A child with a clip depth is a mask for its neighbours and is not itself shown, so it does
      // not count towards the size.
      if (child.clipDepth) continue;
      double box[4];
      // The child's box is transformed, not its outline, so a rotated child can give a larger box
      // than its drawing fills.
      if (localBounds(child, box, nesting + 1)) uniteTransformed(out, any, box, toMatrix(child.matrix));
    }
  } else if (!object.drawing) {
    if (const Character* character = library_.find(object.characterId)) {
      if (const auto* shape = std::get_if<ShapeCharacter>(character)) {
        addRect(shape->bounds);
      } else if (const auto* morph = std::get_if<MorphCharacter>(character); morph && morph->definition) {
        // Both end shapes are united, so the box does not change with the morph's ratio.
        addRect(morph->definition->startBounds);
        addRect(morph->definition->endBounds);
      }
    }
  } else if (object.drawing->layers.empty()) {
    // A field whose current drawing has no layers, as when its text is empty, still takes up the
    // rectangle of its definition.
    if (const swf::DefineEditText* field = library_.editText(object.characterId)) addRect(field->bounds);
  }
  return any;
}

// Walks from the object up to the root, putting each parent's matrix on the left. For a child at x
// 100 in a parent scaled by 2 and placed at x 50, the child's origin lands at 2 * 100 + 50 = 250.
// The root itself gives the identity.
bool ScriptHost::globalMatrix(DisplayHandle handle, gfx::Matrix& out) {
  out = {};
  for (int guard = 0; handle != DisplayTree::kRootHandle; ++guard) {
    DisplayTree::Found found = tree_.find(handle);
    // Fails when a handle on the way is not found, and the guard ends a chain of parents longer
    // than the tree may nest. What out holds is then only part of the product, so callers drop it.
    if (!found.object || guard > DisplayTree::kMaxNesting + 2) return false;
    out = toMatrix(found.object->matrix) * out;
    handle = found.parent->handle;
  }
  return true;
}

// A handle that finds nothing gives an empty value. The root has a clip but no object, so it
// answers with defaults: place 0, scale and alpha 100, visible, and the stage's size as its own.
Value ScriptHost::getProperty(DisplayHandle handle, DisplayProperty property) {
  DisplayTree::Found found = tree_.find(handle);
  if (!found.clip && !found.object) return Value();
  const DisplayObject* object = found.object;
  swf::Matrix matrix = object ? object->matrix : swf::Matrix{};
  switch (property) {
    case DisplayProperty::X: return Value(matrix.translateX / kTwips);
    case DisplayProperty::Y: return Value(matrix.translateY / kTwips);
    case DisplayProperty::XScale: return Value(partsOf(matrix).xScale);
    case DisplayProperty::YScale: return Value(partsOf(matrix).yScale);
    case DisplayProperty::Rotation: return Value(partsOf(matrix).rotation);
    // An object without a clip answers as a timeline of one frame, here and for the frame counts
    // below.
    case DisplayProperty::CurrentFrame: return Value(static_cast<double>(found.clip ? found.clip->frame : 1));
    case DisplayProperty::TotalFrames:
    case DisplayProperty::FramesLoaded:
      return Value(static_cast<double>(found.clip && found.clip->timeline ? found.clip->timeline->frameCount() : 1));
    case DisplayProperty::Alpha:
      // Multipliers are in 1/256: 256 reads as 100 percent and 128 as 50.
      return Value(object ? object->colorTransform.mult[3] * 100.0 / 256.0 : 100.0);
    case DisplayProperty::Visible: return Value(object ? object->visible : true);
    case DisplayProperty::Width:
    case DisplayProperty::Height: {
      if (!object) {
        return Value(property == DisplayProperty::Width ? stageWidth_ : stageHeight_);
      }
      double box[4], parentBox[4];
      bool any = false;
      // The size is measured in the parent's space, so scale and rotation count: a box of 100 by
      // 50 pixels turned by 90 degrees reads as 50 wide.
      if (localBounds(*object, box, 0)) uniteTransformed(parentBox, any, box, toMatrix(matrix));
      if (!any) return Value(0.0);
      double size = property == DisplayProperty::Width ? parentBox[2] - parentBox[0] : parentBox[3] - parentBox[1];
      // Rounding to whole twips first hides the small errors of the matrix arithmetic: 2000.0001
      // twips read as exactly 100 pixels.
      return Value(std::round(size) / kTwips);
    }
    case DisplayProperty::Name: return Value(object ? object->name : std::string());
    case DisplayProperty::Target: return Value(machine_.targetPath(handle, true));
    case DisplayProperty::DropTarget:
    case DisplayProperty::Url: return Value(std::string());
    case DisplayProperty::HighQuality: return Value(1.0);
    case DisplayProperty::FocusRect: return Value(true);
    case DisplayProperty::SoundBufTime: return Value(5.0);
    case DisplayProperty::Quality: return Value(std::string("HIGH"));
    case DisplayProperty::XMouse:
    case DisplayProperty::YMouse: return Value(0.0);
  }
  return Value();
}

// Takes the value as it is typed, without converting it: a string given for a numeric property
// leaves finite false and changes nothing.
void ScriptHost::setProperty(DisplayHandle handle, DisplayProperty property, const Value& value) {
  DisplayObject* object = objectOf(handle);
  if (!object) return;  // the root keeps its place
  double number = value.isNumber() ? value.number() : 0;
  bool finite = value.isNumber() && std::isfinite(number);
  swf::Matrix& m = object->matrix;
  // Each accepted change of place, scale, rotation or size ends here, which marks the matrix as
  // set by a script and tells the tree that something changed.
  auto moved = [&] {
    object->scriptMatrix = true;
    tree_.touch();
  };
  switch (property) {
    case DisplayProperty::X:
      if (finite) m.translateX = twips(number), moved();
      break;
    case DisplayProperty::Y:
      if (finite) m.translateY = twips(number), moved();
      break;
    case DisplayProperty::XScale:
    case DisplayProperty::YScale:
    case DisplayProperty::Rotation: {
      if (!finite) break;
      // Taking the matrix apart and building it anew lets one part change while the other two keep
      // their values.
      Parts parts = partsOf(m);
      if (property == DisplayProperty::XScale) parts.xScale = number;
      if (property == DisplayProperty::YScale) parts.yScale = number;
      // The remainder keeps the sign: 450 becomes 90 and -450 becomes -90.
      if (property == DisplayProperty::Rotation) parts.rotation = std::fmod(number, 360.0);
      setParts(m, parts);
      moved();
      break;
    }
    case DisplayProperty::Width:
    case DisplayProperty::Height: {
      if (!finite || number < 0) break;
      double box[4], parentBox[4];
      bool any = false;
      if (!localBounds(*object, box, 0)) break;
      uniteTransformed(parentBox, any, box, toMatrix(m));
      bool width = property == DisplayProperty::Width;
      double now = width ? parentBox[2] - parentBox[0] : parentBox[3] - parentBox[1];
      // The size in the object's own space, before its matrix. Setting 50 pixels on something 2000
      // twips wide gives 50 * 20 / 2000 * 100, a scale of 50 percent.
      double local = width ? box[2] - box[0] : box[3] - box[1];
      // A box without extent cannot be scaled to a size, and dividing by it would give an infinite
      // scale.
      if (local <= 0) break;
      Parts parts = partsOf(m);
      double scale = number * kTwips / local * 100;
      (void)now;
      (width ? parts.xScale : parts.yScale) = scale;
      setParts(m, parts);
      moved();
      break;
    }
    case DisplayProperty::Alpha:
      if (finite) {
        // 100 percent becomes 256 and 50 becomes 128. The clamp keeps the cast within 16 bits.
        object->colorTransform.mult[3] =
            static_cast<std::int16_t>(std::clamp(std::round(number * 2.56), -32768.0, 32767.0));
        object->scriptColor = true;
        tree_.touch();
      }
      break;
    case DisplayProperty::Visible:
      // Numbers other than 0 show the object. A value that is neither boolean nor number leaves
      // number at 0 and so hides it.
      object->visible = value.isBoolean() ? value.boolean() : number != 0;
      object->effects += 1;
      tree_.touch();
      break;
    case DisplayProperty::Name: object->name = value.isString() ? value.text() : std::string(); break;
    default: break;  // read-only here, or the quality of the whole movie
  }
}

// --- timelines

void ScriptHost::gotoFrame(DisplayHandle handle, std::uint32_t frame, bool play) {
  // Scripts count these frames from 0 and the tree from 1, hence the added one when the jump is
  // made.
  Clip* clip = clipOf(handle);
  if (!clip || !clip->timeline) return;
  // A frame past the last goes nowhere.
  if (frame < static_cast<std::uint32_t>(clip->timeline->frameCount())) tree_.gotoFrame(*clip, static_cast<int>(frame) + 1);
  // The jump may change the tree, so the clip is looked up again instead of using the old pointer.
  // The playing state is set even when the frame was out of range and no jump was made.
  if ((clip = clipOf(handle))) clip->playing = play;
}

bool ScriptHost::gotoLabel(DisplayHandle handle, std::string_view label, bool play) {
  Clip* clip = clipOf(handle);
  if (!clip || !clip->timeline) return false;
  const auto& labels = clip->timeline->labels;
  // The exact spelling is tried first, so where labels differ only in case the right one wins; the
  // slower search ignoring case is the fallback. An unknown label leaves both the frame and the
  // playing state as they were.
  auto it = labels.find(std::string(label));
  if (it == labels.end())
    it = std::find_if(labels.begin(), labels.end(),
                      [&](const auto& entry) { return sameName(entry.first, label, false); });
  if (it == labels.end()) return false;
  tree_.gotoFrame(*clip, it->second);
  if ((clip = clipOf(handle))) clip->playing = play;
  return true;
}

void ScriptHost::play(DisplayHandle handle) {
  if (Clip* clip = clipOf(handle)) clip->playing = true;
}

void ScriptHost::stop(DisplayHandle handle) {
  if (Clip* clip = clipOf(handle)) clip->playing = false;
}

// Stops the clip even on its last frame, where there is nowhere to go.
void ScriptHost::nextFrame(DisplayHandle handle) {
  if (Clip* clip = clipOf(handle)) {
    if (clip->timeline && clip->frame < clip->timeline->frameCount()) tree_.gotoFrame(*clip, clip->frame + 1);
    clip->playing = false;
  }
}

void ScriptHost::previousFrame(DisplayHandle handle) {
  if (Clip* clip = clipOf(handle)) {
    if (clip->frame > 1) tree_.gotoFrame(*clip, clip->frame - 1);
    clip->playing = false;
  }
}

// Collects the scripts of a frame named by label or number without moving the timeline there;
// running them is left to the caller.
std::vector<std::shared_ptr<const swf::ActionBlock>> ScriptHost::frameActions(DisplayHandle handle,
                                                                              std::string_view frame) {
  std::vector<std::shared_ptr<const swf::ActionBlock>> out;
  Clip* clip = clipOf(handle);
  if (!clip || !clip->timeline) return out;
  const Timeline& timeline = *clip->timeline;
  int number = 0;
  // Labels come before numbers, so a label spelled "5" hides frame 5.
  auto label = std::find_if(timeline.labels.begin(), timeline.labels.end(),
                            [&](const auto& entry) { return sameName(entry.first, frame, false); });
  if (label != timeline.labels.end()) {
    number = label->second;
  } else {
    // At most eight digits, so the largest number is 99999999 and stoi cannot overflow.
    bool digits = !frame.empty() && frame.size() < 9 &&
                  std::all_of(frame.begin(), frame.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) number = std::stoi(std::string(frame));
  }
  // Frames count from 1 and the action lists from 0. A text that is neither label nor number
  // leaves number at 0 and ends here with an empty list.
  if (number < 1 || static_cast<std::size_t>(number) > timeline.actions.size()) return out;
  // A block that could not be decoded is null and is left out.
  for (const swf::DoAction* action : timeline.actions[number - 1])
    if (auto block = decoded(action->actions)) out.push_back(block);
  return out;
}

// --- creating and removing

DisplayHandle ScriptHost::duplicate(DisplayHandle originalHandle, std::string_view name, int depth) {
  DisplayTree::Found found = tree_.find(originalHandle);
  if (!found.object || !found.parent || !found.clip) return avm1::kNoDisplayObject;
  DisplayObject original = *found.object;  // the placement below may replace it
  // A character that is not a sprite of the library, such as a clip made by createEmpty, is placed
  // as character 0 and gets its own id back afterwards.
  bool empty = !library_.sprite(original.characterId);
  DisplayObject* copy = tree_.placeCharacter(*found.parent, keyOf(depth), empty ? 0 : original.characterId);
  if (!copy) return avm1::kNoDisplayObject;
  copy->characterId = original.characterId;
  copy->matrix = original.matrix;
  copy->colorTransform = original.colorTransform;
  copy->ratio = original.ratio;
  copy->blendMode = original.blendMode;
  copy->filters = original.filters;
  copy->visible = original.visible;
  copy->clipActions = original.clipActions;
  copy->scriptMatrix = original.scriptMatrix;
  copy->scriptColor = original.scriptColor;
  // The finished shape is shared between the two until one of them draws again, which replaces its
  // own pointer and not the shape.
  copy->drawing = original.drawing;
  copy->name = std::string(name);
  // The commands are copied, so later drawing in one clip does not show in the other. If the copy
  // would pass the movie's limit, the new clip keeps the finished shape but starts with no
  // commands.
  if (auto it = drawings_.find(originalHandle); it != drawings_.end() &&
                                                 drawCommands_ + it->second->commands.size() <= kMaxDrawCommands) {
    drawings_[copy->handle] = std::make_shared<Drawing>(*it->second);
    drawCommands_ += it->second->commands.size();
  }
  return copy->handle;
}

// The root, a handle that finds nothing and an object already unloading are left alone.
void ScriptHost::remove(DisplayHandle handle) {
  DisplayTree::Found found = tree_.find(handle);
  if (!found.object || !found.parent) return;
  // Only what scripts placed, or moved to a script depth, can be removed.
  if (found.depth < kScriptDepthOffset || found.depth - kScriptDepthOffset > kHighestRemovableDepth ||
      found.object->unloading)
    return;
  tree_.takeOff(*found.parent, found.depth);
}

DisplayHandle ScriptHost::attach(DisplayHandle parentHandle, std::string_view exportName, std::string_view name,
                                 int depth) {
  Clip* parentClip = clipOf(parentHandle);
  std::uint16_t id = library_.exported(std::string(exportName));
  // An id of 0 means nothing is exported under that name. Too high a depth is refused here,
  // whereas one that is too low is clamped by keyOf.
  if (!parentClip || !id || !library_.sprite(id) || depth >= kHighestDepth) return avm1::kNoDisplayObject;
  DisplayObject* object = tree_.placeCharacter(*parentClip, keyOf(depth), id);
  if (!object) return avm1::kNoDisplayObject;
  object->name = std::string(name);
  return object->handle;
}

// Character 0 stands for a clip without a definition. A depth out of range is clamped here, not
// refused as in attach.
DisplayHandle ScriptHost::createEmpty(DisplayHandle parentHandle, std::string_view name, int depth) {
  Clip* parentClip = clipOf(parentHandle);
  if (!parentClip) return avm1::kNoDisplayObject;
  DisplayObject* object = tree_.placeCharacter(*parentClip, keyOf(depth), 0);
  if (!object) return avm1::kNoDisplayObject;
  object->name = std::string(name);
  return object->handle;
}

std::vector<std::string> ScriptHost::exportNames(DisplayHandle handle) {
  DisplayObject* object = objectOf(handle);
  return object ? library_.exportNames(object->characterId) : std::vector<std::string>{};
}

// The reverse of keyOf. A handle without an object, the root included, gives the lowest depth.
int ScriptHost::depth(DisplayHandle handle) {
  DisplayTree::Found found = tree_.find(handle);
  return (found.object ? found.depth : 0) - kScriptDepthOffset;
}

void ScriptHost::swapDepths(DisplayHandle handle, int depth) {
  DisplayTree::Found found = tree_.find(handle);
  if (!found.object || !found.parent) return;
  std::int32_t to = keyOf(depth);
  // Both leave the timeline's hands: its later placements no longer reach them.
  found.object->dynamic = true;
  // The target depth may be empty; then there is no second object to mark.
  auto other = found.parent->children.find(to);
  if (other != found.parent->children.end()) other->second.dynamic = true;
  tree_.swap(*found.parent, found.depth, to);
}

// One above the topmost child, but not below 0: a top child at 7 gives 8, and one at -5 gives 0.
int ScriptHost::nextHighestDepth(DisplayHandle parentHandle) {
  Clip* clip = clipOf(parentHandle);
  if (!clip || clip->children.empty()) return 0;
  return std::max(0, clip->children.rbegin()->first - kScriptDepthOffset + 1);
}

// --- geometry

void ScriptHost::bounds(DisplayHandle handle, DisplayHandle space, double out[4]) {
  // These zeros are the answer when a handle is not found or when the target space cannot be
  // inverted, for example because its scale is 0.
  out[0] = out[1] = out[2] = out[3] = 0;
  DisplayTree::Found found = tree_.find(handle);
  gfx::Matrix toStage, spaceToStage, fromStage;
  if (!globalMatrix(handle, toStage) || !globalMatrix(space, spaceToStage) || !spaceToStage.invert(fromStage))
    return;
  double box[4];
  bool have = false;
  if (found.object) {
    have = localBounds(*found.object, box, 0);
  } else if (found.clip) {
    DisplayObject rootObject;
    // The root has no object of its own, so one is made up for localBounds. The pointer shares no
    // ownership, so the root clip is not deleted when this temporary goes.
    rootObject.clip = std::shared_ptr<Clip>(std::shared_ptr<Clip>{}, found.clip);
    have = localBounds(rootObject, box, 0);
  }
  if (!have) {
    // Nothing drawn: the reference reports the largest possible box turned inside out.
    out[0] = out[1] = 6710886.35;
    out[2] = out[3] = -6710886.35;
    return;
  }
  double result[4];
  bool any = false;
  // Applied from right to left: first from the object to the stage, then from the stage into the
  // asked space. The box is transformed as a whole, so it may be looser than the drawing.
  uniteTransformed(result, any, box, fromStage * toStage);
  for (int i = 0; i < 4; ++i) out[i] = result[i] / kTwips;
}

bool ScriptHost::hitTestPoint(DisplayHandle handle, double x, double y, bool /*shape*/) {
  double box[4];
  bounds(handle, root(), box);
  // Left beyond right is how bounds reports that nothing is drawn, and such an object is not hit.
  // Points on the edge count as inside.
  return box[0] <= box[2] && x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
}

bool ScriptHost::hitTestObject(DisplayHandle handle, DisplayHandle other) {
  double a[4], b[4];
  bounds(handle, root(), a);
  bounds(other, root(), b);
  if (a[0] > a[2] || b[0] > b[2]) return false;
  // The boxes must overlap on both axes. Touching is enough: one ending at x 10 meets one starting
  // at x 10.
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Goes through twips because the matrix's translation is in them. If the handle is not found, x
// and y keep their values.
void ScriptHost::localToGlobal(DisplayHandle handle, double& x, double& y) {
  gfx::Matrix m;
  if (!globalMatrix(handle, m)) return;
  gfx::Point p = m.apply({x * kTwips, y * kTwips});
  x = p.x / kTwips;
  y = p.y / kTwips;
}

void ScriptHost::globalToLocal(DisplayHandle handle, double& x, double& y) {
  gfx::Matrix m, inverse;
  // A clip scaled to 0 has no inverse, and the point is then handed back unchanged.
  if (!globalMatrix(handle, m) || !m.invert(inverse)) return;
  gfx::Point p = inverse.apply({x * kTwips, y * kTwips});
  x = p.x / kTwips;
  y = p.y / kTwips;
}

// --- colour

avm1::ColorTransform ScriptHost::colorTransform(DisplayHandle handle) {
  avm1::ColorTransform out;
  if (DisplayObject* object = objectOf(handle)) {
    // The multipliers become percent, 128 giving 50, while the added terms are passed on as they
    // are.
    for (int i = 0; i < 4; ++i) {
      out.multiply[i] = object->colorTransform.mult[i] * 100.0 / 256.0;
      out.add[i] = object->colorTransform.add[i];
    }
  }
  return out;
}

void ScriptHost::setColorTransform(DisplayHandle handle, const avm1::ColorTransform& transform) {
  DisplayObject* object = objectOf(handle);
  if (!object) return;
  // The transform's terms are 16-bit, multipliers in 1/256: values are cut toward
  // zero and wrap around past the 16 bits, as in the file's colour transforms.
  auto wrap16 = [](double value) {
    if (!std::isfinite(value)) return std::int16_t{0};
    // Brings the value into 0 to 65535, which the casts below read as a signed number: 65537
    // becomes 1, -1 goes through 65535 back to -1, and 12800 percent, being 32768, becomes -32768.
    double low = std::fmod(std::trunc(value), 65536.0);
    if (low < 0) low += 65536.0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low));
  };
  for (int i = 0; i < 4; ++i) {
    object->colorTransform.mult[i] = wrap16(transform.multiply[i] * 256.0 / 100.0);
    object->colorTransform.add[i] = wrap16(transform.add[i]);
  }
  object->scriptColor = true;
  tree_.touch();
}

// --- text fields

namespace {

// Field text without its HTML tags, entities of the common kinds turned back.
std::string plainOfHtml(const std::string& html) {
  // Drops tags and turns the end of a paragraph or a line break into a carriage return, except
  // before any text. "<p>Hi</p><p>you</p>" becomes "Hi", a return and "you", the last return being
  // cut at the end. A tag that is not closed swallows the rest.
  std::string out;
  bool inTag = false;
  std::string tag;
  for (std::size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (inTag) {
      if (c == '>') {
        inTag = false;
        // The name ends at the first space, so attributes do not matter.
        std::string name = lower(tag.substr(0, tag.find(' ')));
        if ((name == "/p" || name == "br") && !out.empty()) out += '\r';
      } else {
        tag += c;
      }
    } else if (c == '<') {
      inTag = true;
      tag.clear();
    } else if (c == '&') {
      static const std::pair<const char*, char> entities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool matched = false;
      for (const auto& [name, value] : entities) {
        std::string_view entity(name);
        if (html.compare(i, entity.size(), entity) == 0) {
          out += value;
          // Moves to the entity's last character, and the loop steps past it. The result is not
          // read again, so "&amp;lt;" becomes "&lt;" and not "<".
          i += entity.size() - 1;
          matched = true;
          break;
        }
      }
      // An ampersand that begins no known entity is kept as text.
      if (!matched) out += c;
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

// Escapes the characters that plainOfHtml would otherwise read as markup, the ampersand included,
// so such text survives the way there and back.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string ScriptHost::text(DisplayHandle handle, bool html) {
  DisplayObject* object = objectOf(handle);
  if (!object) return {};
  const swf::DefineEditText* definition = library_.editText(object->characterId);
  if (!definition) return {};
  // A text set by a script or a bound variable comes before the one in the definition, which
  // serves until a record exists.
  FieldText field;
  if (auto it = fields_.find(handle); it != fields_.end()) {
    field = it->second;
  } else {
    field.text = definition->initialText.value_or("");
    field.html = definition->html;
  }
  // Converts only if the stored form differs from the asked one, so HTML text is handed back with
  // its tags intact.
  if (html == field.html) return field.text;
  return html ? escapeHtml(field.text) : plainOfHtml(field.text);
}

void ScriptHost::setText(DisplayHandle handle, std::string_view text, bool html) {
  DisplayObject* object = objectOf(handle);
  if (!object) return;
  const swf::DefineEditText* definition = library_.editText(object->characterId);
  if (!definition) return;
  FieldText& field = fields_[handle];
  // An HTML text given to a field that is not an HTML field shows as plain text.
  field.html = html && definition->html;
  // Plain text given to an HTML field is stored as plain, with html false, so a "<" in it is shown
  // and not read as a tag.
  field.text = html && !definition->html ? plainOfHtml(std::string(text)) : std::string(text);
  rebuildField(*object, field);
}

void ScriptHost::rebuildField(DisplayObject& object, const FieldText& field) {
  const swf::DefineEditText* definition = library_.editText(object.characterId);
  if (!definition) return;
  // Works on a copy, because the library's definition is shared by every field placed from it.
  swf::DefineEditText changed = *definition;
  changed.initialText = field.text;
  changed.html = field.html;
  object.drawing = std::make_shared<ShapeCharacter>(library_.fieldShape(changed));
  // The counter is shared by field texts and drawings, so a rebuilt shape gets a number not used
  // before.
  object.serial = ++drawSerial_;
  tree_.touch();
}

namespace {

// Text of a bound variable as a field shows it.
std::string shownValue(avm1::Machine& machine, const Value& value) {
  if (value.isUndefined()) return std::string();
  return machine.textOf(value);
}

}  // namespace

void ScriptHost::bindFields() {
  // Handles are gathered before a variable is read or set, and each field is looked up again
  // below, so the second pass does not depend on pointers from the walk over the tree.
  std::vector<std::pair<DisplayHandle, DisplayHandle>> bound;  // field, its timeline
  std::vector<const Clip*> work{&tree_.root()};
  while (!work.empty()) {
    const Clip* clip = work.back();
    work.pop_back();
    for (const auto& [depth, object] : clip->children) {
      if (object.clip) work.push_back(object.clip.get());
      const swf::DefineEditText* definition = library_.editText(object.characterId);
      // The variable is looked for on the timeline that holds the field, so that clip's handle is
      // kept beside the field's.
      if (definition && !definition->variableName.empty()) bound.emplace_back(object.handle, clip->handle);
    }
  }
  for (const auto& [handle, timeline] : bound) {
    DisplayObject* object = objectOf(handle);
    if (!object) continue;
    const swf::DefineEditText* definition = library_.editText(object->characterId);
    Value value = machine_.variable(timeline, definition->variableName);
    std::string shown = shownValue(machine_, value);
    auto it = fields_.find(handle);
    if (it == fields_.end()) {
      // Until the variable is set, the field shows its first text and gives it to the variable.
      if (value.isUndefined()) {
        if (definition->initialText && !definition->initialText->empty()) {
          std::string initial = definition->html ? plainOfHtml(*definition->initialText) : *definition->initialText;
          machine_.setVariable(timeline, definition->variableName, Value(initial));
          // The last member records what the variable now shows. On the next frame it compares
          // equal and the field is not rebuilt, keeping its first text with its markup.
          FieldText field{*definition->initialText, definition->html, initial};
          fields_[handle] = field;
        }
        continue;
      }
      // A variable that already has a value wins over the field's first text.
      FieldText field{shown, definition->html, shown};
      fields_[handle] = field;
      rebuildField(*object, field);
      continue;
    }
    // Only a change of the variable rebuilds the field. Text that setText puts into a field bound
    // earlier therefore stays until the variable shows something new.
    if (it->second.boundValue == shown) continue;
    it->second.boundValue = shown;
    it->second.text = shown;
    rebuildField(*object, it->second);
  }
}

// --- masks

void ScriptHost::setMask(DisplayHandle handle, DisplayHandle mask) {
  DisplayObject* object = objectOf(handle);
  if (!object) return;
  // The old mask is released before anything else, so passing no mask, or the object itself,
  // simply ends the masking.
  if (DisplayObject* old = object->maskHandle ? objectOf(object->maskHandle) : nullptr) old->isMask = false;
  object->maskHandle = 0;
  object->clipDepth = 0;
  DisplayObject* maskObject = mask && mask != handle ? objectOf(mask) : nullptr;
  if (maskObject) {
    // A mask masks one object: the one it masked before shows whole again.
    auto previous = maskOwners_.find(mask);
    // Entries of maskOwners_ stay when a mask is released, so an earlier owner counts only if it
    // still names this mask.
    if (previous != maskOwners_.end() && previous->second != handle)
      if (DisplayObject* before = objectOf(previous->second); before && before->maskHandle == mask)
        before->maskHandle = 0;
    maskOwners_[mask] = handle;
    object->maskHandle = mask;
    // A timeline mask given to a script stops masking the depths above it.
    maskObject->clipDepth = 0;
    maskObject->isMask = true;
    usesMasks_ = true;
  }
  object->effects += 1;
  tree_.touch();
}

// --- the drawing API

void ScriptHost::draw(DisplayHandle handle, const avm1::DrawCommand& command) {
  // Only records the command; finishDrawings makes the shape at the end of the frame. Objects
  // without a clip cannot be drawn into.
  if (!clipOf(handle)) return;
  auto& drawing = drawings_[handle];
  if (!drawing) drawing = std::make_shared<Drawing>();
  if (command.kind == avm1::DrawCommand::Kind::Clear) {
    // Clearing gives this clip's commands back to the shared limit. The minimum keeps the unsigned
    // count from wrapping below zero.
    drawCommands_ -= std::min(drawCommands_, drawing->commands.size());
    drawing->commands.clear();
  } else {
    // The movie's clips hold at most this many commands together; more are dropped
    // (once said) so that a drawing loop cannot exhaust memory.
    if (drawCommands_ >= kMaxDrawCommands) {
      unsupported("drawing past a million commands");
      return;
    }
    drawing->commands.push_back(command);
    ++drawCommands_;
  }
  drawing->changed = true;
}

namespace {

swf::Rect boundsOfLayers(const std::vector<ShapeLayer>& layers) {
  double box[4] = {0, 0, 0, 0};
  bool any = false;
  for (const ShapeLayer& layer : layers) {
    // A line reaches half its width to each side of its path: one of 2 pixels is 40 twips wide and
    // adds 20 all round.
    double grow = layer.stroke ? layer.width / 2 : 0;
    for (const gfx::Segment& segment : layer.path.segments()) {
      for (const gfx::Point& p : {segment.from, segment.to, segment.control}) {
        if (&p == &segment.control && !segment.curved) continue;
        unite(box, any, p.x - grow, p.y - grow);
        unite(box, any, p.x + grow, p.y + grow);
      }
    }
  }
  auto clampTwips = [](double v) {
    return static_cast<std::int32_t>(std::clamp(std::floor(v), -2147483647.0, 2147483647.0));
  };
  // The rectangle takes both x values before the y values, unlike box. Edges are moved outward to
  // whole twips, 12.3 becoming 12 on the left and 13 on the right, so nothing drawn is cut off.
  return swf::Rect{clampTwips(box[0]), clampTwips(std::ceil(box[2])), clampTwips(box[1]),
                   clampTwips(std::ceil(box[3]))};
}

gfx::Color colorOf(double rgb, double alpha) {
  // Going through a signed integer lets negative colours wrap: -1 becomes 0xFFFFFF after the mask.
  std::uint32_t value = std::isfinite(rgb) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(rgb)) : 0;
  gfx::Color color = gfx::Color::fromRgb(value & 0xFFFFFF);
  // Alpha is in percent, 20 giving 51 and 100 giving 255. A value that is not finite counts as
  // opaque.
  double a = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 100.0) : 100.0;
  color.a = static_cast<std::uint8_t>(std::round(a * 2.55));
  return color;
}

// A gradient of the drawing API as a shape's fill style; color becomes the mean of its stops.
swf::FillStyle gradientStyle(const avm1::GradientFill& gradient, gfx::Color& color) {
  swf::FillStyle style;
  // The focal point as a movie file holds it: 8.8 fixed point, its fraction cut toward zero.
  const double focal = std::trunc(gradient.focalPoint * 256) / 256;
  // A focal point too small for the fixed point gives a plain radial gradient: 0.003 * 256 is
  // 0.768, which is cut to 0. The type set below must agree with the kind.
  style.kind = gradient.radial ? (focal != 0 ? swf::FillStyle::Kind::FocalGradient
                                             : swf::FillStyle::Kind::RadialGradient)
                               : swf::FillStyle::Kind::LinearGradient;
  style.type = gradient.radial ? (focal != 0 ? 0x13 : 0x12) : 0x10;
  style.focalPoint = focal;
  // Reflect wins if both flags are set.
  style.spreadMode = gradient.reflect ? 1 : gradient.repeat ? 2 : 0;
  style.interpolationMode = gradient.linearRgb ? 1 : 0;
  // From the gradient square (in its own units of 1/20 pixel) to the clip's twips.
  const double* m = gradient.matrix;
  auto finite = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0; };
  style.matrix.scaleX = finite(m[0]);
  style.matrix.rotateSkew0 = finite(m[1]);
  style.matrix.rotateSkew1 = finite(m[2]);
  style.matrix.scaleY = finite(m[3]);
  // Unlike the scale terms, the translation arrives in pixels and has to be converted.
  style.matrix.translateX = twips(m[4]);
  style.matrix.translateY = twips(m[5]);
  double sum[4] = {0, 0, 0, 0};
  double last = 0;
  for (const avm1::GradientFill::Stop& stop : gradient.stops) {
    swf::GradientStop out;
    // Ratios never go back: a stop before the one ahead of it moves up to it.
    last = std::max(last, stop.ratio);
    // Ratios of 0, 200 and 100 come out as 0, 200 and 200.
    out.ratio = static_cast<std::uint8_t>(std::round(last));
    gfx::Color c = colorOf(stop.rgb, stop.alpha);
    out.color = {c.r, c.g, c.b, c.a};
    style.stops.push_back(out);
    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, sum[3] += c.a;
  }
  // Divides by the number of stops, so the gradient must have at least one; both calls in replay
  // check this first.
  double n = static_cast<double>(gradient.stops.size());
  color = {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
           static_cast<std::uint8_t>(sum[2] / n), static_cast<std::uint8_t>(sum[3] / n)};
  return style;
}

// Replays drawing commands into fill and line layers: a fill closes back to where it
// began; lines are drawn over the fill they were made with.
ShapeCharacter replay(const std::vector<avm1::DrawCommand>& commands) {
  using Kind = avm1::DrawCommand::Kind;
  ShapeCharacter shape;
  shape.fillRule = gfx::FillRule::EvenOdd;
  // The current line style outlives the fills. Finished strokes wait in lines until the fill they
  // belong to has been added, because layers are drawn in order.
  std::optional<ShapeLayer> fill, line;
  std::vector<ShapeLayer> lines;
  gfx::Point pen, fillStart;
  auto closeFill = [&] {
    if (fill && !fill->path.empty() && !(fill->path.current() == fillStart)) fill->path.lineTo(fillStart);
  };
  auto flushLine = [&] {
    // Stores the stroke made so far, then starts an empty path at the pen with the same style, so
    // that a change of style does not reach back to earlier segments.
    if (line && !line->path.empty()) lines.push_back(*line);
    if (line) {
      line->path = {};
      line->path.moveTo(pen);
    }
  };
  auto finishFill = [&] {
    // The order matters: the fill is closed and added before its strokes, so the strokes lie on
    // top.
    closeFill();
    flushLine();
    if (fill && !fill->path.empty()) shape.layers.push_back(std::move(*fill));
    for (ShapeLayer& l : lines) shape.layers.push_back(std::move(l));
    lines.clear();
    fill.reset();
  };
  // The limit keeps coordinates at 200 million twips or less, well within the 32 bits of the
  // bounds.
  auto finite = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e7, 1e7) : 0.0; };
  for (const avm1::DrawCommand& command : commands) {
    const double* v = command.values;
    switch (command.kind) {
      case Kind::Clear: break;
      case Kind::LineStyle: {
        flushLine();
        // A thickness that is not a number switches the line off.
        if (std::isnan(v[0])) {
          line.reset();
          break;
        }
        ShapeLayer layer;
        layer.stroke = true;
        layer.width = std::clamp(finite(v[0]), 0.0, 255.0) * kTwips;
        layer.color = colorOf(v[1], v[2]);
        layer.startCap = layer.endCap = 0;  // round
        layer.join = 0;
        line = layer;
        line->path.moveTo(pen);
        break;
      }
      case Kind::BeginFill:
      case Kind::BeginGradientFill: {
        // A fill still open is finished first, as if it had been ended explicitly.
        finishFill();
        ShapeLayer layer;
        layer.color = colorOf(v[0], v[1]);
        // A gradient without stops falls back to the plain colour set above.
        if (command.kind == Kind::BeginGradientFill && command.gradient && !command.gradient->stops.empty())
          layer.gradient = gradientStyle(*command.gradient, layer.color);
        fill = layer;
        fill->path.moveTo(pen);
        fillStart = pen;
        break;
      }
      case Kind::LineGradientStyle:
        // Paints the current line from here on; without a line it changes nothing.
        if (!line || !command.gradient || command.gradient->stops.empty()) break;
        flushLine();
        line->gradient = gradientStyle(*command.gradient, line->color);
        break;
      case Kind::EndFill: finishFill(); break;
      case Kind::MoveTo: {
        // Must run before the pen moves, as it closes the contour to the old start point. The fill
        // then goes on with a new contour, and under the even-odd rule one lying inside another
        // cuts a hole.
        closeFill();
        pen = {finite(v[0]) * kTwips, finite(v[1]) * kTwips};
        if (fill) fill->path.moveTo(pen), fillStart = pen;
        if (line) line->path.moveTo(pen);
        break;
      }
      case Kind::LineTo: {
        gfx::Point to{finite(v[0]) * kTwips, finite(v[1]) * kTwips};
        if (fill) fill->path.lineTo(to);
        if (line) line->path.lineTo(to);
        pen = to;
        break;
      }
      case Kind::CurveTo: {
        gfx::Point control{finite(v[0]) * kTwips, finite(v[1]) * kTwips};
        gfx::Point to{finite(v[2]) * kTwips, finite(v[3]) * kTwips};
        if (fill) fill->path.quadTo(control, to);
        if (line) line->path.quadTo(control, to);
        pen = to;
        break;
      }
    }
  }
  // A fill that was not ended is still closed and shown. Later commands replay the whole list, so
  // closing it here does not stop the script from going on with it.
  finishFill();
  flushLine();
  for (ShapeLayer& l : lines) shape.layers.push_back(std::move(l));
  shape.bounds = boundsOfLayers(shape.layers);
  return shape;
}

}  // namespace

void ScriptHost::finishDrawings() {
  for (auto& [handle, drawing] : drawings_) {
    if (!drawing->changed) continue;
    drawing->changed = false;
    // The root is a clip without an object, so its drawing is kept on the clip itself.
    if (handle == DisplayTree::kRootHandle) {
      tree_.root().drawing = std::make_shared<ShapeCharacter>(replay(drawing->commands));
      tree_.root().drawingSerial = ++drawSerial_;
      tree_.touch();
      continue;
    }
    DisplayObject* object = objectOf(handle);
    if (!object) continue;
    object->drawing = std::make_shared<ShapeCharacter>(replay(drawing->commands));
    object->serial = ++drawSerial_;
    tree_.touch();
  }
}

// --- clocks

double ScriptHost::timer() { return std::floor(static_cast<double>(frames_) * 1000.0 / frameRate_); }

double ScriptHost::clockUtcMilliseconds() {
  // Without a clock from outside, time moves only as frames are run: after 30 frames at 12 a
  // second timer gives 2500 milliseconds, whatever the real time taken.
  if (clock_.utcMilliseconds) return clock_.utcMilliseconds();
  return startClock_ + timer();
}

// --- running the frame

std::shared_ptr<const swf::ActionBlock> ScriptHost::decoded(const std::vector<std::uint8_t>& bytes) {
  // The key is the address of the bytes and not their content, so the vectors must neither move
  // nor be freed while the host uses them.
  auto it = blocks_.find(&bytes);
  if (it != blocks_.end()) return it->second;
  std::shared_ptr<const swf::ActionBlock> block;
  try {
    block = swf::decodeActions(bytes);
  } catch (const swf::ReadError& error) {
    scriptError(std::string("damaged actions: ") + error.what());
  }
  // A damaged block is stored as null too, so its error is reported once and not each time the
  // block is asked for.
  blocks_.emplace(&bytes, block);
  return block;
}

void ScriptHost::settleDepartures() {
  for (const DisplayTree::Departure& gone : tree_.takeRemoved()) departing_.push_back(gone);
  // Handlers of what left without being unloaded first run once it is off the list;
  // then the machine lets go of it.
  for (int round = 0; round < 64 && !departing_.empty(); ++round) {
    // The list is taken out before handlers run, because they may remove further objects, which
    // are then handled in the next round. What is left after 64 rounds waits for the next call.
    std::vector<DisplayTree::Departure> batch = std::exchange(departing_, {});
    for (const DisplayTree::Departure& gone : batch) {
      // Handles in unloaded_ had their handlers run by the Unload event; erasing the entry tells
      // the two cases apart and keeps the handlers from running twice.
      if (!unloaded_.erase(gone.handle)) {
        runClipEvent(gone.handle, gone.clipActions, swf::clip_event::Unload);
        machine_.callMethod(gone.handle, "onUnload");
      }
      // Has to follow the handlers, which still need the machine's object for this handle.
      machine_.forget(gone.handle);
      fields_.erase(gone.handle);
      if (auto drawing = drawings_.find(gone.handle); drawing != drawings_.end()) {
        // The clip's commands are given back to the shared limit.
        drawCommands_ -= std::min(drawCommands_, drawing->second->commands.size());
        drawings_.erase(drawing);
      }
    }
    for (const DisplayTree::Departure& gone : tree_.takeRemoved()) departing_.push_back(gone);
  }
}

void ScriptHost::runClipEvent(DisplayHandle handle, const std::vector<swf::ClipAction>* actions,
                              std::uint32_t event) {
  // The event may combine several bits; a block that matches more than one of them still runs
  // once.
  if (!actions) return;
  for (const swf::ClipAction& action : *actions) {
    // Each block looks the object up again: the one before may have removed it.
    if (!(action.events & event) || !tree_.find(handle).clip) continue;
    if (auto block = decoded(action.actions)) machine_.runActions(block, handle);
  }
}

// Answers the hook set in the constructor. A handler may come from the placement's clip actions or
// from an onUnload method given by a script.
bool ScriptHost::hasUnloadHandler(const DisplayObject& object) {
  if (object.clipActions)
    for (const swf::ClipAction& action : *object.clipActions)
      if (action.events & swf::clip_event::Unload) return true;
  return machine_.hasMethod(object.handle, "onUnload");
}

void ScriptHost::takeEvents() {
  for (const DisplayTree::Event& event : tree_.takeEvents()) {
    using Kind = DisplayTree::Event::Kind;
    switch (event.kind) {
      // Queue 0 holds init actions, queue 1 constructions, and queue 2 everything else in the
      // order it came.
      case Kind::Init: queues_[0].push_back(event); break;
      case Kind::PlaceFailed:
        // For this kind of event the handle field carries a depth.
        trace("Warning: Failed to place object at depth " + std::to_string(event.handle) + ".");
        break;
      case Kind::Placed:
        // Queued twice: the first entry constructs the object, the second runs its load handlers
        // once nothing is left to initialise or construct.
        queues_[1].push_back(event);
        queues_[2].push_back(event);
        break;
      default: queues_[2].push_back(event); break;
    }
  }
}

void ScriptHost::constructed(DisplayHandle handle) {
  DisplayTree::Found found = tree_.find(handle);
  if (!found.object || !found.clip) return;
  const std::vector<swf::ClipAction>* actions = found.object->clipActions;
  std::string className;
  // Objects marked dynamic are given no class here, but their construct handlers run all the same.
  if (!found.object->dynamic) {
    // One registered class at most: the first export name that has one.
    for (const std::string& name : library_.exportNames(found.object->characterId))
      if (machine_.registeredClasses_.count(name)) {
        className = name;
        break;
      }
  }
  if (!className.empty()) {
    // The construct handlers already see the class's prototype.
    Value prototype = machine_.getMember(machine_.registeredClasses_[className], "prototype");
    if (avm1::Object* clip = machine_.clipObject(handle); clip && prototype.isObject()) clip->prototype = prototype.object();
  }
  runClipEvent(handle, actions, swf::clip_event::Initialize | swf::clip_event::Construct);
  // The class is set up after the construct handlers, and only if they left the clip in place.
  if (!className.empty() && clipOf(handle)) machine_.initializeClip(handle, className);
}

void ScriptHost::runEvent(const DisplayTree::Event& event, bool construct) {
  using Kind = DisplayTree::Event::Kind;
  DisplayHandle handle = event.handle;
  switch (event.kind) {
    case Kind::Init:
      // The set remembers sprite ids for as long as the host lives, so a sprite's init actions run
      // once even if the timeline passes them again.
      if (!event.init || !initDone_.insert(event.init->spriteId).second) break;
      // If the clip has gone in the meantime, the block runs on the root instead of being lost.
      if (auto block = decoded(event.init->actions)) machine_.runActions(block, clipOf(handle) ? handle : root());
      break;
    case Kind::Frame:
      if (!clipOf(handle)) break;  // gone before its turn
      if (auto block = decoded(event.action->actions)) machine_.runActions(block, handle);
      break;
    case Kind::EnterFrame:
      if (DisplayObject* object = objectOf(handle))
        runClipEvent(handle, object->clipActions, swf::clip_event::EnterFrame);
      // Checked again, because the clip actions just run may have removed the clip.
      if (clipOf(handle)) machine_.callMethod(handle, "onEnterFrame");
      break;
    case Kind::Placed:
      if (construct) {
        // The flag tells which of the two entries of a placement this is. The root has no object
        // to construct and is passed over.
        if (handle != root()) constructed(handle);
        break;
      }
      if (DisplayObject* object = objectOf(handle)) {
        // An object on its way out gets neither the load handlers nor onLoad.
        if (object->unloading) break;
        runClipEvent(handle, object->clipActions, swf::clip_event::Load);
      }
      // The load script may have sent a timeline elsewhere and so removed this very object.
      if (clipOf(handle)) machine_.callMethod(handle, "onLoad");
      break;
    case Kind::Unload:
      // Noted before the handlers run, so that settleDepartures does not repeat them when the
      // object leaves.
      unloaded_.insert(handle);
      runClipEvent(handle, event.clipActions, swf::clip_event::Unload);
      if (clipOf(handle)) machine_.callMethod(handle, "onUnload");
      break;
    case Kind::PlaceFailed:
      break;  // said as the queue is taken, not run
  }
}

void ScriptHost::runQueued() {
  takeEvents();
  // Bounded: scripts that send timelines back and forth for ever stop here.
  for (int count = 0; count < 200000; ++count) {
    // The choice is made anew for each event, so init actions and constructions caused by a script
    // run before the next waiting frame script.
    int queue = !queues_[0].empty() ? 0 : !queues_[1].empty() ? 1 : !queues_[2].empty() ? 2 : -1;
    if (queue < 0) break;
    // Copied before it is taken off, since running it can add to the same queue.
    DisplayTree::Event event = queues_[queue].front();
    queues_[queue].pop_front();
    runEvent(event, queue == 1);
    // Events raised by this script are queued, and objects it removed are let go, before the next
    // event is chosen.
    takeEvents();
    settleDepartures();
  }
  // The queues are already empty unless the limit was reached; then the rest is dropped and not
  // carried into the next frame.
  for (auto& queue : queues_) queue.clear();
}

void ScriptHost::runFrame() {
  machine_.beginFrame();
  if (frames_ == 0 && !clock_.utcMilliseconds) startClock_ = 0;
  settleDepartures();
  runQueued();
  machine_.runTimers();
  // Timers run after the frame's own scripts and may place or move clips, so the queues are run a
  // second time for what they caused.
  runQueued();
  settleDepartures();
  // Fields and drawings are brought up to date after the last script, so the picture shows the
  // values this frame ended with and each drawing is replayed once at most.
  bindFields();
  finishDrawings();
  machine_.collectGarbage();
  // Counted at the end, so timer still gives 0 throughout the first frame.
  ++frames_;
}

}  // namespace player
