// The bytes of settings files: the reading rule for every encoding and line break,
// and the exact bytes that a save writes.
#include <gtest/gtest.h>

#include "base/string_list.h"
#include "test_support.h"

using namespace vcl;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::wstring>;
using testing_support::bytesOf;

namespace {

// Joins the parts in the order given. A zero byte goes in as its own part, {0}, because a NUL
// inside a C string literal would end the text for code that looks for a terminator.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The ANSI code page's form of a text, as Windows converts it.
Bytes AnsiBytes(const std::wstring& text) {
  // The Windows conversion treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // With no output buffer the call only measures. The length is passed explicitly, so the count
  // has no terminating NUL in it and the string below gets exactly the converted bytes.
  int n =
      WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  // The two null arguments leave replacement of characters silent: one that the code page lacks
  // becomes a substitute without an error. Callers find this out by converting back with FromAnsi
  // and comparing.
  WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return bytesOf(out);
}

// The reverse of AnsiBytes, with the same two steps of measuring and filling. Empty input needs no
// early return: both calls give 0 and the result stays an empty string.
std::wstring FromAnsi(const Bytes& bytes) {
  int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()),
                              int(bytes.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()),
                      out.data(), n);
  return out;
}

// 65001 is the number of the UTF-8 code page. Where it is the ANSI code page, several expectations
// below change or do not apply.
bool AnsiIsUtf8() { return GetACP() == 65001; }

const Bytes kUtf8Mark = {0xEF, 0xBB, 0xBF};

}  // namespace

TEST(DecodeText, EncodingsAndLineBreaks) {
  struct Case {
    const char* name;
    Bytes bytes;
    Lines lines;
    TextEncoding encoding;
  };
  // CR LF counts as one break, and a CR or LF elsewhere as one each. A break ends a line and does
  // not open another, so "a\r\n" is one line. In "a\n\rb" the LF ends "a", the CR ends an empty
  // line and "b" follows: three lines.
  const Case cases[] = {
      {"empty", {}, {}, TextEncoding::Ansi},
      {"crlf", bytesOf("a\r\nb\r\n"), {L"a", L"b"}, TextEncoding::Ansi},
      {"lf", bytesOf("a\nb\n"), {L"a", L"b"}, TextEncoding::Ansi},
      {"cr", bytesOf("a\rb\r"), {L"a", L"b"}, TextEncoding::Ansi},
      {"mixed", bytesOf("a\rb\nc\r\nd"), {L"a", L"b", L"c", L"d"}, TextEncoding::Ansi},
      {"no final break", bytesOf("0\r\nC1C1C1"), {L"0", L"C1C1C1"}, TextEncoding::Ansi},
      {"extra crlf is an empty line", bytesOf("a\r\n\r\n"), {L"a", L""}, TextEncoding::Ansi},
      {"lf cr is two breaks", bytesOf("a\n\rb"), {L"a", L"", L"b"}, TextEncoding::Ansi},
      {"cr cr lf", bytesOf("a\r\r\nb"), {L"a", L"", L"b"}, TextEncoding::Ansi},
      {"only a break", bytesOf("\r\n"), {L""}, TextEncoding::Ansi},
      {"spaces kept", bytesOf(" 1 \r\n"), {L" 1 "}, TextEncoding::Ansi},
      {"nul ends text",
       Concat({bytesOf("a\r\nb"), {0}, bytesOf("c\r\nd\r\n")}),
       {L"a", L"b"},
       TextEncoding::Ansi},
      {"nul first", Concat({{0}, bytesOf("a\r\n")}), {}, TextEncoding::Ansi},
      {"utf8",
       Concat({kUtf8Mark, bytesOf("caf\xC3\xA9\r\n\xE4\xB8\xAD\n")}),
       {L"caf\u00e9", L"\u4e2d"},
       TextEncoding::Utf8},
      {"utf8 mark only", kUtf8Mark, {}, TextEncoding::Utf8},
      {"utf8 invalid sequence gives no lines",
       Concat({kUtf8Mark, bytesOf("ok\r\n\xC3(\r\n")}),
       {},
       TextEncoding::Utf8},
      {"utf8 invalid after nul still gives no lines",
       Concat({kUtf8Mark, bytesOf("ok"), {0}, bytesOf("\xFF")}),
       {},
       TextEncoding::Utf8},
      {"utf8 surrogate pair",
       Concat({kUtf8Mark, bytesOf("\xF0\x9F\x98\x80")}),
       {L"\U0001F600"},
       TextEncoding::Utf8},
      {"utf16le",
       {0xFF, 0xFE, 'a', 0, 0x2D, 0x4E, '\r', 0, '\n', 0, 'b', 0},
       {L"a\u4e2d", L"b"},
       TextEncoding::Utf16LE},
      {"utf16be",
       {0xFE, 0xFF, 0, 'a', 0x4E, 0x2D, 0, '\r', 0, 'b', 0, '\n'},
       {L"a\u4e2d", L"b"},
       TextEncoding::Utf16BE},
      {"utf16le nul unit ends text",
       {0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0},
       {L"a"},
       TextEncoding::Utf16LE},
      {"utf16le odd last byte left out", {0xFF, 0xFE, 'a', 0, 'b'}, {L"a"}, TextEncoding::Utf16LE},
      {"utf16 mark only", {0xFE, 0xFF}, {}, TextEncoding::Utf16BE},
      // FF FE is tested before FE FF, and EF BB BF before both.
      {"utf8 mark wins", Concat({kUtf8Mark, {0xFF, 0xFE}}), {}, TextEncoding::Utf8},
      {"lone EF BB is ansi", {0xEF, 0xBB}, {FromAnsi({0xEF, 0xBB})}, TextEncoding::Ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.lines, c.lines);
    EXPECT_EQ(decoded.encoding, c.encoding);
  }
}

TEST(DecodeText, UnmarkedUtf8IsReadInTheAnsiCodePage) {
  Bytes bytes = bytesOf("caf\xC3\xA9\r\n");
  DecodedText decoded = DecodeText(bytes);
  EXPECT_EQ(decoded.encoding, TextEncoding::Ansi);
  ASSERT_EQ(decoded.lines.size(), 1u);
  // The expected text goes through the same code page as the reading, so the check holds whatever
  // the machine's setting is.
  EXPECT_EQ(decoded.lines[0], FromAnsi(bytesOf("caf\xC3\xA9")));
  if (!AnsiIsUtf8()) {
    EXPECT_EQ(decoded.lines[0].size(), 5u) << "each byte beyond ASCII is a character";
  }
}

TEST(EncodeText, DefaultsAreFortyTwoAnsiBytes) {
  Lines defaults = {L"0", L"C1C1C1", L"<your_tarnoviska.swf>", L"ENGMUI"};
  Bytes text = bytesOf("0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n");
  // Line by line with CR LF: 3 + 8 + 23 + 8 = 42 bytes.
  ASSERT_EQ(text.size(), 42u);
  // On a machine whose ANSI code page is UTF-8 the text is written with the UTF-8 mark, so that
  // the next reading does not depend on the code page.
  Bytes expected = AnsiIsUtf8() ? Concat({kUtf8Mark, text}) : text;
  EXPECT_EQ(EncodeText(defaults, TextEncoding::None), expected);
  EXPECT_EQ(EncodeText(defaults, TextEncoding::Ansi), expected);
}

TEST(EncodeText, EveryEncodingWithItsMarkAndCrLfAfterEveryLine) {
  Lines lines = {L"a\u00e9", L"", L"\u4e2d"};
  // U+00E9 is C3 A9 in UTF-8, E9 00 in little-endian UTF-16 and 00 E9 in big-endian. The empty
  // middle line leaves nothing but its own CR LF, which must not be dropped.
  EXPECT_EQ(EncodeText(lines, TextEncoding::Utf8),
            Concat({kUtf8Mark, bytesOf("a\xC3\xA9\r\n\r\n\xE4\xB8\xAD\r\n")}));
  EXPECT_EQ(EncodeText(lines, TextEncoding::Utf16LE),
            (Bytes{0xFF, 0xFE, 'a',  0, 0xE9, 0,    '\r', 0, '\n', 0,
                   '\r', 0,    '\n', 0, 0x2D, 0x4E, '\r', 0, '\n', 0}));
  EXPECT_EQ(EncodeText(lines, TextEncoding::Utf16BE),
            (Bytes{0xFE, 0xFF, 0, 'a',  0,    0xE9, 0, '\r', 0, '\n',
                   0,    '\r', 0, '\n', 0x4E, 0x2D, 0, '\r', 0, '\n'}));
  // No lines still give the mark, so an emptied file keeps its encoding. That differs from one
  // empty line, which adds a break, as the last check shows.
  EXPECT_EQ(EncodeText({}, TextEncoding::Utf8), kUtf8Mark);
  EXPECT_EQ(EncodeText({}, TextEncoding::Ansi), AnsiIsUtf8() ? kUtf8Mark : Bytes{});
  EXPECT_EQ(EncodeText({L""}, TextEncoding::Utf16BE), (Bytes{0xFE, 0xFF, 0, '\r', 0, '\n'}));
}

TEST(EncodeText, AnsiTextThatTheCodePageHoldsIsWrittenByteForByte) {
  // U+00E9 is in most single-byte code pages; where it is not, this case says nothing.
  Lines lines = {L"C:\\films\\caf\u00e9.swf"};
  // A round trip that changes the text means that the code page replaced something.
  if (AnsiIsUtf8() || FromAnsi(AnsiBytes(lines[0])) != lines[0])
    GTEST_SKIP() << "code page " << GetACP() << " lacks U+00E9";
  EXPECT_EQ(SaveEncodingFor(lines, TextEncoding::Ansi), TextEncoding::Ansi);
  EXPECT_EQ(EncodeText(lines, TextEncoding::Ansi), Concat({AnsiBytes(lines[0]), bytesOf("\r\n")}));
}

// A path that the ANSI code page cannot hold used to come back altered (U+0101 by
// best fit as "a", U+4E2D as "?"), so the saver no longer found the movie.
TEST(EncodeText, AnsiTextThatTheCodePageCannotHoldGoesOutAsUtf8) {
  if (AnsiIsUtf8()) GTEST_SKIP() << "the ANSI code page is UTF-8 and holds everything";
  for (const wchar_t* path : {L"C:\\films\\\u4e2d.swf", L"C:\\films\\\u0101.swf"}) {
    Lines lines = {L"0", L"C1C1C1", path, L"ENGMUI"};
    if (FromAnsi(AnsiBytes(path)) == path) continue;  // this code page has it after all
    for (TextEncoding loaded : {TextEncoding::None, TextEncoding::Ansi}) {
      EXPECT_EQ(SaveEncodingFor(lines, loaded), TextEncoding::Utf8);
      Bytes bytes = EncodeText(lines, loaded);
      DecodedText back = DecodeText(bytes);
      // The mark written by EncodeText is what makes DecodeText choose UTF-8 here; without it the
      // same bytes would be read in the ANSI code page and the path would come back wrong.
      EXPECT_EQ(back.lines, lines);
      EXPECT_EQ(back.encoding, TextEncoding::Utf8);
    }
  }
}

TEST(EncodeText, MarkedEncodingsAreKeptWhateverTheText) {
  Lines lines = {L"\u4e2d"};
  for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE})
    EXPECT_EQ(SaveEncodingFor(lines, e), e);
  // Text that fits leaves the encoding as it was: None stays None and does not become Ansi.
  EXPECT_EQ(SaveEncodingFor({L"plain"}, TextEncoding::None), TextEncoding::None);
}

TEST(EncodeText, RoundTripsThroughDecodeInEveryMarkedEncoding) {
  // The third line mixes a BMP character, one with a best-fit form and one that takes a surrogate
  // pair in UTF-16. The empty line before the last shows that inner empty lines survive.
  Lines lines = {L"1", L"00ff00", L"D:\\\u4e2d\u0101\U0001F600.swf", L"RUMUI", L"", L"extra"};
  for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
    DecodedText back = DecodeText(EncodeText(lines, e));
    EXPECT_EQ(back.lines, lines);
    EXPECT_EQ(back.encoding, e);
  }
}
