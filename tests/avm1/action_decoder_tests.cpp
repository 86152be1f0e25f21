/*
 * Checks that the decoder turns ActionScript byte code into a flat list of instructions, with jump
 * targets and body ranges given as indices into that list. Well-formed programs mostly come from
 * the Assembler, while damaged ones are written as raw bytes. A jump to no instruction start
 * decodes with a marker, whereas broken lengths and operands raise a ReadError that names the
 * block and the offset.
 */
#include <gtest/gtest.h>

#include "avm1/assembler.h"
#include "swf/actions.h"
#include "swf/error.h"

using namespace testing_avm1;
using swf::PushValue;

namespace {
// DamagedCodeFailsWithTheOffset looks for the name given here in the error text.
std::shared_ptr<const swf::ActionBlock> decode(const std::vector<std::uint8_t>& bytes) {
  return swf::decodeActions(bytes, 100, "DoAction");
}
}  // namespace

TEST(ActionDecoder, PushValuesKeepTheirTypes) {
  Assembler a;
  a.push({P("hi"), P(1.5), P(-7), P(true), P::null(), P::undefined(), P::reg(3), P::constant(2), P::constant(300)});
  auto block = decode(a.program());
  // All nine values share one Push; the second instruction is the End that program() appends.
  ASSERT_EQ(block->instructions.size(), 2u);
  const auto& values = block->instructions[0].values;
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[0].type, PushValue::Type::String);
  EXPECT_EQ(values[0].text, "hi");
  EXPECT_EQ(values[1].type, PushValue::Type::Double);
  EXPECT_EQ(values[1].number, 1.5);  // high half stored first
  EXPECT_EQ(values[2].type, PushValue::Type::Integer);
  EXPECT_EQ(values[2].number, -7);
  EXPECT_EQ(values[3].type, PushValue::Type::Boolean);
  // A Boolean is kept in index, as 0 or 1, not in number.
  EXPECT_EQ(values[3].index, 1u);
  EXPECT_EQ(values[4].type, PushValue::Type::Null);
  EXPECT_EQ(values[5].type, PushValue::Type::Undefined);
  EXPECT_EQ(values[6].type, PushValue::Type::Register);
  EXPECT_EQ(values[6].index, 3u);
  // The assembler picks the width: 2 fits in one byte, while 300 needs the 16-bit form.
  EXPECT_EQ(values[7].type, PushValue::Type::Constant8);
  EXPECT_EQ(values[8].type, PushValue::Type::Constant16);
  EXPECT_EQ(values[8].index, 300u);
  EXPECT_EQ(block->instructions[1].code, swf::ActionCode::End);
}

TEST(ActionDecoder, FloatPushValue) {
  // type 1, 32-bit float 2.5 little-endian
  std::vector<std::uint8_t> bytes = {0x96, 5, 0, 1, 0x00, 0x00, 0x20, 0x40, 0};
  // The four bytes make 0x40200000, which is 1.25 times 2. They are written by hand because the
  // assembler encodes fractions as doubles only.
  auto block = decode(bytes);
  EXPECT_EQ(block->instructions[0].values[0].number, 2.5);
}

TEST(ActionDecoder, JumpsBecomeInstructionIndices) {
  Assembler a;
  auto top = a.label(), out = a.label();
  a.bind(top).push({P(1)}).jumpIf(out).op(ActionCode::Play).jump(top).bind(out).op(ActionCode::Stop);
  auto block = decode(a.program());
  // The list is Push 0, If 1, Play 2, Jump 3, Stop 4 and the closing End 5, so out is 4 and top is
  // 0.
  ASSERT_EQ(block->instructions.size(), 6u);
  EXPECT_EQ(block->instructions[1].code, ActionCode::If);
  EXPECT_EQ(block->instructions[1].target, 4u);
  EXPECT_EQ(block->instructions[3].target, 0u);
}

TEST(ActionDecoder, JumpToTheEndIsAllowed) {
  Assembler a;
  auto end = a.label();
  a.jump(end).op(ActionCode::Play).bind(end);
  auto block = decode(a.bytes());  // no End action: the end of the bytes
  // The jump takes five bytes and Play one, so the label is at byte 6, the size of the block. Its
  // index is 2, one past the last instruction.
  EXPECT_EQ(block->instructions[0].target, 2u);
}

TEST(ActionDecoder, FunctionsWithBodiesFlagsAndRegisters) {
  Assembler body;
  body.push({P::reg(1)}).op(ActionCode::Return).op(ActionCode::End);  // an End inside the body
  Assembler a;
  a.function2("f", 4, swf::PreloadThis | swf::SuppressArguments | swf::PreloadGlobal, {{2, "x"}, {0, "y"}}, body);
  a.function("g", {"a", "b"}, Assembler().op(ActionCode::Stop));
  a.op(ActionCode::Play);
  // Bodies stay in the same list: DefineFunction2 is 0, its body 1 to 3, DefineFunction 4, its
  // body 5, Play 6 and the closing End 7.
  auto block = decode(a.program());
  ASSERT_EQ(block->functions.size(), 2u);
  const auto& f = block->functions[0];
  EXPECT_TRUE(f.isFunction2);
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.registerCount, 4);
  EXPECT_EQ(f.flags, swf::PreloadThis | swf::SuppressArguments | swf::PreloadGlobal);
  ASSERT_EQ(f.parameters.size(), 2u);
  // Register 2 receives x; y has register 0, which means that it is passed by name.
  EXPECT_EQ(f.parameters[0].reg, 2);
  EXPECT_EQ(f.parameters[1].name, "y");
  EXPECT_EQ(f.bodyBegin, 1u);
  // Ends are exclusive: 4 is the first instruction after the body.
  EXPECT_EQ(f.bodyEnd, 4u);
  const auto& g = block->functions[1];
  EXPECT_FALSE(g.isFunction2);
  EXPECT_EQ(g.parameters[1].name, "b");
  EXPECT_EQ(g.bodyEnd - g.bodyBegin, 1u);
  EXPECT_EQ(block->instructions[g.bodyEnd].code, ActionCode::Play);  // decoding went on past the End
}

TEST(ActionDecoder, TryRangesAndCatchTarget) {
  Assembler tryBody, catchBody, finallyBody;
  tryBody.op(ActionCode::Play);
  catchBody.op(ActionCode::Stop).op(ActionCode::Stop);
  finallyBody.op(ActionCode::NextFrame);
  Assembler a;
  a.tryBlock(tryBody, &catchBody, &finallyBody, "", 3);
  // Try is 0, Play 1, the two Stops 2 and 3, NextFrame 4 and End 5. Each part begins where the one
  // before it ends, so only the ends are stored after tryBegin.
  auto block = decode(a.program());
  ASSERT_EQ(block->tries.size(), 1u);
  const auto& t = block->tries[0];
  EXPECT_TRUE(t.hasCatch && t.hasFinally && t.catchInRegister);
  EXPECT_EQ(t.catchRegister, 3);
  EXPECT_EQ(t.tryBegin, 1u);
  EXPECT_EQ(t.tryEnd, 2u);
  EXPECT_EQ(t.catchEnd, 4u);
  EXPECT_EQ(t.finallyEnd, 5u);
}

TEST(ActionDecoder, OperandsOfTimelineActions) {
  Assembler a;
  a.gotoFrame(7).gotoLabel("intro").setTarget("/a").getUrl("http://x", "_blank").waitForFrame(5, 2)
      .op(ActionCode::Play).op(ActionCode::Play).gotoFrame2(true).constantPool({"a", "b"}).storeRegister(2);
  auto block = decode(a.program());
  const auto& in = block->instructions;
  EXPECT_EQ(in[0].number, 7u);
  EXPECT_EQ(in[1].strings[0], "intro");
  EXPECT_EQ(in[2].strings[0], "/a");
  EXPECT_EQ(in[3].strings[1], "_blank");
  EXPECT_EQ(in[4].number, 5u);
  // The wait is instruction 4, so skipping 5 and 6 lands on 7, the GotoFrame2 checked next.
  EXPECT_EQ(in[4].target, 7u);  // skips the two actions after it
  EXPECT_EQ(in[7].flags, 1);
  EXPECT_EQ(in[8].strings, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(in[9].number, 2u);
}

TEST(ActionDecoder, JumpsToNoInstructionDecodeAsBadJumps) {
  // Offsets are signed, low byte first, and count from the end of the five-byte jump. 0x8000 is
  // -32768, far before the start; 50 leads to byte 55, past the end; 1 leads to byte 6, inside the
  // Push that starts at byte 5.
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"jump before the block", {0x99, 2, 0, 0x00, 0x80, 0}},
      {"jump past the end", {0x99, 2, 0, 50, 0, 0}},
      {"jump into an instruction", {0x99, 2, 0, 1, 0, 0x96, 2, 0, 2, 2, 0}},
      {"branch into an instruction", {0x9D, 2, 0, 1, 0, 0x96, 2, 0, 2, 2, 0}},
  };
  for (const auto& [what, bytes] : cases) {
    auto block = decode(bytes);
    ASSERT_FALSE(block->instructions.empty()) << what;
    EXPECT_EQ(block->instructions[0].target, swf::kBadJump) << what;
  }
  // A jump to the very end is a good one.
  auto block = decode({0x99, 2, 0, 1, 0, 0});
  // Byte 5 plus 1 is 6, the size of the block, so the target is the instruction count and not the
  // bad-jump marker.
  EXPECT_EQ(block->instructions[0].target, block->instructions.size());
}

TEST(ActionDecoder, DamagedCodeFailsWithTheOffset) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each case breaks one promise made by the bytes. The first Push declares 10 bytes where 3 are
  // left, the function a body of 20 where 1 is left, and the try block 10 where none is left.
  // GotoFrame needs a two-byte frame number but declares a length of 1.
  const Case cases[] = {
      {"length past the end", {0x96, 10, 0, 0, 'a', 0}},
      {"header cut short", {0x07, 0x96, 1}},
      {"unknown push type", {0x96, 2, 0, 42, 0, 0}},
      {"push string without end", {0x96, 2, 0, 0, 'a'}},
      {"function body past the end", {0x9B, 5, 0, 0, 0, 0, 20, 0, 0}},
      {"operands shorter than declared", {0x81, 1, 0, 5}},
      {"try blocks past the end", {0x8F, 8, 0, 0, 10, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    try {
      decode(c.bytes);
      // This failure does not end the test, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const swf::ReadError& error) {
      EXPECT_NE(std::string(error.what()).find("DoAction"), std::string::npos) << c.what;
      EXPECT_NE(std::string(error.what()).find("offset"), std::string::npos) << c.what;
    }
  }
}

TEST(ActionDecoder, EveryTruncationOfAProgramDecodesOrFailsCleanly) {
  Assembler body;
  body.push({P("x"), P(2.0)}).op(ActionCode::SetVariable);
  Assembler a;
  // The program mixes nested bodies, strings, a constant pool and a try block, so that the cuts
  // fall inside many kinds of operand.
  a.constantPool({"one", "two"}).function2("f", 3, swf::PreloadThis, {{1, "p"}}, body).with(body);
  a.tryBlock(body, &body, &body).push({P::constant(1)}).op(ActionCode::Trace);
  auto bytes = a.program();
  // Runs from the empty block to the whole program. A cut may decode or raise ReadError; another
  // exception type would fail the test. What does decode must not report an offset beyond the cut.
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    try {
      auto block = decode(cut);
      for (const auto& instruction : block->instructions) EXPECT_LE(instruction.offset, size);
    } catch (const swf::ReadError&) {
    }
  }
}

TEST(ActionDecoder, NamesActions) {
  EXPECT_EQ(swf::actionName(ActionCode::DefineFunction2), "DefineFunction2");
  // A code without a name is shown as two hex digits.
  EXPECT_EQ(swf::actionName(static_cast<ActionCode>(0x5F)), "0x5F");
}
