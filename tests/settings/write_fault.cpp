/*
 * Replaces WriteFile and breaks one write half-way once a plan is armed. Arm stores the plan, and
 * FaultyWriteFile takes it by exchange, so a single write gets it and later ones pass through. The
 * counts of that write stay readable until the next Arm.
 */
#include "write_fault.h"

#include <atomic>

namespace {

std::atomic<write_fault::Plan> plan{write_fault::Plan::None};
std::atomic<HANDLE> pauseEvent{nullptr};
std::atomic<DWORD> halfWritten{0};
std::atomic<DWORD> asked{0};

}  // namespace

extern "C" {
// The import slot of the real WriteFile, under the name the linker gives it with --wrap.
extern decltype(&WriteFile) __real___imp_WriteFile;

static BOOL WINAPI FaultyWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                   LPOVERLAPPED overlapped) {
  // One byte has no half to write, so such a call leaves the plan armed; five bytes would put down
  // two.
  if (count < 2 || plan.load() == write_fault::Plan::None)
    return __real___imp_WriteFile(file, buffer, count, written, overlapped);
  const write_fault::Plan now = plan.exchange(write_fault::Plan::None);
  DWORD done = 0;
  if (!__real___imp_WriteFile(file, buffer, count / 2, &done, overlapped)) return FALSE;
  FlushFileBuffers(file);
  halfWritten = done;
  asked = count;
  if (now == write_fault::Plan::PauseHalf) {
    if (pauseEvent.load()) SetEvent(pauseEvent.load());
    for (;;) Sleep(INFINITE);  // until the test kills the process
  }
  if (written) *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

decltype(&WriteFile) __wrap___imp_WriteFile = FaultyWriteFile;
}

namespace write_fault {

void Arm(Plan next, HANDLE event) {
  pauseEvent = event;
  halfWritten = 0;
  asked = 0;
  // Stored last, so a write that sees the plan finds the event and zeroed counts ready.
  plan = next;
}

DWORD HalfWritten() { return halfWritten; }
DWORD Asked() { return asked; }

}  // namespace write_fault
