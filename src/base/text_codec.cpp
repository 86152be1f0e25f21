// Bytes of a text file to lines and back, by the class library's rules for encodings,
// byte-order marks and line breaks.
#include <windows.h>

#include <limits>

#include "base/string_list.h"

namespace vcl {

namespace {

constexpr UINT kUtf8CodePage = 65001;

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  size_t i = 0;
  for (std::uint8_t b : mark)
    if (bytes[i++] != b) return false;
  return true;
}

// MultiByteToWideChar over a byte range; `ok` is false when the conversion refused it.
std::wstring ToWide(UINT codePage, DWORD flags, const std::uint8_t* data, size_t size, bool& ok) {
  ok = true;
  if (size == 0) return {};
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
    ok = false;
    return {};
  }
  const char* chars = reinterpret_cast<const char*>(data);
  int length = MultiByteToWideChar(codePage, flags, chars, static_cast<int>(size), nullptr, 0);
  if (length <= 0) {
    ok = false;
    return {};
  }
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, chars, static_cast<int>(size), text.data(), length);
  return text;
}

std::string ToMultiByte(UINT codePage, const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t end = text.find(L'\0');
  if (end == std::wstring::npos) end = text.size();
  size_t start = 0;
  for (size_t at = 0; at < end; ++at) {
    wchar_t c = text[at];
    if (c != L'\r' && c != L'\n') continue;
    lines.emplace_back(text, start, at - start);
    if (c == L'\r' && at + 1 < end && text[at + 1] == L'\n') ++at;
    start = at + 1;
  }
  if (start < end) lines.emplace_back(text, start, end - start);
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

// Whether the ANSI code page gives back exactly this text. The round trip catches
// both the default character and Windows' best-fit substitutes (such as U+0101
// turning into "a"), which the default-character flag alone does not report.
bool AnsiHoldsExactly(const std::wstring& text) {
  std::string bytes = ToMultiByte(CP_ACP, text);
  bool ok = false;
  std::wstring back =
      ToWide(CP_ACP, 0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ok);
  return ok && back == text;
}

}  // namespace

DecodedText DecodeText(const std::vector<std::uint8_t>& bytes) {
  DecodedText result;
  std::wstring text;
  bool ok = true;
  if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) {
    result.encoding = TextEncoding::Utf8;
    text = ToWide(kUtf8CodePage, MB_ERR_INVALID_CHARS, bytes.data() + 3, bytes.size() - 3, ok);
    if (!ok) return result;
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
    text = ToWide(CP_ACP, 0, bytes.data(), bytes.size(), ok);
  }
  result.lines = SplitLines(text);
  return result;
}

TextEncoding SaveEncodingFor(const std::vector<std::wstring>& lines, TextEncoding encoding) {
  if (encoding != TextEncoding::None && encoding != TextEncoding::Ansi) return encoding;
  if (GetACP() == kUtf8CodePage) return encoding;
  for (const auto& line : lines)
    if (!AnsiHoldsExactly(line)) return TextEncoding::Utf8;
  return encoding;
}

std::vector<std::uint8_t> EncodeText(const std::vector<std::wstring>& lines,
                                     TextEncoding encoding) {
  encoding = SaveEncodingFor(lines, encoding);
  const std::wstring text = JoinLines(lines);
  std::vector<std::uint8_t> bytes;
  switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
      const bool bigEndian = encoding == TextEncoding::Utf16BE;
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
    case TextEncoding::Utf8: {
      std::string utf8 = ToMultiByte(kUtf8CodePage, text);
      bytes = {0xEF, 0xBB, 0xBF};
      bytes.insert(bytes.end(), utf8.begin(), utf8.end());
      return bytes;
    }
    case TextEncoding::None:
    case TextEncoding::Ansi:
      break;
  }
  // Where the ANSI code page is UTF-8 itself, the text carries the UTF-8 mark.
  const UINT codePage = GetACP();
  if (codePage == kUtf8CodePage) bytes = {0xEF, 0xBB, 0xBF};
  std::string ansi = ToMultiByte(codePage, text);
  bytes.insert(bytes.end(), ansi.begin(), ansi.end());
  return bytes;
}

}  // namespace vcl
