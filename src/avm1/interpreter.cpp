/*
 * Executes decoded ActionScript bytecode: run() fetches instructions from a range of a block and
 * step() performs one, taking operands from the machine's value stack and leaving results there.
 * An Activation holds what belongs to one running block or function (scope chain, registers,
 * constants, timeline), while the stack, target list, version, nesting depth and budgets sit in
 * the Machine and are shared by nested calls. runTopLevel() and callFunction() fill in an
 * Activation, including the stackBase that pops stop at, before they call run(). With and Try call
 * run() again on part of the same block, and the Completion it returns tells them where to
 * continue or that a Return was met. Script exceptions travel as ScriptThrow up to a Try; exceeded
 * limits and bad jumps raise ScriptAbort, which has no handler here.
 */
#include "avm1/interpreter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/builtins.h"

namespace avm1 {
namespace {

using swf::ActionCode;

// Counts one level of nesting for as long as the guard lives. Frame calls, With and Try share the
// same counter, since they all recurse on the native stack.
struct NestingGuard {
  int& depth;
  NestingGuard(int& depth, int limit) : depth(depth) {
    // The test comes before the increment because a destructor does not run for an object whose
    // constructor threw. A refused level therefore leaves the counter as it was.
    if (depth >= limit) throw ScriptAbort{"blocks nested too deeply"};
    ++depth;
  }
  ~NestingGuard() { --depth; }
};

// Keeps the current-target stack balanced when a throw leaves a function.
struct TargetGuard {
  std::vector<DisplayHandle>& targets;
  std::size_t size;
  TargetGuard(std::vector<DisplayHandle>& targets, DisplayHandle handle) : targets(targets), size(targets.size()) {
    targets.push_back(handle);
  }
  // Cutting back to the recorded size, rather than popping one entry, also drops targets that were
  // pushed later and left behind.
  ~TargetGuard() { targets.resize(size); }
};

// Decodes one UTF-8 sequence at text[i]; bad bytes count as one character each.
std::uint32_t decodeUtf8(const std::string& text, std::size_t& i) {
  // The caller must make sure that i is below the text size. At least one byte is consumed here,
  // so loops that call this repeatedly come to an end.
  unsigned char c = static_cast<unsigned char>(text[i++]);
  if (c < 0x80) return c;
  // The lead byte gives the number of continuation bytes, and shifting the mask by that number
  // strips the length bits. For C3 A9, extra is 1, C3 & 1F is 3, and (3 << 6) | 29 hex gives E9,
  // the code of é.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  std::uint32_t code = c & (0x3F >> extra);
  // The loop stops at the end of the text or at a byte that is not a continuation. A truncated
  // sequence thus leaves the following character for the next call.
  for (int k = 0; k < extra && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k)
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  return code;
}

// Byte range of characters [start, start+count) of UTF-8 text.
std::string utf8Substring(const std::string& text, double start, double count) {
  // Both ends default to the end of the text, so a start past the last character gives an empty
  // result and a count that is too large takes the rest. Positions are compared for equality, so
  // start and count must be whole numbers. In "aéb" with start 1 and count 2, from becomes byte 1,
  // to stays 4, and the result is "éb".
  std::size_t i = 0, character = 0, from = text.size(), to = text.size();
  double end = start + count;
  while (i < text.size()) {
    if (character == start) from = i;
    if (character == end) {
      to = i;
      break;
    }
    decodeUtf8(text, i);
    ++character;
  }
  if (from > to) return {};
  return text.substr(from, to - from);
}

// Accepts plain decimal digits and nothing else. A sign, a space or an empty text fails, which
// lets the caller hand the text to std::stoi without it throwing for lack of digits.
bool isIntegerText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// --- the stack

void Interpreter::push(Value value) {
  // The limit applies to the one stack that all activations share, so deep recursion counts
  // against it as well as a loop that keeps pushing.
  if (m_.stack_.size() >= m_.limits_.stackValues) throw ScriptAbort{"stack overflow"};
  m_.stack_.push_back(std::move(value));
}

// Finds the storage behind a register number, or null if there is none. A function's own registers
// come first, and numbers beyond them reach those of the top-level block being run. With two
// registers of its own, a function that names register 3 gets the top-level one. The pointer must
// not be kept past a resize of either vector.
Value* Interpreter::registerAt(Activation& a, std::size_t index) {
  if (index < a.registers.size()) return &a.registers[index];
  std::vector<Value>* global = m_.globalRegisters_;
  if (a.locals && global && index < global->size()) return &(*global)[index];
  return nullptr;
}

// Values below stackBase belong to the caller, so an activation that has used up its own values
// reads undefined instead of taking them.
Value Interpreter::pop(Activation& a) {
  if (m_.stack_.size() <= a.stackBase) return Value();
  Value value = std::move(m_.stack_.back());
  m_.stack_.pop_back();
  return value;
}

// Pops an operand count and limits it to the values this activation has left, which also bounds
// the reserve() calls made with the result.
std::size_t Interpreter::popCount(Activation& a) {
  double count = m_.toNumber(pop(a));
  // The inner min keeps the unsigned subtraction from wrapping if the stack is ever shorter than
  // the base. It is measured after the count itself was popped.
  std::size_t available = m_.stack_.size() - std::min(m_.stack_.size(), a.stackBase);
  // Written as a negation so that NaN, for which every comparison is false, also gives zero.
  if (!(count > 0)) return 0;
  // A count beyond what is on the stack takes what is there; the rest reads as undefined.
  return count > static_cast<double>(available) ? available : static_cast<std::size_t>(count);
}

// The first argument lies on top of the stack, so popping yields the arguments in call order
// without a reversal.
std::vector<Value> Interpreter::popArguments(Activation& a) {
  std::size_t count = popCount(a);
  std::vector<Value> arguments;
  arguments.reserve(count);
  for (std::size_t i = 0; i < count; ++i) arguments.push_back(pop(a));
  return arguments;
}

// Called before each instruction, so a script that loops without end is stopped by whichever of
// the two counters passes its limit first. The exact limit is still allowed: with a limit of 100,
// the 101st instruction throws.
void Interpreter::checkBudget() {
  if (++m_.runInstructions_ > m_.limits_.instructionsPerRun) throw ScriptAbort{"instruction budget spent"};
  if (++m_.frameInstructions_ > m_.limits_.instructionsPerFrame)
    throw ScriptAbort{"frame instruction budget spent"};
}

// --- variables

DisplayHandle Interpreter::timelineHandle(const Activation& a) const {
  if (a.timelineLost) return kNoDisplayObject;
  return a.timeline && a.timeline->kind == ObjectKind::DisplayObject ? a.timeline->handle : kNoDisplayObject;
}

// Splits a name at its last colon, or failing that at its last dot, and returns false for a plain
// name. "/a/b:c" gives "/a/b" and "c", and "a.b.c" gives "a.b" and "c". A dot at either end does
// not split, but a leading colon does and leaves an empty path. The results are views into name
// and live no longer than it does.
bool Interpreter::splitPath(std::string_view name, std::string_view& path, std::string_view& variable) const {
  std::size_t colon = name.rfind(':');
  if (colon != std::string_view::npos) {
    path = name.substr(0, colon);
    variable = name.substr(colon + 1);
    return true;
  }
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
    path = name.substr(0, dot);
    variable = name.substr(dot + 1);
    return true;
  }
  return false;
}

// The object a variable path's prefix names: a slash path or a chain of dotted names.
Value Interpreter::pathObject(Activation& a, std::string_view path) {
  if (path.find('/') != std::string_view::npos || path.empty()) {
    // An empty path resolves from the current timeline, so ":x" means x on that clip.
    DisplayHandle base = a.timeline ? a.timeline->handle : m_.host_.root();
    return Value(m_.clipObject(m_.resolveTarget(base, path)));
  }
  std::size_t dot = path.find('.');
  // The first name goes through the scope chain and the later ones are member lookups. For
  // "a.b.c", a is found as a variable, then b is read from it and c from b. A null or undefined
  // link ends the walk and is returned as it is.
  Value current = getVariable(a, path.substr(0, dot));
  while (dot != std::string_view::npos && !current.isNullish()) {
    std::size_t next = path.find('.', dot + 1);
    std::string_view segment = path.substr(dot + 1, next == std::string_view::npos ? std::string_view::npos : next - dot - 1);
    current = m_.getMember(current, segment);
    dot = next;
  }
  return current;
}

// Resolves a name in a fixed order: slash paths, then dotted or colon paths, then the built-in
// names, then the scope chain from the inside out, then the global object. A name found nowhere
// reads as undefined. Because the built-in names come before the scopes, a variable called _root
// does not hide the root clip.
Value Interpreter::getVariable(Activation& a, std::string_view name) {
  std::string_view path, variable;
  if (name.find('/') != std::string_view::npos && name.find(':') == std::string_view::npos) {
    return pathObject(a, name);  // a bare slash path names a clip
  }
  if (splitPath(name, path, variable)) {
    Value object = pathObject(a, path);
    return object.isObject() ? m_.getMember(object, variable) : Value();
  }
  // The first letter filters out names that cannot be one of the built-ins below, which saves
  // building a key for them. A new built-in name with another initial must be added to this test.
  if (!name.empty() && (name[0] == '_' || name[0] == 't' || name[0] == 'T' || name[0] == 's' || name[0] == 'S')) {
    std::string k = m_.key(name);
    if (k == m_.key("this") && !(a.flags & swf::SuppressThis)) {
      // A function that keeps `this` in a register has no variable of that name: the
      // name then reaches the timeline it runs on.
      if (!(a.flags & swf::PreloadThis)) return a.thisValue;
      if (a.timeline) return Value(a.timeline);
    }
    if (k == m_.key("_global")) return Value(m_.global_);
    if (k == m_.key("_root")) return Value(m_.clipObject(m_.host_.root()));
    if (k == m_.key("super") && a.callee && !(a.flags & swf::SuppressSuper)) return superObject(a);
    // "_level12" passes the prefix and digit tests and asks the host for level 12. At most six
    // digits are handed to stoi, which keeps the number within the range of int.
    if (k.size() > 6 && k.compare(0, 6, m_.key("_level")) == 0 && isIntegerText(k.substr(6)))
      return Value(m_.clipObject(m_.host_.level(std::stoi(k.substr(6, 6)))));
  }
  for (const Scope* scope = a.scope.get(); scope; scope = scope->parent.get()) {
    if (m_.hasProperty(scope->object, name)) return m_.getMember(Value(scope->object), name);
  }
  if (m_.hasProperty(m_.global_, name)) return m_.getMember(Value(m_.global_), name);
  return Value();
}

// Writes to the innermost scope that already has the name. If no scope has it, the value goes to
// the nearest Timeline scope, so assigning an undeclared x inside a function creates it on the
// timeline and not among the locals, and a With object gains no new member.
void Interpreter::setVariable(Activation& a, std::string_view name, const Value& value) {
  std::string_view path, variable;
  if (splitPath(name, path, variable)) {
    m_.setMember(pathObject(a, path), variable, value);
    return;
  }
  const Scope* timeline = nullptr;
  for (const Scope* scope = a.scope.get(); scope; scope = scope->parent.get()) {
    if (m_.hasProperty(scope->object, name)) {
      m_.setMember(Value(scope->object), name, value);
      return;
    }
    if (!timeline && scope->kind == Scope::Kind::Timeline) timeline = scope;
  }
  // If the chain holds no Timeline scope, the activation's current timeline takes the value.
  Object* target = timeline ? timeline->object : a.timeline;
  if (target) m_.setMember(Value(target), name, value);
}

// A function's locals object takes the definition directly, hiding outer variables of the same
// name. Top-level code has no locals, so there a definition is an ordinary assignment.
void Interpreter::defineLocal(Activation& a, std::string_view name, const Value& value) {
  if (a.locals) {
    m_.define(a.locals, name, value, 0);
  } else {
    setVariable(a, name, value);
  }
}

bool Interpreter::deleteVariable(Activation& a, std::string_view name) {
  std::string_view path, variable;
  if (splitPath(name, path, variable)) {  // "o.a" and "o:b" delete a member of o
    Value object = pathObject(a, path);
    return object.isObject() && m_.deleteMember(object, variable);
  }
  for (const Scope* scope = a.scope.get(); scope; scope = scope->parent.get()) {
    // The search stops at the first scope that holds the name, so deleting an inner variable
    // leaves an outer one of the same name in place.
    if (scope->object->find(m_.key(name))) return m_.deleteMember(Value(scope->object), name);
  }
  return m_.deleteMember(Value(m_.global_), name);
}

Value Interpreter::superObject(Activation& a) {
  Object* super = m_.newObject(nullptr);
  super->kind = ObjectKind::Super;
  super->superThis = a.thisValue;
  super->homePrototype = a.homePrototype;
  return Value(super);
}

// Reads a variable from outside running script by setting up a minimal activation whose scope is
// the target clip. This gives the path the same meaning it has in code on that clip's timeline. A
// target without an object reads as undefined.
Value Interpreter::variableAt(DisplayHandle target, std::string_view path) {
  Activation a;
  a.timeline = a.originalTimeline = m_.clipObject(target);
  if (!a.timeline) return Value();
  a.thisValue = Value(a.timeline);
  a.scope = std::make_shared<Scope>(Scope{Scope::Kind::Timeline, a.timeline, nullptr});
  a.stackBase = m_.stack_.size();
  return getVariable(a, path);
}

// The writing counterpart of variableAt(), with the same temporary activation. If the target has
// no object, the value is dropped.
void Interpreter::setVariableAt(DisplayHandle target, std::string_view path, const Value& value) {
  Activation a;
  a.timeline = a.originalTimeline = m_.clipObject(target);
  if (!a.timeline) return;
  a.thisValue = Value(a.timeline);
  a.scope = std::make_shared<Scope>(Scope{Scope::Kind::Timeline, a.timeline, nullptr});
  a.stackBase = m_.stack_.size();
  setVariable(a, path, value);
}

// --- functions

Object* Interpreter::defineFunction(Activation& a, std::size_t definition) {
  Object* function = m_.newObject(m_.functionPrototype_);
  function->kind = ObjectKind::Function;
  function->function = std::make_unique<FunctionCode>();
  function->function->block = a.block;
  function->function->definition = definition;
  function->function->scope = a.scope;
  function->function->constants = a.constants;
  // The original timeline is stored, not the current one, so a SetTarget in force at the
  // definition does not change which clip the function belongs to.
  function->function->timeline = a.originalTimeline;
  // The two objects refer to each other: function.prototype is what instances inherit from, and
  // its constructor member leads back to the function.
  Object* prototype = m_.newObject();
  m_.define(prototype, "constructor", Value(function));
  m_.define(function, "prototype", Value(prototype));
  return function;
}

Value Machine::callScript(Object* function, const Value& thisValue, std::span<const Value> arguments,
                          Object* homePrototype) {
  return Interpreter(*this).callFunction(function, thisValue, arguments, homePrototype);
}

// Runs a script function: binds the scope, `this`, registers and parameters, then executes its
// range of the block. The function object must carry script code, as it is dereferenced without a
// test. A body that ends without a Return gives undefined.
Value Interpreter::callFunction(Object* function, const Value& thisValue, std::span<const Value> arguments,
                                Object* homePrototype) {
  const FunctionCode& code = *function->function;
  const swf::FunctionDefinition& definition = code.block->functions[code.definition];
  Activation a;
  a.block = code.block;
  // The locals object has no prototype, so variable lookup in it cannot pick up inherited object
  // members.
  a.locals = m_.newObject(nullptr);
  a.locals->kind = ObjectKind::Activation;
  a.scope = std::make_shared<Scope>(Scope{Scope::Kind::Local, a.locals, code.scope});
  a.thisValue = thisValue;
  a.timeline = a.originalTimeline = code.timeline ? code.timeline : m_.clipObject(m_.host_.root());
  // From version 6 a function called as a method of a movie clip works on that clip's
  // timeline (an empty target, frame actions, relative paths); otherwise on the
  // timeline it was defined on. Its variables still come from where it was defined.
  if (Object* self = thisValue.object(); self && m_.version() >= 6 &&
                                         self->kind == ObjectKind::DisplayObject && self->handle &&
                                         m_.host_.kind(self->handle) == DisplayKind::MovieClip)
    a.timeline = a.originalTimeline = self;
  a.constants = code.constants;
  a.callee = function;
  // super starts its search from this prototype. An ordinary call takes it from `this`, while a
  // super call passes the prototype it has already reached, because starting again from `this`
  // would find the same method over and over.
  if (!homePrototype) {
    if (Object* self = thisValue.object()) homePrototype = self->prototype;
  }
  a.homePrototype = homePrototype;
  a.arguments = m_.newArray(std::vector<Value>(arguments.begin(), arguments.end()));
  m_.define(a.arguments, "callee", Value(function));
  if (definition.isFunction2) {
    a.flags = definition.flags;
    // Register 0 exists even if the definition asks for none. Preloading starts at 1, since a
    // parameter register of 0 means that the parameter is a named local.
    a.registers.resize(std::max<std::size_t>(definition.registerCount, 1));
    std::size_t next = 1;
    auto preload = [&](std::uint16_t flag, auto make) {
      if (!(a.flags & flag)) return;
      Value value = make();
      // A value that is not there (a root's parent) takes no register: the next one
      // preloaded moves down into its place.
      if (value.isUndefined()) return;
      // The counter below moves on even if the value does not fit, so the order of the flags keeps
      // deciding the numbers. With this, root, parent and global preloaded, they take registers 1
      // to 4; on a root, which has no parent, global moves to 3.
      if (next < a.registers.size()) a.registers[next] = value;
      ++next;
    };
    preload(swf::PreloadThis, [&] { return thisValue; });
    preload(swf::PreloadArguments, [&] { return Value(a.arguments); });
    preload(swf::PreloadSuper, [&] { return superObject(a); });
    preload(swf::PreloadRoot, [&] { return Value(m_.clipObject(m_.host_.root())); });
    preload(swf::PreloadParent, [&] {
      DisplayHandle handle = a.timeline && a.timeline->handle ? m_.host_.parent(a.timeline->handle) : 0;
      Object* parent = m_.clipObject(handle);
      return parent ? Value(parent) : Value();
    });
    preload(swf::PreloadGlobal, [&] { return Value(m_.global_); });
    if (!(a.flags & (swf::SuppressArguments | swf::PreloadArguments)))
      m_.define(a.locals, "arguments", Value(a.arguments), 0);
  } else {
    a.registers.resize(4);
    m_.define(a.locals, "arguments", Value(a.arguments), 0);
  }
  // Parameters are bound after the preloads, so a parameter that shares a register with a
  // preloaded value replaces it. Arguments the caller left out are bound as undefined, and surplus
  // ones can be reached through the arguments array.
  for (std::size_t i = 0; i < definition.parameters.size(); ++i) {
    Value value = i < arguments.size() ? arguments[i] : Value();
    const swf::FunctionParameter& parameter = definition.parameters[i];
    if (definition.isFunction2 && parameter.reg != 0) {
      if (parameter.reg < a.registers.size()) a.registers[parameter.reg] = value;
    } else {
      m_.define(a.locals, parameter.name, value, 0);
    }
  }
  // The base is taken once the call is set up, so the body cannot pop values that the caller still
  // needs.
  a.stackBase = m_.stack_.size();
  TargetGuard target(m_.targets_, a.timeline->handle ? a.timeline->handle : m_.host_.root());
  // Functions came with version 5: a version-4 movie's function bodies convert values
  // as version 5 does (true prints as "true", division by zero is Infinity).
  struct VersionGuard {
    int& version;
    int saved;
    ~VersionGuard() { version = saved; }
  } versionGuard{m_.version_, m_.version_};
  // The guard above restores the caller's version on normal return and on a throw alike. Without
  // it, a version 4 movie would keep the newer conversions after its first function call.
  m_.version_ = std::max(m_.version_, 5);
  Completion completion = run(a, definition.bodyBegin, definition.bodyEnd);
  // Drops whatever the body left on the stack. A throw skips this line, and the Try that catches
  // it cuts the stack back instead.
  m_.stack_.resize(std::min(m_.stack_.size(), a.stackBase));
  return completion.returned ? completion.value : Value();
}

// Runs a whole block as timeline code on the target clip, or on the root if the target is 0. It
// has no locals object, which is how the other methods tell timeline code from a function body.
void Interpreter::runTopLevel(const std::shared_ptr<const swf::ActionBlock>& block, DisplayHandle target) {
  Activation a;
  a.block = block;
  a.timeline = a.originalTimeline = m_.clipObject(target ? target : m_.host_.root());
  if (!a.timeline) return;
  a.thisValue = Value(a.timeline);
  a.scope = std::make_shared<Scope>(Scope{Scope::Kind::Timeline, a.timeline, nullptr});
  a.registers.resize(4);
  a.constants = std::make_shared<std::vector<std::string>>();
  a.stackBase = m_.stack_.size();
  struct RegistersGuard {
    std::vector<Value>*& current;
    std::vector<Value>* saved;
    ~RegistersGuard() { current = saved; }
  } registersGuard{m_.globalRegisters_, m_.globalRegisters_};
  // Functions called from this block reach its registers through this pointer. It refers to a
  // local vector, so the guard must restore the previous one before the activation goes away;
  // being declared after it, the guard is destroyed first.
  m_.globalRegisters_ = &a.registers;
  TargetGuard targetGuard(m_.targets_, a.timeline->handle);
  run(a, 0, block->instructions.size());
  m_.stack_.resize(std::min(m_.stack_.size(), a.stackBase));
}

// --- timeline helpers

void Interpreter::gotoFrame(DisplayHandle clip, const Value& frame, bool play, std::uint32_t bias) {
  if (!clip) return;
  if (frame.isString()) {
    std::string text = frame.text();
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
      clip = m_.resolveTarget(clip, text.substr(0, colon));
      text = text.substr(colon + 1);
      if (!clip) return;
    }
    // NaN as the fallback marks text that is not a number, and such text is then taken as a label.
    double number = stringToNumber(text, std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(number)) {
      // The upper bound keeps the conversion within 32 bits, because converting a larger double to
      // an unsigned integer is undefined.
      if (number >= 1) m_.host_.gotoFrame(clip, static_cast<std::uint32_t>(std::min(number, 4e9)) - 1 + bias, play);
      return;
    }
    m_.host_.gotoLabel(clip, text, play);
    return;
  }
  double number = m_.toNumber(frame);
  if (number >= 1 && number < 4e9) m_.host_.gotoFrame(clip, static_cast<std::uint32_t>(number) - 1 + bias, play);
}

// Runs the actions of another frame at once, without moving the playhead. Each block gets an
// activation of its own on the clip, and the depth guard stops a frame that calls itself.
void Interpreter::callFrame(Activation& a, const Value& frame) {
  DisplayHandle clip = timelineHandle(a);
  std::string text = m_.toString(frame);
  std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    clip = m_.resolveTarget(clip, text.substr(0, colon));
    text = text.substr(colon + 1);
  }
  if (!clip) return;
  for (const auto& block : m_.host_.frameActions(clip, text)) {
    NestingGuard guard(m_.depth_, m_.limits_.callDepth);
    Interpreter(m_).runTopLevel(block, clip);
  }
}

// --- the loop

Completion Interpreter::run(Activation& a, std::size_t begin, std::size_t end) {
  // Executes instructions until the position leaves the range or step() asks to leave. Leaving may
  // be a jump in either direction: in a With body covering 10 to 20, a jump to 5 ends this loop,
  // and the outer one continues at the 5 reported in next.
  const auto& code = a.block->instructions;
  end = std::min(end, code.size());
  Completion completion;
  std::size_t pc = begin;
  while (pc >= begin && pc < end) {
    checkBudget();
    const swf::Instruction& instruction = code[pc];
    bool leave = false;
    step(a, instruction, pc, completion, leave);
    if (leave) return completion;
  }
  completion.next = pc;
  return completion;
}

void Interpreter::step(Activation& a, const swf::Instruction& in, std::size_t& pc, Completion& completion, bool& leave) {
  const int version = m_.version_;
  auto pushBool = [&](bool value) { push(Value(value)); };
  auto number = [&](const Value& v) { return m_.toNumber(v); };
  // Falling through to the next instruction is the default, and branching cases overwrite it. It
  // is stored into pc only at the end, so a case that returns early leaves pc untouched.
  std::size_t next = pc + 1;
  switch (in.code) {
    case ActionCode::End:
      // The end of the block is given as the next position, so that enclosing With and outer loops
      // stop as well, not just the innermost range.
      completion.next = a.block->instructions.size();
      leave = true;
      return;
    // --- timeline
    case ActionCode::NextFrame:
      if (auto clip = timelineHandle(a)) m_.host_.nextFrame(clip);
      break;
    case ActionCode::PreviousFrame:
      if (auto clip = timelineHandle(a)) m_.host_.previousFrame(clip);
      break;
    case ActionCode::Play:
      if (auto clip = timelineHandle(a)) m_.host_.play(clip);
      break;
    case ActionCode::Stop:
      if (auto clip = timelineHandle(a)) m_.host_.stop(clip);
      break;
    case ActionCode::ToggleQuality:
      break;
    case ActionCode::StopSounds:
      m_.reportUnsupported("stopAllSounds");
      break;
    case ActionCode::GotoFrame:
      if (auto clip = timelineHandle(a)) m_.host_.gotoFrame(clip, in.number, false);
      break;
    case ActionCode::GotoLabel:
      if (auto clip = timelineHandle(a)) m_.host_.gotoLabel(clip, in.strings[0], false);
      break;
    case ActionCode::GotoFrame2: {
      Value frame = pop(a);
      // The popped value may carry its own clip path. The first flag bit selects playing over
      // stopping, and the instruction's number is added to a numeric frame.
      gotoFrame(timelineHandle(a), frame, in.flags & 1, in.number);
      break;
    }
    case ActionCode::WaitForFrame:
      // If the frame is not loaded yet, the actions up to the target are skipped; with no clip
      // they run.
      if (auto clip = timelineHandle(a); clip && !m_.host_.frameLoaded(clip, in.number)) next = in.target;
      break;
    case ActionCode::WaitForFrame2: {
      double frame = number(pop(a));
      if (auto clip = timelineHandle(a); clip && frame >= 1 && frame < 4e9 &&
                                          !m_.host_.frameLoaded(clip, static_cast<std::uint32_t>(frame) - 1))
        next = in.target;
      break;
    }
    case ActionCode::SetTarget:
    case ActionCode::SetTarget2: {
      Value target = in.code == ActionCode::SetTarget ? Value(in.strings[0]) : pop(a);
      // Targets resolve from the original timeline and not from the previous target. After a
      // target of "a", a target of "b" means the b beside a, and an empty string returns to the
      // start.
      DisplayHandle base = a.originalTimeline ? a.originalTimeline->handle : m_.host_.root();
      bool reset = target.isString() && target.text().empty();
      DisplayHandle handle = reset ? base : target.isObject() ? m_.handleOf(target) : m_.resolveTarget(base, m_.toString(target));
      // A failed lookup marks the timeline as lost, so play and goto do nothing, while the
      // timeline pointer falls back to the original clip so that variables still have a place to
      // live.
      a.timelineLost = handle == kNoDisplayObject;
      Object* clip = handle ? m_.clipObject(handle) : a.originalTimeline;
      a.timeline = clip;
      // Timeline code sees the new clip's variables from here on. A function keeps its scope
      // chain, because replacing it would cut off its locals and closure.
      if (!a.locals) a.scope = std::make_shared<Scope>(Scope{Scope::Kind::Timeline, clip, nullptr});
      break;
    }
    case ActionCode::Call:
      callFrame(a, pop(a));
      break;
    case ActionCode::GetUrl:
      m_.reportUnsupported(in.strings[0].rfind("FSCommand:", 0) == 0 ? "fscommand" : "getURL");
      break;
    case ActionCode::GetUrl2: {
      // The operands are popped even though the request is only reported; otherwise later actions
      // would read them as their own.
      pop(a);
      Value url = pop(a);
      std::string text = m_.toString(url);
      if (text.rfind("FSCommand:", 0) == 0) m_.reportUnsupported("fscommand");
      else if (in.flags & swf::LoadVariablesFlag) m_.reportUnsupported("loadVariables");
      else if (in.flags & swf::LoadTargetFlag) m_.reportUnsupported("loadMovie");
      else m_.reportUnsupported("getURL");
      break;
    }
    case ActionCode::StartDrag: {
      pop(a);
      pop(a);
      // Four more operands, the limits of the drag area, are present only if this third one is
      // true.
      if (m_.toBoolean(pop(a)))
        for (int i = 0; i < 4; ++i) pop(a);
      m_.reportUnsupported("startDrag");
      break;
    }
    case ActionCode::EndDrag:
      break;
    case ActionCode::GetProperty: {
      double index = number(pop(a));
      Value target = pop(a);
      DisplayHandle clip = target.isObject() ? m_.handleOf(target) : m_.resolveTarget(timelineHandle(a), m_.toString(target));
      // The range test must precede the cast, and its negated form also rejects a NaN index.
      if (!clip || !(index >= 0 && index < kDisplayPropertyCount)) {
        push(Value());
        break;
      }
      auto property = static_cast<DisplayProperty>(static_cast<int>(index));
      if (property == DisplayProperty::Target) push(Value(m_.targetPath(clip, true)));
      else push(m_.host_.getProperty(clip, property));
      break;
    }
    case ActionCode::SetProperty: {
      Value value = pop(a);
      double index = number(pop(a));
      Value target = pop(a);
      DisplayHandle clip = target.isObject() ? m_.handleOf(target) : m_.resolveTarget(timelineHandle(a), m_.toString(target));
      if (clip && index >= 0 && index < kDisplayPropertyCount) {
        // The order must match the property numbers, since the index selects the name: 6 gives
        // "_alpha". Writing through setMember() makes this action behave like an assignment to the
        // named member.
        static const char* const names[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes",
                                            "_alpha", "_visible", "_width", "_height", "_rotation", "_target",
                                            "_framesloaded", "_name", "_droptarget", "_url", "_highquality",
                                            "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
        m_.setMember(Value(m_.clipObject(clip)), names[static_cast<int>(index)], value);
      }
      break;
    }
    case ActionCode::CloneSprite: {
      double depth = number(pop(a));
      std::string name = m_.toString(pop(a));
      Value source = pop(a);
      DisplayHandle clip = m_.handleOf(source.isObject() ? source : Value(m_.toString(source)));
      // The clamp keeps the cast to int defined for very large depths, and NaN or infinite depths
      // are refused first.
      if (clip && std::isfinite(depth)) m_.host_.duplicate(clip, name, static_cast<int>(std::clamp(depth, -2e9, 2e9)));
      break;
    }
    case ActionCode::RemoveSprite: {
      Value target = pop(a);
      DisplayHandle clip = m_.handleOf(target.isObject() ? target : Value(m_.toString(target)));
      if (clip && m_.host_.parent(clip)) m_.host_.remove(clip);  // a root stays
      break;
    }
    case ActionCode::Trace: {
      Value value = pop(a);
      m_.host_.trace(value.isUndefined() ? "undefined" : m_.toString(value));
      break;
    }
    case ActionCode::GetTime:
      push(Value(std::floor(m_.host_.timer())));
      break;
    case ActionCode::RandomNumber: {
      double maximum = std::floor(number(pop(a)));
      // For a maximum of 10, scaling and rounding down gives a whole number. A maximum that is
      // zero, negative, NaN or infinite gives 0.
      push(Value(maximum > 0 && std::isfinite(maximum) ? std::floor(m_.random() * maximum) : 0.0));
      break;
    }
    // --- stack and constants
    case ActionCode::Push:
      for (const swf::PushValue& value : in.values) {
        switch (value.type) {
          case swf::PushValue::Type::String: push(Value(value.text)); break;
          case swf::PushValue::Type::Float:
          case swf::PushValue::Type::Double:
          case swf::PushValue::Type::Integer: push(Value(value.number)); break;
          case swf::PushValue::Type::Null: push(Value::null()); break;
          case swf::PushValue::Type::Undefined: push(Value()); break;
          case swf::PushValue::Type::Register:
            // Registers are copied when they are pushed, so a later StoreRegister does not change
            // a value already on the stack.
            if (Value* slot = registerAt(a, value.index)) push(*slot);
            else push(Value());
            break;
          case swf::PushValue::Type::Boolean: push(Value(value.index != 0)); break;
          case swf::PushValue::Type::Constant8:
          case swf::PushValue::Type::Constant16:
            push(a.constants && value.index < a.constants->size() ? Value((*a.constants)[value.index]) : Value());
            break;
        }
      }
      break;
    case ActionCode::Pop:
      pop(a);
      break;
    case ActionCode::PushDuplicate: {
      // On an empty stack this pushes undefined twice, as the pop supplies the missing value.
      Value top = pop(a);
      push(top);
      push(top);
      break;
    }
    case ActionCode::StackSwap: {
      Value first = pop(a);
      Value second = pop(a);
      push(first);
      push(second);
      break;
    }
    case ActionCode::ConstantPool:
      // A new table is made instead of changing the old one, because functions defined earlier
      // share that one and their constant numbers must keep their meaning.
      a.constants = std::make_shared<std::vector<std::string>>(in.strings);
      break;
    case ActionCode::StoreRegister: {
      // The value is read without being popped, so an expression can store it and go on using it.
      // A register number that does not exist is ignored.
      Value top = m_.stack_.size() > a.stackBase ? m_.stack_.back() : Value();
      if (Value* slot = registerAt(a, in.number)) *slot = top;
      break;
    }
    // --- arithmetic
    case ActionCode::Add: {
      Value right = pop(a);
      double left = number(pop(a));  // the left operand converts first
      push(Value(left + number(right)));
      break;
    }
    case ActionCode::Subtract: {
      Value right = pop(a);
      double left = number(pop(a));  // the left operand converts first
      push(Value(left - number(right)));
      break;
    }
    case ActionCode::Multiply: {
      Value right = pop(a);
      double left = number(pop(a));  // the left operand converts first
      push(Value(left * number(right)));
      break;
    }
    case ActionCode::Divide: {
      Value rightValue = pop(a);
      double left = number(pop(a));
      double right = number(rightValue);
      // Before version 5, division by zero gives an error text. Function bodies do not get here
      // with such a version, since callFunction() raises it to 5.
      if (right == 0 && version < 5) push(Value("#ERROR#"));
      else push(Value(left / right));
      break;
    }
    case ActionCode::Modulo: {
      Value right = pop(a);
      double left = number(pop(a));
      // fmod takes the sign of the left operand, so -7 modulo 3 is -1, and a zero divisor gives
      // NaN.
      push(Value(std::fmod(left, number(right))));
      break;
    }
    case ActionCode::Add2: {
      Value right = m_.toPrimitive(pop(a), false);
      Value left = m_.toPrimitive(pop(a), false);
      // The choice is made after both operands became primitives: "1" + 2 joins to "12", while 1 +
      // 2 adds to 3. A single string operand is enough for joining.
      if (left.isString() || right.isString()) {
        std::string text = m_.toString(left);
        std::string tail = m_.toString(right);
        // The combined length is checked before the text is built, so that a script that keeps
        // doubling a string meets the limit before the memory is taken.
        m_.checkText(text.size() + tail.size());
        push(Value(text + tail));
      } else {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // An operand that is still an object after toPrimitive() has no numeric value, so it makes
        // the sum NaN.
        push(Value((left.isObject() ? nan : number(left)) + (right.isObject() ? nan : number(right))));
      }
      break;
    }
    case ActionCode::Increment:
      push(Value(number(pop(a)) + 1));
      break;
    case ActionCode::Decrement:
      push(Value(number(pop(a)) - 1));
      break;
    case ActionCode::ToInteger: {
      double value = number(pop(a));
      // Truncates toward zero, so -3.7 becomes -3. NaN becomes 0 and the infinities stay as they
      // are.
      push(Value(std::isfinite(value) ? std::trunc(value) : (std::isnan(value) ? 0.0 : value)));
      break;
    }
    case ActionCode::ToNumber:
      push(Value(number(pop(a))));
      break;
    case ActionCode::ToString:
      push(Value(m_.toString(pop(a))));
      break;
    case ActionCode::BitAnd:
    case ActionCode::BitOr:
    case ActionCode::BitXor:
    case ActionCode::BitLShift:
    case ActionCode::BitRShift:
    case ActionCode::BitURShift: {
      double rightNumber = number(pop(a));
      double leftNumber = number(pop(a));
      std::int32_t left = toInt32(leftNumber), right = toInt32(rightNumber);
      double result = 0;
      switch (in.code) {
        case ActionCode::BitAnd: result = left & right; break;
        case ActionCode::BitOr: result = left | right; break;
        case ActionCode::BitXor: result = left ^ right; break;
        // Shifting as unsigned keeps bits moved into the sign position well defined. The count is
        // taken modulo 32, so 1 << 33 is 1 << 1, which is 2.
        case ActionCode::BitLShift: result = static_cast<std::int32_t>(static_cast<std::uint32_t>(left) << (right & 31)); break;
        case ActionCode::BitRShift: result = left >> (right & 31); break;
        // Uses the unsigned form of the left operand, so -1 shifted by 0 gives 4294967295 and not
        // -1.
        default: result = toUint32(leftNumber) >> (right & 31); break;
      }
      push(Value(result));
      break;
    }
    // --- comparison and logic
    case ActionCode::Equals: {
      double right = number(pop(a));
      pushBool(number(pop(a)) == right);
      break;
    }
    case ActionCode::Less: {
      double right = number(pop(a));
      pushBool(number(pop(a)) < right);
      break;
    }
    case ActionCode::Equals2: {
      Value right = pop(a);
      pushBool(m_.looseEquals(pop(a), right));
      break;
    }
    case ActionCode::StrictEquals: {
      Value right = pop(a);
      pushBool(m_.strictEquals(pop(a), right));
      break;
    }
    case ActionCode::Less2: {
      Value right = pop(a);
      int result = m_.lessThan(pop(a), right);
      // A negative result means the operands have no order, and the script then sees undefined
      // instead of false.
      if (result < 0) push(Value());
      else pushBool(result == 1);
      break;
    }
    case ActionCode::Greater: {
      Value right = pop(a);
      // a > b is computed as b < a, with the operands exchanged.
      int result = m_.lessThan(right, pop(a));
      if (result < 0) push(Value());
      else pushBool(result == 1);
      break;
    }
    case ActionCode::And: {
      // Both operands are popped before they are combined. Popping inside the && would let
      // short-circuiting leave one on the stack.
      bool right = m_.toBoolean(pop(a));
      pushBool(m_.toBoolean(pop(a)) && right);
      break;
    }
    case ActionCode::Or: {
      bool right = m_.toBoolean(pop(a));
      pushBool(m_.toBoolean(pop(a)) || right);
      break;
    }
    case ActionCode::Not:
      pushBool(!m_.toBoolean(pop(a)));
      break;
    // --- strings
    case ActionCode::StringEquals: {
      std::string right = m_.toString(pop(a));
      pushBool(m_.toString(pop(a)) == right);
      break;
    }
    case ActionCode::StringLess: {
      std::string right = m_.toString(pop(a));
      pushBool(m_.toString(pop(a)) < right);
      break;
    }
    case ActionCode::StringGreater: {
      std::string right = m_.toString(pop(a));
      pushBool(m_.toString(pop(a)) > right);
      break;
    }
    case ActionCode::StringAdd: {
      std::string right = m_.toString(pop(a));
      std::string left = m_.toString(pop(a));
      m_.checkText(left.size() + right.size());
      push(Value(left + right));
      break;
    }
    case ActionCode::StringLength:
      push(Value(static_cast<double>(m_.toString(pop(a)).size())));
      break;
    case ActionCode::MBStringLength:
      push(m_.getMember(Value(m_.toString(pop(a))), "length"));
      break;
    case ActionCode::StringExtract:
    case ActionCode::MBStringExtract: {
      double count = number(pop(a));
      double index = number(pop(a));
      std::string text = m_.toString(pop(a));
      if (std::isnan(index) || std::isnan(count)) {
        push(Value(""));
        break;
      }
      // Script positions start at 1, so index 2 and count 3 on "hello" give start 1 and "ell". An
      // index of 0 or below counts as the first position, and a negative count takes the rest.
      double start = std::max(0.0, std::trunc(index) - 1);
      double length = count < 0 ? 1e18 : std::trunc(count);
      // The plain form cuts by bytes and the MB form by whole characters, so they differ once the
      // text goes beyond ASCII. The caps on the length keep the later conversion and addition
      // within range.
      if (in.code == ActionCode::StringExtract) {
        if (start >= static_cast<double>(text.size())) push(Value(""));
        else push(Value(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(std::min(length, 1e15)))));
      } else {
        push(Value(utf8Substring(text, start, std::min(length, 1e15))));
      }
      break;
    }
    case ActionCode::CharToAscii: {
      std::string text = m_.toString(pop(a));
      // Going through unsigned char keeps bytes above 127 positive on platforms where char is
      // signed.
      push(Value(text.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(text[0]))));
      break;
    }
    case ActionCode::MBCharToAscii: {
      std::string text = m_.toString(pop(a));
      std::size_t i = 0;
      push(Value(text.empty() ? 0.0 : static_cast<double>(decodeUtf8(text, i))));
      break;
    }
    case ActionCode::AsciiToChar: {
      // Only the low eight bits count, so 321 gives 65 and "A". Zero gives an empty string.
      std::uint32_t code = toUint32(number(pop(a))) & 0xFF;
      push(Value(code == 0 ? std::string() : fromCodePoint(code)));
      break;
    }
    case ActionCode::MBAsciiToChar: {
      std::uint32_t code = toUint32(number(pop(a))) & 0x1FFFFF;
      push(Value(code == 0 || code > 0x10FFFF ? std::string() : fromCodePoint(code)));
      break;
    }
    // --- variables and members
    case ActionCode::GetVariable: {
      std::string name = m_.toString(pop(a));
      push(getVariable(a, name));
      break;
    }
    case ActionCode::SetVariable: {
      Value value = pop(a);
      setVariable(a, m_.toString(pop(a)), value);
      break;
    }
    case ActionCode::DefineLocal: {
      Value value = pop(a);
      defineLocal(a, m_.toString(pop(a)), value);
      break;
    }
    case ActionCode::DefineLocal2: {
      std::string name = m_.toString(pop(a));
      if (a.locals) {
        // A declaration without a value must not reset a variable that exists, so a repeated
        // declaration keeps what was assigned in between. The timeline branch follows the same
        // rule.
        if (!a.locals->find(m_.key(name))) m_.define(a.locals, name, Value(), 0);
      } else if (!m_.hasProperty(a.timeline, name)) {
        setVariable(a, name, Value());
      }
      break;
    }
    case ActionCode::Delete: {
      std::string name = m_.toString(pop(a));
      Value object = pop(a);
      pushBool(m_.deleteMember(object, name));
      break;
    }
    case ActionCode::Delete2:
      pushBool(deleteVariable(a, m_.toString(pop(a))));
      break;
    case ActionCode::GetMember: {
      Value name = pop(a);
      Value object = pop(a);
      push(m_.getMember(object, m_.toString(name)));
      break;
    }
    case ActionCode::SetMember: {
      Value value = pop(a);
      std::string name = m_.toString(pop(a));
      m_.setMember(pop(a), name, value);
      break;
    }
    case ActionCode::InitArray: {
      std::size_t count = popCount(a);
      std::vector<Value> elements;
      elements.reserve(count);
      // The first element lies on top of the stack, so popping fills the array from index 0
      // upward.
      for (std::size_t i = 0; i < count; ++i) elements.push_back(pop(a));
      push(Value(m_.newArray(std::move(elements))));
      break;
    }
    case ActionCode::InitObject: {
      std::size_t count = popCount(a);
      Object* object = m_.newObject();
      // Pairs are popped from the top, value before name. If a name occurs twice, the pair pushed
      // first is stored last and wins.
      for (std::size_t i = 0; i < count; ++i) {
        Value value = pop(a);
        m_.setMember(Value(object), m_.toString(pop(a)), value);
      }
      push(Value(object));
      break;
    }
    case ActionCode::TypeOf:
      push(Value(m_.typeOf(pop(a))));
      break;
    case ActionCode::TargetPath: {
      Value object = pop(a);
      DisplayHandle clip = object.isObject() ? m_.handleOf(object) : 0;
      push(clip ? Value(m_.targetPath(clip, false)) : Value());
      break;
    }
    case ActionCode::Enumerate:
    case ActionCode::Enumerate2: {
      Value subject = pop(a);
      if (in.code == ActionCode::Enumerate) subject = getVariable(a, m_.toString(subject));
      Object* object = subject.object();
      // The terminator goes in first and the names above it in reverse, so popping yields them in
      // the order enumerate() gave. For a and b the stack ends as undefined, b, a. A subject that
      // is not an object leaves just the terminator.
      push(Value());  // ends the names; loops test it with == null
      if (object) {
        std::vector<std::string> names = m_.enumerate(object);
        for (auto it = names.rbegin(); it != names.rend(); ++it) push(Value(*it));
      }
      break;
    }
    case ActionCode::InstanceOf: {
      Value constructor = pop(a);
      Value object = pop(a);
      pushBool(m_.instanceOf(object, constructor.object()));
      break;
    }
    case ActionCode::CastOp: {
      Value object = pop(a);
      Value constructor = pop(a);
      push(m_.instanceOf(object, constructor.object()) ? object : Value::null());
      break;
    }
    case ActionCode::ImplementsOp: {
      Value constructor = pop(a);
      std::vector<Value> interfaces = popArguments(a);
      Object* prototype = m_.getMember(constructor, "prototype").object();
      if (prototype)
        for (const Value& interface : interfaces)
          if (Object* implemented = m_.getMember(interface, "prototype").object()) prototype->interfaces.push_back(implemented);
      break;
    }
    case ActionCode::Extends: {
      Value superclass = pop(a);
      Value subclass = pop(a);
      if (!subclass.isObject() || !superclass.isObject()) break;
      // The new prototype inherits from the superclass prototype, and its __constructor__ is what
      // super(...) looks up in CallMethod. The subclass's former prototype is replaced, so methods
      // must be added after this action.
      Object* prototype = m_.newObject(m_.getMember(superclass, "prototype").object());
      m_.define(prototype, "__constructor__", superclass);
      m_.setMember(subclass, "prototype", Value(prototype));
      break;
    }
    // --- calls
    case ActionCode::CallFunction: {
      std::string name = m_.toString(pop(a));
      // Arguments are taken off the stack before the function is looked up, so the stack is
      // balanced even if the name is not a function and undefined is pushed.
      std::vector<Value> arguments = popArguments(a);
      Value function = getVariable(a, name);
      if (!function.isObject() || function.object()->kind != ObjectKind::Function) {
        push(Value());
        break;
      }
      push(m_.call(function, Value(a.timeline), arguments));
      break;
    }
    case ActionCode::CallMethod: {
      Value name = pop(a);
      Value object = pop(a);
      std::vector<Value> arguments = popArguments(a);
      std::string method = name.isUndefined() ? std::string() : m_.toString(name);
      Object* self = object.object();
      if (method.empty()) {
        if (self && self->kind == ObjectKind::Super) {
          // super(...): the superclass constructor on this object.
          Object* home = self->homePrototype;
          Value constructor = home ? m_.getMember(Value(home), "__constructor__") : Value();
          // The called constructor runs with its own prototype as home. If C extends B and B
          // extends A, super() in C runs B with B's prototype, and super() in B then reaches A
          // instead of B again.
          Object* next = constructor.isObject() ? m_.getMember(constructor, "prototype").object() : nullptr;
          push(m_.call(constructor, self->superThis, arguments, next));
        } else {
          push(m_.call(object, Value(), arguments));
        }
        break;
      }
      if (self && self->kind == ObjectKind::Super) {
        Object* start = self->homePrototype ? self->homePrototype->prototype : nullptr;
        Object* owner = nullptr;
        std::string k = m_.key(method);
        int hops = 0;
        // The hop limit ends the search if the prototype chain forms a loop, which scripts can
        // bring about.
        for (Object* current = start; current && hops < 256; current = current->prototype, ++hops)
          if (current->find(k)) {
            owner = current;
            break;
          }
        Value function = owner ? m_.getMember(Value(owner), method) : Value();
        // Passing the owner as home lets a further super call in that method continue above the
        // place where the method was found, while `this` stays the original object.
        push(m_.call(function, self->superThis, arguments, owner));
        break;
      }
      push(m_.callMember(object, method, arguments));
      break;
    }
    case ActionCode::NewObject: {
      std::string name = m_.toString(pop(a));
      std::vector<Value> arguments = popArguments(a);
      push(m_.construct(getVariable(a, name), arguments));
      break;
    }
    case ActionCode::NewMethod: {
      Value name = pop(a);
      Value object = pop(a);
      std::vector<Value> arguments = popArguments(a);
      std::string method = name.isUndefined() ? std::string() : m_.toString(name);
      // Without a method name the popped object is itself the constructor; otherwise the
      // constructor is read from it as a member.
      push(m_.construct(method.empty() ? object : m_.getMember(object, method), arguments));
      break;
    }
    case ActionCode::DefineFunction:
    case ActionCode::DefineFunction2: {
      const swf::FunctionDefinition& definition = a.block->functions[in.definition];
      Object* function = defineFunction(a, in.definition);
      // An anonymous function is an expression and leaves its value on the stack, whereas a named
      // one is bound as a local and pushes nothing.
      if (definition.name.empty()) push(Value(function));
      else defineLocal(a, definition.name, Value(function));
      // The body lies inline after this instruction, so execution has to jump over it.
      // callFunction() later runs the same range.
      next = definition.bodyEnd;
      break;
    }
    case ActionCode::Return:
      completion.returned = true;
      completion.value = pop(a);
      leave = true;
      return;
    // --- control
    case ActionCode::Jump:
      if (in.target == swf::kBadJump) throw ScriptAbort{"jump leaves the block"};
      next = in.target;
      break;
    case ActionCode::If:
      if (m_.toBoolean(pop(a))) {
        // The target is tested only when the branch is taken, so a bad target on an untaken branch
        // does not stop the script.
        if (in.target == swf::kBadJump) throw ScriptAbort{"jump leaves the block"};
        next = in.target;
      }
      break;
    case ActionCode::With: {
      Value object = pop(a);
      Object* scope = m_.toObject(object);
      if (!scope) {  // with(undefined) and with(null) skip their body
        next = in.target;
        break;
      }
      NestingGuard guard(m_.depth_, m_.limits_.callDepth);
      auto saved = a.scope;
      // The object is put in front of the current chain, so names in the body are looked up in it
      // first. Both exits below put the old chain back, or later code would keep seeing its
      // members.
      a.scope = std::make_shared<Scope>(Scope{Scope::Kind::With, scope, a.scope});
      Completion inner;
      try {
        inner = run(a, pc + 1, in.target);
      } catch (...) {
        a.scope = saved;
        throw;
      }
      a.scope = saved;
      if (inner.returned) {
        completion = inner;
        leave = true;
        return;
      }
      // This is the end of the body after a normal run, or the destination of a jump that left it,
      // so breaking out of a loop from inside a With works.
      next = inner.next;
      break;
    }
    case ActionCode::Try: {
      const swf::TryDefinition& t = a.block->tries[in.definition];
      NestingGuard guard(m_.depth_, m_.limits_.callDepth);
      // The stack height and scope are recorded because a throw can leave half-evaluated operands
      // and inner scopes behind, and the catch code must start from the state at the Try.
      std::size_t stackMark = m_.stack_.size();
      auto savedScope = a.scope;
      Object* savedTimeline = a.timeline;
      Completion inner;
      inner.next = t.finallyEnd;
      bool pending = false;
      Value pendingValue;
      try {
        inner = run(a, t.tryBegin, t.tryEnd);
      } catch (const ScriptThrow& thrown) {
        m_.stack_.resize(std::min(m_.stack_.size(), stackMark));
        a.scope = savedScope;
        a.timeline = savedTimeline;
        if (t.hasCatch) {
          if (t.catchInRegister) {
            if (Value* slot = registerAt(a, t.catchRegister)) *slot = thrown.value;
          } else {
            defineLocal(a, t.catchName, thrown.value);
          }
          try {
            inner = run(a, t.catchBegin, t.catchEnd);
          } catch (const ScriptThrow& again) {
            // Without a finally block, an exception from the catch code can leave at once. With
            // one, it is held back until that code has run.
            if (!t.hasFinally) throw;
            m_.stack_.resize(std::min(m_.stack_.size(), stackMark));
            a.scope = savedScope;
            pending = true;
            pendingValue = again.value;
          }
        } else {
          pending = true;
          pendingValue = thrown.value;
        }
      }
      // This runs after normal completion, a return, a jump or a held exception. The return value
      // was already popped into inner, so the finally code can use the stack.
      if (t.hasFinally) {
        Completion finallyCompletion = run(a, t.finallyBegin, t.finallyEnd);
        // A return here takes precedence: it discards a held exception as well as a value returned
        // by the try or catch code.
        if (finallyCompletion.returned) {
          completion = finallyCompletion;
          leave = true;
          return;
        }
      }
      if (pending) throw ScriptThrow{pendingValue};
      if (inner.returned) {
        completion = inner;
        leave = true;
        return;
      }
      // Running off the end of the try or catch range continues after the finally code. Any other
      // position came from a jump out of the range and is followed.
      next = (inner.next == t.tryEnd || inner.next == t.catchEnd) ? t.finallyEnd : inner.next;
      break;
    }
    case ActionCode::Throw:
      throw ScriptThrow{pop(a)};
    default:
      break;  // an action this machine does not know: skipped
  }
  pc = next;
}

}  // namespace avm1
