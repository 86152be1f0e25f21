// Bytes of a text file to lines and back, by the class library's rules for encodings,
// byte-order marks and line breaks.
#include <windows.h>

#include <limits>

#include "base/string_list.h"
#include "base/text_lines.h"

namespace vcl {

namespace {

constexpr UINT kUtf8CodePage = 65001;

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
  return DecodeTextWith(bytes, [](TextEncoding encoding, std::span<const std::uint8_t> text) {
    bool ok = true;
    std::wstring wide = encoding == TextEncoding::Utf8
                            ? ToWide(kUtf8CodePage, MB_ERR_INVALID_CHARS, text.data(), text.size(), ok)
                            : ToWide(CP_ACP, 0, text.data(), text.size(), ok);
    return ok ? std::optional<std::wstring>(std::move(wide)) : std::nullopt;
  });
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
    case TextEncoding::Utf16BE:
      return Utf16Bytes(text, encoding == TextEncoding::Utf16BE);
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
