// Saves two sets of settings in turn, the second first, as a dialog whose OK is pressed over and over (many
// times faster than a hand can), until told to stop: the other process for the tests of reading while saving. Arguments:
// the settings path, the name of an event that stops it. Exit code: how many saves failed
// (at most 100), or 200 for bad arguments.
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/exceptions.h"
#include "settings/settings_file.h"
#include "settings_pair.h"

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 3) return 200;
  const std::wstring path = args[1];
  HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, args[2]);
  if (stop == nullptr) return 200;
  vcl::TStringList lists[2];
  for (int which = 0; which < 2; ++which)
    for (const std::wstring& line : settings_pair::Lines(which)) lists[which].Add(line);
  int failures = 0;
  for (int turn = 1; WaitForSingleObject(stop, 0) == WAIT_TIMEOUT; ++turn) {
    try {
      settings::Save(path, lists[turn % 2]);
    } catch (const vcl::Exception&) {
      if (failures < 100) ++failures;
    }
    Sleep(20);
  }
  return failures;
}
