/*
 * Shared helpers for tests: temporary folders, environment variables, whole-file reads and writes,
 * waiting and process starts. TempDir and ScopedEnv undo their change when they go out of scope,
 * the former through removeTree. File helpers throw std::runtime_error when a file cannot be
 * opened, while startProcess reports failure by its result.
 */
#include "test_support.h"

#include <cstdio>
#include <stdexcept>

namespace testing_support {

std::optional<std::wstring> getEnv(const std::wstring& name) {
  // The size asked for here counts the closing null, the length returned by the second call does
  // not: "AB" gives 3, then 2. A variable set to an empty text therefore gives 1, then 0, and
  // comes back as an empty string, not as nullopt.
  DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name.c_str(), value.data(), n);
  value.resize(n);
  return value;
}

TempDir::TempDir() {
  std::wstring base;
  if (auto rig = getEnv(L"QUILLANE_TEST_TMP")) {
    base = *rig;
  } else {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    base.assign(buffer, n);
  }
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  // Shared by all TempDir objects of the process, so two made within the same clock tick still get
  // different names. If a name is already taken, the next attempt has a new number.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = base + L"\\t" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                             std::to_wstring(GetTickCount64() % 100000) + L"_" +
                             std::to_wstring(++counter);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() { removeTree(path_); }

ScopedEnv::ScopedEnv(const std::wstring& name, std::optional<std::wstring> value)
    : name_(name), old_(getEnv(name)) {
  SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

std::vector<std::uint8_t> readBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a file for reading");
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(h);
  return bytes;
}

void writeBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a file");
  DWORD written = 0;
  // Empty content skips the write, and written stays 0, which matches the size checked below.
  BOOL ok = bytes.empty() ||
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Closed before the check, so that the throw does not leak the handle.
  CloseHandle(h);
  if (!ok || written != bytes.size()) throw std::runtime_error("cannot write a file");
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool fileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void removeTree(const std::wstring& path) {
  // Without this, an empty path would make the pattern `\*` and clear out the root of the current
  // drive.
  if (path.empty()) return;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      // A read-only file cannot be deleted until the attribute is cleared.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      // Only real folders are entered. A folder that is a reparse point, such as a junction, is
      // removed as a link, so that its target's content stays.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        removeTree(child);
      else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(child.c_str());
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(find, &data));
    // An open search can keep the folder from being removed, so it is closed before
    // RemoveDirectoryW.
    FindClose(find);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}

void pumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  for (;;) {
    if (condition()) return true;
    // One last look after the deadline, for a condition that came true since the check above.
    if (GetTickCount64() >= end) return condition();
    // Lets windows of the calling thread handle their messages while it waits; the condition may
    // depend on them.
    pumpMessages();
    Sleep(10);
  }
}

std::wstring exeDir() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

bool startProcess(const std::wstring& commandLine, PROCESS_INFORMATION& info,
                  const wchar_t* environment, const wchar_t* currentDirectory, DWORD* error) {
  DWORD last = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The pauses grow by 500 ms: 500, 1000, 1500 and 2000, so five failed starts take at least 5
    // seconds.
    if (attempt > 0) Sleep(500u * attempt);
    // CreateProcessW may write into its command line.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The environment block is made of wide characters, which CreateProcessW must be told by this
    // flag.
    const DWORD flags = environment ? CREATE_UNICODE_ENVIRONMENT : 0;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags,
                       const_cast<wchar_t*>(environment), currentDirectory, &startup, &info))
      return true;
    last = GetLastError();
    std::fprintf(stderr, "start %d of %ls failed (system error %lu)\n", attempt + 1,
                 commandLine.c_str(), static_cast<unsigned long>(last));
  }
  // Leaves null handles after failure; SavingProcess tells from hProcess whether its helper
  // started.
  info = {};
  if (error) *error = last;
  return false;
}

}  // namespace testing_support
