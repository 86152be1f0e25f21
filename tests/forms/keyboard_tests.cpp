// The keyboard as the class library gives it to every form: Tab and Shift+Tab through the tab
// stops, the arrows in a radio group, Space on a button, the focus rectangle, and the focus
// and activation that a form keeps when it becomes active again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/application_events.h"
#include "forms/error_boxes.h"
#include "forms/forms.h"
#include "forms/std_controls.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

template <class T>
T* place(vcl::TForm* form, vcl::TWinControl* parent, int tabOrder, int left, int top,
         const wchar_t* caption) {
  auto* control = new T(form);
  control->SetParent(parent);
  control->SetBounds(left, top, 70, 22);
  control->SetTabOrder(tabOrder);
  control->SetCaption(caption);
  return control;
}

// The caption of the focused window, to name it in a failure.
std::string focusName() {
  HWND focus = GetFocus();
  if (!focus) return "(none)";
  wchar_t text[64] = {};
  GetWindowTextW(focus, text, 64);
  std::string name;
  for (const wchar_t* p = text; *p; ++p) name.push_back(static_cast<char>(*p));
  return name;
}

// A form that notes the changes of its focus cues that it is asked for.
class CueForm : public vcl::TForm {
 public:
  explicit CueForm(vcl::TComponent* owner) : TForm(owner) {}
  std::vector<std::pair<int, int>> cueChanges;  // action, flags
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CHANGEUISTATE) cueChanges.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return TForm::WndProc(message, wParam, lParam);
  }
};

// Sets the user's choice of always showing keyboard cues for the object's lifetime.
class KeyboardCuesSetting {
 public:
  explicit KeyboardCuesSetting(bool always) {
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &saved_, 0);
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<void*>(always ? 1 : 0), 0);
  }
  ~KeyboardCuesSetting() {
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<void*>(saved_ ? 1 : 0), 0);
  }
  bool now() const {
    BOOL value = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &value, 0);
    return value != FALSE;
  }

 private:
  BOOL saved_ = FALSE;
};

class Keyboard : public ::testing::Test {
 protected:
  Keyboard() {
    app.Initialize();
    app.CreateForm(form);
    form->SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
    form->SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
    form->SetClientWidth(400);
    form->SetClientHeight(260);
  }
  void show() {
    form->Show();
    pumpMessages();
    ASSERT_TRUE(waitFor([&] { return GetActiveWindow() == form->Handle(); }));
  }
  // Presses the key and returns the control that has the focus afterwards, or null.
  vcl::TWinControl* after(UINT key, bool shift = false) {
    pressKey(key, shift);
    return vcl::TWinControl::FromHandle(GetFocus());
  }

  vcl::TApplication app;
  CueForm* form = nullptr;
};

TEST_F(Keyboard, TabVisitsTheTabStopsInTabOrderThroughGroupsAndComesRound) {
  // Made out of tab order on purpose: the order is the tab order, not the order of making.
  auto* last = place<vcl::TButton>(form, form, 5, 300, 200, L"last");
  auto* frame = place<vcl::TGroupBox>(form, form, 1, 10, 40, L"frame");
  frame->SetBounds(10, 40, 200, 80);
  auto* inner2 = place<vcl::TEdit>(form, frame, 1, 90, 30, L"inner2");
  auto* inner1 = place<vcl::TButton>(form, frame, 0, 10, 30, L"inner1");
  auto* first = place<vcl::TEdit>(form, form, 0, 10, 10, L"first");
  auto* hidden = place<vcl::TButton>(form, form, 2, 220, 10, L"hidden");
  hidden->SetVisible(false);
  auto* disabled = place<vcl::TButton>(form, form, 3, 220, 40, L"disabled");
  disabled->SetEnabled(false);
  auto* off = place<vcl::TGroupBox>(form, form, 4, 10, 130, L"off");
  off->SetBounds(10, 130, 200, 60);
  auto* insideOff = place<vcl::TButton>(form, off, 0, 10, 20, L"insideOff");
  off->SetEnabled(false);
  auto* label = place<vcl::TLabel>(form, form, 6, 300, 100, L"label");
  (void)insideOff;
  (void)label;
  // Cues not always on, as Windows has it by default: they show once a key is used.
  KeyboardCuesSetting cues(false);
  ASSERT_FALSE(cues.now());
  show();
  ASSERT_EQ(GetFocus(), first->Handle()) << focusName();
  const std::pair<int, int> hide{UIS_SET, UISF_HIDEFOCUS}, reveal{UIS_CLEAR, UISF_HIDEFOCUS};
  EXPECT_EQ(form->cueChanges, (std::vector<std::pair<int, int>>{hide}));

  const std::vector<vcl::TWinControl*> forward = {inner1, inner2, last, first, inner1};
  for (vcl::TWinControl* expected : forward) EXPECT_EQ(after(VK_TAB), expected) << focusName();
  EXPECT_EQ(form->cueChanges, (std::vector<std::pair<int, int>>{hide, reveal}));

  const std::vector<vcl::TWinControl*> backward = {first, last, inner2, inner1, first};
  for (vcl::TWinControl* expected : backward)
    EXPECT_EQ(after(VK_TAB, true), expected) << focusName();

  // What can take the focus again takes part again.
  disabled->SetEnabled(true);
  EXPECT_EQ(after(VK_TAB), inner1);
  EXPECT_EQ(after(VK_TAB), inner2);
  // An edit box entered by Tab has its text selected: typing replaces it.
  EXPECT_EQ(SendMessageW(inner2->Handle(), EM_GETSEL, 0, 0), MAKELRESULT(0, 6));
  typeText(L"new");
  EXPECT_EQ(inner2->Text(), L"new");
  EXPECT_EQ(after(VK_TAB), disabled);
  // Tab typed nothing into the edit boxes it passed through.
  EXPECT_EQ(first->Text(), L"first");
  EXPECT_EQ(inner2->Text(), L"new");
}

TEST_F(Keyboard, ArrowsMoveTheRadioSelectionAsAClickAndTabLeavesTheGroup) {
  auto* before = place<vcl::TButton>(form, form, 0, 10, 10, L"before");
  auto* group = place<vcl::TRadioGroup>(form, form, 1, 10, 40, L"group");
  group->SetBounds(10, 40, 160, 90);
  group->AddItem(L"One");
  group->AddItem(L"Two");
  group->AddItem(L"Three");
  group->SetItemIndex(0);
  group->Button(1)->SetEnabled(false);
  auto* next = place<vcl::TButton>(form, form, 2, 200, 10, L"next");
  std::vector<int> clicks;
  group->OnClick = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, group);
    clicks.push_back(group->ItemIndex());
  };
  show();
  ASSERT_EQ(GetFocus(), before->Handle()) << focusName();
  EXPECT_EQ(after(VK_TAB), group->Button(0)) << "Tab goes to the selected button";

  // Down skips the disabled button, and wraps round; each move is a click.
  EXPECT_EQ(after(VK_DOWN), group->Button(2));
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_EQ(after(VK_RIGHT), group->Button(0));
  EXPECT_EQ(after(VK_UP), group->Button(2));
  EXPECT_EQ(after(VK_LEFT), group->Button(0));
  EXPECT_EQ(clicks, (std::vector<int>{2, 0, 2, 0}));
  EXPECT_EQ(after(VK_UP), group->Button(2));
  EXPECT_TRUE(group->Button(2)->Checked());
  EXPECT_FALSE(group->Button(0)->Checked());
  EXPECT_EQ(SendMessageW(group->Button(2)->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(group->Button(0)->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // Only the selected button is a tab stop: Tab leaves the group, and comes back to it.
  EXPECT_EQ(after(VK_TAB), next);
  EXPECT_EQ(after(VK_TAB), before);
  EXPECT_EQ(after(VK_TAB), group->Button(2));
  EXPECT_EQ(after(VK_TAB, true), before);
  EXPECT_EQ(clicks.size(), 5u) << "Tab selected something";

  // Arrows on a push button do not move the focus.
  EXPECT_EQ(after(VK_DOWN), before);
}

TEST_F(Keyboard, SpacePressesTheFocusedButtonAndEnterAndEscapePressNothing) {
  auto* one = place<vcl::TButton>(form, form, 0, 10, 10, L"one");
  auto* two = place<vcl::TButton>(form, form, 1, 100, 10, L"two");
  auto* edit = place<vcl::TEdit>(form, form, 2, 10, 50, L"");
  int ones = 0, twos = 0;
  one->OnClick = [&](vcl::TObject*) { ++ones; };
  two->OnClick = [&](vcl::TObject*) { ++twos; };
  show();
  ASSERT_EQ(GetFocus(), one->Handle());
  pressKey(VK_RETURN);
  pressKey(VK_ESCAPE);
  EXPECT_EQ(ones + twos, 0);
  pressKey(VK_SPACE);
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(twos, 0);
  EXPECT_EQ(after(VK_TAB), two);
  pressKey(VK_SPACE);
  EXPECT_EQ(twos, 1);
  EXPECT_EQ(after(VK_TAB), edit);
  pressKey(VK_RETURN);
  pressKey(VK_ESCAPE);
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(twos, 1);
  EXPECT_FALSE(QuitPending()) << "a key closed the form";
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

TEST_F(Keyboard, AMessageHookSeesTabFirstAndCanKeepIt) {
  auto* one = place<vcl::TButton>(form, form, 0, 10, 10, L"one");
  auto* two = place<vcl::TButton>(form, form, 1, 100, 10, L"two");
  auto* events = new vcl::TApplicationEvents(form);
  std::vector<HWND> tabsSeen;
  bool keep = true;
  events->OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
      tabsSeen.push_back(msg.hwnd);
      handled = keep;
    }
  };
  show();
  ASSERT_EQ(GetFocus(), one->Handle());
  EXPECT_EQ(after(VK_TAB), one) << "the hook kept the key, yet the focus moved";
  keep = false;
  EXPECT_EQ(after(VK_TAB), two);
  EXPECT_EQ(tabsSeen, (std::vector<HWND>{one->Handle(), one->Handle()}));
}

class Activation : public Keyboard {
 protected:
  void SetUp() override {
    firstEdit = place<vcl::TEdit>(form, form, 0, 10, 10, L"a");
    secondEdit = place<vcl::TEdit>(form, form, 1, 10, 40, L"b");
    show();
    secondEdit->SetFocus();
    ASSERT_EQ(GetFocus(), secondEdit->Handle());
  }
  bool focusBackOnSecond() {
    return waitFor(
        [&] { return GetActiveWindow() == form->Handle() && GetFocus() == secondEdit->Handle(); });
  }
  vcl::TEdit* firstEdit = nullptr;
  vcl::TEdit* secondEdit = nullptr;
};

TEST_F(Activation, FocusComesBackToTheLastControlAfterAnotherWindow) {
  HWND other = CreateWindowExW(0, L"STATIC", L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               500, 500, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other);
  SetForegroundWindow(other);
  ASSERT_TRUE(waitFor([&] { return GetActiveWindow() == other; }));
  SetForegroundWindow(form->Handle());
  EXPECT_TRUE(focusBackOnSecond()) << focusName();
  DestroyWindow(other);
}

TEST_F(Activation, FocusComesBackToTheLastControlAfterAMessageBox) {
  BoxWatcher boxes;
  vcl::ShowMessage(L"a message");
  EXPECT_EQ(boxes.count(), 1u);
  EXPECT_TRUE(focusBackOnSecond()) << focusName();
}

TEST_F(Activation, ApplicationWindowHandsItsActivationToTheForm) {
  // As the taskbar entry or Alt+Tab activates it.
  SetActiveWindow(app.Handle());
  EXPECT_TRUE(focusBackOnSecond()) << focusName();
}

TEST_F(Activation, MinimisingTheMainFormMinimisesTheApplicationAndRestoringBringsItBack) {
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(waitFor([&] { return IsIconic(app.Handle()) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsIconic(form->Handle())) << "the form itself is hidden, not minimised";
  // The taskbar entry restores the application's window.
  SendMessageW(app.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(app.Handle()));
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(focusBackOnSecond()) << focusName();
  EXPECT_TRUE(form->Visible());
}

}  // namespace
