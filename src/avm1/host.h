// What the script machine needs from the player: the display objects (found by name,
// read and changed through numbered properties, steered along their timelines,
// created and removed), the clocks, the stage size and the trace output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/value.h"
#include "swf/actions.h"

namespace avm1 {

// The player's name for one display object; 0 is "none". A handle is never reused
// for another object while the machine may still hold it (see Machine::forget).
using DisplayHandle = std::uint64_t;
constexpr DisplayHandle kNoDisplayObject = 0;

enum class DisplayKind : std::uint8_t { MovieClip, Button, TextField, Other };

// Numbered as GetProperty/SetProperty number them.
enum class DisplayProperty : std::uint8_t {
  X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height, Rotation,
  Target, FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect, SoundBufTime, Quality,
  XMouse, YMouse,
};
constexpr int kDisplayPropertyCount = 22;

// Colour transform as Color.setTransform states it: multipliers in percent
// (100 = unchanged) and offsets (-255..255), red, green, blue, alpha.
struct ColorTransform {
  double multiply[4] = {100, 100, 100, 100};
  double add[4] = {0, 0, 0, 0};
};

// The gradient of beginGradientFill and lineGradientStyle: stops in order (colour 0xRRGGBB, alpha
// 0..100, ratio 0..255) and the matrix from the gradient square (-819.2..819.2 pixels each way) to
// the clip's pixels: a, b, c, d, tx, ty.
struct GradientFill {
  bool radial = false;
  double focalPoint = 0;  // -1..1, radial only
  bool reflect = false, repeat = false;
  bool linearRgb = false;  // stops mixed in linear light rather than in RGB
  struct Stop {
    std::uint32_t rgb = 0;
    double alpha = 100;
    double ratio = 0;
  };
  std::vector<Stop> stops;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// One call of the drawing API on a movie clip.
struct DrawCommand {
  enum class Kind : std::uint8_t {
    Clear,
    LineStyle,
    BeginFill,
    BeginGradientFill,
    MoveTo,
    LineTo,
    CurveTo,
    EndFill,
    LineGradientStyle
  };
  Kind kind = Kind::Clear;
  double values[6] = {};  // LineStyle: width, rgb, alpha; BeginFill: rgb, alpha; MoveTo/LineTo: x, y; CurveTo: cx, cy, x, y
  std::shared_ptr<const GradientFill> gradient;  // BeginGradientFill, LineGradientStyle
};

class Host {
 public:
  virtual ~Host() = default;

  // --- the display tree
  virtual DisplayHandle root() = 0;  // _root, _level0
  virtual DisplayHandle level(int number) { return number == 0 ? root() : kNoDisplayObject; }
  virtual DisplayHandle parent(DisplayHandle object) = 0;  // kNoDisplayObject for a root
  // The child whose instance name is `name` (compared case-insensitively when asked).
  virtual DisplayHandle child(DisplayHandle parent, std::string_view name, bool caseSensitive) = 0;
  virtual std::vector<DisplayHandle> children(DisplayHandle parent) = 0;
  virtual DisplayKind kind(DisplayHandle object) = 0;

  // --- numbered properties. get returns a number (a string for _name, _target,
  // _droptarget, _url; a boolean for _visible). set receives the value already
  // converted the same way.
  virtual Value getProperty(DisplayHandle object, DisplayProperty property) = 0;
  virtual void setProperty(DisplayHandle object, DisplayProperty property, const Value& value) = 0;

  // --- timelines (frames counted from 0)
  virtual void gotoFrame(DisplayHandle clip, std::uint32_t frame, bool play) = 0;
  virtual bool gotoLabel(DisplayHandle clip, std::string_view label, bool play) = 0;  // false: no such label
  virtual void play(DisplayHandle clip) = 0;
  virtual void stop(DisplayHandle clip) = 0;
  virtual void nextFrame(DisplayHandle clip) = 0;
  virtual void previousFrame(DisplayHandle clip) = 0;
  virtual bool frameLoaded(DisplayHandle, std::uint32_t) { return true; }
  // The bytes of the movie a clip came from, all of them loaded.
  virtual double movieBytes(DisplayHandle) { return 0; }
  // The DoAction blocks of a frame given by number (from 0) or label, for the Call action.
  virtual std::vector<std::shared_ptr<const swf::ActionBlock>> frameActions(DisplayHandle, std::string_view) {
    return {};
  }

  // --- creating and removing (kNoDisplayObject when refused)
  virtual DisplayHandle duplicate(DisplayHandle original, std::string_view name, int depth) = 0;
  // The host calls Machine::forget for the object and everything under it, right away
  // or before the next script runs; the machine never passes a forgotten handle back.
  virtual void remove(DisplayHandle object) = 0;
  // exportName is an ExportAssets name of a sprite.
  virtual DisplayHandle attach(DisplayHandle parent, std::string_view exportName, std::string_view name, int depth) = 0;
  virtual DisplayHandle createEmpty(DisplayHandle parent, std::string_view name, int depth) = 0;
  // Every ExportAssets name of the object's symbol: a class registered under any of
  // them belongs to it.
  virtual std::vector<std::string> exportNames(DisplayHandle) { return {}; }
  virtual int depth(DisplayHandle object) = 0;
  // Moves the object to `depth`, swapping with whatever is there.
  virtual void swapDepths(DisplayHandle object, int depth) = 0;
  virtual int nextHighestDepth(DisplayHandle parent) = 0;

  // --- optional parts
  virtual bool hitTestPoint(DisplayHandle, double /*x*/, double /*y*/, bool /*shape*/) { return false; }
  virtual bool hitTestObject(DisplayHandle, DisplayHandle) { return false; }
  // Bounds in the coordinate space of `space`: xMin, yMin, xMax, yMax.
  virtual void bounds(DisplayHandle, DisplayHandle /*space*/, double out[4]) { out[0] = out[1] = out[2] = out[3] = 0; }
  virtual void localToGlobal(DisplayHandle, double& /*x*/, double& /*y*/) {}
  virtual void globalToLocal(DisplayHandle, double& /*x*/, double& /*y*/) {}
  virtual ColorTransform colorTransform(DisplayHandle) { return {}; }
  virtual void setColorTransform(DisplayHandle, const ColorTransform&) {}
  virtual std::string text(DisplayHandle, bool /*html*/) { return {}; }
  virtual void setText(DisplayHandle, std::string_view, bool /*html*/) {}
  virtual void draw(DisplayHandle, const DrawCommand&) {}
  virtual void setMask(DisplayHandle, DisplayHandle /*mask, or none*/) {}

  // --- stored data of SharedObject.getLocal. `path` is the folder the movie asked for
  // ("" for its own) and `name` the object's name, both checked already: no characters
  // that could leave the movie's folder. `bytes` is the data as a shared object file
  // holds it after its header. By default nothing outlives the player: the machine keeps
  // each object in memory while it runs.
  virtual bool readSharedObject(std::string_view /*path*/, std::string_view /*name*/, std::string& /*bytes*/) {
    return false;
  }
  virtual bool writeSharedObject(std::string_view /*path*/, std::string_view /*name*/, std::string_view /*bytes*/) {
    return false;
  }

  // --- the environment
  virtual double timer() = 0;                    // milliseconds since the movie started
  virtual double clockUtcMilliseconds() = 0;     // wall clock, milliseconds since 1970 UTC
  virtual double timezoneOffsetMinutes() { return 0; }  // local time minus UTC
  virtual double stageWidth() = 0;
  virtual double stageHeight() = 0;
  virtual double screenWidth() { return stageWidth(); }
  virtual double screenHeight() { return stageHeight(); }
  virtual void trace(std::string_view line) = 0;
  // A feature the machine skipped (loading, sound, drag...). The machine reports
  // each name once; the host may print it.
  virtual void unsupported(std::string_view /*what*/) {}
  // A script was abandoned (budget, depth, uncaught exception, damaged code).
  virtual void scriptError(std::string_view /*message*/) {}
};

}  // namespace avm1
