// Decodes ActionScript 1/2 byte code (DoAction, DoInitAction, clip and button actions)
// into a flat list of instructions whose jumps and nested bodies are instruction indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace swf {

// Action codes of SWF versions 3 to 7. Codes of 0x80 and above carry a length and operands.
enum class ActionCode : std::uint8_t {
  End = 0x00,
  NextFrame = 0x04,
  PreviousFrame = 0x05,
  Play = 0x06,
  Stop = 0x07,
  ToggleQuality = 0x08,
  StopSounds = 0x09,
  Add = 0x0A,
  Subtract = 0x0B,
  Multiply = 0x0C,
  Divide = 0x0D,
  Equals = 0x0E,
  Less = 0x0F,
  And = 0x10,
  Or = 0x11,
  Not = 0x12,
  StringEquals = 0x13,
  StringLength = 0x14,
  StringExtract = 0x15,
  Pop = 0x17,
  ToInteger = 0x18,
  GetVariable = 0x1C,
  SetVariable = 0x1D,
  SetTarget2 = 0x20,
  StringAdd = 0x21,
  GetProperty = 0x22,
  SetProperty = 0x23,
  CloneSprite = 0x24,
  RemoveSprite = 0x25,
  Trace = 0x26,
  StartDrag = 0x27,
  EndDrag = 0x28,
  StringLess = 0x29,
  Throw = 0x2A,
  CastOp = 0x2B,
  ImplementsOp = 0x2C,
  RandomNumber = 0x30,
  MBStringLength = 0x31,
  CharToAscii = 0x32,
  AsciiToChar = 0x33,
  GetTime = 0x34,
  MBStringExtract = 0x35,
  MBCharToAscii = 0x36,
  MBAsciiToChar = 0x37,
  Delete = 0x3A,
  Delete2 = 0x3B,
  DefineLocal = 0x3C,
  CallFunction = 0x3D,
  Return = 0x3E,
  Modulo = 0x3F,
  NewObject = 0x40,
  DefineLocal2 = 0x41,
  InitArray = 0x42,
  InitObject = 0x43,
  TypeOf = 0x44,
  TargetPath = 0x45,
  Enumerate = 0x46,
  Add2 = 0x47,
  Less2 = 0x48,
  Equals2 = 0x49,
  ToNumber = 0x4A,
  ToString = 0x4B,
  PushDuplicate = 0x4C,
  StackSwap = 0x4D,
  GetMember = 0x4E,
  SetMember = 0x4F,
  Increment = 0x50,
  Decrement = 0x51,
  CallMethod = 0x52,
  NewMethod = 0x53,
  InstanceOf = 0x54,
  Enumerate2 = 0x55,
  BitAnd = 0x60,
  BitOr = 0x61,
  BitXor = 0x62,
  BitLShift = 0x63,
  BitRShift = 0x64,
  BitURShift = 0x65,
  StrictEquals = 0x66,
  Greater = 0x67,
  StringGreater = 0x68,
  Extends = 0x69,
  GotoFrame = 0x81,
  GetUrl = 0x83,
  StoreRegister = 0x87,
  ConstantPool = 0x88,
  WaitForFrame = 0x8A,
  SetTarget = 0x8B,
  GotoLabel = 0x8C,
  WaitForFrame2 = 0x8D,
  DefineFunction2 = 0x8E,
  Try = 0x8F,
  With = 0x94,
  Push = 0x96,
  Jump = 0x99,
  GetUrl2 = 0x9A,
  DefineFunction = 0x9B,
  If = 0x9D,
  Call = 0x9E,
  GotoFrame2 = 0x9F,
};

// One value of a Push action, as stored.
struct PushValue {
  enum class Type : std::uint8_t {
    String = 0,
    Float = 1,
    Null = 2,
    Undefined = 3,
    Register = 4,
    Boolean = 5,
    Double = 6,
    Integer = 7,
    Constant8 = 8,
    Constant16 = 9,
  };
  Type type = Type::Undefined;
  double number = 0;       // Float, Double, Integer
  std::uint32_t index = 0; // Register, Boolean (0/1), Constant8/16
  std::string text;        // String
};

// Flags of DefineFunction2, as the bits of its 16-bit flag field.
enum FunctionFlag : std::uint16_t {
  PreloadThis = 0x0001,
  SuppressThis = 0x0002,
  PreloadArguments = 0x0004,
  SuppressArguments = 0x0008,
  PreloadSuper = 0x0010,
  SuppressSuper = 0x0020,
  PreloadRoot = 0x0040,
  PreloadParent = 0x0080,
  PreloadGlobal = 0x0100,
};

struct FunctionParameter {
  std::uint8_t reg = 0;  // 0: the parameter lives in a named local, not a register
  std::string name;
};

// A function's definition. Its body is the instruction range [bodyBegin, bodyEnd).
struct FunctionDefinition {
  std::string name;  // empty for a function expression
  std::vector<FunctionParameter> parameters;
  bool isFunction2 = false;
  std::uint8_t registerCount = 0;
  std::uint16_t flags = 0;  // FunctionFlag bits, DefineFunction2 only
  std::size_t bodyBegin = 0;
  std::size_t bodyEnd = 0;
};

// A try statement: three consecutive instruction ranges (catch and finally may be empty).
struct TryDefinition {
  bool hasCatch = false;
  bool hasFinally = false;
  bool catchInRegister = false;
  std::uint8_t catchRegister = 0;
  std::string catchName;
  std::size_t tryBegin = 0, tryEnd = 0;
  std::size_t catchBegin = 0, catchEnd = 0;
  std::size_t finallyBegin = 0, finallyEnd = 0;
};

// A Jump or If whose target leaves the block or lands inside an instruction: such code
// in a branch that never runs is common in obfuscated movies, so it fails only when taken.
inline constexpr std::size_t kBadJump = static_cast<std::size_t>(-1);

struct Instruction {
  ActionCode code = ActionCode::End;
  std::uint32_t offset = 0;  // byte offset in the block, for messages
  // Push: the values. ConstantPool: the strings in `strings`.
  std::vector<PushValue> values;
  // ConstantPool entries; GetUrl url and target; SetTarget, GotoLabel: one name.
  std::vector<std::string> strings;
  // Jump, If: the instruction index jumped to (may equal the block's size: the end).
  // WaitForFrame/2: the index to continue at when the frame is not loaded.
  // With: the end of its body (the body starts right after the With).
  std::size_t target = 0;  // kBadJump: a jump whose target is no instruction of the block
  // GotoFrame, WaitForFrame: frame number; StoreRegister: register;
  // GotoFrame2: scene bias; GetUrl2: its flag byte.
  std::uint32_t number = 0;
  // GotoFrame2: bit 0 play, bit 1 scene bias present. GetUrl2: the flag byte too.
  std::uint8_t flags = 0;
  // DefineFunction/DefineFunction2: index into ActionBlock::functions; Try: into tries.
  std::uint32_t definition = 0;
};

// GetUrl2 flag byte.
enum GetUrlFlag : std::uint8_t {
  SendVarsMethodMask = 0x03,  // 0 none, 1 GET, 2 POST
  LoadTargetFlag = 0x40,      // the target names a sprite, not a browser window
  LoadVariablesFlag = 0x80,
};

struct ActionBlock {
  std::vector<Instruction> instructions;
  std::vector<FunctionDefinition> functions;
  std::vector<TryDefinition> tries;
};

// Decodes one block of actions. Throws ReadError (naming label and the file offset,
// baseOffset being the file position of bytes[0]) when a record runs past the end,
// a jump or a body leaves the block or lands inside another instruction, or a
// length disagrees with its operands.
std::shared_ptr<const ActionBlock> decodeActions(std::span<const std::uint8_t> bytes,
                                                 std::size_t baseOffset = 0,
                                                 const std::string& label = "actions");

// The name of an action code for messages and dumps ("Push", "0x5F" when unknown).
std::string actionName(ActionCode code);

}  // namespace swf
