// The dialog pressing OK over and over in another process (settings_save_loop.exe): it saves
// two sets of settings over a settings file in turn, the second first, until the object stops
// it or goes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace testing_support {

class SavingProcess {
 public:
  // `program` is the helper's path; the two sets are loaded from `first` and `second`.
  SavingProcess(const std::wstring& program, const std::wstring& path, const std::wstring& first,
                const std::wstring& second);
  ~SavingProcess();
  SavingProcess(const SavingProcess&) = delete;
  SavingProcess& operator=(const SavingProcess&) = delete;

  bool started() const { return process_.hProcess != nullptr; }
  bool running() const;
  // Stops it; how many of its saves failed, or nullopt when it did not end by itself or could
  // not begin (its exit code above 100).
  std::optional<DWORD> Stop();

 private:
  HANDLE stop_ = nullptr;
  PROCESS_INFORMATION process_{};
};

}  // namespace testing_support
