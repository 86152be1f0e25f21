// The built program file: a GUI program carrying the icon and a version, and the address
// that the last-resort box reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/failure_address.h"

namespace {

// Prefixes the build path with drive Z: and turns slashes into backslashes, so /a/b.scr becomes
// Z:\a\b.scr. Each char is widened by itself, which suits ASCII paths only.
std::wstring ProgramPath() {
  std::string path = QUILLANE_SCR_PATH;
  std::wstring wide = L"Z:";
  for (char c : path) wide.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  return wide;
}

// Maps the file as data, so none of its code runs. The module is null when loading fails, so a
// test checks it before use.
struct LoadedProgram {
  LoadedProgram() {
    module = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  ~LoadedProgram() {
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
};

TEST(ProgramFile, IsAGuiProgramWithTheNinePictureIcon) {
  LoadedProgram program;
  ASSERT_NE(program.module, nullptr) << "cannot open the program file";
  // Resource type 14 is RT_GROUP_ICON, the directory that lists the pictures of one icon.
  HRSRC group = FindResourceW(program.module, L"MAINICON", MAKEINTRESOURCEW(14));
  ASSERT_NE(group, nullptr);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(program.module, group)));
  ASSERT_NE(data, nullptr);
  // The directory starts with three WORDs: reserved, type and picture count, so the count is at
  // byte 4.
  EXPECT_EQ(*reinterpret_cast<const WORD*>(data + 4), 9);

  HANDLE file = CreateFileW(ProgramPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BYTE head[1024] = {};
  DWORD got = 0;
  ReadFile(file, head, sizeof head, &got, nullptr);
  CloseHandle(file);
  ASSERT_EQ(got, sizeof head);
  // The DOS header keeps the offset of the PE header at 0x3C.
  const LONG peOffset = *reinterpret_cast<const LONG*>(head + 0x3C);
  // The subsystem is read at peOffset + 92 and ends at peOffset + 94, so this bound of 96 keeps
  // the read inside the buffer.
  ASSERT_LT(peOffset + 0x60, static_cast<LONG>(sizeof head));
  ASSERT_EQ(memcmp(head + peOffset, "PE\0\0", 4), 0);
  // The subsystem field sits at the same place in 32- and 64-bit optional headers.
  const WORD subsystem = *reinterpret_cast<const WORD*>(head + peOffset + 24 + 68);
  EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(ProgramFile, CarriesAVersion) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(ProgramPath().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(ProgramPath().c_str(), 0, size, info.data()));
  wchar_t* name = nullptr;
  UINT length = 0;
  // The key names language 0409 (US English) and code page 04B0 (Unicode), so the lookup fails for
  // strings stored under another pair.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_STREQ(name, L"Quillane.scr");
}

// The name Windows shows in its list of screensavers, and the title the program gives
// itself, come from the file's own name.
TEST(ProgramFile, IsNamedQuillaneScr) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(ProgramPath().c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  // The search returns the name as the directory stores it, so letter case is checked too.
  EXPECT_STREQ(found.cFileName, L"Quillane.scr");
}

// Inlined into the test, the throw would lie outside this function's own address range.
[[gnu::noinline]] void FailHere() { throw std::runtime_error("failed here"); }

TEST(FailureAddress, PointsIntoTheCodeThatThrew) {
  try {
    FailHere();
    FAIL() << "no throw";
  } catch (const std::runtime_error&) {
  }
  // Read after the handler has finished, so the recorded address has to outlive the exception.
  auto address = reinterpret_cast<std::uintptr_t>(LastFailureAddress());
  auto function = reinterpret_cast<std::uintptr_t>(&FailHere);
  EXPECT_GT(address, function);
  // 256 bytes is a generous bound for the code of so small a function.
  EXPECT_LT(address, function + 256);
}

}  // namespace
