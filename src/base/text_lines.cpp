/*
 * Turns the bytes of a text file into lines, and lines back into one text or UTF-16 bytes.
 * DecodeTextWith picks the encoding from the byte-order mark, decodes UTF-16 itself and leaves
 * UTF-8 and ANSI to the caller's reader, then hands the text to SplitLines. JoinLines and
 * Utf16Bytes serve the opposite direction, the first ending every line with CR LF and the second
 * putting the mark in front.
 */
#include "base/text_lines.h"

namespace vcl {

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  size_t i = 0;
  for (std::uint8_t b : mark)
    if (bytes[i++] != b) return false;
  return true;
}

}  // namespace

DecodedText DecodeTextWith(std::span<const std::uint8_t> bytes, const CodePageReader& read) {
  DecodedText result;
  std::wstring text;
  if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) {
    result.encoding = TextEncoding::Utf8;
    std::optional<std::wstring> read8 = read(TextEncoding::Utf8, bytes.subspan(3));
    // A refused conversion leaves the lines empty but still reports the encoding that the mark
    // named.
    if (!read8) return result;
    text = std::move(*read8);
  } else if (StartsWith(bytes, {0xFF, 0xFE}) || StartsWith(bytes, {0xFE, 0xFF})) {
    const bool bigEndian = bytes[0] == 0xFE;
    result.encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    // A lone last byte cannot form a code unit and is left out.
    const size_t units = (bytes.size() - 2) / 2;
    text.resize(units);
    for (size_t i = 0; i < units; ++i) {
      std::uint8_t first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
      text[i] = bigEndian ? static_cast<wchar_t>((first << 8) | second)
                          : static_cast<wchar_t>((second << 8) | first);
    }
  } else {
    result.encoding = TextEncoding::Ansi;
    std::optional<std::wstring> ansi = read(TextEncoding::Ansi, bytes);
    if (!ansi) return result;
    text = std::move(*ansi);
  }
  result.lines = SplitLines(text);
  return result;
}

std::vector<std::wstring> SplitLines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  size_t end = text.find(L'\0');
  if (end == std::wstring_view::npos) end = text.size();
  size_t start = 0;
  for (size_t at = 0; at < end; ++at) {
    wchar_t c = text[at];
    if (c != L'\r' && c != L'\n') continue;
    lines.emplace_back(text.substr(start, at - start));
    // CR LF counts as one break: "a\r\nb" gives "a" and "b", while "a\n\nb" has an empty line
    // between them.
    if (c == L'\r' && at + 1 < end && text[at + 1] == L'\n') ++at;
    start = at + 1;
  }
  // Only a last line without a break is left to add here, so "a\r\n" gives just "a".
  if (start < end) lines.emplace_back(text.substr(start, end - start));
  return lines;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  text.reserve(size);
  for (const auto& line : lines) {
    text += line;
    text += L"\r\n";
  }
  return text;
}

// Shifts split each unit, so the machine's own byte order plays no part: U+0041 becomes 41 00, or
// 00 41 when bigEndian is set.
std::vector<std::uint8_t> Utf16Bytes(std::wstring_view text, bool bigEndian) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 + text.size() * 2);
  bytes.push_back(bigEndian ? 0xFE : 0xFF);
  bytes.push_back(bigEndian ? 0xFF : 0xFE);
  for (wchar_t unit : text) {
    std::uint8_t high = static_cast<std::uint8_t>(unit >> 8);
    std::uint8_t low = static_cast<std::uint8_t>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

}  // namespace vcl
