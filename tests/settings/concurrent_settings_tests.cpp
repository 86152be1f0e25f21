// Reading the settings, as every saver window does when it is made, while the dialog in
// another process saves them over and over: each read gives the old or the new settings
// whole, never a mix, a cut-off text or an error, and no save of the dialog fails for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/exceptions.h"
#include "settings/settings_file.h"
#include "saving_process.h"
#include "settings_pair.h"
#include "test_support.h"

using namespace settings;
using testing_support::TempDir;
using Lines = std::vector<std::wstring>;

TEST(ReadingWhileSaving, EveryReadGivesOneWholeSetAndNoSaveFails) {
  TempDir profile;
  const std::wstring path = SettingsPath(profile.path());
  const std::wstring sets[] = {profile.file(L"first.cfg"), profile.file(L"second.cfg")};
  for (int which = 0; which < 2; ++which) {
    vcl::TStringList lines;
    for (const std::wstring& line : settings_pair::Lines(which)) lines.Add(line);
    Save(sets[which], lines);
    if (which == 0) Save(path, lines);
  }

  testing_support::SavingProcess dialog(
      testing_support::exeDir() + L"\\settings_save_loop.exe", path, sets[0], sets[1]);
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
