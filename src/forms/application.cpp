#include "forms/application.h"

#include <ole2.h>

#include <algorithm>
#include <cwctype>

#include "base/exceptions.h"
#include "forms/application_events.h"
#include "forms/error_boxes.h"
#include "forms/forms.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

constexpr wchar_t kApplicationClass[] = L"QuillaneApplication";
// Posted to the application's window when it becomes active: it passes the activation on.
constexpr UINT kHandOverActivation = WM_APP + 0x3001;

bool Usable(HWND window) {
  return window && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window);
}

}  // namespace

LRESULT CALLBACK ApplicationWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (!Application || Application->handle_ != window)
    return DefWindowProcW(window, message, wParam, lParam);
  try {
    switch (message) {
      case WM_CLOSE:
        if (!Application->MainForm()) break;
        // Closing the taskbar entry closes the main form, as its own close would.
        Application->MainForm()->Close();
        return 0;
      case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
          case SC_MINIMIZE:
            Application->Minimize();
            return 0;
          case SC_RESTORE:
            if (!IsIconic(window)) break;
            Application->Restore();
            return 0;
          default:
            break;
        }
        break;
      case WM_ACTIVATE: {
        // The taskbar entry or Alt+Tab activated the application: the form takes over.
        LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
          PostMessageW(window, kHandOverActivation, 0, 0);
        return result;
      }
      case kHandOverActivation:
        if (GetActiveWindow() == window && !IsIconic(window)) {
          if (HWND target = Application->ActivationTarget()) SetForegroundWindow(target);
        }
        return 0;
      default:
        break;
    }
  } catch (...) {
    Application->HandleException();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring ModuleFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ModuleFileName() {
  std::wstring path = ModuleFilePath();
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring TitleFromModulePath(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find(L'.'));
  // The first letter stays as the file name has it; every later one becomes lower case.
  if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
  return name;
}

TApplication::TApplication() : TComponent(nullptr), title_(TitleFromModulePath(ModuleFilePath())) {
  Application = this;
}

TApplication::~TApplication() {
  mainForm_ = nullptr;
  DestroyComponents();
  if (handle_) DestroyWindow(handle_);
  // A quit request that nobody took must not end a later loop or box of this thread.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  if (oleInitialized_) OleUninitialize();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (!oleInitialized_) {
    HRESULT hr = OleInitialize(nullptr);
    oleInitialized_ = SUCCEEDED(hr);
  }
  CreateHandle();
}

void TApplication::CreateHandle() {
  if (handle_) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ApplicationWindowProcedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kApplicationClass;
  RegisterClassExW(&wc);
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
  handle_ = CreateWindowExW(0, kApplicationClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            x, y, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!handle_) throw Exception(L"Error creating window");
}

HWND TApplication::Handle() {
  CreateHandle();
  return handle_;
}

void TApplication::SetTitle(std::wstring title) {
  title_ = std::move(title);
  if (handle_) SetWindowTextW(handle_, title_.c_str());
}

void TApplication::FormCreated(TForm* form) {
  form->DoCreate();
  if (!mainForm_) {
    form->HandleNeeded();
    mainForm_ = form;
  }
}

void TApplication::FormDestroying(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
  if (activeForm_ == form) activeForm_ = nullptr;
}

HWND TApplication::ActivationTarget() {
  std::vector<HWND> candidates;
  if (handle_) candidates.push_back(GetLastActivePopup(handle_));
  if (activeForm_ && activeForm_->HandleAllocated()) candidates.push_back(activeForm_->Handle());
  if (mainForm_ && mainForm_->HandleAllocated()) candidates.push_back(mainForm_->Handle());
  for (HWND candidate : candidates) {
    if (!candidate || candidate == handle_ || !IsWindow(candidate)) continue;
    if (Usable(candidate)) return candidate;
    // A form that waits on a dialog of its own hands the activation to that dialog.
    if (IsWindowVisible(candidate)) {
      HWND popup = GetLastActivePopup(candidate);
      if (popup != candidate && Usable(popup)) return popup;
    }
  }
  return nullptr;
}

namespace {

// The visible windows of this thread that the application's window owns, directly or
// through a form it owns. A named callback: the 32-bit API wants its own calling convention.
struct OwnedWindowScan {
  HWND application;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectOwnedWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<OwnedWindowScan*>(data);
  if (window == s->application || !IsWindowVisible(window)) return TRUE;
  for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER)) {
    if (owner == s->application) {
      s->windows.push_back(window);
      break;
    }
  }
  return TRUE;
}

}  // namespace

void TApplication::Minimize() {
  if (!handle_ || IsIconic(handle_)) return;
  OwnedWindowScan scan{handle_, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectOwnedWindow, reinterpret_cast<LPARAM>(&scan));
  for (HWND window : scan.windows) ShowWindow(window, SW_HIDE);
  hiddenByMinimize_.insert(hiddenByMinimize_.end(), scan.windows.begin(), scan.windows.end());
  ShowWindow(handle_, SW_MINIMIZE);
}

void TApplication::Restore() {
  if (!handle_) return;
  if (IsIconic(handle_)) ShowWindow(handle_, SW_RESTORE);
  std::vector<HWND> windows;
  windows.swap(hiddenByMinimize_);
  // Bottom first, so that the windows come back in their old order.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (IsWindow(*it)) ShowWindow(*it, SW_SHOWNA);
  }
  if (HWND target = ActivationTarget()) SetForegroundWindow(target);
}

void TApplication::Run() {
  if (!mainForm_) return;
  try {
    if (showMainForm_) mainForm_->SetVisible(true);
  } catch (...) {
    HandleException();
  }
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException();
    }
  }
}

void TApplication::Terminate() { PostQuitMessage(0); }

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  bool handled = false;
  // A hook may delete itself or others, or add new ones, while the message goes round.
  std::vector<TApplicationEvents*> hooks = events_;
  for (TApplicationEvents* hook : hooks) {
    if (std::find(events_.begin(), events_.end(), hook) == events_.end()) continue;
    if (hook->OnMessage) hook->OnMessage(msg, handled);
  }
  // Navigation keys move the focus between a form's controls before they reach a control.
  if (!handled) handled = IsDialogKeyMessage(msg);
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) WaitMessage();
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (!terminated_ && ProcessMessage(msg)) {
  }
}

HWND TApplication::BoxOwner() {
  HWND active = GetActiveWindow();
  if (active && IsWindowVisible(active)) return active;
  return Handle();
}

void TApplication::ShowException(const std::wstring& message) {
  MessageBoxW(BoxOwner(), ErrorBoxText(message).c_str(), title_.c_str(), MB_ICONERROR | MB_OK);
}

void TApplication::HandleException() { ShowException(ExceptionMessage(std::current_exception())); }

}  // namespace vcl
