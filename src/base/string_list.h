// The class library's string list: ordered UTF-16 lines that load from and save to
// text files, remembering the encoding that they were loaded in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_lines.h"

namespace vcl {

// Reads a file's bytes: the encoding by its byte-order mark (ANSI without one), lines
// broken at CR, LF or CR LF, the text ending at the first NUL character. A UTF-8 text
// holding any invalid sequence yields no lines at all.
DecodedText DecodeText(const std::vector<std::uint8_t>& bytes);

// The encoding that a save really uses for these lines. It is the given one, except
// that ANSI (or never loaded) lines that the ANSI code page cannot hold exactly go
// out as UTF-8 with its mark, so that no character, such as one in a movie path,
// comes back altered.
TextEncoding SaveEncodingFor(const std::vector<std::wstring>& lines, TextEncoding encoding);

// A file's bytes for these lines: the mark of the encoding that SaveEncodingFor
// picks, then every line followed by CR LF.
std::vector<std::uint8_t> EncodeText(const std::vector<std::wstring>& lines, TextEncoding encoding);

class TStringList {
 public:
  using TextEncoding = vcl::TextEncoding;

  int Count() const { return static_cast<int>(lines_.size()); }
  // Reading or replacing a line that the list does not have raises EStringListError.
  const std::wstring& Get(int index) const;
  const std::wstring& operator[](int index) const { return Get(index); }
  void Put(int index, std::wstring text);
  void Add(std::wstring text);
  void Clear();

  // Encoding of the last load, or of the last save that had to leave ANSI.
  TextEncoding Encoding() const { return encoding_; }
  const std::vector<std::wstring>& Lines() const { return lines_; }

  // Replaces the lines with the file's; other processes may read it meanwhile but
  // not write it. Raises EFOpenError when the file cannot be opened.
  void LoadFromFile(const std::wstring& path);

  // Writes the file whole, letting no other process open it while it is written.
  // The old file stays untouched until the new one is complete on disk, except where
  // no temporary file can be made beside it: then it is truncated and written in
  // place. Raises EFCreateError when the file cannot be created or written, or is
  // open elsewhere; a file that the failed save itself created is removed again.
  void SaveToFile(const std::wstring& path) const;

 private:
  std::vector<std::wstring> lines_;
  // Saving is a read-only use of the list, but a save that had to switch to UTF-8
  // must be remembered so that later saves keep that file's encoding.
  mutable TextEncoding encoding_ = TextEncoding::None;
};

}  // namespace vcl
