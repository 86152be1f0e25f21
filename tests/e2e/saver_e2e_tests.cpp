// The saver as a user meets it: the real Quillane.scr, started under Wine with a profile of
// its own, looked at through screenshots and ended with real mouse and keyboard input.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "test_support.h"

using namespace e2e;
using testing_support::bytesOf;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::waitFor;
using testing_support::writeBytes;

namespace {

// Each test starts the saver as a separate process with its own command line and judges it from
// outside: by its windows, its message boxes, the pixels of a screenshot, its exit code and the
// settings file it leaves. The fixture first gives the desktop one known colour, so counting
// pixels of that colour tells whether the desktop shows through. Settings have to be written
// before the run starts. The full-screen cases then wait for the saver window before they send
// input. The last preview case makes a host window in the test's own process and passes its handle
// on the command line.
constexpr std::uint32_t kDesktop = 0x3A6EA5;  // what lies beneath the saver: a desktop blue
constexpr std::uint32_t kKey = 0xC1C1C1;      // the saver's see-through colour

class SaverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine paints the root window when its desktop process starts, which the first window
    // of a fresh prefix does: have it start now, so that the colour set next stays.
    GetDesktopWindow();
    // Must name the same colour as kDesktop, because the pixel counts compare screenshots with
    // that constant.
    setDesktopColour("#3A6EA5");
    // Parks the pointer, so that no test starts from wherever the previous one left it.
    xdotool("mousemove 5 5");
  }

  // Writes the settings file from ASCII lines, each ended by CR LF.
  void writeSettings(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    // For example, {"1", "FF0000"} becomes 11 bytes: 1 and 6 characters, each line followed by two
    // for CR LF.
    writeBytes(profile.file(L"pelomirt.cfg"), bytesOf(text));
  }

  // Gives the run the same directory that writeSettings fills, so the test can also read back what
  // the saver writes there.
  LaunchOptions options() const { return LaunchOptions{profile.path(), L""}; }

  // Waits for the saver window: a visible window of the process that covers the screen.
  HWND waitSaverShown(ProgramRun& run) {
    HWND saver = nullptr;
    waitFor([&] {
      for (HWND w : run.visibleWindows()) {
        RECT r{};
        GetWindowRect(w, &r);
        // The match is exact: the window must run from 0, 0 to the full screen size, so a message
        // box is never taken for the saver.
        if (r.left == 0 && r.top == 0 && r.right == GetSystemMetrics(SM_CXSCREEN) &&
            r.bottom == GetSystemMetrics(SM_CYSCREEN))
          return (saver = w) != nullptr;
      }
      // A process that has ended also stops the wait, so a crash fails at once instead of using up
      // the time limit; saver is then still null.
      return !run.running();
    });
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Callers check the result for null themselves.
    EXPECT_NE(saver, nullptr) << "no saver window covers the screen";
    return saver;
  }

  // A key press as the user makes it: the saver is the active window, so the X server sends
  // the key to it (there is no window manager here to give it the focus).
  void endWithKey(ProgramRun& run) {
    // The --sync makes xdotool wait until the focus has really moved; without it the key could be
    // sent too early and miss the saver.
    xdotool("search --name 'Quillane ScrenSaver' windowfocus --sync key space");
    auto code = run.waitExit();
    // A failing ASSERT leaves only this helper, not the calling test, so the tests call it as
    // their last step.
    ASSERT_TRUE(code.has_value()) << "a key press did not end the saver";
    EXPECT_EQ(*code, 0u);
  }

  // New for each test, as gtest builds a fixture object for each. The run is a local of the test
  // body and so is destroyed before this directory.
  TempDir profile;
};

}  // namespace

TEST_F(SaverRun, FirstStartWithoutSettingsCreatesDefaultsAndShowsNoMovie) {
  ProgramRun run(L"/s", options());
  ASSERT_NE(waitSaverShown(run), nullptr);
  // #32770 is the window class of system dialogs, message boxes included.
  for (HWND w : run.visibleWindows()) EXPECT_NE(windowClass(w), L"#32770") << "unexpected box";
  const std::string expected = "0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n";
  // Compared byte for byte, so the line ends and the final CR LF count as well.
  EXPECT_EQ(readBytes(profile.file(L"pelomirt.cfg")), bytesOf(expected));
  // No movie: the whole saver is the see-through colour, so the desktop shows everywhere.
  Screen screen = screenshot(artifactDir() + "/saver-no-settings.png");
  // Not one pixel may differ from the desktop colour.
  EXPECT_EQ(screen.countOther({kDesktop}), 0);
  endWithKey(run);
}

TEST_F(SaverRun, DefaultSettingsShowTheMissingMovieMessageOnceThenTheSaver) {
  // These are the very lines that a first start writes by itself. That start shows no box, so the
  // message depends on the file being there when the saver starts.
  writeSettings({"0", "C1C1C1", "<your_tarnoviska.swf>", "ENGMUI"});
  ProgramRun run(L"/s", options());
  HWND box = run.waitMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(messageBoxText(box), L"Selected SWF doesn't exists!");
  EXPECT_EQ(windowText(box), L"Quillane");
  dismissMessageBox(box);
  ASSERT_NE(waitSaverShown(run), nullptr);
  // No second box, no error box.
  EXPECT_FALSE(waitFor(
      [&] {
        for (HWND w : run.visibleWindows())
          if (windowClass(w) == L"#32770") return true;
        return false;
      },
      std::chrono::seconds(2)));
  endWithKey(run);
}

TEST_F(SaverRun, TransparentMovieFloatsOverTheDesktop) {
  writeSettings({"0", "FF0000", narrow(demoMoviePath()), "ENGMUI"});
  ProgramRun run(L"/s", options());
  ASSERT_NE(waitSaverShown(run), nullptr);
  Screen screen;
  ASSERT_TRUE(waitFor([&] {
    screen = screenshot();
    // The window can be up before the movie has drawn, so the test waits for more than 500 pixels
    // that are not desktop.
    return screen.countOther({kDesktop}) > 500;
  })) << "the movie does not show";
  screen = screenshot(artifactDir() + "/saver-transparent.png");
  EXPECT_GT(screen.count(kDesktop), 1000) << "nothing of the desktop shows through";
  EXPECT_EQ(screen.count(kKey), 0) << "the see-through colour is painted, not keyed";
  // Holds only while the demo movie draws no pure red of its own; keep that in mind when replacing
  // the movie.
  EXPECT_EQ(screen.count(0xFF0000), 0) << "line 1 must be ignored unless line 0 is 1";
  endWithKey(run);
}

TEST_F(SaverRun, FilledMovieHidesTheDesktop) {
  writeSettings({"1", "FF0000", narrow(demoMoviePath()), "ENGMUI"});
  ProgramRun run(L"/s", options());
  ASSERT_NE(waitSaverShown(run), nullptr);
  Screen screen;
  ASSERT_TRUE(waitFor([&] {
    screen = screenshot();
    // Both counts are needed: a bare red fill would satisfy the first alone, and the uncovered
    // desktop the second.
    return screen.count(0xFF0000) > 1000 && screen.countOther({0xFF0000}) > 500;
  })) << "the red background with the movie on it does not show";
  screen = screenshot(artifactDir() + "/saver-filled.png");
  EXPECT_EQ(screen.count(kDesktop), 0) << "the filled saver lets the desktop through";
  endWithKey(run);
}

TEST_F(SaverRun, FirstClickOnlyReleasesTheCaptureSecondEndsTheSaver) {
  writeSettings({"1", "FF0000", narrow(demoMoviePath()), "ENGMUI"});
  ProgramRun run(L"/s", options());
  ASSERT_NE(waitSaverShown(run), nullptr);
  xdotool("mousemove 640 512");
  xdotool("click 1");
  // The wait must run out. The pointer rests meanwhile, and a resting pointer also ends the saver
  // in time, so these 1.5 seconds must stay shorter than that.
  EXPECT_FALSE(run.waitExit(1500).has_value()) << "the first click ended the saver";
  xdotool("click 1");
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value()) << "the second click did not end the saver";
  EXPECT_EQ(*code, 0u);
}

TEST_F(SaverRun, MovingMouseKeepsTheSaverARestingMouseEndsIt) {
  writeSettings({"1", "FF0000", narrow(demoMoviePath()), "ENGMUI"});
  ProgramRun run(L"/s", options());
  ASSERT_NE(waitSaverShown(run), nullptr);
  xdotool("mousemove 300 300");
  xdotool("click 1");  // releases the capture
  // Keep moving for three seconds, never resting in one place. One xdotool run makes all
  // the moves, so that no pause between two programs' starts counts as resting.
  std::string moves;
  // x runs 300, 350, 320, 370 and so on up to 630: steps of +50 and -30, so two moves in a row
  // never share a position. Thirty pauses of 0.1 seconds make the three seconds.
  for (int i = 0; i < 30; ++i)
    moves += "mousemove " + std::to_string(300 + (i % 2) * 40 + i * 10) + " 300 sleep 0.1 ";
  xdotool(moves);
  EXPECT_TRUE(run.running()) << "a moving mouse ended the saver";
  // Now rest over the movie.
  xdotool("mousemove 640 512");
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value()) << "a resting mouse did not end the saver";
  EXPECT_EQ(*code, 0u);
}

TEST_F(SaverRun, KeyPressEndsTheSaver) {
  writeSettings({"1", "0000FF", narrow(demoMoviePath()), "ENGMUI"});
  ProgramRun run(L"/s", options());
  ASSERT_NE(waitSaverShown(run), nullptr);
  endWithKey(run);
}

struct ShortFileCase {
  const char* name;
  // The lines the file does have; the saver looks for more.
  std::vector<std::string> lines;
  const wchar_t* message;
};

class ShortSettings : public SaverRun, public ::testing::WithParamInterface<ShortFileCase> {};

TEST_P(ShortSettings, ShowTheIndexErrorAndStillShowTheSaver) {
  std::string text;
  // Repeats the work of writeSettings, which takes an initializer list and so cannot be given the
  // parameter's vector.
  for (const auto& line : GetParam().lines) text += line + "\r\n";
  writeBytes(profile.file(L"pelomirt.cfg"), bytesOf(text));
  ProgramRun run(L"/s", options());
  HWND box = run.waitMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(messageBoxText(box), GetParam().message);
  EXPECT_EQ(windowText(box), L"Quillane");
  dismissMessageBox(box);
  ASSERT_NE(waitSaverShown(run), nullptr);
  endWithKey(run);
}

// The number in each message is the first line index that is wanted and missing. After a 1 the
// colour at index 1 is needed; after a 0 it is skipped, so the first gap is the movie path at
// index 2. The names become parts of test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Lines, ShortSettings,
    ::testing::Values(ShortFileCase{"empty", {}, L"List index out of bounds (0)"},
                      ShortFileCase{"filledOnly", {"1"}, L"List index out of bounds (1)"},
                      ShortFileCase{"transparentOnly", {"0"}, L"List index out of bounds (2)"},
                      ShortFileCase{"twoLines", {"1", "FF0000"}, L"List index out of bounds (2)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModeCase {
  const char* name;
  const wchar_t* arguments;
};

class NoMode : public SaverRun, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NoMode, EndsAtOnceWithCodeZeroAndNoWindow) {
  ProgramRun run(GetParam().arguments, options());
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  EXPECT_FALSE(testing_support::fileExists(profile.file(L"pelomirt.cfg")))
      << "no mode must not touch the settings";
}

// Switches are case-sensitive and need their slash: /S and a bare s both count as no mode.
INSTANTIATE_TEST_SUITE_P(Arguments, NoMode,
                         ::testing::Values(ModeCase{"none", L""}, ModeCase{"oneChar", L"s"},
                                           ModeCase{"upperS", L"/S"}, ModeCase{"upperC", L"/C"},
                                           ModeCase{"upperP", L"/P"}, ModeCase{"other", L"/x"}),
                         [](const auto& info) { return std::string(info.param.name); });

class BadPreview : public SaverRun, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BadPreview, ShowsTheLastResortBoxAndEndsWithCodeOne) {
  ProgramRun run(GetParam().arguments, options());
  HWND box = run.waitMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(windowText(box), L"Application Error");
  std::wstring text = messageBoxText(box);
  // rfind with position 0 matches only at the start of the text, so this checks a prefix and
  // leaves open the address that follows it.
  EXPECT_EQ(text.rfind(L"Exception EConvertError in module Quillane.scr at ", 0), 0u)
      << narrow(text);
  EXPECT_NE(text.find(L"is not a valid integer value"), std::wstring::npos) << narrow(text);
  // The one window counted is the box itself.
  EXPECT_EQ(run.visibleWindows().size(), 1u) << "a window besides the error box";
  dismissMessageBox(box);
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1u);
  EXPECT_FALSE(testing_support::fileExists(profile.file(L"pelomirt.cfg")));
}

INSTANTIATE_TEST_SUITE_P(Arguments, BadPreview,
                         ::testing::Values(ModeCase{"noHandle", L"/p"},
                                           ModeCase{"notANumber", L"/p abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaverRun, PreviewHandleOfNoWindowEndsAtOnceWithoutWindow) {
  // The text converts to a number, unlike the cases above, so no box is expected: the process has
  // to end without anyone dismissing one.
  ProgramRun run(L"/p 1234567", options());
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value()) << "a preview of no window keeps running";
  EXPECT_NE(*code, 0u);
}

namespace {

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

HWND makeHost() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = hostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillaneTestHost";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassW(&wc);
  // 320 by 240 is the outer size; frame and caption make the client area smaller, so the test
  // measures it instead of assuming it.
  HWND host = CreateWindowExW(0, L"QuillaneTestHost", L"preview host", WS_OVERLAPPEDWINDOW,
                              100, 100, 320, 240, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(host, SW_SHOW);
  return host;
}

HWND childOf(HWND host, DWORD pid) {
  HWND found = nullptr;
  for (HWND w = GetWindow(host, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    // Only direct children are searched. If the process owned several, the last in Z order would
    // be returned; with none the result is null.
    if (owner == pid) found = w;
  }
  return found;
}

}  // namespace

TEST_F(SaverRun, PreviewFillsTheHostAndEndsWithIt) {
  writeSettings({"1", "FF0000", narrow(demoMoviePath()), "ENGMUI"});
  HWND host = makeHost();
  ASSERT_NE(host, nullptr);
  // The handle travels as a decimal number; window handles are valid across processes.
  ProgramRun run(L"/p " + std::to_wstring(reinterpret_cast<INT_PTR>(host)), options());
  HWND child = nullptr;
  ASSERT_TRUE(waitFor([&] { return (child = childOf(host, run.pid())) != nullptr; }))
      << "no saver window inside the host";
  RECT hostClient{}, childRect{};
  GetClientRect(host, &hostClient);
  // The child may exist before it has its final size, hence a second wait. A client rectangle
  // starts at 0, 0, so its right and bottom are width and height, while the window rectangle is in
  // screen coordinates and needs subtracting.
  ASSERT_TRUE(waitFor([&] {
    GetWindowRect(child, &childRect);
    return childRect.right - childRect.left == hostClient.right &&
           childRect.bottom - childRect.top == hostClient.bottom;
  })) << "the preview does not fill the host's client area";
  EXPECT_TRUE(run.visibleWindows().empty()) << "the preview shows a top-level window";
  EXPECT_TRUE(run.running());
  DWORD start = GetTickCount();
  // Destroying a parent destroys its child windows too, even those of another process; the saver
  // must then end by itself.
  DestroyWindow(host);
  auto code = run.waitExit(10000);
  ASSERT_TRUE(code.has_value()) << "the preview outlives its host";
  std::printf("preview ended %lu ms after its host\n", GetTickCount() - start);
  EXPECT_EQ(*code, 0u);
}
