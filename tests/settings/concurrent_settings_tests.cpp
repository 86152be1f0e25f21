// Reading the settings, as every saver window does when it is made, while the dialog in
// another process saves them over and over: each read gives the old or the new settings
// whole, never a mix, a cut-off text or an error, and no save of the dialog fails for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/exceptions.h"
#include "settings/settings_file.h"
#include "settings_pair.h"
#include "test_support.h"

using namespace settings;
using testing_support::TempDir;
using Lines = std::vector<std::wstring>;

namespace {

// The dialog pressing OK over and over in another process, until the object goes.
class SavingProcess {
 public:
  explicit SavingProcess(const std::wstring& path) {
    const std::wstring name = L"quillane_save_loop_" + std::to_wstring(GetCurrentProcessId());
    stop_ = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    std::wstring command = L"\"" + testing_support::exeDir() + L"\\settings_save_loop.exe\" \"" +
                           path + L"\" " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (stop_ && !CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process_))
      process_ = {};
  }
  ~SavingProcess() {
    Stop();
    if (stop_) CloseHandle(stop_);
  }
  bool started() const { return process_.hProcess != nullptr; }
  bool running() const {
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
  }
  // Stops it; how many of its saves failed, or nullopt when it did not end.
  std::optional<DWORD> Stop() {
    if (!process_.hProcess) return std::nullopt;
    SetEvent(stop_);
    std::optional<DWORD> failures;
    if (WaitForSingleObject(process_.hProcess, 60000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_.hProcess, &code);
      failures = code;
    } else {
      TerminateProcess(process_.hProcess, 255);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
    return failures;
  }

 private:
  HANDLE stop_ = nullptr;
  PROCESS_INFORMATION process_{};
};

}  // namespace

TEST(ReadingWhileSaving, EveryReadGivesOneWholeSetAndNoSaveFails) {
  TempDir profile;
  const std::wstring path = SettingsPath(profile.path());
  vcl::TStringList first;
  for (const std::wstring& line : settings_pair::Lines(0)) first.Add(line);
  Save(path, first);

  SavingProcess dialog(path);
  ASSERT_TRUE(dialog.started());
  // Reads as the saver window's creation does, until the read settings have changed from one
  // set to the other many times, which shows that saves really ran between the reads; the
  // other process saves the second set first. A generous limit stops a run that stalls.
  int reads = 0, seen[2] = {0, 0}, changes = 0, mixed = 0, failed = 0, last = 0;
  std::wstring firstFailure;
  const ULONGLONG start = GetTickCount64();
  while (changes < 40 && GetTickCount64() - start < 120000 && dialog.running()) {
    ++reads;
    try {
      ASSERT_TRUE(FileExists(path)) << "the file was missing at read " << reads;
      vcl::TStringList lines;
      Load(path, lines);
      int which = -1;
      if (lines.Lines() == settings_pair::Lines(0)) which = 0;
      if (lines.Lines() == settings_pair::Lines(1)) which = 1;
      if (which < 0) {
        ++mixed;
        continue;
      }
      ++seen[which];
      changes += which != last;
      last = which;
    } catch (const vcl::Exception& e) {
      if (failed++ == 0) firstFailure = std::wstring(e.ClassName()) + L": " + e.Message();
    }
  }
  const auto saveFailures = dialog.Stop();
  std::printf("%d reads in %llu ms: first set %d, second set %d, %d changes, neither %d, "
              "failed %d\n",
              reads, GetTickCount64() - start, seen[0], seen[1], changes, mixed, failed);
  EXPECT_EQ(failed, 0) << "first: " << testing::PrintToString(firstFailure);
  EXPECT_EQ(mixed, 0);
  EXPECT_GE(changes, 40) << "the other process's saves did not show between the reads";
  ASSERT_TRUE(saveFailures.has_value()) << "the saving process did not stop";
  EXPECT_EQ(*saveFailures, 0u) << "saves of the dialog failed while the file was read";
}
