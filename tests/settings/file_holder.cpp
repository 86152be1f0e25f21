// Holds a file open in another process for the settings tests.
// Arguments: path, "read", "write" or "shared", the name of an event to set once the file is
// open, the name of an event whose setting lets it go. Exit code 2: could not open.
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 5) return 3;
  // A writer lets others read and write; a reader lets others only read; a shared reader
  // (as a backup or search tool) lets others do anything, deleting included.
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  if (lstrcmpW(args[2], L"write") == 0) {
    access = GENERIC_WRITE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (lstrcmpW(args[2], L"shared") == 0) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  HANDLE file = CreateFileW(args[1], access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, args[3]);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, args[4]);
  if (ready == nullptr || release == nullptr) return 4;
  SetEvent(ready);
  // The test lets go long before this; the limit only stops an orphan holder.
  WaitForSingleObject(release, 120000);
  CloseHandle(file);
  return 0;
}
