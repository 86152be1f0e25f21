// Script objects: named properties with flags and accessors, the prototype link,
// and what the special kinds carry (functions, arrays, wrappers, dates, display objects).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/value.h"
#include "swf/actions.h"

namespace avm1 {

class Machine;
using DisplayHandle = std::uint64_t;

// Property flags as ASSetPropFlags numbers them.
enum PropertyFlag : std::uint16_t {
  DontEnum = 1,
  DontDelete = 2,
  ReadOnly = 4,
  // Members that exist only for movies of some versions (built-in classes grew over
  // player releases); a movie of another version does not see them.
  Version6 = 0x80,        // from version 6
  NotVersion6 = 0x100,    // hidden from version 6 movies
  Version8 = 0x400,       // from version 8
  Version7 = 0x1000,      // from version 7
  Version9 = 0x2000,      // from version 9
  Version10 = 0x4000,     // from version 10
};

// Whether a property with these flags exists for a movie of `version`.
inline bool visibleInVersion(std::uint16_t flags, int version) {
  if ((flags & Version6) && version < 6) return false;
  if ((flags & NotVersion6) && version == 6) return false;
  if ((flags & Version7) && version < 7) return false;
  if ((flags & Version8) && version < 8) return false;
  if ((flags & Version9) && version < 9) return false;
  if (flags & Version10) return false;
  return true;
}

struct Property {
  std::string key;   // normalised for lookup
  std::string name;  // as first written, for enumeration
  Value value;
  Object* getter = nullptr;  // addProperty accessors
  Object* setter = nullptr;
  std::uint16_t flags = 0;
  bool deleted = false;
};

// A scope chain link: with-objects, function activations and the timeline.
struct Scope {
  enum class Kind : std::uint8_t { With, Local, Timeline };
  Kind kind;
  Object* object;
  std::shared_ptr<const Scope> parent;
};

struct CallInfo {
  Value thisValue;
  std::span<const Value> arguments;
  Object* callee = nullptr;
  bool construct = false;  // called by `new`; thisValue is the fresh object
  const Value& argument(std::size_t index) const {
    static const Value undefined;
    return index < arguments.size() ? arguments[index] : undefined;
  }
};

using NativeFunction = std::function<Value(Machine&, const CallInfo&)>;

// What a function object runs: a native, or a body of decoded byte code with the
// scope chain, timeline and constant pool it closed over.
struct FunctionCode {
  NativeFunction native;
  std::shared_ptr<const swf::ActionBlock> block;
  std::size_t definition = 0;  // index into block->functions
  std::shared_ptr<const Scope> scope;
  std::shared_ptr<const std::vector<std::string>> constants;
  Object* timeline = nullptr;  // where the function was defined
};

enum class ObjectKind : std::uint8_t {
  Plain,
  Function,
  Array,
  StringWrapper,
  NumberWrapper,
  BooleanWrapper,
  Date,
  Activation,
  DisplayObject,
  Super,
  Color,
};

// Object.watch: called with (name, old value, new value, data) before an assignment,
// and its result is what gets stored.
struct Watcher {
  Object* callback = nullptr;
  Value data;
  int running = 0;  // calls of this watcher under way
};

class Object {
 public:
  explicit Object(ObjectKind kind) : kind(kind) {}

  // Own properties by normalised key (lower case below version 7).
  Property* find(const std::string& key);
  // Adds or replaces; keeps the insertion order that enumeration reverses.
  Property& put(const std::string& key, const std::string& name, Value value, std::uint16_t flags = 0);
  bool erase(const std::string& key);
  // Own property names, most recent first, skipping DontEnum when asked.
  std::vector<std::string> ownNames(bool enumerableOnly) const;
  std::size_t propertyCount() const { return index_.size(); }

  ObjectKind kind;
  Object* prototype = nullptr;  // __proto__
  bool marked = false;

  std::unique_ptr<FunctionCode> function;  // Function
  std::vector<Value> elements;             // Array, and `arguments`
  Value primitive;                         // String/Number/Boolean wrappers; Date time value
  DisplayHandle handle = 0;                // DisplayObject (0 once removed), Color's clip
  Value superThis;                         // Super: the `this` of the calling method
  Object* homePrototype = nullptr;         // Super: where the calling method was found
  std::vector<Object*> interfaces;         // prototypes: ImplementsOp's list
  std::unordered_map<std::string, Watcher> watchers;  // by normalised key

 private:
  std::vector<Property> properties_;
  std::unordered_map<std::string, std::uint32_t> index_;
};

}  // namespace avm1
