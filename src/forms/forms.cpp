/*
 * Implements forms, both top-level windows and ones embedded in a foreign parent window.
 * CreateParams derives the outer window from the wanted client size and the style properties,
 * CreateWnd then scales the design to the window's real density and has the children's windows
 * made, and SetVisible runs the show handler before it shows the form. Window messages arrive in
 * WndProc. Key messages offered to IsDialogKeyMessage are traced to their form, whose DialogKey
 * moves the focus or the radio selection.
 */
#include "forms/forms.h"

#include <algorithm>
#include <vector>

#include "forms/application.h"
#include "forms/dpi.h"
#include "forms/std_controls.h"

#ifndef WM_DPICHANGED
// SDK headers set to target an older Windows leave this constant out.
#define WM_DPICHANGED 0x02E0
#endif

namespace vcl {

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  // Other controls start visible; a form stays hidden until SetVisible is called.
  visible_ = false;
  SetColor(clBtnFace);
}

TForm::~TForm() {
  // The window is destroyed here and not left to the base destructor, because by then virtual
  // calls no longer reach TForm. Clearing activeControl_ first keeps a focus message sent
  // meanwhile from using it.
  if (Application) Application->FormDestroying(this);
  activeControl_ = nullptr;
  DestroyHandle();
}

// Without this, FocusFirstControl would call CanFocus on a destroyed control.
void TForm::ControlDestroying(TWinControl* control) {
  if (activeControl_ == control) activeControl_ = nullptr;
}

// Gives null for a null control and for one whose topmost ancestor is not a form.
TForm* GetParentForm(TControl* control) {
  TControl* top = control;
  while (top && top->Parent()) top = top->Parent();
  return dynamic_cast<TForm*>(top);
}

void TForm::SetTransparentColor(bool on) {
  transparentColor_ = on;
  // Before the window exists only the flag is kept; CreateParams and CreateWnd apply it later. An
  // embedded form is not layered.
  if (HandleAllocated() && !parentWindow_) {
    LONG_PTR ex = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
    SetWindowLongPtrW(Handle(), GWL_EXSTYLE, on ? ex | WS_EX_LAYERED : ex & ~WS_EX_LAYERED);
    if (on)
      SetLayeredWindowAttributes(Handle(), ColorToRGB(transparentColorValue_), 255, LWA_COLORKEY);
  }
}

void TForm::SetTransparentColorValue(TColor color) {
  transparentColorValue_ = color;
  if (transparentColor_) SetTransparentColor(true);
}

void TForm::SetClientWidth(int width) {
  clientWidth_ = width;
  if (HandleAllocated()) {
    // Goes from client to outer size: the rectangle grows by the frame on each side, so left can
    // turn negative and only the difference gives the full width. Without a window, the size waits
    // for CreateParams.
    RECT r{0, 0, clientWidth_, clientHeight_};
    AdjustWindowRectEx(&r, GetWindowLongW(Handle(), GWL_STYLE), FALSE,
                       GetWindowLongW(Handle(), GWL_EXSTYLE));
    SetWidth(r.right - r.left);
  }
}

void TForm::SetClientHeight(int height) {
  clientHeight_ = height;
  if (HandleAllocated()) {
    RECT r{0, 0, clientWidth_, clientHeight_};
    AdjustWindowRectEx(&r, GetWindowLongW(Handle(), GWL_STYLE), FALSE,
                       GetWindowLongW(Handle(), GWL_EXSTYLE));
    SetHeight(r.bottom - r.top);
  }
}

// Before the window exists the icon is only stored; CreateWnd calls this again to send it.
void TForm::SetIcon(HICON icon) {
  icon_ = icon;
  if (HandleAllocated()) {
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
}

void TForm::CreateParams(TCreateParams& params) {
  params.windowClass = L"QuillaneForm";
  params.classStyle = CS_DBLCLKS;
  params.caption = Caption();
  // Neither branch sets WS_VISIBLE, because SetVisible shows the window itself, after the show
  // handler has run.
  if (parentWindow_) {
    params.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    params.parent = parentWindow_;
    params.x = Left();
    params.y = Top();
  } else {
    params.style = WS_CLIPCHILDREN;
    switch (borderStyle_) {
      case TFormBorderStyle::bsNone:
        params.style |= WS_POPUP;
        break;
      case TFormBorderStyle::bsSingle:
        params.style |= WS_CAPTION | WS_BORDER;
        break;
      case TFormBorderStyle::bsSizeable:
        params.style |= WS_CAPTION | WS_THICKFRAME;
        break;
      case TFormBorderStyle::bsDialog:
        params.style |= WS_POPUP | WS_CAPTION;
        params.exStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    if (borderStyle_ != TFormBorderStyle::bsNone) {
      // The system draws the minimise and maximise boxes only beside a system menu, hence the
      // nesting. A dialog gets neither.
      if (borderIcons_ & biSystemMenu) {
        params.style |= WS_SYSMENU;
        if (borderStyle_ != TFormBorderStyle::bsDialog) {
          if (borderIcons_ & biMinimize) params.style |= WS_MINIMIZEBOX;
          if (borderIcons_ & biMaximize) params.style |= WS_MAXIMIZEBOX;
        }
      }
    }
    if (formStyle_ == TFormStyle::fsStayOnTop) params.exStyle |= WS_EX_TOPMOST;
    if (transparentColor_) params.exStyle |= WS_EX_LAYERED;
    // Forms belong to the application's window, which carries the taskbar entry, unless the
    // main form carries it itself.
    if (Application && !(Application->MainFormOnTaskBar() && Application->MainForm() == this))
      params.parent = Application->Handle();
    params.x = Left();
    params.y = Top();
    if (position_ == TPosition::poDefault) params.x = params.y = CW_USEDEFAULT;
  }
  if (!Enabled()) params.style |= WS_DISABLED;
  RECT r{0, 0, clientWidth_, clientHeight_};
  // Has to come after the last style change, since the frame's thickness depends on the styles. An
  // embedded form has no frame, so its window size equals its client size.
  if (!parentWindow_) AdjustWindowRectEx(&r, params.style, FALSE, params.exStyle);
  params.width = r.right - r.left;
  params.height = r.bottom - r.top;
  if (position_ == TPosition::poScreenCenter && !parentWindow_) {
    // A window 400 pixels wide on a 1920 pixel screen starts at (1920 - 400) / 2 = 760. These
    // metrics describe the primary monitor.
    params.x = (GetSystemMetrics(SM_CXSCREEN) - params.width) / 2;
    params.y = (GetSystemMetrics(SM_CYSCREEN) - params.height) / 2;
  }
}

void TForm::ScaleForPixelsPerInch(int pixelsPerInch) {
  // Scaling always goes from the current density to the new one, so a repeated value must change
  // nothing. Going from 96 to 144 multiplies by 144/96, and going back multiplies by 96/144.
  if (pixelsPerInch <= 0 || pixelsPerInch == pixelsPerInch_) return;
  const int old = pixelsPerInch_;
  // Set first: controls that place their parts by design values scale those by it.
  pixelsPerInch_ = pixelsPerInch;
  ChangeScale(pixelsPerInch, old);
}

void TForm::ChangeScale(int multiplier, int divisor) {
  // MulDiv rounds to the nearest whole number, halves away from zero: at 144/96 a width of 301
  // becomes 452 and a font height of -11 becomes -17. The form's own position is not scaled. The
  // window is fitted last, from the new client size.
  clientWidth_ = MulDiv(clientWidth_, multiplier, divisor);
  clientHeight_ = MulDiv(clientHeight_, multiplier, divisor);
  TFont font = Font();
  font.Height = MulDiv(font.Height, multiplier, divisor);
  SetFont(font);
  for (int i = 0; i < ControlCount(); ++i) Control(i)->ChangeScale(multiplier, divisor);
  if (HandleAllocated()) FitWindowToClient();
}

void TForm::FitWindowToClient() {
  HWND window = Handle();
  // A maximised or minimised window keeps the size of that state; the new client size is still
  // recorded in the members.
  if (IsZoomed(window) || IsIconic(window)) return;
  // Measured rather than computed, so that the frame is whatever the system draws.
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  // Frame plus wanted client: an outer width of 416 around a client width of 400, with 600 wanted,
  // gives 16 + 600 = 616. A client rectangle starts at 0, so its right edge is its width.
  const int width = (outer.right - outer.left) - client.right + clientWidth_;
  const int height = (outer.bottom - outer.top) - client.bottom + clientHeight_;
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::CreateWnd() {
  // The order below matters: scaling may resize the window, so the bounds are read after it, and
  // the children's windows are made last, from sizes already scaled.
  HWND window = Handle();
  // Designed at 96 pixels per inch, shown at the density of the monitor it appears on.
  ScaleForPixelsPerInch(WindowPixelsPerInch(window));
  // A window created with WS_EX_LAYERED stays unseen until its attributes are set.
  if (transparentColor_ && !parentWindow_)
    SetLayeredWindowAttributes(window, ColorToRGB(transparentColorValue_), 255, LWA_COLORKEY);
  if (icon_) SetIcon(icon_);
  RECT r;
  GetWindowRect(window, &r);
  // A child window's bounds are relative to its parent's client area, while GetWindowRect reports
  // screen coordinates.
  if (parentWindow_) MapWindowPoints(nullptr, parentWindow_, reinterpret_cast<POINT*>(&r), 2);
  UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
  TWinControl::CreateWnd();
}

void TForm::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (!HandleAllocated()) return;
  // The pointer changes at once when it rests over this form, not only when it next moves.
  POINT p;
  if (!GetCursorPos(&p)) return;
  HWND under = WindowFromPoint(p);
  if (under && (under == Handle() || IsChild(Handle(), under)))
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// CreateParams chooses between a child and a top-level window by parentWindow_, so an existing
// window has to be destroyed and made again. A form that had no window gets none here.
void TForm::SetParentWindow(HWND window) {
  if (window == parentWindow_) return;
  const bool hadHandle = HandleAllocated();
  DestroyHandle();
  parentWindow_ = window;
  if (hadHandle) HandleNeeded();
}

void TForm::FillParentWindow() {
  RECT r;
  GetClientRect(parentWindow_, &r);
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetVisible(bool visible) {
  if (!visible) {
    visible_ = false;
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    return;
  }
  // Makes the window if there is none yet.
  HWND window = Handle();
  const bool wasVisible = visible_ && IsWindowVisible(window);
  // Set before the handler runs, so that a SetVisible(false) inside OnShow clears it and the check
  // after DoShow can tell.
  visible_ = true;
  if (wasVisible) return;
  if (Application && Application->MainForm() == this && !Application->MainFormOnTaskBar() &&
      !parentWindow_)
    ShowWindow(Application->Handle(), SW_SHOWNOACTIVATE);
  HideFocusCuesUntilKeyboard();
  DoShow();
  if (!visible_) return;  // the show handler hid it again
  if (parentWindow_) {
    if (windowState_ == TWindowState::wsMaximized) FillParentWindow();
    ShowWindow(window, SW_SHOW);
    return;
  }
  switch (windowState_) {
    case TWindowState::wsMaximized: {
      // Without a window manager (a bare X display under Wine) the maximised size never
      // reaches the real window; placing the window over the area first covers both cases.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        // A borderless form covers the whole monitor; one with a frame leaves the taskbar free.
        const RECT& area =
            borderStyle_ == TFormBorderStyle::bsNone ? monitor.rcMonitor : monitor.rcWork;
        SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      ShowWindow(window, SW_SHOWMAXIMIZED);
      break;
    }
    case TWindowState::wsMinimized:
      ShowWindow(window, SW_SHOWMINIMIZED);
      break;
    case TWindowState::wsNormal:
      ShowWindow(window, SW_SHOWNORMAL);
      break;
  }
}

void TForm::Show() {
  SetVisible(true);
  if (HandleAllocated() && !parentWindow_) SetForegroundWindow(Handle());
}

void TForm::Close() {
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    if (Application) Application->HandleException();
  }
}

// An exception from the handler is reported here and does not stop SetVisible from showing the
// form.
void TForm::DoShow() {
  if (!OnShow) return;
  try {
    OnShow(this);
  } catch (...) {
    if (Application) Application->HandleException();
  }
}

// Called while WM_ACTIVATE is being handled, so the handler's exception is caught before it can
// unwind into the message dispatch.
void TForm::DoActivate() {
  if (!OnActivate) return;
  try {
    OnActivate(this);
  } catch (...) {
    if (Application) Application->HandleException();
  }
}

void TForm::FocusFirstControl() {
  TWinControl* target = activeControl_;
  // The remembered control is used only while it can take the focus. The form itself is ruled out,
  // because focusing it would send WM_SETFOCUS and lead back here.
  if (!target || target == this || !target->CanFocus()) target = FirstTabStop();
  if (target && target->HandleAllocated() && GetFocus() != target->Handle())
    ::SetFocus(target->Handle());
}

namespace {

// The windowed controls inside `parent`, each followed by those inside it, in tab order.
void AppendInTabOrder(const TWinControl* parent, std::vector<TWinControl*>& list) {
  for (TWinControl* child : parent->TabOrderList()) {
    list.push_back(child);
    AppendInTabOrder(child, list);
  }
}

}  // namespace

TWinControl* TForm::FindNextControl(TWinControl* current, bool forward) const {
  std::vector<TWinControl*> list;
  AppendInTabOrder(this, list);
  const size_t count = list.size();
  if (count == 0) return nullptr;
  // Without a current control the search starts before the first (or after the last) one.
  const auto found = std::find(list.begin(), list.end(), current);
  // With three controls and no current one, forward starts at 2 and first tries (2 + 1) % 3 = 0;
  // backward starts at 0 and first tries (0 + 3 - 1) % 3 = 2. Adding count before subtracting
  // keeps the unsigned value from wrapping.
  const size_t start =
      found != list.end() ? static_cast<size_t>(found - list.begin()) : (forward ? count - 1 : 0);
  // Running up to count itself lets a search without a current control try the whole list. With
  // one, the search ends when it comes round to it.
  for (size_t step = 1; step <= count; ++step) {
    TWinControl* candidate =
        list[forward ? (start + step) % count : (start + count - step) % count];
    if (candidate == current) break;
    if (candidate->TabStop() && candidate->CanFocus()) return candidate;
  }
  return nullptr;
}

void TForm::SelectNext(TWinControl* current, bool forward) {
  TWinControl* next = FindNextControl(current, forward);
  if (!next) return;
  next->SetFocus();
  // As in the system's dialogs, an edit box entered by Tab has its text selected, so that
  // what is typed replaces it.
  if (SendMessageW(next->Handle(), WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(next->Handle(), EM_SETSEL, 0, -1);
}

void TForm::HideFocusCuesUntilKeyboard() {
  if (keyboardUsed_ || parentWindow_) return;
  // Where the user asked for them always, the cues stay.
  BOOL always = FALSE;
  SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &always, 0);
  if (always) return;
  // Default handling in a top-level window passes the new state on to the child windows.
  SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
}

// Once keyboardUsed_ is set, HideFocusCuesUntilKeyboard returns early, so showing the form again
// does not hide the cues.
void TForm::ShowFocusCues() {
  if (keyboardUsed_ || !HandleAllocated()) return;
  keyboardUsed_ = true;
  SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool TForm::DialogKey(TWinControl* control, const MSG& msg) {
  // GetKeyState is negative while a key is held; combinations with Alt are left to normal
  // handling.
  if (msg.message != WM_KEYDOWN || GetKeyState(VK_MENU) < 0) return false;
  const UINT key = static_cast<UINT>(msg.wParam);
  const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
  if (key != VK_TAB && !arrow) return false;
  // A control that wants the key for itself (an edit box its arrows) keeps it.
  LRESULT wants = 0;
  if (control && control->HandleAllocated())
    wants =
        SendMessageW(control->Handle(), WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  if (wants & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
  if (key == VK_TAB) {
    // Ctrl+Tab is not treated as navigation, and Shift+Tab goes backwards.
    if ((wants & DLGC_WANTTAB) || GetKeyState(VK_CONTROL) < 0) return false;
    SelectNext(control, GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  if (wants & DLGC_WANTARROWS) return false;
  // Arrows move only between radio buttons of a group; for other controls the key stays unhandled.
  auto* radio = dynamic_cast<TRadioButton*>(control);
  if (!radio) return false;
  radio->Group()->MoveSelection(radio, key == VK_RIGHT || key == VK_DOWN);
  return true;
}

bool IsDialogKeyMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  TWinControl* control = nullptr;
  // The key may belong to a window inside a control that FromHandle does not know, so the search
  // climbs to the nearest known one.
  for (HWND window = msg.hwnd; window && !control; window = GetAncestor(window, GA_PARENT))
    control = TWinControl::FromHandle(window);
  if (!control) return false;
  TForm* form = dynamic_cast<TForm*>(control);
  if (!form) form = GetParentForm(control);
  if (!form) return false;
  // Comes before DialogKey decides, so any key press brings the cues out, not only Tab and arrows.
  form->ShowFocusCues();
  // The form is not in its own tab order; null makes Tab start from one end of the list.
  return form->DialogKey(control == form ? nullptr : control, msg);
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE: {
      // Default handling goes first because it puts the focus on the form's own window;
      // FocusFirstControl then moves it to a control.
      LRESULT result = DefaultHandler(message, wParam, lParam);
      if (LOWORD(wParam) != WA_INACTIVE) {
        if (Application) Application->FormActivated(this);
        FocusFirstControl();
        DoActivate();
      }
      return result;
    }
    case WM_SETFOCUS: {
      LRESULT result = DefaultHandler(message, wParam, lParam);
      FocusFirstControl();
      return result;
    }
    // Returning 0 without default handling matters, because that would destroy the window.
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: lay out anew and take the place offered.
      ScaleForPixelsPerInch(HIWORD(wParam));
      // Only the suggested position is used: the scaling above has already fitted the size to the
      // new client area.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested && !parentWindow_)
        SetWindowPos(Handle(), nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // The system uses the low four bits of wParam itself, so they are masked off before comparing.
    case WM_SYSCOMMAND:
      // The application's window carries the taskbar entry: minimising the main form
      // minimises the application.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this &&
          !Application->MainFormOnTaskBar() && !parentWindow_) {
        Application->Minimize();
        return 0;
      }
      return TWinControl::WndProc(message, wParam, lParam);
    case WM_SETCURSOR:
      // Default handling in a child passes this message to its parent first, with the child's
      // handle in wParam. The comparison keeps the form's pointer from replacing that of its
      // controls.
      if (cursor_ != crDefault && reinterpret_cast<HWND>(wParam) == Handle() &&
          LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(CursorHandle(cursor_));
        return TRUE;
      }
      return TWinControl::WndProc(message, wParam, lParam);
    default:
      return TWinControl::WndProc(message, wParam, lParam);
  }
}

}  // namespace vcl
