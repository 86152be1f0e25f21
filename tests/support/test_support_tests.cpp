// The helpers that every Wine test leans on: they must really isolate and really wait.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testing_support;

TEST(TempDir, IsEmptyFolderThatGoesAwayWithEverythingInIt) {
  std::wstring path;
  {
    TempDir dir;
    path = dir.path();
    DWORD a = GetFileAttributesW(path.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_DIRECTORY);
    CreateDirectoryW(dir.file(L"sub").c_str(), nullptr);
    writeBytes(dir.file(L"sub\\a.txt"), bytesOf("x"));
    writeBytes(dir.file(L"b.txt"), bytesOf("y"));
    // A plain DeleteFileW fails on a read-only file, so the check after this scope holds only if
    // the folder's removal copes with that attribute too.
    SetFileAttributesW(dir.file(L"b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  }
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(TempProfile, SetsUserProfileAndRestoresIt) {
  auto before = getEnv(L"USERPROFILE");
  {
    TempProfile profile;
    EXPECT_EQ(getEnv(L"USERPROFILE"), profile.path());
    // Were the two equal, the last check could not tell a restored value from one left behind.
    EXPECT_NE(before, profile.path());
  }
  EXPECT_EQ(getEnv(L"USERPROFILE"), before);
}

TEST(WaitFor, ReturnsFalseWhenTheConditionNeverHolds) {
  int calls = 0;
  EXPECT_FALSE(waitFor([&] { return ++calls < 0; }, std::chrono::milliseconds(100)));
  // A single look at the condition would leave calls at 1, so a higher count shows that waitFor
  // really polls.
  EXPECT_GT(calls, 1);
  // The counter runs on from the first wait, so this one may hold at its first look or need a few
  // more.
  EXPECT_TRUE(waitFor([&] { return ++calls > 5; }));
}

TEST(TestDrive, RigMapsADriveLetterToAnEmptyTemporaryFolder) {
  auto drive = getEnv(L"QUILLANE_TEST_DRIVE");
  if (!drive) GTEST_SKIP() << "not run by the test rig";
  std::wstring root = *drive + L"\\";
  EXPECT_EQ(GetDriveTypeW(root.c_str()), static_cast<UINT>(DRIVE_FIXED));
  std::wstring probe = root + L"probe.txt";
  writeBytes(probe, bytesOf("probe"));
  EXPECT_TRUE(fileExists(probe));
  DeleteFileW(probe.c_str());
}
