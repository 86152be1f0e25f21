// The dialog's two languages, the label that opens the language menu, and the menu itself.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "config/Unit2.h"
#include "dialog_test_support.h"
#include "forms/application.h"
#include "forms/colors.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Turns the saved bytes into a string one for one, so a failed comparison prints readable text.
std::string textOf(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class Language : public ::testing::Test {
 protected:
  // The watcher outlives the application here, so a modal window opened while the application is
  // torn down still gets its answer. Form2 is a global and is cleared for the next test.
  ~Language() override {
    app.reset();
    watcher.reset();
    Form2 = nullptr;
  }
  // Shows the dialog with `settings` stored, and passes menus to `onMenu`; other dialogs have no
  // handler and are cancelled. It does not wait for activation, since these tests send messages
  // straight to the controls and need no keyboard focus. Nor does it demand that no message box
  // appeared, because one test loads a file that causes one.
  void open(const std::string& settings, ModalWatcher::Handler onMenu = nullptr) {
    writeBytes(profile.settingsPath(), bytesOf(settings));
    watcher = std::make_unique<ModalWatcher>(nullptr, std::move(onMenu));
    app = std::make_unique<vcl::TApplication>();
    app->Initialize();
    app->CreateForm(Form2);
    Form2->Show();
    pumpMessages();
  }
  std::wstring text(vcl::TWinControl* control) { return windowText(control->Handle()); }
  HWND radio(int index) { return Form2->RadioGroup1->Button(index)->Handle(); }
  std::string saved() { return textOf(readBytes(profile.settingsPath())); }

  // Every text that a language switch sets, in the order of the switch.
  std::vector<std::wstring> switchedTexts() {
    // The last entry is a string variable rather than a control's text, so it is read directly.
    // The three expected lists below have their nine entries in this same order.
    return {text(Form2->Button1),   text(Form2->Button2),   text(Form2->Button4),
            text(Form2->GroupBox1), text(Form2->GroupBox2), text(Form2->RadioGroup1),
            windowText(radio(0)),   windowText(radio(1)),   NoMovieText};
  }
  // Texts that no switch changes.
  std::vector<std::wstring> fixedTexts() {
    return {windowText(Form2->Handle()), text(Form2->Button3), text(Form2->Button5),
            text(Form2->Label2), text(Form2->Label1)};
  }

  TempProfile profile;
  std::unique_ptr<ModalWatcher> watcher;
  std::unique_ptr<vcl::TApplication> app;
};

const std::vector<std::wstring> kEnglish = {L"Set Color",
                                            L"Test",
                                            L"Cancel",
                                            L" Background - Color ",
                                            L" Path to your SWF-file ",
                                            L" Background - Type ",
                                            L" Transparent ",
                                            L" Filled ",
                                            L"Selected SWF doesn't exists!"};
const std::vector<std::wstring> kRussian = {L"Задать цвет",
                                            L"Проверить",
                                            L"Отмена",
                                            L" Фон - цвет ",
                                            L" Путь к вашему SWF-ролику ",
                                            L" Фон - тип ",
                                            L" Прозрачный ",
                                            L" Закрашеный ",
                                            L"Файл не существует!"};
// The texts before any switch. They differ from kEnglish in the path group's title and in the two
// type captions, which have no spaces around them here. A comparison can thus tell a form that was
// never switched from one switched to English.
const std::vector<std::wstring> kInitial = {L"Set Color",
                                            L"Test",
                                            L"Cancel",
                                            L" Background - Color ",
                                            L" Path to your SWF ",
                                            L" Background - Type ",
                                            L"Transparent",
                                            L"Filled",
                                            L"Selected SWF doesn't exists!"};

// `line` is the fourth line of the settings file, `russian` whether loading it must switch the
// dialog, and `written` the line that OK must store in its place.
struct StoredLanguageCase {
  const char* line;
  bool russian;
  const char* written;
};

class StoredLanguage : public Language, public ::testing::WithParamInterface<StoredLanguageCase> {};

TEST_P(StoredLanguage, AppliesOnlyAnExactRumuiAndOkWritesTheCheckedOne) {
  const StoredLanguageCase& c = GetParam();
  open(std::string("0\r\nC1C1C1\r\nC:\\a.swf\r\n") + c.line + "\r\n");
  // ENGMUI is compared with kInitial, not kEnglish: loading it leaves the form's own texts alone
  // and runs no switch.
  EXPECT_EQ(switchedTexts(), c.russian ? kRussian : kInitial);
  EXPECT_EQ(Form2->RUMUI1->Checked(), c.russian);
  EXPECT_EQ(Form2->ENGMUI1->Checked(), !c.russian);
  EXPECT_EQ(text(Form2->Label1), L"Язык интерфейса\rInteface Language");
  SendMessageW(Form2->Button3->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(saved(), std::string("0\r\nC1C1C1\r\nC:\\a.swf\r\n") + c.written + "\r\n");
}

// Besides the two valid values: wrong case, a trailing space and an empty line. Each of these
// counts as English, and OK replaces it with ENGMUI.
INSTANTIATE_TEST_SUITE_P(Lines, StoredLanguage,
                         ::testing::Values(StoredLanguageCase{"RUMUI", true, "RUMUI"},
                                           StoredLanguageCase{"ENGMUI", false, "ENGMUI"},
                                           StoredLanguageCase{"rumui", false, "ENGMUI"},
                                           StoredLanguageCase{"RUMUI ", false, "ENGMUI"},
                                           StoredLanguageCase{"", false, "ENGMUI"}));

TEST_F(Language, SwitchingChangesOnlyTexts) {
  open("1\r\nABC123\r\nC:\\a.swf\r\nENGMUI\r\n");
  const std::vector<std::wstring> fixed = fixedTexts();
  int backgroundClicks = 0;
  // Takes the place of the form's own handler, and only after loading, so the count starts at zero
  // and covers nothing but the two switches below.
  Form2->RadioGroup1->OnClick = [&](vcl::TObject*) { ++backgroundClicks; };

  Form2->RUMUI1->Click();
  EXPECT_EQ(switchedTexts(), kRussian);
  EXPECT_TRUE(Form2->RUMUI1->Checked());
  EXPECT_FALSE(Form2->ENGMUI1->Checked());
  EXPECT_EQ(fixedTexts(), fixed);
  EXPECT_TRUE(SendMessageW(radio(1), BM_GETCHECK, 0, 0) == BST_CHECKED);
  EXPECT_TRUE(IsWindowEnabled(Form2->Edit1->Handle()));
  EXPECT_EQ(text(Form2->Edit1), L"ABC123");
  EXPECT_EQ(text(Form2->Edit2), L"C:\\a.swf");

  Form2->ENGMUI1->Click();
  EXPECT_EQ(switchedTexts(), kEnglish);
  EXPECT_TRUE(Form2->ENGMUI1->Checked());
  EXPECT_FALSE(Form2->RUMUI1->Checked());
  EXPECT_EQ(fixedTexts(), fixed);
  EXPECT_TRUE(SendMessageW(radio(1), BM_GETCHECK, 0, 0) == BST_CHECKED);
  EXPECT_EQ(text(Form2->Edit1), L"ABC123");
  EXPECT_EQ(backgroundClicks, 0) << "a language switch must run no background handler";

  // Choosing the current language again applies its texts again.
  Form2->ENGMUI1->Click();
  EXPECT_EQ(switchedTexts(), kEnglish);
  EXPECT_TRUE(Form2->ENGMUI1->Checked());
}

// What the watcher saw of one opened menu.
struct SeenMenu {
  RECT rect{};
  std::vector<MenuEntry> entries;
};

// `down` is the mouse message to send and `keys` the button flag that goes with it as wParam.
// `name` becomes part of the test's name, so it has to be made of letters and digits.
struct MouseButtonCase {
  const char* name;
  UINT down;
  WPARAM keys;
};

class MenuOpening : public Language, public ::testing::WithParamInterface<MouseButtonCase> {};

TEST_P(MenuOpening, OpensBelowTheLabelAtThePointer) {
  // The handler fills `seen` on the watcher's thread, so both sides take this lock.
  std::mutex mutex;
  std::vector<SeenMenu> seen;
  open("0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n", [&](HWND menu) {
    SeenMenu m;
    GetWindowRect(menu, &m.rect);
    m.entries = menuEntries(menu);
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(m);
    }
    // Closes the menu only after it has been recorded. The SendMessageW that opens it returns once
    // the menu is gone, so the entry is already there to check.
    pressKey(menu, VK_ESCAPE);
  });
  HWND dialog = Form2->Handle();
  // Away from the screen's edges, so that the menu need not be pushed back onto it; the
  // dialog's new place must be the one used.
  SetWindowPos(dialog, nullptr, 173, 141, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  pumpMessages();
  RECT window{}, client{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const int x = 37, y = 11;
  // The label sits at 221,151 in the client area. The menu's left edge follows the pointer: with
  // the window's left at 173 it is 173 + 221 + 37 = 431. It is counted from the window's outer
  // edge, with no border width added.
  const int expectedX = window.left + 221 + x;
  // The top does not depend on the pointer's y of 11. It is 29 below the label's top, plus the
  // whole height of the window that is not client area: with the window's top at 141 that is 141 +
  // 151 + 29 = 321 plus caption and borders.
  const int expectedY =
      window.top + 151 + 29 + ((window.bottom - window.top) - (client.bottom - client.top));

  SendMessageW(Form2->Label1->Handle(), GetParam().down, GetParam().keys, MAKELPARAM(x, y));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(seen.size(), 1u) << "the menu did not open";
  EXPECT_EQ(seen[0].rect.left, expectedX);
  EXPECT_EQ(seen[0].rect.top, expectedY);
  ASSERT_EQ(seen[0].entries.size(), 2u);
  EXPECT_EQ(seen[0].entries[0].text, L"English Interface");
  EXPECT_TRUE(seen[0].entries[0].checked);
  EXPECT_EQ(seen[0].entries[1].text, L"Русский интерфейс");
  EXPECT_FALSE(seen[0].entries[1].checked);
  // Dismissed: nothing changed.
  EXPECT_EQ(switchedTexts(), kInitial);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MenuOpening,
                         ::testing::Values(MouseButtonCase{"Left", WM_LBUTTONDOWN, MK_LBUTTON},
                                           MouseButtonCase{"Right", WM_RBUTTONDOWN, MK_RBUTTON},
                                           MouseButtonCase{"Middle", WM_MBUTTONDOWN, MK_MBUTTON}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Language, ChoosingFromTheMenuSwitchesAndMovesTheCheckMark) {
  std::mutex mutex;
  std::vector<std::vector<MenuEntry>> seen;
  // The first menu chooses the second item, the next one the first.
  open("0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n", [&](HWND menu) {
    size_t n;
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(menuEntries(menu));
      // The number of menus opened so far, this one included; it decides which item the keys below
      // choose.
      n = seen.size();
    }
    // A menu opens with no item selected, so the first Down lands on the first item. The first
    // menu gets Down, Down, Return and chooses Russian; the second gets Down, Return and chooses
    // English.
    pressKey(menu, VK_DOWN);
    if (n == 1) pressKey(menu, VK_DOWN);
    pressKey(menu, VK_RETURN);
  });
  HWND label = Form2->Label1->Handle();
  SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(switchedTexts(), kRussian);
  EXPECT_TRUE(Form2->RUMUI1->Checked());
  EXPECT_FALSE(Form2->ENGMUI1->Checked());

  SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(switchedTexts(), kEnglish);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    // The second menu was read before its keys were posted, so it shows the check marks that the
    // first choice left behind.
    ASSERT_EQ(seen[1].size(), 2u);
    EXPECT_FALSE(seen[1][0].checked) << "after choosing Russian only Russian is checked";
    EXPECT_TRUE(seen[1][1].checked);
  }
  SendMessageW(Form2->Button3->Handle(), BM_CLICK, 0, 0);
  // The second choice went back to English, so that is what OK stores.
  EXPECT_EQ(saved(), "0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n");
}

TEST_F(Language, MenuOpensAfterALoadingErrorAndTheLabelKeepsItsFormCaption) {
  std::atomic<int> menus{0};
  // The file ends after its second line. The third, at index 2, is the movie path, which explains
  // the 2 in the error text. The watcher answers that message box, so open() can return.
  open("0\r\nC1C1C1\r\n", [&](HWND menu) {
    ++menus;
    pressKey(menu, VK_ESCAPE);
  });
  ASSERT_EQ(watcher->boxes().size(), 1u);
  EXPECT_EQ(watcher->boxes()[0].text, L"List index out of bounds (2)");
  // After a complete load the label reads "Язык интерфейса\rInteface Language"; after this error
  // it still has the form's caption.
  EXPECT_EQ(text(Form2->Label1), L"Язык...");
  EXPECT_EQ(switchedTexts(), kInitial);
  SendMessageW(Form2->Label1->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
  EXPECT_EQ(menus.load(), 1);
}

TEST_F(Language, PointerOverTheLabelTurnsItBlueWithAHand) {
  open("0\r\nC1C1C1\r\nC:\\a.swf\r\nENGMUI\r\n");
  HWND label = Form2->Label1->Handle();
  // System cursors are shared, so the handle from GetCursor() can be compared directly with these
  // two.
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  EXPECT_EQ(Form2->Label1->TextColor(), GetSysColor(COLOR_WINDOWTEXT));

  SendMessageW(label, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(Form2->Label1->TextColor(), RGB(0, 0, 255));
  EXPECT_EQ(Form2->Cursor(), vcl::crHandPoint);
  EXPECT_EQ(Form2->Label1->Font().Name, L"Tahoma");
  // Puts up the other cursor first, so that the hand can only come from the answer to
  // WM_SETCURSOR.
  SetCursor(arrow);
  SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), hand);
  // The form's own surface shows the hand too: the cursor belongs to the form.
  SetCursor(arrow);
  SendMessageW(Form2->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Form2->Handle()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), hand);

  // Sent directly, so the test does not depend on where the real pointer is.
  SendMessageW(label, WM_MOUSELEAVE, 0, 0);
  // The font goes back to the default colour rather than to a fixed one; TextColor() then gives
  // the system's window text colour, as at the start.
  EXPECT_EQ(Form2->Label1->Font().Color, vcl::clDefault);
  EXPECT_EQ(Form2->Label1->TextColor(), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(Form2->Cursor(), vcl::crDefault);
  // The same check the other way round: starting from the hand, the label has to bring the arrow
  // back.
  SetCursor(hand);
  SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
