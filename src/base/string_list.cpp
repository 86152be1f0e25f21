#include "base/string_list.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "base/exceptions.h"

namespace vcl {

namespace {

// The longest folder that GetTempFileNameW takes on Windows: room is left for the
// name it makes. Wine takes longer ones, so the limit is applied here, alike on both.
constexpr size_t kLongestTemporaryFolder = MAX_PATH - 14;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

// Truncates an open file to nothing and writes the bytes from its start.
bool WriteInPlace(HANDLE file, const std::vector<std::uint8_t>& bytes) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
         WriteAll(file, bytes) && FlushFileBuffers(file);
}

// The folder that holds `path`, with its trailing backslash, for a temporary file
// beside it; empty when the path cannot be resolved.
std::wstring FolderOf(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  wchar_t* name = nullptr;
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), &name);
  if (length == 0 || length >= needed || name == nullptr) return {};
  return full.substr(0, static_cast<size_t>(name - full.data()));
}

// Makes an empty temporary file in the folder of `path` and returns its name; the empty
// name when none can be made there.
std::wstring TemporaryFileBeside(const std::wstring& path) {
  const std::wstring folder = FolderOf(path);
  if (folder.empty() || folder.size() > kLongestTemporaryFolder) return {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempFileNameW(folder.c_str(), L"~pl", 0, name) == 0) return {};
  return name;
}

}  // namespace

const std::wstring& TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError::IndexOutOfBounds(index);
  return lines_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, std::wstring text) {
  if (index < 0 || index >= Count()) throw EStringListError::IndexOutOfBounds(index);
  lines_[static_cast<size_t>(index)] = std::move(text);
}

void TStringList::Add(std::wstring text) { lines_.push_back(std::move(text)); }

void TStringList::Clear() { lines_.clear(); }

void TStringList::LoadFromFile(const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw EFOpenError::ForFile(path, GetLastError());

  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) throw EFOpenError::ForFile(path, GetLastError());
  // Text beyond what the code-page conversions can take in one piece is refused.
  if (size.QuadPart > std::numeric_limits<int>::max())
    throw EFOpenError::ForFile(path, ERROR_FILE_TOO_LARGE);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size.QuadPart));
  std::uint8_t chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr))
      throw EInOutError::ForCode(static_cast<int>(GetLastError()));
    if (got == 0) break;
    if (bytes.size() + got > static_cast<size_t>(std::numeric_limits<int>::max()))
      throw EFOpenError::ForFile(path, ERROR_FILE_TOO_LARGE);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  file.Close();

  DecodedText decoded = DecodeText(bytes);
  lines_ = std::move(decoded.lines);
  encoding_ = decoded.encoding;
}

// A save must never leave a cut-off or empty file behind when it stops part-way
// (disk full, process killed). The new bytes go to a temporary file in the same
// folder, which is flushed and then renamed over the target in one step.
//
// The target itself is first opened for writing with no sharing, creating it when
// missing: that is how a save notices the file open anywhere else (in any mode) and
// fails for the target's own path, and it keeps other processes out while the new
// text is written. That handle must be closed before the rename: a file that any
// handle, ours included, holds without delete sharing cannot be replaced (Wine 8
// fails both MoveFileExW and ReplaceFileW with a sharing violation then, as Windows
// does). MoveFileExW is used rather than ReplaceFileW because it also works when the
// target has vanished in the short gap after that close; a process that opens the
// file in that gap makes the rename fail, reported as the same create error.
//
// Where no temporary file can be made beside the target (a folder in which the user
// may change files but not create them, or a folder path too long for a temporary
// name), the text is written in place through the handle already held: the file is
// truncated and written whole, which is what a plain save does anyway.
void TStringList::SaveToFile(const std::wstring& path) const {
  const TextEncoding encoding = SaveEncodingFor(lines_, encoding_);
  const std::vector<std::uint8_t> bytes = EncodeText(lines_, encoding);

  Handle target(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target.Valid()) throw EFCreateError::ForFile(path, GetLastError());
  const bool targetIsNew = GetLastError() != ERROR_ALREADY_EXISTS;

  // On failure: no temporary file left, and no target that this save made.
  auto failure = [&](DWORD error, const std::wstring& temporary) {
    target.Close();
    if (!temporary.empty()) DeleteFileW(temporary.c_str());
    if (targetIsNew) DeleteFileW(path.c_str());
    return EFCreateError::ForFile(path, error);
  };

  std::wstring temporary = TemporaryFileBeside(path);
  HANDLE opened = INVALID_HANDLE_VALUE;
  if (!temporary.empty()) {
    opened = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Wine's GetTempFileNameW names a file even when it could not create it.
      if (error != ERROR_FILE_NOT_FOUND) throw failure(error, temporary);
      temporary.clear();
    }
  }
  if (temporary.empty()) {
    if (!WriteInPlace(target.Get(), bytes)) throw failure(GetLastError(), {});
    target.Close();
    encoding_ = encoding;
    return;
  }

  {
    Handle file(opened);
    if (!WriteAll(file.Get(), bytes) || !FlushFileBuffers(file.Get())) {
      const DWORD error = GetLastError();
      file.Close();  // an open file cannot be deleted
      throw failure(error, temporary);
    }
  }

  target.Close();
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    throw EFCreateError::ForFile(path, error);
  }
  encoding_ = encoding;
}

}  // namespace vcl
