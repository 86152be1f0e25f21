// Fuzzer: the reading rule of settings files and the integer conversion of their lines,
// through their portable core. The input is a file's bytes; the 8-bit code pages are
// read here as Latin-1, or refused where a byte is 0x81 (as Windows' ANSI code page
// refuses bytes it does not map). Each line is then converted as the settings convert
// theirs, and the conversion checked against a reading of the same rule written the
// plain way. Lines read must carry no break and no NUL, and must come back the same
// when written out again in the encoding they came in.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/integer_text.h"
#include "base/text_lines.h"

namespace {

std::optional<std::wstring> latin1(vcl::TextEncoding, std::span<const std::uint8_t> bytes) {
  std::wstring text;
  for (std::uint8_t b : bytes) {
    if (b == 0x81) return std::nullopt;
    text += static_cast<wchar_t>(b);
  }
  return text;
}

bool isHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
bool isDecimal(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The rule as stated: spaces, a sign, then decimal digits that fit, or up to eight
// hexadecimal digits past leading zeros behind $, x, X, 0x or 0X, taken as 32 bits.
std::optional<std::int32_t> reference(std::wstring text) {
  std::size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::nullopt;
  text.erase(0, first);
  bool negative = text[0] == L'-';
  if (text[0] == L'-' || text[0] == L'+') text.erase(0, 1);
  bool hexadecimal = true;
  if (text.rfind(L"0x", 0) == 0 || text.rfind(L"0X", 0) == 0) text.erase(0, 2);
  else if (!text.empty() && (text[0] == L'$' || text[0] == L'x' || text[0] == L'X')) text.erase(0, 1);
  else hexadecimal = false;
  if (text.empty()) return std::nullopt;
  for (wchar_t c : text)
    if (!(hexadecimal ? isHex(c) : isDecimal(c))) return std::nullopt;
  text.erase(0, std::min(text.find_first_not_of(L'0'), text.size() - 1));
  if (text.size() > (hexadecimal ? 8u : 10u)) return std::nullopt;
  std::string narrow(text.begin(), text.end());
  unsigned long long magnitude = std::stoull(narrow, nullptr, hexadecimal ? 16 : 10);
  if (hexadecimal) {
    auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  vcl::DecodedText decoded = vcl::DecodeTextWith(bytes, latin1);
  for (const std::wstring& line : decoded.lines) {
    if (line.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos) std::abort();
    if (vcl::ParseInt32(line) != reference(line)) std::abort();
  }
  // Written out again in the encoding it came in, the text reads back the same.
  std::wstring text = vcl::JoinLines(decoded.lines);
  std::vector<std::uint8_t> again;
  switch (decoded.encoding) {
    case vcl::TextEncoding::Utf16LE:
    case vcl::TextEncoding::Utf16BE:
      again = vcl::Utf16Bytes(text, decoded.encoding == vcl::TextEncoding::Utf16BE);
      break;
    case vcl::TextEncoding::Utf8:
      again = {0xEF, 0xBB, 0xBF};
      [[fallthrough]];
    default:
      for (wchar_t c : text) again.push_back(static_cast<std::uint8_t>(c));
  }
  vcl::DecodedText reread = vcl::DecodeTextWith(again, latin1);
  if (reread.lines != decoded.lines || reread.encoding != decoded.encoding) std::abort();
  return 0;
}
