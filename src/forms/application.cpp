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

LRESULT CALLBACK ApplicationWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_CLOSE && Application && Application->MainForm()) {
    // Closing the taskbar entry closes the main form, as its own close would.
    try {
      Application->MainForm()->Close();
    } catch (...) {
      Application->HandleException();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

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
  if (!name.empty()) {
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    CharUpperBuffW(name.data(), 1);
  }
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
