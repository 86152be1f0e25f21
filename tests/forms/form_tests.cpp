// Forms on screen: styles, colour key, maximising, a foreign parent window, focus, alignment.
#include <gtest/gtest.h>

#include "forms/application.h"
#include "forms/forms.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

// A windowed control of the plainest kind, to stand for the dialog's and saver's controls.
class Box : public vcl::TWinControl {
 public:
  // The parent is passed as owner too, so it frees the box and the tests can use plain new.
  Box(vcl::TWinControl* parent, int tabOrder, bool tabStop) : TWinControl(parent) {
    SetParent(parent);
    SetBounds(10, 10, 50, 20);
    SetTabOrder(tabOrder);
    SetTabStop(tabStop);
  }
};

class SaverLikeForm : public vcl::TForm {
 public:
  explicit SaverLikeForm(vcl::TComponent* owner) : TForm(owner) {
    SetClientWidth(570);
    SetClientHeight(328);
    SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    // Takes effect when the form is shown; until then the client area keeps the 570 by 328 set
    // above.
    SetWindowState(vcl::TWindowState::wsMaximized);
    SetFormStyle(vcl::TFormStyle::fsStayOnTop);
    SetTransparentColor(true);
    SetTransparentColorValue(0xC1C1C1);
    Filler = new Box(this, 0, true);
    Filler->SetAlign(vcl::TAlign::alClient);
  }
  Box* Filler;
};

// A client rectangle starts at 0, 0, so right and bottom can be read as width and height.
RECT ClientOf(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return r;
}

TEST(Form, BorderlessTopmostWithColourKey) {
  vcl::TApplication app;
  app.Initialize();
  SaverLikeForm* form = nullptr;
  app.CreateForm(form);
  HWND window = form->Handle();
  LONG style = GetWindowLongW(window, GWL_STYLE);
  LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // WS_CAPTION combines the border and dialog frame bits, so this rules out either of them as well
  // as a title bar.
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_LAYERED);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(window, &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(0xC1, 0xC1, 0xC1));
  EXPECT_TRUE(flags & LWA_COLORKEY);
  // Transparency is by colour key alone, with no overall alpha, so pixels of other colours stay
  // fully opaque.
  EXPECT_FALSE(flags & LWA_ALPHA);
  EXPECT_EQ(GetWindow(window, GW_OWNER), app.Handle());
}

TEST(Form, OtherColourKeyAndNoKeyWhenOff) {
  vcl::TApplication app;
  app.Initialize();
  vcl::TForm* keyed = nullptr;
  vcl::TForm* plain = nullptr;
  app.CreateForm(keyed);
  app.CreateForm(plain);
  // Set on a window that already exists, so the change has to reach the live window.
  keyed->SetTransparentColorValue(0x123456);
  keyed->SetTransparentColor(true);
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(keyed->Handle(), &key, nullptr, &flags));
  // The value is used as a COLORREF as it stands, with red in the lowest byte: 0x123456 means red
  // 0x56, green 0x34, blue 0x12. The grey key of the other form would not reveal a swapped order.
  EXPECT_EQ(key, static_cast<COLORREF>(0x123456));
  EXPECT_FALSE(GetWindowLongW(plain->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_FALSE(GetWindowLongW(plain->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST(Form, MaximisedWhenShownAndControlFillsIt) {
  vcl::TApplication app;
  app.Initialize();
  SaverLikeForm* form = nullptr;
  app.CreateForm(form);
  RECT before = ClientOf(form->Handle());
  EXPECT_EQ(before.right, 570);
  EXPECT_EQ(before.bottom, 328);
  form->SetVisible(true);
  ASSERT_TRUE(waitFor([&] { return IsZoomed(form->Handle()) != FALSE; }));
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT r;
  GetWindowRect(form->Handle(), &r);
  // Bounds and not equality, because a maximised window may reach beyond the work area.
  EXPECT_LE(r.left, work.left);
  EXPECT_LE(r.top, work.top);
  EXPECT_GE(r.right, work.right);
  EXPECT_GE(r.bottom, work.bottom);
  RECT client = ClientOf(form->Handle());
  RECT filler;
  GetWindowRect(form->Filler->Handle(), &filler);
  EXPECT_EQ(filler.right - filler.left, client.right);
  EXPECT_EQ(filler.bottom - filler.top, client.bottom);
  // The control's own Width must agree with the real window after the alignment.
  EXPECT_EQ(form->Filler->Width(), client.right);
}

TEST(Form, MainFormShownMakesApplicationWindowCarryTheTaskbarEntry) {
  vcl::TApplication app;
  app.Initialize();
  app.SetMainFormOnTaskBar(false);
  vcl::TForm* form = nullptr;
  app.CreateForm(form);
  bool appVisibleDuringShow = false;
  // Noted inside the handler, because the application window has to be visible already when OnShow
  // runs, not just after Show returns.
  form->OnShow = [&](vcl::TObject*) { appVisibleDuringShow = IsWindowVisible(app.Handle()); };
  form->Show();
  EXPECT_TRUE(appVisibleDuringShow);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

TEST(Form, ParentWindowMakesNewChildWindowAndEndsCapture) {
  vcl::TApplication app;
  app.Initialize();
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300,
                              200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(host);
  SaverLikeForm* form = nullptr;
  app.CreateForm(form);
  // Both old handles are kept to prove that the windows behind them are destroyed, not moved to
  // the new parent.
  HWND first = form->Handle();
  HWND firstFiller = form->Filler->Handle();
  SetCapture(first);
  ASSERT_EQ(GetCapture(), first);
  form->SetParentWindow(host);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindow(firstFiller));
  EXPECT_NE(GetCapture(), first);
  EXPECT_EQ(GetCapture(), nullptr);
  // The handle has to be read again after the parent changes; the earlier one is dead.
  HWND second = form->Handle();
  ASSERT_TRUE(IsWindow(second));
  EXPECT_NE(second, first);
  EXPECT_EQ(GetParent(second), host);
  EXPECT_TRUE(GetWindowLongW(second, GWL_STYLE) & WS_CHILD);
  // Colour key and topmost belong to the top-level window; the child window carries neither,
  // though the form's properties still ask for them.
  EXPECT_FALSE(GetWindowLongW(second, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_FALSE(GetWindowLongW(second, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetParent(form->Filler->Handle()), second);
  form->Show();
  EXPECT_TRUE(IsWindowVisible(second));
  RECT hostClient = ClientOf(host), formClient = ClientOf(second);
  // As a child the form takes the size of the host's client area instead of its designed 570 by
  // 328.
  EXPECT_EQ(formClient.right, hostClient.right);
  EXPECT_EQ(formClient.bottom, hostClient.bottom);
  RECT filler;
  GetClientRect(form->Filler->Handle(), &filler);
  EXPECT_EQ(filler.right, hostClient.right);
  DestroyWindow(host);
  // The window went with its host, and form and control must both notice, or they would go on
  // using dead handles.
  EXPECT_FALSE(form->HandleAllocated());
  EXPECT_FALSE(form->Filler->HandleAllocated());
}

TEST(Form, ParentWindowZeroKeepsTheTopLevelWindow) {
  vcl::TApplication app;
  app.Initialize();
  SaverLikeForm* form = nullptr;
  app.CreateForm(form);
  HWND first = form->Handle();
  SetCapture(first);
  form->SetParentWindow(nullptr);
  EXPECT_EQ(form->Handle(), first);
  // A null parent leaves the window alone, so unlike a real one it does not end the capture.
  EXPECT_EQ(GetCapture(), first);
  // Capture belongs to the thread, so it is let go here and not left for the tests that follow.
  ReleaseCapture();
}

TEST(Form, LeftButtonReleaseOverCapturedWindowReleasesCapture) {
  vcl::TApplication app;
  app.Initialize();
  SaverLikeForm* form = nullptr;
  app.CreateForm(form);
  form->Show();
  SetCapture(form->Handle());
  SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), form->Handle());
  // Neither pressing the left button nor releasing the right one may end the capture; only the
  // left release below does.
  SendMessageW(form->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), form->Handle());
  SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Form, ActivationFocusesFirstTabStopInTabOrder) {
  vcl::TApplication app;
  app.Initialize();
  vcl::TForm* form = nullptr;
  app.CreateForm(form);
  form->SetClientWidth(300);
  form->SetClientHeight(200);
  auto* disabled = new Box(form, 0, true);
  disabled->SetEnabled(false);
  auto* notStop = new Box(form, 1, false);
  auto* later = new Box(form, 3, true);
  auto* container = new Box(form, 2, false);
  // The expected focus: order 0 is disabled, order 1 is no tab stop, and the container at order 2
  // is none either but holds one. That is found before order 3, though that box was made earlier,
  // so tab order decides and not creation.
  auto* inner = new Box(container, 0, true);
  (void)notStop;
  (void)later;
  int activations = 0;
  form->OnActivate = [&](vcl::TObject*) { ++activations; };
  form->Show();
  ASSERT_TRUE(waitFor([&] { return GetFocus() == inner->Handle(); }))
      << "focus is on " << GetFocus();
  // At least one, since the system may activate the window more than once.
  EXPECT_GE(activations, 1);
  EXPECT_EQ(form->FirstTabStop(), inner);
}

TEST(Form, ActiveControlWinsOverTabOrder) {
  vcl::TApplication app;
  app.Initialize();
  vcl::TForm* form = nullptr;
  app.CreateForm(form);
  form->SetClientWidth(300);
  form->SetClientHeight(200);
  // Would get the focus by tab order if no active control were set.
  new Box(form, 0, true);
  auto* chosen = new Box(form, 1, true);
  form->SetActiveControl(chosen);
  form->Show();
  ASSERT_TRUE(waitFor([&] { return GetFocus() == chosen->Handle(); }));
}

TEST(Form, ControlsAlignedToClientFollowResizing) {
  vcl::TApplication app;
  app.Initialize();
  vcl::TForm* form = nullptr;
  app.CreateForm(form);
  form->SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  form->SetClientWidth(200);
  form->SetClientHeight(120);
  auto* top = new Box(form, 0, false);
  // The height is what alTop keeps; the width comes from the form.
  top->SetHeight(30);
  top->SetAlign(vcl::TAlign::alTop);
  auto* rest = new Box(form, 1, false);
  rest->SetAlign(vcl::TAlign::alClient);
  form->Show();
  EXPECT_EQ(rest->Top(), 30);
  EXPECT_EQ(rest->Width(), 200);
  // The client-aligned box gets what the top one leaves: 120 - 30 = 90, and after the resize below
  // 150 - 30 = 120.
  EXPECT_EQ(rest->Height(), 90);
  form->SetClientWidth(260);
  form->SetClientHeight(150);
  RECT r;
  GetClientRect(rest->Handle(), &r);
  EXPECT_EQ(r.right, 260);
  EXPECT_EQ(r.bottom, 120);
  EXPECT_EQ(top->Width(), 260);
}

}  // namespace
