// MovieClip, Button, TextField and Color: methods that act on display objects
// through the host.
#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

// A this that is not an object is replaced by undefined, so that text is not looked up as a target
// path. The callers test the handle and do nothing when there is no clip.
DisplayHandle clipOf(Machine& m, const CallInfo& c) { return m.handleOf(c.thisValue.isObject() ? c.thisValue : Value()); }

int depthArgument(Machine& m, const CallInfo& c, std::size_t index) {
  // Cut toward zero: 2.9 gives 2 and -2.9 gives -2. The range test has to precede the cast, since
  // casting a double that an int cannot hold is undefined.
  double depth = std::trunc(argumentNumber(m, c, index, 0));
  // A depth past what 32 bits hold counts as 0.
  if (!std::isfinite(depth) || depth < -2147483648.0 || depth > 2147483647.0) return 0;
  return static_cast<int>(depth);
}

// Applies the initial properties given to duplicateMovieClip and attachMovie. Just the enumerable
// members are taken, and a missing source or target makes it a no-op, so callers need not check
// either.
void copyProperties(Machine& m, const Value& from, Object* to) {
  Object* source = from.object();
  if (!source || !to) return;
  for (const std::string& name : m.enumerate(source)) m.setMember(Value(to), name, m.getMember(from, name));
}

// Text may be a frame number, a label, or either of these after a path; any other value is
// converted to a number. Scripts count frames from 1 and the host from 0, so frame 5 is passed on
// as 4.
void gotoFrame(Machine& m, DisplayHandle clip, const Value& frame, bool play) {
  if (!clip) return;
  if (frame.isString()) {
    std::string text = frame.text();
    // "path:frame" names the frame of another timeline.
    if (std::size_t colon = text.rfind(':'); colon != std::string::npos) {
      // The split is at the last colon, and the path is resolved from the clip the method was
      // called on. A path that leads nowhere ends the call, so the original clip does not move
      // instead.
      clip = m.resolveTarget(clip, text.substr(0, colon));
      if (!clip) return;
      text = text.substr(colon + 1);
    }
    // NaN is the sign that the text is a label. Text that reads as a number is taken as one, so a
    // label made of digits cannot be reached this way.
    double number = stringToNumber(text, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(number)) {
      m.host().gotoLabel(clip, text, play);
      return;
    }
    // Frame 0, negative frames and anything from 4e9 up are ignored. The upper bound lies below
    // 2^32, which keeps the cast defined. A fraction is cut, so 2.9 goes to frame 2.
    if (number >= 1 && number < 4e9) m.host().gotoFrame(clip, static_cast<std::uint32_t>(number) - 1, play);
    return;
  }
  double number = m.toNumber(frame);
  // NaN fails both comparisons, so a value that is not a number moves nothing.
  if (number >= 1 && number < 4e9) m.host().gotoFrame(clip, static_cast<std::uint32_t>(number) - 1, play);
}

// Runs the constructor registered for an exported symbol on a freshly attached clip.
void applyRegisteredClass(Machine& m, Object* clip, const std::string& exportName) {
  if (!clip) return;
  // The name used in attachMovie is tried first and takes precedence over the symbol's other
  // export names. With no class under any of them the clip stays an ordinary one.
  auto found = m.registeredClasses_.find(exportName);
  // The symbol may be exported under other names too, the class registered under one of them.
  if (found == m.registeredClasses_.end())
    for (const std::string& other : m.host().exportNames(clip->handle))
      if ((found = m.registeredClasses_.find(other)) != m.registeredClasses_.end()) break;
  if (found == m.registeredClasses_.end()) return;
  Value prototype = m.getMember(found->second, "prototype");
  // The prototype is switched before the constructor runs, so the constructor can already call the
  // methods of its class on the clip.
  if (prototype.isObject()) clip->prototype = prototype.object();
  m.call(found->second, Value(clip), {}, prototype.object());
}

void draw(Machine& m, const CallInfo& c, DrawCommand::Kind kind, int count) {
  DisplayHandle clip = clipOf(m, c);
  if (!clip) return;
  DrawCommand command;
  command.kind = kind;
  // Arguments left out are 0, except the alpha of lineStyle (third) and of beginFill (second),
  // which are 100: lineStyle(2) sends 2, 0, 100. Without that exception, a fill given just a
  // colour would be invisible.
  for (int i = 0; i < count && i < 6; ++i) command.values[i] = argumentNumber(m, c, static_cast<std::size_t>(i), i == 2 && kind == DrawCommand::Kind::LineStyle ? 100 : (i == 1 && kind == DrawCommand::Kind::BeginFill ? 100 : 0));
  m.host().draw(clip, command);
}

// beginGradientFill and lineGradientStyle(type, colors, alphas, ratios, matrix
// [, spread, interpolation, focal]): a call with more arguments, without a known
// type, the three arrays (of one length) or the matrix, or with a ratio that is not
// a whole number from 0 to 255 once cut toward zero, changes nothing.
void gradientCommand(Machine& m, const CallInfo& c, DrawCommand::Kind kind) {
  if (c.arguments.size() > 8) return;
  Object* colors = c.argument(1).object();
  Object* alphas = c.argument(2).object();
  Object* ratios = c.argument(3).object();
  Object* matrix = c.argument(4).object();
  std::string type = m.toString(c.argument(0));
  if (!colors || !alphas || !ratios || !matrix || (type != "linear" && type != "radial")) return;
  std::size_t count = colors->elements.size();
  // Full lengths are compared before the cut to 15 below: three lists of 20 pass and use their
  // first 15 entries, while lists of 20, 20 and 15 are refused.
  if (count == 0 || alphas->elements.size() != count || ratios->elements.size() != count) return;
  auto gradient = std::make_shared<GradientFill>();
  gradient->radial = type == "radial";
  count = std::min(count, std::size_t{15});
  for (std::size_t i = 0; i < count; ++i) {
    GradientFill::Stop stop;
    // Keeps the low 24 bits, so 0xFF336699 counts as 0x336699.
    stop.rgb = toUint32(m.toNumber(colors->elements[i])) & 0xFFFFFF;
    double alpha = m.toNumber(alphas->elements[i]);
    // An alpha that is not a number means opaque; others are held to 0 to 100, so 150 gives 100.
    stop.alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 100.0) : 100;
    double ratio = m.toNumber(ratios->elements[i]);
    ratio = std::isfinite(ratio) ? std::trunc(ratio) : 0;
    // Tested after the fraction is cut, so 255.9 passes as 255 and -0.5 as 0, while 256 ends the
    // call. Nothing has reached the host yet, so a bad ratio in a late stop leaves no half-made
    // gradient behind.
    if (ratio < 0 || ratio > 255) return;
    stop.ratio = ratio;
    gradient->stops.push_back(stop);
  }
  // Reads one matrix member, with the fallback standing in for a missing member or one that is not
  // a finite number.
  auto number = [&](const char* name, double fallback) {
    double value = m.toNumber(m.getMember(Value(matrix), name));
    return std::isfinite(value) ? value : fallback;
  };
  if (m.toString(m.getMember(Value(matrix), "matrixType")) == "box") {
    // A box: the gradient square scaled to w by h, turned by r, centred in the box.
    double w = number("w", 0), h = number("h", 0), r = number("r", 0);
    double x = number("x", 0), y = number("y", 0);
    // The gradient square is 1638.4 pixels on a side, so dividing by that turns a size in pixels
    // into a scale. A box 200 wide and 100 high at 10, 20 without rotation gives scales of about
    // 0.122 and 0.061 and a centre at 110, 70.
    double sx = w / 1638.4, sy = h / 1638.4, cosine = std::cos(r), sine = std::sin(r);
    double values[6] = {sx * cosine, sx * sine, -sy * sine, sy * cosine, x + w / 2, y + h / 2};
    std::copy(values, values + 6, gradient->matrix);
  } else if (m.getMember(Value(matrix), "g").isUndefined() &&
             !m.getMember(Value(matrix), "tx").isUndefined()) {
    // A flash.geom.Matrix: a, b, c, d, tx, ty.
    double values[6] = {number("a", 1), number("b", 0),  number("c", 0),
                        number("d", 1), number("tx", 0), number("ty", 0)};
    // Taken over undivided, because a Matrix filled by createGradientBox has the division by
    // 1638.4 in it already.
    std::copy(values, values + 6, gradient->matrix);
  } else {
    // The 3 x 3 form a b _ / d e _ / g h _, which maps a square of side 1 centred
    // on the origin: the gradient square is 1638.4 pixels on a side.
    double values[6] = {number("a", 1) / 1638.4, number("b", 0) / 1638.4, number("d", 0) / 1638.4,
                        number("e", 1) / 1638.4, number("g", 0),          number("h", 0)};
    // The offsets g and h are in pixels and so are not divided. With a and e at 100 the gradient
    // spans 100 pixels each way. An object with none of the expected members also ends up here and
    // gives a square one pixel wide.
    std::copy(values, values + 6, gradient->matrix);
  }
  std::string spread = m.toString(c.argument(5));
  // Left out or unknown, the spread matches neither word and both flags stay false.
  gradient->reflect = spread == "reflect";
  gradient->repeat = spread == "repeat";
  gradient->linearRgb = m.toString(c.argument(6)) == "linearRGB";
  double focal = m.toNumber(c.argument(7));
  // Held to -1 to 1; left out, the focal point is 0.
  gradient->focalPoint = std::isfinite(focal) ? std::clamp(focal, -1.0, 1.0) : 0;
  DrawCommand command;
  command.kind = kind;
  command.gradient = gradient;
  if (DisplayHandle clip = clipOf(m, c)) m.host().draw(clip, command);
}

// Gives the Color object when it is bound to a clip, else null, which the Color methods take as a
// sign to do nothing. The kind is checked because a script can call these methods on any object.
Object* colorTarget(Machine& m, const CallInfo& c) {
  Object* self = c.thisValue.object();
  (void)m;
  return self && self->kind == ObjectKind::Color && self->handle ? self : nullptr;
}

}  // namespace

// Creates the prototypes for clips, buttons, text fields and colours and stores them on the
// machine. installSystemBuiltins looks for the clip prototype, so this function has to come first.
void installTimelineBuiltins(Machine& m) {
  m.movieClipPrototype_ = m.newObject();
  defineClass(m, "MovieClip", m.movieClipPrototype_, [](Machine&, const CallInfo& c) -> Value { return c.thisValue; });
  Object* p = m.movieClipPrototype_;
  // Makes a script method from a Host function that takes just the clip. The inner function
  // captures the action by value, as it is called long after this helper is gone.
  auto simple = [&](const char* name, void (Host::*action)(DisplayHandle)) {
    m.defineMethod(p, name, [action](Machine& m, const CallInfo& c) -> Value {
      if (DisplayHandle clip = clipOf(m, c)) (m.host().*action)(clip);
      return Value();
    });
  };
  simple("play", &Host::play);
  simple("stop", &Host::stop);
  simple("nextFrame", &Host::nextFrame);
  simple("prevFrame", &Host::previousFrame);
  m.defineMethod(p, "gotoAndPlay", [](Machine& m, const CallInfo& c) -> Value {
    // With two arguments the second is the frame and the first is ignored.
    gotoFrame(m, clipOf(m, c), c.argument(c.arguments.size() > 1 ? 1 : 0), true);
    return Value();
  });
  m.defineMethod(p, "gotoAndStop", [](Machine& m, const CallInfo& c) -> Value {
    gotoFrame(m, clipOf(m, c), c.argument(c.arguments.size() > 1 ? 1 : 0), false);
    return Value();
  });
  m.defineMethod(p, "duplicateMovieClip", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip) return Value();
    DisplayHandle copy = m.host().duplicate(clip, m.toString(c.argument(0)), depthArgument(m, c, 1));
    // The object can be null when the host made no copy; copyProperties accepts that, and the
    // method then returns undefined.
    Object* object = m.clipObject(copy);
    copyProperties(m, c.argument(2), object);
    return object ? Value(object) : Value();
  });
  m.defineMethod(p, "removeMovieClip", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (clip && m.host().parent(clip)) m.host().remove(clip);  // a root stays
    return Value();
  });
  m.defineMethod(p, "attachMovie", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip) return Value();
    std::string exportName = m.toString(c.argument(0));
    DisplayHandle attached = m.host().attach(clip, exportName, m.toString(c.argument(1)), depthArgument(m, c, 2));
    Object* object = m.clipObject(attached);
    if (!object) return Value();
    // The initial properties are set before the registered constructor runs, so the constructor
    // finds them on the clip. Reversing the two would also let them overwrite what the constructor
    // sets.
    copyProperties(m, c.argument(3), object);
    applyRegisteredClass(m, object, exportName);
    return Value(object);
  });
  m.defineMethod(p, "createEmptyMovieClip", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip) return Value();
    Object* object = m.clipObject(m.host().createEmpty(clip, m.toString(c.argument(0)), depthArgument(m, c, 1)));
    return object ? Value(object) : Value();
  });
  m.defineMethod(p, "getDepth", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    return clip ? Value(m.host().depth(clip)) : Value();
  });
  m.defineMethod(p, "getInstanceAtDepth", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip || c.arguments.empty()) return Value();
    double wanted = m.toNumber(c.argument(0));
    if (!std::isfinite(wanted)) return Value();
    for (DisplayHandle child : m.host().children(clip)) {
      // Compared as a double without cutting the fraction, so asking for depth 1.5 finds nothing,
      // not the child at 1.
      if (m.host().depth(child) != wanted) continue;
      // What scripts cannot hold (a shape, static text) answers as the clip holding it.
      Object* object = m.clipObject(m.host().kind(child) == DisplayKind::Other ? clip : child);
      return object ? Value(object) : Value();
    }
    return Value();
  });
  m.defineMethod(p, "getNextHighestDepth", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    return clip ? Value(m.host().nextHighestDepth(clip)) : Value();
  });
  m.defineMethod(p, "swapDepths", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip) return Value();
    if (c.argument(0).isObject()) {
      DisplayHandle other = m.handleOf(c.argument(0));
      // Depths belong to one parent, so the swap is made just between siblings. The host is given
      // the other clip's depth, which makes this the same call as the numeric form below.
      if (other && m.host().parent(other) == m.host().parent(clip)) m.host().swapDepths(clip, m.host().depth(other));
    } else {
      m.host().swapDepths(clip, depthArgument(m, c, 0));
    }
    return Value();
  });
  m.defineMethod(p, "hitTest", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip) return Value(false);
    // Two or more arguments mean a point, and a third one left out converts to false. With fewer,
    // the argument names another clip, and one that resolves to nothing is never hit.
    if (c.arguments.size() >= 2)
      return Value(m.host().hitTestPoint(clip, argumentNumber(m, c, 0, 0), argumentNumber(m, c, 1, 0), m.toBoolean(c.argument(2))));
    DisplayHandle other = m.handleOf(c.argument(0));
    return Value(other ? m.host().hitTestObject(clip, other) : false);
  });
  m.defineMethod(p, "getBounds", [](Machine& m, const CallInfo& c) -> Value {
    DisplayHandle clip = clipOf(m, c);
    if (!clip) return Value();
    // With no argument, or one that names no clip, the bounds are given in the clip's own
    // coordinates.
    DisplayHandle space = c.arguments.empty() ? clip : m.handleOf(c.argument(0));
    double bounds[4];
    m.host().bounds(clip, space ? space : clip, bounds);
    Object* result = m.newObject();
    const char* names[] = {"xMin", "yMin", "xMax", "yMax"};
    for (int i = 0; i < 4; ++i) m.setMember(Value(result), names[i], Value(bounds[i]));
    return Value(result);
  });
  // One body serves both directions, with toGlobal captured by value so that each method keeps its
  // own.
  for (bool toGlobal : {true, false}) {
    m.defineMethod(p, toGlobal ? "localToGlobal" : "globalToLocal", [toGlobal](Machine& m, const CallInfo& c) -> Value {
      DisplayHandle clip = clipOf(m, c);
      if (!clip || !c.argument(0).isObject()) return Value();
      double x = m.toNumber(m.getMember(c.argument(0), "x"));
      double y = m.toNumber(m.getMember(c.argument(0), "y"));
      if (toGlobal) m.host().localToGlobal(clip, x, y);
      else m.host().globalToLocal(clip, x, y);
      // The result is written into the caller's point and nothing is returned, so a script that
      // needs the old coordinates has to copy them beforehand.
      m.setMember(c.argument(0), "x", Value(x));
      m.setMember(c.argument(0), "y", Value(y));
      return Value();
    });
  }
  m.defineMethod(p, "setMask", [](Machine& m, const CallInfo& c) -> Value {
    if (DisplayHandle clip = clipOf(m, c)) m.host().setMask(clip, m.handleOf(c.argument(0).isObject() ? c.argument(0) : Value()));
    return Value();
  });
  // Both names report the same number, so a preloader that compares loaded with total finds the
  // movie complete at once.
  for (const char* name : {"getBytesLoaded", "getBytesTotal"}) {
    m.defineMethod(p, name, [](Machine& m, const CallInfo& c) -> Value {
      DisplayHandle clip = clipOf(m, c);
      return clip ? Value(m.host().movieBytes(clip)) : Value();
    });
  }
  // The number at the end of each call is how many arguments the command reads; further ones are
  // ignored, so lineStyle(1, 0, 100, true) uses three.
  m.defineMethod(p, "clear", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::Clear, 0); return Value(); });
  m.defineMethod(p, "lineStyle", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::LineStyle, 3); return Value(); });
  m.defineMethod(p, "beginFill", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::BeginFill, 2); return Value(); });
  m.defineMethod(p, "moveTo", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::MoveTo, 2); return Value(); });
  m.defineMethod(p, "lineTo", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::LineTo, 2); return Value(); });
  m.defineMethod(p, "curveTo", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::CurveTo, 4); return Value(); });
  m.defineMethod(p, "endFill", [](Machine& m, const CallInfo& c) -> Value { draw(m, c, DrawCommand::Kind::EndFill, 0); return Value(); });
  m.defineMethod(p, "beginGradientFill", [](Machine& m, const CallInfo& c) -> Value {
    gradientCommand(m, c, DrawCommand::Kind::BeginGradientFill);
    return Value();
  });
  m.defineMethod(p, "lineGradientStyle", [](Machine& m, const CallInfo& c) -> Value {
    gradientCommand(m, c, DrawCommand::Kind::LineGradientStyle);
    return Value();
  });
  // These exist so that a movie calling them is reported by name and runs on with undefined. The
  // text is captured by value because the loop's copy is gone by the time of a call.
  for (const char* name : {"startDrag", "stopDrag", "loadMovie", "loadVariables", "unloadMovie", "createTextField", "attachAudio", "getURL"}) {
    std::string what = std::string("MovieClip.") + name;
    m.defineMethod(p, name, [what](Machine& m, const CallInfo&) -> Value {
      m.reportUnsupported(what);
      return Value();
    });
  }

  m.buttonPrototype_ = m.newObject();
  defineClass(m, "Button", m.buttonPrototype_, [](Machine&, const CallInfo& c) -> Value { return c.thisValue; });
  m.textFieldPrototype_ = m.newObject();
  defineClass(m, "TextField", m.textFieldPrototype_, [](Machine&, const CallInfo& c) -> Value { return c.thisValue; });
  // Of the methods here, buttons and text fields get getDepth alone; the others stay with clips.
  for (Object* prototype : {m.buttonPrototype_, m.textFieldPrototype_}) {
    m.defineMethod(prototype, "getDepth", [](Machine& m, const CallInfo& c) -> Value {
      DisplayHandle object = clipOf(m, c);
      return object ? Value(m.host().depth(object)) : Value();
    });
  }

  // Color: a colour transform handle on one clip.
  m.colorPrototype_ = m.newObject();
  defineClass(m, "Color", m.colorPrototype_, [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    if (!self) return Value();
    self->kind = ObjectKind::Color;
    // An empty path names no clip here (elsewhere it is the script's own timeline).
    const Value& target = c.argument(0);
    // The clip is resolved once, at construction. The other methods use this handle and not the
    // target member, so assigning to target later does not move the Color to another clip.
    self->handle =
        target.isString() && target.text().empty() ? kNoDisplayObject : m.handleOf(target);
    // The clip as given, for scripts that read it back.
    m.define(self, "target", c.argument(0));
    return c.thisValue;
  });
  Object* cp = m.colorPrototype_;
  m.defineMethod(cp, "setRGB", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = colorTarget(m, c);
    if (!self) return Value();
    std::uint32_t rgb = toUint32(argumentNumber(m, c, 0, 0));
    // Starts from the clip's current transform because the loop changes the first three channels
    // alone; the alpha multiplier and offset stay as they were.
    ColorTransform transform = m.host().colorTransform(self->handle);
    for (int i = 0; i < 3; ++i) {
      // A multiplier of 0 removes the clip's own colour, and the offset then paints it flat:
      // 0x336699 gives offsets of 51, 102 and 153.
      transform.multiply[i] = 0;
      transform.add[i] = (rgb >> (16 - 8 * i)) & 0xFF;
    }
    m.host().setColorTransform(self->handle, transform);
    return Value();
  });
  m.defineMethod(cp, "getRGB", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = colorTarget(m, c);
    if (!self) return Value();
    ColorTransform transform = m.host().colorTransform(self->handle);
    // Offsets combine as signed integers: negative offsets give negative results; one
    // that is not a number counts as 0.
    auto channel = [&](int i) {
      double add = std::isnan(transform.add[i]) ? 0 : transform.add[i];
      // The clamp keeps the cast to an integer defined; the fraction is dropped.
      return static_cast<std::int32_t>(std::clamp(add, -65536.0, 65536.0));
    };
    // Shifted as unsigned because the channels may be negative. Offsets of 51, 102 and 153 give
    // 0x336699, or 3368601. A blue offset of -1 has every bit set, so the whole result is -1
    // whatever red and green hold.
    std::int32_t rgb = static_cast<std::int32_t>(static_cast<std::uint32_t>(channel(0)) << 16) |
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(channel(1)) << 8) | channel(2);
    return Value(static_cast<double>(rgb));
  });
  // Position i in both lists is channel i of the transform, so the order must stay red, green,
  // blue, alpha. Being static, the lists outlive this function and the methods can use them
  // without a capture.
  static const char* const multiplyNames[] = {"ra", "ga", "ba", "aa"};
  static const char* const addNames[] = {"rb", "gb", "bb", "ab"};
  m.defineMethod(cp, "setTransform", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = colorTarget(m, c);
    if (!self || !c.argument(0).isObject()) return Value();
    // Only the object's own members count, whatever their value (undefined is 0);
    // the others keep the clip's current values.
    ColorTransform transform = m.host().colorTransform(self->handle);
    Object* values = c.argument(0).object();
    auto read = [&](const char* name, double& out) {
      // A member that is absent leaves the channel untouched: { ra: 50 } changes the red
      // multiplier and keeps the other seven numbers.
      if (!values->find(m.key(name))) return;
      double number = m.toNumber(m.getMember(c.argument(0), name));
      out = std::isfinite(number) ? number : 0;
    };
    for (int i = 0; i < 4; ++i) {
      read(multiplyNames[i], transform.multiply[i]);
      read(addNames[i], transform.add[i]);
    }
    // Written back once, after the members have been read, so the clip is not seen with a
    // half-applied transform.
    m.host().setColorTransform(self->handle, transform);
    return Value();
  });
  // The result is a new object, so editing it has no effect on the clip until it is handed to
  // setTransform. It carries the eight names setTransform reads, so the pair can save and restore
  // a transform.
  m.defineMethod(cp, "getTransform", [](Machine& m, const CallInfo& c) -> Value {
    Object* self = colorTarget(m, c);
    if (!self) return Value();
    ColorTransform transform = m.host().colorTransform(self->handle);
    Object* result = m.newObject();
    for (int i = 0; i < 4; ++i) {
      m.setMember(Value(result), multiplyNames[i], Value(transform.multiply[i]));
      m.setMember(Value(result), addNames[i], Value(transform.add[i]));
    }
    return Value(result);
  });

  // flash.geom.Matrix, enough for the gradients of the drawing API: its six numbers
  // and createGradientBox.
  Object* matrixPrototype = m.newObject();
  Object* matrixClass = m.newFunction([](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.thisValue.object();
    if (!self) return Value();
    const char* names[6] = {"a", "b", "c", "d", "tx", "ty"};
    // The identity matrix, so new Matrix() scales by 1 and moves nothing.
    const double defaults[6] = {1, 0, 0, 1, 0, 0};
    for (std::size_t i = 0; i < 6; ++i)
      m.setMember(c.thisValue, names[i], Value(argumentNumber(m, c, i, defaults[i])));
    return c.thisValue;
  });
  // Class and prototype are linked in both directions by hand, as this class is placed under
  // flash.geom at the end.
  m.define(matrixClass, "prototype", Value(matrixPrototype));
  m.define(matrixPrototype, "constructor", Value(matrixClass));
  m.defineMethod(matrixPrototype, "createGradientBox", [](Machine& m, const CallInfo& c) -> Value {
    double w = argumentNumber(m, c, 0, 0), h = argumentNumber(m, c, 1, 0), r = argumentNumber(m, c, 2, 0);
    double x = argumentNumber(m, c, 3, 0), y = argumentNumber(m, c, 4, 0);
    // The same arithmetic as the box case of gradientCommand, stored in the members that its
    // Matrix case then reads undivided; the two must change together. createGradientBox(200, 100)
    // gives a of about 0.122, d of about 0.061, tx 100 and ty 50.
    double sx = w / 1638.4, sy = h / 1638.4;
    m.setMember(c.thisValue, "a", Value(sx * std::cos(r)));
    m.setMember(c.thisValue, "b", Value(sx * std::sin(r)));
    m.setMember(c.thisValue, "c", Value(-sy * std::sin(r)));
    m.setMember(c.thisValue, "d", Value(sy * std::cos(r)));
    m.setMember(c.thisValue, "tx", Value(x + w / 2));
    m.setMember(c.thisValue, "ty", Value(y + h / 2));
    return Value();
  });
  // Returns the named object under the parent and creates it just when there is none, so whatever
  // else already lives under flash or flash.geom is kept.
  auto package = [&m](Object* parent, const char* name) {
    Value existing = m.getMember(Value(parent), name);
    if (existing.isObject()) return existing.object();
    Object* created = m.newObject();
    m.define(parent, name, Value(created));
    return created;
  };
  Object* geom = package(package(m.global(), "flash"), "geom");
  m.define(geom, "Matrix", Value(matrixClass));
}

}  // namespace avm1
