// The configuration dialog in this process: created through the application object in a
// temporary profile, driven with window messages, read back through Win32.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/Unit2.h"
#include "dialog_test_support.h"
#include "forms/application.h"
#include "forms/colors.h"
#include "saver/Unit1.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr wchar_t kLabelCaption[] = L"Язык интерфейса\rInteface Language";

std::string textOf(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Cuts each character down to one byte, which is right for ASCII text only.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A test writes its settings file first and then calls open(), because the form loads the file
// while it is created. After that it clicks and types through messages and compares the windows,
// the watcher's boxes and the file.
class ConfigDialog : public ::testing::Test {
 protected:
  // Watching starts before the form exists, so a box that reports a failed load is recorded and
  // answered too.
  ConfigDialog() { watcher = std::make_unique<ModalWatcher>(); }

  ~ConfigDialog() override {
    // The application is destroyed while the watcher still runs. The two form pointers are globals
    // that would carry over into the next test, so they are cleared afterwards.
    app.reset();
    watcher.reset();
    Form1 = nullptr;
    Form2 = nullptr;
  }

  // Answers modal windows with these handlers from now on.
  void watch(ModalWatcher::Handler onDialog, ModalWatcher::Handler onMenu = nullptr) {
    watcher.reset();
    watcher = std::make_unique<ModalWatcher>(std::move(onDialog), std::move(onMenu));
  }

  void writeSettings(const std::string& text) { writeBytes(profile.settingsPath(), bytesOf(text)); }
  std::string savedSettings() { return textOf(readBytes(profile.settingsPath())); }

  void open() {
    app = std::make_unique<vcl::TApplication>();
    app->Initialize();
    // Creation loads the settings, or writes the defaults when there is no file. A failure shows
    // up as a box, not as an exception here, so tests can look at the boxes as soon as open()
    // returns.
    app->CreateForm(Form2);
    Form2->Show();
    pumpMessages();
  }

  // Returns when the click has been handled, so the state can be checked on the next line.
  void click(vcl::TWinControl* control) { SendMessageW(control->Handle(), BM_CLICK, 0, 0); }
  std::wstring text(vcl::TWinControl* control) { return windowText(control->Handle()); }
  // Windows reports the control's own flag here; a control inside a disabled group still counts as
  // enabled. That is why the tests ask for the group, the label, the field and the button
  // separately.
  bool enabled(vcl::TWinControl* control) { return IsWindowEnabled(control->Handle()) != FALSE; }
  HWND radio(int index) { return Form2->RadioGroup1->Button(index)->Handle(); }
  // WM_SETTEXT also changes a read-only field, which is how tests put a path into Edit2 without
  // the open dialog.
  void typeInto(vcl::TWinControl* edit, const std::wstring& value) {
    SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
  }
  std::vector<std::wstring> boxTexts() {
    std::vector<std::wstring> texts;
    for (const SeenBox& box : watcher->boxes()) texts.push_back(box.text);
    return texts;
  }
  // Visible saver windows: forms of this program other than the dialog.
  int visibleSaverWindows() {
    // The callback below has no captures, so that it can serve as a plain function pointer. The
    // dialog's handle and the counter travel through its one parameter in this structure.
    struct Count {
      HWND dialog;
      int n = 0;
    } count{Form2->Handle()};
    // Lists the top-level windows of this thread only. The dialog has to be excluded by its
    // handle, because the window class alone does not tell it from a saver window.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
          auto* c = reinterpret_cast<Count*>(p);
          if (w != c->dialog && IsWindowVisible(w) && windowClass(w) == L"QuillaneForm") ++c->n;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
  }

  // Declared first and so destroyed last: the temporary profile outlives the application that uses
  // it.
  TempProfile profile;
  std::unique_ptr<ModalWatcher> watcher;
  std::unique_ptr<vcl::TApplication> app;
};

TEST_F(ConfigDialog, FirstStartWritesDefaultsAndShowsTheFormsOwnValues) {
  open();
  // The file gets the defaults, but the form does not show them on this first start: further down
  // its fields hold their own values, a lower-case c1c1c1 and an empty path.
  EXPECT_EQ(savedSettings(), "0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n");
  EXPECT_EQ(SettingsLines->Count(), 4);
  EXPECT_EQ(ProfileDir, profile.path());
  EXPECT_TRUE(watcher->boxes().empty());

  HWND dialog = Form2->Handle();
  EXPECT_EQ(windowText(dialog), L"Quillane ScreenSaver Config");
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 385);
  EXPECT_EQ(client.bottom, 188);
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);

  EXPECT_TRUE(isChecked(radio(0)));
  EXPECT_FALSE(isChecked(radio(1)));
  EXPECT_EQ(windowText(radio(0)), L"Transparent");
  EXPECT_EQ(windowText(radio(1)), L"Filled");
  EXPECT_EQ(text(Form2->Edit1), L"c1c1c1");
  EXPECT_EQ(text(Form2->Edit2), L"");
  EXPECT_TRUE(GetWindowLongW(Form2->Edit2->Handle(), GWL_STYLE) & ES_READONLY);
  // The casts give the list one element type. With the transparent background these four are
  // disabled one by one, not just through their group.
  for (vcl::TWinControl* c :
       {static_cast<vcl::TWinControl*>(Form2->GroupBox1),
        static_cast<vcl::TWinControl*>(Form2->Label2), static_cast<vcl::TWinControl*>(Form2->Edit1),
        static_cast<vcl::TWinControl*>(Form2->Button1)})
    EXPECT_FALSE(enabled(c)) << narrow(text(c));
  EXPECT_EQ(text(Form2->GroupBox2), L" Path to your SWF ");
  EXPECT_EQ(text(Form2->GroupBox1), L" Background - Color ");
  EXPECT_EQ(text(Form2->RadioGroup1), L" Background - Type ");
  EXPECT_EQ(text(Form2->Button1), L"Set Color");
  EXPECT_EQ(text(Form2->Button2), L"Test");
  EXPECT_EQ(text(Form2->Button3), L"OK");
  EXPECT_EQ(text(Form2->Button4), L"Cancel");
  EXPECT_EQ(text(Form2->Button5), L"...");
  EXPECT_EQ(text(Form2->Label2), L"#");
  EXPECT_EQ(text(Form2->Label1), kLabelCaption);
  // 15 characters of Russian, one CR as the line break and 17 of English make 33.
  EXPECT_EQ(std::wstring(kLabelCaption).size(), 33u);
  EXPECT_EQ(NoMovieText, L"Selected SWF doesn't exists!");

  // Tahoma at 8 points on the controls (the system may draw it with a substitute).
  for (vcl::TWinControl* c : {static_cast<vcl::TWinControl*>(Form2->Button3),
                              static_cast<vcl::TWinControl*>(Form2->Edit2),
                              static_cast<vcl::TWinControl*>(Form2->Label1)}) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(c->Handle(), WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    ASSERT_TRUE(font && GetObjectW(font, sizeof logical, &logical)) << narrow(text(c));
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11. The minus sign
    // means that the character height is given, not the cell height.
    EXPECT_EQ(logical.lfHeight, -11);
    EXPECT_EQ(std::wstring(logical.lfFaceName), L"Tahoma");
  }

  // Placement inside the client area, as designed.
  RECT label{};
  GetWindowRect(Form2->Label1->Handle(), &label);
  // Turns screen coordinates into client coordinates of the dialog. The rectangle is passed as two
  // points, its top left and bottom right corners.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&label), 2);
  EXPECT_EQ(label.left, 221);
  EXPECT_EQ(label.top, 151);
  EXPECT_EQ(label.right - label.left, 147);
  EXPECT_EQ(label.bottom - label.top, 29);

  click(Form2->Button3);
  EXPECT_TRUE(QuitPending()) << "OK did not end the program";
  // OK writes what the fields show, so the defaults in the file give way to the form's own values:
  // the colour in lower case and an empty line in place of the sample path.
  EXPECT_EQ(savedSettings(), "0\r\nc1c1c1\r\n\r\nENGMUI\r\n");
}

struct FirstLineCase {
  const char* line;
  int itemIndex;         // expected selection after loading
  const char* written;   // first line written by OK; null when loading fails
  const wchar_t* error;  // the error box's text, or null
};

class FirstLine : public ConfigDialog, public ::testing::WithParamInterface<FirstLineCase> {};

TEST_P(FirstLine, SelectsTheBackgroundTypeAndOkWritesItBack) {
  const FirstLineCase& c = GetParam();
  writeSettings(std::string(c.line) + "\r\nAB12CD\r\nC:\\m.swf\r\nENGMUI\r\n");
  open();
  EXPECT_EQ(Form2->RadioGroup1->ItemIndex(), c.itemIndex);
  // An index of -1 means that no button is selected, so both of these expect an unchecked button
  // then.
  EXPECT_EQ(isChecked(radio(0)), c.itemIndex == 0);
  EXPECT_EQ(isChecked(radio(1)), c.itemIndex == 1);
  EXPECT_EQ(enabled(Form2->Edit1), c.itemIndex == 1);
  EXPECT_EQ(enabled(Form2->Button1), c.itemIndex == 1);
  EXPECT_EQ(enabled(Form2->GroupBox1), c.itemIndex == 1);
  EXPECT_EQ(enabled(Form2->Label2), c.itemIndex == 1);
  // A first line that is not a number stops the load before anything is applied, so the selection
  // expected above is the form's own, index 0.
  if (c.error) {
    ASSERT_EQ(watcher->boxes().size(), 1u);
    EXPECT_EQ(watcher->boxes()[0].text, c.error);
    EXPECT_TRUE(watcher->boxes()[0].errorIcon);
    // Nothing was filled in, and the last steps were skipped.
    EXPECT_EQ(text(Form2->Edit1), L"c1c1c1");
    EXPECT_EQ(text(Form2->Edit2), L"");
    // The label gets its full caption late in the load; the short text shows that this step was
    // not reached.
    EXPECT_EQ(text(Form2->Label1), L"Язык...");
    // Needed here: the error cases have no expected first line, and the null pointer must not
    // reach the string built below.
    return;
  }
  EXPECT_TRUE(watcher->boxes().empty());
  EXPECT_EQ(text(Form2->Edit1), L"AB12CD");
  EXPECT_EQ(text(Form2->Edit2), L"C:\\m.swf");
  click(Form2->Button3);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(savedSettings(), std::string(c.written) + "\r\nAB12CD\r\nC:\\m.swf\r\nENGMUI\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Loaded, FirstLine,
    ::testing::Values(FirstLineCase{"0", 0, "0", nullptr}, FirstLineCase{"1", 1, "1", nullptr},
                      FirstLineCase{"7", 1, "1", nullptr}, FirstLineCase{"-5", -1, "-1", nullptr},
                      FirstLineCase{"-1", -1, "-1", nullptr}, FirstLineCase{" 1", 1, "1", nullptr},
                      FirstLineCase{"$1", 1, "1", nullptr},
                      FirstLineCase{"1 ", 0, nullptr, L"''1 '' is not a valid integer value."},
                      FirstLineCase{"", 0, nullptr, L"'''' is not a valid integer value."},
                      FirstLineCase{"one", 0, nullptr, L"''one'' is not a valid integer value."}));

TEST_F(ConfigDialog, ThreeLineFileFillsWhatItHasAndOkWritesNothing) {
  writeSettings("1\r\nFFAA00\r\nC:\\movie.swf\r\n");
  open();
  // Index 3 is the fourth line, which the file does not have. The three lines before it were
  // applied by then, as the checks below show, while the label's caption was not.
  ASSERT_EQ(boxTexts(), std::vector<std::wstring>{L"List index out of bounds (3)"});
  EXPECT_TRUE(isChecked(radio(1)));
  EXPECT_TRUE(enabled(Form2->Edit1));
  EXPECT_EQ(text(Form2->Edit1), L"FFAA00");
  EXPECT_EQ(text(Form2->Edit2), L"C:\\movie.swf");
  EXPECT_EQ(text(Form2->Label1), L"Язык...");
  EXPECT_EQ(text(Form2->Button4), L"Cancel");

  click(Form2->Button3);
  // OK needs the fourth line as well and fails in the same way, giving a second box.
  EXPECT_TRUE(waitFor([&] { return watcher->boxes().size() == 2; }));
  EXPECT_EQ(boxTexts().back(), L"List index out of bounds (3)");
  EXPECT_FALSE(QuitPending()) << "a failed OK must keep the dialog open";
  EXPECT_TRUE(IsWindowVisible(Form2->Handle()));
  // The failure comes before the save, so the file keeps its three lines and not a half-changed
  // list.
  EXPECT_EQ(savedSettings(), "1\r\nFFAA00\r\nC:\\movie.swf\r\n");

  click(Form2->Button4);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(savedSettings(), "1\r\nFFAA00\r\nC:\\movie.swf\r\n");
}

TEST_F(ConfigDialog, SixLineFileKeepsItsLastTwoLines) {
  writeSettings("0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\nfifth line\r\n6\r\n");
  open();
  click(Form2->RadioGroup1->Button(1));
  EXPECT_EQ(Form2->RadioGroup1->ItemIndex(), 1);
  click(Form2->Button3);
  EXPECT_TRUE(QuitPending());
  // OK replaces the first four lines in the loaded list and saves the whole list, so lines that
  // the dialog does not know go back unchanged.
  EXPECT_EQ(savedSettings(), "1\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\nfifth line\r\n6\r\n");
}

TEST_F(ConfigDialog, UnwritableFileKeepsTheDialogOpen) {
  writeSettings("0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n");
  open();
  // A folder where the file should be written makes the save fail.
  ASSERT_TRUE(DeleteFileW(profile.settingsPath().c_str()));
  // A folder of the same name takes the file's place after the load has succeeded, so the failure
  // comes from the save alone.
  ASSERT_TRUE(CreateDirectoryW(profile.settingsPath().c_str(), nullptr));
  click(Form2->Button3);
  ASSERT_TRUE(waitFor([&] { return watcher->boxes().size() == 1; }));
  EXPECT_TRUE(watcher->boxes()[0].errorIcon);
  EXPECT_NE(watcher->boxes()[0].text.find(L"Cannot create file"), std::wstring::npos)
      << narrow(watcher->boxes()[0].text);
  // The program may end only after a successful save; otherwise the user's changes would be lost
  // with the dialog.
  EXPECT_FALSE(QuitPending());
  EXPECT_TRUE(IsWindowVisible(Form2->Handle()));
  RemoveDirectoryW(profile.settingsPath().c_str());
}

TEST_F(ConfigDialog, SettingsPathThatIsAFolderFailsAtCreationAndAgainOnOk) {
  ASSERT_TRUE(CreateDirectoryW(profile.settingsPath().c_str(), nullptr));
  open();
  ASSERT_EQ(watcher->boxes().size(), 1u) << "the failed creation must be reported";
  EXPECT_TRUE(watcher->boxes()[0].errorIcon);
  EXPECT_EQ(SettingsLines->Count(), 0);
  EXPECT_EQ(text(Form2->Label1), L"Язык...");
  click(Form2->Button3);
  ASSERT_TRUE(waitFor([&] { return watcher->boxes().size() == 2; }));
  // The list stayed empty after the failed creation, so OK fails at its first line, index 0, where
  // the three-line file got as far as index 3.
  EXPECT_EQ(watcher->boxes()[1].text, L"List index out of bounds (0)");
  EXPECT_FALSE(QuitPending());
  RemoveDirectoryW(profile.settingsPath().c_str());
}

TEST_F(ConfigDialog, ClosingThroughTheTitleBarEndsWithoutSaving) {
  writeSettings("0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n");
  open();
  // A change is made first, so that a save on closing would show up in the file as a 1 in the
  // first line.
  click(Form2->RadioGroup1->Button(1));
  SendMessageW(Form2->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(savedSettings(), "0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n");
}

struct EncodingCase {
  const char* name;
  std::vector<std::uint8_t> (*encode)(const std::string& ascii);
};

std::vector<std::uint8_t> ansi(const std::string& s) { return bytesOf(s); }
std::vector<std::uint8_t> utf8Marked(const std::string& s) {
  // Three bytes more than the text, for the mark that is filled in before the copy.
  std::vector<std::uint8_t> b(s.size() + 3);
  b[0] = 0xEF;
  b[1] = 0xBB;
  b[2] = 0xBF;
  std::copy(s.begin(), s.end(), b.begin() + 3);
  return b;
}
std::vector<std::uint8_t> utf16Marked(const std::string& s) {
  std::vector<std::uint8_t> b{0xFF, 0xFE};
  for (char c : s) {
    b.push_back(static_cast<std::uint8_t>(c));
    // A zero high byte follows each character, so 'R' becomes 52 00. This is correct UTF-16 for
    // ASCII text only, which is what the tests pass in.
    b.push_back(0);
  }
  return b;
}

class SavedEncoding : public ConfigDialog, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(SavedEncoding, OkWritesTheLinesInTheEncodingTheyWereLoadedIn) {
  writeBytes(profile.settingsPath(), GetParam().encode("0\r\nC1C1C1\r\nC:\\a.swf\r\nRUMUI\r\n"));
  open();
  EXPECT_EQ(text(Form2->Edit2), L"C:\\a.swf");
  EXPECT_TRUE(Form2->RUMUI1->Checked());
  click(Form2->RadioGroup1->Button(1));
  typeInto(Form2->Edit1, L"00FF7A");
  click(Form2->Button3);
  EXPECT_TRUE(QuitPending());
  // The expected bytes come from the same encoder as the loaded file, so a lost mark or a changed
  // encoding fails the comparison even when the text is right.
  EXPECT_EQ(readBytes(profile.settingsPath()),
            GetParam().encode("1\r\n00FF7A\r\nC:\\a.swf\r\nRUMUI\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Files, SavedEncoding,
                         ::testing::Values(EncodingCase{"Ansi", ansi},
                                           EncodingCase{"Utf8WithMark", utf8Marked},
                                           EncodingCase{"Utf16WithMark", utf16Marked}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigDialog, TransparentReplacesThePickedCodeAndFilledKeepsIt) {
  writeSettings("1\r\nABCDEF\r\nC:\\a.swf\r\nENGMUI\r\n");
  open();
  EXPECT_EQ(text(Form2->Edit1), L"ABCDEF");
  click(Form2->RadioGroup1->Button(0));
  EXPECT_TRUE(isChecked(radio(0)));
  EXPECT_FALSE(isChecked(radio(1)));
  // Choosing the transparent background overwrites the colour field at once. Going back to the
  // filled one does not bring ABCDEF back, as the next click shows.
  EXPECT_EQ(text(Form2->Edit1), L"C1C1C1");
  EXPECT_FALSE(enabled(Form2->Edit1));
  EXPECT_FALSE(enabled(Form2->Button1));
  click(Form2->RadioGroup1->Button(1));
  EXPECT_TRUE(isChecked(radio(1)));
  EXPECT_EQ(text(Form2->Edit1), L"C1C1C1");
  EXPECT_TRUE(enabled(Form2->Edit1));
  EXPECT_TRUE(enabled(Form2->GroupBox1));
  // Clicking the selected button again runs nothing: a typed code survives.
  typeInto(Form2->Edit1, L"123456");
  click(Form2->RadioGroup1->Button(1));
  EXPECT_EQ(text(Form2->Edit1), L"123456");
  click(Form2->Button3);
  // The typed code is what gets saved, which also shows that the repeated click did not reset it
  // in the background.
  EXPECT_EQ(savedSettings(), "1\r\n123456\r\nC:\\a.swf\r\nENGMUI\r\n");
}

class TestButton : public ConfigDialog {
 protected:
  // Runs after the fixture's constructor and before the test body, so the temporary profile exists
  // and the settings are in place before open(). The saved file names the first movie; tests type
  // in the second to tell the two sources apart.
  void SetUp() override {
    movie = profile.path() + L"\\loop.swf";
    other = profile.path() + L"\\other.swf";
    writeBytes(movie, tinyMovie());
    writeBytes(other, tinyMovie());
    saved = "0\r\nC1C1C1\r\n" + narrow(movie) + "\r\nENGMUI\r\n";
    writeSettings(saved);
  }
  std::wstring movie, other;
  std::string saved;
};

TEST_F(TestButton, EachPressOpensOneMoreSaverWindowAndSavesNothing) {
  open();
  // These three changes are not saved. The test window must take them from the dialog's fields,
  // although the file still has the transparent type, C1C1C1 and the other movie.
  click(Form2->RadioGroup1->Button(1));
  typeInto(Form2->Edit1, L"00FF00");
  typeInto(Form2->Edit2, other);
  click(Form2->Button2);
  ASSERT_NE(Form1, nullptr);
  // Form1 points to the newest saver window, so the first one is remembered here before the next
  // press replaces the pointer.
  TForm1* first = Form1;
  EXPECT_TRUE(waitFor([&] { return visibleSaverWindows() == 1; }));
  EXPECT_EQ(first->ShockwaveFlash1->BGColor(), L"00FF00");
  EXPECT_EQ(first->ShockwaveFlash1->Movie(), other);

  click(Form2->Button2);
  EXPECT_NE(Form1, first);
  EXPECT_TRUE(waitFor([&] { return visibleSaverWindows() == 2; }))
      << "the first test window must stay";
  EXPECT_TRUE(IsWindowVisible(first->Handle()));
  EXPECT_EQ(Form1->ShockwaveFlash1->BGColor(), L"00FF00");
  EXPECT_TRUE(IsWindowVisible(Form2->Handle())) << "the dialog stays";
  EXPECT_FALSE(QuitPending());
  EXPECT_TRUE(watcher->boxes().empty());
  // Pressing Test leaves the file as it was, and Cancel below does too, so the values tried out
  // are gone with the dialog.
  EXPECT_EQ(savedSettings(), saved);

  click(Form2->Button4);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(savedSettings(), saved);
}

struct MissingMovieCase {
  const char* name;
  bool russian;
  const wchar_t* message;
};

// Built on TestButton, so the saved file names a movie that exists and just the path typed into
// the dialog is wrong.
class MissingMovie : public TestButton, public ::testing::WithParamInterface<MissingMovieCase> {};

TEST_P(MissingMovie, TestSaysSoInTheCurrentLanguageAndStillShowsTheWindow) {
  open();
  // The choice of language is a menu item, so it is clicked directly and not through a window
  // message. It decides which of the two messages the Test button shows.
  if (GetParam().russian) Form2->RUMUI1->Click();
  typeInto(Form2->Edit2, profile.path() + L"\\missing.swf");
  typeInto(Form2->Edit1, L"123ABC");
  click(Form2->Button2);
  ASSERT_EQ(boxTexts(), std::vector<std::wstring>{GetParam().message});
  // A notice and not an error: the press goes on, opens the window and applies the typed colour.
  EXPECT_FALSE(watcher->boxes()[0].errorIcon);
  ASSERT_NE(Form1, nullptr);
  EXPECT_TRUE(waitFor([&] { return visibleSaverWindows() == 1; }));
  EXPECT_EQ(Form1->ShockwaveFlash1->BGColor(), L"123ABC");
  // The movie is the one the window's own creation loaded from the saved file.
  EXPECT_EQ(Form1->ShockwaveFlash1->Movie(), movie);

  // An empty path is missing too.
  typeInto(Form2->Edit2, L"");
  click(Form2->Button2);
  EXPECT_EQ(boxTexts().size(), 2u);
  // The second press adds one more box with the same text, so an empty path is reported like a
  // file that does not exist.
  EXPECT_EQ(boxTexts().back(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MissingMovie,
    ::testing::Values(MissingMovieCase{"English", false, L"Selected SWF doesn't exists!"},
                      MissingMovieCase{"Russian", true, L"Файл не существует!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
