/*
 * Assembles small AVM1 programs, runs them against a fake host and compares the traced lines with
 * the expected text. Function bodies are built in an Assembler of their own and embedded in the
 * main program, which pushes arguments last to first, then their count, then the callee. Within a
 * test the calls share one script state, so many expected lines depend on the calls before them.
 * The date and timer tests also set the host's clock by hand, and timers fire when the test calls
 * runTimers. The random test builds its own machine in order to choose the seed.
 */
#include <gtest/gtest.h>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

namespace {
// name = [elements...]
Assembler array(const std::string& name, std::initializer_list<P> elements) {
  // Returns the Assembler by value, so a test can go on appending to the program that defines the
  // array.
  Assembler a;
  // The name goes on first because SetVariable expects it below the value.
  a.push({P(name)});
  std::vector<P> reversed(elements.begin(), elements.end());
  // InitArray takes element 0 from the top of the stack, so pushing in reverse keeps the order in
  // which the elements are written.
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) a.push({*it});
  a.push({P(static_cast<int>(elements.size()))}).op(A::InitArray).op(A::SetVariable);
  return a;
}
}  // namespace

// Each step works on what the last one left. After push, pop, shift and unshift the array is
// 0,2,3,4; splice(1, 2, ...) returns 2,3 and leaves 0,x,y,z,4. slice and join do not change it,
// reverse does.
TEST(ArrayBuiltins, ListMethods) {
  Script run;
  Assembler a = array("a", {P(1), P(2), P(3)});
  a.callMethod("a", "push", {P(4), P(5)}).trace();
  a.callMethod("a", "pop", {}).trace();
  a.callMethod("a", "shift", {}).trace();
  a.callMethod("a", "unshift", {P(0)}).trace();
  a.getVar("a").trace();
  a.callMethod("a", "splice", {P(1), P(2), P("x"), P("y"), P("z")}).trace();
  a.getVar("a").trace();
  a.callMethod("a", "slice", {P(-2)}).trace();
  a.callMethod("a", "join", {P("-")}).trace();
  a.callMethod("a", "reverse", {}).trace();
  a.callMethod("a", "concat", {P(9), P(8)}).trace();
  // Still 5: concat returned a new array of seven elements and left this one alone.
  a.getMember("a", "length").trace();
  // Lowering length drops the elements beyond it, leaving 4,z.
  a.setMember("a", "length", P(2)).getVar("a").trace();
  // Writing index 4 of a two-element array raises its length to 5, and the gaps at 2 and 3 print
  // as undefined.
  a.setMember("a", "4", P("e")).getVar("a").trace();
  EXPECT_EQ(run(a.program()),
            "5\n5\n1\n4\n0,2,3,4\n2,3\n0,x,y,z,4\nz,4\n0-x-y-z-4\n4,z,y,x,0\n4,z,y,x,0,9,8\n5\n4,z\n"
            "4,z,undefined,undefined,e\n");
}

// A single number is a length, while two or more arguments are the elements, even if the first is
// a number. Calling Array without new builds an array too.
TEST(ArrayBuiltins, ArrayConstructor) {
  Script run;
  Assembler a;
  a.args({P(3)}).push({P("Array")}).op(A::NewObject).push({P("length")}).op(A::GetMember).trace();
  a.args({P(3), P("b")}).push({P("Array")}).op(A::NewObject).trace();
  a.args({P(1), P(2)}).push({P("Array")}).op(A::CallFunction).trace();
  EXPECT_EQ(run(a.program()), "3\n3,b\n1,2\n");
}

TEST(ArrayBuiltins, SortOptions) {
  Script run;
  Assembler a = array("a", {P(10), P(9), P("b"), P("B"), P(100)});
  // Without options numbers compare as text, so 100 comes before 9, and capitals come before small
  // letters.
  a.callMethod("a", "sort", {}).trace();
  // The constant is read from Array and carried in register 1, since its value is not known while
  // the program is being assembled.
  a.getMember("Array", "CASEINSENSITIVE").storeRegister(1).op(A::Pop);
  a.push({P::reg(1)}).push({P(1)}).getVar("a").push({P("sort")}).op(A::CallMethod).trace();
  Assembler b = array("n", {P(10), P(9), P(100), P(-1)});
  a.callMethod("n", "sort", {P(16)}).trace();
  a.callMethod("n", "sort", {P(16 | 2)}).trace();
  // At this point n is 100,10,9,-1 from the descending sort, so the ascending order is given by
  // the positions 3,2,1,0.
  a.callMethod("n", "sort", {P(16 | 8)}).trace();  // indices; the array stays
  a.getVar("n").trace();
  // Without the numeric option this is text order again, which puts 100 between 10 and 9.
  a.callMethod("n", "sort", {P(4)}).trace();  // unique: no duplicates, so it sorts
  Assembler program = b;
  // The code that defines n must run before the sorts in a, so b's bytes go in front and a's
  // program is appended to them.
  auto bytes = program.bytes();
  auto rest = a.program();
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  EXPECT_EQ(run(bytes), "10,100,9,B,b\n10,100,9,B,b\n-1,9,10,100\n100,10,9,-1\n3,2,1,0\n100,10,9,-1\n-1,10,100,9\n");
}

TEST(ArrayBuiltins, SortWithComparatorAndSortOn) {
  Script run;
  Assembler compare;
  // Returns y - x, which is positive when y is larger and so puts the larger value first: for 1
  // and 3 it gives 2, and 3 comes before 1.
  compare.getVar("y").getVar("x").op(A::Subtract).op(A::Return);
  Assembler a = array("a", {P(3), P(1), P(2)});
  a.push({P("byDescending")}).function("", {"x", "y"}, compare).op(A::SetVariable);
  a.getVar("byDescending").push({P(1)}).getVar("a").push({P("sort")}).op(A::CallMethod).trace();
  // records sorted by a field
  a.push({P("r")});
  // The last record pushed becomes element 0, so r starts as c, a, b with v = 1, 9, 2. That is
  // neither the name order nor the expected order by v, which is c, b, a.
  a.push({P("n"), P("b"), P("v"), P(2), P(2)}).op(A::InitObject);
  a.push({P("n"), P("a"), P("v"), P(9), P(2)}).op(A::InitObject);
  a.push({P("n"), P("c"), P("v"), P(1), P(2)}).op(A::InitObject);
  a.push({P(3)}).op(A::InitArray).op(A::SetVariable);
  // The result is dropped because sortOn reorders r itself, and the loop reads the names from
  // there.
  a.callMethod("r", "sortOn", {P("v"), P(16)}).op(A::Pop);
  for (int i = 0; i < 3; ++i) a.getVar("r").push({P(i)}).op(A::GetMember).push({P("n")}).op(A::GetMember).trace();
  EXPECT_EQ(run(a.program()), "3,2,1\nc\nb\na\n");
}

TEST(ArrayBuiltins, InconsistentComparatorIsHarmless) {
  Script run;
  Assembler compare;
  // Gives -1, 0 or 1 at random whatever x and y are, so the answers contradict each other. A sort
  // that relies on a consistent order could run out of bounds or never finish with such a
  // comparator.
  compare.call("random", {P(3)}).push({P(1)}).op(A::Subtract).op(A::Return);
  Assembler a;
  a.push({P("a")});
  for (int i = 0; i < 50; ++i) a.push({P(i)});
  a.push({P(50)}).op(A::InitArray).op(A::SetVariable);
  a.push({P("c")}).function("", {"x", "y"}, compare).op(A::SetVariable);
  // No particular order can be expected, so the test checks that sort returns an array that still
  // has 50 elements.
  a.getVar("c").push({P(1)}).getVar("a").push({P("sort")}).op(A::CallMethod).push({P("length")}).op(A::GetMember).trace();
  EXPECT_EQ(run(a.program()), "50\n");
}

TEST(StringBuiltins, Methods) {
  Script run;
  Assembler a;
  a.setVar("s", P("Hello, World"));
  a.callMethod("s", "charAt", {P(4)}).trace();
  a.callMethod("s", "charCodeAt", {P(0)}).trace();
  a.callMethod("s", "indexOf", {P("o")}).trace();
  a.callMethod("s", "indexOf", {P("o"), P(5)}).trace();
  a.callMethod("s", "lastIndexOf", {P("o")}).trace();
  // A negative start counts from the end: 12 - 5 = 7, and three characters from there are "Wor".
  a.callMethod("s", "substr", {P(-5), P(3)}).trace();
  // substring swaps its bounds when the first is larger, so (5, 0) reads as (0, 5).
  a.callMethod("s", "substring", {P(5), P(0)}).trace();
  // The negative end counts back from the length, 12 - 2 = 10, so this takes characters 7 to 9.
  a.callMethod("s", "slice", {P(7), P(-2)}).trace();
  a.callMethod("s", "toUpperCase", {}).trace();
  a.callMethod("s", "toLowerCase", {}).trace();
  a.callMethod("s", "split", {P(", ")}).trace();
  // An empty separator splits between all characters, giving 12 pieces.
  a.callMethod("s", "split", {P("")}).push({P("length")}).op(A::GetMember).trace();
  a.callMethod("s", "concat", {P("!"), P(1)}).trace();
  a.getMember("s", "length").trace();
  a.args({P(72), P(105)}).getVar("String").push({P("fromCharCode")}).op(A::CallMethod).trace();
  // Length counts characters, not the two bytes each of these letters takes in UTF-8, and upper
  // case works beyond ASCII.
  a.setVar("u", P("дом")).getMember("u", "length").trace().callMethod("u", "toUpperCase", {}).trace();
  a.args({P("x")}).push({P("String")}).op(A::NewObject).op(A::TypeOf).trace();
  EXPECT_EQ(run(a.program()), "o\n72\n4\n8\n8\nWor\nHello\nWor\nHELLO, WORLD\nhello, world\nHello,World\n12\n"
                              "Hello, World!1\n12\nHi\n3\nДОМ\nobject\n");
}

// A number is read as far as it makes sense and the rest is ignored: "42px" is 42. The leading 0
// makes "010" octal, 8. An exponent with no digits before it is NaN, and "1e400" overflows to
// infinity, so it is not finite.
TEST(GlobalFunctions, ParsingAndEscaping) {
  Script run;
  Assembler a;
  a.call("parseInt", {P("42px")}).trace();
  a.call("parseInt", {P("ff"), P(16)}).trace();
  a.call("parseInt", {P("0x1A")}).trace();
  a.call("parseInt", {P("010")}).trace();
  a.call("parseInt", {P("z")}).trace();
  a.call("parseFloat", {P(" 3.25abc")}).trace();
  a.call("parseFloat", {P("e3")}).trace();
  a.call("isNaN", {P("x")}).trace();
  a.call("isFinite", {P("1e400")}).trace();
  a.call("escape", {P("a b&c")}).trace();
  a.call("unescape", {P("a%20b%26c%u0444")}).trace();
  a.push({P(5.7)}).op(A::ToInteger).trace();
  EXPECT_EQ(run(a.program()), "42\n255\n26\n8\nNaN\n3.25\nNaN\ntrue\nfalse\na%20b%26c\na b&cф\n5\n");
}

TEST(GlobalFunctions, FunctionCallAndApply) {
  Script run;
  Assembler body;
  // Adds k of this, a and b from left to right. As these are strings, the joined text shows both
  // the order of the arguments and which object was this.
  body.getMember("this", "k").getVar("a").op(A::Add2).getVar("b").op(A::Add2).op(A::Return);
  Assembler a;
  a.function("f", {"a", "b"}, body);
  a.push({P("o"), P("k"), P("K"), P(1)}).op(A::InitObject).op(A::SetVariable);
  // The object for this counts as an argument of call, hence 3 for o, "1" and "2".
  a.push({P("2"), P("1")}).getVar("o").push({P(3)}).getVar("f").push({P("call")}).op(A::CallMethod).trace();
  // apply takes two arguments, the object and an array that is spread over a and b.
  a.push({P("y"), P("x"), P(2)}).op(A::InitArray).getVar("o").push({P(2)}).getVar("f").push({P("apply")}).op(A::CallMethod).trace();
  EXPECT_EQ(run(a.program()), "K12\nKxy\n");
}

TEST(MathBuiltins, FunctionsAndConstants) {
  Script run;
  Assembler a;
  a.callMethod("Math", "max", {P(3), P(7), P(-1)}).trace();
  a.callMethod("Math", "min", {}).trace();
  // A half rounds up toward positive infinity, so -2.5 gives -2, while floor gives -3.
  a.callMethod("Math", "round", {P(-2.5)}).trace();
  a.callMethod("Math", "floor", {P(-2.5)}).trace();
  a.callMethod("Math", "pow", {P(2), P(10)}).trace();
  a.callMethod("Math", "sqrt", {P(-1)}).trace();
  // Fractions are traced with 15 significant digits, for this value as for PI.
  a.callMethod("Math", "atan2", {P(1), P(1)}).trace();
  a.getMember("Math", "PI").trace();
  a.callMethod("Math", "abs", {P("-3")}).trace();
  EXPECT_EQ(run(a.program()), "7\nInfinity\n-2\n-3\n1024\nNaN\n0.785398163397448\n3.14159265358979\n3\n");
}

// Runs the same six calls on a new machine per seed. Equal seeds must repeat the whole sequence,
// which lets a run be reproduced, and another seed must change it.
TEST(MathBuiltins, RandomComesFromTheMachinesSeededGenerator) {
  auto sample = [](std::uint64_t seed) {
    FakeHost host;
    avm1::Machine machine(host, 7, {}, seed);
    Assembler a;
    for (int i = 0; i < 5; ++i) a.callMethod("Math", "random", {}).trace();
    // This result is the sixth line, index 5, and must be a whole number below 10.
    a.call("random", {P(10)}).trace();
    machine.runActions(a.program(), host.root());
    return host.traces;
  };
  auto first = sample(7), again = sample(7), other = sample(8);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  for (int i = 0; i < 5; ++i) {
    double value = std::stod(first[static_cast<std::size_t>(i)]);
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 1);
  }
  double integer = std::stod(first[5]);
  EXPECT_EQ(integer, std::floor(integer));
  EXPECT_LT(integer, 10);
}

TEST(DateBuiltins, LocalTimeFromTheHostClock) {
  Script run;
  run.host.utc = 1781516960123.0;  // 2026-06-15 09:49:20.123 UTC, a Monday
  // The offset is in minutes. It moves 09:49 UTC to 12:49 local time, and getTimezoneOffset
  // reports it with the opposite sign, -180.
  run.host.timezone = 180;          // three hours ahead of UTC
  Assembler a;
  a.push({P("d")}).args({}).push({P("Date")}).op(A::NewObject).op(A::SetVariable);
  for (const char* method : {"getFullYear", "getMonth", "getDate", "getDay", "getHours", "getMinutes", "getSeconds",
                             "getMilliseconds", "getUTCHours", "getTimezoneOffset"})
    a.callMethod("d", method, {}).trace();
  a.getVar("d").trace();
  // Months count from 0, so 13 is two past December and carries into February of the next year:
  // 2027 and month 1.
  a.callMethod("d", "setMonth", {P(13)}).op(A::Pop).callMethod("d", "getFullYear", {}).trace().callMethod("d", "getMonth", {}).trace();
  // Date.UTC reads its fields as UTC, so the host's three hours do not enter the result.
  a.args({P(2000), P(0), P(1)}).getVar("Date").push({P("UTC")}).op(A::CallMethod).trace();
  // The constructor reads its fields as local time, so hour 12 comes back as 9 in UTC. Day 29 of
  // month 1 exists because 2024 is a leap year.
  a.push({P("e")}).args({P(2024), P(1), P(29), P(12)}).push({P("Date")}).op(A::NewObject).op(A::SetVariable);
  a.callMethod("e", "getDate", {}).trace().callMethod("e", "getHours", {}).trace().callMethod("e", "getUTCHours", {}).trace();
  EXPECT_EQ(run(a.program()), "2026\n5\n15\n1\n12\n49\n20\n123\n9\n-180\nMon Jun 15 12:49:20 GMT+0300 2026\n2027\n1\n"
                              "946684800000\n29\n12\n9\n");
}

TEST(Timers, IntervalsAndTimeoutsRunThroughTheHostClock) {
  Script run;
  Assembler tick;
  tick.push({P("tick ")}).getVar("n").op(A::Add2).trace();
  Assembler once;
  once.traceValue("once");
  Assembler a;
  // The name id lies below the call so that SetVariable can store the returned timer number. The
  // extra argument "x" is handed to the function as n on each tick.
  a.push({P("id"), P("x")}).push({P(100)}).function("", {"n"}, tick).push({P(3), P("setInterval")}).op(A::CallFunction).op(A::SetVariable);
  a.push({P(50)}).function("", {}, once).push({P(2), P("setTimeout")}).op(A::CallFunction).op(A::Pop);
  run(a.program());
  run.host.traces.clear();
  // Moving the clock runs nothing by itself, so each step sets the time and then calls runTimers.
  // At 60 the 50 ms timeout is due and the interval is not.
  run.host.now = 60;
  run.machine.runTimers();
  run.host.now = 120;
  run.machine.runTimers();
  run.host.now = 130;
  run.machine.runTimers();
  // If the interval were restarted from its late run at 120, it would next be due at 220. The
  // second tick by 210 shows that turns are counted from when they were due.
  run.host.now = 210;
  run.machine.runTimers();
  EXPECT_EQ(run.host.traced(), "once\ntick x\ntick x\n");
  Assembler stop;
  // This is a second program on the same machine, so it can still read the id stored by the first.
  stop.getVar("id").push({P(1), P("clearInterval")}).op(A::CallFunction).op(A::Pop);
  run(stop.program());
  run.host.traces.clear();
  // Well past the next turn of the interval, so the empty output shows that clearing it worked,
  // and that the timeout did not repeat.
  run.host.now = 400;
  run.machine.runTimers();
  EXPECT_EQ(run.host.traced(), "");
}

TEST(GlobalObjects, KeyMouseStageSystem) {
  Script run;
  Assembler a;
  a.callMethod("Key", "isDown", {P(37)}).trace();
  a.getMember("Key", "LEFT").trace();
  a.callMethod("Mouse", "hide", {}).trace();
  a.getMember("Stage", "width").trace().getMember("Stage", "height").trace();
  // The screen width reported here is the same 550 as the stage width.
  a.getMember("System", "capabilities").push({P("screenResolutionX")}).op(A::GetMember).trace();
  EXPECT_EQ(run(a.program()), "false\n37\nundefined\n550\n400\n550\n");
}

TEST(GlobalObjects, PropertyFlags) {
  Script run;
  Assembler a;
  a.push({P("o"), P("a"), P(1), P("b"), P(2), P(2)}).op(A::InitObject).op(A::SetVariable);
  // ASSetPropFlags(o, "a", 7): a is hidden, fixed and read-only
  a.push({P(7), P("a")}).getVar("o").push({P(3), P("ASSetPropFlags")}).op(A::CallFunction).op(A::Pop);
  // The write is dropped without stopping the script, and a still reads 1.
  a.setMember("o", "a", P(99)).getMember("o", "a").trace();
  a.getVar("o").push({P("a")}).op(A::Delete).trace();
  // Hiding a property takes it out of enumeration but not off the object, so this is false while
  // hasOwnProperty is true.
  a.callMethod("o", "isPropertyEnumerable", {P("a")}).trace();
  a.callMethod("o", "hasOwnProperty", {P("a")}).trace();
  EXPECT_EQ(run(a.program()), "1\nfalse\nfalse\ntrue\n");
}
