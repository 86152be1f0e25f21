// Conversions by the movie's version, accessors and watchers.
#include <gtest/gtest.h>

#include <cmath>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

// In the rows for versions 6 to 8 the whole text must be a number: "010" is octal and gives 8,
// "08" cannot be octal and gives 8 as a decimal, and trailing letters give NaN. Version 4 reads
// the longest numeric start instead, so " 2.5e1x" gives 25 and "0x96" stops at the x and gives 0.
TEST(ScriptNumbers, TextReadsByVersion) {
  const double nan = std::nan("");
  struct Case {
    const char* text;
    int version;
    double number;
  } cases[] = {
      {"010", 6, 8},      {"-010", 7, -8},      {"08", 6, 8},
      {"0x10", 6, 16},    {"Infinity", 6, nan}, {"-Infinity", 8, nan},
      {"150a", 6, nan},   {"", 6, nan},         {"150a", 4, 150},
      {"0x96", 4, 0},     {"010", 4, 10},       {"ab", 4, 0},
      {" 2.5e1x", 4, 25}, {"", 4, 0},
  };
  for (const Case& c : cases) {
    double result = avm1::scriptStringToNumber(c.text, c.version);
    // NaN equals nothing, itself included, so an expected NaN needs a test of its own.
    if (std::isnan(c.number))
      EXPECT_TRUE(std::isnan(result)) << c.text << " v" << c.version;
    else
      EXPECT_EQ(result, c.number) << c.text << " v" << c.version;
  }
}

// The same trace of true prints 1 in the script's own code and true inside f, where 4 / 0 also
// gives Infinity. The body is assembled first but runs only at the call, so its two lines come
// last.
TEST(ScriptConversions, BooleansPrintAsNumbersInVersion4ButNotInItsFunctions) {
  Script run(4);
  Assembler body;
  body.push({P(true)}).trace().push({P(4), P(0)}).op(A::Divide).trace();
  Assembler a;
  a.push({P(true)}).trace().push({P(1), P(1)}).op(A::Equals).trace();
  a.function("f", {}, body).call("f", {}).op(A::Pop);
  EXPECT_EQ(run(a.program()), "1\n1\ntrue\nInfinity\n");
}

TEST(ScriptConversions, ObjectsAddAndCompareByValueOf) {
  Script run(8);
  Assembler a;
  // InitObject takes the pair count from the top, here 0, and leaves the object above the name o,
  // which is the order SetVariable needs.
  a.push({P("o"), P(0)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("o").push({P(1)}).op(A::Add2).trace();    // valueOf gives the object: NaN
  a.getVar("o").push({P("x")}).op(A::Add2).trace();  // text wins: the object's toString
  a.getVar("o").push({P(0)}).op(A::Less2).trace();   // an object orders with nothing
  a.getVar("o").push({P::null()}).op(A::Equals2).trace();
  a.getVar("_global").push({P::null()}).op(A::Equals2).trace();  // no valueOf: undefined
  EXPECT_EQ(run(a.program()), "NaN\n[object Object]x\nfalse\nfalse\ntrue\n");
}

// The object's own toString returns the number 4, which is not text, so joining the object to text
// gives the type's name and not 4.
TEST(ScriptConversions, ToStringThatGivesNoTextNamesTheType) {
  Script run(7);
  Assembler give4;
  give4.push({P(4)}).op(A::Return);
  Assembler a;
  a.push({P("o"), P(0)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("o").push({P("toString")}).function("", {}, give4).op(A::SetMember);
  a.push({P(""), P("o")}).op(A::GetVariable).op(A::Add2).trace();
  // StrictEquals holds for NaN read twice from the variable, although a plain comparison of two
  // NaN values in C++ would not.
  a.push({P("NaN")})
      .op(A::GetVariable)
      .push({P("NaN")})
      .op(A::GetVariable)
      .op(A::StrictEquals)
      .trace();
  EXPECT_EQ(run(a.program()), "[type Object]\ntrue\n");
}

// Assigning b over a calls the watcher with both: it traces ab, and its return value b! is what
// the member holds afterwards. After unwatch, c is stored unchanged.
TEST(Watchers, SeeOldAndNewValuesAndChooseWhatIsStored) {
  for (int version : {6, 7}) {
    Script run(version);
    Assembler watcher;  // traces old and new, stores new + "!" after assigning once more itself
    watcher.getVar("old").getVar("new").op(A::Add2).trace();
    // In version 6 this assignment does not call the watcher again, and the value returned
    // afterwards replaces inner.
    watcher.setMember("o", "p", P("inner"));
    watcher.getVar("new").push({P("!")}).op(A::Add2).op(A::Return);
    Assembler a;
    a.push({P("o"), P("p"), P("a"), P(1)}).op(A::InitObject).op(A::SetVariable);
    // Arguments are pushed last first, so with the count 2 on top this becomes watch("p",
    // watcher).
    a.push({P(0)}).function("", {"name", "old", "new"}, watcher).push({P("p"), P(2)});
    a.getVar("o").push({P("watch")}).op(A::CallMethod).trace();
    a.setMember("o", "p", P("b")).getMember("o", "p").trace();
    a.callMethod("o", "unwatch", {P("p")}).trace();
    a.setMember("o", "p", P("c")).getMember("o", "p").trace();
    // Deeper calls add more lines in version 7, so only the first 14 characters are compared
    // there: five for true and its newline, three for ab and its newline, six for ainner.
    std::string out = run(a.program());
    // From version 7 the watcher's own assignment calls it again (until the nesting limit).
    if (version == 6)
      EXPECT_EQ(out, "true\nab\nb!\ntrue\nc\n");
    else
      EXPECT_EQ(out.substr(0, 14), "true\nab\nainner") << out;
    EXPECT_TRUE(run.completed);
  }
}

// Reading o.p calls the getter, which reads o.p again. Each call adds one to count before it goes
// deeper, so 65 is the number of calls until the limit. There the read gives the 5 that o.p held
// before addProperty, and the waiting calls hand it back.
TEST(Accessors, SelfReferenceEndsAtTheNestingLimitWithThePlainValue) {
  Script run(7);
  Assembler getter;
  getter.push({P("count")}).getVar("count").op(A::Increment).op(A::SetVariable);
  getter.getMember("o", "p").op(A::Return);
  Assembler a;
  a.setVar("count", P(0));
  a.push({P("o"), P("p"), P(5), P(1)}).op(A::InitObject).op(A::SetVariable);
  // In argument order this is addProperty("p", getter, null), with null for the absent setter.
  a.push({P::null()}).function("", {}, getter).push({P("p"), P(3)});
  a.getVar("o").push({P("addProperty")}).op(A::CallMethod).trace();
  a.getMember("o", "p").trace().traceVar("count");
  EXPECT_EQ(run(a.program()), "true\n5\n65\n");
}

TEST(Accessors, AddPropertyNeedsAGetterAndASetterOrNull) {
  Script run(8);
  Assembler getter;
  getter.push({P(1)}).op(A::Return);
  Assembler a;
  a.push({P("o"), P(0)}).op(A::InitObject).op(A::SetVariable);
  a.function("g", {}, getter);
  // Two arguments are refused with false, even though the getter is a real function; the call
  // below adds null as the third and succeeds.
  a.getVar("g").push({P("p"), P(2)}).getVar("o").push({P("addProperty")}).op(A::CallMethod).trace();
  a.push({P::null()})
      .getVar("g")
      .push({P("p"), P(3)})
      .getVar("o")
      .push({P("addProperty")})
      .op(A::CallMethod)
      .trace();
  a.getMember("o", "p").trace();
  EXPECT_EQ(run(a.program()), "false\ntrue\n1\n");
}

// A hidden member reads as undefined, but w is seen once it is assigned. A visible member takes w
// too, unless its bits include 4, which blocks the write: the row with 7 expects v both times.
TEST(PropertyFlags, VersionBitsHideMembersFromOtherVersions) {
  struct Case {
    int bits;
    int version;
    bool hidden;
  } cases[] = {
      {0x80, 5, true},    {0x80, 6, false},  {0x100, 5, false}, {0x100, 6, true},
      {0x100, 8, false},  {0x400, 6, true},  {0x400, 8, false}, {0x2000, 8, true},
      {0x2000, 9, false}, {0x4000, 9, true}, {0x1000, 6, true}, {0x1000, 8, false},
      {7, 5, false},
  };
  for (const Case& c : cases) {
    Script run(c.version);
    Assembler a;
    a.push({P("o"), P("p"), P("v"), P(1)}).op(A::InitObject).op(A::SetVariable);
    // In argument order the call is ASSetPropFlags(o, "p", bits, 0).
    a.push({P(0), P(c.bits), P("p")})
        .getVar("o")
        .push({P(4), P("ASSetPropFlags")})
        .op(A::CallFunction)
        .op(A::Pop);
    a.getMember("o", "p").trace();
    a.setMember("o", "p", P("w")).getMember("o", "p").trace();  // an assignment makes it anew
    std::string expected = c.hidden ? "undefined\nw\n" : (c.bits & 4 ? "v\nv\n" : "v\nw\n");
    EXPECT_EQ(run(a.program()), expected) << c.bits << " v" << c.version;
  }
}

// Register numbers past a function's own count reach the running script's registers.
TEST(Registers, PastAFunctionsCountReachTheScriptsRegisters) {
  Script run(8);
  Assembler body;  // two registers of its own: r0 and r1
  // The first read finds f's own r1, which is not set yet; the second reaches the script's r3 and
  // finds 3.
  body.push({P::reg(1)}).trace().push({P::reg(3)}).trace();
  // storeRegister leaves the 9 on the stack, so one push serves both stores and Pop clears it.
  // Afterwards the script still has 1 in its r1 but 9 in r3.
  body.push({P(9)}).storeRegister(1).storeRegister(3).op(A::Pop);
  Assembler a;
  a.push({P(1)}).storeRegister(1).op(A::Pop).push({P(3)}).storeRegister(3).op(A::Pop);
  a.function2("f", 2, 0, {}, body).call("f", {}).op(A::Pop);
  a.push({P::reg(1)}).trace().push({P::reg(3)}).trace();
  EXPECT_EQ(run(a.program()), "undefined\n3\n1\n9\n");
}

// The preload puts the new object in r1, so typeof gives object there, while looking up the name
// this still finds the timeline.
TEST(Registers, ThisByNameInAFunctionThatPreloadsItIsTheTimeline) {
  Script run(6);
  Assembler body;
  body.push({P::reg(1)}).op(A::TypeOf).trace();
  body.getVar("this").op(A::TypeOf).trace();
  Assembler a;
  a.function2("f", 2, swf::PreloadThis, {}, body);
  // NewObject calls f as a constructor, which gives it a this that differs from the timeline.
  a.push({P(0), P("f")}).op(A::NewObject).op(A::Pop);
  EXPECT_EQ(run(a.program()), "object\nmovieclip\n");
}

// Dot and colon paths must both reach into o. Reading b afterwards shows that only the member went
// and not the whole object.
TEST(Variables, DeleteByPathRemovesTheMember) {
  for (const char* path : {"o.a", "o:a"}) {
    Script run(6);
    Assembler a;
    a.push({P("o"), P("a"), P(1), P("b"), P(2), P(2)}).op(A::InitObject).op(A::SetVariable);
    a.push({P(path)}).op(A::Delete2).trace();
    a.getMember("o", "a").op(A::TypeOf).trace().getMember("o", "b").trace();
    EXPECT_EQ(run(a.program()), "true\nundefined\n2\n") << path;
  }
}
