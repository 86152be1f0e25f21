#include "settings/settings_file.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/exceptions.h"

namespace settings {

namespace {

// The longest path that Win32 takes without the long-path prefix: MAX_PATH less
// the terminating NUL.
constexpr size_t kLongestPath = MAX_PATH - 1;

// Errors by which GetFileAttributesW says that a path names nothing at all, as
// opposed to something whose attributes it may not read.
bool MeansMissing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

// A symbolic link counts when its target is a file that opens for reading, or one
// that another process holds open so that it cannot be opened now.
bool LinkTargetIsFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  BY_HANDLE_FILE_INFORMATION information{};
  bool isFile = GetFileInformationByHandle(file, &information) &&
                !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(file);
  return isFile;
}

// Another process's load or save keeps the file to itself only while it reads or writes it,
// and every saver window and the dialog's OK load or save at moments that nobody chooses: a
// load or save that meets the file taken that way waits for it, a little at a time, and fails
// only when the file stays taken this long (a program that holds it open).
constexpr ULONGLONG kWaitForOtherProcess = 2000;  // milliseconds

// A save's last step, the rename over the file, is refused as "access denied" while another
// process has the file open for a load. A file that is read-only, or that the user may not
// write, refuses this open in the same words; one held open refuses it by a sharing violation.
bool MayBeTakenForAMoment(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return true;
}

// Runs the step again while it fails because another process has the file, up to the wait
// above.
template <class FileError, class Step>
void WaitingForOtherProcesses(const std::wstring& path, Step step) {
  const std::wstring shared = FileError::ForFile(path, ERROR_SHARING_VIOLATION).Message();
  const std::wstring denied = FileError::ForFile(path, ERROR_ACCESS_DENIED).Message();
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 10)) {
    try {
      step();
      return;
    } catch (const FileError& error) {
      const bool taken =
          error.Message() == shared || (error.Message() == denied && MayBeTakenForAMoment(path));
      if (!taken || GetTickCount64() - start >= kWaitForOtherProcess) throw;
    }
    Sleep(pause);
  }
}

// A save writes its new text to a temporary file beside the settings file, "~pl" with one
// to four hexadecimal digits and ".tmp", and moves that over the file. A save killed before
// the move leaves its temporary file behind; the next save removes such leftovers. Only
// files of exactly that name go, and only those last written more than a minute ago: a save
// in progress in another process writes and moves its own within moments.
constexpr ULONGLONG kLeftoverAge = 60ull * 10000000ull;  // in the 100 ns steps of FILETIME

bool IsTemporaryName(const std::wstring& name) {
  if (name.size() < 8 || name.size() > 11) return false;
  const size_t digits = name.size() - 7;  // "~pl" before, ".tmp" after
  if (CompareStringOrdinal(name.c_str(), 3, L"~pl", 3, TRUE) != CSTR_EQUAL) return false;
  if (CompareStringOrdinal(name.c_str() + 3 + digits, 4, L".tmp", 4, TRUE) != CSTR_EQUAL)
    return false;
  return std::all_of(
      name.begin() + 3, name.begin() + 3 + static_cast<std::ptrdiff_t>(digits), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
      });
}

ULONGLONG Ticks(const FILETIME& time) {
  return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// Removes the leftover temporary files of killed saves from the folder of `path`. Whatever
// cannot be removed (held open, read-only) stays; this never fails a save.
void RemoveLeftoverTemporaries(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return;
  std::wstring full(needed, L'\0');
  wchar_t* name = nullptr;
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), &name);
  if (length == 0 || length >= needed || name == nullptr) return;
  const std::wstring folder = full.substr(0, static_cast<size_t>(name - full.data()));
  if (folder.size() + 12 > kLongestPath) return;

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"~pl*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // The pattern also meets long names by their short forms: the long name must match.
    const std::wstring entry = found.cFileName;
    if (!IsTemporaryName(entry)) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    const ULONGLONG written = Ticks(found.ftLastWriteTime);
    if (written > Ticks(now) || Ticks(now) - written < kLeftoverAge) continue;
    DeleteFileW((folder + entry).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool IsEmptyFile(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
         data.nFileSizeLow == 0;
}

}  // namespace

std::wstring ProfileFolder() {
  DWORD needed = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(L"USERPROFILE", value.data(), needed);
  if (length >= needed) return {};  // changed in between; treat as unreadable
  value.resize(length);
  return value;
}

std::wstring SettingsPath(const std::wstring& folder) { return folder + L"\\" + kFileName; }

bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkTargetIsFile(path);
    return true;
  }
  if (MeansMissing(GetLastError())) return false;

  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateWithDefaults(const std::wstring& path, vcl::TStringList& lines) {
  if (vcl::FullPathName(path).size() > kLongestPath) throw vcl::EInOutError::PathTooLong();
  // Another start creating the file at the same moment has it to itself while it saves:
  // wait for that as a load does.
  HANDLE file = INVALID_HANDLE_VALUE;
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 10)) {
    file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || GetTickCount64() - start >= kWaitForOtherProcess)
      throw vcl::EInOutError::ForCode(static_cast<int>(error));
    Sleep(pause);
  }
  CloseHandle(file);

  lines.Add(kDefaultBackgroundType);
  lines.Add(kDefaultColourCode);
  lines.Add(kDefaultMoviePath);
  lines.Add(kDefaultLanguage);
  try {
    Save(path, lines);
  } catch (const vcl::Exception&) {
    // An empty settings file would stop every later start at its first line, for good;
    // without a file the next start simply tries creation again.
    DeleteFileW(path.c_str());
    throw;
  }
}

void Load(const std::wstring& path, vcl::TStringList& lines) {
  // Creation makes the file empty first and fills it by a save: a start that meets the
  // file in between waits for the save, and reads an empty file as it is only when it
  // stays empty.
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 10)) {
    WaitingForOtherProcesses<vcl::EFOpenError>(path, [&] { lines.LoadFromFile(path); });
    if (lines.Count() > 0 || !IsEmptyFile(path) || GetTickCount64() - start >= kWaitForOtherProcess)
      return;
    Sleep(pause);
  }
}

const std::wstring& Line(const vcl::TStringList& lines, int index) { return lines.Get(index); }

void ReplaceLine(vcl::TStringList& lines, int index, std::wstring text) {
  lines.Put(index, std::move(text));
}

void Save(const std::wstring& path, const vcl::TStringList& lines) {
  RemoveLeftoverTemporaries(path);
  WaitingForOtherProcesses<vcl::EFCreateError>(path, [&] { lines.SaveToFile(path); });
}

}  // namespace settings
