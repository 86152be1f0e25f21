// The texts the library builds: application title, error box text, last-resort text, arguments.
#include <gtest/gtest.h>

#include "forms/application.h"
#include "forms/error_boxes.h"
#include "forms/params.h"

namespace {

// Checks text functions mostly by tables: each row holds an input and the exact result, and a
// failure prints the input. Two tests use the running program instead, and so depend on its file
// being called forms_tests.
struct TitleCase {
  const wchar_t* path;
  const wchar_t* title;
};

TEST(ApplicationTitle, IsFileNameUpToFirstFullStopWithLaterLettersLowerCase) {
  // The first letter is kept as the file name has it; only the later ones are lowered.
  const TitleCase cases[] = {
      {L"C:\\Windows\\Quillane.scr", L"Quillane"},
      {L"C:\\x\\QUILLANE.SCR", L"Quillane"},
      {L"C:\\Windows\\quillane.scr", L"quillane"},
      {L"qUiLlAnE.scr", L"quillane"},
      {L"D:\\dir.with.dots\\my.saver.scr", L"my"},
      {L"D:\\dir\\My.Saver.scr", L"My"},
      {L"Z:/unix/style/forms_tests.exe", L"forms_tests"},
      {L"Z:/unix/style/FORMS_TESTS.EXE", L"Forms_tests"},
      {L"x", L"x"},
      {L"X", L"X"},
      {L"C:\\x\\.hidden.scr", L""},
      {L"C:\\x\\noext", L"noext"},
      {L"\u0401\u0416\u0416.scr", L"\u0401\u0436\u0436"},
      {L"\u0451\u0416\u0436.scr", L"\u0451\u0436\u0436"},
  };
  // The folder is dropped before the full stop is looked for, so D:\dir.with.dots\my.saver.scr
  // gives my; either slash ends a folder. A name that starts with a full stop gives an empty
  // title.
  for (const auto& c : cases) EXPECT_EQ(vcl::TitleFromModulePath(c.path), c.title) << c.path;
}

TEST(ApplicationTitle, OfThisProgramFollowsTheRule) {
  vcl::TApplication app;
  EXPECT_EQ(app.Title(), L"forms_tests");
}

struct TextCase {
  const wchar_t* message;
  const wchar_t* shown;
};

// Only the last character counts. A slash comes just after the full stop in character order, so
// "a/" gets one; a hyphen, an exclamation mark and a closing bracket come before it and get none.
// An empty message stays empty.
TEST(ErrorBoxText, AddsFullStopOnlyAfterCharactersThatSortAboveIt) {
  const TextCase cases[] = {
      {L"Broken", L"Broken."},
      {L"Broken.", L"Broken."},
      {L"List index out of bounds (3)", L"List index out of bounds (3)"},
      {L"Wait!", L"Wait!"},
      {L"a-", L"a-"},
      {L"a/", L"a/."},
      {L"a5", L"a5."},
      {L"\u0421\u043f\u0438\u0441\u043e\u043a", L"\u0421\u043f\u0438\u0441\u043e\u043a."},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(vcl::ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(LastResortText, NamesClassModuleAddressThenMessage) {
  EXPECT_EQ(vcl::LastResortText(L"EConvertError", L"quillane.scr",
                                reinterpret_cast<const void*>(0x0040A1B2),
                                L"''abc'' is not a valid integer value"),
            L"Exception EConvertError in module quillane.scr at 0040A1B2.\r\n"
            L"''abc'' is not a valid integer value");
  // The address is padded to eight upper-case hex digits, so 0x1F becomes 0000001F. The second
  // "Exception" is the class name passed in.
  EXPECT_EQ(vcl::LastResortText(L"Exception", L"a.exe", reinterpret_cast<const void*>(0x1F), L"m"),
            L"Exception Exception in module a.exe at 0000001F.\r\nm");
}

struct ParamCase {
  const wchar_t* line;
  int index;
  const wchar_t* argument;
};

// The line holds arguments only, so index 1 is the first and index 0 gives an empty text. Quotes
// are dropped but keep their blanks, even inside a word: x"y z"w v gives "xy zw", then v.
TEST(ParamStr, SplitsAtBlanksWithQuotesGrouping) {
  const ParamCase cases[] = {
      {L"/s", 1, L"/s"},
      {L"/s", 2, L""},
      {L"/p 1234", 1, L"/p"},
      {L"/p 1234", 2, L"1234"},
      {L"   /p\t  99  ", 2, L"99"},
      {L"\"a b\" c", 1, L"a b"},
      {L"\"a b\" c", 2, L"c"},
      {L"x\"y z\"w v", 1, L"xy zw"},
      {L"", 1, L""},
      {L"/c:1234", 1, L"/c:1234"},
      {L"/s", 0, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vcl::ParamFromText(c.line, c.index), c.argument) << c.line << " #" << c.index;
}

TEST(ParamStr, ZeroIsThisProgram) {
  std::wstring self = vcl::ParamStr(0);
  // The folder differs between machines, so only the program's name is looked for.
  EXPECT_NE(self.find(L"forms_tests"), std::wstring::npos) << self;
  // An index past the last argument gives an empty text, not an error.
  EXPECT_EQ(vcl::ParamStr(1000), L"");
}

}  // namespace
