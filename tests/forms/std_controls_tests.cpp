// The standard controls, the pop-up menu, the form's cursor and the file filter, on real
// windows in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/std_controls.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

// Drives real windows through sent messages, simulated keys and property calls, and compares what
// the objects report with what Windows holds for the same handles. The fixture makes an
// application with one form; each test on it adds its controls, then shows the form before it
// reads handles or sends input. The pop-up test also needs a second thread, because Popup keeps
// the calling thread busy until the menu closes. The filter test at the end uses no window.
std::wstring textOf(HWND window) {
  // Room for 255 characters and the final NUL; a longer text would come back cut.
  wchar_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

// Asks the button's window and not the library's object, so a disagreement between the two shows
// up.
bool checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

class Controls : public ::testing::Test {
 protected:
  Controls() {
    app.Initialize();
    app.CreateForm(form);
    // These are client sizes, without frame and title bar: the child controls' coordinates count
    // from the same area.
    form->SetClientWidth(300);
    form->SetClientHeight(200);
  }
  void show() {
    form->Show();
    // Handles what showing the form has queued, so that a test starts from a settled window.
    pumpMessages();
  }
  vcl::TApplication app;
  // Filled in by CreateForm; the fixture itself does not delete the form.
  vcl::TForm* form = nullptr;
};

TEST_F(Controls, RadioGroupSelectionClampsAndClicksOnlyOnChange) {
  auto* group = new vcl::TRadioGroup(form);
  group->SetParent(form);
  group->SetBounds(8, 8, 150, 60);
  group->AddItem(L"One");
  group->AddItem(L"Two");
  int clicks = 0;
  group->OnClick = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, group);
    ++clicks;
  };
  show();
  // Both handles are taken once and used to the end, so the test also relies on the windows
  // staying the same through selection changes and renaming.
  HWND one = group->Button(0)->Handle(), two = group->Button(1)->Handle();
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_FALSE(checked(one));
  EXPECT_FALSE(checked(two));

  // With two items the highest index is 1, so 5 becomes 1. That differs from the -1 before it and
  // counts as a click, though the program and not the user made the change.
  group->SetItemIndex(5);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(checked(two));
  group->SetItemIndex(1);
  EXPECT_EQ(clicks, 1) << "the same value runs nothing";
  group->SetItemIndex(0);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(checked(one));
  EXPECT_FALSE(checked(two));
  // Anything below -1 becomes -1, which stands for no selection; the count stays at 2.
  group->SetItemIndex(-9);
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_EQ(clicks, 2) << "clearing the selection runs nothing";
  EXPECT_FALSE(checked(one));
  EXPECT_FALSE(checked(two));

  // The user's click selects; a click on the selected button does nothing.
  SendMessageW(two, BM_CLICK, 0, 0);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(checked(two));
  SendMessageW(two, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 3);

  // Renaming an item keeps the selection and runs nothing.
  group->SetItem(1, L" Two ");
  EXPECT_EQ(textOf(two), L" Two ");
  EXPECT_EQ(group->Item(1), L" Two ");
  EXPECT_TRUE(checked(two));
  EXPECT_EQ(clicks, 3);
  // Only the selected button takes the focus by Tab.
  EXPECT_TRUE(GetWindowLongW(two, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongW(one, GWL_STYLE) & WS_TABSTOP);
}

// A button sends its click notice to its parent window, which here is the group box and not the
// form. The click must still reach the button's own OnClick, and just once: the count goes 1, then
// 2.
TEST_F(Controls, ButtonInsideAGroupBoxRunsOnClickOncePerClick) {
  auto* box = new vcl::TGroupBox(form);
  box->SetParent(form);
  box->SetBounds(8, 8, 200, 80);
  box->SetCaption(L" Frame ");
  auto* button = new vcl::TButton(form);
  // The form was passed to the constructor, but the parent set here decides which window contains
  // the button.
  button->SetParent(box);
  button->SetBounds(10, 20, 75, 23);
  button->SetCaption(L"Press");
  int clicks = 0;
  button->OnClick = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, button);
    ++clicks;
  };
  show();
  EXPECT_EQ(textOf(box->Handle()), L" Frame ");
  EXPECT_EQ(GetParent(button->Handle()), box->Handle());
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, EditTextFollowsTheWindowAndReadOnlyIsTheSystemsStyle) {
  auto* edit = new vcl::TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(8, 8, 100, 21);
  // Set before the form is shown; the window must have the text afterwards, as it must have the
  // read-only style set below.
  edit->SetText(L"first");
  auto* locked = new vcl::TEdit(form);
  locked->SetParent(form);
  locked->SetBounds(8, 40, 100, 21);
  locked->SetReadOnly(true);
  show();
  EXPECT_EQ(textOf(edit->Handle()), L"first");
  EXPECT_FALSE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(GetWindowLongW(locked->Handle(), GWL_STYLE) & ES_READONLY);
  // Changes the text at the window, past the object's setters, so Text and Caption are right only
  // if they follow the window.
  SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed"));
  EXPECT_EQ(edit->Text(), L"typed");
  EXPECT_EQ(edit->Caption(), L"typed");
  edit->SetText(L"set");
  EXPECT_EQ(textOf(edit->Handle()), L"set");
  // Now the style has to change on a control that is already showing.
  locked->SetReadOnly(false);
  EXPECT_FALSE(GetWindowLongW(locked->Handle(), GWL_STYLE) & ES_READONLY);
}

// Start and end are equal when nothing is selected, and that position is the caret. With a
// selection, such as 0 to 6, the result is MAXDWORD, which matches no position a test expects.
DWORD caretOf(HWND edit) {
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start == end ? end : MAXDWORD;
}

TEST_F(Controls, TypingGoesInAtTheCaretAndTheTextFollowsWithoutBeingSetAgain) {
  auto* edit = new vcl::TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(8, 8, 100, 21);
  show();
  // Typed keys go to the window with the focus, so the edit box must have it first.
  edit->SetFocus();
  ASSERT_EQ(GetFocus(), edit->Handle());
  typeText(L"1a2b3c");
  EXPECT_EQ(textOf(edit->Handle()), L"1a2b3c");
  EXPECT_EQ(edit->Text(), L"1a2b3c");
  EXPECT_EQ(edit->Caption(), L"1a2b3c");
  EXPECT_EQ(caretOf(edit->Handle()), 6u);
  // Backspace takes the character before the caret, at the right end.
  pressKey(VK_BACK);
  pressKey(VK_BACK);
  EXPECT_EQ(textOf(edit->Handle()), L"1a2b");
  EXPECT_EQ(edit->Caption(), L"1a2b");
  EXPECT_EQ(caretOf(edit->Handle()), 4u);
  typeText(L"Z9");
  EXPECT_EQ(textOf(edit->Handle()), L"1a2bZ9");
  // Typing in the middle stays in the middle.
  pressKey(VK_LEFT);
  pressKey(VK_LEFT);
  // The caret stood at 6, after the 9. Two steps left put it at 4, between b and Z, so the x gives
  // 1a2bxZ9 and leaves the caret at 5.
  typeText(L"x");
  EXPECT_EQ(edit->Text(), L"1a2bxZ9");
  EXPECT_EQ(caretOf(edit->Handle()), 5u);
  // Setting the same text again from the program changes nothing the user sees.
  edit->SetText(L"1a2bxZ9");
  // Writing a text into an edit window sends its caret to the start, so 5 shows that setting an
  // equal text left the window undisturbed.
  EXPECT_EQ(caretOf(edit->Handle()), 5u);
}

TEST_F(Controls, LabelReportsButtonsPositionsAndOneEnterPerVisit) {
  auto* label = new vcl::TLabel(form);
  label->SetParent(form);
  label->SetBounds(20, 30, 100, 29);
  label->SetCaption(L"Две\rlines");
  struct Down {
    vcl::TMouseButton button;
    vcl::TShiftState shift;
    int x, y;
  };
  // The handler only records; the checks come after all three presses, so a missing or doubled one
  // shows in the count.
  std::vector<Down> downs;
  int enters = 0, leaves = 0;
  label->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    downs.push_back(Down{b, s, x, y});
  };
  label->OnMouseEnter = [&](vcl::TObject*) { ++enters; };
  label->OnMouseLeave = [&](vcl::TObject*) { ++leaves; };
  show();
  HWND window = label->Handle();
  EXPECT_EQ(textOf(window), L"Две\rlines");
  EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP);

  // The low word of the position is x and the high word y; the first parameter carries the buttons
  // and modifier keys held.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(50, 20));
  SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, MAKELPARAM(99, 28));
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0].button, vcl::TMouseButton::mbLeft);
  EXPECT_EQ(downs[0].x, 3);
  EXPECT_EQ(downs[0].y, 4);
  EXPECT_EQ(downs[1].button, vcl::TMouseButton::mbRight);
  // The mask picks out the two flags that matter, so other flags in the set would not fail the
  // test.
  EXPECT_EQ(downs[1].shift & (vcl::ssShift | vcl::ssRight), vcl::ssShift | vcl::ssRight);
  EXPECT_EQ(downs[1].x, 50);
  EXPECT_EQ(downs[2].button, vcl::TMouseButton::mbMiddle);
  EXPECT_EQ(downs[2].shift & (vcl::ssCtrl | vcl::ssMiddle), vcl::ssCtrl | vcl::ssMiddle);
  EXPECT_EQ(downs[2].y, 28);

  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  // A second move inside the label is part of the same visit, so the count of enters stays at 1.
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(label->MouseInside());
  // Sent by hand instead of waiting for the real pointer. It ends the visit, which is why the next
  // move counts as enter number 2.
  SendMessageW(window, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(label->MouseInside());
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(enters, 2);
}

TEST_F(Controls, FormCursorShowsOverItsSurfaceOnlyWhenSet) {
  show();
  HWND window = form->Handle();
  // Loading a system cursor gives its shared handle, so handles can be compared with what
  // GetCursor returns.
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), hand = LoadCursorW(nullptr, IDC_HAND);
  // The low word says where the pointer is, here the client area; the high word is the mouse
  // message that led to the question.
  const LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  form->SetCursor(vcl::crHandPoint);
  // Starts from the arrow, so the hand can only come from the form's answer to the message.
  SetCursor(arrow);
  EXPECT_TRUE(SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), client));
  EXPECT_EQ(GetCursor(), hand);
  form->SetCursor(vcl::crDefault);
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), client);
  EXPECT_EQ(GetCursor(), arrow) << "the class's arrow comes back";
}

TEST_F(Controls, FormPositionFollowsTheWindowWhenMoved) {
  show();
  // The two zeros are a size that SWP_NOSIZE makes Windows ignore; only the position changes.
  SetWindowPos(form->Handle(), nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  pumpMessages();
  RECT r{};
  GetWindowRect(form->Handle(), &r);
  EXPECT_EQ(form->Left(), r.left);
  EXPECT_EQ(form->Top(), r.top);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 77);
}

// Finds the thread's pop-up menu window once it shows, records it and answers with keys.
class MenuAnswerer {
 public:
  // Create it on the thread that will open the menu, and before Popup: that thread's windows are
  // searched, and the search starts at once.
  explicit MenuAnswerer(std::vector<UINT> keys)
      : thread_(GetCurrentThreadId()), keys_(std::move(keys)), worker_([this] { run(); }) {}
  // Ends the search even if no menu ever showed, and waits for the worker before the members it
  // uses go away.
  ~MenuAnswerer() {
    stop_ = true;
    worker_.join();
  }
  RECT rect() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rect_;
  }
  std::vector<bool> checks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checks_;
  }
  bool seen() const { return seen_; }

 private:
  void run() {
    while (!stop_ && !seen_) {
      HWND menu = nullptr;
      EnumThreadWindows(
          thread_,
          [](HWND w, LPARAM p) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            // #32768 is the class name Windows gives its menu windows.
            if (IsWindowVisible(w) && std::wstring(cls) == L"#32768") {
              *reinterpret_cast<HWND*>(p) = w;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&menu));
      if (menu) {
        HMENU items = nullptr;
        // Asks for the menu handle up to 200 times, 10 ms apart, so about two seconds at most.
        // Without a handle no checks are recorded, but the keys are still posted.
        for (int i = 0; i < 200 && !items; ++i) {
          items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
          if (!items) Sleep(10);
        }
        {
          // The test thread reads the rectangle and the checks under the same lock.
          std::lock_guard<std::mutex> lock(mutex_);
          GetWindowRect(menu, &rect_);
          for (int i = 0; items && i < GetMenuItemCount(items); ++i)
            checks_.push_back(GetMenuState(items, static_cast<UINT>(i), MF_BYPOSITION) &
                              MF_CHECKED);
        }
        for (UINT key : keys_) {
          // Posted, not sent: the keys wait in the queue of the menu's thread and are taken in
          // order by the menu's own loop.
          PostMessageW(menu, WM_KEYDOWN, key, 1);
          PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
        }
        // Ends the loop, so one object answers one menu.
        seen_ = true;
      }
      Sleep(20);
    }
  }
  DWORD thread_;
  std::vector<UINT> keys_;
  std::atomic<bool> stop_{false}, seen_{false};
  std::mutex mutex_;
  RECT rect_{};
  std::vector<bool> checks_;
  // Must stay the last member: members are initialised in order of declaration, and the thread
  // uses the others as soon as it starts.
  std::thread worker_;
};

TEST_F(Controls, PopupMenuOpensAtThePointShowsChecksAndRunsTheChosenItem) {
  show();
  auto* menu = new vcl::TPopupMenu(form);
  auto* first = new vcl::TMenuItem(form);
  auto* second = new vcl::TMenuItem(form);
  first->SetCaption(L"First");
  first->SetChecked(true);
  second->SetCaption(L"Второй");
  menu->Add(first);
  menu->Add(second);
  std::vector<vcl::TObject*> clicked;
  first->OnClick = [&](vcl::TObject* s) { clicked.push_back(s); };
  second->OnClick = [&](vcl::TObject* s) { clicked.push_back(s); };
  {
    // The first Down highlights First, the next one the second item, and Return chooses it.
    MenuAnswerer answer({VK_DOWN, VK_DOWN, VK_RETURN});
    menu->Popup(211, 187);
    ASSERT_TRUE(answer.seen());
    EXPECT_EQ(answer.rect().left, 211);
    EXPECT_EQ(answer.rect().top, 187);
    EXPECT_EQ(answer.checks(), (std::vector<bool>{true, false}));
  }
  EXPECT_EQ(clicked, std::vector<vcl::TObject*>{second});
  // Choosing an item moves no check mark by itself.
  EXPECT_TRUE(first->Checked());
  EXPECT_FALSE(second->Checked());
  {
    MenuAnswerer answer({VK_ESCAPE});
    menu->Popup(50, 60);
    ASSERT_TRUE(answer.seen());
  }
  EXPECT_EQ(clicked.size(), 1u) << "a dismissed menu runs nothing";
}

TEST(OpenDialogFilter, PartsEndWithNulAndTheWholeWithOneMore) {
  // The length is given because the text contains NULs: 10 + 1 for the name, 5 + 1 for the pattern
  // and 1 to close make 18.
  EXPECT_EQ(vcl::SystemFilter(L"Looped SWF|*.SWF"), std::wstring(L"Looped SWF\0*.SWF\0\0", 18));
  EXPECT_EQ(vcl::SystemFilter(L"A|*.a|B|*.b"), std::wstring(L"A\0*.a\0B\0*.b\0\0", 13));
  // An empty filter stays empty and gets no closing NUL.
  EXPECT_EQ(vcl::SystemFilter(L""), L"");
}

}  // namespace
