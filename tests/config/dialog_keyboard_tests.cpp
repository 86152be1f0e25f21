// The configuration dialog from the keyboard, in this process: typing into the colour field,
// Tab and Shift+Tab through its tab stops in their tab order, the arrows in the type
// selection, and the focus that comes back after the colour dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "config/Unit2.h"
#include "dialog_test_support.h"
#include "forms/application.h"
#include "saver/Unit1.h"
#include "test_support.h"

using namespace testing_support;

namespace {

std::string focusName() {
  HWND focus = GetFocus();
  if (!focus) return "(none)";
  std::string name;
  for (wchar_t c : windowText(focus)) name.push_back(c < 128 ? static_cast<char>(c) : '?');
  return name + " (" + std::to_string(reinterpret_cast<uintptr_t>(focus)) + ")";
}

class DialogKeyboard : public ::testing::Test {
 protected:
  // The application goes first, while the watcher still runs, so a modal window opened during
  // teardown would still be answered. Form1 and Form2 are globals that outlive the fixture;
  // clearing them keeps a pointer from one test out of the next.
  ~DialogKeyboard() override {
    app.reset();
    watcher.reset();
    Form1 = nullptr;
    Form2 = nullptr;
  }

  // Shows the dialog with `settings` as its stored file. The file is written before the form
  // exists, and the watcher starts before the application, because a message box during loading
  // would otherwise block this thread with nobody to answer it. A failed ASSERT in here leaves
  // only this function; the test body that called it goes on.
  void open(const std::string& settings, ModalWatcher::Handler onDialog = nullptr) {
    writeBytes(profile.settingsPath(), bytesOf(settings));
    watcher = std::make_unique<ModalWatcher>(std::move(onDialog));
    app = std::make_unique<vcl::TApplication>();
    app->Initialize();
    app->CreateForm(Form2);
    Form2->Show();
    pumpMessages();
    ASSERT_TRUE(waitFor([] { return GetActiveWindow() == Form2->Handle(); }));
    ASSERT_TRUE(watcher->boxes().empty());
  }

  // Returns the focus of the calling thread, which works because the dialog lives in the thread
  // that runs the test.
  HWND focusAfter(UINT key, bool shift = false) {
    pressKey(key, shift);
    return GetFocus();
  }
  HWND radio(int index) { return Form2->RadioGroup1->Button(index)->Handle(); }
  // The stops after the type selection, in tab order, with the selection itself last. Starting
  // from the selected radio button, six Tabs therefore walk the vector from front to back and end
  // where they began. The group counts as one stop, its selected button, so the caller has to pass
  // that one.
  std::vector<HWND> tabCycle(HWND selectedRadio) {
    return {Form2->Button2->Handle(), Form2->Button3->Handle(), Form2->Button4->Handle(),
            Form2->Button5->Handle(), Form2->Edit2->Handle(),   selectedRadio};
  }

  TempProfile profile;
  std::unique_ptr<ModalWatcher> watcher;
  std::unique_ptr<vcl::TApplication> app;
};

// Four lines: index of the type, colour code, movie path, language. Index 0 selects radio(0),
// index 1 radio(1).
constexpr char kTransparent[] = "0\r\nC1C1C1\r\nC:\\m.swf\r\nENGMUI\r\n";
// The colour line is empty, so the colour field starts empty and a test sees just what it typed.
constexpr char kFilled[] = "1\r\n\r\nC:\\m.swf\r\nENGMUI\r\n";

TEST_F(DialogKeyboard, TypingIntoTheColourFieldKeepsTheOrderAndOkSavesIt) {
  open(kFilled);
  Form2->Edit1->SetFocus();
  ASSERT_EQ(GetFocus(), Form2->Edit1->Handle());
  typeText(L"1a2b3c");
  EXPECT_EQ(windowText(Form2->Edit1->Handle()), L"1a2b3c");
  // Equal start and end mean a bare caret with nothing selected, and 6 is the end of the six
  // characters. If a change handler rewrote the text and left the caret at 0 after each key, the
  // same typing would read "c3b2a1".
  DWORD start = 0, end = 0;
  SendMessageW(Form2->Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 6u);
  EXPECT_EQ(end, 6u);
  // Backspace takes the "c" and "d" takes its place, so the field reads 1a2b3d. The saved file
  // below expects the same lower case letters.
  pressKey(VK_BACK);
  typeText(L"d");
  EXPECT_EQ(Form2->Edit1->Text(), L"1a2b3d");
  SendMessageW(Form2->Button3->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(readBytes(profile.settingsPath()), bytesOf("1\r\n1a2b3d\r\nC:\\m.swf\r\nENGMUI\r\n"));
}

TEST_F(DialogKeyboard, TabVisitsEveryTabStopInTabOrderAndShiftTabGoesBack) {
  open(kTransparent);
  // The first tab stop is the selected type; the colour controls are disabled.
  ASSERT_EQ(GetFocus(), radio(0)) << focusName();
  std::vector<HWND> cycle = tabCycle(radio(0));
  for (HWND expected : cycle) EXPECT_EQ(focusAfter(VK_TAB), expected) << focusName();
  // The forward walk ended on the last element, so the way back starts one before it, at Edit2,
  // and ends at Button2. One more Shift+Tab then has to wrap round to the selected type.
  for (auto it = cycle.rbegin() + 1; it != cycle.rend(); ++it)
    EXPECT_EQ(focusAfter(VK_TAB, true), *it) << focusName();
  EXPECT_EQ(focusAfter(VK_TAB, true), radio(0)) << focusName();

  // Enter and Escape press no button, not even on OK or Cancel.
  EXPECT_EQ(focusAfter(VK_TAB, true), Form2->Edit2->Handle());
  EXPECT_EQ(focusAfter(VK_TAB, true), Form2->Button5->Handle());
  EXPECT_EQ(focusAfter(VK_TAB, true), Form2->Button4->Handle());
  pressKey(VK_RETURN);
  pressKey(VK_ESCAPE);
  // Reaching Button3 from here also shows that Enter and Escape left the focus on Button4.
  EXPECT_EQ(focusAfter(VK_TAB, true), Form2->Button3->Handle());
  pressKey(VK_RETURN);
  pressKey(VK_ESCAPE);
  EXPECT_FALSE(QuitPending()) << "Enter or Escape closed the dialog";
  // Neither the keys nor the passes over the other buttons may have opened a dialog.
  EXPECT_EQ(watcher->dialogsSeen(), 0);
}

TEST_F(DialogKeyboard, WithFilledTheColourControlsJoinTheTabOrder) {
  open(kFilled);
  ASSERT_EQ(GetFocus(), radio(1)) << focusName();
  // Filled enables Button1 and Edit1, which come between the type selection and Button2. The cycle
  // grows from six stops to eight.
  std::vector<HWND> cycle = {Form2->Button1->Handle(), Form2->Edit1->Handle()};
  for (HWND h : tabCycle(radio(1))) cycle.push_back(h);
  for (HWND expected : cycle) EXPECT_EQ(focusAfter(VK_TAB), expected) << focusName();
  for (auto it = cycle.rbegin() + 1; it != cycle.rend(); ++it)
    EXPECT_EQ(focusAfter(VK_TAB, true), *it) << focusName();
}

TEST_F(DialogKeyboard, ArrowsSwitchTheTypeAndWithItTheColourControls) {
  open(kTransparent);
  ASSERT_EQ(GetFocus(), radio(0));
  // A code other than the C1C1C1 that Transparent sets, so that keeping the code and overwriting
  // it give different texts.
  Form2->Edit1->SetText(L"ABCDEF");
  const auto colourControlsEnabled = [] {
    return IsWindowEnabled(Form2->GroupBox1->Handle()) &&
           IsWindowEnabled(Form2->Label2->Handle()) && IsWindowEnabled(Form2->Edit1->Handle()) &&
           IsWindowEnabled(Form2->Button1->Handle());
  };
  // Not simply the negation of the check above: that would already hold with one of the four
  // controls disabled, while this one needs all four to be.
  const auto colourControlsDisabled = [] {
    return !IsWindowEnabled(Form2->GroupBox1->Handle()) &&
           !IsWindowEnabled(Form2->Label2->Handle()) && !IsWindowEnabled(Form2->Edit1->Handle()) &&
           !IsWindowEnabled(Form2->Button1->Handle());
  };
  EXPECT_EQ(focusAfter(VK_DOWN), radio(1));
  EXPECT_EQ(Form2->RadioGroup1->ItemIndex(), 1);
  EXPECT_TRUE(isChecked(radio(1)));
  EXPECT_FALSE(isChecked(radio(0)));
  EXPECT_TRUE(colourControlsEnabled());
  EXPECT_EQ(Form2->Edit1->Text(), L"ABCDEF") << "Filled keeps the code";

  EXPECT_EQ(focusAfter(VK_UP), radio(0));
  EXPECT_EQ(Form2->RadioGroup1->ItemIndex(), 0);
  EXPECT_TRUE(colourControlsDisabled());
  EXPECT_EQ(Form2->Edit1->Text(), L"C1C1C1") << "Transparent did not run its click handler";

  EXPECT_EQ(focusAfter(VK_RIGHT), radio(1));
  EXPECT_TRUE(colourControlsEnabled());
  // Tab leaves the group for the colour controls it has just enabled.
  EXPECT_EQ(focusAfter(VK_TAB), Form2->Button1->Handle());
  SendMessageW(Form2->Button3->Handle(), BM_CLICK, 0, 0);
  // Going back to Filled does not restore ABCDEF; the code that Transparent set stays and is
  // saved.
  EXPECT_EQ(readBytes(profile.settingsPath()), bytesOf("1\r\nC1C1C1\r\nC:\\m.swf\r\nENGMUI\r\n"));
}

TEST_F(DialogKeyboard, FocusComesBackToTheColourFieldAfterTheColourDialogIsCancelled) {
  // Atomic because the handler writes it on the watcher's thread while the test reads it on its
  // own.
  std::atomic<HWND> picker{nullptr};
  open(kFilled, [&](HWND dialog) {
    picker = dialog;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  Form2->Edit1->SetFocus();
  ASSERT_EQ(GetFocus(), Form2->Edit1->Handle());
  // The colour dialog runs inside this call, which returns once the watcher's Cancel has closed
  // it. The handler stores the window before it posts Cancel, so `picker` can be checked straight
  // afterwards.
  Form2->Button1->Click();
  EXPECT_NE(picker.load(), nullptr) << "no colour dialog";
  EXPECT_TRUE(waitFor([] {
    return GetActiveWindow() == Form2->Handle() && GetFocus() == Form2->Edit1->Handle();
  })) << focusName();

  // From the keyboard: Space on Set Color, and the focus comes back to Set Color.
  EXPECT_EQ(focusAfter(VK_TAB, true), Form2->Button1->Handle());
  pressKey(VK_SPACE);
  // One dialog from Click() above and one from Space.
  EXPECT_EQ(watcher->dialogsSeen(), 2);
  EXPECT_TRUE(waitFor([] {
    return GetActiveWindow() == Form2->Handle() && GetFocus() == Form2->Button1->Handle();
  })) << focusName();
  // Cancelling twice leaves the code as kFilled had it, empty.
  EXPECT_EQ(Form2->Edit1->Text(), L"");
}

TEST_F(DialogKeyboard, FocusComesBackToThePathFieldAfterTheOpenDialogIsCancelled) {
  std::atomic<int> dialogs{0};
  open(kTransparent, [&](HWND dialog) {
    ++dialogs;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  // The focus is put on the path field by hand because Click() is not expected to move it to
  // Button5. What has to come back is therefore Edit2, not the button that opened the dialog.
  Form2->Edit2->SetFocus();
  ASSERT_EQ(GetFocus(), Form2->Edit2->Handle());
  Form2->Button5->Click();
  EXPECT_EQ(dialogs.load(), 1) << "no open dialog";
  EXPECT_TRUE(waitFor([] {
    return GetActiveWindow() == Form2->Handle() && GetFocus() == Form2->Edit2->Handle();
  })) << focusName();
  EXPECT_EQ(Form2->Edit2->Text(), L"C:\\m.swf");
}

}  // namespace
