// Runs a movie's ActionScript 1/2: the player's side of the script machine. It shows
// the display tree to the machine (objects by handle, their properties, timelines,
// creation and removal, drawing, text) and runs each frame's scripts and events in
// the reference player's order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/host.h"
#include "avm1/machine.h"
#include "player/display_list.h"
#include "player/library.h"

namespace player {

// Wall clock for Date: milliseconds since 1970 UTC, and local time minus UTC in minutes.
struct ScriptClock {
  std::function<double()> utcMilliseconds;  // empty: the time the movie started, fixed
  double timezoneOffsetMinutes = 0;
};

// One line of what scripts said: their trace output, a feature skipped (once per
// name), or a script abandoned and why.
struct ScriptMessage {
  enum class Kind : std::uint8_t { Trace, Skipped, Abandoned };
  Kind kind = Kind::Trace;
  std::string text;
  // As swfrender prints it: trace lines bare, the others with what they are.
  std::string line() const {
    return kind == Kind::Trace ? text : (kind == Kind::Skipped ? "skipped: " : "script abandoned: ") + text;
  }
};

class ScriptHost final : public avm1::Host {
 public:
  ScriptHost(DisplayTree& tree, const Library& library, int swfVersion, double stageWidth,
             double stageHeight, double frameRate, avm1::Limits limits = {});
  ~ScriptHost() override;
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // After the tree entered a frame (or showed its first): runs what that frame asks
  // for, leaving the tree as it is to be drawn.
  void runFrame();
  // What scripts said since the last call, in order.
  std::vector<ScriptMessage> takeOutput() { return std::exchange(output_, {}); }
  void setClock(ScriptClock clock) { clock_ = std::move(clock); }
  void setScreenSize(double width, double height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }
  avm1::Machine& machine() { return machine_; }
  void setMovieBytes(double bytes) { movieBytes_ = bytes; }

  // --- avm1::Host
  avm1::DisplayHandle root() override { return DisplayTree::kRootHandle; }
  avm1::DisplayHandle parent(avm1::DisplayHandle object) override;
  avm1::DisplayHandle child(avm1::DisplayHandle parent, std::string_view name, bool caseSensitive) override;
  std::vector<avm1::DisplayHandle> children(avm1::DisplayHandle parent) override;
  avm1::DisplayKind kind(avm1::DisplayHandle object) override;
  avm1::Value getProperty(avm1::DisplayHandle object, avm1::DisplayProperty property) override;
  void setProperty(avm1::DisplayHandle object, avm1::DisplayProperty property, const avm1::Value& value) override;
  void gotoFrame(avm1::DisplayHandle clip, std::uint32_t frame, bool play) override;
  bool gotoLabel(avm1::DisplayHandle clip, std::string_view label, bool play) override;
  void play(avm1::DisplayHandle clip) override;
  void stop(avm1::DisplayHandle clip) override;
  void nextFrame(avm1::DisplayHandle clip) override;
  void previousFrame(avm1::DisplayHandle clip) override;
  double movieBytes(avm1::DisplayHandle) override { return movieBytes_; }
  std::vector<std::shared_ptr<const swf::ActionBlock>> frameActions(avm1::DisplayHandle clip,
                                                                    std::string_view frame) override;
  avm1::DisplayHandle duplicate(avm1::DisplayHandle original, std::string_view name, int depth) override;
  void remove(avm1::DisplayHandle object) override;
  avm1::DisplayHandle attach(avm1::DisplayHandle parent, std::string_view exportName, std::string_view name,
                             int depth) override;
  avm1::DisplayHandle createEmpty(avm1::DisplayHandle parent, std::string_view name, int depth) override;
  std::vector<std::string> exportNames(avm1::DisplayHandle object) override;
  int depth(avm1::DisplayHandle object) override;
  void swapDepths(avm1::DisplayHandle object, int depth) override;
  int nextHighestDepth(avm1::DisplayHandle parent) override;
  bool hitTestPoint(avm1::DisplayHandle object, double x, double y, bool shape) override;
  bool hitTestObject(avm1::DisplayHandle object, avm1::DisplayHandle other) override;
  void bounds(avm1::DisplayHandle object, avm1::DisplayHandle space, double out[4]) override;
  void localToGlobal(avm1::DisplayHandle object, double& x, double& y) override;
  void globalToLocal(avm1::DisplayHandle object, double& x, double& y) override;
  avm1::ColorTransform colorTransform(avm1::DisplayHandle object) override;
  void setColorTransform(avm1::DisplayHandle object, const avm1::ColorTransform& transform) override;
  std::string text(avm1::DisplayHandle object, bool html) override;
  void setText(avm1::DisplayHandle object, std::string_view text, bool html) override;
  void draw(avm1::DisplayHandle object, const avm1::DrawCommand& command) override;
  void setMask(avm1::DisplayHandle object, avm1::DisplayHandle mask) override;
  bool usesMasks() const { return usesMasks_; }
  double timer() override;
  double clockUtcMilliseconds() override;
  double timezoneOffsetMinutes() override { return clock_.timezoneOffsetMinutes; }
  double stageWidth() override { return stageWidth_; }
  double stageHeight() override { return stageHeight_; }
  double screenWidth() override { return screenWidth_; }
  double screenHeight() override { return screenHeight_; }
  void trace(std::string_view line) override { say(ScriptMessage::Kind::Trace, line); }
  void unsupported(std::string_view what) override {
    if (skipped_.insert(std::string(what)).second) say(ScriptMessage::Kind::Skipped, what);
  }
  void scriptError(std::string_view message) override { say(ScriptMessage::Kind::Abandoned, message); }

 private:
  struct FieldText {
    std::string text;
    bool html = false;
    std::string boundValue;  // the variable's text when last shown
  };
  struct Drawing;

  std::shared_ptr<const swf::ActionBlock> decoded(const std::vector<std::uint8_t>& bytes);
  void runClipEvent(avm1::DisplayHandle handle, const std::vector<swf::ClipAction>* actions,
                    std::uint32_t event);
  void settleDepartures();
  bool hasUnloadHandler(const DisplayObject& object);
  // The tree's events into the queues: DoInitAction first, then what constructs newly
  // placed objects, then the rest (frame scripts, enterFrame, load, unload) in order.
  void takeEvents();
  void runQueued();
  void runEvent(const DisplayTree::Event& event, bool construct);
  // A newly placed sprite: its registered class's prototype, its construct handlers,
  // then the class's constructor.
  void constructed(avm1::DisplayHandle handle);
  void bindFields();
  void finishDrawings();
  // The object's matrix from its own space to the stage's, in twips.
  bool globalMatrix(avm1::DisplayHandle handle, gfx::Matrix& out);
  // Bounds of what the object draws, in its own space (twips); false when empty.
  bool localBounds(const DisplayObject& object, double out[4], int nesting) const;
  void rebuildField(DisplayObject& object, const FieldText& field);
  static std::int32_t keyOf(int depth);
  DisplayObject* objectOf(avm1::DisplayHandle handle);
  Clip* clipOf(avm1::DisplayHandle handle);

  DisplayTree& tree_;
  const Library& library_;
  double stageWidth_, stageHeight_, screenWidth_, screenHeight_, frameRate_;
  std::uint64_t frames_ = 0;  // frames run, for the movie's clock
  double movieBytes_ = 0;  // the movie's length as its header gives it
  ScriptClock clock_;
  double startClock_ = 0;
  bool usesMasks_ = false;
  std::unordered_map<avm1::DisplayHandle, avm1::DisplayHandle> maskOwners_;  // mask -> what it masks
  // Serials for objects whose drawing changed, far from the tree's own.
  std::uint64_t drawSerial_ = std::uint64_t{1} << 62;
  void say(ScriptMessage::Kind kind, std::string_view text) {
    // A movie that never has its output read must not grow it without end.
    if (output_.size() < 100000) output_.push_back({kind, std::string(text)});
  }
  std::vector<ScriptMessage> output_;
  std::set<std::string, std::less<>> skipped_;  // each said once
  std::unordered_map<const void*, std::shared_ptr<const swf::ActionBlock>> blocks_;
  std::set<std::uint16_t> initDone_;  // sprites whose DoInitAction ran
  std::vector<DisplayTree::Departure> departing_;
  std::deque<DisplayTree::Event> queues_[3];
  std::set<avm1::DisplayHandle> unloaded_;  // unload handlers ran before it left
  std::unordered_map<avm1::DisplayHandle, FieldText> fields_;
  std::unordered_map<avm1::DisplayHandle, std::shared_ptr<Drawing>> drawings_;
  std::size_t drawCommands_ = 0;  // in all of drawings_
  avm1::Machine machine_;
};

}  // namespace player
