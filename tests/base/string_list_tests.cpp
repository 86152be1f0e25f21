// The string list in memory and on disk: index errors, load and save, sharing, and
// saves that must not lose or cut short what is already on disk.
#include <gtest/gtest.h>

#include <iostream>

#include "base/exceptions.h"
#include "base/string_list.h"
#include "folder_conditions.h"
#include "test_support.h"

using namespace vcl;
using testing_support::bytesOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Runs the call and joins class name and message, so that one comparison checks both. A call that
// throws nothing gives a text that matches no expected message. Exceptions of unrelated types pass
// through.
template <typename Call>
std::wstring MessageOf(Call call) {
  try {
    call();
  } catch (const Exception& e) {
    return std::wstring(e.ClassName()) + L": " + e.Message();
  }
  return L"no exception";
}

// Lists files and folders alike, without the two dot entries, so that leftover temporaries show
// up. A folder that cannot be searched gives an empty list, the same as an empty folder.
std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

}  // namespace

TEST(TStringList, IndexesFromZeroAndRefusesOthers) {
  TStringList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Encoding(), TextEncoding::None);
  // An index equal to the count is already outside, so an empty list refuses 0 and, further down,
  // a list of two refuses 2.
  EXPECT_EQ(MessageOf([&] { list.Get(0); }), L"EStringListError: List index out of bounds (0)");
  list.Add(L"a");
  list.Add(L"b");
  EXPECT_EQ(list.Get(1), L"b");
  EXPECT_EQ(list[0], L"a");
  list.Put(1, L"c");
  EXPECT_EQ(list[1], L"c");
  EXPECT_EQ(MessageOf([&] { list.Put(2, L"x"); }),
            L"EStringListError: List index out of bounds (2)");
  EXPECT_EQ(list.Count(), 2) << "replacing never adds a line";
  EXPECT_EQ(MessageOf([&] { list.Get(-1); }), L"EStringListError: List index out of bounds (-1)");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, LoadReplacesLinesAndRemembersEncoding) {
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  // Big-endian UTF-16: the mark FE FF, then each character with its zero high byte first. A lone
  // line feed parts the lines, and the last line has no break.
  writeBytes(path, {0xFE, 0xFF, 0, 'x', 0, '\n', 0, 'y'});
  TStringList list;
  list.Add(L"old");
  list.LoadFromFile(path);
  EXPECT_EQ(list.Lines(), (std::vector<std::wstring>{L"x", L"y"}));
  EXPECT_EQ(list.Encoding(), TextEncoding::Utf16BE);

  list.Put(1, L"z");
  list.SaveToFile(path);
  // The save keeps the encoding and its mark but writes CR LF after each line, the last one too,
  // so the file gains a break it did not have.
  EXPECT_EQ(readBytes(path),
            (Bytes{0xFE, 0xFF, 0, 'x', 0, '\r', 0, '\n', 0, 'z', 0, '\r', 0, '\n'}));

  // A lone carriage return also parts lines, and this file without a mark counts as ANSI.
  writeBytes(path, bytesOf("p\rq"));
  list.LoadFromFile(path);
  EXPECT_EQ(list.Encoding(), TextEncoding::Ansi);
  list.SaveToFile(path);
  Bytes expected = bytesOf("p\r\nq\r\n");
  // Where the ANSI code page is itself UTF-8, the saved file gets the UTF-8 mark.
  if (GetACP() == 65001) expected.insert(expected.begin(), {0xEF, 0xBB, 0xBF});
  EXPECT_EQ(readBytes(path), expected);
}

TEST(TStringList, LoadOfMissingFileNamesFullPathAndSystemText) {
  TempDir dir;
  const std::wstring path = dir.file(L"missing.cfg");
  TStringList list;
  EXPECT_EQ(
      MessageOf([&] { list.LoadFromFile(path); }),
      L"EFOpenError: Cannot open file \"" + path + L"\". " + SystemErrorText(ERROR_FILE_NOT_FOUND));
}

TEST(TStringList, LoadOfFolderFailsAndKeepsTheLines) {
  TempDir dir;
  TStringList list;
  list.Add(L"kept");
  // A failed load must leave the list as it was, not emptied.
  EXPECT_EQ(MessageOf([&] { list.LoadFromFile(dir.path()); }),
            L"EFOpenError: Cannot open file \"" + dir.path() + L"\". " +
                SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(list.Lines(), std::vector<std::wstring>{L"kept"});
}

TEST(TStringList, LoadFailsWhileAnotherHandleMayWrite) {
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  writeBytes(path, bytesOf("1\r\n"));
  // This handle shares both reading and writing, so the refusal comes from the load, which does
  // not put up with a writer.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  TStringList list;
  EXPECT_EQ(MessageOf([&] { list.LoadFromFile(path); }),
            L"EFOpenError: Cannot open file \"" + path + L"\". " +
                SystemErrorText(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);

  // A reader that lets others read does not stop a load.
  HANDLE reader =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  list.LoadFromFile(path);
  // The break at the end of the text closes the first line and does not start a second, empty one.
  EXPECT_EQ(list.Count(), 1);
  CloseHandle(reader);
}

TEST(TStringList, SaveMeetingTheFileOpenElsewhereFailsAndKeepsTheOldBytes) {
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  const Bytes old = bytesOf("0\r\nC1C1C1\r\nold.swf\r\nENGMUI\r\n");
  TStringList list;
  list.Add(L"new");
  // With the second mode the other handle forbids nothing, not even deleting; the save must refuse
  // all the same.
  for (DWORD share :
       {DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
    // Written afresh in each round, so that the second does not depend on the first.
    writeBytes(path, old);
    HANDLE other =
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MessageOf([&] { list.SaveToFile(path); }),
              L"EFCreateError: Cannot create file \"" + path + L"\". " +
                  SystemErrorText(ERROR_SHARING_VIOLATION));
    CloseHandle(other);
    EXPECT_EQ(readBytes(path), old) << "share mode " << share;
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::wstring>{L"a.cfg"}) << "no temporary left";
  }
}

TEST(TStringList, SaveReplacesWholeFileAndLeavesNothingElse) {
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  // Longer than the new text, so a save that did not cut the file would leave a visible tail.
  writeBytes(path, bytesOf("a much longer old text that must not survive in any part\r\n"));
  TStringList list;
  list.Add(L"x");
  list.SaveToFile(path);
  Bytes expected = bytesOf("x\r\n");
  if (GetACP() == 65001) expected.insert(expected.begin(), {0xEF, 0xBB, 0xBF});
  EXPECT_EQ(readBytes(path), expected);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::wstring>{L"a.cfg"});

  // A new file is created where none was.
  const std::wstring fresh = dir.file(L"b.cfg");
  list.SaveToFile(fresh);
  EXPECT_EQ(readBytes(fresh), expected);
}

TEST(TStringList, SaveFailuresNameTheTarget) {
  TempDir dir;
  TStringList list;
  list.Add(L"x");
  const std::wstring inMissingFolder = dir.file(L"no\\a.cfg");
  std::wstring message = MessageOf([&] { list.SaveToFile(inMissingFolder); });
  // The comparison covers the start of the message and leaves the system's reason open.
  EXPECT_EQ(message.rfind(L"EFCreateError: Cannot create file \"" + inMissingFolder + L"\". ", 0),
            0u)
      << testing::PrintToString(message);

  // A folder that bears the target's name cannot be replaced, and nothing may be left beside it or
  // inside it.
  const std::wstring folder = dir.file(L"folder");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(MessageOf([&] { list.SaveToFile(folder); }), L"EFCreateError: Cannot create file \"" +
                                                             folder + L"\". " +
                                                             SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::wstring>{L"folder"});
  EXPECT_TRUE(NamesIn(folder).empty());
}

// Once a list had to leave ANSI to keep its characters, it stays in UTF-8.
TEST(TStringList, SaveKeepsCharactersTheAnsiCodePageLacks) {
  if (GetACP() == 65001) GTEST_SKIP() << "the ANSI code page is UTF-8 and holds everything";
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  writeBytes(path, bytesOf("0\r\nC1C1C1\r\nC:\\old.swf\r\nENGMUI\r\n"));
  TStringList list;
  list.LoadFromFile(path);
  // Unless the list starts out as ANSI, the change to UTF-8 below would prove nothing.
  ASSERT_EQ(list.Encoding(), TextEncoding::Ansi);
  const std::wstring movie = L"C:\\\u4e2d\u0101.swf";
  list.Put(2, movie);
  list.SaveToFile(path);
  EXPECT_EQ(list.Encoding(), TextEncoding::Utf8);
  Bytes bytes = readBytes(path);
  ASSERT_GE(bytes.size(), 3u);
  // The mark lets the second list recognise the file as UTF-8 instead of taking it for ANSI.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0xEF, 0xBB, 0xBF}));

  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Get(2), movie);
  EXPECT_EQ(back.Lines(), list.Lines());
}

// The old file's bytes are never rewritten in place: a save that stops part-way
// leaves the old file whole. A second name (hard link) for the old file shows it.
TEST(TStringList, SaveNeverWritesIntoTheOldFile) {
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  const Bytes old = bytesOf("0\r\nC1C1C1\r\nold.swf\r\nENGMUI\r\n");
  writeBytes(path, old);
  const std::wstring second = dir.file(L"old-name.cfg");
  if (!CreateHardLinkW(second.c_str(), path.c_str(), nullptr))
    GTEST_SKIP() << "no hard links here (error " << GetLastError() << ")";
  TStringList list;
  list.LoadFromFile(path);
  list.Put(2, L"new.swf");
  list.SaveToFile(path);
  // Both names led to the same data before the save; old bytes here mean that path now leads to a
  // new file.
  EXPECT_EQ(readBytes(second), old);
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Get(2), L"new.swf");
  EXPECT_EQ(NamesIn(dir.path()).size(), 2u) << "no temporary left";
}

// Where no temporary file can be made beside the target, the text is written into the
// target itself, as a plain save does; a second name (hard link) shows which way it went.
// GetTempFileNameW takes folders of up to MAX_PATH - 14 characters with the backslash.
TEST(TStringList, SaveWritesInPlaceWhereTheFolderIsTooLongForATemporaryName) {
  const Bytes old = bytesOf("0\r\nC1C1C1\r\nold.swf\r\nENGMUI\r\n");
  struct Case {
    size_t folderLength;  // without the backslash
    bool inPlace;
  };
  // MAX_PATH is 260, so the folders have 245 and 246 characters, or 246 and 247 with the
  // backslash, and 246 is the most that still gets a temporary name. The name a.cfg adds five, so
  // the target's own path stays below the limit in both cases.
  const Case cases[] = {{MAX_PATH - 15, false}, {MAX_PATH - 14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderLength);
    TempDir parent;
    const std::wstring folder = testing_support::MakeFolderOfLength(parent.path(), c.folderLength);
    const std::wstring path = folder + L"\\a.cfg";
    writeBytes(path, old);
    // The link sits in the parent, so the check for leftovers in the folder sees a.cfg alone.
    const std::wstring second = parent.file(L"second-name.cfg");
    if (!CreateHardLinkW(second.c_str(), path.c_str(), nullptr))
      GTEST_SKIP() << "no hard links here (error " << GetLastError() << ")";
    TStringList list;
    list.LoadFromFile(path);
    list.Put(2, L"new.swf");
    list.SaveToFile(path);
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Lines(), list.Lines());
    // Old bytes under the second name mean that a new file took the target's place; changed ones
    // mean that the target itself was written.
    EXPECT_EQ(readBytes(second) == old, !c.inPlace);
    EXPECT_EQ(NamesIn(folder), std::vector<std::wstring>{L"a.cfg"}) << "no temporary left";
  }
}

// A folder in which the user may change files but not create them.
TEST(TStringList, SaveWritesInPlaceInAFolderThatTakesNoNewFile) {
  TempDir dir;
  const std::wstring path = dir.file(L"a.cfg");
  // The file must exist before the folder is closed to new ones.
  writeBytes(path, bytesOf("a much longer old text that must not survive in any part\r\n"));
  // Declared after dir and so destroyed before it, which gives the rights back before dir's own
  // destructor runs.
  testing_support::FolderTakingNoNewFile locked(dir.path());
  if (!locked.made()) GTEST_SKIP() << "no folder that refuses new files can be made here";
  std::cout << "the folder takes no new file by: " << locked.how() << "\n";

  TStringList list;
  list.Add(L"0");
  list.Add(L"C1C1C1");
  list.SaveToFile(path);
  Bytes expected = bytesOf("0\r\nC1C1C1\r\n");
  if (GetACP() == 65001) expected.insert(expected.begin(), {0xEF, 0xBB, 0xBF});
  // Writing in place must also cut the file, as the new text is far shorter than the old one.
  EXPECT_EQ(readBytes(path), expected);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::wstring>{L"a.cfg"});

  // A file that is not there cannot be made: the create error, and nothing left behind.
  const std::wstring missing = dir.file(L"b.cfg");
  const std::wstring message = MessageOf([&] { list.SaveToFile(missing); });
  // With no old file there is nothing to write into, so the save has to fail; the system's reason
  // is left out of the comparison.
  EXPECT_EQ(message.rfind(L"EFCreateError: Cannot create file \"" + missing + L"\". ", 0), 0u)
      << testing::PrintToString(message);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::wstring>{L"a.cfg"});
}
