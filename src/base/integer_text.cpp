#include "base/integer_text.h"

namespace vcl {

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::wstring_view text) {
  const size_t end = text.size();
  size_t at = 0;
  while (at < end && text[at] == L' ') ++at;

  bool negative = false;
  if (at < end && (text[at] == L'+' || text[at] == L'-')) {
    negative = text[at] == L'-';
    ++at;
  }

  // Work out the prefix before the digits: "0x" must be checked before a plain
  // decimal "0", which it would otherwise start.
  bool hexadecimal = false;
  if (at < end && (text[at] == L'$' || text[at] == L'x' || text[at] == L'X')) {
    hexadecimal = true;
    at += 1;
  } else if (at + 1 < end && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X')) {
    hexadecimal = true;
    at += 2;
  }

  if (at == end) return std::nullopt;

  if (hexadecimal) {
    while (at < end && text[at] == L'0' && at + 1 < end) ++at;
    if (end - at > 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (; at < end; ++at) {
      int digit = HexValue(text[at]);
      if (digit < 0) return std::nullopt;
      bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }

  // The magnitude may reach 2^31 for a negative value; stop as soon as it cannot fit.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; at < end; ++at) {
    wchar_t c = text[at];
    if (c < L'0' || c > L'9') return std::nullopt;
    magnitude = magnitude * 10 + (c - L'0');
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace vcl
