// Stage and System: what the movie learns about the player and the screen. The player
// describes itself as the last Windows release of the standalone player, since movies
// branch on the version text.
#include <memory>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

// One constant feeds System.capabilities.version, getVersion and $version, so a movie gets the
// same answer whichever it asks.
constexpr const char* kVersionText = "WIN 32,0,0,0";

// What scripts have set on Stage, shared by the getters and setters below. Alignment is held as
// four flags, so the order and repetition of the letters assigned are lost: "BLB" reads back as
// "LB".
struct StageState {
  bool left = false, top = false, right = false, bottom = false;
  std::string scaleMode = "showAll";
  std::string displayState = "normal";
};

// Folds A to Z and nothing else, which is enough for the fixed ASCII mode names it is compared
// with.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

void installStage(Machine& m) {
  Object* stage = m.getMember(Value(m.global()), "Stage").object();
  // A Stage object that already exists is extended, not replaced, so its other members survive.
  // The scaleMode setter relies on one of them, broadcastMessage, which is not defined here.
  if (!stage) {
    stage = m.newObject();
    m.define(m.global(), "Stage", Value(stage));
  }
  // The accessors capture this pointer by value; their copies keep the state alive after this
  // function returns.
  auto state = std::make_shared<StageState>();
  // Unscaled, the stage is as large as the screen the saver fills; otherwise it keeps
  // the movie's own size.
  defineGetter(m, stage, "width", [state](Machine& m, const CallInfo&) {
    return Value(state->scaleMode == "noScale" ? m.host().screenWidth() : m.host().stageWidth());
  });
  defineGetter(m, stage, "height", [state](Machine& m, const CallInfo&) {
    return Value(state->scaleMode == "noScale" ? m.host().screenHeight() : m.host().stageHeight());
  });
  // Alignment is any mix of the letters T, B, L and R in any case; other characters
  // are ignored, and it reads back in the order L, T, R, B.
  defineGetter(
      m, stage, "align",
      [state](Machine&, const CallInfo&) -> Value {
        std::string text;
        if (state->left) text += 'L';
        if (state->top) text += 'T';
        if (state->right) text += 'R';
        if (state->bottom) text += 'B';
        return Value(text);
      },
      [state](Machine& m, const CallInfo& c) -> Value {
        std::string text = m.toString(c.argument(0));
        // An assignment replaces the alignment instead of adding to it: "TL" followed by "R"
        // leaves right alone set.
        state->left = state->top = state->right = state->bottom = false;
        for (char ch : text) {
          switch (ch) {
            case 'l': case 'L': state->left = true; break;
            case 't': case 'T': state->top = true; break;
            case 'r': case 'R': state->right = true; break;
            case 'b': case 'B': state->bottom = true; break;
            default: break;
          }
        }
        return Value();
      });
  // An unknown scale mode falls back to the default rather than keeping the last one.
  defineGetter(
      m, stage, "scaleMode", [state](Machine&, const CallInfo&) -> Value { return Value(state->scaleMode); },
      [state](Machine& m, const CallInfo& c) -> Value {
        std::string text = m.toString(c.argument(0));
        // Must be read before the mode is reset on the next line, or the comparison below could
        // not tell a change from a repeat.
        bool wasUnscaled = state->scaleMode == "noScale";
        state->scaleMode = "showAll";
        // Stores the spelling from this list and not the script's, so "NOSCALE" reads back as
        // "noScale". The exact comparisons with "noScale" in width, height and here depend on
        // that.
        for (const char* mode : {"showAll", "exactFit", "noBorder", "noScale"})
          if (equalsIgnoringCase(text, mode)) state->scaleMode = mode;
        // Leaving or entering the unscaled mode changes the stage size when the screen
        // differs from the movie, which listeners hear about as a resize.
        bool resized = m.host().screenWidth() != m.host().stageWidth() ||
                       m.host().screenHeight() != m.host().stageHeight();
        // Sent after the mode is stored, so a listener that reads Stage.width gets the new size.
        // With a 1920 by 1080 screen and a 550 by 400 movie, going from showAll to noScale sends
        // onResize; going from showAll to exactFit does not, and neither does setting noScale
        // twice.
        if (wasUnscaled != (state->scaleMode == "noScale") && resized) {
          Value message[] = {Value("onResize")};
          m.callMember(c.thisValue, "broadcastMessage", message);
        }
        return Value();
      });
  defineGetter(
      m, stage, "displayState", [state](Machine&, const CallInfo&) -> Value { return Value(state->displayState); },
      [state](Machine& m, const CallInfo& c) -> Value {
        std::string text = m.toString(c.argument(0));
        // Unlike scaleMode, an unknown value leaves the current one in place. The state is just
        // remembered for reading back; the host is not told.
        if (equalsIgnoringCase(text, "normal")) state->displayState = "normal";
        else if (equalsIgnoringCase(text, "fullScreen")) state->displayState = "fullScreen";
        return Value();
      });
  m.define(stage, "showMenu", Value(true), DontEnum);
}

// The screen size is asked of the host at each read, so it follows the host. The other
// capabilities are constants set once here.
void installCapabilities(Machine& m, Object* system) {
  Object* capabilities = m.newObject();
  m.define(system, "capabilities", Value(capabilities), DontEnum);
  defineGetter(m, capabilities, "screenResolutionX",
               [](Machine& m, const CallInfo&) { return Value(m.host().screenWidth()); });
  defineGetter(m, capabilities, "screenResolutionY",
               [](Machine& m, const CallInfo&) { return Value(m.host().screenHeight()); });
  const std::pair<const char*, bool> flags[] = {
      {"avHardwareDisable", false}, {"hasAccessibility", true},   {"hasAudio", true},
      {"hasAudioEncoder", true},    {"hasEmbeddedVideo", true},   {"hasIME", true},
      {"hasMP3", true},             {"hasPrinting", true},        {"hasScreenBroadcast", false},
      {"hasScreenPlayback", false}, {"hasStreamingAudio", true},  {"hasStreamingVideo", true},
      {"hasTLS", true},             {"hasVideoEncoder", true},    {"isDebugger", false},
      {"localFileReadDisable", false}, {"windowlessDisable", false}};
  // DontEnum keeps these out of a for..in loop, while reading them by name works as usual.
  for (auto [name, value] : flags) m.define(capabilities, name, Value(value), DontEnum);
  const std::pair<const char*, const char*> texts[] = {
      {"language", "en"},          {"manufacturer", "Adobe Windows"}, {"os", "Windows 10"},
      {"playerType", "StandAlone"}, {"screenColor", "color"},        {"version", kVersionText},
      {"cpuArchitecture", "x86"},  {"maxLevelIDC", "5.1"}};
  for (auto [name, value] : texts) m.define(capabilities, name, Value(value), DontEnum);
  m.define(capabilities, "pixelAspectRatio", Value(1), DontEnum);
  m.define(capabilities, "screenDPI", Value(72), DontEnum);
}

// The right-click menu: a saver never shows it, but movies build one and set it on clips.
void installContextMenu(Machine& m) {
  Object* menuPrototype = m.newObject();
  defineClass(m, "ContextMenu", menuPrototype, [](Machine& m, const CallInfo& c) -> Value {
    // Called without new, there is no fresh object in this, so one is made; either way the caller
    // gets the menu back. Such an object is a plain one without the menu methods.
    Object* self = c.construct ? c.thisValue.object() : m.newObject();
    // Both inner objects are created per menu, so hiding an item or pushing a custom one on one
    // menu leaves other menus alone.
    Object* builtIn = m.newObject();
    for (const char* item : {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"})
      m.define(builtIn, item, Value(true), 0);
    m.define(self, "builtInItems", Value(builtIn), 0);
    m.define(self, "customItems", Value(m.newArray()), 0);
    m.define(self, "onSelect", c.argument(0), 0);
    return Value(self);
  });
  m.defineMethod(menuPrototype, "hideBuiltInItems", [](Machine& m, const CallInfo& c) -> Value {
    Object* builtIn = m.getMember(c.thisValue, "builtInItems").object();
    if (builtIn) {
      // The same eight names as in the constructor; a name added there has to be added here too,
      // or it would stay shown.
      for (const char* item : {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"})
        m.setMember(Value(builtIn), item, Value(false));
    }
    return Value();
  });
  m.defineMethod(menuPrototype, "copy", [](Machine& m, const CallInfo& c) -> Value {
    // Starts from a menu with default settings and overlays the members of the source, so whatever
    // the source lacks keeps its default.
    Value copy = m.construct(m.getMember(Value(m.global()), "ContextMenu"), std::span<const Value>());
    m.setMember(copy, "onSelect", m.getMember(c.thisValue, "onSelect"));
    Object* from = m.getMember(c.thisValue, "builtInItems").object();
    Object* to = m.getMember(copy, "builtInItems").object();
    if (from && to)
      for (const std::string& name : m.enumerate(from)) m.setMember(Value(to), name, m.getMember(Value(from), name));
    // Custom items are duplicated through their own copy method, so a later change to a caption in
    // one menu does not show in the other. If customItems is not an array, the copy keeps its
    // fresh empty one.
    if (Object* items = m.getMember(c.thisValue, "customItems").object(); items && items->kind == ObjectKind::Array) {
      std::vector<Value> copies;
      for (const Value& item : items->elements) copies.push_back(m.callMember(item, "copy", {}));
      m.setMember(copy, "customItems", Value(m.newArray(std::move(copies))));
    }
    return copy;
  });

  Object* itemPrototype = m.newObject();
  defineClass(m, "ContextMenuItem", itemPrototype, [](Machine& m, const CallInfo& c) -> Value {
    Object* self = c.construct ? c.thisValue.object() : m.newObject();
    m.define(self, "caption", c.argument(0), 0);
    m.define(self, "onSelect", c.argument(1), 0);
    m.define(self, "separatorBefore", Value(m.toBoolean(c.argument(2))), 0);
    // The argument count decides, not the value: left out, enabled is true, but an undefined
    // passed explicitly is converted and gives false. The same holds for visible.
    m.define(self, "enabled", Value(c.arguments.size() > 3 ? m.toBoolean(c.argument(3)) : true), 0);
    m.define(self, "visible", Value(c.arguments.size() > 4 ? m.toBoolean(c.argument(4)) : true), 0);
    return Value(self);
  });
  m.defineMethod(itemPrototype, "copy", [](Machine& m, const CallInfo& c) -> Value {
    Value fields[5];
    // The order must be that of the constructor's parameters, as the values are passed on by
    // position. Passing all five keeps an enabled or visible of false from turning into the
    // default true.
    const char* names[] = {"caption", "onSelect", "separatorBefore", "enabled", "visible"};
    for (int i = 0; i < 5; ++i) fields[i] = m.getMember(c.thisValue, names[i]);
    return m.construct(m.getMember(Value(m.global()), "ContextMenuItem"), fields);
  });
}

}  // namespace

// Run this after installTimelineBuiltins: $version is put on the clip prototype, which that
// function creates, and is skipped while there is none. The System object is made before its
// capabilities and security are hung on it.
void installSystemBuiltins(Machine& m) {
  Object* global = m.global();
  installStage(m);
  installContextMenu(m);
  Object* system = m.newObject();
  m.define(global, "System", Value(system));
  installCapabilities(m, system);
  Object* security = m.newObject();
  m.define(system, "security", Value(security), DontEnum);
  m.define(security, "sandboxType", Value("localWithFile"), DontEnum);
  // These calls exist so that movies which make them at startup carry on; they change nothing and
  // return undefined.
  for (const char* name : {"allowDomain", "allowInsecureDomain", "loadPolicyFile"})
    m.defineMethod(security, name, [](Machine&, const CallInfo&) -> Value { return Value(); });
  m.define(system, "exactSettings", Value(true), DontEnum);
  m.define(system, "useCodepage", Value(false), DontEnum);
  // Accepts the call and drops the text, so a movie cannot alter the user's clipboard.
  m.defineMethod(system, "setClipboard", [](Machine&, const CallInfo&) -> Value { return Value(); });
  m.defineMethod(system, "showSettings", [](Machine&, const CallInfo&) -> Value { return Value(); });
  m.defineMethod(global, "getVersion", [](Machine&, const CallInfo&) -> Value { return Value(kVersionText); });
  // `$version` is read as a variable of the main timeline; every timeline inherits it
  // so that it is found however the movie reaches _level0.
  if (m.movieClipPrototype_) m.define(m.movieClipPrototype_, "$version", Value(kVersionText), DontEnum);
}

}  // namespace avm1
