#include "app/Unit3.h"

#include <cstdint>
#include <cwchar>

#include "base/sysutils.h"
#include "forms/application.h"
#include "forms/params.h"
#include "saver/Unit1.h"

namespace {

HWND host = nullptr;
UINT_PTR hostTimer = 0;
bool hostGone = false;

void StopWatching() {
  if (hostTimer) KillTimer(nullptr, hostTimer);
  hostTimer = 0;
  host = nullptr;
}

// Ends a message box (or any other dialog) of this thread, which holds the thread in its own
// modal loop: the missing-movie box and the error boxes of the window's creation.
BOOL CALLBACK EndDialogWindow(HWND window, LPARAM) {
  wchar_t name[16] = {};
  if (GetClassNameW(window, name, 16) && std::wcscmp(name, L"#32770") == 0)
    EndDialog(window, IDCANCEL);
  return TRUE;
}

// The host destroys our child window along with itself without waking this thread, so a
// preview checks on its host and ends when it is gone. The check runs from before the
// saver window exists: its creation may show a box, and a box whose host has gone would
// otherwise wait for a click that nobody can give. A thread timer fires inside any modal
// loop of this thread, the box's included; the box is ended first, so that its loop stops
// before it can take the quit message that ends the program's loop.
void CALLBACK CheckHost(HWND, UINT, UINT_PTR, DWORD) {
  if (!host || IsWindow(host)) return;
  StopWatching();
  hostGone = true;
  EnumThreadWindows(GetCurrentThreadId(), EndDialogWindow, 0);
  if (vcl::Application) vcl::Application->Terminate();
}

}  // namespace

HWND PreviewHost() { return host; }

void StartPreview() { StartPreviewWith(vcl::ParamStr(2)); }

void StartPreviewWith(const std::wstring& hostArgument) {
  const int value = vcl::StrToInt(hostArgument);
  HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(value));
  if (window && !IsWindow(window)) throw PreviewHostMissing();
  StopWatching();
  hostGone = false;
  if (window) {
    host = window;
    hostTimer = SetTimer(nullptr, 0, 200, CheckHost);
  }
  vcl::Application->CreateForm(Form1);
  vcl::Application->SetMainFormOnTaskBar(false);
  // The host may have gone while the window was made (a box may have been ended for that):
  // the window is not put into it, and the loop that runs next ends at once.
  if (hostGone || (window && !IsWindow(window))) {
    StopWatching();
    vcl::Application->Terminate();
    return;
  }
  try {
    Form1->SetParentWindow(window);
    Form1->Show();
  } catch (...) {
    // A host that goes between the check above and here makes the window fail to be built
    // inside it; that is the preview's ordinary end, not an error.
    if (!window || IsWindow(window)) throw;
    StopWatching();
    vcl::Application->Terminate();
  }
}
