// Exception texts are what the user reads in the error box, so they are checked whole.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "test_support.h"

using namespace vcl;

namespace {

// Gives the system's own message uncut, as the measure for SystemErrorText. With ALLOCATE_BUFFER
// the function wants the address of the pointer, hence the cast, and the block it hands back must
// be copied before LocalFree. A code without a message gives an empty string.
std::wstring RawSystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  return text;
}

std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  std::wstring folder(buffer, n);
  // The root of a drive comes with a trailing backslash; dropping it lets the caller add one
  // without doubling it.
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

TEST(Exceptions, ClassNamesAndSimpleMessages) {
  EStringListError list = EStringListError::IndexOutOfBounds(3);
  EXPECT_EQ(list.Message(), L"List index out of bounds (3)");
  EXPECT_STREQ(list.ClassName(), L"EStringListError");
  EXPECT_EQ(EStringListError::IndexOutOfBounds(-1).Message(), L"List index out of bounds (-1)");

  EConvertError convert = EConvertError::InvalidInteger(L"1 ");
  EXPECT_EQ(convert.Message(), L"''1 '' is not a valid integer value");
  EXPECT_STREQ(convert.ClassName(), L"EConvertError");

  // Seen through the base class, the object must still give its own class name.
  const Exception& base = convert;
  EXPECT_STREQ(base.ClassName(), L"EConvertError");
  EXPECT_STREQ(Exception(L"x").ClassName(), L"Exception");
  EXPECT_STREQ(EFOpenError(L"x").ClassName(), L"EFOpenError");
  EXPECT_STREQ(EFCreateError(L"x").ClassName(), L"EFCreateError");
  EXPECT_STREQ(EInOutError(5, L"x").ClassName(), L"EInOutError");
}

TEST(Exceptions, WhatIsTheMessageInUtf8) {
  Exception e(L"caf\u00e9 \u4e2d");
  EXPECT_STREQ(e.what(), "caf\xC3\xA9 \xE4\xB8\xAD");
}

TEST(Exceptions, SystemTextLosesOnlyTrailingSpacesBreaksAndFullStops) {
  // Three checks together pin the cut exactly: the result does not end in a character to strip, it
  // is the beginning of the raw text, and what follows it there holds nothing but spaces, breaks
  // and full stops.
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    std::wstring raw = RawSystemText(code);
    std::wstring text = SystemErrorText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::wstring(L" \r\n.").find(text.back()), std::wstring::npos) << code;
    ASSERT_EQ(raw.compare(0, text.size(), text), 0) << code;
    EXPECT_EQ(raw.find_first_not_of(L" \r\n.", text.size()), std::wstring::npos) << code;
  }
  // The system texts here end in a full stop and a line break, which must go.
  std::wstring raw = RawSystemText(ERROR_SHARING_VIOLATION);
  EXPECT_NE(raw.find(L'.'), std::wstring::npos);
  // A code the system has no text for falls back to its number, written unsigned: 0xE0001234 is
  // 3758101044 and not a negative value.
  EXPECT_EQ(SystemErrorText(0xE0001234), L"System error 3758101044");
}

TEST(Exceptions, FileErrorsNameTheFullPathAndTheSystemText) {
  const std::wstring folder = CurrentFolder();
  // A relative name is completed with the current folder, and in the second case the step up
  // through the parent is folded away, so the message shows where the file really lies.
  EFOpenError open = EFOpenError::ForFile(L"sub\\x.cfg", ERROR_SHARING_VIOLATION);
  EXPECT_EQ(open.Message(), L"Cannot open file \"" + folder + L"\\sub\\x.cfg\". " +
                                SystemErrorText(ERROR_SHARING_VIOLATION));
  EFCreateError create = EFCreateError::ForFile(L"C:\\a\\..\\b.cfg", ERROR_ACCESS_DENIED);
  EXPECT_EQ(create.Message(),
            L"Cannot create file \"C:\\b.cfg\". " + SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_NE(create.Message().back(), L'.');
}

TEST(Exceptions, InputOutputErrorTextsByCode) {
  struct Case {
    int code;
    const wchar_t* text;
  };
  // The last three codes have no text of their own and fall back to the bare number; ErrorCode
  // must return the given code either way.
  const Case cases[] = {
      {2, L"The specified file was not found"},
      {3, L"The specified path was not found"},
      {4, L"Too many open files"},
      {5, L"File access denied"},
      {100, L"Read beyond end of file"},
      {101, L"Disk full"},
      {106, L"Invalid numeric input"},
      {1, L"I/O error 1"},
      {32, L"I/O error 32"},
      {112, L"I/O error 112"},
  };
  for (const Case& c : cases) {
    EInOutError e = EInOutError::ForCode(c.code);
    EXPECT_EQ(e.Message(), c.text) << c.code;
    EXPECT_EQ(e.ErrorCode(), c.code);
  }
  EXPECT_EQ(EInOutError::PathTooLong().Message(), L"The specified path is too long");
  EXPECT_EQ(EInOutError::PathTooLong().ErrorCode(), ERROR_FILENAME_EXCED_RANGE);
}
