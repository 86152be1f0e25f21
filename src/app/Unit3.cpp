#include "app/Unit3.h"

#include <cstdint>

#include "base/sysutils.h"
#include "forms/application.h"
#include "forms/params.h"
#include "saver/Unit1.h"

namespace {

HWND host = nullptr;
UINT_PTR hostTimer = 0;

// The host destroys our child window along with itself without waking this thread, so a
// preview checks on its host and ends when it is gone.
void CALLBACK CheckHost(HWND, UINT, UINT_PTR, DWORD) {
  if (!host || IsWindow(host)) return;
  KillTimer(nullptr, hostTimer);
  hostTimer = 0;
  host = nullptr;
  if (vcl::Application) vcl::Application->Terminate();
}

}  // namespace

HWND PreviewHost() { return host; }

void StartPreview() { StartPreviewWith(vcl::ParamStr(2)); }

void StartPreviewWith(const std::wstring& hostArgument) {
  const int value = vcl::StrToInt(hostArgument);
  HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(value));
  if (window && !IsWindow(window)) throw PreviewHostMissing();
  vcl::Application->CreateForm(Form1);
  vcl::Application->SetMainFormOnTaskBar(false);
  Form1->SetParentWindow(window);
  Form1->Show();
  if (window) {
    host = window;
    if (hostTimer) KillTimer(nullptr, hostTimer);
    hostTimer = SetTimer(nullptr, 0, 200, CheckHost);
  }
}
