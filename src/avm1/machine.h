// The ActionScript 1/2 machine: runs decoded byte code against a Host, with budgets
// so that no script can hang or exhaust the player.
//
// How the player drives it, once per frame of the movie:
//   1. machine.beginFrame()                    resets the frame's instruction budget
//   2. for each clip whose frame was entered, parents before children:
//        DoInitAction blocks first (once per sprite), then the frame's DoAction blocks:
//        machine.runActions(block, clipHandle)
//   3. clip events: machine.runActions(onClipEventBlock, clipHandle) for
//      onClipEvent(load/enterFrame/unload) bodies, and
//      machine.callMethod(clipHandle, "onEnterFrame") (also "onLoad", "onUnload"...)
//   4. machine.runTimers()                     setInterval/setTimeout calls now due
//   5. machine.forget(handle) for every object that left the display list
//   6. machine.collectGarbage()                now and then (every frame is fine)
// Button actions run like frame scripts with the timeline that holds the button as
// target. A sprite whose export name has a class registered with Object.registerClass
// gets machine.initializeClip(handle, exportName) once placed, before its first frame.
// Edit texts bound to a variable read and write it with variable()/setVariable().
// Every entry point returns; a script past a budget, too deep, or throwing an
// uncaught exception is abandoned (Host::scriptError says why) and the others go on.
// Decode byte code once with swf::decodeActions and keep the block. Values handed out
// (variable()) may hold objects that the next collectGarbage() frees: read them at once.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avm1/host.h"
#include "avm1/object.h"
#include "avm1/value.h"
#include "swf/actions.h"

namespace avm1 {

struct Limits {
  std::uint64_t instructionsPerRun = 2'000'000;    // one entry point (script, event, timer)
  std::uint64_t instructionsPerFrame = 10'000'000; // everything between two beginFrame calls
  int callDepth = 200;                             // nested calls, with and try blocks
  std::size_t stackValues = 100'000;
  std::size_t objects = 1'000'000;                 // live script objects
  // What one entry point may allocate, in values (array slots, objects; text counts
  // one per 16 bytes), so that doubling loops stop long before memory runs out.
  std::size_t allocationPerRun = 16'000'000;
  std::size_t textLength = 16u << 20;              // bytes in one string
};

// Thrown by a script's Throw action and by natives; caught by Try or the entry point.
struct ScriptThrow {
  Value value;
};
// Abandons the whole entry point: no catch or finally runs.
struct ScriptAbort {
  std::string reason;
};

class Machine {
 public:
  Machine(Host& host, int swfVersion, Limits limits = {}, std::uint64_t randomSeed = 1);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- entry points for the player
  void beginFrame();
  // Runs a block of actions with `target` as timeline and `this`. False when abandoned.
  bool runActions(const std::shared_ptr<const swf::ActionBlock>& block, DisplayHandle target);
  // Decodes then runs; damaged code is reported through Host::scriptError.
  bool runActions(std::span<const std::uint8_t> bytes, DisplayHandle target);
  // Calls the object's method `name` when it has one (event handlers). False when
  // there is none or the call was abandoned.
  bool callMethod(DisplayHandle object, std::string_view name, std::span<const Value> arguments = {});
  bool hasMethod(DisplayHandle object, std::string_view name);
  void runTimers();
  void forget(DisplayHandle object);
  void collectGarbage();
  // A timeline variable, for edit texts bound to variables.
  Value variable(DisplayHandle object, std::string_view path);
  void setVariable(DisplayHandle object, std::string_view path, const Value& value);
  // The class registered with Object.registerClass for an exported symbol: the player
  // calls this after placing or attaching such a sprite, before its first frame runs.
  void initializeClip(DisplayHandle object, std::string_view exportName);
  std::size_t liveObjects() const { return heap_.size(); }
  // The value as text, for the host (a bound text field): run as an entry point, so that a
  // toString that throws or a script limit leaves "" instead of reaching the host.
  std::string textOf(const Value& value);

  // --- for the built-in classes
  Host& host() { return host_; }
  int version() const { return version_; }
  bool caseSensitive() const { return version_ >= 7; }
  std::string key(std::string_view name) const;

  Object* newObject(Object* prototype);
  Object* newObject() { return newObject(objectPrototype_); }
  Object* newArray(std::vector<Value> elements = {});
  Object* newFunction(NativeFunction native, int length = 0, bool withPrototype = false);
  Object* clipObject(DisplayHandle handle);  // the script object of a display object
  Object* global() { return global_; }

  double toNumber(const Value& value);
  std::string toString(const Value& value);
  bool toBoolean(const Value& value) const;
  Value toPrimitive(const Value& value, bool preferString);
  Object* toObject(const Value& value);  // wraps primitives; nullptr for undefined/null
  std::string typeOf(const Value& value);
  bool looseEquals(const Value& a, const Value& b);
  bool strictEquals(const Value& a, const Value& b) const;
  // Less-than; undefined result (NaN involved) comes back as std::nullopt-like -1.
  int lessThan(const Value& a, const Value& b);  // 1 true, 0 false, -1 undefined

  Value getMember(const Value& object, std::string_view name);
  void setMember(const Value& object, std::string_view name, const Value& value);
  bool deleteMember(const Value& object, std::string_view name);
  bool hasProperty(Object* object, std::string_view name);
  // Own plus inherited enumerable names, nearest first, each once.
  std::vector<std::string> enumerate(Object* object);
  void define(Object* object, std::string_view name, Value value, std::uint16_t flags = DontEnum);
  void defineMethod(Object* object, std::string_view name, NativeFunction native, int length = 0);

  Value call(const Value& function, const Value& thisValue, std::span<const Value> arguments,
             Object* homePrototype = nullptr);
  Value construct(const Value& constructor, std::span<const Value> arguments);
  Value callMember(const Value& object, std::string_view name, std::span<const Value> arguments);
  bool instanceOf(const Value& object, Object* constructor);
  [[noreturn]] void throwError(std::string_view message);
  void reportUnsupported(std::string_view what);
  // Counts an allocation against the running script's allowance; abandons it when spent.
  void charge(std::size_t values);
  // Abandons the script when a text it is about to make is longer than allowed.
  void checkText(std::size_t bytes);

  double random();  // [0, 1) from the machine's own generator
  std::string targetPath(DisplayHandle handle, bool slashes);
  DisplayHandle resolveTarget(DisplayHandle base, std::string_view path);
  DisplayHandle handleOf(const Value& value);  // a display object's handle, or 0
  DisplayHandle currentTarget() const;

  // Timers of setInterval / setTimeout.
  int addTimer(Value function, Value thisValue, std::string method, double interval,
               std::vector<Value> arguments, bool repeat);
  void removeTimer(int id);

  Object* objectPrototype_ = nullptr;
  Object* functionPrototype_ = nullptr;
  Object* arrayPrototype_ = nullptr;
  Object* stringPrototype_ = nullptr;
  Object* numberPrototype_ = nullptr;
  Object* booleanPrototype_ = nullptr;
  Object* datePrototype_ = nullptr;
  Object* movieClipPrototype_ = nullptr;
  Object* buttonPrototype_ = nullptr;
  Object* textFieldPrototype_ = nullptr;
  Object* colorPrototype_ = nullptr;
  Object* errorPrototype_ = nullptr;
  std::unordered_map<std::string, Value> registeredClasses_;  // Object.registerClass

 private:
  friend class Interpreter;
  struct Timer {
    int id;
    Value function;
    Value thisValue;
    std::string method;
    double interval;
    double due;
    std::vector<Value> arguments;
    bool repeat;
  };

  template <typename Body>
  bool enter(Body&& body);
  Value callScript(Object* function, const Value& thisValue, std::span<const Value> arguments,
                   Object* homePrototype);
  Value getFromChain(Object* object, std::string_view name, const Value& thisValue);
  // An assignment once any watcher had its say: a setter, a read-only check or a store.
  void storeMember(Object* object, const Value& target, std::string_view name, const std::string& key,
                   const Value& value);
  bool displayPropertyIndex(std::string_view name, DisplayProperty& property) const;
  void mark(Object* object, std::vector<Object*>& work);
  void installBuiltins();

  Host& host_;
  int version_;
  Limits limits_;
  std::mt19937_64 random_;
  std::vector<std::unique_ptr<Object>> heap_;
  std::size_t collectAt_ = 4096;
  Object* global_ = nullptr;
  std::unordered_map<DisplayHandle, Object*> clips_;
  std::vector<Timer> timers_;
  int nextTimer_ = 1;
  std::set<std::string, std::less<>> reported_;
  std::vector<Value> stack_;
  std::uint64_t runInstructions_ = 0;
  std::uint64_t frameInstructions_ = 0;
  std::size_t runAllocated_ = 0;
  int depth_ = 0;   // nested calls and blocks
  int accessorDepth_ = 0;  // nested getter, setter and watcher calls
  // The running top-level script's registers: a function reaches them through the
  // register numbers past its own count.
  std::vector<Value>* globalRegisters_ = nullptr;
  int entries_ = 0; // nested entry points (natives calling back in do not count)
  std::vector<DisplayHandle> targets_;  // current timeline of each running activation
  friend void installCoreBuiltins(Machine&);
  friend void installObjectBuiltins(Machine&);
  friend void installTimelineBuiltins(Machine&);
};

// Built-in classes, installed by the constructor (builtins_*.cpp).
void installCoreBuiltins(Machine& machine);
void installArrayBuiltins(Machine& machine);
void installStringBuiltins(Machine& machine);
void installMathBuiltins(Machine& machine);
void installDateBuiltins(Machine& machine);
void installTimelineBuiltins(Machine& machine);
void installBroadcasterBuiltins(Machine& machine);
void installNativeBuiltins(Machine& machine);
void installSystemBuiltins(Machine& machine);
void installExternalBuiltins(Machine& machine);
void installXmlBuiltins(Machine& machine);
void installLoadVarsBuiltins(Machine& machine);
void installNetBuiltins(Machine& machine);
void installLocalConnectionBuiltins(Machine& machine);
void installSharedObjectBuiltins(Machine& machine);
void installFileReferenceBuiltins(Machine& machine);
void installObjectBuiltins(Machine& machine);

}  // namespace avm1
