// Start-up's mode dispatch and the preview start, run inside this process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  // Form1 is a global that outlives a single test. Clearing it keeps a pointer from an earlier
  // test from passing for a newly made form.
  Started() {
    app.Initialize();
    app.SetMainFormOnTaskBar(false);
    app.SetShowMainForm(false);
    Form1 = nullptr;
  }
  // A full-screen saver takes the mouse capture; giving it back here keeps it from reaching the
  // next test.
  ~Started() { ReleaseCapture(); }
  // Declared before the application, so it is built first and destroyed last: the application has
  // the test profile for its whole life.
  TempProfile profile;
  vcl::TApplication app;
};

// The 320 by 240 is the outer size. The client area is smaller because of the frame and title bar,
// so tests compare with the client rectangle instead.
HWND MakeHost() {
  return CreateWindowExW(0, L"STATIC", L"preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                         320, 240, nullptr, nullptr, nullptr, nullptr);
}

TEST(StartMode, ArgumentsWithoutModeMakeNoWindowAndTouchNoSettings) {
  // The mode is the second character, and case counts: a lone s has none, and a capital S, C or P
  // selects nothing.
  for (const wchar_t* argument : {L"", L"s", L"/S", L"/C", L"/P", L"/x", L"xy", L" "}) {
    Started s;
    StartMode(argument);
    EXPECT_EQ(s.app.MainForm(), nullptr) << argument;
    EXPECT_EQ(s.app.ComponentCount(), 0) << argument;
    EXPECT_FALSE(fileExists(s.profile.settingsPath())) << argument;
    // With no main form, the run has to end by itself within the limit.
    EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  }
}

TEST(StartMode, SecondCharacterSShowsTheSaverAsMainWindow) {
  // The first character may be anything, and text after the second is ignored, as in xs:1234.
  for (const wchar_t* argument : {L"/s", L"-s", L"xs:1234", L"/s extra"}) {
    Started s;
    StartMode(argument);
    ASSERT_NE(Form1, nullptr) << argument;
    EXPECT_EQ(s.app.MainForm(), Form1);
    EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
    EXPECT_FALSE(GetWindowLongW(Form1->Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(fileExists(s.profile.settingsPath()));
    // The application's own window stays hidden; only the saver is seen.
    EXPECT_FALSE(IsWindowVisible(s.app.Handle()));
  }
}

TEST(StartPreview, HandleThatIsNoIntegerFailsBeforeAnyWindow) {
  // The last value is all digits but exceeds 2147483647, the largest 32-bit int, so it fails like
  // the text that is no number.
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
  // Creating and then destroying a window yields a number that was a real handle but names no
  // window by the time the preview starts.
  HWND gone = MakeHost();
  // Window handles have 32 significant bits even in a 64-bit process, so passing one as an int
  // loses nothing.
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
  // Unlike the full-screen saver, a preview must leave the mouse to the window that hosts it.
  EXPECT_NE(GetCapture(), window);
  RECT hostClient, own, player;
  GetClientRect(host, &hostClient);
  GetWindowRect(window, &own);
  GetWindowRect(Form1->ShockwaveFlash1->Handle(), &player);
  // A client rectangle starts at 0,0, so its right and bottom are already the width and height.
  // Window rectangles are in screen coordinates and need the subtraction.
  EXPECT_EQ(own.right - own.left, hostClient.right);
  EXPECT_EQ(own.bottom - own.top, hostClient.bottom);
  EXPECT_EQ(player.right - player.left, hostClient.right);
  EXPECT_FALSE(IsWindowVisible(s.app.Handle()));
  EXPECT_EQ(PreviewHost(), host);
  // The host has to go while the application's loop is running, so the destruction is handed to
  // the loop rather than done here.
  CallFromLoop([host] { DestroyWindow(host); });
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  EXPECT_EQ(PreviewHost(), nullptr);
}

// A preview host owned by another thread, as the system's settings page owns its host in
// another process: it goes when that thread destroys it, while this thread may sit in a box.
class HostOnOtherThread {
 public:
  // The thread stores its id before the window handle. Once the wait sees a handle, Destroy
  // therefore has an id to post to. The wait can run out, so a user checks that window() is not
  // null.
  HostOnOtherThread() {
    thread_ = std::thread([this] {
      threadId_.store(GetCurrentThreadId());
      HWND window = MakeHost();
      host_.store(window);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A window can be destroyed only by the thread that made it, so Destroy posts WM_APP to
        // that thread instead of destroying the window directly. PostQuitMessage then makes
        // GetMessageW return 0 and ends the loop.
        if (msg.message == WM_APP) {
          DestroyWindow(window);
          PostQuitMessage(0);
        }
        DispatchMessageW(&msg);
      }
      // Zero tells Destroy that nobody is left to post to, which ends its retry loop.
      threadId_.store(0);
    });
    waitFor([&] { return host_.load() != nullptr; });
  }
  // A test may already have called Destroy; calling it again is harmless and makes sure that join
  // can return.
  ~HostOnOtherThread() {
    Destroy();
    thread_.join();
  }
  HWND window() const { return host_.load(); }
  void Destroy() {
    while (threadId_.load() && !PostThreadMessageW(threadId_.load(), WM_APP, 0, 0)) Sleep(10);
  }

 private:
  std::atomic<HWND> host_{nullptr};
  std::atomic<DWORD> threadId_{0};
  std::thread thread_;
};

// Windows gives dialogs, message boxes included, the class name #32770. Returning FALSE stops the
// enumeration at the first match, which is handed back through param.
BOOL CALLBACK FindVisibleBox(HWND window, LPARAM param) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

// The visible message box of a thread, or null.
HWND VisibleBoxOf(DWORD thread) {
  // Stays null when the enumeration finds no match.
  HWND found = nullptr;
  EnumThreadWindows(thread, FindVisibleBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// In a message box the text control has the id 0xFFFF. Text beyond 511 characters is cut off.
std::wstring BoxText(HWND box) {
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);
  return text;
}

// One start that raises a box: the suffix of the test's name, the bytes of the settings file and
// the text the box must show.
struct BoxAtStartCase {
  const char* name;
  const char* settings;
  const wchar_t* text;
};

class PreviewBoxAtStart : public ::testing::TestWithParam<BoxAtStartCase> {};

// A box shown while the saver window is made holds the thread in the box's own loop; when the
// host goes meanwhile, the preview must end the box and then the program by itself.
TEST_P(PreviewBoxAtStart, EndsWithTheBoxWhenTheHostGoes) {
  Started s;
  // Written before the start, because the box comes from what the start reads here.
  writeBytes(s.profile.settingsPath(), bytesOf(GetParam().settings));
  HostOnOtherThread host;
  ASSERT_NE(host.window(), nullptr);
  // Taken outside the lambda, where the same call would give the watcher's id.
  const DWORD self = GetCurrentThreadId();
  std::wstring seenText;
  std::atomic<bool> boxStayed{false};
  // StartPreviewWith blocks this thread while the box is up, so a second thread has to find the
  // box, read it and remove the host.
  std::thread watcher([&] {
    HWND box = nullptr;
    // If no box appears, seenText stays empty and the text comparison below fails.
    if (!waitFor([&] { return (box = VisibleBoxOf(self)) != nullptr; })) return;
    seenText = BoxText(box);
    host.Destroy();
    if (!waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); })) {
      boxStayed = true;  // answer it, so that a failing run does not hang
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  });
  const std::wstring argument =
      std::to_wstring(static_cast<int>(reinterpret_cast<INT_PTR>(host.window())));
  EXPECT_NO_THROW(StartPreviewWith(argument)) << "a host gone during the start is an error";
  // seenText is a plain string written by the watcher, so it may be read only after this join.
  watcher.join();
  EXPECT_EQ(seenText, GetParam().text);
  EXPECT_FALSE(boxStayed) << "the box outlived the host";
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20))) << "the program outlived the host";
  EXPECT_EQ(VisibleBoxOf(self), nullptr);
  EXPECT_EQ(PreviewHost(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PreviewBoxAtStart,
    ::testing::Values(
        BoxAtStartCase{"missingMovie", "0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n",
                       L"Selected SWF doesn't exists!"},
        BoxAtStartCase{"emptyFile", "", L"List index out of bounds (0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartPreview, HandleZeroShowsTheSaverFullScreenWithCapture) {
  Started s;
  StartPreviewWith(L"0");
  ASSERT_NE(Form1, nullptr);
  HWND window = Form1->Handle();
  // For a window that is no child, GetParent returns its owner, so the style check that follows is
  // what rules out a child window.
  EXPECT_EQ(GetParent(window), s.app.Handle());  // owned by the application's window
  EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetCapture(), window);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
