/*
 * Assembles small scripts, runs them against a host that fakes the outside world and compares the
 * traced lines, for loading, connections, messages, shared data and file dialogs. Work that
 * finishes later is left to the machine's timers, so those tests check the script's own output,
 * clear the traces, call nextFrame and compare again. The tests of stored data swap in a host that
 * keeps it in a map; the host outlives its machines and so can carry data from one to the next.
 */
#include <gtest/gtest.h>

#include <map>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"

using namespace testing_avm1;
using A = ActionCode;

namespace {

// The variable's name is pushed first so that it lies under the new object when SetVariable runs.
Assembler& construct(Assembler& a, const std::string& var, const std::string& type) {
  return a.push({P(var)}).args({}).push({P(type)}).op(A::NewObject).op(A::SetVariable);
}

// object.member = function(parameter) { trace(prefix + parameter<.field>); }
Assembler& tracingHandler(Assembler& a, const std::string& object, const std::string& member,
                          const std::string& prefix, const std::string& field = "") {
  Assembler body;
  body.push({P(prefix)}).getVar("p");
  // With a field, the parameter on the stack is replaced by that member before the join, so "code"
  // makes the handler trace prefix + p.code.
  if (!field.empty()) body.push({P(field)}).op(A::GetMember);
  body.op(A::Add2).trace();
  return a.getVar(object).push({P(member)}).function("", {"p"}, body).op(A::SetMember);
}

// Lets the machine's timers that are due a frame later run.
void nextFrame(Script& run) {
  // The clock moves first, because a timer runs only once its time has come.
  run.host.now += 100;
  run.machine.runTimers();
}

// Decoding turns both %20 and + into spaces, keeps c without a value and drops the pair that has
// no name. Encoding lists the newest member first and writes a space as %20, never as +. Other
// characters are escaped byte by byte, so the accented letter becomes %C3%A9.
TEST(LoadVars, DecodeAndEncode) {
  Script run;
  Assembler a;
  construct(a, "lv", "LoadVars");
  a.callMethod("lv", "decode", {P("a=1&b=x%20y+z&c&=skipped")}).op(A::Pop);
  a.getMember("lv", "a").trace().getMember("lv", "b").trace().getMember("lv", "c").trace();
  a.callMethod("lv", "toString", {}).trace();
  a.setMember("lv", "d", P("&=?\xC3\xA9")).callMethod("lv", "toString", {}).trace();
  EXPECT_EQ(run(a.program()),
            "1\nx y z\n\nc=&b=x%20y%20z&a=1\nd=%26%3D%3F%C3%A9&c=&b=x%20y%20z&a=1\n");
}

// A load without an address is refused with false. An accepted one returns true at once and fails
// on the next frame, so the script itself still sees loaded as false and 0 bytes.
TEST(LoadVars, LoadingFailsOnALaterFrame) {
  Script run;
  Assembler a;
  construct(a, "lv", "LoadVars");
  tracingHandler(a, "lv", "onLoad", "loaded ");
  a.callMethod("lv", "load", {}).trace();
  a.callMethod("lv", "load", {P("data.txt")}).trace();
  a.getMember("lv", "loaded").trace().callMethod("lv", "getBytesLoaded", {}).trace();
  construct(a, "target", "LoadVars");
  tracingHandler(a, "target", "onData", "data ");
  a.callMethod("lv", "sendAndLoad", {P("u"), P("not an object")}).trace();
  // In argument order this is sendAndLoad("u", target): the result goes to target and not to lv,
  // which only sends.
  a.getVar("target")
      .push({P("u")})
      .push({P(2)})
      .getVar("lv")
      .push({P("sendAndLoad")})
      .op(A::CallMethod)
      .trace();
  EXPECT_EQ(run(a.program()), "false\ntrue\nfalse\n0\nfalse\ntrue\n");
  // Two loads were accepted by now, yet the host lists the skipped feature once.
  EXPECT_EQ(run.host.skipped, std::vector<std::string>{"LoadVars loading"});
  run.host.traces.clear();
  nextFrame(run);
  // lv has no onData of its own, so the built-in one turns the failure into onLoad(false). target
  // replaced onData and receives the undefined itself.
  EXPECT_EQ(run.host.traced(), "loaded false\ndata undefined\n");
}

// getBytesLoaded gives undefined until a load has started and 0 from then on.
TEST(XmlLoading, FailureReachesOnLoadThroughOnData) {
  Script run;
  Assembler a;
  construct(a, "x", "XML");
  tracingHandler(a, "x", "onLoad", "loaded ");
  a.callMethod("x", "getBytesLoaded", {}).trace();
  a.callMethod("x", "load", {P("a.xml")}).trace().callMethod("x", "getBytesLoaded", {}).trace();
  EXPECT_EQ(run(a.program()), "undefined\ntrue\n0\n");
  run.host.traces.clear();
  nextFrame(run);
  EXPECT_EQ(run.host.traced(), "loaded false\n");
}

// Status events of null connections arrive inside the call, so they mix with the script's own
// traces. Connecting while connected closes the old connection first: the second connect(null)
// reports Closed and then Success.
TEST(NetConnection, NullConnectionAndUnreachableServers) {
  Script run;
  Assembler a;
  construct(a, "nc", "NetConnection");
  tracingHandler(a, "nc", "onStatus", "", "code");
  a.callMethod("nc", "close", {}).op(A::Pop);  // not connected: nothing to say
  a.callMethod("nc", "connect", {P::null()}).op(A::Pop).getMember("nc", "isConnected").trace();
  a.callMethod("nc", "connect", {P::null()}).op(A::Pop);
  a.callMethod("nc", "close", {}).op(A::Pop).getMember("nc", "isConnected").trace();
  // A real address gives no status during the script; the failure waits for the next frame.
  a.callMethod("nc", "connect", {P("rtmp://example.org/app")}).op(A::Pop);
  EXPECT_EQ(run(a.program()),
            "NetConnection.Connect.Success\ntrue\nNetConnection.Connect.Closed\nNetConnection."
            "Connect.Success\n"
            "NetConnection.Connect.Closed\nfalse\n");
  run.host.traces.clear();
  nextFrame(run);
  EXPECT_EQ(run.host.traced(), "NetConnection.Connect.Failed\n");
}

// send returns true when a message is accepted, not when it arrives. No object holds the channel
// "nobody", so that send gives true and later an error status. A send refused at once, such as the
// one that names the method connect, gives false and no status, so five sends leave three
// statuses.
TEST(LocalConnection, MessagesReachTheChannelsHolderAfterTheScript) {
  Script run;
  Assembler a;
  construct(a, "r", "LocalConnection");
  tracingHandler(a, "r", "hi", "hi ");
  a.callMethod("r", "connect", {P("chan")}).trace();
  a.callMethod("r", "connect", {P("other")}).trace();  // already holds one
  construct(a, "s", "LocalConnection");
  tracingHandler(a, "s", "onStatus", "", "level");
  a.callMethod("s", "connect", {P("CHAN")}).trace();  // names ignore case
  a.callMethod("s", "connect", {P("host:x")}).trace();
  a.callMethod("s", "send", {P("chan"), P("hi"), P("there")}).trace();
  a.callMethod("s", "send", {P("nobody"), P("hi")}).trace();
  a.callMethod("s", "send", {P("chan"), P("connect")}).trace();
  a.callMethod("s", "send", {P(""), P("hi")}).trace();
  // Objects arrive as copies made when they were sent.
  tracingHandler(a, "r", "got", "got ", "v");
  a.push({P("o"), P("v"), P("before"), P(1)}).op(A::InitObject).op(A::SetVariable);
  // In argument order this is send("chan", "got", o).
  a.getVar("o")
      .push({P("got"), P("chan"), P(3)})
      .getVar("s")
      .push({P("send")})
      .op(A::CallMethod)
      .op(A::Pop);
  a.setMember("o", "v", P("after"));
  EXPECT_EQ(run(a.program()), "true\nfalse\nfalse\nfalse\ntrue\ntrue\nfalse\nfalse\n");
  run.host.traces.clear();
  nextFrame(run);
  // Messages are handled in the order they were sent, and the sender gets its status before the
  // receiver's method runs.
  EXPECT_EQ(run.host.traced(), "status\nhi there\nerror\nstatus\ngot before\n");
}

// Keeps shared data in memory under the path and name joined by a bar, so that a test can inspect
// the stored bytes or plant its own.
class StoringHost : public FakeHost {
 public:
  // A missing entry returns false and leaves bytes untouched, which tells it apart from an entry
  // that is present but holds no bytes.
  bool readSharedObject(std::string_view path, std::string_view name, std::string& bytes) override {
    auto found = stored.find(std::string(path) + "|" + std::string(name));
    if (found == stored.end()) return false;
    bytes = found->second;
    return true;
  }
  bool writeSharedObject(std::string_view path, std::string_view name,
                         std::string_view bytes) override {
    // Copies all three views, so the map does not depend on the caller's buffers, and replaces an
    // earlier entry with the same key.
    stored[std::string(path) + "|" + std::string(name)] = std::string(bytes);
    return true;
  }
  std::map<std::string, std::string> stored;
};

struct NameCase {
  const char* name;
  bool accepted;
  const char* folder = nullptr;  // getLocal's second argument, when given
};

class SharedObjectNames : public ::testing::TestWithParam<NameCase> {};

// An accepted name gives an object and a refused one gives null, so typeof on the result is enough
// to tell them apart.
TEST_P(SharedObjectNames, OnlyNamesInsideTheMovieFolder) {
  Script run;
  Assembler a;
  if (GetParam().folder) {
    a.callMethod("SharedObject", "getLocal", {P(GetParam().name), P(GetParam().folder)});
  } else {
    a.callMethod("SharedObject", "getLocal", {P(GetParam().name)});
  }
  a.op(A::TypeOf).trace();
  EXPECT_EQ(run(a.program()), GetParam().accepted ? "object\n" : "null\n");
}

// A slash may divide a name into folders, but a leading slash, a step up with .. and the special
// characters listed are refused. The folder argument does start with a slash, yet two slashes, ..
// and a colon are refused there too.
INSTANTIATE_TEST_SUITE_P(
    Names, SharedObjectNames,
    ::testing::Values(NameCase{"prefs", true}, NameCase{"game/scores", true},
                      NameCase{"v1.2_x-y", true}, NameCase{"", false}, NameCase{"a b", false},
                      NameCase{"../up", false}, NameCase{"a/../../b", false},
                      NameCase{"/root", false}, NameCase{"a~b", false}, NameCase{"a%b", false},
                      NameCase{"a&b", false}, NameCase{"a\\b", false}, NameCase{"a;b", false},
                      NameCase{"c:x", false}, NameCase{"a\"b", false}, NameCase{"a'b", false},
                      NameCase{"a,b", false}, NameCase{"a<b>", false}, NameCase{"a?b", false},
                      NameCase{"a#b", false}, NameCase{"p", true, "/"},
                      NameCase{"p", true, "/games/mine"}, NameCase{"p", false, "/../other"},
                      NameCase{"p", false, "c:/x"}, NameCase{"p", false, "//x"}));

// One script fills and flushes the object, and another reads it back in a new Machine. The second
// machine has no live objects from the first, so the values can reach it only through host.stored.
TEST(SharedObject, DataSurvivesThroughTheHostsStorage) {
  StoringHost host;
  Assembler write;
  write.push({P("so")}).callMethod("SharedObject", "getLocal", {P("prefs")}).op(A::SetVariable);
  write.push({P("d")}).getMember("so", "data").op(A::SetVariable);
  write.setMember("d", "n", P(2.5)).setMember("d", "s", P("text")).setMember("d", "b", P(true));
  write.setMember("d", "z", P::null());
  // InitArray takes elements from the top, so 7 becomes element 0 and x element 1, and the reading
  // script prints 7,x.
  write.getVar("d").push({P("list"), P("x"), P(7), P(2)}).op(A::InitArray).op(A::SetMember);
  write.getVar("d").push({P("inner"), P("k"), P("v"), P(1)}).op(A::InitObject).op(A::SetMember);
  // A second getLocal with the same name must return the same object, or two holders could
  // overwrite each other's data.
  write.push({P("same")})
      .callMethod("SharedObject", "getLocal", {P("prefs")})
      .getVar("so")
      .op(A::StrictEquals);
  write.op(A::SetVariable).traceVar("same");
  write.callMethod("so", "flush", {}).trace();
  write.push({P("size")}).callMethod("so", "getSize", {}).op(A::SetVariable);
  // Only a lower bound is checked, so the test does not depend on the exact size of the encoding.
  write.getVar("size").push({P(20)}).op(A::Greater).trace();
  {
    avm1::Machine machine(host, 8);
    machine.runActions(write.program(), host.root());
  }
  EXPECT_EQ(host.traced(), "true\ntrue\ntrue\n");
  ASSERT_EQ(host.stored.count("|prefs"), 1u);
  host.traces.clear();

  Assembler read;
  read.push({P("so")}).callMethod("SharedObject", "getLocal", {P("prefs")}).op(A::SetVariable);
  read.push({P("d")}).getMember("so", "data").op(A::SetVariable);
  for (const char* field : {"n", "s", "b", "z", "list"}) read.getMember("d", field).trace();
  read.getMember("d", "inner").push({P("k")}).op(A::GetMember).trace();
  // The object fetched before clear must lose its members too, so n is read again through so.data.
  read.callMethod("so", "clear", {})
      .op(A::Pop)
      .getMember("so", "data")
      .push({P("n")})
      .op(A::GetMember)
      .trace();
  {
    avm1::Machine machine(host, 8);
    machine.runActions(read.program(), host.root());
  }
  EXPECT_EQ(host.traced(), "2.5\ntext\ntrue\nnull\n7,x\nv\nundefined\n");
  // at throws when the key is missing, so clear has to leave the entry itself in place.
  EXPECT_EQ(host.stored.at("|prefs"), "");
}

TEST(SharedObject, DataPastTheLimitIsNotStored) {
  StoringHost host;
  Assembler a;
  a.push({P("so")}).callMethod("SharedObject", "getLocal", {P("big")}).op(A::SetVariable);
  a.setVar("text", P(std::string(1024, 'x')));
  // Each pass doubles the text, so 1024 characters become 1024 * 256 = 262144 after eight passes.
  for (int i = 0; i < 8; ++i)
    a.push({P("text")}).getVar("text").getVar("text").op(A::Add2).op(A::SetVariable);
  a.getMember("so", "data").push({P("text")}).getVar("text").op(A::SetMember);
  a.callMethod("so", "flush", {}).trace();
  avm1::Machine machine(host, 8);
  machine.runActions(a.program(), host.root());
  EXPECT_EQ(host.traced(), "false\n");
  EXPECT_TRUE(host.stored.empty());
}

// Both strings are built with explicit lengths because they hold zero bytes, which would end a
// plain C string. The literals are split after \x01 and \x09 because a hex escape takes in every
// hex digit that follows, and a and b are hex digits.
TEST(SharedObject, DamagedStoredDataIsReadAsFarAsItGoes) {
  StoringHost host;
  // "a" = 1.0, then a pair cut short inside its string.
  std::string bytes = std::string(
                          "\0\x01"
                          "a\0\x3F\xF0\0\0\0\0\0\0\0",
                          13) +
                      std::string(
                          "\0\x01"
                          "b\x02\0\x09"
                          "ab",
                          8);
  host.stored["|d"] = bytes;
  Assembler a;
  a.push({P("so")}).callMethod("SharedObject", "getLocal", {P("d")}).op(A::SetVariable);
  a.getMember("so", "data").push({P("a")}).op(A::GetMember).trace();
  a.getMember("so", "data").push({P("b")}).op(A::GetMember).trace();
  avm1::Machine machine(host, 8);
  // Damaged data must not stop the script: the complete pair is kept, and the one cut short reads
  // as undefined.
  EXPECT_TRUE(machine.runActions(a.program(), host.root()));
  EXPECT_EQ(host.traced(), "1\nundefined\n");
}

TEST(FileReference, ListsAreBroadcastersWithoutADialog) {
  Script run;
  Assembler a;
  // Whatever AsBroadcaster the movie finds initializes the new object.
  Assembler mark;
  mark.getVar("p").push({P("marked"), P("yes")}).op(A::SetMember);
  // A plain object takes the place of the built-in AsBroadcaster before either type is
  // constructed, so the mark appears only if the constructors look the name up when they run.
  a.getVar("_global")
      .push({P("AsBroadcaster")})
      .args({})
      .push({P("Object")})
      .op(A::NewObject)
      .op(A::SetMember);
  a.getMember("_global", "AsBroadcaster")
      .push({P("initialize")})
      .function("", {"p"}, mark)
      .op(A::SetMember);
  for (const char* type : {"FileReferenceList", "FileReference"}) {
    // The name f lies at the bottom, then the argument count 0, the flash.net object and the
    // type's name, so this stores new flash.net[type]() in f. Each pass replaces f, so its mark
    // comes from its own constructor.
    a.push({P("f"), P(0)})
        .getMember("flash", "net")
        .push({P(type)})
        .op(A::NewMethod)
        .op(A::SetVariable);
    a.getMember("f", "marked").trace().callMethod("f", "browse", {}).trace();
  }
  EXPECT_EQ(run(a.program()), "yes\nfalse\nyes\nfalse\n");
}

}  // namespace
