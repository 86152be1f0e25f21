// The portable core of the class library's rules: reading integers and the lines of
// text files, on any platform (the Windows tests check the whole conversions on top).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/integer_text.h"
#include "base/text_lines.h"
#include "integer_cases.h"

using namespace vcl;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::wstring>;

TEST(ParseInt32, TableOfTexts) {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // Both sides are optionals: a refused text must give nullopt, which is different from a parsed
    // 0.
    EXPECT_EQ(ParseInt32(c.text), c.value);
  }
  // The length 2 keeps the NUL in the view, where it counts as text after the number.
  EXPECT_EQ(ParseInt32(std::wstring_view(L"1\0", 2)), std::nullopt);
}

namespace {

// Reads 8-bit text as Latin-1, refusing any byte named in `refused`, and records what it was given.
struct RecordingReader {
  std::vector<TextEncoding> encodings;
  std::vector<Bytes> given;
  // Zero means that nothing is refused, so a NUL byte cannot be chosen as the refused one.
  std::uint8_t refused = 0;
  CodePageReader reader() {
    // The function keeps a pointer to this object and writes into its lists, so the object must
    // stay alive and in place for as long as the function is used.
    return [this](TextEncoding encoding, std::span<const std::uint8_t> bytes) -> std::optional<std::wstring> {
      // Recorded before the bytes are looked at, so a refused text is in the lists as well.
      encodings.push_back(encoding);
      given.emplace_back(bytes.begin(), bytes.end());
      std::wstring text;
      for (std::uint8_t b : bytes) {
        if (refused && b == refused) return std::nullopt;
        // Widening the unsigned byte gives the Latin-1 character of the same number: 0xEF becomes
        // U+00EF. The result does not depend on a code page, which lets these tests run on any
        // platform.
        text += static_cast<wchar_t>(b);
      }
      return text;
    };
  }
};

}  // namespace

TEST(DecodeTextWith, EightBitTextGoesToTheReaderWithoutItsMark) {
  struct Case {
    const char* name;
    Bytes bytes;
    TextEncoding encoding;
    Bytes given;
    Lines lines;
  };
  const Case cases[] = {
      {"empty", {}, TextEncoding::Ansi, {}, {}},
      {"ansi", {'a', '\r', '\n', 'b'}, TextEncoding::Ansi, {'a', '\r', '\n', 'b'}, {L"a", L"b"}},
      {"utf-8 mark", {0xEF, 0xBB, 0xBF, 'x', '\n'}, TextEncoding::Utf8, {'x', '\n'}, {L"x"}},
      {"mark only", {0xEF, 0xBB, 0xBF}, TextEncoding::Utf8, {}, {}},
      {"half a mark is text", {0xEF, 0xBB, 'y'}, TextEncoding::Ansi, {0xEF, 0xBB, 'y'}, {L"\u00ef\u00bby"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingReader recording;
    DecodedText decoded = DecodeTextWith(c.bytes, recording.reader());
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.lines, c.lines);
    // The reader is called exactly once, for empty input too. The assertion ends the test on a
    // different count, because the next two lines index the first entry.
    ASSERT_EQ(recording.encodings.size(), 1u);
    EXPECT_EQ(recording.encodings[0], c.encoding);
    EXPECT_EQ(recording.given[0], c.given);
  }
}

TEST(DecodeTextWith, TextTheReaderRefusesGivesNoLinesButKeepsItsEncoding) {
  RecordingReader recording;
  recording.refused = 0xFF;
  // The refused byte comes after a complete line, "a", and still no line is returned: the reader's
  // answer counts for the whole text, not up to the bad byte.
  DecodedText utf8 = DecodeTextWith(Bytes{0xEF, 0xBB, 0xBF, 'a', '\n', 0xFF}, recording.reader());
  EXPECT_EQ(utf8.encoding, TextEncoding::Utf8);
  EXPECT_TRUE(utf8.lines.empty());
  // The same recorder serves again; its lists now hold two calls, which this test does not look
  // at.
  DecodedText ansi = DecodeTextWith(Bytes{'a', '\n', 0xFF}, recording.reader());
  EXPECT_EQ(ansi.encoding, TextEncoding::Ansi);
  EXPECT_TRUE(ansi.lines.empty());
}

TEST(DecodeTextWith, Utf16IsReadHereInEitherOrder) {
  struct Case {
    const char* name;
    Bytes bytes;
    TextEncoding encoding;
    Lines lines;
  };
  // U+263C is 3C 26 in little-endian order and 26 3C in big-endian. Read in the wrong order it
  // would be a different character, so the case fails if the two marks are mixed up.
  const Case cases[] = {
      {"little-endian", {0xFF, 0xFE, 'a', 0, 0x3C, 0x26, '\r', 0, '\n', 0, 'b', 0}, TextEncoding::Utf16LE,
       {L"a\u263c", L"b"}},
      {"big-endian", {0xFE, 0xFF, 0, 'a', 0x26, 0x3C, 0, '\n', 0, 'b'}, TextEncoding::Utf16BE, {L"a\u263c", L"b"}},
      {"lone last byte left out", {0xFF, 0xFE, 'a', 0, 'b'}, TextEncoding::Utf16LE, {L"a"}},
      {"mark only", {0xFE, 0xFF}, TextEncoding::Utf16BE, {}},
      {"ends at NUL", {0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}, TextEncoding::Utf16LE, {L"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingReader recording;
    DecodedText decoded = DecodeTextWith(c.bytes, recording.reader());
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.lines, c.lines);
    EXPECT_TRUE(recording.encodings.empty());  // no 8-bit reading for UTF-16
  }
}

TEST(SplitLines, BreaksAndTheEndOfText) {
  struct Case {
    std::wstring text;
    Lines lines;
  };
  // The empty text has no lines, while a lone break makes one empty line. The last two cases pass
  // lengths, 7 and 2, so that the NUL is inside the text: what follows it is dropped, and a NUL at
  // the start leaves nothing.
  const Case cases[] = {
      {L"", {}},
      {L"\r\n", {L""}},
      {L"a\rb\nc\r\nd", {L"a", L"b", L"c", L"d"}},
      {L"a\n\r", {L"a", L""}},  // LF CR is two breaks
      {L"a\r\n\r\n", {L"a", L""}},
      {std::wstring(L"a\nb\0c\nd", 7), {L"a", L"b"}},
      {std::wstring(L"\0a", 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

TEST(JoinLines, WrittenLinesReadBackTheSameInUtf16) {
  const Lines lines = {L"C:\\Movies\\\u00e9t\u00e9.swf", L"", L"42", L"\u263c"};
  // The last line gets its CR LF too; SplitLines does not turn that final break into an extra
  // line, so the round trip below keeps four lines.
  EXPECT_EQ(JoinLines(lines), L"C:\\Movies\\\u00e9t\u00e9.swf\r\n\r\n42\r\n\u263c\r\n");
  for (bool bigEndian : {false, true}) {
    Bytes bytes = Utf16Bytes(JoinLines(lines), bigEndian);
    // Guards the indexing below, which reaches past the two bytes of the mark.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], bigEndian ? 0xFE : 0xFF);
    // The first character, 'C', is 43 00 in little-endian order and 00 43 in big-endian, so byte 2
    // tells the orders apart.
    EXPECT_EQ(bytes[2], bigEndian ? 0 : 'C');
    RecordingReader recording;
    DecodedText decoded = DecodeTextWith(bytes, recording.reader());
    EXPECT_EQ(decoded.encoding, bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE);
    EXPECT_EQ(decoded.lines, lines);
  }
}
