// Start-up's mode dispatch and the preview start, run inside this process.
#include <gtest/gtest.h>

#include "app/Unit3.h"
#include "app/startup.h"
#include "base/exceptions.h"
#include "forms/application.h"
#include "saver/Unit1.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

// An application prepared as the program entry prepares it.
struct Started {
  Started() {
    app.Initialize();
    app.SetMainFormOnTaskBar(false);
    app.SetShowMainForm(false);
    Form1 = nullptr;
  }
  ~Started() { ReleaseCapture(); }
  TempProfile profile;
  vcl::TApplication app;
};

HWND MakeHost() {
  return CreateWindowExW(0, L"STATIC", L"preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                         320, 240, nullptr, nullptr, nullptr, nullptr);
}

TEST(StartMode, ArgumentsWithoutModeMakeNoWindowAndTouchNoSettings) {
  for (const wchar_t* argument : {L"", L"s", L"/S", L"/C", L"/P", L"/x", L"xy", L" "}) {
    Started s;
    StartMode(argument);
    EXPECT_EQ(s.app.MainForm(), nullptr) << argument;
    EXPECT_EQ(s.app.ComponentCount(), 0) << argument;
    EXPECT_FALSE(fileExists(s.profile.settingsPath())) << argument;
    EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  }
}

TEST(StartMode, SecondCharacterSShowsTheSaverAsMainWindow) {
  for (const wchar_t* argument : {L"/s", L"-s", L"xs:1234", L"/s extra"}) {
    Started s;
    StartMode(argument);
    ASSERT_NE(Form1, nullptr) << argument;
    EXPECT_EQ(s.app.MainForm(), Form1);
    EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
    EXPECT_FALSE(GetWindowLongW(Form1->Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(fileExists(s.profile.settingsPath()));
    EXPECT_FALSE(IsWindowVisible(s.app.Handle()));
  }
}

TEST(StartPreview, HandleThatIsNoIntegerFailsBeforeAnyWindow) {
  for (const wchar_t* argument : {L"", L"abc", L"12x", L"99999999999"}) {
    Started s;
    EXPECT_THROW(StartPreviewWith(argument), vcl::EConvertError) << argument;
    EXPECT_EQ(s.app.MainForm(), nullptr);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_FALSE(fileExists(s.profile.settingsPath()));
  }
}

TEST(StartPreview, HandleOfNoWindowEndsWithoutWindow) {
  Started s;
  HWND gone = MakeHost();
  const auto number = static_cast<int>(reinterpret_cast<INT_PTR>(gone));
  DestroyWindow(gone);
  EXPECT_THROW(StartPreviewWith(std::to_wstring(number)), PreviewHostMissing);
  EXPECT_EQ(s.app.MainForm(), nullptr);
  EXPECT_FALSE(fileExists(s.profile.settingsPath()));
}

TEST(StartPreview, FillsTheHostWithoutCaptureAndEndsWhenHostGoes) {
  Started s;
  HWND host = MakeHost();
  ASSERT_TRUE(host);
  StartPreviewWith(std::to_wstring(static_cast<int>(reinterpret_cast<INT_PTR>(host))));
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(s.app.MainForm(), Form1);
  HWND window = Form1->Handle();
  EXPECT_EQ(GetParent(window), host);
  EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_NE(GetCapture(), window);
  RECT hostClient, own, player;
  GetClientRect(host, &hostClient);
  GetWindowRect(window, &own);
  GetWindowRect(Form1->ShockwaveFlash1->Handle(), &player);
  EXPECT_EQ(own.right - own.left, hostClient.right);
  EXPECT_EQ(own.bottom - own.top, hostClient.bottom);
  EXPECT_EQ(player.right - player.left, hostClient.right);
  EXPECT_FALSE(IsWindowVisible(s.app.Handle()));
  EXPECT_EQ(PreviewHost(), host);
  CallFromLoop([host] { DestroyWindow(host); });
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  EXPECT_EQ(PreviewHost(), nullptr);
}

TEST(StartPreview, HandleZeroShowsTheSaverFullScreenWithCapture) {
  Started s;
  StartPreviewWith(L"0");
  ASSERT_NE(Form1, nullptr);
  HWND window = Form1->Handle();
  EXPECT_EQ(GetParent(window), s.app.Handle());  // owned by the application's window
  EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetCapture(), window);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
