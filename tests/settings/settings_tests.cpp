// The settings file end to end on a real file system: path, existence test, creation
// with defaults and its failures, short files, and files shared with other processes.
#include <gtest/gtest.h>

#include <thread>

#include "base/exceptions.h"
#include "folder_conditions.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace settings;
using testing_support::bytesOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::TempProfile;
using testing_support::waitFor;
using testing_support::writeBytes;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::wstring>;

namespace {

// Joins class name and message into one string, so a single comparison checks both the type and
// the text of an exception. Only vcl::Exception is caught; an exception of another kind passes
// through to the test framework. A call that returns normally gives "no exception", which equals
// none of the expected texts.
template <typename Call>
std::wstring MessageOf(Call call) {
  try {
    call();
  } catch (const vcl::Exception& e) {
    return std::wstring(e.ClassName()) + L": " + e.Message();
  }
  return L"no exception";
}

// The 42 bytes of a new file, with the UTF-8 mark where the ANSI code page is UTF-8.
Bytes DefaultBytes() {
  // The size adds up line by line, each with its two-byte break: 3 + 8 + 23 + 8 = 42. This text
  // and kDefaultLines state the same defaults, once as bytes and once as lines, so they must
  // change together.
  Bytes bytes = bytesOf("0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n");
  if (GetACP() == 65001) bytes.insert(bytes.begin(), {0xEF, 0xBB, 0xBF});
  return bytes;
}

const Lines kDefaultLines = {L"0", L"C1C1C1", L"<your_tarnoviska.swf>", L"ENGMUI"};

// Another process that holds a file open ("read": reading, letting others read;
// "write": writing, letting others read and write) until the object goes.
class HeldByOtherProcess {
 public:
  // Both events are made before the process starts, because the holder opens them by name and
  // exits with code 4 if either is missing. They are manual-reset and start unset, so a signal
  // stays set however late the other side begins to wait.
  HeldByOtherProcess(const std::wstring& path, const wchar_t* mode) {
    // The process id keeps names apart between test programs running at once, and the serial
    // between holders in one program: in process 1234 the first holder gets "1234_1" and the next
    // "1234_2".
    const std::wstring tag =
        std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++serial_);
    const std::wstring readyName = L"quillane_holder_ready_" + tag;
    const std::wstring releaseName = L"quillane_holder_release_" + tag;
    ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    // The path is quoted because it may hold spaces; the mode and the event names have none. The
    // holder counts exactly five arguments, its own name included, and exits with code 3
    // otherwise.
    std::wstring command = L"\"" + testing_support::exeDir() + L"\\settings_file_holder.exe\" \"" +
                           path + L"\" " + mode + L" " + readyName + L" " + releaseName;
    if (!testing_support::startProcess(command, process_)) return;
    // Waiting for the process as well ends the wait at once if the holder exits without opening
    // the file. Only the ready event, at index 0, counts as holding; an early exit gives index 1
    // and a timeout another value, and both leave holding_ false, which the tests assert on.
    HANDLE either[] = {ready_, process_.hProcess};
    holding_ = WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
  }
  ~HeldByOtherProcess() {
    // The release comes first, then the wait for the process to end, so that the file is free
    // again when the object is gone. The tests rely on this when they save, create or start
    // another holder right after the block that holds the file.
    SetEvent(release_);
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  bool holding() const { return holding_; }

 private:
  static inline int serial_ = 0;
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool holding_ = false;
};

}  // namespace

TEST(SettingsPath, FolderFromUserProfileAndFileNameAppendedUnchanged) {
  {
    // The block ends the temporary profile before USERPROFILE is unset below, so the two settings
    // of the profile folder do not overlap.
    TempProfile profile;
    EXPECT_EQ(ProfileFolder(), profile.path());
    EXPECT_EQ(SettingsPath(ProfileFolder()), profile.settingsPath());
  }
  testing_support::ScopedEnv unset(L"USERPROFILE", std::nullopt);
  EXPECT_EQ(ProfileFolder(), L"");
  // The folder and the name are joined with one backslash and nothing is tidied: an empty folder
  // gives a path from the root of the current drive, a trailing backslash is doubled, and forward
  // slashes and ".." stay as they are.
  EXPECT_EQ(SettingsPath(L""), L"\\pelomirt.cfg");
  EXPECT_EQ(SettingsPath(L"C:\\x\\"), L"C:\\x\\\\pelomirt.cfg");
  EXPECT_EQ(SettingsPath(L"c:/a/../b"), L"c:/a/../b\\pelomirt.cfg");
}

TEST(FileExists, FilesYesFoldersMissingAndInvalidNamesNo) {
  TempDir dir;
  writeBytes(dir.file(L"file.cfg"), bytesOf("x"));
  writeBytes(dir.file(L"empty.cfg"), {});
  ASSERT_TRUE(CreateDirectoryW(dir.file(L"folder").c_str(), nullptr));
  // A folder with the very name of the settings file shows that a matching name is not enough: it
  // must belong to a file.
  ASSERT_TRUE(CreateDirectoryW(dir.file(L"pelomirt.cfg").c_str(), nullptr));
  struct Case {
    std::wstring path;
    bool exists;
  };
  // "f*.cfg" would match file.cfg if the name were taken as a search pattern, and
  // "file.cfg\inside" uses a file as if it were a folder. The placeholder movie name of the
  // defaults holds characters that Windows forbids in names, so it must count as missing.
  const Case cases[] = {
      {dir.file(L"file.cfg"), true},          {dir.file(L"empty.cfg"), true},
      {dir.file(L"folder"), false},           {dir.file(L"pelomirt.cfg"), false},
      {dir.file(L"missing.cfg"), false},      {dir.file(L"no\\file.cfg"), false},
      {dir.file(L"file.cfg\\inside"), false}, {dir.file(L"a<b"), false},
      {dir.file(L"f*.cfg"), false},           {L"", false},
      {L"<your_tarnoviska.swf>", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileExists(c.path), c.exists) << testing::PrintToString(c.path);
}

TEST(FileExists, FileHeldOpenWithoutSharingStillExists) {
  TempDir dir;
  const std::wstring path = dir.file(L"held.swf");
  writeBytes(path, bytesOf("FWS"));
  // With a share mode of 0 another open for reading fails with a sharing violation, so an
  // existence test that opened the file's data would wrongly say no here.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FileExists(path));
  CloseHandle(held);
}

TEST(FileExists, SymbolicLinksCountByTheirTarget) {
  TempDir dir;
  const std::wstring target = dir.file(L"movie.swf");
  writeBytes(target, bytesOf("FWS"));
  const std::wstring link = dir.file(L"link.swf");
  // Making a link may need a right that the user running the tests lacks, so a failure here skips
  // the test rather than failing it.
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), 0))
    GTEST_SKIP() << "symbolic links cannot be made here (error " << GetLastError() << ")";
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "a link was made but this system cannot resolve it (Wine 8 does this)";
  EXPECT_TRUE(FileExists(link));
  const std::wstring dangling = dir.file(L"dangling.swf");
  // The link itself is there but its target was never made, so a test that looked only at the
  // link's own entry would say yes.
  ASSERT_TRUE(CreateSymbolicLinkW(dangling.c_str(), dir.file(L"gone.swf").c_str(), 0));
  EXPECT_FALSE(FileExists(dangling));
  const std::wstring toFolder = dir.file(L"folderlink");
  ASSERT_TRUE(CreateDirectoryW(dir.file(L"folder").c_str(), nullptr));
  // Where a link to a folder cannot be made, only this last check is left out; the results above
  // still count.
  if (CreateSymbolicLinkW(toFolder.c_str(), dir.file(L"folder").c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    EXPECT_FALSE(FileExists(toFolder));
  }
}

TEST(CreateWithDefaults, WritesTheFourDefaultsInAnsi) {
  TempProfile profile;
  const std::wstring path = SettingsPath(ProfileFolder());
  ASSERT_FALSE(FileExists(path));
  vcl::TStringList lines;
  CreateWithDefaults(path, lines);
  // The caller's list is filled as well as the file, so a first start has its settings without
  // reading them back.
  EXPECT_EQ(lines.Lines(), kDefaultLines);
  EXPECT_EQ(readBytes(path), DefaultBytes());
  // Checks the expectation itself: 42 bytes, or 45 with the three-byte mark in front.
  EXPECT_EQ(DefaultBytes().size(), GetACP() == 65001 ? 45u : 42u);
  EXPECT_TRUE(FileExists(path));

  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(back.Lines(), kDefaultLines);
}

TEST(CreateWithDefaults, TruncatesAnyFileAlreadyThere) {
  TempProfile profile;
  // The old file has six lines, two more than the defaults. Comparing all the bytes afterwards
  // shows that neither the old values nor the extra lines remain.
  writeBytes(profile.settingsPath(),
             bytesOf("1\r\nFF0000\r\nC:\\a.swf\r\nRUMUI\r\nmore\r\nlines\r\n"));
  vcl::TStringList lines;
  CreateWithDefaults(profile.settingsPath(), lines);
  EXPECT_EQ(readBytes(profile.settingsPath()), DefaultBytes());
}

TEST(CreateWithDefaults, FailuresByErrorCodeLeaveTheListEmpty) {
  TempProfile profile;
  // A folder standing where the file should go makes creating the file fail with access denied,
  // code 5.
  ASSERT_TRUE(CreateDirectoryW(profile.settingsPath().c_str(), nullptr));
  struct Case {
    std::wstring path;
    int code;
    const wchar_t* message;
  };
  // The second path lies in a folder that does not exist. The third has a folder name of 260
  // characters, which is over the length limit by itself.
  const Case cases[] = {
      {profile.settingsPath(), 5, L"File access denied"},
      {SettingsPath(profile.path() + L"\\missing"), 3, L"The specified path was not found"},
      {SettingsPath(profile.path() + L"\\" + std::wstring(260, L'a')), ERROR_FILENAME_EXCED_RANGE,
       L"The specified path is too long"},
  };
  for (const Case& c : cases) {
    vcl::TStringList lines;
    try {
      CreateWithDefaults(c.path, lines);
      // ADD_FAILURE does not leave the test, so the list checks below and the remaining cases
      // still run.
      ADD_FAILURE() << "no exception for " << testing::PrintToString(c.path);
    } catch (const vcl::EInOutError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(MessageOf([&] { Line(lines, 0); }),
              L"EStringListError: List index out of bounds (0)");
  }
  EXPECT_FALSE(FileExists(profile.settingsPath())) << "the folder stays a folder";
}

// The folder of such a path is too long for a temporary name beside the file, so the
// save writes in place; before, it failed there and left the empty file of the first step.
TEST(CreateWithDefaults, PathOfExactlyTheLongestLengthIsTaken) {
  TempProfile profile;
  // MAX_PATH is 260, so the folder gets 246 characters; the 13 of the backslash and file name
  // bring the path to 259, which with the closing null fills MAX_PATH exactly.
  const std::wstring folder =
      testing_support::MakeFolderOfLength(profile.path(), MAX_PATH - 1 - 13);  // "\pelomirt.cfg"
  const std::wstring path = SettingsPath(folder);
  ASSERT_EQ(path.size(), size_t(MAX_PATH - 1));
  vcl::TStringList lines;
  CreateWithDefaults(path, lines);
  EXPECT_EQ(readBytes(path), DefaultBytes());
  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(back.Lines(), kDefaultLines);
}

// A folder where the user may change files but not create them: the file that is there
// is truncated by the first step and then written in place.
TEST(CreateWithDefaults, InAFolderThatTakesNoNewFileTheFileThereGetsTheDefaults) {
  TempProfile profile;
  // The file must be written before the folder is locked, since afterwards no new file can be made
  // in it.
  writeBytes(profile.settingsPath(), bytesOf("1\r\nFF0000\r\n"));
  testing_support::FolderTakingNoNewFile locked(profile.path());
  if (!locked.made()) GTEST_SKIP() << "no folder that refuses new files can be made here";
  vcl::TStringList lines;
  CreateWithDefaults(profile.settingsPath(), lines);
  EXPECT_EQ(readBytes(profile.settingsPath()), DefaultBytes()) << "made by " << locked.how();
  vcl::TStringList back;
  Load(profile.settingsPath(), back);
  EXPECT_EQ(back.Lines(), kDefaultLines);
}

// The first step succeeds beside a reader that lets others do anything, but the save,
// which lets no one else in, cannot open the file: the error goes on and the empty file
// goes too, so that the next start tries again instead of meeting an empty file for good.
TEST(CreateWithDefaults, SaveFailingAfterTheFirstStepRemovesTheFileItMade) {
  TempProfile profile;
  const std::wstring path = profile.settingsPath();
  writeBytes(path, bytesOf("1\r\nFF0000\r\n"));
  {
    // The "shared" holder allows even deleting, so both emptying the file and removing it are
    // possible while it reads; only an open that shares with nobody is refused.
    HeldByOtherProcess reader(path, L"shared");
    ASSERT_TRUE(reader.holding());
    vcl::TStringList lines;
    EXPECT_EQ(MessageOf([&] { CreateWithDefaults(path, lines); }),
              L"EFCreateError: Cannot create file \"" + path + L"\". " +
                  vcl::SystemErrorText(ERROR_SHARING_VIOLATION));
  }
  // On Windows a deleted file can keep its name until the last handle to it is closed. The check
  // therefore comes after the block that ends the holder, and polls instead of looking once.
  EXPECT_TRUE(waitFor([&] { return !FileExists(path); })) << "the emptied file stays";
  vcl::TStringList lines;
  CreateWithDefaults(path, lines);
  EXPECT_EQ(readBytes(path), DefaultBytes());
}

TEST(CreateWithDefaults, ReadOnlyFolder) {
  TempProfile profile;
  const std::wstring folder = profile.path() + L"\\locked";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::wstring probe = folder + L"\\probe";
  // Tries whether the attribute has any effect here. If the probe can be made, the expected
  // failure cannot occur, so the probe is removed and the test skipped.
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    DeleteFileW(probe.c_str());
    GTEST_SKIP() << "this system lets files be made in a read-only folder (Wine as root, and "
                    "Windows too, ignore the attribute for folders)";
  }
  vcl::TStringList lines;
  EXPECT_EQ(MessageOf([&] { CreateWithDefaults(SettingsPath(folder), lines); }),
            L"EInOutError: File access denied");
}

TEST(CreateWithDefaults, UnsetProfileUsesTheRootOfTheCurrentDrive) {
  auto drive = testing_support::getEnv(L"QUILLANE_TEST_DRIVE");
  if (!drive) GTEST_SKIP() << "not run by the test rig, which maps a drive for this";
  const std::wstring root = *drive + L"\\";
  const std::wstring expected = root + L"pelomirt.cfg";
  // The test deletes this file at its end, so it must not start with one that was there before.
  ASSERT_FALSE(FileExists(expected));

  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
  testing_support::ScopedEnv unset(L"USERPROFILE", std::nullopt);
  vcl::TStringList lines;
  std::wstring failure;
  // The exception is kept as text instead of ending the test, so that the current directory is put
  // back before anything is checked. With the profile unset the path is "\pelomirt.cfg", which
  // Windows resolves against the current drive.
  try {
    CreateWithDefaults(SettingsPath(ProfileFolder()), lines);
  } catch (const vcl::Exception& e) {
    failure = e.Message();
  }
  SetCurrentDirectoryW(previous);

  EXPECT_EQ(failure, L"");
  EXPECT_TRUE(FileExists(expected));
  // The checks above do not stop the test, so the read is guarded here and the file is deleted
  // below even when a check has failed.
  if (FileExists(expected)) {
    EXPECT_EQ(readBytes(expected), DefaultBytes());
  }
  DeleteFileW(expected.c_str());
}

TEST(ShortFiles, ReadingStopsAtTheFirstMissingLine) {
  TempProfile profile;
  struct Case {
    const char* text;
    int count;
  };
  // A break at the end adds no line, a last line without a break counts, and a lone \n separates
  // lines as \r\n does. Loading the empty text takes longer than the others, because Load waits
  // for an empty file to be filled.
  const Case cases[] = {{"", 0}, {"1", 1}, {"1\r\nFF0000\r\n", 2}, {"0\nC1C1C1\nC:\\a.swf", 3}};
  for (const Case& c : cases) {
    writeBytes(profile.settingsPath(), bytesOf(c.text));
    vcl::TStringList lines;
    Load(profile.settingsPath(), lines);
    ASSERT_EQ(lines.Count(), c.count) << c.text;
    for (int i = 0; i < c.count; ++i) EXPECT_NO_THROW(Line(lines, i));
    const std::wstring expected =
        L"EStringListError: List index out of bounds (" + std::to_wstring(c.count) + L")";
    // The first missing index equals the number of lines, so a file of two lines must report
    // "(2)". ReplaceLine gives the same error and leaves the count alone: it does not append a
    // missing line.
    EXPECT_EQ(MessageOf([&] { Line(lines, c.count); }), expected);
    EXPECT_EQ(MessageOf([&] { ReplaceLine(lines, c.count, L"ENGMUI"); }), expected);
    EXPECT_EQ(lines.Count(), c.count);
  }
}

TEST(SixLineFiles, ExtraLinesSurviveReplaceAndSaveInTheirEncoding) {
  TempProfile profile;
  // The text ends with two breaks, so its sixth line is empty. That line must survive as well,
  // which is why the count below is 6 and the final list ends with an empty string.
  const std::string text = "1\r\nFF0000\r\nC:\\a.swf\r\nRUMUI\r\nfourth extra\r\n\r\n";
  const Bytes mark8 = {0xEF, 0xBB, 0xBF};
  struct Case {
    const char* name;
    Bytes bytes;
    vcl::TextEncoding encoding;
    Bytes expectedStart;  // the mark, then the first line's text and break
  };
  Bytes utf8 = mark8;
  utf8.insert(utf8.end(), text.begin(), text.end());
  // The bytes E4 B8 AD are U+4E2D in UTF-8, the character that the movie path gets below.
  std::string replaced = "0\r\nC1C1C1\r\nD:\\\xE4\xB8\xAD.swf\r\nENGMUI\r\nfourth extra\r\n\r\n";
  Bytes utf8Expected = mark8;
  utf8Expected.insert(utf8Expected.end(), replaced.begin(), replaced.end());
  // In UTF-16BE the high byte comes first, so "0" is 00 30 after the mark FE FF. These ten bytes
  // reach to the first letter of the second line.
  const Bytes utf16Start = {0xFE, 0xFF, 0, '0', 0, '\r', 0, '\n', 0, 'C'};
  Bytes utf16(2);
  utf16[0] = 0xFE;
  utf16[1] = 0xFF;
  // Putting a zero byte before each character is right only while the text is plain ASCII.
  for (char ch : text) utf16.insert(utf16.end(), {0, std::uint8_t(ch)});
  const Case cases[] = {{"utf8", utf8, vcl::TextEncoding::Utf8, utf8Expected},
                        {"utf16be", utf16, vcl::TextEncoding::Utf16BE, utf16Start}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(profile.settingsPath(), c.bytes);
    vcl::TStringList lines;
    Load(profile.settingsPath(), lines);
    ASSERT_EQ(lines.Count(), 6);
    ReplaceLine(lines, 0, L"0");
    ReplaceLine(lines, 1, L"C1C1C1");
    ReplaceLine(lines, 2, L"D:\\\u4e2d.swf");
    ReplaceLine(lines, 3, L"ENGMUI");
    Save(profile.settingsPath(), lines);
    const Bytes saved = readBytes(profile.settingsPath());
    // Guards the range taken on the next line, which would run past the end of a shorter file.
    // Only the start is compared as bytes; reloading the file checks all six lines.
    ASSERT_GE(saved.size(), c.expectedStart.size());
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + c.expectedStart.size()), c.expectedStart);
    vcl::TStringList back;
    Load(profile.settingsPath(), back);
    EXPECT_EQ(back.Lines(),
              (Lines{L"0", L"C1C1C1", L"D:\\\u4e2d.swf", L"ENGMUI", L"fourth extra", L""}));
    EXPECT_EQ(back.Encoding(), c.encoding);
  }
}

// Before, a movie path with a character missing from the ANSI code page came back
// altered from a file without a mark, and the saver then found no movie.
TEST(SettingsFile, MoviePathOutsideTheAnsiCodePageSurvivesSaveAndLoad) {
  TempProfile profile;
  const std::wstring path = SettingsPath(ProfileFolder());
  vcl::TStringList lines;
  CreateWithDefaults(path, lines);
  // Neither U+4E2D nor U+0101 exists in code page 1252, for example, so saving in that code page
  // would lose both. The file is really made under this name, so that the reloaded path can be
  // tested by finding it.
  const std::wstring movie = profile.path() + L"\\\u4e2d\u0101.swf";
  writeBytes(movie, bytesOf("FWS"));
  ReplaceLine(lines, kMoviePathLine, movie);
  Save(path, lines);

  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(Line(back, kMoviePathLine), movie);
  EXPECT_TRUE(FileExists(Line(back, kMoviePathLine)));
  EXPECT_EQ(Line(back, kLanguageLine), L"ENGMUI");
}

TEST(OtherProcesses, LoadFailsWhileAnotherProcessWritesAndWorksWhileItReads) {
  TempProfile profile;
  writeBytes(profile.settingsPath(), DefaultBytes());
  {
    // This holder lets others read and write, so the refusal comes from the other side: Load does
    // not accept a writer beside it. The block ends the writer before the reader below starts.
    HeldByOtherProcess writer(profile.settingsPath(), L"write");
    ASSERT_TRUE(writer.holding());
    vcl::TStringList lines;
    EXPECT_EQ(MessageOf([&] { Load(profile.settingsPath(), lines); }),
              L"EFOpenError: Cannot open file \"" + profile.settingsPath() + L"\". " +
                  vcl::SystemErrorText(ERROR_SHARING_VIOLATION));
  }
  {
    HeldByOtherProcess reader(profile.settingsPath(), L"read");
    ASSERT_TRUE(reader.holding());
    vcl::TStringList lines;
    Load(profile.settingsPath(), lines);
    EXPECT_EQ(lines.Lines(), kDefaultLines);
  }
}

// Two starts at once with no settings file: the second meets the file that the first's
// creation has just made empty, before the save that fills it. It waits for the lines
// instead of stopping at "List index out of bounds (0)"; a file that stays empty is read
// as empty once the wait is over.
TEST(OtherProcesses, LoadMeetingAFileBeingCreatedWaitsForItsLines) {
  TempProfile profile;
  const std::wstring path = profile.settingsPath();
  writeBytes(path, {});
  std::thread creator([&] {
    // The 300 ms make it likely that Load meets the file while it is still empty, and lie well
    // inside the wait of at least 1900 ms that the second half of the test demands.
    Sleep(300);
    vcl::TStringList defaults;
    for (const std::wstring& line : kDefaultLines) defaults.Add(line);
    Save(path, defaults);
  });
  vcl::TStringList lines;
  Load(path, lines);
  // The thread uses path by reference and must be joined before it goes out of scope, because
  // destroying a thread that is still joinable ends the program.
  creator.join();
  EXPECT_EQ(lines.Lines(), kDefaultLines);

  // This time nobody fills the file: Load must wait its time out and then return no lines, without
  // an exception.
  writeBytes(path, {});
  const ULONGLONG start = GetTickCount64();
  vcl::TStringList empty;
  Load(path, empty);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_GE(GetTickCount64() - start, 1900u) << "an empty file was not waited for";
}

// The other way round: the second start finds no file and creates it while the first's
// save has it to itself; it waits for that save instead of failing by the sharing violation.
TEST(OtherProcesses, CreationMeetingAnotherSaveWaitsForIt) {
  TempProfile profile;
  const std::wstring path = profile.settingsPath();
  // Stands in for the other start's save: the file is there, empty, and shared with nobody until
  // the thread closes the handle after 300 ms.
  HANDLE saving = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(saving, INVALID_HANDLE_VALUE);
  std::thread other([&] {
    Sleep(300);
    CloseHandle(saving);
  });
  vcl::TStringList lines;
  // EXPECT_NO_THROW catches an exception and lets the test go on to the join, so that a failure is
  // reported instead of ending the program.
  EXPECT_NO_THROW(CreateWithDefaults(path, lines));
  other.join();
  EXPECT_EQ(readBytes(path), DefaultBytes());
}

TEST(OtherProcesses, SaveFailsWhileAnotherProcessHasTheFileAndKeepsItsBytes) {
  TempProfile profile;
  const Bytes old = bytesOf("1\r\nFF0000\r\nC:\\a.swf\r\nRUMUI\r\n");
  writeBytes(profile.settingsPath(), old);
  vcl::TStringList lines;
  Load(profile.settingsPath(), lines);
  ReplaceLine(lines, 0, L"0");
  // The reader does not share writing, while the writer does. The save must be refused in both
  // cases, because it needs the file to itself. Each holder is gone at the end of its round,
  // before the next one opens the file.
  for (const wchar_t* mode : {L"read", L"write"}) {
    HeldByOtherProcess other(profile.settingsPath(), mode);
    ASSERT_TRUE(other.holding()) << testing::PrintToString(std::wstring(mode));
    EXPECT_EQ(MessageOf([&] { Save(profile.settingsPath(), lines); }),
              L"EFCreateError: Cannot create file \"" + profile.settingsPath() + L"\". " +
                  vcl::SystemErrorText(ERROR_SHARING_VIOLATION));
    // Read while the other process still holds the file: the refused save must not have emptied or
    // changed it.
    EXPECT_EQ(readBytes(profile.settingsPath()), old);
  }
  // The same list is saved again without being loaded anew, which shows that the failures left it
  // usable and that the file is free once the holders are gone.
  Save(profile.settingsPath(), lines);
  vcl::TStringList back;
  Load(profile.settingsPath(), back);
  EXPECT_EQ(Line(back, 0), L"0");
}
