// A program of today: this test program carries the product's manifest, so it runs as the
// product does (themed common controls, aware of each monitor's pixel density), and forms
// designed at 96 pixels per inch are laid out for the density they are shown at.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cwctype>
#include <string>

#include "forms/application.h"
#include "forms/dpi.h"
#include "forms/forms.h"
#include "forms/std_controls.h"
#include "test_support.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

using namespace testing_support;

namespace {

std::string ownManifest() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (!resource) return "";
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes ? std::string(bytes, SizeofResource(nullptr, resource)) : "";
}

TEST(Manifest, AsksForCommonControlsSixPerMonitorDensityAndWindowsSevenToEleven) {
  const std::string manifest = ownManifest();
  ASSERT_FALSE(manifest.empty()) << "no manifest resource";
  for (const char* part : {
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "publicKeyToken=\"6595b64144ccf1df\"", ">PerMonitorV2, System</dpiAwareness>",
           "<dpiAware "
           "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
       })
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

std::wstring lowerCase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

TEST(Manifest, LoadsCommonControlsVersionSixAndItsThemedButtons) {
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_TRUE(controls);
  // The library comes from the side-by-side assembly that the manifest names, version 6;
  // without the manifest it is the old one of the system folder.
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(controls, path, MAX_PATH);
  EXPECT_NE(lowerCase(path).find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << "comctl32 loaded from elsewhere";
  // Windows's DllGetVersion says 6 there; Wine's says 5.81 in either assembly, so the place
  // and the buttons tell instead.

  // The library's buttons are version 6 buttons: they know their ideal size.
  vcl::TApplication app;
  app.Initialize();
  vcl::TForm* form = nullptr;
  app.CreateForm(form);
  auto* button = new vcl::TButton(form);
  button->SetParent(form);
  button->SetBounds(8, 8, 75, 23);
  button->SetCaption(L"Set Color");
  SIZE ideal{};
  EXPECT_TRUE(
      SendMessageW(button->Handle(), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
  FreeLibrary(controls);
}

TEST(Manifest, MakesTheProgramAwareOfEachMonitorsDensity) {
  using ThreadContext = HANDLE(WINAPI*)();
  using Awareness = int(WINAPI*)(HANDLE);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  auto threadContext = reinterpret_cast<ThreadContext>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  auto awareness = reinterpret_cast<Awareness>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_TRUE(threadContext && awareness) << "the system has no per-monitor density";
  const int perMonitor = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE, of version 1 and 2 alike
  EXPECT_EQ(awareness(threadContext()), perMonitor);
}

// A form laid out as the configuration dialog is, at 96 pixels per inch.
class DesignedForm : public vcl::TForm {
 public:
  explicit DesignedForm(vcl::TComponent* owner) : TForm(owner) {
    SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
    SetClientWidth(385);
    SetClientHeight(188);
    Frame = new vcl::TGroupBox(this);
    Frame->SetParent(this);
    Frame->SetBounds(191, 80, 177, 57);
    Field = new vcl::TEdit(this);
    Field->SetParent(Frame);
    Field->SetBounds(30, 18, 51, 21);
    Choice = new vcl::TRadioGroup(this);
    Choice->SetParent(this);
    Choice->SetBounds(8, 80, 177, 57);
    Choice->AddItem(L"Transparent");
    Choice->AddItem(L"Filled");
  }
  vcl::TGroupBox* Frame;
  vcl::TEdit* Field;
  vcl::TRadioGroup* Choice;
};

RECT clientOf(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

RECT boundsIn(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int fontHeight(HWND window) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  if (!font || !GetObjectW(font, sizeof logical, &logical)) return 0;
  return logical.lfHeight;
}

TEST(Density, FormDesignedAt96IsLaidOutAnewWhenItMovesTo144) {
  vcl::TApplication app;
  app.Initialize();
  DesignedForm* form = nullptr;
  app.CreateForm(form);
  form->Show();
  pumpMessages();
  HWND window = form->Handle();
  // The rig's screen is at 96: the form is shown as designed.
  ASSERT_EQ(vcl::WindowPixelsPerInch(window), 96);
  EXPECT_EQ(form->PixelsPerInch(), 96);
  EXPECT_EQ(clientOf(window).right, 385);
  EXPECT_EQ(clientOf(window).bottom, 188);
  EXPECT_EQ(fontHeight(form->Field->Handle()), -11);

  // The system says the window now lies on a monitor at 144 and offers a place for it.
  RECT offered{40, 30, 700, 400};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&offered));
  EXPECT_EQ(form->PixelsPerInch(), 144);
  EXPECT_EQ(clientOf(window).right, 578);
  EXPECT_EQ(clientOf(window).bottom, 282);
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, 40);
  EXPECT_EQ(outer.top, 30);
  const RECT frame = boundsIn(form->Frame->Handle(), window);
  EXPECT_EQ(frame.left, 287);  // 191 x 1.5, rounded
  EXPECT_EQ(frame.top, 120);
  EXPECT_EQ(frame.right - frame.left, 266);
  EXPECT_EQ(frame.bottom - frame.top, 86);
  const RECT field = boundsIn(form->Field->Handle(), form->Frame->Handle());
  EXPECT_EQ(field.left, 45);
  EXPECT_EQ(field.top, 27);
  EXPECT_EQ(field.right - field.left, 77);
  EXPECT_EQ(field.bottom - field.top, 32);
  EXPECT_EQ(fontHeight(form->Field->Handle()), -17);
  EXPECT_EQ(form->Font().Height, -17);
  // The radio buttons share the larger group below its larger caption.
  const RECT second = boundsIn(form->Choice->Button(1)->Handle(), form->Choice->Handle());
  EXPECT_EQ(second.left, 12);
  EXPECT_EQ(second.top, 21 + (86 - 21 - 6) / 2);
  EXPECT_EQ(fontHeight(form->Choice->Button(1)->Handle()), -17);

  // And back to a monitor at 96: as designed again.
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&offered));
  EXPECT_EQ(clientOf(window).right, 385);
  EXPECT_EQ(clientOf(window).bottom, 188);
  const RECT fieldAgain = boundsIn(form->Field->Handle(), form->Frame->Handle());
  EXPECT_EQ(fieldAgain.left, 30);
  EXPECT_EQ(fieldAgain.right - fieldAgain.left, 51);
  EXPECT_EQ(fontHeight(form->Field->Handle()), -11);
}

}  // namespace
