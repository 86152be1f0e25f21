/*
 * Checks the script XML object by assembling small bytecode programs, running them and comparing
 * the traced output as one string, so the expected lines follow the order of the trace steps. The
 * three helpers push operands in the order the stack machine needs them, and programs keep nodes
 * in script variables, which must be set before a later step reads them. The entity cases run no
 * script and call unescapeXml directly.
 */
#include <gtest/gtest.h>

#include "avm1/assembler.h"
#include "avm1/fake_host.h"
#include "avm1/xml_parser.h"

using namespace testing_avm1;
using A = ActionCode;

namespace {

// var = new Class(arguments...)
Assembler& construct(Assembler& a, const std::string& var, const std::string& type,
                     std::initializer_list<P> arguments) {
  // The variable name goes in first and waits at the bottom of the stack until SetVariable takes
  // it together with the new object. args leaves the arguments with their count on top, just below
  // the class name, where NewObject looks for them.
  return a.push({P(var)}).args(arguments).push({P(type)}).op(A::NewObject).op(A::SetVariable);
}

// var = object.member
Assembler& read(Assembler& a, const std::string& var, const std::string& object,
                const std::string& member) {
  return a.push({P(var)}).getMember(object, member).op(A::SetVariable);
}

// object.method(argument variables...), result dropped
Assembler& invoke(Assembler& a, const std::string& object, const std::string& method,
                  std::initializer_list<std::string> variables) {
  // Arguments are pushed last to first, so that the first one ends up just below the count. For
  // insertBefore with nb and na the stack is na, nb, 2, x, insertBefore. The final Pop removes the
  // result of CallMethod, which would otherwise stay under the operands of later steps.
  std::vector<std::string> reversed(variables.begin(), variables.end());
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) a.getVar(*it);
  return a.push({P(static_cast<int>(variables.size()))})
      .getVar(object)
      .push({P(method)})
      .op(A::CallMethod)
      .op(A::Pop);
}

struct ParseCase {
  const char* source;
  const char* markup;  // what toString gives back
  int status;
};

class XmlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParse, StatusAndMarkup) {
  Script run;
  Assembler a;
  construct(a, "x", "XML", {P(GetParam().source)});
  a.getVar("x").trace().getMember("x", "status").trace();
  EXPECT_EQ(run(a.program()),
            std::string(GetParam().markup) + "\n" + std::to_string(GetParam().status) + "\n");
}

// A failed parse keeps the nodes built before the error: an unclosed element is still there with
// -9, while a tag that breaks off inside its attributes adds nothing. A missing and a mismatched
// end tag share -9. The markup comes back normalised, with double quotes, short empty elements, no
// comments or processing instructions, and CDATA as escaped text.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlParse,
    ::testing::Values(ParseCase{"<a b=\"1\" c='x &amp; y'>t&lt;</a>",
                                "<a b=\"1\" c=\"x &amp; y\">t&lt;</a>", 0},
                      ParseCase{"<a><b/><c></c></a>", "<a><b /><c /></a>", 0},
                      ParseCase{"<!-- note --><a/><?pi data?>", "<a />", 0},
                      ParseCase{"<a><![CDATA[<x> & y]]></a>", "<a>&lt;x&gt; &amp; y</a>", 0},
                      ParseCase{"<?xml version=\"1.0\"?><!DOCTYPE d><a/>",
                                "<?xml version=\"1.0\"?><!DOCTYPE d><a />", 0},
                      ParseCase{"<a>", "<a />", -9}, ParseCase{"<a></b>", "<a />", -9},
                      ParseCase{"</a>", "", -10}, ParseCase{"<a b=\"1></a>", "", -8},
                      ParseCase{"<a b></a>", "", -6}, ParseCase{"<a/><!-- x", "<a />", -5},
                      ParseCase{"<![CDATA[ x", "", -2}, ParseCase{"<?xml x", "", -3},
                      ParseCase{"<!DOCTYPE x", "", -4},
                      ParseCase{"text <a>more</a>", "text <a>more</a>", 0}));

struct EntityCase {
  const char* source;
  const char* text;
};

class XmlEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(XmlEntities, KnownOnesAreReplaced) {
  EXPECT_EQ(avm1::unescapeXml(GetParam().source), GetParam().text);
}

// Anything that is not a complete, known entity stays as it is: an unknown name, a missing
// semicolon, code zero, bad hex digits. In the second case the first ampersand must not swallow
// the entity behind it. Code 233 comes out as the two UTF-8 bytes C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEntities,
    ::testing::Values(EntityCase{"A &amp; &#39; B", "A & ' B"}, EntityCase{"&&amp;", "&&"},
                      EntityCase{"&thing; &lt;&gt;&quot;&apos;", "&thing; <>\"'"},
                      EntityCase{"&#x41;&#66;", "AB"}, EntityCase{"&#0; &#xZZ;", "&#0; &#xZZ;"},
                      EntityCase{"&amp", "&amp"}, EntityCase{"&#233;", "\xC3\xA9"}));

TEST(XmlTree, NavigationAndTypes) {
  Script run;
  Assembler a;
  construct(a, "x", "XML", {P("<r><a k=\"v\">t</a><b/></r>")});
  read(a, "r", "x", "firstChild");
  read(a, "a", "r", "firstChild");
  read(a, "b", "r", "lastChild");
  read(a, "t", "a", "firstChild");
  // The document object reports type 1 like an element but has no name, value or parent, which
  // gives the 1 and three nulls at the start.
  for (const char* member : {"nodeType", "nodeName", "nodeValue", "parentNode"})
    a.getMember("x", member).trace();
  a.getMember("a", "nextSibling").trace().getMember("b", "previousSibling").trace();
  a.getMember("a", "previousSibling").trace().getMember("b", "nextSibling").trace();
  a.getMember("t", "nodeType")
      .trace()
      .getMember("t", "nodeName")
      .trace()
      .getMember("t", "nodeValue")
      .trace();
  a.getMember("a", "attributes").push({P("k")}).op(A::GetMember).trace();
  a.getMember("r", "childNodes").push({P("length")}).op(A::GetMember).trace();
  a.callMethod("b", "hasChildNodes", {}).trace().callMethod("a", "hasChildNodes", {}).trace();
  EXPECT_EQ(
      run(a.program()),
      "1\nnull\nnull\nnull\n<b />\n<a k=\"v\">t</a>\nnull\nnull\n3\nnull\nt\nv\n2\nfalse\ntrue\n");
}

TEST(XmlTree, MovingNodes) {
  Script run;
  Assembler a;
  construct(a, "x", "XML", {P("<a><b/></a><c/>")});
  read(a, "na", "x", "firstChild");
  read(a, "nb", "na", "firstChild");
  read(a, "nc", "x", "lastChild");
  invoke(a, "x", "appendChild", {"nb"});  // moves b from a to the end
  a.getVar("x").trace();
  // nb is already a child of x, so it is moved in front of na and not doubled.
  invoke(a, "x", "insertBefore", {"nb", "na"});
  a.getVar("x").trace();
  invoke(a, "nb", "appendChild", {"x"});  // into its own descendant: refused
  invoke(a, "nb", "appendChild", {"nb"});
  a.getVar("x").trace();
  invoke(a, "nc", "removeNode", {});
  a.getVar("x").trace().getMember("nc", "parentNode").trace();
  construct(a, "y", "XML", {});
  invoke(a, "y", "appendChild", {"na"});
  a.getVar("x").trace().getVar("y").trace();
  // The lower e is the variable name kept for SetVariable, the upper one is the argument of
  // createElement.
  a.push({P("e")})
      .push({P("e")})
      .push({P(1)})
      .getVar("y")
      .push({P("createElement")})
      .op(A::CallMethod)
      .op(A::SetVariable);
  a.push({P("s")})
      .push({P("a<b")})
      .push({P(1)})
      .getVar("y")
      .push({P("createTextNode")})
      .op(A::CallMethod)
      .op(A::SetVariable);
  invoke(a, "e", "appendChild", {"s"});
  invoke(a, "y", "appendChild", {"e"});
  a.getVar("y").trace();
  EXPECT_EQ(run(a.program()),
            "<a /><c /><b />\n<b /><a /><c />\n<b /><a /><c />\n<b /><a />\nnull\n<b />\n<a />\n<a "
            "/><e>a&lt;b</e>\n");
}

TEST(XmlTree, CloningCopiesNodesButNotExpandos) {
  Script run;
  Assembler a;
  construct(a, "x", "XML", {P("<a k=\"1\"><b>t</b></a>")});
  read(a, "na", "x", "firstChild");
  a.setMember("na", "extra", P("e"));
  a.push({P("deep")})
      .args({P(true)})
      .getVar("na")
      .push({P("cloneNode")})
      .op(A::CallMethod)
      .op(A::SetVariable);
  // Without an argument the copy is shallow: the attribute k comes along, the child b does not.
  a.push({P("flat")})
      .args({})
      .getVar("na")
      .push({P("cloneNode")})
      .op(A::CallMethod)
      .op(A::SetVariable);
  a.getVar("deep").trace().getVar("flat").trace().getMember("deep", "extra").trace();
  a.getMember("deep", "parentNode").trace();
  a.getMember("deep", "firstChild")
      .push({P("parentNode")})
      .op(A::GetMember)
      .push({P("nodeName")})
      .op(A::GetMember)
      .trace();
  a.getVar("na").trace();
  EXPECT_EQ(
      run(a.program()),
      "<a k=\"1\"><b>t</b></a>\n<a k=\"1\" />\nundefined\nnull\na\n<a k=\"1\"><b>t</b></a>\n");
}

TEST(XmlTree, IgnoreWhiteAndReparsing) {
  Script run;
  Assembler a;
  construct(a, "x", "XML", {});
  read(a, "old", "x", "firstChild");
  // The flag acts on the next parseXML, so it is set first. Text of white space alone is then
  // dropped, but the spaces around t stay.
  a.setMember("x", "ignoreWhite", P(true));
  a.push({P(" <a> t </a>\n <b/> ")})
      .push({P(1)})
      .getVar("x")
      .push({P("parseXML")})
      .op(A::CallMethod)
      .op(A::Pop);
  a.getVar("x").trace();
  read(a, "first", "x", "firstChild");
  a.setMember("x", "ignoreWhite", P(false));
  a.push({P(" <c/>")}).push({P(1)}).getVar("x").push({P("parseXML")}).op(A::CallMethod).op(A::Pop);
  // The second parse replaces the old children. The node held in first loses its parent but keeps
  // its own content.
  a.getVar("x").trace().getMember("first", "parentNode").trace().getVar("first").trace();
  EXPECT_EQ(run(a.program()), "<a> t </a><b />\n <c />\nnull\n<a> t </a>\n");
}

TEST(XmlTree, DeepDocumentsDoNotExhaustTheStack) {
  // 32768 nested elements, made by doubling the tags in the script.
  Script run;
  Assembler a;
  a.setVar("open", P("<d>")).setVar("close", P("</d>"));
  // Fifteen doublings of one tag give 2 to the 15th, or 32768, opening tags and as many closing
  // ones.
  for (int i = 0; i < 15; ++i) {
    a.push({P("open")}).getVar("open").getVar("open").op(A::Add2).op(A::SetVariable);
    a.push({P("close")}).getVar("close").getVar("close").op(A::Add2).op(A::SetVariable);
  }
  a.push({P("x")})
      .getVar("open")
      .getVar("close")
      .op(A::Add2)
      .push({P(1), P("XML")})
      .op(A::NewObject)
      .op(A::SetVariable);
  a.getMember("x", "status").trace();
  a.push({P("c")})
      .args({P(true)})
      .getVar("x")
      .push({P("cloneNode")})
      .op(A::CallMethod)
      .op(A::SetVariable);
  a.push({P("s")}).getVar("c").op(A::ToString).op(A::SetVariable);
  a.getMember("s", "length").trace();
  // Each level takes 7 characters, 3 for the opening tag and 4 for the closing one. The innermost
  // element is empty and is written in 5 characters instead of 7, hence 2 less: 229374.
  EXPECT_EQ(run(a.program()), "0\n" + std::to_string(32768 * 7 - 2) + "\n");
  EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.at(0);
}

}  // namespace
