/*
 * Turns the bytes of one SWF action block into a list of decoded instructions with side tables for
 * functions and try blocks. A first pass walks the records in order, reads each one's operands and
 * notes jumps, body limits and frame-wait skips as pending work. A second pass, run once the
 * positions of the instructions are known, rewrites those byte positions as indices into the
 * instruction list. Structural errors are thrown as ReadError carrying a label and a file offset,
 * while a jump to a bad place is merely marked in its instruction. The naming function at the end
 * serves error messages and falls back to a hexadecimal code.
 */
#include "swf/actions.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "swf/bit_reader.h"
#include "swf/error.h"

namespace swf {
namespace {

// Callers pass an offset already shifted by the block's base, so the message points into the file
// and not into the block. Being noreturn, it can stand as the last word of a failed check with no
// return value after it.
[[noreturn]] void failAt(const std::string& label, std::size_t fileOffset, const std::string& what) {
  throw ReadError(label + ": " + what + " at offset " + std::to_string(fileOffset));
}

// One push record may hold several values, each a type byte followed by its payload, so this reads
// until the record is used up and keeps them in stored order. An empty record gives no values.
void readPush(BitReader& in, Instruction& instruction) {
  while (in.remaining() > 0) {
    PushValue value;
    std::uint8_t type = in.u8();
    // The size of a payload follows from its type, so after an unknown type the rest of the record
    // could not be split into values. The test also comes before the cast because the switch below
    // has no default: types 0 to 9 pass, 10 and above fail.
    if (type > 9) in.fail("unknown push value type " + std::to_string(type));
    value.type = static_cast<PushValue::Type>(type);
    switch (value.type) {
      case PushValue::Type::String:
        value.text = in.string();
        break;
      case PushValue::Type::Float:
        value.number = std::bit_cast<float>(in.u32());
        break;
      case PushValue::Type::Null:
      case PushValue::Type::Undefined:
        break;
      case PushValue::Type::Register:
      case PushValue::Type::Constant8:
        // Registers and constants keep their number as it was read; no constant pool is consulted
        // while decoding.
        value.index = in.u8();
        break;
      case PushValue::Type::Boolean:
        value.index = in.u8() != 0 ? 1 : 0;
        break;
      case PushValue::Type::Double: {
        // Stored as two little-endian 32-bit halves, the high half first.
        std::uint64_t high = in.u32();
        std::uint64_t low = in.u32();
        value.number = std::bit_cast<double>((high << 32) | low);
        break;
      }
      case PushValue::Type::Integer:
        // The cast to a signed type comes before the conversion to the number, so 0xFFFFFFFF
        // becomes -1 and not 4294967295.
        value.number = static_cast<std::int32_t>(in.u32());
        break;
      case PushValue::Type::Constant16:
        value.index = in.u16();
        break;
    }
    instruction.values.push_back(std::move(value));
  }
}

}  // namespace

// An empty span gives an empty block, and a block whose bytes run out without an End is accepted
// as it stands. The result is handed out as const, so the indices in it cannot go stale through a
// holder changing the instruction list.
std::shared_ptr<const ActionBlock> decodeActions(std::span<const std::uint8_t> bytes,
                                                 std::size_t baseOffset,
                                                 const std::string& label) {
  auto block = std::make_shared<ActionBlock>();
  // Runs parallel to the block's instructions: entry i is the byte offset of instruction i.
  // Records are appended as the position grows, so it is sorted, which the binary searches below
  // rely on.
  std::vector<std::uint32_t> offsets;
  std::size_t position = 0;
  std::int64_t furthestBody = 0;  // an End inside a declared body does not end the block

  // Byte targets are resolved to instruction indices once every record is known.
  struct Fixup {
    // The kind decides which field is filled in and also which table the owner indexes: the
    // instructions for Jump and WithEnd, the functions or the tries for the rest.
    enum class Kind { Jump, WithEnd, FunctionBegin, FunctionEnd, TryBegin, TryEnd, CatchBegin,
                      CatchEnd, FinallyBegin, FinallyEnd } kind;
    std::size_t owner;  // instruction, function or try index
    std::int64_t byteOffset;
    std::uint32_t fromOffset;
  };
  std::vector<Fixup> fixups;
  std::vector<std::pair<std::size_t, std::uint32_t>> waitSkips;  // instruction, skip count

  while (position < bytes.size()) {
    Instruction instruction;
    // This offset counts from the start of the block; baseOffset is added when an error is
    // reported.
    instruction.offset = static_cast<std::uint32_t>(position);
    std::uint8_t code = bytes[position];
    instruction.code = static_cast<ActionCode>(code);
    std::size_t length = 0;
    std::size_t header = 1;
    // Codes below 0x80 are a single byte with no operands. From 0x80 up, a 16-bit little-endian
    // length follows the code, so bytes 0x05 0x01 mean 261 bytes of operands.
    if (code >= 0x80) {
      // Both size checks subtract from the unsigned total. This one ensures that three bytes are
      // left, so the subtraction of the header further down cannot wrap.
      if (bytes.size() - position < 3) failAt(label, baseOffset + position, "action header cut short");
      length = bytes[position + 1] | (bytes[position + 2] << 8);
      header = 3;
      if (bytes.size() - position - header < length)
        failAt(label, baseOffset + position,
               actionName(instruction.code) + " of " + std::to_string(length) +
                   " bytes runs past the end");
    }
    // The reader sees just this record's operands, so its remaining count, which ends the push
    // loop, stops at the record's edge.
    BitReader in(bytes.subspan(position + header, length), baseOffset + position + header, label);
    // The next record is found from the declared length, not from how much the operands below
    // consume. Actions whose operands are left unread are thereby stepped over correctly.
    std::size_t next = position + header + length;
    auto after = static_cast<std::int64_t>(next);
    // The instruction is appended after the switch, so the present list size is the index it will
    // get; the pending entries refer to it by that index.
    std::size_t index = block->instructions.size();

    switch (instruction.code) {
      case ActionCode::GotoFrame:
        instruction.number = in.u16();
        break;
      case ActionCode::GetUrl:
        instruction.strings.push_back(in.string());
        instruction.strings.push_back(in.string());
        break;
      case ActionCode::StoreRegister:
        instruction.number = in.u8();
        break;
      case ActionCode::ConstantPool: {
        std::uint16_t count = in.u16();
        for (std::uint16_t i = 0; i < count; ++i) instruction.strings.push_back(in.string());
        break;
      }
      case ActionCode::WaitForFrame:
        instruction.number = in.u16();
        waitSkips.emplace_back(index, in.u8());
        break;
      case ActionCode::WaitForFrame2:
        waitSkips.emplace_back(index, in.u8());
        break;
      case ActionCode::SetTarget:
      case ActionCode::GotoLabel:
        instruction.strings.push_back(in.string());
        break;
      case ActionCode::Push:
        readPush(in, instruction);
        break;
      case ActionCode::Jump:
      case ActionCode::If:
        // The displacement is signed and counts from the end of this record. For a Jump at offset
        // 10 with its 5 bytes, after is 15: a displacement of -5 leads back to the jump itself and
        // 0 to the next instruction.
        fixups.push_back({Fixup::Kind::Jump, index, after + in.s16(), instruction.offset});
        break;
      case ActionCode::GetUrl2:
        instruction.flags = in.u8();
        instruction.number = instruction.flags;
        break;
      case ActionCode::GotoFrame2: {
        std::uint8_t flags = in.u8();
        instruction.flags = flags & 0x03;
        // The frame number's extra operand is present just when bit 0x02 is set; reading it
        // otherwise would run past the operands.
        if (flags & 0x02) instruction.number = in.u16();
        break;
      }
      case ActionCode::With: {
        std::uint16_t size = in.u16();
        fixups.push_back({Fixup::Kind::WithEnd, index, after + size, instruction.offset});
        // Taking the maximum keeps an outer body's end in force when a shorter body is declared
        // inside it.
        furthestBody = std::max(furthestBody, after + size);
        break;
      }
      case ActionCode::DefineFunction:
      case ActionCode::DefineFunction2: {
        FunctionDefinition function;
        function.isFunction2 = instruction.code == ActionCode::DefineFunction2;
        function.name = in.string();
        std::uint16_t count = in.u16();
        // The version 2 record places its register count and two flag bytes between the parameter
        // count and the parameters, so they must be read here to keep the following reads aligned.
        if (function.isFunction2) {
          function.registerCount = in.u8();
          std::uint8_t first = in.u8();
          std::uint8_t second = in.u8();
          // Stored most significant flag first: parent, root, suppress super, super,
          // suppress arguments, arguments, suppress this, this; then 7 reserved bits and global.
          std::uint16_t flags = 0;
          if (first & 0x80) flags |= PreloadParent;
          if (first & 0x40) flags |= PreloadRoot;
          if (first & 0x20) flags |= SuppressSuper;
          if (first & 0x10) flags |= PreloadSuper;
          if (first & 0x08) flags |= SuppressArguments;
          if (first & 0x04) flags |= PreloadArguments;
          if (first & 0x02) flags |= SuppressThis;
          if (first & 0x01) flags |= PreloadThis;
          if (second & 0x01) flags |= PreloadGlobal;
          function.flags = flags;
        }
        for (std::uint16_t i = 0; i < count; ++i) {
          FunctionParameter parameter;
          if (function.isFunction2) parameter.reg = in.u8();
          parameter.name = in.string();
          function.parameters.push_back(std::move(parameter));
        }
        std::uint16_t size = in.u16();
        // The table size before the append is the new function's index. Its body is not decoded
        // separately: the main loop goes on into it, and the function keeps just a begin and end
        // within the same instruction list.
        std::size_t definition = block->functions.size();
        instruction.definition = static_cast<std::uint32_t>(definition);
        block->functions.push_back(std::move(function));
        fixups.push_back({Fixup::Kind::FunctionBegin, definition, after, instruction.offset});
        fixups.push_back({Fixup::Kind::FunctionEnd, definition, after + size, instruction.offset});
        furthestBody = std::max(furthestBody, after + size);
        break;
      }
      case ActionCode::Try: {
        TryDefinition definition;
        std::uint8_t flags = in.u8();
        definition.catchInRegister = (flags & 0x04) != 0;
        definition.hasFinally = (flags & 0x02) != 0;
        definition.hasCatch = (flags & 0x01) != 0;
        std::int64_t trySize = in.u16();
        std::int64_t catchSize = in.u16();
        std::int64_t finallySize = in.u16();
        // Exactly one of the two forms is stored, a register byte or a name, and the flag tells
        // which.
        if (definition.catchInRegister)
          definition.catchRegister = in.u8();
        else
          definition.catchName = in.string();
        std::size_t owner = block->tries.size();
        instruction.definition = static_cast<std::uint32_t>(owner);
        block->tries.push_back(std::move(definition));
        // The three bodies lie back to back after the record. With after at 30 and sizes 10, 6 and
        // 4, the try part is 30 to 40, the catch part 40 to 46 and the finally part 46 to 50, each
        // end exclusive. The sizes count whatever the two has-flags say.
        std::int64_t tryEnd = after + trySize;
        std::int64_t catchEnd = tryEnd + catchSize;
        std::int64_t finallyEnd = catchEnd + finallySize;
        fixups.push_back({Fixup::Kind::TryBegin, owner, after, instruction.offset});
        fixups.push_back({Fixup::Kind::TryEnd, owner, tryEnd, instruction.offset});
        fixups.push_back({Fixup::Kind::CatchBegin, owner, tryEnd, instruction.offset});
        fixups.push_back({Fixup::Kind::CatchEnd, owner, catchEnd, instruction.offset});
        fixups.push_back({Fixup::Kind::FinallyBegin, owner, catchEnd, instruction.offset});
        fixups.push_back({Fixup::Kind::FinallyEnd, owner, finallyEnd, instruction.offset});
        furthestBody = std::max(furthestBody, finallyEnd);
        break;
      }
      default:
        break;  // no operands, or operands this decoder keeps no use for
    }
    offsets.push_back(instruction.offset);
    block->instructions.push_back(std::move(instruction));
    position = next;
    // End closes the block unless it sits inside a body declared earlier.
    if (code == 0 && static_cast<std::int64_t>(position) > furthestBody) break;
  }

  // Bytes after the closing End are not decoded, so targets are measured against this point and
  // not against the size of the input.
  const std::int64_t end = static_cast<std::int64_t>(position);
  // With offsets 0, 5 and 8 and an end of 9, byte 5 gives index 1, byte 9 gives 3, one past the
  // last instruction, and byte 6 fails. The range check must precede the search, since a negative
  // offset would wrap in the unsigned cast.
  auto indexOf = [&](std::int64_t byteOffset, std::uint32_t from, const char* what) -> std::size_t {
    if (byteOffset < 0 || byteOffset > end)
      failAt(label, baseOffset + from, std::string(what) + " leaves the block");
    if (byteOffset == end) return block->instructions.size();
    auto found = std::lower_bound(offsets.begin(), offsets.end(), static_cast<std::uint32_t>(byteOffset));
    if (found == offsets.end() || *found != byteOffset)
      failAt(label, baseOffset + from, std::string(what) + " lands inside an instruction");
    return static_cast<std::size_t>(found - offsets.begin());
  };
  for (const Fixup& fixup : fixups) {
    switch (fixup.kind) {
      case Fixup::Kind::Jump: {
        // A jump that leaves the block or lands inside an instruction does not fail the decode,
        // unlike a body limit: it gets kBadJump as its target. The landing test is therefore made
        // before indexOf, which would throw. Clamping to 0 just keeps a negative value out of the
        // unsigned cast; the test on the unclamped value still rejects it.
        std::int64_t at = fixup.byteOffset;
        auto found = std::lower_bound(offsets.begin(), offsets.end(), static_cast<std::uint32_t>(std::max<std::int64_t>(at, 0)));
        bool lands = at >= 0 && (at == end || (at < end && found != offsets.end() && *found == at));
        block->instructions[fixup.owner].target = lands ? indexOf(at, fixup.fromOffset, "jump") : kBadJump;
        break;
      }
      case Fixup::Kind::WithEnd:
        block->instructions[fixup.owner].target = indexOf(fixup.byteOffset, fixup.fromOffset, "with body");
        break;
      case Fixup::Kind::FunctionBegin:
        block->functions[fixup.owner].bodyBegin = indexOf(fixup.byteOffset, fixup.fromOffset, "function body");
        break;
      case Fixup::Kind::FunctionEnd:
        block->functions[fixup.owner].bodyEnd = indexOf(fixup.byteOffset, fixup.fromOffset, "function body");
        break;
      case Fixup::Kind::TryBegin:
        block->tries[fixup.owner].tryBegin = indexOf(fixup.byteOffset, fixup.fromOffset, "try block");
        break;
      case Fixup::Kind::TryEnd:
        block->tries[fixup.owner].tryEnd = indexOf(fixup.byteOffset, fixup.fromOffset, "try block");
        break;
      case Fixup::Kind::CatchBegin:
        block->tries[fixup.owner].catchBegin = indexOf(fixup.byteOffset, fixup.fromOffset, "catch block");
        break;
      case Fixup::Kind::CatchEnd:
        block->tries[fixup.owner].catchEnd = indexOf(fixup.byteOffset, fixup.fromOffset, "catch block");
        break;
      case Fixup::Kind::FinallyBegin:
        block->tries[fixup.owner].finallyBegin = indexOf(fixup.byteOffset, fixup.fromOffset, "finally block");
        break;
      case Fixup::Kind::FinallyEnd:
        block->tries[fixup.owner].finallyEnd = indexOf(fixup.byteOffset, fixup.fromOffset, "finally block");
        break;
    }
  }
  // Skips count instructions, not bytes, so no offset lookup is needed. A wait at index 4 with a
  // skip of 2 targets index 7; in a block of 6 instructions the target is capped at 6, the end.
  for (auto [instruction, skip] : waitSkips) {
    block->instructions[instruction].target =
        std::min(block->instructions.size(), instruction + 1 + static_cast<std::size_t>(skip));
  }
  return block;
}

std::string actionName(ActionCode code) {
  switch (code) {
// Each use expands to a case returning the enumerator's own spelling, so name and code cannot
// drift apart. An action left out of the list still gets the hexadecimal form below.
#define QUILLANE_ACTION_NAME(name) \
  case ActionCode::name:           \
    return #name;
    QUILLANE_ACTION_NAME(End) QUILLANE_ACTION_NAME(NextFrame) QUILLANE_ACTION_NAME(PreviousFrame)
    QUILLANE_ACTION_NAME(Play) QUILLANE_ACTION_NAME(Stop) QUILLANE_ACTION_NAME(ToggleQuality)
    QUILLANE_ACTION_NAME(StopSounds) QUILLANE_ACTION_NAME(Add) QUILLANE_ACTION_NAME(Subtract)
    QUILLANE_ACTION_NAME(Multiply) QUILLANE_ACTION_NAME(Divide) QUILLANE_ACTION_NAME(Equals)
    QUILLANE_ACTION_NAME(Less) QUILLANE_ACTION_NAME(And) QUILLANE_ACTION_NAME(Or)
    QUILLANE_ACTION_NAME(Not) QUILLANE_ACTION_NAME(StringEquals) QUILLANE_ACTION_NAME(StringLength)
    QUILLANE_ACTION_NAME(StringExtract) QUILLANE_ACTION_NAME(Pop) QUILLANE_ACTION_NAME(ToInteger)
    QUILLANE_ACTION_NAME(GetVariable) QUILLANE_ACTION_NAME(SetVariable)
    QUILLANE_ACTION_NAME(SetTarget2) QUILLANE_ACTION_NAME(StringAdd)
    QUILLANE_ACTION_NAME(GetProperty) QUILLANE_ACTION_NAME(SetProperty)
    QUILLANE_ACTION_NAME(CloneSprite) QUILLANE_ACTION_NAME(RemoveSprite) QUILLANE_ACTION_NAME(Trace)
    QUILLANE_ACTION_NAME(StartDrag) QUILLANE_ACTION_NAME(EndDrag) QUILLANE_ACTION_NAME(StringLess)
    QUILLANE_ACTION_NAME(Throw) QUILLANE_ACTION_NAME(CastOp) QUILLANE_ACTION_NAME(ImplementsOp)
    QUILLANE_ACTION_NAME(RandomNumber) QUILLANE_ACTION_NAME(MBStringLength)
    QUILLANE_ACTION_NAME(CharToAscii) QUILLANE_ACTION_NAME(AsciiToChar) QUILLANE_ACTION_NAME(GetTime)
    QUILLANE_ACTION_NAME(MBStringExtract) QUILLANE_ACTION_NAME(MBCharToAscii)
    QUILLANE_ACTION_NAME(MBAsciiToChar) QUILLANE_ACTION_NAME(Delete) QUILLANE_ACTION_NAME(Delete2)
    QUILLANE_ACTION_NAME(DefineLocal) QUILLANE_ACTION_NAME(CallFunction) QUILLANE_ACTION_NAME(Return)
    QUILLANE_ACTION_NAME(Modulo) QUILLANE_ACTION_NAME(NewObject) QUILLANE_ACTION_NAME(DefineLocal2)
    QUILLANE_ACTION_NAME(InitArray) QUILLANE_ACTION_NAME(InitObject) QUILLANE_ACTION_NAME(TypeOf)
    QUILLANE_ACTION_NAME(TargetPath) QUILLANE_ACTION_NAME(Enumerate) QUILLANE_ACTION_NAME(Add2)
    QUILLANE_ACTION_NAME(Less2) QUILLANE_ACTION_NAME(Equals2) QUILLANE_ACTION_NAME(ToNumber)
    QUILLANE_ACTION_NAME(ToString) QUILLANE_ACTION_NAME(PushDuplicate) QUILLANE_ACTION_NAME(StackSwap)
    QUILLANE_ACTION_NAME(GetMember) QUILLANE_ACTION_NAME(SetMember) QUILLANE_ACTION_NAME(Increment)
    QUILLANE_ACTION_NAME(Decrement) QUILLANE_ACTION_NAME(CallMethod) QUILLANE_ACTION_NAME(NewMethod)
    QUILLANE_ACTION_NAME(InstanceOf) QUILLANE_ACTION_NAME(Enumerate2) QUILLANE_ACTION_NAME(BitAnd)
    QUILLANE_ACTION_NAME(BitOr) QUILLANE_ACTION_NAME(BitXor) QUILLANE_ACTION_NAME(BitLShift)
    QUILLANE_ACTION_NAME(BitRShift) QUILLANE_ACTION_NAME(BitURShift) QUILLANE_ACTION_NAME(StrictEquals)
    QUILLANE_ACTION_NAME(Greater) QUILLANE_ACTION_NAME(StringGreater) QUILLANE_ACTION_NAME(Extends)
    QUILLANE_ACTION_NAME(GotoFrame) QUILLANE_ACTION_NAME(GetUrl) QUILLANE_ACTION_NAME(StoreRegister)
    QUILLANE_ACTION_NAME(ConstantPool) QUILLANE_ACTION_NAME(WaitForFrame) QUILLANE_ACTION_NAME(SetTarget)
    QUILLANE_ACTION_NAME(GotoLabel) QUILLANE_ACTION_NAME(WaitForFrame2)
    QUILLANE_ACTION_NAME(DefineFunction2) QUILLANE_ACTION_NAME(Try) QUILLANE_ACTION_NAME(With)
    QUILLANE_ACTION_NAME(Push) QUILLANE_ACTION_NAME(Jump) QUILLANE_ACTION_NAME(GetUrl2)
    QUILLANE_ACTION_NAME(DefineFunction) QUILLANE_ACTION_NAME(If) QUILLANE_ACTION_NAME(Call)
    QUILLANE_ACTION_NAME(GotoFrame2)
#undef QUILLANE_ACTION_NAME
  }
  // Two hexadecimal digits hold any code taken from a single byte, so the text needs 5 characters
  // with its terminator.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
  return text;
}

}  // namespace swf
