// A small assembler for ActionScript byte code, so tests state programs as action lists.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "swf/actions.h"

namespace testing_avm1 {

using swf::ActionCode;

// One Push operand.
struct P {
  // Selects the encoding in Assembler::push. Constant covers both index widths, which push chooses
  // by value.
  enum class Kind { String, Number, Integer, Boolean, Null, Undefined, Register, Constant } kind;
  std::string text;
  // Carries the payload of the kinds other than String: numbers, 0 or 1 for a Boolean, and
  // register or pool indices. A double holds each 32-bit int exactly.
  double number = 0;
  // Needed beside the std::string overload: without it a string literal would turn into a bool,
  // since that built-in conversion is preferred to a class conversion.
  P(const char* text) : kind(Kind::String), text(text) {}
  P(std::string text) : kind(Kind::String), text(std::move(text)) {}
  // The C++ type of the literal decides the encoding: P(1) is pushed as an integer, P(1.0) as a
  // double.
  P(double number) : kind(Kind::Number), number(number) {}
  P(int number) : kind(Kind::Integer), number(number) {}
  P(bool value) : kind(Kind::Boolean), number(value ? 1 : 0) {}
  static P null() { return P(Kind::Null, 0); }
  static P undefined() { return P(Kind::Undefined, 0); }
  static P reg(int index) { return P(Kind::Register, index); }
  static P constant(int index) { return P(Kind::Constant, index); }

 private:
  // Private, so that kinds with no C++ type of their own are made only through the named functions
  // above.
  P(Kind kind, double number) : kind(kind), number(number) {}
};

// Appends encoded actions to a byte buffer; most calls return the assembler so that they can be
// chained. Branches get zero offsets at first, and bytes() fills them in once the labels are
// known. Function, with and try bodies are separate assemblers whose bytes are copied at the call,
// so a body must be complete by then, and its labels belong to it alone.
class Assembler {
 public:
  using Label = int;

  Assembler& op(ActionCode code) {
    // Codes from 0x80 up carry a 16-bit length; lower codes are a single byte.
    if (static_cast<std::uint8_t>(code) >= 0x80) return record(code, {});  // e.g. Call: a length of 0
    bytes_.push_back(static_cast<std::uint8_t>(code));
    return *this;
  }
  // Adds the bytes as they are, with no code or length, for encodings that the other methods do
  // not produce.
  Assembler& raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  // Puts all the values into one Push record, each as a type byte followed by its data, so a test
  // that counts instructions counts one.
  Assembler& push(std::initializer_list<P> values) {
    std::vector<std::uint8_t> body;
    for (const P& value : values) {
      switch (value.kind) {
        case P::Kind::String:
          body.push_back(0);
          body.insert(body.end(), value.text.begin(), value.text.end());
          // The zero ends the string, so the text must not contain one.
          body.push_back(0);
          break;
        case P::Kind::Number: {
          body.push_back(6);
          // The high half goes first, though each half is stored low byte first: 1.5 is
          // 0x3FF8000000000000 and becomes 00 00 F8 3F 00 00 00 00.
          auto bits = std::bit_cast<std::uint64_t>(value.number);
          appendU32(body, static_cast<std::uint32_t>(bits >> 32));
          appendU32(body, static_cast<std::uint32_t>(bits));
          break;
        }
        case P::Kind::Integer:
          body.push_back(7);
          // Goes through a signed int, because converting a negative double straight to unsigned
          // is undefined. -7 becomes F9 FF FF FF.
          appendU32(body, static_cast<std::uint32_t>(static_cast<std::int32_t>(value.number)));
          break;
        case P::Kind::Boolean:
          body.push_back(5);
          body.push_back(value.number != 0);
          break;
        case P::Kind::Null: body.push_back(2); break;
        case P::Kind::Undefined: body.push_back(3); break;
        case P::Kind::Register:
          body.push_back(4);
          body.push_back(static_cast<std::uint8_t>(value.number));
          break;
        case P::Kind::Constant:
          // One byte holds indices up to 255; 300 takes type 9 and the bytes 2C 01.
          if (value.number < 256) {
            body.push_back(8);
            body.push_back(static_cast<std::uint8_t>(value.number));
          } else {
            body.push_back(9);
            body.push_back(static_cast<std::uint8_t>(static_cast<int>(value.number) & 0xFF));
            body.push_back(static_cast<std::uint8_t>(static_cast<int>(value.number) >> 8));
          }
          break;
      }
    }
    return record(ActionCode::Push, body);
  }
  // Pushes call arguments the way compilers do: last first, then the count.
  Assembler& args(std::initializer_list<P> values) {
    std::vector<P> reversed(values.begin(), values.end());
    // Makes one Push record per argument and another for the count: args({1, 2}) gives three,
    // pushing 2, then 1, then the count 2. The first argument thus lies just below the count.
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) push({*it});
    return push({static_cast<int>(values.size())});
  }
  Assembler& getVar(const std::string& name) { return push({name}).op(ActionCode::GetVariable); }
  Assembler& trace() { return op(ActionCode::Trace); }
  Assembler& traceVar(const std::string& name) { return getVar(name).trace(); }
  Assembler& traceValue(P value) { return push({value}).trace(); }
  // name = value (value pushed from a literal)
  Assembler& setVar(const std::string& name, P value) { return push({P(name), value}).op(ActionCode::SetVariable); }
  // Calls a global/scope function with literal arguments and leaves the result.
  Assembler& call(const std::string& name, std::initializer_list<P> arguments) {
    // The name goes on last, because CallFunction takes it from the top of the stack, then the
    // count, then the arguments.
    return args(arguments).push({name}).op(ActionCode::CallFunction);
  }
  // Calls variable.method(arguments...) and leaves the result.
  Assembler& callMethod(const std::string& variable, const std::string& method, std::initializer_list<P> arguments) {
    // From the top down the stack holds the method name, the object, the count and the arguments.
    return args(arguments).getVar(variable).push({method}).op(ActionCode::CallMethod);
  }
  // Reads variable.member.
  Assembler& getMember(const std::string& variable, const std::string& member) {
    return getVar(variable).push({member}).op(ActionCode::GetMember);
  }
  // Pushes the object, then the member name, then the value; SetMember consumes all three and
  // leaves nothing.
  Assembler& setMember(const std::string& variable, const std::string& member, P value) {
    return getVar(variable).push({P(member), value}).op(ActionCode::SetMember);
  }

  // Writes the count and then the strings. P::constant(i) refers to position i in this list, from
  // 0.
  Assembler& constantPool(std::initializer_list<std::string> strings) {
    std::vector<std::uint8_t> body;
    appendU16(body, static_cast<std::uint16_t>(strings.size()));
    for (const auto& s : strings) appendString(body, s);
    return record(ActionCode::ConstantPool, body);
  }
  Assembler& storeRegister(int index) { return record(ActionCode::StoreRegister, {static_cast<std::uint8_t>(index)}); }
  Assembler& gotoFrame(int frame) {
    std::vector<std::uint8_t> body;
    appendU16(body, static_cast<std::uint16_t>(frame));
    return record(ActionCode::GotoFrame, body);
  }
  Assembler& gotoLabel(const std::string& label) { return stringRecord(ActionCode::GotoLabel, label); }
  Assembler& setTarget(const std::string& target) { return stringRecord(ActionCode::SetTarget, target); }
  Assembler& gotoFrame2(bool play) { return record(ActionCode::GotoFrame2, {static_cast<std::uint8_t>(play ? 1 : 0)}); }
  Assembler& getUrl(const std::string& url, const std::string& target) {
    std::vector<std::uint8_t> body;
    appendString(body, url);
    appendString(body, target);
    return record(ActionCode::GetUrl, body);
  }
  // The skip is a number of actions, not of bytes, so it needs no label and no patching.
  Assembler& waitForFrame(int frame, int skip) {
    std::vector<std::uint8_t> body;
    appendU16(body, static_cast<std::uint16_t>(frame));
    body.push_back(static_cast<std::uint8_t>(skip));
    return record(ActionCode::WaitForFrame, body);
  }

  // Gives out a number that means something only in this assembler. It can be used in a branch
  // before it is bound, which is how forward jumps are made.
  Label label() { return nextLabel_++; }
  // Ties the label to the next byte to be appended. Binding the same label again moves it for the
  // branches already written too, as they are resolved later.
  Assembler& bind(Label label) {
    labels_[label] = bytes_.size();
    return *this;
  }
  Assembler& jump(Label target) { return branch(ActionCode::Jump, target); }
  Assembler& jumpIf(Label target) { return branch(ActionCode::If, target); }

  Assembler& function(const std::string& name, std::initializer_list<std::string> parameters, const Assembler& body) {
    std::vector<std::uint8_t> header;
    appendString(header, name);
    appendU16(header, static_cast<std::uint16_t>(parameters.size()));
    for (const auto& parameter : parameters) appendString(header, parameter);
    auto code = body.bytes();
    appendU16(header, static_cast<std::uint16_t>(code.size()));
    // The record's length covers the header only. The body follows outside it, and the size at the
    // end of the header tells where the body stops.
    record(ActionCode::DefineFunction, header);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }
  // flags: swf::FunctionFlag bits; parameters: register (0 = by name) and name.
  Assembler& function2(const std::string& name, int registers, std::uint16_t flags,
                       std::initializer_list<std::pair<int, std::string>> parameters, const Assembler& body) {
    std::vector<std::uint8_t> header;
    appendString(header, name);
    appendU16(header, static_cast<std::uint16_t>(parameters.size()));
    header.push_back(static_cast<std::uint8_t>(registers));
    // The flags are translated one by one, so the file layout does not depend on the values of the
    // swf constants. PreloadThis, SuppressArguments and PreloadGlobal together give 0x09 and 0x01.
    std::uint8_t first = 0, second = 0;
    if (flags & swf::PreloadParent) first |= 0x80;
    if (flags & swf::PreloadRoot) first |= 0x40;
    if (flags & swf::SuppressSuper) first |= 0x20;
    if (flags & swf::PreloadSuper) first |= 0x10;
    if (flags & swf::SuppressArguments) first |= 0x08;
    if (flags & swf::PreloadArguments) first |= 0x04;
    if (flags & swf::SuppressThis) first |= 0x02;
    if (flags & swf::PreloadThis) first |= 0x01;
    if (flags & swf::PreloadGlobal) second |= 0x01;
    header.push_back(first);
    header.push_back(second);
    for (const auto& [reg, parameterName] : parameters) {
      header.push_back(static_cast<std::uint8_t>(reg));
      appendString(header, parameterName);
    }
    auto code = body.bytes();
    appendU16(header, static_cast<std::uint16_t>(code.size()));
    record(ActionCode::DefineFunction2, header);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }
  // The header is just the size of the body, so the record's length is 2 and the body follows it.
  Assembler& with(const Assembler& body) {
    auto code = body.bytes();
    std::vector<std::uint8_t> header;
    appendU16(header, static_cast<std::uint16_t>(code.size()));
    record(ActionCode::With, header);
    bytes_.insert(bytes_.end(), code.begin(), code.end());
    return *this;
  }
  // catchName empty with catchRegister >= 0 catches into a register; a null body is absent.
  Assembler& tryBlock(const Assembler& tryBody, const Assembler* catchBody, const Assembler* finallyBody,
                      const std::string& catchName = "e", int catchRegister = -1) {
    // An absent part and an empty one both have size 0; only the flag bits in the header tell them
    // apart.
    auto tryCode = tryBody.bytes();
    auto catchCode = catchBody ? catchBody->bytes() : std::vector<std::uint8_t>{};
    auto finallyCode = finallyBody ? finallyBody->bytes() : std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> header;
    // Bit 1 marks a catch, 2 a finally and 4 a catch into a register, so all three together give
    // 7.
    std::uint8_t flags = (catchBody ? 1 : 0) | (finallyBody ? 2 : 0) | (catchRegister >= 0 ? 4 : 0);
    header.push_back(flags);
    appendU16(header, static_cast<std::uint16_t>(tryCode.size()));
    appendU16(header, static_cast<std::uint16_t>(catchCode.size()));
    appendU16(header, static_cast<std::uint16_t>(finallyCode.size()));
    // The same place holds either one register byte or a zero-ended name, and flag 4 says which.
    // The name is written even when there is no catch.
    if (catchRegister >= 0) header.push_back(static_cast<std::uint8_t>(catchRegister));
    else appendString(header, catchName);
    record(ActionCode::Try, header);
    bytes_.insert(bytes_.end(), tryCode.begin(), tryCode.end());
    bytes_.insert(bytes_.end(), catchCode.begin(), catchCode.end());
    bytes_.insert(bytes_.end(), finallyCode.begin(), finallyCode.end());
    return *this;
  }

  std::vector<std::uint8_t> bytes() const {
    // Patches a copy and leaves the buffer alone, so more actions can be added and the method
    // called again.
    std::vector<std::uint8_t> out = bytes_;
    for (const auto& [at, label] : branches_) {
      auto found = labels_.find(label);
      // A label that was not bound counts as byte 0, the start of the code.
      std::int64_t target = found == labels_.end() ? 0 : static_cast<std::int64_t>(found->second);
      // The offset counts from the end of the two-byte operand. A jump at byte 0 has its operand
      // at 3, so a label at byte 6 gives 6 - 5 = 1. A jump ending at byte 19 that goes back to 0
      // gives -19, stored as ED FF.
      auto offset = static_cast<std::int16_t>(target - static_cast<std::int64_t>(at + 2));
      out[at] = static_cast<std::uint8_t>(offset & 0xFF);
      out[at + 1] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
    }
    return out;
  }
  // The program with its closing End action.
  std::vector<std::uint8_t> program() const {
    // Meant for the outermost code. Bodies are embedded through bytes(), without the End.
    auto out = bytes();
    out.push_back(0);
    return out;
  }

 private:
  // Stores the low byte first: 300 becomes 2C 01.
  static void appendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  static void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  static void appendString(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  // Writes the code, the 16-bit length and the body. The length field limits the body to 65535
  // bytes.
  Assembler& record(ActionCode code, const std::vector<std::uint8_t>& body) {
    bytes_.push_back(static_cast<std::uint8_t>(code));
    appendU16(bytes_, static_cast<std::uint16_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  Assembler& stringRecord(ActionCode code, const std::string& text) {
    std::vector<std::uint8_t> body;
    appendString(body, text);
    return record(code, body);
  }
  Assembler& branch(ActionCode code, Label target) {
    record(code, {0, 0});
    // The offset is the last two bytes of the record just written, so its position is the buffer's
    // size less 2. It stays valid because the buffer only grows at its end.
    branches_.emplace_back(bytes_.size() - 2, target);
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
  std::map<Label, std::size_t> labels_;
  // Pairs the position of each offset still to be filled in with the label it leads to.
  std::vector<std::pair<std::size_t, Label>> branches_;
  Label nextLabel_ = 0;
};

}  // namespace testing_avm1
