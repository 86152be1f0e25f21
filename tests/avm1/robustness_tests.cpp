// Random programs: the machine must always return, report what it abandoned, and
// keep running the next script.
#include <gtest/gtest.h>

#include <random>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"
#include "swf/error.h"

using namespace testing_avm1;
using A = ActionCode;

namespace {

// Every action without operands that the interpreter knows.
const A kSimpleActions[] = {
    A::NextFrame, A::PreviousFrame, A::Play, A::Stop, A::Add, A::Subtract, A::Multiply, A::Divide, A::Equals,
    A::Less, A::And, A::Or, A::Not, A::StringEquals, A::StringLength, A::StringExtract, A::Pop, A::ToInteger,
    A::GetVariable, A::SetVariable, A::SetTarget2, A::StringAdd, A::GetProperty, A::SetProperty, A::CloneSprite,
    A::RemoveSprite, A::Trace, A::StringLess, A::Throw, A::CastOp, A::ImplementsOp, A::RandomNumber,
    A::MBStringLength, A::CharToAscii, A::AsciiToChar, A::GetTime, A::MBStringExtract, A::MBCharToAscii,
    A::MBAsciiToChar, A::Delete, A::Delete2, A::DefineLocal, A::CallFunction, A::Return, A::Modulo, A::NewObject,
    A::DefineLocal2, A::InitArray, A::InitObject, A::TypeOf, A::TargetPath, A::Enumerate, A::Add2, A::Less2,
    A::Equals2, A::ToNumber, A::ToString, A::PushDuplicate, A::StackSwap, A::GetMember, A::SetMember,
    A::Increment, A::Decrement, A::CallMethod, A::NewMethod, A::InstanceOf, A::Enumerate2, A::BitAnd, A::BitOr,
    A::BitXor, A::BitLShift, A::BitRShift, A::BitURShift, A::StrictEquals, A::Greater, A::StringGreater,
    A::Extends, A::Call};

// Mixes clips, special names, built-in types and prototype links, so that random actions often hit
// something real. "ball" and "/ball" name the clip that the first test adds.
const char* const kNames[] = {"", "a", "_root", "this", "_parent", "Math", "Array", "push", "length", "prototype",
                              "__proto__", "ball", "/ball", "_x", "toString", "valueOf", "Object", "String",
                              "constructor", "_global", "super", "sort", "apply", "0"};

// Builds a program of at most 39 steps that need not make sense: an action takes whatever the
// stack holds, which may be too little or of the wrong type. Some steps add nothing.
Assembler randomProgram(std::mt19937& random, int depth) {
  Assembler a;
  int count = static_cast<int>(random() % 40);
  std::vector<Assembler::Label> labels;
  // The labels exist before the loop starts, so jumps can go forward or backward, and backward
  // ones can form endless loops.
  for (int i = 0; i < 3; ++i) labels.push_back(a.label());
  for (int i = 0; i < count; ++i) {
    switch (random() % 10) {
      case 0:
      case 1:
      case 2: {
        // The numbers run from -2 to 4, so those taken as argument or pair counts can be negative
        // or larger than the stack. Constant indexes run to 3 while each pool has three entries,
        // so 3 is out of range, as is any index used before a pool is set.
        int kind = static_cast<int>(random() % 5);
        if (kind == 0) a.push({P(static_cast<int>(random() % 7) - 2)});
        else if (kind == 1) a.push({P(kNames[random() % std::size(kNames)])});
        else if (kind == 2) a.push({P::reg(static_cast<int>(random() % 6))});
        else if (kind == 3) a.push({P(random() % 2 == 0)});
        else a.push({P::constant(static_cast<int>(random() % 4))});
        break;
      }
      case 3:
        // Only depths 0 and 1 open nested bodies, which keeps the recursion and the program's size
        // bounded. At depth 2 this case falls through to the next, which then adds nothing either.
        if (depth < 2) {
          Assembler body = randomProgram(random, depth + 1);
          if (random() % 2) a.function(random() % 2 ? "" : "f", {"a", "b"}, body);
          else a.function2(random() % 2 ? "" : "g", 5, static_cast<std::uint16_t>(random() % 512), {{1, "a"}, {0, "b"}}, body);
          break;
        }
        [[fallthrough]];
      case 4:
        if (depth < 2 && random() % 2) {
          Assembler tryBody = randomProgram(random, depth + 1), catchBody = randomProgram(random, depth + 1);
          a.tryBlock(tryBody, &catchBody, random() % 2 ? &tryBody : nullptr);
        } else if (depth < 2) {
          a.with(randomProgram(random, depth + 1));
        }
        break;
      case 5:
        if (random() % 2) a.jumpIf(labels[random() % labels.size()]);
        else a.jump(labels[random() % labels.size()]);
        break;
      case 6:
        a.bind(labels[random() % labels.size()]);
        break;
      case 7:
        a.constantPool({"a", "push", "ball"});
        break;
      default:
        a.op(kSimpleActions[random() % std::size(kSimpleActions)]);
    }
  }
  // Binds each label once more after the loop, since a jump may have used one that the random
  // steps never bound.
  for (auto label : labels) a.bind(label);
  return a;
}

}  // namespace

TEST(Robustness, RandomProgramsAlwaysReturn) {
  avm1::Limits limits;
  // This limit is what makes a program with an endless loop return. The frame limit is set high so
  // that it stays out of the way: 400 programs of 20000 instructions come to 8 million, far below
  // 2^30, which is about 1074 million.
  limits.instructionsPerRun = 20000;
  limits.instructionsPerFrame = 1u << 30;
  for (int version : {5, 6, 7}) {
    // One Script serves all 400 programs of a version, so variables, prototypes and built-ins that
    // one program changed are still changed for the next.
    Script run(version, limits);
    run.host.add(run.host.root(), "ball", 1);
    // The seed is fixed but differs by version, 1239 for version 5, so a failing sequence can be
    // repeated.
    std::mt19937 random(static_cast<unsigned>(1234 + version));
    for (int program = 0; program < 400; ++program) {
      run(randomProgram(random, 0).program());
      // Running timers and collecting garbage after each program makes a leftover callback or an
      // object freed too early show up close to the program that caused it.
      run.machine.runTimers();
      run.machine.collectGarbage();
    }
    Assembler check;
    check.traceValue("alive");
    EXPECT_EQ(run(check.program()), "alive\n") << "version " << version;
  }
}

TEST(Robustness, FlippedBytesDecodeOrFailCleanly) {
  std::mt19937 random(99);
  Script run(7);
  for (int program = 0; program < 300; ++program) {
    auto bytes = randomProgram(random, 0).program();
    // The check for empty guards the modulo, which would divide by zero for a program without
    // bytes. A flip may also write the value that was already there.
    for (int flips = 0; flips < 3 && !bytes.empty(); ++flips)
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    try {
      // Rejecting the bytes with ReadError is an accepted outcome; any other exception escapes the
      // handler and fails the test.
      auto block = swf::decodeActions(bytes);
      for (const auto& function : block->functions) {
        // Function bodies are index ranges in the block's single instruction list, so they must be
        // in order and end inside it.
        EXPECT_LE(function.bodyBegin, function.bodyEnd);
        EXPECT_LE(function.bodyEnd, block->instructions.size());
      }
      for (const auto& instruction : block->instructions) {
        // A jump may target the instruction count itself, which means the end of the block.
        // kBadJump is exempt from the range check.
        if (instruction.code == A::Jump || instruction.code == A::If) {
          if (instruction.target != swf::kBadJump) EXPECT_LE(instruction.target, block->instructions.size());
        }
      }
      // Blocks that decode are run as well, since valid ranges alone do not show that the
      // interpreter copes with damaged operands.
      run.machine.runActions(block, run.host.root());
    } catch (const swf::ReadError&) {
    }
  }
  Assembler check;
  check.traceValue("alive");
  EXPECT_EQ(run(check.program()), "alive\n");
}
