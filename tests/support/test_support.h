// Test helpers for Windows tests: each test works only inside temporary folders of its own.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh empty folder, removed with everything in it when the object goes.
// It lies under QUILLANE_TEST_TMP when the rig sets it, else under the system's temp folder.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// Sets (or, with nullopt, removes) an environment variable of this process for the
// object's lifetime, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const std::wstring& name, std::optional<std::wstring> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// A temporary folder that is USERPROFILE while the object lives.
class TempProfile {
 public:
  TempProfile() : env_(L"USERPROFILE", dir_.path()) {}
  const std::wstring& path() const { return dir_.path(); }
  std::wstring settingsPath() const { return dir_.file(L"pelomirt.cfg"); }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

std::optional<std::wstring> getEnv(const std::wstring& name);

std::vector<std::uint8_t> readBytes(const std::wstring& path);
void writeBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytesOf(const std::string& text);
bool fileExists(const std::wstring& path);
void removeTree(const std::wstring& path);

// Polls `condition` until it holds or `limit` runs out, pumping this thread's messages
// meanwhile. Returns whether it held.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs and dispatches this thread's pending messages.
void pumpMessages();

// Folder of the running test program.
std::wstring exeDir();

// Starts a process from `commandLine` (CreateProcessW; `environment` is a Unicode block or
// null for this process's own, `currentDirectory` null for this process's own). Under load
// Wine now and then fails a start outright, so a failed start is tried a few times more.
// Returns whether it started; on failure `*error` (when given) is the last system error.
bool startProcess(const std::wstring& commandLine, PROCESS_INFORMATION& info,
                  const wchar_t* environment = nullptr, const wchar_t* currentDirectory = nullptr,
                  DWORD* error = nullptr);

}  // namespace testing_support
