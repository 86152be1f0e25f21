// The reading rule of text files on its own: the encoding by the byte-order mark, UTF-16
// code units, lines broken at CR, LF or CR LF, the text ending at the first NUL. Nothing
// here needs Windows; the 8-bit code pages (the ANSI one, UTF-8) are read by a function
// that the caller hands in (MultiByteToWideChar on Windows).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

enum class TextEncoding {
  None,     // never loaded: saved in the system's ANSI code page
  Ansi,     // no byte-order mark: the system's ANSI code page
  Utf8,     // EF BB BF
  Utf16LE,  // FF FE
  Utf16BE,  // FE FF
};

struct DecodedText {
  std::vector<std::wstring> lines;
  TextEncoding encoding = TextEncoding::None;
};

// Turns the bytes after the mark into text for Ansi or Utf8; nothing when the bytes
// are not valid in that encoding.
using CodePageReader =
    std::function<std::optional<std::wstring>(TextEncoding encoding, std::span<const std::uint8_t> bytes)>;

// A file's bytes to lines: the encoding by its mark (ANSI without one), UTF-16 read
// here (a lone last byte left out), the 8-bit encodings by `read`. Text that `read`
// refuses yields no lines at all.
DecodedText DecodeTextWith(std::span<const std::uint8_t> bytes, const CodePageReader& read);

// Lines of a text: broken at CR, LF or CR LF, ending at the first NUL; a break at the
// very end starts no further line.
std::vector<std::wstring> SplitLines(std::wstring_view text);

// The lines, each followed by CR LF.
std::wstring JoinLines(const std::vector<std::wstring>& lines);

// The text as UTF-16 bytes in the given order, after its mark.
std::vector<std::uint8_t> Utf16Bytes(std::wstring_view text, bool bigEndian);

}  // namespace vcl
