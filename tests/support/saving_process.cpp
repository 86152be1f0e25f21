/*
 * Starts a helper process and ends it through a named event whose name is passed on the command
 * line. Stop signals the event, waits, and reads the exit code as a count of failures; the
 * destructor calls it too.
 */
#include "saving_process.h"

#include "test_support.h"

namespace testing_support {

SavingProcess::SavingProcess(const std::wstring& program, const std::wstring& path,
                             const std::wstring& first, const std::wstring& second) {
  static int serial = 0;
  const std::wstring name = L"quillane_save_loop_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++serial);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  std::wstring command = L"\"" + program + L"\" \"" + path + L"\" " + name + L" \"" + first +
                         L"\" \"" + second + L"\"";
  if (stop_) startProcess(command, process_);
}

SavingProcess::~SavingProcess() {
  Stop();
  if (stop_) CloseHandle(stop_);
}

bool SavingProcess::running() const {
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> SavingProcess::Stop() {
  if (!process_.hProcess) return std::nullopt;
  SetEvent(stop_);
  std::optional<DWORD> failures;
  if (WaitForSingleObject(process_.hProcess, 60000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    // Code 3 means three failed saves; 101 or more gives nullopt.
    if (code <= 100) failures = code;
  } else {
    // After 60 seconds without an exit the process is killed, and failures stays empty.
    TerminateProcess(process_.hProcess, 255);
    WaitForSingleObject(process_.hProcess, 60000);
  }
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
  // With the handles zeroed, a second Stop, such as the destructor's, returns at once.
  process_ = {};
  return failures;
}

}  // namespace testing_support
