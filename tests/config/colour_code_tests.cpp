// The colour code, the colour picker behind "Set Color" and the movie picker behind "...".
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "config/Unit2.h"
#include "config/colour_code.h"
#include "dialog_test_support.h"
#include "forms/application.h"
#include "forms/colors.h"
#include "test_support.h"

using namespace testing_support;

namespace {

struct CodeCase {
  vcl::TColor color;
  const wchar_t* code;
};

class ColourCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ColourCode, IsRedGreenBlueInUpperCaseHex) {
  // A COLORREF keeps red in its lowest byte, so the code is not the number in hex: RGB(0x01, 0x23,
  // 0xBC) is 0x00BC2301 but must give "0123BC". Small parts keep their leading zero, as 10, 10, 10
  // gives "0A0A0A".
  EXPECT_EQ(ColorToCode(GetParam().color), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColourCode,
    ::testing::Values(CodeCase{vcl::clRed, L"FF0000"}, CodeCase{vcl::clBlue, L"0000FF"},
                      CodeCase{vcl::clLime, L"00FF00"}, CodeCase{vcl::clBlack, L"000000"},
                      CodeCase{vcl::clWhite, L"FFFFFF"}, CodeCase{vcl::clMedGray, L"A0A0A4"},
                      CodeCase{vcl::clSkyBlue, L"A6CAF0"}, CodeCase{vcl::clCream, L"FFFBF0"},
                      CodeCase{vcl::clTeal, L"008080"}, CodeCase{RGB(10, 10, 10), L"0A0A0A"},
                      CodeCase{RGB(0xC1, 0xC1, 0xC1), L"C1C1C1"},
                      CodeCase{RGB(0x01, 0x23, 0xBC), L"0123BC"}));

// Reads the colour that a colour dialog shows in its red, green and blue fields.
COLORREF shownColour(HWND dialog) {
  // A field that is absent or holds no number reads as 0, so a dialog without fields would look
  // black. The colour test therefore records separately whether the fields appeared.
  BOOL ok = FALSE;
  const UINT r = GetDlgItemInt(dialog, 706, &ok, FALSE);
  const UINT g = GetDlgItemInt(dialog, 707, &ok, FALSE);
  const UINT b = GetDlgItemInt(dialog, 708, &ok, FALSE);
  return RGB(r, g, b);
}

class Pickers : public ::testing::Test {
 protected:
  // The application goes first, while the watcher can still answer a dialog. Form2 is global and
  // outlasts the fixture, so it is cleared last; otherwise the next test would start with this
  // test's pointer.
  ~Pickers() override {
    app.reset();
    watcher.reset();
    Form2 = nullptr;
  }
  void open(ModalWatcher::Handler onDialog) {
    // Written before the form is created, because the form loads the file then. The first line, 1,
    // selects the filled background, which enables the "Set Color" button; the third, the movie
    // path, is empty.
    writeBytes(profile.settingsPath(), bytesOf("1\r\nABCDEF\r\n\r\nENGMUI\r\n"));
    // In place before the form exists, so that a box shown while the form loads is caught as well.
    watcher = std::make_unique<ModalWatcher>(std::move(onDialog));
    app = std::make_unique<vcl::TApplication>();
    app->Initialize();
    app->CreateForm(Form2);
    Form2->Show();
    pumpMessages();
  }
  std::wstring text(vcl::TWinControl* control) { return windowText(control->Handle()); }
  // SendMessageW returns when the click has been handled, including the modal dialog it opens. The
  // checks after a click therefore see the final state, and the watcher must answer the dialog in
  // the meantime.
  void click(vcl::TWinControl* control) { SendMessageW(control->Handle(), BM_CLICK, 0, 0); }

  TempProfile profile;
  std::unique_ptr<ModalWatcher> watcher;
  std::unique_ptr<vcl::TApplication> app;
};

TEST_F(Pickers, ColourDialogConfirmsCancelsAndOpensWithTheLastConfirmedColour) {
  // The handler fills these variables while the click is still waiting for the dialog; the mutex
  // and the atomics let it do so from another thread.
  std::mutex mutex;
  std::vector<COLORREF> openedWith;
  std::atomic<int> step{0};
  std::atomic<bool> fieldsShown{true};
  open([&](HWND dialog) {
    // The fields fill in while the dialog starts.
    if (!waitFor([&] { return GetDlgItem(dialog, 706) != nullptr; }, std::chrono::seconds(10)))
      fieldsShown = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      openedWith.push_back(shownColour(dialog));
    }
    // Counts the dialogs from 1: the first is confirmed with 0A 80 F0, the second cancelled, the
    // third confirmed with C1 C1 C1.
    const int n = ++step;
    if (n == 2) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return;
    }
    const UINT red = n == 1 ? 0x0A : 0xC1, green = n == 1 ? 0x80 : 0xC1,
               blue = n == 1 ? 0xF0 : 0xC1;
    SetDlgItemInt(dialog, 706, red, FALSE);
    SetDlgItemInt(dialog, 707, green, FALSE);
    SetDlgItemInt(dialog, 708, blue, FALSE);
    // Posted, not sent, so the handler does not wait for the dialog to close.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  ASSERT_TRUE(IsWindowEnabled(Form2->Button1->Handle()));

  click(Form2->Button1);
  EXPECT_EQ(text(Form2->Edit1), L"0A80F0");

  // A typed code survives a cancelled dialog, which opened with the confirmed colour.
  SendMessageW(Form2->Edit1->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed!"));
  click(Form2->Button1);
  EXPECT_EQ(text(Form2->Edit1), L"typed!");

  click(Form2->Button1);
  EXPECT_EQ(text(Form2->Edit1), L"C1C1C1");

  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(fieldsShown) << "a colour dialog showed no colour fields";
  // An assertion, because the lines below index three entries.
  ASSERT_EQ(openedWith.size(), 3u);
  EXPECT_EQ(openedWith[0], RGB(0, 0, 0)) << "the first use opens with black";
  EXPECT_EQ(openedWith[1], RGB(0x0A, 0x80, 0xF0));
  // The third dialog still opens with the colour of the first: neither the cancelled dialog nor
  // the text typed into the field has changed the remembered colour.
  EXPECT_EQ(openedWith[2], RGB(0x0A, 0x80, 0xF0));
  EXPECT_TRUE(watcher->boxes().empty());
}

// Fills in the file name of an open dialog and confirms it, or cancels. False when the
// dialog never became ready (it is then cancelled all the same, so that the test goes on).
bool answerOpenDialog(HWND dialog, const std::wstring& path) {
  // The name field (a combo box with an edit inside) exists once the dialog is ready.
  constexpr int kNameField = 0x47C;
  bool ready = waitFor([&] { return GetDlgItem(dialog, kNameField) && IsWindowVisible(dialog); },
                       std::chrono::seconds(20));
  // An empty path asks for a cancel. The return value tells whether the dialog was ready, so a
  // cancel that was asked for also gives true.
  if (path.empty() || !ready) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return ready;
  }
  SetDlgItemTextW(dialog, kNameField, path.c_str());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return true;
}

TEST_F(Pickers, OpenDialogPutsTheFullPathIntoThePathField) {
  const std::wstring movie = profile.path() + L"\\Looped Movie.swf";
  writeBytes(movie, tinyMovie());
  std::atomic<int> step{0};
  std::mutex mutex;
  std::wstring filter;
  // Both start with the value that fails the checks at the end, so a handler that did not run
  // cannot pass for a correct dialog.
  bool resizable = false, readOnlyShown = true;
  std::atomic<bool> dialogsReady{true};
  open([&](HWND dialog) {
    const int n = ++step;
    {
      // The type list shows the one filter entry.
      if (!waitFor([&] { return GetDlgItem(dialog, 0x470) != nullptr; }, std::chrono::seconds(20)))
        dialogsReady = false;
      // Zeroed, so a type list that is absent gives an empty filter and fails the comparison at
      // the end.
      wchar_t shown[256] = {};
      GetDlgItemTextW(dialog, 0x470, shown, 256);
      std::lock_guard<std::mutex> lock(mutex);
      filter = shown;
    }
    if (n == 1) {
      // Resizable, and without the read-only check box.
      std::lock_guard<std::mutex> lock(mutex);
      resizable = (GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
      HWND readOnly = GetDlgItem(dialog, 0x410);
      // An absent check box and a hidden one both count as not shown.
      readOnlyShown = readOnly && IsWindowVisible(readOnly);
    }
    // The first dialog gets the movie's path; the second gets an empty one, which answerOpenDialog
    // turns into a cancel.
    if (!answerOpenDialog(dialog, n == 1 ? movie : std::wstring())) dialogsReady = false;
  });
  click(Form2->Button5);
  EXPECT_EQ(text(Form2->Edit2), movie);
  // The dialog component must hold the same full path as the field, folder included.
  EXPECT_EQ(Form2->OpenDialog1->FileName(), movie);
  click(Form2->Button5);
  EXPECT_EQ(text(Form2->Edit2), movie) << "a cancelled choice changes nothing";
  EXPECT_EQ(step.load(), 2);
  EXPECT_TRUE(dialogsReady) << "an open dialog never showed its type list or name field";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(filter, L"Looped SWF");
  EXPECT_TRUE(resizable);
  EXPECT_FALSE(readOnlyShown);
}

}  // namespace
