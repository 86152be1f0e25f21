// Saves the settings as the dialog's OK does, but stops for good once half the new text is
// written, so that a test can kill it there. Arguments: the settings path, the name of an
// event to set at that point. Exit codes: 0 saved (the fault did not hit), 10 the save
// failed, 2 bad arguments, 3 the file did not load.
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/exceptions.h"
#include "settings/settings_file.h"
#include "write_fault.h"

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 3) return 2;
  const std::wstring path = args[1];
  HANDLE halfway = OpenEventW(EVENT_MODIFY_STATE, FALSE, args[2]);
  if (halfway == nullptr) return 2;
  vcl::TStringList lines;
  try {
    settings::Load(path, lines);
    settings::ReplaceLine(lines, settings::kBackgroundTypeLine, L"1");
    settings::ReplaceLine(lines, settings::kColourCodeLine, L"00FF00");
    settings::ReplaceLine(lines, settings::kMoviePathLine, L"C:\\movies\\new.swf");
    settings::ReplaceLine(lines, settings::kLanguageLine, L"ENGMUI");
  } catch (const vcl::Exception&) {
    return 3;
  }
  write_fault::Arm(write_fault::Plan::PauseHalf, halfway);
  try {
    settings::Save(path, lines);
  } catch (const vcl::Exception&) {
    return 10;
  }
  return 0;
}
