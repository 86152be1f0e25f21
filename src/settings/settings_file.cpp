#include "settings/settings_file.h"

#include <windows.h>

#include <algorithm>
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
  WaitingForOtherProcesses<vcl::EFCreateError>(path, [&] { lines.SaveToFile(path); });
}

}  // namespace settings
