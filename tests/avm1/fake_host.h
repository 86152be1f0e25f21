// A display tree in memory that records what scripts asked of it, for the machine's tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/host.h"
#include "avm1/machine.h"

namespace testing_avm1 {

using avm1::DisplayHandle;
using avm1::DisplayProperty;
using avm1::Value;

// One display object as plain data that tests may read or change directly. The numbered slots in
// properties serve only those properties without a field of their own: the name, visibility and
// frame values are read from the other fields, so writing to their slots does not change what a
// script reads.
struct FakeClip {
  DisplayHandle handle = 0;
  DisplayHandle parent = 0;
  std::string name;
  int depth = 0;
  avm1::DisplayKind kind = avm1::DisplayKind::MovieClip;
  double properties[avm1::kDisplayPropertyCount] = {};
  bool visible = true;
  bool playing = true;
  std::uint32_t frame = 0;  // from 0
  std::uint32_t totalFrames = 10;
  std::map<std::string, std::uint32_t> labels;
  std::string text;
  avm1::ColorTransform color;
  std::vector<std::shared_ptr<const swf::ActionBlock>> frameScripts;
};

class FakeHost : public avm1::Host {
 public:
  // The root is the first clip added, so it gets handle 1, which root() relies on. Its name is
  // empty, so log entries about it end in a space or hold two spaces in a row.
  FakeHost() { add(0, "", 0); }

  // Handles count up and are not reused after remove(), so a stale handle finds nothing rather
  // than another clip. Scale and alpha start at 100, the other slots at 0. Duplicate names and
  // depths are accepted.
  DisplayHandle add(DisplayHandle parent, const std::string& name, int depth,
                    avm1::DisplayKind kind = avm1::DisplayKind::MovieClip) {
    FakeClip clip;
    clip.handle = nextHandle_++;
    clip.parent = parent;
    clip.name = name;
    clip.depth = depth;
    clip.kind = kind;
    clip.properties[static_cast<int>(DisplayProperty::XScale)] = 100;
    clip.properties[static_cast<int>(DisplayProperty::YScale)] = 100;
    clip.properties[static_cast<int>(DisplayProperty::Alpha)] = 100;
    clips[clip.handle] = clip;
    return clip.handle;
  }
  // Throws std::out_of_range for an unknown handle, as do the overrides that use at(). The
  // reference stays valid while other clips are added or removed, because std::map does not move
  // its entries.
  FakeClip& clip(DisplayHandle handle) { return clips.at(handle); }

  DisplayHandle root() override { return 1; }
  DisplayHandle parent(DisplayHandle object) override {
    auto found = clips.find(object);
    return found == clips.end() ? 0 : found->second.parent;
  }
  // Handles are visited in ascending order, so of two children with the same name the one added
  // first is returned.
  DisplayHandle child(DisplayHandle parent, std::string_view name, bool caseSensitive) override {
    for (auto& [handle, clip] : clips) {
      if (clip.parent != parent) continue;
      if (caseSensitive ? clip.name == name : lower(clip.name) == lower(std::string(name))) return handle;
    }
    return 0;
  }
  // Gives a separate list in order of creation, not of depth. remove() needs it to be a copy,
  // since it erases from clips while walking it.
  std::vector<DisplayHandle> children(DisplayHandle parent) override {
    std::vector<DisplayHandle> result;
    for (auto& [handle, clip] : clips)
      if (clip.parent == parent) result.push_back(handle);
    return result;
  }
  avm1::DisplayKind kind(DisplayHandle object) override {
    auto found = clips.find(object);
    return found == clips.end() ? avm1::DisplayKind::Other : found->second.kind;
  }
  Value getProperty(DisplayHandle object, DisplayProperty property) override {
    FakeClip& c = clips.at(object);
    switch (property) {
      case DisplayProperty::Name: return Value(c.name);
      case DisplayProperty::Visible: return Value(c.visible);
      // Scripts count frames from 1: a stored frame of 4 reads as 5.
      case DisplayProperty::CurrentFrame: return Value(static_cast<double>(c.frame + 1));
      case DisplayProperty::TotalFrames:
      case DisplayProperty::FramesLoaded: return Value(static_cast<double>(c.totalFrames));
      default: return Value(c.properties[static_cast<int>(property)]);
    }
  }
  void setProperty(DisplayHandle object, DisplayProperty property, const Value& value) override {
    FakeClip& c = clips.at(object);
    // Logged before the change, so a rename appears under the old name. A value that is then
    // ignored, such as text for a numbered slot, is logged as well.
    log.push_back("set " + std::to_string(static_cast<int>(property)) + " " + c.name);
    if (property == DisplayProperty::Name) c.name = value.text();
    else if (property == DisplayProperty::Visible) c.visible = value.boolean();
    else if (value.isNumber()) c.properties[static_cast<int>(property)] = value.number();
  }
  void gotoFrame(DisplayHandle clip, std::uint32_t frame, bool play) override {
    clips.at(clip).frame = frame;
    clips.at(clip).playing = play;
    log.push_back("goto " + clips.at(clip).name + " " + std::to_string(frame) + (play ? " play" : " stop"));
  }
  // Logs the request first, so a test can see a label that does not exist. In that case the clip
  // keeps its frame and play state.
  bool gotoLabel(DisplayHandle clip, std::string_view label, bool play) override {
    auto& c = clips.at(clip);
    auto found = c.labels.find(std::string(label));
    log.push_back("label " + c.name + " " + std::string(label));
    if (found == c.labels.end()) return false;
    c.frame = found->second;
    c.playing = play;
    return true;
  }
  void play(DisplayHandle clip) override { clips.at(clip).playing = true; log.push_back("play " + clips.at(clip).name); }
  void stop(DisplayHandle clip) override { clips.at(clip).playing = false; log.push_back("stop " + clips.at(clip).name); }
  // Only logged: the stored frame does not move, and previousFrame works the same way.
  void nextFrame(DisplayHandle clip) override { log.push_back("next " + clips.at(clip).name); }
  void previousFrame(DisplayHandle clip) override { log.push_back("previous " + clips.at(clip).name); }
  // Depends on loadedFrames, not on the clip's totalFrames: with loadedFrames at 3, frames 0 to 2
  // count as loaded.
  bool frameLoaded(DisplayHandle clip, std::uint32_t frame) override { return frame < loadedFrames && clips.count(clip); }
  // The frame asked for is ignored, so any frame gives the same scripts.
  std::vector<std::shared_ptr<const swf::ActionBlock>> frameActions(DisplayHandle clip, std::string_view) override {
    return clips.at(clip).frameScripts;
  }
  // The result is a fresh movie clip under the same parent; the original's kind, properties and
  // text are not carried over.
  DisplayHandle duplicate(DisplayHandle original, std::string_view name, int depth) override {
    log.push_back("duplicate " + clips.at(original).name + " " + std::string(name) + " " + std::to_string(depth));
    return add(clips.at(original).parent, std::string(name), depth);
  }
  // Takes the whole subtree. A parent is logged before its children, but the children are erased
  // and forgotten first. The machine is told about a clip only once it is gone from the map.
  void remove(DisplayHandle object) override {
    log.push_back("remove " + clips.at(object).name);
    for (DisplayHandle child : children(object)) remove(child);
    clips.erase(object);
    if (machine) machine->forget(object);
  }
  DisplayHandle attach(DisplayHandle parent, std::string_view exportName, std::string_view name, int depth) override {
    log.push_back("attach " + std::string(exportName) + " " + std::string(name) + " " + std::to_string(depth));
    // The one export name that fails, so that tests can reach the case where attaching yields no
    // clip.
    if (exportName == "missing") return 0;
    return add(parent, std::string(name), depth);
  }
  DisplayHandle createEmpty(DisplayHandle parent, std::string_view name, int depth) override {
    log.push_back("create " + std::string(name) + " " + std::to_string(depth));
    return add(parent, std::string(name), depth);
  }
  int depth(DisplayHandle object) override { return clips.at(object).depth; }
  void swapDepths(DisplayHandle object, int depth) override {
    log.push_back("swap " + clips.at(object).name + " " + std::to_string(depth));
    clips.at(object).depth = depth;
  }
  // Starting from -1 makes a parent without children give 0. Children at depths 10 and 20 give 21.
  int nextHighestDepth(DisplayHandle parent) override {
    int highest = -1;
    for (auto& [handle, clip] : clips)
      if (clip.parent == parent) highest = std::max(highest, clip.depth);
    return highest + 1;
  }
  avm1::ColorTransform colorTransform(DisplayHandle object) override { return clips.at(object).color; }
  void setColorTransform(DisplayHandle object, const avm1::ColorTransform& transform) override {
    clips.at(object).color = transform;
  }
  std::string text(DisplayHandle object, bool) override { return clips.at(object).text; }
  void setText(DisplayHandle object, std::string_view text, bool) override { clips.at(object).text = std::string(text); }
  // Records the command's kind as its enum number; coordinates and other details are dropped.
  void draw(DisplayHandle object, const avm1::DrawCommand& command) override {
    log.push_back("draw " + clips.at(object).name + " " + std::to_string(static_cast<int>(command.kind)));
  }

  double timer() override { return now; }
  double clockUtcMilliseconds() override { return utc; }
  double timezoneOffsetMinutes() override { return timezone; }
  double stageWidth() override { return 550; }
  double stageHeight() override { return 400; }
  void trace(std::string_view line) override { traces.emplace_back(line); }
  void unsupported(std::string_view what) override { skipped.emplace_back(what); }
  void scriptError(std::string_view message) override { errors.emplace_back(message); }

  std::string traced() const {
    std::string all;
    for (const auto& line : traces) all += line + "\n";
    return all;
  }

  std::map<DisplayHandle, FakeClip> clips;
  // These lists grow from run to run; Script empties only traces.
  std::vector<std::string> traces, log, skipped, errors;
  double now = 0;
  double utc = 0;
  double timezone = 0;
  std::uint32_t loadedFrames = 1000;
  avm1::Machine* machine = nullptr;  // told about removals when set

 private:
  static std::string lower(std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  }
  // Starts at 1 because 0 stands for no object.
  DisplayHandle nextHandle_ = 1;
};

// Runs a program on the root of a fresh host and machine; returns the trace output.
struct Script {
  // The host needs the machine's address so that remove() can call forget(). A Script must
  // therefore stay where it was built: the host in a copy would still point to the first machine.
  explicit Script(int version = 7, avm1::Limits limits = {}) : machine(host, version, limits) { host.machine = &machine; }
  // Variables, clips, log and errors carry over from earlier calls, so a later program can build
  // on what an earlier one left behind. completed describes the latest run only.
  std::string operator()(const std::vector<std::uint8_t>& program) {
    host.traces.clear();
    completed = machine.runActions(program, host.root());
    return host.traced();
  }
  // Declared before machine, which takes the host in its constructor and must be destroyed ahead
  // of it.
  FakeHost host;
  avm1::Machine machine;
  bool completed = false;
};

}  // namespace testing_avm1
