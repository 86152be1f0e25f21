/*
 * Holds the object model and the guarded entry points of a script engine for SWF movies:
 * conversions, member access along prototype chains, calls, clip paths, garbage collection and
 * timers. Entry points that run script, such as runActions, callMethod and runTimers, go through
 * enter(), which catches script failures, puts the shared stacks back and reports to the host.
 * Inside it, conversions and member access may themselves run script (valueOf, getters, setters,
 * watchers) through call(). heap_ owns the objects and everything else holds raw pointers, so a
 * collection may happen only when entries_ is back to zero. Property names are folded by key()
 * before they are stored or looked up.
 */
#include "avm1/machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/interpreter.h"
#include "swf/error.h"

namespace avm1 {
namespace {

constexpr int kChainLimit = 256;  // prototype links followed before giving up (loops)
// Getters, setters and watchers nest this deep; a deeper one is not called (the
// property then reads and keeps its plain value), so that a property defined by
// itself ends instead of abandoning the script.
constexpr int kAccessorDepthLimit = 65;

// Counts one level of accessor nesting while it lives. The destructor also runs when an accessor
// throws, which matters because enter() restores depth_ but not accessorDepth_: a leaked level
// would stay and bring accessors closer to being switched off.
struct AccessorGuard {
  int& depth;
  explicit AccessorGuard(int& depth) : depth(depth) { ++depth; }
  ~AccessorGuard() { --depth; }
};

// The position in this table is cast straight to DisplayProperty, so the order must match that
// enum.
const char* const kDisplayPropertyNames[kDisplayPropertyCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Folds only A to Z. The bytes of multi-byte UTF-8 characters pass unchanged, so accented capitals
// stay distinct from their small forms.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Folds the same letters as lower(), but without building two strings.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An array index written canonically ("0", "17"), below 2^31.
bool arrayIndex(std::string_view name, std::size_t& index) {
  // Ten digits give at most 9999999999, so the 64-bit sum below can't overflow. "07" is refused
  // because it is a different property name from "7".
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
  std::uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // 2147483647 is the last name taken as an index; 2147483648 stays an ordinary property name.
  if (value >= 0x80000000u) return false;
  index = static_cast<std::size_t>(value);
  return true;
}

// How far past its end an array grows for one assignment; further indices are
// kept as plain properties, so a[1e9] = 1 costs one property, not a billion slots.
constexpr std::size_t kArrayGrowthLimit = 1u << 16;
// 4194304 elements. In setMember a larger length is ignored and a larger index becomes a plain
// property.
constexpr std::size_t kArrayLengthLimit = 1u << 22;

}  // namespace

Machine::Machine(Host& host, int swfVersion, Limits limits, std::uint64_t randomSeed)
    : host_(host), version_(swfVersion), limits_(limits), random_(randomSeed) {
  installBuiltins();
}

Machine::~Machine() = default;

// Without case sensitivity "MyVar" and "myvar" give the same key. Callers hand the original
// spelling to put() beside the key, so it isn't lost.
std::string Machine::key(std::string_view name) const {
  return caseSensitive() ? std::string(name) : lower(name);
}

// --- objects

Object* Machine::newObject(Object* prototype) {
  // The object limit and the charge bind only while a script runs. With entries_ at zero there is
  // no enter() on the stack to catch a ScriptAbort.
  if (heap_.size() >= limits_.objects) {
    if (entries_ > 0) throw ScriptAbort{"too many script objects"};
  }
  if (entries_ > 0) charge(1);
  // heap_ owns the object. The raw pointer stays good when the vector grows, since only the
  // unique_ptr moves, and ends when a collection finds the object unreachable.
  heap_.push_back(std::make_unique<Object>(ObjectKind::Plain));
  Object* object = heap_.back().get();
  object->prototype = prototype;
  return object;
}

Object* Machine::newArray(std::vector<Value> elements) {
  Object* array = newObject(arrayPrototype_);
  array->kind = ObjectKind::Array;
  // Must come before the move below, which empties the vector. An array of 5 elements costs 6
  // units in all: 1 in newObject and 5 here.
  if (entries_ > 0) charge(elements.size());
  array->elements = std::move(elements);
  return array;
}

// With withPrototype set, the function and a fresh prototype object point at each other; construct
// and instanceOf read the prototype side of that pair.
Object* Machine::newFunction(NativeFunction native, int length, bool withPrototype) {
  Object* function = newObject(functionPrototype_);
  function->kind = ObjectKind::Function;
  function->function = std::make_unique<FunctionCode>();
  function->function->native = std::move(native);
  (void)length;
  if (withPrototype) {
    Object* prototype = newObject();
    define(prototype, "constructor", function);
    define(function, "prototype", prototype);
  }
  return function;
}

// Gives the one script object that stands for a display object, made at the first request and kept
// in clips_. Repeated calls return the same object, so comparisons by identity and variables set
// on a clip hold until forget() drops the handle.
Object* Machine::clipObject(DisplayHandle handle) {
  if (handle == kNoDisplayObject) return nullptr;
  auto found = clips_.find(handle);
  if (found != clips_.end()) return found->second;
  Object* prototype = objectPrototype_;
  switch (host_.kind(handle)) {
    case DisplayKind::MovieClip: prototype = movieClipPrototype_; break;
    case DisplayKind::Button: prototype = buttonPrototype_; break;
    case DisplayKind::TextField: prototype = textFieldPrototype_; break;
    case DisplayKind::Other: break;
  }
  // Made without newObject, so reaching a clip neither fails at the object limit nor uses up the
  // allowance.
  heap_.push_back(std::make_unique<Object>(ObjectKind::DisplayObject));
  Object* object = heap_.back().get();
  object->prototype = prototype;
  object->handle = handle;
  clips_.emplace(handle, object);
  return object;
}

// Writes an own property directly, past the setters, watchers and prototype chain that setMember
// would consult.
void Machine::define(Object* object, std::string_view name, Value value, std::uint16_t flags) {
  object->put(key(name), std::string(name), std::move(value), flags);
}

// DontEnum keeps methods out of what enumerate returns.
void Machine::defineMethod(Object* object, std::string_view name, NativeFunction native, int length) {
  define(object, name, newFunction(std::move(native), length), DontEnum);
}

// An object counts only if it is a display object, and one whose handle forget() has cleared gives
// 0. Text is resolved as a path from the current target.
DisplayHandle Machine::handleOf(const Value& value) {
  if (Object* object = value.object()) return object->kind == ObjectKind::DisplayObject ? object->handle : 0;
  if (value.isString()) return resolveTarget(currentTarget(), value.text());
  return kNoDisplayObject;
}

// Being in clips_ is the test for a living target, so a handle must have been through clipObject
// before it is of use on targets_.
DisplayHandle Machine::currentTarget() const {
  // A script may have removed its own clip: fall back to the root then.
  if (targets_.empty() || !clips_.count(targets_.back())) return host_.root();
  return targets_.back();
}

// --- conversions

double Machine::toNumber(const Value& value) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  switch (value.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
      // Before version 7 an unset value counts as 0 in arithmetic; from 7 on it is NaN.
      return version_ >= 7 ? nan : 0;
    case Value::Type::Boolean:
      return value.boolean() ? 1 : 0;
    case Value::Type::Number:
      return value.number();
    case Value::Type::String:
      return scriptStringToNumber(value.text(), version_);
    case Value::Type::Object: {
      Value primitive = toPrimitive(value, false);
      // valueOf may give an object, even the same one, and converting that again might never end.
      // An object without valueOf arrives here as undefined, so it is 0 before version 7 and NaN
      // from then on.
      if (primitive.isObject()) return nan;
      return toNumber(primitive);
    }
  }
  return nan;
}

std::string Machine::toString(const Value& value) {
  switch (value.type()) {
    case Value::Type::Undefined:
      return version_ >= 7 ? "undefined" : "";
    case Value::Type::Null:
      return "null";
    case Value::Type::Boolean:
      // Version 4 had no boolean type: its comparisons printed as numbers.
      if (version_ < 5) return value.boolean() ? "1" : "0";
      return value.boolean() ? "true" : "false";
    case Value::Type::Number:
      return numberToString(value.number());
    case Value::Type::String:
      return value.text();
    case Value::Type::Object: {
      Object* object = value.object();
      // A living clip prints as its dot path, such as _level0.menu. After forget() the handle is 0
      // and the object goes on to the toString lookup like any other.
      if (object->kind == ObjectKind::DisplayObject && object->handle) return targetPath(object->handle, false);
      Value method = getMember(value, "toString");
      if (Object* function = method.object(); function && function->kind == ObjectKind::Function) {
        Value result = call(method, value, {});
        if (result.isString()) return result.text();
      }
      // A toString that is missing or gives anything but text names the type instead.
      return object->kind == ObjectKind::Function ? "[type Function]" : "[type Object]";
    }
  }
  return {};
}

bool Machine::toBoolean(const Value& value) const {
  switch (value.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
      return false;
    case Value::Type::Boolean:
      return value.boolean();
    case Value::Type::Number:
      return value.number() != 0 && !std::isnan(value.number());
    case Value::Type::String: {
      // From version 7 only empty text is false, so "0" and "false" are both true there.
      if (version_ >= 7) return !value.text().empty();
      // Older movies read text as a number first: "0" and "abc" are both false.
      double number = scriptStringToNumber(value.text(), version_);
      return number != 0 && !std::isnan(number);
    }
    case Value::Type::Object:
      return true;
  }
  return false;
}

// An object's primitive is what its valueOf gives (its toString for dates asked for
// text): possibly the object itself, and undefined when it has no such method.
Value Machine::toPrimitive(const Value& value, bool preferString) {
  Object* object = value.object();
  if (!object) return value;
  if (object->kind == ObjectKind::Date) preferString = true;
  if (preferString) return Value(toString(value));
  Value method = getMember(value, "valueOf");
  if (Object* function = method.object(); function && function->kind == ObjectKind::Function)
    return call(method, value, {});
  return Value();
}

// Each call wraps a primitive in a new object, so two wrappers of the same text are not strictly
// equal. Undefined and null give nullptr, which callers have to check for.
Object* Machine::toObject(const Value& value) {
  switch (value.type()) {
    case Value::Type::Object:
      return value.object();
    case Value::Type::String: {
      Object* wrapper = newObject(stringPrototype_);
      wrapper->kind = ObjectKind::StringWrapper;
      wrapper->primitive = value;
      return wrapper;
    }
    case Value::Type::Number: {
      Object* wrapper = newObject(numberPrototype_);
      wrapper->kind = ObjectKind::NumberWrapper;
      wrapper->primitive = value;
      return wrapper;
    }
    case Value::Type::Boolean: {
      Object* wrapper = newObject(booleanPrototype_);
      wrapper->kind = ObjectKind::BooleanWrapper;
      wrapper->primitive = value;
      return wrapper;
    }
    default:
      return nullptr;
  }
}

std::string Machine::typeOf(const Value& value) {
  switch (value.type()) {
    case Value::Type::Undefined: return "undefined";
    case Value::Type::Null: return "null";
    case Value::Type::Boolean: return "boolean";
    case Value::Type::Number: return "number";
    case Value::Type::String: return "string";
    case Value::Type::Object: {
      Object* object = value.object();
      if (object->kind == ObjectKind::Function) return "function";
      // Buttons, text fields and clips whose handle has been cleared fall through to "object".
      if (object->kind == ObjectKind::DisplayObject && object->handle &&
          host_.kind(object->handle) == DisplayKind::MovieClip)
        return "movieclip";
      return "object";
    }
  }
  return "undefined";
}

bool Machine::strictEquals(const Value& a, const Value& b) const {
  // Nothing is converted: undefined and null differ here, though looseEquals holds them equal.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null: return true;
    case Value::Type::Boolean: return a.boolean() == b.boolean();
    // Strict equality compares numbers by value, and NaN is the same value as NaN.
    case Value::Type::Number: return a.number() == b.number() || (std::isnan(a.number()) && std::isnan(b.number()));
    case Value::Type::String: return a.text() == b.text();
    case Value::Type::Object: return a.object() == b.object();
  }
  return false;
}

bool Machine::looseEquals(const Value& a, const Value& b) {
  // Numbers are compared here rather than in strictEquals because the two treat NaN differently:
  // loosely NaN is unequal to itself, strictly it is equal.
  if (a.type() == b.type()) return a.isNumber() ? a.number() == b.number() : strictEquals(a, b);
  // An object meets anything else, null and undefined too, as its valueOf's result.
  if (a.isObject()) {
    Value primitive = toPrimitive(a, false);
    // Stopping when valueOf gives another object keeps the recursion finite; past this point that
    // side is a primitive.
    return primitive.isObject() ? false : looseEquals(primitive, b);
  }
  if (b.isObject()) {
    Value primitive = toPrimitive(b, false);
    return primitive.isObject() ? false : looseEquals(a, primitive);
  }
  if (a.isNullish() && b.isNullish()) return true;
  if (a.isNullish() || b.isNullish()) return false;
  if (a.isNumber() && b.isString()) return a.number() == toNumber(b);
  if (a.isString() && b.isNumber()) return toNumber(a) == b.number();
  // A boolean is compared as 1 or 0. For true and "1" this calls looseEquals(1.0, "1"), which then
  // takes the number and text branch above.
  if (a.isBoolean()) return looseEquals(Value(a.boolean() ? 1.0 : 0.0), b);
  if (b.isBoolean()) return looseEquals(a, Value(b.boolean() ? 1.0 : 0.0));
  return false;
}

// Returns 1 for less, 0 for not less and -1 when either side is not a number. Used as a plain
// condition, -1 would count as true, so callers need to tell the three apart. Both sides are
// converted first, a before b, since each valueOf may run script.
int Machine::lessThan(const Value& a, const Value& b) {
  Value x = toPrimitive(a, false);
  Value y = toPrimitive(b, false);
  // An object whose valueOf gives an object is ordered with nothing; a display
  // object reads as a number that is not one.
  for (const Value* side : {&x, &y})
    if (Object* object = side->object(); object && object->kind != ObjectKind::DisplayObject) return 0;
  // Two texts are ordered byte by byte, not as numbers: "10" comes before "9". If only one side is
  // text, both are read as numbers.
  if (x.isString() && y.isString()) return x.text() < y.text() ? 1 : 0;
  double m = x.isObject() ? std::numeric_limits<double>::quiet_NaN() : toNumber(x);
  double n = y.isObject() ? std::numeric_limits<double>::quiet_NaN() : toNumber(y);
  if (std::isnan(m) || std::isnan(n)) return -1;
  return m < n ? 1 : 0;
}

// --- members

bool Machine::displayPropertyIndex(std::string_view name, DisplayProperty& property) const {
  // The underscore test spares ordinary names the walk through the table. The match ignores case
  // in case-sensitive movies too, and property is left untouched when the result is false.
  if (name.empty() || name[0] != '_') return false;
  for (int i = 0; i < kDisplayPropertyCount; ++i) {
    if (equalsIgnoringCase(name, kDisplayPropertyNames[i])) {
      property = static_cast<DisplayProperty>(i);
      return true;
    }
  }
  return false;
}

namespace {
// Looks a name up along the chain; returns the owner and property, or nullptr.
Property* findInChain(Object* object, const std::string& key, Object** owner, int version) {
  int hops = 0;
  for (Object* current = object; current && hops < kChainLimit; current = current->prototype, ++hops) {
    // A property hidden from this movie's version is passed over, and the search goes on further
    // up the chain. A looping chain ends quietly with nullptr, where getFromChain would abort the
    // script.
    if (Property* property = current->find(key); property && visibleInVersion(property->flags, version)) {
      if (owner) *owner = current;
      return property;
    }
  }
  return nullptr;
}
}  // namespace

// Reads in layers: __proto__ first, then what the object's kind supplies (display properties,
// elements, length), then stored properties and child clips along the chain. thisValue is what
// getters run on. It differs from object for primitives and for super, where the search starts at
// a prototype but the getter must still see the original value.
Value Machine::getFromChain(Object* object, std::string_view name, const Value& thisValue) {
  if (equalsIgnoringCase(name, "__proto__") && (caseSensitive() ? name == "__proto__" : true))
    return object->prototype ? Value(object->prototype) : Value();
  switch (object->kind) {
    case ObjectKind::DisplayObject:
      if (object->handle) {
        DisplayProperty property;
        if (displayPropertyIndex(name, property)) {
          if (property == DisplayProperty::Target) return Value(targetPath(object->handle, true));
          return host_.getProperty(object->handle, property);
        }
        if (equalsIgnoringCase(name, "_parent")) {
          Object* parent = clipObject(host_.parent(object->handle));
          return parent ? Value(parent) : Value();  // a root has none: undefined, not null
        }
        if (equalsIgnoringCase(name, "_root")) return Value(clipObject(host_.root()));
        if (equalsIgnoringCase(name, "_global")) return Value(global_);
        if (host_.kind(object->handle) == DisplayKind::TextField) {
          if (name == "text") return Value(host_.text(object->handle, false));
          if (name == "htmlText") return Value(host_.text(object->handle, true));
        }
      }
      break;
    case ObjectKind::Array: {
      if (name == "length") {
        // A getter defined on the array itself under "length" takes the place of the element
        // count; the break leads to the chain search, which runs it.
        Property* own = object->find(key(name));
        if (!own || !own->getter) return Value(static_cast<double>(object->elements.size()));
        break;
      }
      std::size_t index;
      // An index past the end is not yet undefined: setMember keeps far indices as plain
      // properties, and the chain search below finds them.
      if (arrayIndex(name, index) && index < object->elements.size()) return object->elements[index];
      break;
    }
    case ObjectKind::StringWrapper:
      if (name == "length") return getMember(object->primitive, "length");
      break;
    case ObjectKind::Super: {
      // The search for super begins one link above the prototype that holds the running method.
      // Starting at that prototype would find the same method again, and calling super would then
      // never end.
      Object* start = object->homePrototype ? object->homePrototype->prototype : nullptr;
      return start ? getFromChain(start, name, object->superThis) : Value();
    }
    default:
      break;
  }
  std::string k = key(name);
  int hops = 0;
  for (Object* current = object; current && hops < kChainLimit; current = current->prototype, ++hops) {
    if (Property* property = current->find(k); property && visibleInVersion(property->flags, version_)) {
      if (property->getter) {
        if (accessorDepth_ >= kAccessorDepthLimit) return property->value;
        AccessorGuard guard(accessorDepth_);
        return call(Value(property->getter), thisValue, {});
      }
      // A property with a setter but no getter reads as undefined, even though storeMember keeps
      // the last assigned value beside the setter.
      if (property->setter) return Value();
      return property->value;
    }
    // Checked after the stored property of the same link, so a variable hides a child clip of the
    // same name.
    if (current->kind == ObjectKind::DisplayObject && current->handle) {
      if (DisplayHandle child = host_.child(current->handle, name, caseSensitive()))
        return Value(clipObject(child));
    }
    // A prototype chain that loops back on itself ends the script reading it.
    if (hops + 1 == kChainLimit && current->prototype) throw ScriptAbort{"prototype chain too long"};
  }
  return Value();
}

// Primitives are looked up on their prototype without making a wrapper, and remain the this value
// of any getter. Undefined and null give undefined instead of an error.
Value Machine::getMember(const Value& object, std::string_view name) {
  switch (object.type()) {
    case Value::Type::Object:
      return getFromChain(object.object(), name, object);
    case Value::Type::String:
      if (name == "length") {
        // Characters, not bytes: count UTF-8 lead bytes.
        double count = 0;
        for (unsigned char c : object.text())
          if ((c & 0xC0) != 0x80) ++count;
        return Value(count);
      }
      return getFromChain(stringPrototype_, name, object);
    case Value::Type::Number:
      return getFromChain(numberPrototype_, name, object);
    case Value::Type::Boolean:
      return getFromChain(booleanPrototype_, name, object);
    default:
      return Value();
  }
}

// Tests presence only: no getter runs, and a chain that loops gives false instead of ending the
// script.
bool Machine::hasProperty(Object* object, std::string_view name) {
  if (!object) return false;
  if (object->kind == ObjectKind::DisplayObject && object->handle) {
    DisplayProperty property;
    if (displayPropertyIndex(name, property)) return true;
    if (equalsIgnoringCase(name, "_parent") || equalsIgnoringCase(name, "_root")) return true;
  }
  if (object->kind == ObjectKind::Array) {
    std::size_t index;
    if (name == "length" || (arrayIndex(name, index) && index < object->elements.size())) return true;
  }
  if (object->kind == ObjectKind::StringWrapper && name == "length") return true;
  std::string k = key(name);
  int hops = 0;
  for (Object* current = object; current && hops < kChainLimit; current = current->prototype, ++hops) {
    if (Property* property = current->find(k); property && visibleInVersion(property->flags, version_)) return true;
    if (current->kind == ObjectKind::DisplayObject && current->handle &&
        host_.child(current->handle, name, caseSensitive()))
      return true;
  }
  return false;
}

// Tries in order __proto__, names the object's kind handles itself, a watcher on the object, and
// last storeMember. Display properties, array elements and length return before the watcher
// lookup, so a watcher doesn't see them. Assigning to a member of something that is not an object
// does nothing.
void Machine::setMember(const Value& target, std::string_view name, const Value& value) {
  Object* object = target.object();
  if (!object) return;
  if (equalsIgnoringCase(name, "__proto__") && (caseSensitive() ? name == "__proto__" : true)) {
    // null cuts the chain; other values that are not objects are ignored. Loops are not looked for
    // here, which is why the walks along the chain count their hops.
    if (value.isObject() || value.isNull()) object->prototype = value.object();
    return;
  }
  switch (object->kind) {
    case ObjectKind::DisplayObject:
      if (object->handle) {
        DisplayProperty property;
        if (displayPropertyIndex(name, property)) {
          switch (property) {
            case DisplayProperty::Name:
              host_.setProperty(object->handle, property, Value(toString(value)));
              break;
            case DisplayProperty::Visible:
              host_.setProperty(object->handle, property, Value(toBoolean(value) || (value.isString() && toNumber(value) != 0)));
              break;
            default: {
              double number = toNumber(value);
              // Something that is not a number leaves the property as it was. Assigning undefined
              // to _x therefore changes nothing from version 7 on, while earlier versions set it
              // to 0.
              if (!std::isnan(number)) host_.setProperty(object->handle, property, Value(number));
            }
          }
          return;
        }
        if (host_.kind(object->handle) == DisplayKind::TextField && (name == "text" || name == "htmlText")) {
          host_.setText(object->handle, toString(value), name == "htmlText");
          return;
        }
      }
      break;
    case ObjectKind::Array: {
      if (name == "length") {
        double length = toNumber(value);
        // NaN fails both comparisons, so it is ignored like a negative or too large length.
        // Fractions are cut: 2.9 gives 2 elements.
        if (length >= 0 && length <= static_cast<double>(kArrayLengthLimit)) {
          if (length > static_cast<double>(object->elements.size()) && entries_ > 0)
            charge(static_cast<std::size_t>(length) - object->elements.size());
          object->elements.resize(static_cast<std::size_t>(length));
        }
        return;
      }
      std::size_t index;
      if (arrayIndex(name, index)) {
        if (index < object->elements.size()) {
          object->elements[index] = value;
          return;
        }
        // With 3 elements the bound is 3 + 65536 = 65539: index 65538 still grows the array, and
        // 65539 goes on to become a plain property.
        if (index < object->elements.size() + kArrayGrowthLimit && index < kArrayLengthLimit) {
          // Charged before the resize, so a spent allowance ends the script with the array
          // unchanged. Index 5 on 3 elements costs 3: two holes and the new value.
          if (entries_ > 0) charge(index + 1 - object->elements.size());
          object->elements.resize(index + 1);
          object->elements[index] = value;
          return;
        }
      }
      break;
    }
    case ObjectKind::Super:
      // Writes through super land on the instance, unlike reads, which start above the home
      // prototype.
      setMember(object->superThis, name, value);
      return;
    default:
      break;
  }
  std::string k = key(name);
  if (!object->watchers.empty()) {
    auto found = object->watchers.find(k);
    // Below version 7 a watcher does not see the assignments it makes itself.
    if (found != object->watchers.end() && accessorDepth_ < kAccessorDepthLimit &&
        (version_ >= 7 || found->second.running == 0)) {
      // A copy, because the callback may remove or replace the watcher that found points to.
      Watcher watcher = found->second;
      Property* current = findInChain(object, k, nullptr, version_);
      // The old value is the stored one: no getter is run to obtain it, and a property that
      // doesn't exist yet shows as undefined.
      Value arguments[4] = {Value(std::string(name)), current ? current->value : Value(), value, watcher.data};
      ++found->second.running;
      Value stored;
      {
        AccessorGuard guard(accessorDepth_);
        // Lowers the count even when the callback throws. It looks the watcher up afresh because
        // the callback may have removed it, in which case there is nothing left to lower.
        struct Running {
          Object* object;
          const std::string& key;
          ~Running() {
            auto again = object->watchers.find(key);
            if (again != object->watchers.end() && again->second.running > 0) --again->second.running;
          }
        } running{object, k};
        // What the callback returns is stored in place of the assigned value, so a callback that
        // returns undefined stores undefined.
        stored = call(Value(watcher.callback), target, arguments);
      }
      return storeMember(object, target, name, k, stored);
    }
  }
  storeMember(object, target, name, k, value);
}

// An accessor found anywhere on the chain takes the value. Otherwise an own property is
// overwritten, or left as it is without an error if ReadOnly. An inherited plain property is not
// touched: put() makes an own one that hides it.
void Machine::storeMember(Object* object, const Value& target, std::string_view name, const std::string& k,
                          const Value& value) {
  // Kept so that the property can be looked up again after the setter has run; the setter may have
  // deleted it, which would leave the first pointer dangling.
  Object* owner = nullptr;
  if (Property* property = findInChain(object, k, &owner, version_)) {
    if (property->getter || property->setter) {
      if (property->setter && accessorDepth_ < kAccessorDepthLimit) {
        AccessorGuard guard(accessorDepth_);
        Value argument[1] = {value};
        call(Value(property->setter), target, argument);
      }
      // The value is kept beside the accessors too: a watcher sees it as the old value
      // and a getter too deep to run reads it.
      if (Property* again = owner->find(k); again && (again->getter || again->setter)) again->value = value;
      return;
    }
    if (owner == object) {
      if (!(property->flags & ReadOnly)) property->value = value;
      return;
    }
  }
  object->put(k, std::string(name), value);
}

// Only an own property can be removed. For an inherited one, or one marked DontDelete, the result
// is false and nothing changes.
bool Machine::deleteMember(const Value& target, std::string_view name) {
  Object* object = target.object();
  if (!object) return false;
  std::string k = key(name);
  Property* property = object->find(k);
  if (!property || (property->flags & DontDelete)) return false;
  return object->erase(k);
}

// Lists array indices first, then child clips, then stored names from the object up its chain,
// each name once.
std::vector<std::string> Machine::enumerate(Object* object) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  if (object->kind == ObjectKind::Array) {
    // Counts down with the test before the decrement, as i is unsigned: 3 elements give 2, 1, 0
    // and an empty array gives nothing.
    for (std::size_t i = object->elements.size(); i-- > 0;) names.push_back(std::to_string(i));
  }
  if (object->kind == ObjectKind::DisplayObject && object->handle) {
    for (DisplayHandle child : host_.children(object->handle)) {
      std::string name = toString(host_.getProperty(child, DisplayProperty::Name));
      if (!name.empty() && seen.insert(key(name)).second) names.push_back(name);
    }
  }
  int hops = 0;
  for (Object* current = object; current && hops < kChainLimit; current = current->prototype, ++hops) {
    for (std::string& name : current->ownNames(false)) {
      std::string k = key(name);
      // A name is noted as seen before DontEnum is tested, so a hidden property also hides an
      // enumerable one of the same name further up the chain.
      if (!seen.insert(k).second) continue;
      Property* property = current->find(k);
      if (property && !(property->flags & DontEnum)) names.push_back(std::move(name));
    }
  }
  return names;
}

// --- calls

namespace {
// The limit is tested before the count goes up: when a constructor throws, its destructor does not
// run, so depth must still be unchanged at that point.
struct DepthGuard {
  int& depth;
  DepthGuard(int& depth, int limit) : depth(depth) {
    if (depth >= limit) throw ScriptAbort{"calls nested too deeply"};
    ++depth;
  }
  ~DepthGuard() { --depth; }
};
}  // namespace

// Calling something that is not a function gives undefined rather than an error. homePrototype
// matters only to script functions; natives don't receive it.
Value Machine::call(const Value& function, const Value& thisValue, std::span<const Value> arguments,
                    Object* homePrototype) {
  Object* object = function.object();
  if (!object || object->kind != ObjectKind::Function || !object->function) return Value();
  DepthGuard guard(depth_, limits_.callDepth);
  if (object->function->native) {
    CallInfo info{thisValue, arguments, object, false};
    return object->function->native(*this, info);
  }
  return callScript(object, thisValue, arguments, homePrototype);
}

Value Machine::construct(const Value& constructor, std::span<const Value> arguments) {
  Object* function = constructor.object();
  if (!function || function->kind != ObjectKind::Function || !function->function) return Value();
  Value prototype = getMember(constructor, "prototype");
  // If the constructor's prototype property is not an object, the instance inherits from the plain
  // Object prototype.
  Object* instance = newObject(prototype.object() ? prototype.object() : objectPrototype_);
  define(instance, "__constructor__", constructor);
  if (version_ < 6) define(instance, "constructor", constructor);
  DepthGuard guard(depth_, limits_.callDepth);
  if (function->function->native) {
    CallInfo info{Value(instance), arguments, function, true};
    Value result = function->function->native(*this, info);
    // A native may return an object of its own in place of the new instance; what a script
    // constructor returns is dropped.
    return result.isObject() ? result : Value(instance);
  }
  callScript(function, Value(instance), arguments, prototype.object());
  return Value(instance);
}

// The object on the chain that holds the method is passed on as its home prototype, so super
// inside the method starts above the defining class and not above the instance. Primitives and
// super itself pass nullptr.
Value Machine::callMember(const Value& object, std::string_view name, std::span<const Value> arguments) {
  Object* owner = nullptr;
  if (Object* self = object.object(); self && self->kind != ObjectKind::Super) {
    findInChain(self, key(name), &owner, version_);
  }
  return call(getMember(object, name), object, arguments, owner);
}

bool Machine::instanceOf(const Value& value, Object* constructor) {
  Object* object = value.object();
  if (!object || !constructor) return false;
  Object* prototype = getMember(Value(constructor), "prototype").object();
  if (!prototype) return false;
  int hops = 0;
  // Starts at the object's prototype, so a constructor's prototype object is not itself an
  // instance of that constructor.
  for (Object* current = object->prototype; current && hops < kChainLimit; current = current->prototype, ++hops) {
    if (current == prototype) return true;
    // Each interface listed on a link is followed up its own chain, so an interface that another
    // one extends matches too.
    for (Object* implemented : current->interfaces) {
      int inner = 0;
      for (Object* link = implemented; link && inner < kChainLimit; link = link->prototype, ++inner)
        if (link == prototype) return true;
    }
  }
  return false;
}

// Doesn't return. If nothing catches the exception earlier, enter() does and writes its text to
// the host's trace. The flags of 0 leave message enumerable.
void Machine::throwError(std::string_view message) {
  Object* error = newObject(errorPrototype_ ? errorPrototype_ : objectPrototype_);
  define(error, "message", Value(std::string(message)), 0);
  throw ScriptThrow{Value(error)};
}

void Machine::reportUnsupported(std::string_view what) {
  // insert reports whether the text is new, so a feature used in a loop reaches the host once.
  if (reported_.insert(std::string(what)).second) host_.unsupported(what);
}

// Sums up units since the outermost enter(), which resets the count. Nothing is given back when
// objects die, so this limits how much a run allocates, not how much it holds.
void Machine::charge(std::size_t values) {
  runAllocated_ += values;
  if (runAllocated_ > limits_.allocationPerRun) throw ScriptAbort{"memory allowance spent"};
}

void Machine::checkText(std::size_t bytes) {
  if (bytes > limits_.textLength) throw ScriptAbort{"text too long"};
  // Text costs one unit for 16 bytes, rounded down: 100 bytes cost 6 and fewer than 16 cost
  // nothing.
  charge(bytes / 16);
}

double Machine::random() {
  // Dropping 11 of 64 bits leaves 53, which a double holds exactly. The factor is 1 / 2^53, so the
  // result can be 0 but stays below 1.
  return static_cast<double>(random_() >> 11) * (1.0 / 9007199254740992.0);
}

// --- paths

std::string Machine::targetPath(DisplayHandle handle, bool slashes) {
  // Collected from the clip upwards, so innermost first; both forms below read the list backwards.
  // The root's own name is not in it.
  std::vector<std::string> names;
  DisplayHandle current = handle;
  for (int hops = 0; current && hops < 1000; ++hops) {
    DisplayHandle parent = host_.parent(current);
    if (!parent) break;
    names.push_back(toString(host_.getProperty(current, DisplayProperty::Name)));
    current = parent;
  }
  std::string path;
  // For clip b inside clip a on level 0 the results are /a/b and _level0.a.b; the root itself
  // gives "/" and _level0.
  if (slashes) {
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
    return path.empty() ? "/" : path;
  }
  int level = 0;
  for (int n = 0; n < 16; ++n)
    if (host_.level(n) == current) {
      level = n;
      break;
    }
  path = "_level" + std::to_string(level);
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "." + *it;
  return path;
}

DisplayHandle Machine::resolveTarget(DisplayHandle base, std::string_view path) {
  // Walks the path one segment at a time, with slash, dot and colon all as separators. An empty
  // path is the base itself, and the walk ends with 0 as soon as a step finds nothing.
  if (path.empty()) return base;
  DisplayHandle current = base;
  std::size_t i = 0;
  if (path[0] == '/') {
    current = host_.root();
    i = 1;
  }
  // i may equal the length after a closing separator. The segment is then empty and changes
  // nothing, so "a/" means the same as "a" and "/" is the root.
  while (i <= path.size() && current) {
    std::size_t end = path.find_first_of("/.:", i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(i, end - i);
    // ".." is the parent in slash paths; in dot paths it shows as an empty segment pair.
    if (end < path.size() && path[end] == '.' && end + 1 < path.size() && path[end + 1] == '.' && segment.empty()) {
      // In "../b" the first dot ends an empty segment and the next character is a dot as well.
      // This steps to the parent, sets i to 2, then to 3 past the slash, and "b" comes next.
      current = host_.parent(current);
      i = end + 2;
      if (i < path.size() && path[i] == '/') ++i;
      continue;
    }
    if (segment == "..") {
      current = host_.parent(current);
    } else if (segment.empty() || segment == "this") {
    } else if (equalsIgnoringCase(segment, "_root")) {
      current = host_.root();
    } else if (equalsIgnoringCase(segment, "_parent")) {
      current = host_.parent(current);
    } else if (segment.size() > 6 && equalsIgnoringCase(segment.substr(0, 6), "_level")) {
      // "_level12" gives 12. Characters that are not digits are skipped, and so are digits once
      // the number has reached 100000, which keeps the int from overflowing.
      int number = 0;
      for (char c : segment.substr(6)) number = c >= '0' && c <= '9' && number < 100000 ? number * 10 + (c - '0') : number;
      current = host_.level(number);
    } else {
      DisplayHandle child = host_.child(current, segment, caseSensitive());
      if (!child) {
        // A variable of the timeline holding a clip reference.
        Object* object = clipObject(current);
        Property* property = object ? object->find(key(segment)) : nullptr;
        // Only an object is followed. handleOf would resolve text as a path and come back here,
        // and a variable holding its own name could then recurse without end.
        child = property ? handleOf(property->value.isObject() ? property->value : Value()) : 0;
      }
      current = child;
    }
    if (end >= path.size()) break;
    i = end + 1;
  }
  return current;
}

// --- garbage collection

void Machine::mark(Object* object, std::vector<Object*>& work) {
  // Marking when an object is pushed, not when it is popped, puts each one on the list once, so
  // cycles end. The explicit list also spares the native stack on long chains of references.
  if (object && !object->marked) {
    object->marked = true;
    work.push_back(object);
  }
}

// Marks from the roots (built-in prototypes, registered classes, clips, timers and the value
// stack) and then sweeps heap_. A new field that holds an Object pointer or a Value has to be
// marked here too, or its object is destroyed while still referred to.
void Machine::collectGarbage() {
  if (entries_ > 0) return;  // only between scripts: natives hold raw pointers
  std::vector<Object*> work;
  auto markValue = [&](const Value& value) { mark(value.object(), work); };
  for (Object* root : {global_, objectPrototype_, functionPrototype_, arrayPrototype_, stringPrototype_,
                       numberPrototype_, booleanPrototype_, datePrototype_, movieClipPrototype_,
                       buttonPrototype_, textFieldPrototype_, colorPrototype_, errorPrototype_})
    mark(root, work);
  for (auto& [name, value] : registeredClasses_) markValue(value);
  // A clip's object and the variables on it live until forget() drops the handle, even when no
  // script refers to them.
  for (auto& [handle, object] : clips_) mark(object, work);
  for (const Timer& timer : timers_) {
    markValue(timer.function);
    markValue(timer.thisValue);
    for (const Value& value : timer.arguments) markValue(value);
  }
  for (const Value& value : stack_) markValue(value);
  while (!work.empty()) {
    Object* object = work.back();
    work.pop_back();
    mark(object->prototype, work);
    for (const std::string& name : object->ownNames(false)) {
      Property* property = object->find(key(name));
      if (!property) continue;
      markValue(property->value);
      mark(property->getter, work);
      mark(property->setter, work);
    }
    for (const Value& value : object->elements) markValue(value);
    markValue(object->primitive);
    markValue(object->superThis);
    mark(object->homePrototype, work);
    for (Object* implemented : object->interfaces) mark(implemented, work);
    for (auto& [name, watcher] : object->watchers) {
      mark(watcher.callback, work);
      markValue(watcher.data);
    }
    if (object->function) {
      mark(object->function->timeline, work);
      // A function keeps the objects of its whole scope chain alive, since its body may still read
      // variables of any enclosing scope.
      for (const Scope* scope = object->function->scope.get(); scope; scope = scope->parent.get())
        mark(scope->object, work);
    }
  }
  // Survivors slide down in order and lose their mark for the next collection; the resize destroys
  // what is left at the end. Only the unique_ptrs move, so raw pointers to survivors stay good.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < heap_.size(); ++i) {
    if (heap_[i]->marked) {
      heap_[i]->marked = false;
      if (kept != i) heap_[kept] = std::move(heap_[i]);
      ++kept;
    }
  }
  heap_.resize(kept);
  // The next collection waits until the heap has doubled, but at least for 4096 objects: 1000 kept
  // gives 4096, 5000 kept gives 10000.
  collectAt_ = std::max<std::size_t>(4096, kept * 2);
}

// --- entry points

template <typename Body>
bool Machine::enter(Body&& body) {
  // Once the frame's instructions are used up the body is not run at all, and the host gets no
  // error message; the caller just sees false.
  if (frameInstructions_ >= limits_.instructionsPerFrame) return false;
  // A nested entry, as when the host starts a script from inside a running one, shares the counts
  // of the outer run, so nesting gains no extra allowance.
  bool outermost = entries_ == 0;
  if (outermost) {
    runInstructions_ = 0;
    runAllocated_ = 0;
  }
  ++entries_;
  // Noted now because a throw may leave behind whatever the body had pushed by then.
  std::size_t stackBase = stack_.size();
  std::size_t targetsBase = targets_.size();
  int depthBase = depth_;
  bool completed = false;
  bool thrownOut = false;
  Value uncaught;
  std::string failure;
  try {
    body();
    completed = true;
  } catch (const ScriptThrow& thrown) {
    uncaught = thrown.value;
    thrownOut = true;
  } catch (const ScriptAbort& abort) {
    failure = abort.reason;
  } catch (const swf::ReadError& error) {
    failure = std::string("damaged actions: ") + error.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::length_error&) {
    failure = "out of memory";
  }
  // min keeps resize from adding filler values if the body took off more than it had put on. This
  // is also what removes the target that callMethod and initializeClip push and don't pop.
  stack_.resize(std::min(stack_.size(), stackBase));
  targets_.resize(std::min(targets_.size(), targetsBase));
  depth_ = depthBase;
  if (thrownOut) {
    // The movie's own output shows what was thrown, as the authoring player's log does.
    std::string text;
    // The thrown object's own toString may run here and throw in turn; that must not leave
    // enter(), so a fixed text takes its place.
    try {
      text = toString(uncaught);
    } catch (...) {
      text = uncaught.isObject() ? "[type Object]" : "";
    }
    // Put back a second time, since the toString call above may have been cut short as well.
    stack_.resize(std::min(stack_.size(), stackBase));
    targets_.resize(std::min(targets_.size(), targetsBase));
    depth_ = depthBase;
    host_.trace("Warning: Uncaught exception, " + text);
    failure = "uncaught exception: " + text;
  }
  // Lowered before the collection below, which does nothing while entries_ is above zero.
  --entries_;
  if (!completed) host_.scriptError(failure);
  if (outermost && heap_.size() >= collectAt_) collectGarbage();
  return completed;
}

// Has to be called for each frame: without it enter() would turn every script away once the budget
// is used up.
void Machine::beginFrame() { frameInstructions_ = 0; }

bool Machine::runActions(const std::shared_ptr<const swf::ActionBlock>& block, DisplayHandle target) {
  if (!block) return false;
  return enter([&] { Interpreter(*this).runTopLevel(block, target); });
}

bool Machine::runActions(std::span<const std::uint8_t> bytes, DisplayHandle target) {
  std::shared_ptr<const swf::ActionBlock> block;
  // Decoding happens outside enter(), so damaged bytes are caught here and reported in the same
  // words.
  try {
    block = swf::decodeActions(bytes);
  } catch (const swf::ReadError& error) {
    host_.scriptError(std::string("damaged actions: ") + error.what());
    return false;
  }
  return runActions(block, target);
}

// Looks at stored values only. No getter or other script runs, which is why this needs no enter().
bool Machine::hasMethod(DisplayHandle handle, std::string_view name) {
  Object* object = clipObject(handle);
  if (!object) return false;
  Object* owner = nullptr;
  Property* property = findInChain(object, key(name), &owner, version_);
  return property && property->value.isObject() && property->value.object()->kind == ObjectKind::Function;
}

// True only if the method exists and ran to its end; a missing method and a failed one both give
// false.
bool Machine::callMethod(DisplayHandle handle, std::string_view name, std::span<const Value> arguments) {
  if (!hasMethod(handle, name)) return false;
  return enter([&] {
    // Makes the clip the current target, from which text paths are resolved during the call.
    targets_.push_back(handle);
    callMember(Value(clipObject(handle)), name, arguments);
  });
}

void Machine::forget(DisplayHandle handle) {
  auto found = clips_.find(handle);
  if (found == clips_.end()) return;
  // Scripts may still hold the object. With handle 0 it acts as an ordinary one: display
  // properties and child clips are no longer looked up. Leaving clips_ lets the collector free it
  // once nothing refers to it.
  found->second->handle = 0;
  clips_.erase(found);
}

// Goes through enter() because reading may run a getter. The result is undefined if that fails or
// the frame's budget is spent.
Value Machine::variable(DisplayHandle object, std::string_view path) {
  Value result;
  enter([&] { result = Interpreter(*this).variableAt(object, path); });
  return result;
}

// Gives empty text if the conversion fails, since the assignment is then never reached.
std::string Machine::textOf(const Value& value) {
  std::string text;
  enter([&] { text = toString(value); });
  return text;
}

void Machine::setVariable(DisplayHandle object, std::string_view path, const Value& value) {
  enter([&] { Interpreter(*this).setVariableAt(object, path, value); });
}

void Machine::initializeClip(DisplayHandle handle, std::string_view exportName) {
  auto found = registeredClasses_.find(std::string(exportName));
  if (found == registeredClasses_.end()) return;
  // Copied, as the constructor may change registeredClasses_ while it runs.
  Value constructor = found->second;
  enter([&] {
    Object* clip = clipObject(handle);
    if (!clip) return;
    Value prototype = getMember(constructor, "prototype");
    // Comes before the constructor call, so that the class's methods are already there on this.
    if (prototype.isObject()) clip->prototype = prototype.object();
    targets_.push_back(handle);
    // An ordinary call on the existing clip; construct would make a separate object.
    call(constructor, Value(clip), {}, prototype.object());
  });
}

// --- timers

int Machine::addTimer(Value function, Value thisValue, std::string method, double interval,
                      std::vector<Value> arguments, bool repeat) {
  // 0 tells the caller that no timer was made because 10000 are already pending.
  if (timers_.size() >= 10000) return 0;
  // Written as a negation to catch NaN as well, for which interval < 1 would be false. 0, -5 and
  // NaN all become 1.
  if (!(interval >= 1)) interval = 1;
  int id = nextTimer_++;
  timers_.push_back(Timer{id, std::move(function), std::move(thisValue), std::move(method), interval,
                          host_.timer() + interval, std::move(arguments), repeat});
  return id;
}

void Machine::removeTimer(int id) {
  std::erase_if(timers_, [id](const Timer& timer) { return timer.id == id; });
}

void Machine::runTimers() {
  double now = host_.timer();
  // Ids are gathered first, because a callback may add or remove timers and so move the vector's
  // contents. Timers added during the loop wait for the next call.
  std::vector<int> due;
  for (const Timer& timer : timers_)
    if (timer.due <= now) due.push_back(timer.id);
  for (int id : due) {
    auto found = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (found == timers_.end()) continue;  // cleared by an earlier one
    // A copy, since the callback may remove its own timer while its arguments are still in use.
    Timer timer = *found;
    // The timer is rescheduled or erased before its callback runs, so a callback can cancel its
    // own repetition, and one that fails doesn't leave a single-shot timer to fire again.
    if (timer.repeat) {
      found->due += timer.interval;
      // Missed ticks are dropped, not made up in a burst. Due at 100 with interval 40 and now at
      // 250, the sum 140 is already past, so the next is 290; with now at 120 it stays 140.
      if (found->due <= now) found->due = now + timer.interval;
    } else {
      timers_.erase(found);
    }
    // Each callback gets its own entry, so a failure in one doesn't keep the others from running.
    enter([&] {
      // A timer with a method name looks the method up each time it fires, so a method replaced in
      // the meantime takes effect.
      if (timer.method.empty()) {
        call(timer.function, timer.thisValue, timer.arguments);
      } else {
        callMember(timer.thisValue, timer.method, timer.arguments);
      }
    });
  }
}

void Machine::installBuiltins() {
  installCoreBuiltins(*this);
  installArrayBuiltins(*this);
  installStringBuiltins(*this);
  installMathBuiltins(*this);
  installDateBuiltins(*this);
  installTimelineBuiltins(*this);
  installSystemBuiltins(*this);
  installBroadcasterBuiltins(*this);
  installNativeBuiltins(*this);
  installExternalBuiltins(*this);
  installXmlBuiltins(*this);
  installLoadVarsBuiltins(*this);
  installNetBuiltins(*this);
  installLocalConnectionBuiltins(*this);
  installSharedObjectBuiltins(*this);
  installFileReferenceBuiltins(*this);
  installObjectBuiltins(*this);
  // _global inherits nothing: not even valueOf or toString.
  global_->prototype = nullptr;
}

}  // namespace avm1
