#include "forms/forms.h"

#include "forms/application.h"

namespace vcl {

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  SetColor(clBtnFace);
}

TForm::~TForm() {
  if (Application) Application->FormDestroying(this);
  DestroyHandle();
}

void TForm::SetTransparentColor(bool on) {
  transparentColor_ = on;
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
  if (!parentWindow_) AdjustWindowRectEx(&r, params.style, FALSE, params.exStyle);
  params.width = r.right - r.left;
  params.height = r.bottom - r.top;
  if (position_ == TPosition::poScreenCenter && !parentWindow_) {
    params.x = (GetSystemMetrics(SM_CXSCREEN) - params.width) / 2;
    params.y = (GetSystemMetrics(SM_CYSCREEN) - params.height) / 2;
  }
}

void TForm::CreateWnd() {
  HWND window = Handle();
  if (transparentColor_ && !parentWindow_)
    SetLayeredWindowAttributes(window, ColorToRGB(transparentColorValue_), 255, LWA_COLORKEY);
  if (icon_) SetIcon(icon_);
  RECT r;
  GetWindowRect(window, &r);
  if (parentWindow_) MapWindowPoints(nullptr, parentWindow_, reinterpret_cast<POINT*>(&r), 2);
  UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
  TWinControl::CreateWnd();
}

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
  HWND window = Handle();
  const bool wasVisible = visible_ && IsWindowVisible(window);
  visible_ = true;
  if (wasVisible) return;
  if (Application && Application->MainForm() == this && !Application->MainFormOnTaskBar() &&
      !parentWindow_)
    ShowWindow(Application->Handle(), SW_SHOWNOACTIVATE);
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

void TForm::DoShow() {
  if (!OnShow) return;
  try {
    OnShow(this);
  } catch (...) {
    if (Application) Application->HandleException();
  }
}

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
  if (!target || !target->CanFocus()) target = FirstTabStop();
  if (target && target->HandleAllocated()) ::SetFocus(target->Handle());
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE: {
      LRESULT result = DefaultHandler(message, wParam, lParam);
      if (LOWORD(wParam) != WA_INACTIVE) {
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
    case WM_CLOSE:
      Close();
      return 0;
    default:
      return TWinControl::WndProc(message, wParam, lParam);
  }
}

}  // namespace vcl
