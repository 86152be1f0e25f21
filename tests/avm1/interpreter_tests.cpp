/*
 * Feeds assembled programs to the machine and checks the language itself: operators, variables,
 * functions, classes, exceptions and the limits that stop a runaway script. Most tests compare the
 * traced text, one line per trace. The limit tests also look at completed and at the error text,
 * then may run another program on the same machine to show that it still works. Comparisons of
 * error text search for one word, so the rest of a message may change freely.
 */
#include <gtest/gtest.h>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

TEST(Interpreter, ArithmeticAndOperandOrder) {
  Script run;
  Assembler a;
  // The value pushed first is the left operand, so this is 10 - 4 and not 4 - 10. The same holds
  // for the division, shifts and comparisons below.
  a.push({P(10), P(4)}).op(A::Subtract).trace();
  a.push({P(10), P(4)}).op(A::Divide).trace();
  a.push({P(10), P(4)}).op(A::Modulo).trace();
  a.push({P(3), P(4)}).op(A::Less2).trace();
  a.push({P(3), P(4)}).op(A::Greater).trace();
  a.push({P("2"), P(3)}).op(A::Add2).trace();           // text wins: "23"
  a.push({P(2), P(3)}).op(A::Add2).trace();
  a.push({P("2"), P(3)}).op(A::Add).trace();            // the old Add is numeric
  a.push({P(1), P(5)}).op(A::BitLShift).trace();
  a.push({P(-16), P(2)}).op(A::BitRShift).trace();
  // Treats -1 as 32 set bits; shifting in zeros from the left by 28 leaves four of them, which is
  // 15. The signed shift above keeps the sign instead.
  a.push({P(-1), P(28)}).op(A::BitURShift).trace();
  a.push({P(6), P(3)}).op(A::BitXor).trace();
  // Cuts toward zero: -2.7 gives -2, where rounding down would give -3.
  a.push({P(-2.7)}).op(A::ToInteger).trace();
  a.push({P("abc"), P(1)}).op(A::Less2).trace();        // NaN involved: undefined
  EXPECT_EQ(run(a.program()), "6\n2.5\n2\ntrue\nfalse\n23\n5\n5\n32\n-4\n15\n5\n-2\nundefined\n");
}

TEST(Interpreter, OldStringActions) {
  Script run(4);
  Assembler a;
  // Positions count from 1: three characters from the second one of "abcdef" are "bcd".
  a.push({P("abcdef"), P(2), P(3)}).op(A::StringExtract).trace();
  a.push({P("ab"), P("cd")}).op(A::StringAdd).trace();
  a.push({P("abc")}).op(A::StringLength).trace();
  a.push({P("abc"), P("abd")}).op(A::StringLess).trace();   // version 4 pushes 1/0
  a.push({P("A")}).op(A::CharToAscii).trace();
  a.push({P(66)}).op(A::AsciiToChar).trace();
  a.push({P("x"), P("x")}).op(A::StringEquals).trace();
  // In version 4 a division by zero yields the text #ERROR# rather than an infinite number.
  a.push({P(1), P(0)}).op(A::Divide).trace();
  EXPECT_EQ(run(a.program()), "bcd\nabcd\n3\n1\n65\nB\n1\n#ERROR#\n");
}

TEST(Interpreter, MultibyteStringActionsCountCharacters) {
  Script run(6);
  Assembler a;
  // ñ takes two bytes in UTF-8, so a count of bytes would give 4 here, not 3.
  a.push({P("añb")}).op(A::MBStringLength).trace();
  a.push({P("añb"), P(2), P(1)}).op(A::MBStringExtract).trace();
  // Goes from code to character and back; 0x44F is 1103, beyond what one byte can hold.
  a.push({P(0x44F)}).op(A::MBAsciiToChar).op(A::MBCharToAscii).trace();
  EXPECT_EQ(run(a.program()), "3\nñ\n1103\n");
}

TEST(Interpreter, StackUnderflowReadsUndefined) {
  Script run;
  Assembler a;
  // Neither Pop nor Trace finds a value, and the addition finds only one. Missing operands read as
  // undefined, which turns the sum into NaN, and the run still counts as completed.
  a.op(A::Pop).op(A::Trace).push({P(1)}).op(A::Add2).trace();
  EXPECT_EQ(run(a.program()), "undefined\nNaN\n");
  EXPECT_TRUE(run.completed);
}

TEST(Interpreter, ConstantPoolAndRegisters) {
  Script run;
  Assembler a;
  // storeRegister leaves the value on the stack, so the Pop is needed before the register can be
  // shown to hold it by itself.
  a.constantPool({"x", "hello"}).push({P::constant(1)}).storeRegister(2).op(A::Pop);
  // Index 9 is past the end of the two-entry pool, and register 200 was not written. Both read as
  // undefined without ending the script.
  a.push({P::reg(2)}).trace().push({P::constant(9)}).trace().push({P::reg(200)}).trace();
  EXPECT_EQ(run(a.program()), "hello\nundefined\nundefined\n");
}

TEST(Interpreter, LoopWithJumps) {
  Script run;
  Assembler a;
  auto top = a.label(), done = a.label();
  a.setVar("i", P(0));
  // The condition is inverted so that the jump leaves the loop. done is used here before it is
  // bound, and its place is settled at the bind below.
  a.bind(top).getVar("i").push({P(3)}).op(A::Less2).op(A::Not).jumpIf(done);
  a.traceVar("i");
  a.push({P("i")}).getVar("i").op(A::Increment).op(A::SetVariable).jump(top);
  a.bind(done).traceValue("end");
  EXPECT_EQ(run(a.program()), "0\n1\n2\nend\n");
}

TEST(Interpreter, VariableNamesIgnoreCaseBelowVersion7) {
  for (int version : {6, 7}) {
    Script run(version);
    Assembler a;
    a.setVar("Score", P(5)).traceVar("score");
    // Tracing undefined gives the text "undefined" in both versions, so the first line alone tells
    // a lookup that failed from one that worked.
    a.push({P::undefined()}).trace();
    std::string expected = version >= 7 ? "undefined\nundefined\n" : "5\nundefined\n";
    EXPECT_EQ(run(a.program()), expected) << version;
  }
}

TEST(Interpreter, PathsInVariableNames) {
  Script run;
  DisplayHandle child = run.host.add(run.host.root(), "ball", 1);
  Assembler a;
  // Writes with one notation and reads with the other, so both must lead to the same variable of
  // the clip.
  a.setVar("/ball:speed", P(3)).setVar("_root.ball.size", P(9));
  a.traceVar("ball.speed").traceVar("/ball:size").traceVar("_root.ball._x");
  a.getVar("/ball").trace();
  EXPECT_EQ(run(a.program()), "3\n9\n0\n_level0.ball\n");
  EXPECT_EQ(run.machine.variable(child, "speed").number(), 3);
}

TEST(Interpreter, FunctionsClosuresAndArguments) {
  Script run;
  // function makeCounter(start) { var n = start; return function () { n = n + 1; return n; }; }
  Assembler inner;
  // SetVariable finds n in the scope captured from the outer call and changes it there, so the
  // count survives between calls.
  inner.push({P("n")}).getVar("n").push({P(1)}).op(A::Add2).op(A::SetVariable).getVar("n").op(A::Return);
  Assembler outer;
  // DefineLocal gives each call its own n. With SetVariable the name would land on the timeline,
  // both counters would share it, and the last traceVar would not print undefined.
  outer.push({P("n")}).getVar("start").op(A::DefineLocal);
  outer.function("", {}, inner).op(A::Return);
  Assembler a;
  a.function("makeCounter", {"start"}, outer);
  a.push({P("c")}).call("makeCounter", {P(10)}).op(A::SetVariable);
  // The second counter starts from 100 in a scope of its own, so it gives 101 after the first has
  // already reached 12.
  a.push({P("d")}).call("makeCounter", {P(100)}).op(A::SetVariable);
  a.call("c", {}).trace().call("c", {}).trace().call("d", {}).trace();
  a.traceVar("n");  // the local did not leak
  // function count() { return arguments.length + ":" + arguments[1]; }
  Assembler count;
  // Adds from left to right: 3 and ":" make text, then the second argument is appended, giving
  // "3:b".
  count.getMember("arguments", "length").push({P(":")}).op(A::Add2).getVar("arguments").push({P(1)}).op(A::GetMember).op(A::Add2).op(A::Return);
  a.function("count", {}, count).call("count", {P("a"), P("b"), P("c")}).trace();
  EXPECT_EQ(run(a.program()), "11\n12\n101\nundefined\n3:b\n");
}

TEST(Interpreter, UndeclaredAssignmentInAFunctionLandsOnTheTimeline) {
  Script run;
  Assembler body;
  // No scope on the way out declares total, so the assignment falls through to the timeline and
  // outlives the call.
  body.setVar("total", P(7));
  Assembler a;
  a.function("f", {}, body).call("f", {}).op(A::Pop).traceVar("total");
  EXPECT_EQ(run(a.program()), "7\n");
}

TEST(Interpreter, Function2RegistersAndPreloads) {
  Script run;
  // function f(a /*r3*/, b /*named*/): preloads fill registers from 1 in order: this, _global
  Assembler body;
  // a comes from register 3, while b, given register 0 in the parameter list, is a named variable.
  // 1 and 2 add up to 3.
  body.push({P::reg(3)}).getVar("b").op(A::Add2).trace();
  body.push({P::reg(1)}).push({P("tag")}).op(A::GetMember).trace();
  body.push({P::reg(2)}).push({P("g")}).op(A::GetMember).trace();
  body.getVar("arguments").trace();  // suppressed
  // Suppressing this removes only the name: register 1 still holds the object, as the tag traced
  // above shows.
  body.getVar("this").trace();       // suppressed
  Assembler a;
  // The tag is set on the root and g on _global, so that each preloaded register can be recognised
  // by what it finds.
  a.setVar("tag", P("root tag"));
  a.push({P("_global")}).op(A::GetVariable).push({P("g"), P("G")}).op(A::SetMember);
  // Four registers cover numbers 0 to 3. The two preloads take 1 and 2, so a must be placed at 3
  // or above to avoid being mixed up with them.
  a.function2("f", 4, swf::PreloadThis | swf::PreloadGlobal | swf::SuppressArguments | swf::SuppressThis,
              {{3, "a"}, {0, "b"}}, body);
  // Called as a method of _root so that this is the root, where tag was stored.
  a.args({P(1), P(2)}).getVar("_root").push({P("f")}).op(A::CallMethod).op(A::Pop);
  EXPECT_EQ(run(a.program()), "3\nroot tag\nG\nundefined\nundefined\n");
}

TEST(Interpreter, PrototypesConstructorsAndInstanceOf) {
  Script run(6);
  // function Animal(name) { this.name = name; }  Animal.prototype.speak = function () { return this.name + "!"; }
  Assembler ctor;
  ctor.getVar("this").push({P("name")}).getVar("name").op(A::SetMember);
  Assembler speak;
  speak.getMember("this", "name").push({P("!")}).op(A::Add2).op(A::Return);
  Assembler a;
  a.function("Animal", {"name"}, ctor);
  a.getMember("Animal", "prototype").push({P("speak")}).function("", {}, speak).op(A::SetMember);
  // The variable name is pushed first and stays under the operands of NewObject until SetVariable
  // needs it.
  a.push({P("cat")}).args({P("Tom")}).push({P("Animal")}).op(A::NewObject).op(A::SetVariable);
  a.callMethod("cat", "speak", {}).trace();
  a.getVar("cat").getVar("Animal").op(A::InstanceOf).trace();
  // Object is reached one step further up the prototype chain than Animal; Array is not on the
  // chain at all.
  a.getVar("cat").getVar("Object").op(A::InstanceOf).trace();
  a.getVar("cat").getVar("Array").op(A::InstanceOf).trace();
  // __proto__ is the prototype, and can be replaced
  a.getMember("cat", "__proto__").getMember("Animal", "prototype").op(A::StrictEquals).trace();
  // Replacing the prototype with null cuts the chain, so speak can no longer be found although the
  // object itself remains.
  a.setMember("cat", "__proto__", P::null()).getMember("cat", "speak").op(A::TypeOf).trace();
  EXPECT_EQ(run(a.program()), "Tom!\ntrue\ntrue\nfalse\ntrue\nundefined\n");
}

TEST(Interpreter, ExtendsAndSuper) {
  Script run;
  // class A { function A(x) { this.x = x; } function who() { return "A" + this.x; } }
  // class B extends A { function B() { super(5); } function who() { return "B" + super.who(); } }
  // class C extends B {}
  Assembler aCtor;
  aCtor.getVar("this").push({P("x")}).getVar("x").op(A::SetMember);
  Assembler aWho;
  aWho.push({P("A")}).getMember("this", "x").op(A::Add2).op(A::Return);
  Assembler bCtor;
  // Calling super with an undefined method name runs the parent's constructor, with the current
  // object kept as this.
  bCtor.args({P(5)}).getVar("super").push({P::undefined()}).op(A::CallMethod).op(A::Pop);
  Assembler bWho;
  // "B" waits on the stack under the operands of the call. super.who() runs A's method on the same
  // object, so it sees the x that the constructor stored.
  bWho.push({P("B")}).args({}).getVar("super").push({P("who")}).op(A::CallMethod).op(A::Add2).op(A::Return);
  Assembler cCtor;
  // The call climbs two levels: C calls B, and B calls A with 5. super must follow the class that
  // owns the running function. If it followed the class of the object, B's super would lead back
  // to B.
  cCtor.args({}).getVar("super").push({P::undefined()}).op(A::CallMethod).op(A::Pop);
  Assembler a;
  a.function("A", {"x"}, aCtor).function("B", {}, bCtor).function("C", {}, cCtor);
  // The subclass is pushed first, then the parent.
  a.getVar("B").getVar("A").op(A::Extends);
  a.getVar("C").getVar("B").op(A::Extends);
  a.getMember("A", "prototype").push({P("who")}).function("", {}, aWho).op(A::SetMember);
  // Methods are added after Extends, because that action gives the subclass a new prototype
  // object; one stored earlier would be lost.
  a.getMember("B", "prototype").push({P("who")}).function("", {}, bWho).op(A::SetMember);
  a.push({P("c")}).args({}).push({P("C")}).op(A::NewObject).op(A::SetVariable);
  a.callMethod("c", "who", {}).trace();
  a.getVar("c").getVar("A").op(A::InstanceOf).trace();
  // The class is pushed before the object. A cast to a class on the chain returns the object, and
  // one to Array returns null.
  a.getVar("A").getVar("c").op(A::CastOp).op(A::TypeOf).trace();
  a.getVar("Array").getVar("c").op(A::CastOp).trace();
  EXPECT_EQ(run(a.program()), "BA5\ntrue\nobject\nnull\n");
}

TEST(Interpreter, ImplementsOpMakesInstanceOfTrue) {
  Script run;
  Assembler a;
  a.function("I", {}, Assembler()).function("K", {}, Assembler());
  a.getVar("I").push({P(1)}).getVar("K").op(A::ImplementsOp);
  a.push({P("k")}).args({}).push({P("K")}).op(A::NewObject).op(A::SetVariable);
  a.getVar("k").getVar("I").op(A::InstanceOf).trace();
  EXPECT_EQ(run(a.program()), "true\n");
}

TEST(Interpreter, AddPropertyGettersAndSetters) {
  Script run;
  Assembler getter;
  getter.getMember("this", "_v").push({P(2)}).op(A::Multiply).op(A::Return);
  Assembler setter;
  setter.getVar("this").push({P("_v")}).getVar("v").op(A::SetMember);
  Assembler a;
  a.push({P("o")}).push({P(0)}).op(A::InitObject).op(A::SetVariable);
  a.push({P("setter")}).function("", {"v"}, setter).op(A::SetVariable);
  a.push({P("getter")}).function("", {}, getter).op(A::SetVariable);
  // addProperty takes name, getter and setter, pushed in reverse order: setter, getter, "double",
  // then the count of 3.
  a.push({P("setter")}).op(A::GetVariable).push({P("getter")}).op(A::GetVariable).push({P("double"), P(3)})
      .getVar("o").push({P("addProperty")}).op(A::CallMethod).trace();
  // The setter stores 21 in _v and the getter returns twice that, so reading double gives 42 while
  // _v itself is still 21.
  a.setMember("o", "double", P(21)).getMember("o", "double").trace().getMember("o", "_v").trace();
  EXPECT_EQ(run(a.program()), "true\n42\n21\n");
}

TEST(Interpreter, WithScopes) {
  Script run;
  Assembler body;
  // x exists on the object, so the assignment changes it there. fresh does not, so it is created
  // on the timeline and not on the object.
  body.traceVar("x").setVar("x", P(2)).setVar("fresh", P(1));
  Assembler a;
  a.push({P("o"), P("x"), P(1), P(1)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("o").with(body);
  a.getMember("o", "x").trace().getMember("o", "fresh").trace().traceVar("fresh");
  EXPECT_EQ(run(a.program()), "1\n2\nundefined\n1\n");
}

TEST(Interpreter, TryCatchFinally) {
  Script run;
  Assembler tryBody, catchBody, finallyBody;
  // The throw must leave the rest of the block unrun. tryBlock is given no name for the caught
  // value, and the catch body finds it as e.
  tryBody.traceValue("try").push({P("boom")}).op(A::Throw).traceValue("not here");
  catchBody.push({P("caught ")}).getVar("e").op(A::Add2).trace();
  finallyBody.traceValue("finally");
  Assembler a;
  a.tryBlock(tryBody, &catchBody, &finallyBody).traceValue("after");
  EXPECT_EQ(run(a.program()), "try\ncaught boom\nfinally\nafter\n");
}

TEST(Interpreter, FinallyRunsOnReturnAndRethrowsWithoutCatch) {
  Script run;
  Assembler tryReturn, fin;
  tryReturn.push({P("r")}).op(A::Return);
  fin.traceValue("cleanup");
  Assembler f;
  // The return inside the block has to wait for the finally part: "cleanup" is traced before the
  // caller gets "r", and the code after the block is skipped.
  f.tryBlock(tryReturn, nullptr, &fin).traceValue("unreached");
  Assembler thrower, fin2;
  thrower.push({P(7)}).op(A::Throw);
  fin2.traceValue("inner finally");
  Assembler g;
  // Without a catch part the exception goes on after the finally part has run, out of g and into
  // whatever block surrounds the call.
  g.tryBlock(thrower, nullptr, &fin2);
  Assembler outerCatch;
  outerCatch.push({P::reg(1)}).trace();
  Assembler callG;
  callG.call("g", {}).op(A::Pop);
  Assembler a;
  a.function("f", {}, f).function("g", {}, g);
  a.call("f", {}).trace();
  // With an empty name and register 1, the caught value goes into that register rather than a
  // variable, which is where outerCatch reads it.
  a.tryBlock(callG, &outerCatch, nullptr, "", 1).traceValue("done");
  EXPECT_EQ(run(a.program()), "cleanup\nr\ninner finally\n7\ndone\n");
}

TEST(Interpreter, UncaughtThrowEndsOnlyThatScript) {
  Script run;
  Assembler a;
  a.traceValue("before").push({P("oops")}).op(A::Throw).traceValue("after");
  // The uncaught value appears twice: as a warning in the traced text and as an entry in the
  // host's errors. Actions after the throw do not run.
  EXPECT_EQ(run(a.program()), "before\nWarning: Uncaught exception, oops\n");
  EXPECT_FALSE(run.completed);
  // ASSERT ends the test here if the list has another size, so the index in the next check cannot
  // go past the end.
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors[0].find("oops"), std::string::npos);
  Assembler b;
  b.traceValue("next script runs");
  EXPECT_EQ(run(b.program()), "next script runs\n");
}

TEST(Interpreter, EnumerateVisitsEnumerableNamesOnce) {
  Script run;
  Assembler a;
  auto loop = a.label(), done = a.label();
  a.push({P("o"), P("a"), P(1), P("b"), P(2), P(2)}).op(A::InitObject).op(A::SetVariable);
  a.getVar("o").op(A::Enumerate2);
  // Names are taken off the stack until the null that marks the end. storeRegister keeps the value
  // on the stack for the comparison, and the copy in the register is used for tracing.
  a.bind(loop).storeRegister(0).push({P::null()}).op(A::Equals2).jumpIf(done);
  a.push({P::reg(0)}).trace().jump(loop);
  a.bind(done);
  std::string out = run(a.program());
  // The order of the names is not fixed by this test; only that each comes once.
  EXPECT_TRUE(out == "a\nb\n" || out == "b\na\n") << out;
}

TEST(Interpreter, DeleteAndTypeOf) {
  Script run;
  Assembler a;
  // Deletes by name alone. The result true means that something was removed, and typeof then finds
  // no variable.
  a.setVar("v", P(1)).push({P("v")}).op(A::Delete2).trace().getVar("v").op(A::TypeOf).trace();
  a.getVar("Math").op(A::TypeOf).trace().getVar("parseInt").op(A::TypeOf).trace();
  a.getVar("_root").op(A::TypeOf).trace().getVar("_root").op(A::TargetPath).trace();
  EXPECT_EQ(run(a.program()), "true\nundefined\nobject\nfunction\nmovieclip\n_level0\n");
}

TEST(Interpreter, InfiniteLoopIsAbandonedByTheBudget) {
  avm1::Limits limits;
  // The loop is a single jump, so only the count of instructions can end it. Text traced before
  // the cut is kept, and the next run starts with a new count.
  limits.instructionsPerRun = 10000;
  Script run(7, limits);
  Assembler a;
  auto top = a.label();
  a.traceValue("start").bind(top).jump(top);
  EXPECT_EQ(run(a.program()), "start\n");
  EXPECT_FALSE(run.completed);
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors[0].find("budget"), std::string::npos);
  Assembler b;
  b.traceValue("still alive");
  EXPECT_EQ(run(b.program()), "still alive\n");
}

TEST(Interpreter, FrameBudgetStopsLaterScriptsUntilTheNextFrame) {
  avm1::Limits limits;
  limits.instructionsPerRun = 1000;
  // The frame allows one and a half full runs. The first spin uses 1000 and leaves 500, enough for
  // the short script. The second spin uses up what remains, so the next script does nothing until
  // beginFrame() restores the allowance.
  limits.instructionsPerFrame = 1500;
  Script run(7, limits);
  Assembler spin;
  auto top = spin.label();
  spin.bind(top).jump(top);
  Assembler hello;
  hello.traceValue("hello");
  run(spin.program());
  EXPECT_EQ(run(hello.program()), "hello\n");  // 500 left
  run(spin.program());
  EXPECT_EQ(run(hello.program()), "");
  run.machine.beginFrame();
  EXPECT_EQ(run(hello.program()), "hello\n");
}

TEST(Interpreter, UnboundedRecursionIsAbandoned) {
  Script run;
  Assembler body;
  // The function calls itself with no end condition, so the nesting of calls stops it, not the
  // count of instructions. The trace after the outer call is not reached.
  body.call("f", {}).op(A::Return);
  Assembler a;
  a.function("f", {}, body).call("f", {}).trace();
  EXPECT_EQ(run(a.program()), "");
  EXPECT_FALSE(run.completed);
  ASSERT_FALSE(run.host.errors.empty());
  EXPECT_NE(run.host.errors[0].find("deep"), std::string::npos);
}

TEST(Interpreter, DeeplyNestedWithBlocksAreBounded) {
  Script run;
  Assembler body;
  body.traceValue("deep");
  // Each turn wraps the program built so far in another with block, so the trace ends up 400
  // levels deep.
  for (int i = 0; i < 400; ++i) {
    Assembler wrapper;
    wrapper.getVar("_root").with(body);
    body = wrapper;
  }
  run(body.program());
  EXPECT_FALSE(run.completed);
}

TEST(Interpreter, RunawayPushesHitTheStackLimit) {
  avm1::Limits limits;
  limits.stackValues = 1000;
  Script run(7, limits);
  Assembler a;
  auto top = a.label();
  // Nothing takes the pushed values off again, so the loop grows the stack by one value each turn
  // until it meets the limit of 1000.
  a.bind(top).push({P(1)}).jump(top);
  run(a.program());
  EXPECT_FALSE(run.completed);
  EXPECT_NE(run.host.errors.at(0).find("stack"), std::string::npos);
}

TEST(Interpreter, ObjectCountIsBounded) {
  avm1::Limits limits;
  limits.objects = 5000;
  Script run(7, limits);
  Assembler a;
  auto top = a.label();
  a.setVar("list", P(0));
  // Each new object refers to the previous one through next, so the whole list stays reachable and
  // collecting garbage cannot make room.
  a.bind(top).push({P("list"), P("next")}).getVar("list").push({P(1)}).op(A::InitObject).op(A::SetVariable).jump(top);
  run(a.program());
  EXPECT_FALSE(run.completed);
  // Leaves a margin of 100 above the limit of 5000.
  EXPECT_LE(run.machine.liveObjects(), 5100u);
}

TEST(Interpreter, DamagedCodeIsReportedNotRun) {
  Script run;
  std::vector<std::uint8_t> bytes = {0x96, 7, 0, 0, 'h', 'i', 0, 0x26, 0x99, 2, 0, 0x10, 0x00};
  // The block is refused as a whole: nothing is traced and a single error is reported.
  EXPECT_EQ(run(bytes), "");
  EXPECT_FALSE(run.completed);
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors[0].find("damaged"), std::string::npos);
}

TEST(Interpreter, GarbageIsCollectedBetweenScripts) {
  Script run;
  Assembler a;
  auto top = a.label(), done = a.label();
  a.setVar("i", P(0));
  a.bind(top).getVar("i").push({P(2000)}).op(A::Less2).op(A::Not).jumpIf(done);
  // a cycle each turn: o.self = o
  a.push({P("o"), P(0)}).op(A::InitObject).op(A::SetVariable).setMember("o", "self", P(0));
  // The object refers to itself, so counting references would not free it once o is overwritten.
  // Only a search from what is still reachable can.
  a.getVar("o").push({P("self")}).getVar("o").op(A::SetMember);
  a.push({P("i")}).getVar("i").op(A::Increment).op(A::SetVariable).jump(top);
  a.bind(done);
  run(a.program());
  ASSERT_TRUE(run.completed);
  std::size_t before = run.machine.liveObjects();
  run.machine.collectGarbage();
  // Of the 2000 objects only the last is still held by o, which leaves 1999 to collect. The check
  // asks for more than 1900, so small differences elsewhere do not matter.
  EXPECT_LT(run.machine.liveObjects(), before - 1900);
  Assembler b;
  // Follows self twice and compares with o, which shows that the surviving object still has its
  // own link intact.
  b.getMember("o", "self").push({P("self")}).op(A::GetMember).getVar("o").op(A::StrictEquals).trace();
  EXPECT_EQ(run(b.program()), "true\n");  // what is still reachable survived
}

TEST(Interpreter, DoublingTextIsStoppedBeforeMemoryRunsOut) {
  Script run;
  Assembler a;
  auto top = a.label();
  a.setVar("s", P("0123456789abcdef"));
  // The text doubles each turn: 16 characters become 16777216 after 20 turns, in few instructions.
  // The instruction limit would act too late, so the length is checked by itself.
  a.bind(top).push({P("s")}).getVar("s").getVar("s").op(A::Add2).op(A::SetVariable).jump(top);
  run(a.program());
  EXPECT_FALSE(run.completed);
  EXPECT_NE(run.host.errors.at(0).find("text too long"), std::string::npos);
}

TEST(Interpreter, DoublingArraysAreStoppedByTheAllowance) {
  avm1::Limits limits;
  // Set low so that the test ends quickly. From 2 elements, 16 turns would give 131072.
  limits.allocationPerRun = 100000;
  Script run(7, limits);
  Assembler a;
  auto top = a.label();
  a.push({P("a"), P(1), P(2), P(2)}).op(A::InitArray).op(A::SetVariable);
  // Each turn makes just one new array, so neither the object limit nor the instruction limit
  // would stop this in time; what counts is the amount allocated.
  a.bind(top).push({P("a")}).getVar("a").push({P(1)}).getVar("a").push({P("concat")}).op(A::CallMethod).op(A::SetVariable).jump(top);
  run(a.program());
  EXPECT_FALSE(run.completed);
  EXPECT_NE(run.host.errors.at(0).find("allowance"), std::string::npos);
}

// Obfuscated movies hide jumps to nowhere behind branches that never run: the script
// runs up to such a jump and is abandoned only if it is taken.
TEST(Interpreter, JumpToNoInstructionFailsOnlyWhenTaken) {
  const std::vector<std::uint8_t> nowhere = {0x00, 0x80};  // far before the block
  for (bool taken : {false, true}) {
    Script run;
    Assembler head;
    head.traceValue("first").push({P(taken)});
    // The first piece is taken with bytes() and only the last with program(), since the pieces are
    // to form one continuous block.
    std::vector<std::uint8_t> bytes = head.bytes();
    // Built by hand: the action code, the operand length of 2 with its low byte first, and the
    // offset.
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(A::If), 2, 0, nowhere[0], nowhere[1]});
    Assembler tail;
    tail.traceValue("after");
    auto rest = tail.program();
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // When the branch is not taken the bad offset has no effect and the script completes. When it
    // is taken the script stops there, but the text traced before it is kept.
    EXPECT_EQ(run(bytes), taken ? "first\n" : "first\nafter\n");
    EXPECT_EQ(run.completed, !taken);
  }
}
