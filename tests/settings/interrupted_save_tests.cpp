// A settings save that stops part-way leaves the old file whole: on a disk that really fills
// up, when the write call itself fails half-way, and when the saving process is killed with
// the new text half written. Each time, what a later start reads is the old settings; and the
// next save removes what a killed one left beside the file, and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/exceptions.h"
#include "settings/settings_file.h"
#include "small_volume.h"
#include "test_support.h"
#include "write_fault.h"

using namespace settings;
using testing_support::bytesOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::wstring>;

namespace {

const Bytes kOld = bytesOf("1\r\nFF0000\r\nC:\\movies\\old.swf\r\nRUMUI\r\n");
const Lines kOldLines = {L"1", L"FF0000", L"C:\\movies\\old.swf", L"RUMUI"};

std::wstring MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const vcl::Exception& e) {
    return std::wstring(e.ClassName()) + L": " + e.Message();
  }
  return L"no exception";
}

std::wstring CreateErrorText(const std::wstring& path, DWORD error) {
  return L"EFCreateError: Cannot create file \"" + path + L"\". " + vcl::SystemErrorText(error);
}

// The names in a folder, "." and ".." left out.
std::set<std::wstring> NamesIn(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The dialog's new lines over what it loaded: the four settings changed, and lines after them
// (kept unchanged by every save) long enough that the text takes several blocks of a disk.
vcl::TStringList NewLinesOver(const std::wstring& path, int extraLines) {
  vcl::TStringList lines;
  Load(path, lines);
  ReplaceLine(lines, kBackgroundTypeLine, L"0");
  ReplaceLine(lines, kColourCodeLine, L"C1C1C1");
  ReplaceLine(lines, kMoviePathLine, L"C:\\movies\\new.swf");
  ReplaceLine(lines, kLanguageLine, L"ENGMUI");
  for (int i = 0; i < extraLines; ++i) lines.Add(std::wstring(100, L'a' + i % 26));
  return lines;
}

void ExpectOldSettingsRead(const std::wstring& path) {
  EXPECT_EQ(readBytes(path), kOld);
  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(back.Lines(), kOldLines);
}

// Sets the last-written time of a file or folder to `seconds` before now.
bool WrittenAgo(const std::wstring& path, unsigned seconds) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{};
  time.LowPart = now.dwLowDateTime;
  time.HighPart = now.dwHighDateTime;
  time.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ull;
  FILETIME then{time.LowPart, time.HighPart};
  const bool set = SetFileTime(file, nullptr, nullptr, &then);
  CloseHandle(file);
  return set;
}

}  // namespace

struct FullDiskCase {
  const char* name;
  unsigned spare;  // bytes left free on the volume before the save
  int extraLines;  // lines after the four settings, 102 bytes each
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, SaveFailsAndLeavesTheOldFileWhole) {
  testing_support::SmallVolume volume(256);
  if (!volume.made()) GTEST_SKIP() << "no small volume here: " << volume.failure();
  const std::wstring folder = volume.root() + L"profile";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring path = SettingsPath(folder);
  writeBytes(path, kOld);
  vcl::TStringList lines = NewLinesOver(path, GetParam().extraLines);
  const std::wstring filler = testing_support::FillVolume(folder, GetParam().spare);

  EXPECT_EQ(MessageOf([&] { Save(path, lines); }), CreateErrorText(path, ERROR_DISK_FULL));
  ExpectOldSettingsRead(path);
  EXPECT_EQ(NamesIn(folder), (std::set<std::wstring>{L"filler.bin", kFileName}))
      << "the failed save left a file behind";

  // With room again the same lines save whole.
  ASSERT_TRUE(DeleteFileW(filler.c_str()));
  Save(path, lines);
  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(back.Lines(), lines.Lines());
}

INSTANTIATE_TEST_SUITE_P(
    Room, FullDisk,
    ::testing::Values(FullDiskCase{"noneLeft", 0, 0},
                      // Part of the new text fits: the write stops after its first blocks.
                      FullDiskCase{"someBlocksLeft", 8192, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FullDisk, FirstStartLeavesNoEmptySettingsFile) {
  testing_support::SmallVolume volume(256);
  if (!volume.made()) GTEST_SKIP() << "no small volume here: " << volume.failure();
  const std::wstring folder = volume.root() + L"profile";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  testing_support::FillVolume(folder, 0);
  const std::wstring path = SettingsPath(folder);
  vcl::TStringList lines;
  EXPECT_EQ(MessageOf([&] { CreateWithDefaults(path, lines); }),
            CreateErrorText(path, ERROR_DISK_FULL));
  EXPECT_FALSE(FileExists(path)) << "an empty file would stop every later start at line 0";
  EXPECT_EQ(NamesIn(folder), (std::set<std::wstring>{L"filler.bin"}));
}

// Where no volume can be made, the same stop is brought about in the write call itself.
TEST(FailingWrite, SaveStoppingHalfWayLeavesTheOldFileWhole) {
  TempDir folder;
  const std::wstring path = SettingsPath(folder.path());
  writeBytes(path, kOld);
  vcl::TStringList lines = NewLinesOver(path, 20);
  write_fault::Arm(write_fault::Plan::FailHalf);
  EXPECT_EQ(MessageOf([&] { Save(path, lines); }), CreateErrorText(path, ERROR_DISK_FULL));
  EXPECT_GT(write_fault::HalfWritten(), 0u) << "the fault did not hit the save's write";
  ExpectOldSettingsRead(path);
  EXPECT_EQ(NamesIn(folder.path()), (std::set<std::wstring>{kFileName}));
}

// Another process that saves new settings over the file and stops for good half-way
// through writing them; the object kills it when it goes, if the test has not.
class HalfWayHelper {
 public:
  explicit HalfWayHelper(const std::wstring& path) {
    const std::wstring name = L"quillane_save_halfway_" + std::to_wstring(GetCurrentProcessId());
    halfway_ = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    std::wstring command = L"\"" + testing_support::exeDir() + L"\\settings_save_helper.exe\" \"" +
                           path + L"\" " + name;
    if (!halfway_ || !testing_support::startProcess(command, process_)) return;
    HANDLE either[] = {halfway_, process_.hProcess};
    reached_ = WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
    if (!reached_) GetExitCodeProcess(process_.hProcess, &exitCode_);
  }
  ~HalfWayHelper() {
    Kill();
    if (halfway_) CloseHandle(halfway_);
  }
  bool reached() const { return reached_; }
  DWORD exitCode() const { return exitCode_; }
  void Kill() {
    if (!process_.hProcess) return;
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, 60000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
  }

 private:
  HANDLE halfway_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool reached_ = false;
  DWORD exitCode_ = 0;
};

// The dialog's process killed while the new text is half written: the next start still reads
// the old settings, and the next save works, whatever the killed one left beside the file.
TEST(KilledSave, HalfWrittenSaveLeavesTheOldFileWhole) {
  TempDir folder;
  const std::wstring path = SettingsPath(folder.path());
  writeBytes(path, kOld);
  HalfWayHelper helper(path);
  ASSERT_TRUE(helper.reached()) << "the helper did not reach the half-way point (exit code "
                                << helper.exitCode() << ")";
  // The half-written text lies beside the file, which keeps its old bytes.
  EXPECT_EQ(NamesIn(folder.path()).size(), 2u) << "no new text is being written beside";
  helper.Kill();

  ExpectOldSettingsRead(path);
  vcl::TStringList lines = NewLinesOver(path, 0);
  Save(path, lines);
  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(back.Lines(), lines.Lines());

  // The killed save's text stays beside while it could still be a save in progress; once it
  // is older than that, the next save removes it.
  std::set<std::wstring> names = NamesIn(folder.path());
  ASSERT_EQ(names.size(), 2u) << "the killed save left nothing beside the file";
  names.erase(kFileName);
  const std::wstring leftover = *names.begin();
  EXPECT_EQ(leftover.substr(0, 3), L"~pl");
  ASSERT_TRUE(WrittenAgo(folder.file(leftover), 120));
  Save(path, lines);
  EXPECT_EQ(NamesIn(folder.path()), (std::set<std::wstring>{kFileName}));
  Load(path, back);
  EXPECT_EQ(back.Lines(), lines.Lines());
}

// What a save removes beside the settings file: only files of its own temporary name, and
// only those written long enough ago that no save in progress can own them.
TEST(LeftoverTemporaries, ASaveRemovesOnlyOldFilesOfItsOwnTemporaryName) {
  struct Entry {
    const wchar_t* name;
    unsigned age;  // seconds since last written
    bool folder;
    bool removed;
  };
  const Entry entries[] = {
      {L"~pl1A2B.tmp", 120, false, true},
      {L"~plf.tmp", 61 * 60, false, true},
      {L"~PLabcd.TMP", 24 * 3600, false, true},
      {L"~pl7C0.tmp", 5, false, false},  // fresh: another process's save may be writing it
      {L"~pl12345.tmp", 120, false, false},
      {L"~plxyz.tmp", 120, false, false},
      {L"~pl.tmp", 120, false, false},
      {L"a~pl1A2B.tmp", 120, false, false},
      {L"~pl1A2B.tmp.old", 120, false, false},
      {L"~pl1A2B.txt", 120, false, false},
      {L"~pl1A2B_.tmp", 120, false, false},
      {L"other.tmp", 120, false, false},
      {L"~pl9.tmp", 120, true, false},
  };
  TempDir folder;
  const std::wstring path = SettingsPath(folder.path());
  writeBytes(path, kOld);
  std::set<std::wstring> kept = {kFileName};
  for (const Entry& entry : entries) {
    const std::wstring name = folder.file(entry.name);
    if (entry.folder)
      ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
    else
      writeBytes(name, bytesOf("left"));
    ASSERT_TRUE(WrittenAgo(name, entry.age)) << testing::PrintToString(std::wstring(entry.name));
    if (!entry.removed) kept.insert(entry.name);
  }
  // One of the name, old, but held open without delete sharing: it stays, the save goes on.
  const std::wstring held = folder.file(L"~pl3E.tmp");
  writeBytes(held, bytesOf("held"));
  ASSERT_TRUE(WrittenAgo(held, 120));
  HANDLE holding = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holding, INVALID_HANDLE_VALUE);
  kept.insert(L"~pl3E.tmp");

  vcl::TStringList lines = NewLinesOver(path, 0);
  Save(path, lines);
  CloseHandle(holding);
  EXPECT_EQ(NamesIn(folder.path()), kept);
  vcl::TStringList back;
  Load(path, back);
  EXPECT_EQ(back.Lines(), lines.Lines());
  EXPECT_EQ(readBytes(folder.file(L"other.tmp")), bytesOf("left"));
}
