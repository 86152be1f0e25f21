// The library classes: parseInt's forms, Math's argument rule, AsBroadcaster, natives by
// number, Stage, System, ExternalInterface's XML helpers and the string natives' integers.
#include <gtest/gtest.h>

#include <vector>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

namespace {

// One row of a call table. The arguments are listed in source order, and the expected text is what
// trace prints for the returned value.
struct CallCase {
  std::vector<P> arguments;
  const char* expected;
};

// Traces name(arguments...) for each case, one line each.
std::string traceCalls(Script& run, const std::string& name, const std::vector<CallCase>& cases) {
  // All cases go into one program, so they run in order in the same Script, and a wrong value
  // shows up in one comparison of the whole output.
  Assembler a;
  for (const CallCase& c : cases) {
    // A call takes its first argument from the top of the stack, so the arguments are pushed last
    // to first, followed by their count and the function name. In source order, parseInt("0x1f",
    // 16) would arrive as parseInt(16, "0x1f").
    for (auto it = c.arguments.rbegin(); it != c.arguments.rend(); ++it) a.push({*it});
    a.push({P(static_cast<int>(c.arguments.size()))}).push({P(name)}).op(A::CallFunction).trace();
  }
  return run(a.program());
}

// Joins the expected values in case order with a newline after each, the form in which run returns
// traced output, so the result compares directly with traceCalls.
std::string expectedLines(const std::vector<CallCase>& cases) {
  std::string text;
  for (const CallCase& c : cases) text += std::string(c.expected) + "\n";
  return text;
}

}  // namespace

TEST(LibraryBuiltins, ParseIntReadsPrefixesSignsAndRadixes) {
  // Without arguments the result is undefined, while a radix that is given must lie in 2 to 36,
  // and an explicit undefined fails that. A fractional radix is cut: 3.8 becomes 3, and "11" is
  // 1*3+1 = 4. In radix 36, x is the digit 33, so " 0x100" gives 33*46656 + 1296 = 1540944.
  // Leading white space also turns off the octal reading: "-0100" is -64, but "  -077" is -77, and
  // a trailing space does the same to "077 ".
  const std::vector<CallCase> cases = {
      {{}, "undefined"},
      {{P("100"), P::undefined()}, "NaN"},
      {{P("100"), P(1)}, "NaN"},
      {{P("100"), P(37)}, "NaN"},
      {{P("11"), P(3.8)}, "4"},
      {{P("0x1f")}, "31"},
      {{P("0x100"), P(36)}, "1296"},      // the prefix is dropped even for radix 36
      {{P(" 0x100"), P(36)}, "1540944"},  // after white space it is digits
      {{P("-0x100")}, "NaN"},
      {{P("-0x100"), P(36)}, "1540944"},
      {{P("0x-100")}, "-256"},
      {{P("0x -100")}, "-256"},
      {{P("-0100")}, "-64"},   // wholly octal digits
      {{P("-0100z")}, "-100"}, // otherwise decimal
      {{P("077 ")}, "77"},
      {{P("  -077")}, "-77"},
      {{P("12aaa")}, "12"},
      {{P("")}, "NaN"},
  };
  Script run;
  EXPECT_EQ(traceCalls(run, "parseInt", cases), expectedLines(cases));
}

// Covers extra, missing and object arguments. min(3, 2, 1) is 2 because the 1 is never looked at.
// With one argument max gives NaN, and with none min and max give Infinity and -Infinity.
// pow(true) is 1, since true converts to 1 and a base of 1 gives 1 even with no exponent.
TEST(LibraryBuiltins, MathFunctionsUseTheirFirstTwoArguments) {
  Script run;
  Assembler a;
  a.args({P(3), P(2), P(1)}).getVar("Math").push({P("min")}).op(A::CallMethod).trace();
  a.args({P(1), P(2), P(3)}).getVar("Math").push({P("max")}).op(A::CallMethod).trace();
  a.args({P(5)}).getVar("Math").push({P("max")}).op(A::CallMethod).trace();
  a.args({}).getVar("Math").push({P("min")}).op(A::CallMethod).trace();
  a.args({}).getVar("Math").push({P("max")}).op(A::CallMethod).trace();
  a.args({P(true)}).getVar("Math").push({P("pow")}).op(A::CallMethod).trace();
  a.args({P(2)}).getVar("Math").push({P("atan2")}).op(A::CallMethod).trace();
  // A counting valueOf shows which arguments are converted.
  Assembler count;
  // The new count is kept in register 0 because SetVariable uses up its copy on the stack and the
  // function still has to return a number. Storing to a register leaves the value on the stack,
  // hence the Pop.
  count.getVar("n").push({P(1)}).op(A::Add2).storeRegister(0).op(A::Pop);
  count.push({P("n"), P::reg(0)}).op(A::SetVariable).push({P::reg(0)}).op(A::Return);
  // The counter must exist as a number before o is converted, because valueOf adds to it.
  a.setVar("n", P(0));
  a.push({P("o")}).push({P(0)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("o").push({P("valueOf")}).function("", {}, count).op(A::SetMember);
  // abs needs one number and gets three objects, yet n ends at 2: the first two arguments are
  // converted and the third is not.
  a.getVar("o").getVar("o").getVar("o").push({P(3)}).getVar("Math").push({P("abs")}).op(A::CallMethod).op(A::Pop);
  a.traceVar("n");
  EXPECT_EQ(run(a.program()), "2\n2\nNaN\nInfinity\n-Infinity\n1\nNaN\n2\n");
}

// Looks natives up by a group and a number. Number 17 of group 200 behaves as pow, so f(2, 10) is
// 1024. An unknown number in that group still gives something callable that returns NaN, whereas
// the unknown group 9999 gives undefined.
TEST(LibraryBuiltins, NativesByNumberAndSetNative) {
  Script run;
  Assembler a;
  a.push({P("f")}).call("ASnative", {P(200), P(17)}).op(A::SetVariable);
  a.args({P(2), P(10)}).push({P("f")}).op(A::CallFunction).trace();
  a.push({P("g")}).call("ASnative", {P(200), P(999)}).op(A::SetVariable);
  a.args({P(4)}).push({P("g")}).op(A::CallFunction).trace();
  a.call("ASnative", {P(9999), P(0)}).op(A::TypeOf).trace();
  // o starts empty. The call below reads ASSetNative(o, 200, ",b,9late", 0) in source order, the
  // last 0 being the number at which counting starts.
  a.push({P("o")}).push({P(0)}).op(A::InitObject).op(A::SetVariable);
  // Empty names use up numbers: ",b" puts number 1 (min) on b.
  a.push({P(0), P(",b,9late"), P(200)}).getVar("o").push({P(4), P("ASSetNative")}).op(A::CallFunction).op(A::Pop);
  a.callMethod("o", "b", {P(7), P(3)}).trace();
  a.getMember("o", "late").op(A::TypeOf).trace();  // named for a later version
  EXPECT_EQ(run(a.program()), "1024\nNaN\nundefined\n3\nundefined\n");
}

// Follows one listener through being added twice, called, and removed twice. The arguments that
// are variables are pushed by hand with their count, in the order value, count, object, method
// name.
TEST(LibraryBuiltins, BroadcasterKeepsOneEntryPerListenerAndCallsThem) {
  Script run;
  Assembler a;
  a.push({P("b")}).push({P(0)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("b").push({P(1)}).getVar("AsBroadcaster").push({P("initialize")}).op(A::CallMethod).op(A::Pop);
  // The handler's x is the first value after the message name, so broadcasting ("onPing", 42)
  // prints "heard: 42".
  Assembler heard;
  heard.push({P("heard: ")}).getVar("x").op(A::Add2).op(A::Trace);
  a.push({P("l")}).push({P(0)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("l").push({P("onPing")}).function("", {"x"}, heard).op(A::SetMember);
  a.push({P("l")}).op(A::GetVariable).push({P(1)}).getVar("b").push({P("addListener")}).op(A::CallMethod).trace();
  // Adding the same object again must not grow the list: the length traced next is 1, and one
  // broadcast prints one "heard" line.
  a.push({P("l")}).op(A::GetVariable).push({P(1)}).getVar("b").push({P("addListener")}).op(A::CallMethod).op(A::Pop);
  a.getMember("b", "_listeners").push({P("length")}).op(A::GetMember).trace();
  a.callMethod("b", "broadcastMessage", {P("onPing"), P(42)}).trace();
  // With no message name there is nothing to send, and the result is undefined instead of true.
  a.callMethod("b", "broadcastMessage", {}).trace();
  a.push({P("l")}).op(A::GetVariable).push({P(1)}).getVar("b").push({P("removeListener")}).op(A::CallMethod).trace();
  // The listener is already gone, so this second removal returns false where the first returned
  // true.
  a.push({P("l")}).op(A::GetVariable).push({P(1)}).getVar("b").push({P("removeListener")}).op(A::CallMethod).trace();
  // Mouse has a listener list of its own without any initialize call in the script, and it is
  // empty here.
  a.getMember("Mouse", "_listeners").push({P("length")}).op(A::GetMember).trace();
  EXPECT_EQ(run(a.program()), "true\n1\nheard: 42\ntrue\nundefined\ntrue\nfalse\n0\n");
}

// Align is read as a set of letters: case, repeats and order are dropped, other characters are
// ignored, and the result is written in the order L, T, R, B. The boolean true is first turned
// into "true", whose t and r give "TR". An unknown scaleMode reads back as showAll.
TEST(LibraryBuiltins, StageAlignAndScaleModeReadBackCanonically) {
  struct Case {
    const char* property;
    P written;
    const char* readBack;
  };
  const Case cases[] = {
      {"align", P("TL"), "LT"},          {"align", P("rb"), "RB"},     {"align", P("xyz"), ""},
      {"align", P("TllLBbbtRr"), "LTRB"}, {"align", P(true), "TR"},    {"scaleMode", P("EXACTFIT"), "exactFit"},
      {"scaleMode", P("noborder"), "noBorder"}, {"scaleMode", P("bogus"), "showAll"},
      {"scaleMode", P("noScale"), "noScale"},
  };
  // Each case gets a new Script, so a value set by an earlier case cannot show through when a
  // later one is ignored.
  for (const Case& c : cases) {
    Script run;
    Assembler a;
    a.setMember("Stage", c.property, c.written).getMember("Stage", c.property).trace();
    EXPECT_EQ(run(a.program()), std::string(c.readBack) + "\n") << c.property;
  }
}

// Scripts may read the version from either place, so both must give the same text.
TEST(LibraryBuiltins, VersionTextIsTheSameEverywhere) {
  Script run;
  Assembler a;
  a.call("getVersion", {}).trace();
  a.getVar("System").push({P("capabilities")}).op(A::GetMember).push({P("version")}).op(A::GetMember).trace();
  a.getVar("System").push({P("security")}).op(A::GetMember).push({P("sandboxType")}).op(A::GetMember).trace();
  EXPECT_EQ(run(a.program()), "WIN 32,0,0,0\nWIN 32,0,0,0\nlocalWithFile\n");
}

// The interface reports itself unavailable, but its XML helpers still work on plain script values.
TEST(LibraryBuiltins, ExternalInterfaceIsUnavailableButWritesXml) {
  Script run(8);
  Assembler a;
  // Leaves the ExternalInterface object on top of the stack. Arguments and their count must
  // already be pushed when this is called, because CallMethod expects them below the object.
  auto external = [&a]() -> Assembler& {
    return a.getVar("flash").push({P("external")}).op(A::GetMember).push({P("ExternalInterface")}).op(A::GetMember);
  };
  external().push({P("available")}).op(A::GetMember).trace();
  a.args({P("<a & 'b'>")});
  external().push({P("_escapeXML")}).op(A::CallMethod).trace();
  // The last value pushed becomes element 0, so x is [3, "s", null, true], the order seen in the
  // XML.
  a.push({P("x")}).push({P(true), P::null(), P("s"), P(3), P(4)}).op(A::InitArray).op(A::SetVariable);
  a.getVar("x").push({P(1)});
  external().push({P("_toXML")}).op(A::CallMethod).trace();
  a.push({P("k"), P(2.5), P(1)}).op(A::InitObject).push({P(1)});
  external().push({P("_toXML")}).op(A::CallMethod).trace();
  // _argumentsToXML leaves out element 0, so the 3 that _toXML wrote for the same array is missing
  // from this output.
  a.getVar("x").push({P(1)});
  external().push({P("_argumentsToXML")}).op(A::CallMethod).trace();
  EXPECT_EQ(run(a.program()),
            "false\n&lt;a &amp; &apos;b&apos;&gt;\n"
            "<array><property id=\"0\"><number>3</number></property><property id=\"1\"><string>s</string>"
            "</property><property id=\"2\"><null/></property><property id=\"3\"><true/></property></array>\n"
            "<object><property id=\"k\"><number>2.5</number></property></object>\n"
            "<arguments><string>s</string><null/><true/></arguments>\n");
}

// Numbers wrap to 32 bits: 4294967297 is 2^32 + 1 and becomes index 1, the E. In substr,
// 4294967296 becomes 0 and -4294967294 becomes 2, giving "HE". Starting at 100, past the ten
// characters, even an empty search string is not found. A zero character code ends the text, so
// the 82 after it does not appear.
TEST(LibraryBuiltins, StringNativesTakeIntegerArguments) {
  Script run;
  Assembler a;
  a.setVar("s", P("HELLOhello"));
  a.callMethod("s", "charAt", {P(4294967297.0)}).trace();
  a.callMethod("s", "substr", {P(4294967296.0), P(-4294967294.0)}).trace();
  a.callMethod("s", "substring", {}).trace();
  a.callMethod("s", "indexOf", {}).trace();
  a.callMethod("s", "indexOf", {P(""), P(100)}).trace();
  a.args({P(80), P(0), P(82)}).getVar("String").push({P("fromCharCode")}).op(A::CallMethod).trace();
  EXPECT_EQ(run(a.program()), "E\nHE\nundefined\nundefined\n-1\nP\n");
}

// The array starts as 3,2,1. A boolean is not accepted as an option and gives undefined instead of
// an array. In the numeric sort, "x" has no number and goes after 1 and 4.
TEST(LibraryBuiltins, SortArgumentForms) {
  Script run;
  Assembler a;
  a.push({P("a")}).push({P(1), P(3), P(2), P(3)}).op(A::InitArray).op(A::SetVariable);
  a.callMethod("a", "sort", {P(true)}).trace();
  a.callMethod("a", "sort", {P(2), P(16)}).trace();          // the second number wins
  a.callMethod("a", "sort", {P(2), P::undefined()}).trace();  // undefined leaves the first
  a.push({P("n")}).push({P(1), P(4), P("x"), P(3)}).op(A::InitArray).op(A::SetVariable);
  a.callMethod("n", "sort", {P(16)}).trace();
  EXPECT_EQ(run(a.program()), "undefined\n1,2,3\n3,2,1\n1,4,x\n");
}

// Runs one set of records through the forms the options can take. By default fields compare as
// text, so "BAR" precedes "bar", and b decides between the two foo records.
TEST(LibraryBuiltins, SortOnOptionsPerFieldAndPrimitiveKeys) {
  struct Case {
    std::vector<P> options;  // pushed as the second argument; empty: none
    // True passes the options as an array, false passes the first one as a plain number.
    bool optionList;
    const char* expected;
  };
  // Records (n, b): (foo,1) (bar,3) (BAR,22) (foo,2), sorted on ["n", "b"].
  const Case cases[] = {
      {{}, false, "BAR 22,bar 3,foo 1,foo 2"},
      {{P(1), P(16)}, true, "bar 3,BAR 22,foo 1,foo 2"},  // per field: case-insensitive, numeric
      {{P(2)}, true, "BAR 22,bar 3,foo 1,foo 2"},         // a list of the wrong length is ignored
      {{P(2)}, false, "foo 2,foo 1,bar 3,BAR 22"},        // one number for all fields
  };
  for (const Case& c : cases) {
    Script run;
    Assembler a;
    a.push({P("r")});
    const std::pair<const char*, int> records[] = {{"foo", 1}, {"bar", 3}, {"BAR", 22}, {"foo", 2}};
    // The records are pushed last to first so that the array holds them in the order listed above.
    for (auto it = std::rbegin(records); it != std::rend(records); ++it)
      a.push({P("n"), P(it->first), P("b"), P(it->second), P(2)}).op(A::InitObject);
    a.push({P(4)}).op(A::InitArray).op(A::SetVariable);
    if (!c.options.empty()) {
      if (c.optionList) {
        for (auto it = c.options.rbegin(); it != c.options.rend(); ++it) a.push({*it});
        a.push({P(static_cast<int>(c.options.size()))}).op(A::InitArray);
      } else {
        a.push({c.options[0]});
      }
    }
    // The options went on the stack first because they are the second argument. This field list is
    // also reversed and reads ["n", "b"].
    a.push({P("b"), P("n"), P(2)}).op(A::InitArray);
    a.push({P(c.options.empty() ? 1 : 2)}).getVar("r").push({P("sortOn")}).op(A::CallMethod).op(A::Pop);
    // Prints "n b" of each record.
    for (int i = 0; i < 4; ++i) {
      a.getVar("r").push({P(i)}).op(A::GetMember).push({P("n")}).op(A::GetMember).push({P(" ")}).op(A::Add2);
      a.getVar("r").push({P(i)}).op(A::GetMember).push({P("b")}).op(A::GetMember).op(A::Add2);
      // The text built so far lies under the new record. The swaps bring it up to take the comma
      // and put it back below, so "BAR 22" and "bar 3" join as "BAR 22,bar 3".
      if (i > 0) a.op(A::StackSwap).push({P(",")}).op(A::Add2).op(A::StackSwap).op(A::Add2);
    }
    a.trace();
    EXPECT_EQ(run(a.program()), std::string(c.expected) + "\n");
  }
  // Primitive elements are their own keys.
  Script run;
  Assembler a;
  // The array starts as a,c,b. Each string has length 1, so sorting by that field would find
  // nothing but ties, and the order a,b,c shows that the strings themselves are compared.
  a.push({P("s")}).push({P("b"), P("c"), P("a"), P(3)}).op(A::InitArray).op(A::SetVariable);
  a.callMethod("s", "sortOn", {P("length"), P(16)}).trace();
  EXPECT_EQ(run(a.program()), "a,b,c\n");
}

// Checks the defaults of a new menu, then that a copy carries over its changed state.
TEST(LibraryBuiltins, ContextMenuIsBuiltAndCopied) {
  Script run;
  Assembler a;
  a.push({P("m")}).push({P(0), P("ContextMenu")}).op(A::NewObject).op(A::SetVariable);
  a.getMember("m", "builtInItems").push({P("zoom")}).op(A::GetMember).trace();
  a.callMethod("m", "hideBuiltInItems", {}).op(A::Pop);
  a.getMember("m", "builtInItems").push({P("zoom")}).op(A::GetMember).trace();
  a.push({P("i")}).push({P("Hi"), P(1), P("ContextMenuItem")}).op(A::NewObject).op(A::SetVariable);
  // The item is pushed with its count before customItems is fetched, so that the array's push
  // method finds it as its one argument.
  a.getVar("i").push({P(1)}).getMember("m", "customItems").push({P("push")}).op(A::CallMethod).op(A::Pop);
  // The copy is made after the items were hidden and the custom item added, so its values can be
  // told from a new menu's: zoom is false and customItems has an entry. The item's enabled is true
  // although the script never set it.
  a.push({P("c")}).callMethod("m", "copy", {}).op(A::SetVariable);
  a.getMember("c", "builtInItems").push({P("zoom")}).op(A::GetMember).trace();
  a.getMember("c", "customItems").push({P("0")}).op(A::GetMember).push({P("caption")}).op(A::GetMember).trace();
  a.getMember("c", "customItems").push({P("0")}).op(A::GetMember).push({P("enabled")}).op(A::GetMember).trace();
  EXPECT_EQ(run(a.program()), "true\nfalse\nfalse\nHi\ntrue\n");
}
