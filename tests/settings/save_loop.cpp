// Saves two sets of settings over a settings file in turn, the second first, as a dialog whose
// OK is pressed over and over (many times faster than a hand can), until told to stop: the
// other process for the tests of reading while saving. Arguments: the settings path, the name
// of an event that stops it, and two files from which the two sets are loaded. Exit code: how
// many saves failed (at most 100); 200 for bad arguments, 201 when a set does not load.
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/exceptions.h"
#include "settings/settings_file.h"

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 5) return 200;
  const std::wstring path = args[1];
  HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, args[2]);
  if (stop == nullptr) return 200;
  vcl::TStringList sets[2];
  try {
    settings::Load(args[3], sets[0]);
    settings::Load(args[4], sets[1]);
  } catch (const vcl::Exception&) {
    return 201;
  }
  int failures = 0;
  for (int turn = 1; WaitForSingleObject(stop, 0) == WAIT_TIMEOUT; ++turn) {
    try {
      settings::Save(path, sets[turn % 2]);
    } catch (const vcl::Exception&) {
      if (failures < 100) ++failures;
    }
    Sleep(20);
  }
  return failures;
}
