// The byte-code loop: one activation (frame script, event body or function call)
// running a range of decoded instructions.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "avm1/machine.h"

namespace avm1 {

struct Activation {
  std::shared_ptr<const swf::ActionBlock> block;
  std::shared_ptr<const Scope> scope;
  Value thisValue;
  Object* timeline = nullptr;          // the current target (SetTarget moves it)
  Object* originalTimeline = nullptr;  // where the code belongs
  Object* locals = nullptr;            // function activations only
  Object* callee = nullptr;
  Object* arguments = nullptr;
  Object* homePrototype = nullptr;     // for `super`
  std::vector<Value> registers;
  std::shared_ptr<const std::vector<std::string>> constants;
  std::uint16_t flags = 0;             // DefineFunction2 flags
  std::size_t stackBase = 0;
  bool timelineLost = false;           // SetTarget named nothing: timeline actions do nothing
};

struct Completion {
  bool returned = false;
  Value value;
  std::size_t next = 0;  // where control left the range
};

class Interpreter {
 public:
  explicit Interpreter(Machine& machine) : m_(machine) {}

  void runTopLevel(const std::shared_ptr<const swf::ActionBlock>& block, DisplayHandle target);
  Value callFunction(Object* function, const Value& thisValue, std::span<const Value> arguments,
                     Object* homePrototype);
  Value variableAt(DisplayHandle target, std::string_view path);
  void setVariableAt(DisplayHandle target, std::string_view path, const Value& value);

 private:
  Completion run(Activation& a, std::size_t begin, std::size_t end);
  void step(Activation& a, const swf::Instruction& instruction, std::size_t& pc, Completion& completion, bool& leave);

  Value* registerAt(Activation& a, std::size_t index);
  Value pop(Activation& a);
  void push(Value value);
  std::size_t popCount(Activation& a);
  std::vector<Value> popArguments(Activation& a);

  Value getVariable(Activation& a, std::string_view name);
  void setVariable(Activation& a, std::string_view name, const Value& value);
  void defineLocal(Activation& a, std::string_view name, const Value& value);
  bool deleteVariable(Activation& a, std::string_view name);
  bool splitPath(std::string_view name, std::string_view& path, std::string_view& variable) const;
  Value pathObject(Activation& a, std::string_view path);
  DisplayHandle timelineHandle(const Activation& a) const;
  Value superObject(Activation& a);
  Object* defineFunction(Activation& a, std::size_t definition);
  void gotoFrame(DisplayHandle clip, const Value& frame, bool play, std::uint32_t bias);
  void callFrame(Activation& a, const Value& frame);
  void checkBudget();

  Machine& m_;
};

}  // namespace avm1
