// The configuration dialog as a user meets it: the real quillane.scr /c, a movie picked
// through the system's open dialog, the language switched through the label's menu, OK.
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

// A control's text as the control itself reports it. An edit box keeps its text to itself,
// so reading the window's caption from another process gives nothing for it.
std::wstring controlText(HWND window) {
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  return buffer;
}

// A child window of `parent` (at any depth) whose text is `text`.
HWND findChild(HWND parent, const std::wstring& text) {
  struct Search {
    std::wstring text;
    HWND found = nullptr;
  } search{text};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (controlText(w) == s->text) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void clickAt(int x, int y) {
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  xdotool("click 1");
}

void clickWindow(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

HWND waitWindowTitled(ProgramRun& run, const std::wstring& title) {
  HWND found = nullptr;
  waitFor([&] {
    for (HWND w : run.visibleWindows())
      if (windowText(w) == title) return (found = w) != nullptr;
    return false;
  });
  return found;
}

// The system's open dialog of the process: the visible dialog that is not the config form.
HWND waitOpenDialog(ProgramRun& run, HWND config) {
  HWND found = nullptr;
  waitFor([&] {
    for (HWND w : run.visibleWindows())
      if (w != config && windowClass(w) == L"#32770") return (found = w) != nullptr;
    return false;
  });
  return found;
}

}  // namespace

TEST(ConfigDialog, PickAMovieSwitchToRussianAndSave) {
  TempDir profile;
  TempDir movies;
  const std::wstring movie = movies.file(L"loop.swf");
  writeBytes(movie, readBytes(demoMoviePath()));

  ProgramRun run(L"/c", LaunchOptions{profile.path(), L""});
  HWND dialog = waitWindowTitled(run, L"Quillane ScreenSaver Config");
  ASSERT_NE(dialog, nullptr) << "the dialog did not open";
  // First start: the file appears with the defaults.
  EXPECT_TRUE(waitFor([&] { return testing_support::fileExists(profile.file(L"pelomirt.cfg")); }));
  SetForegroundWindow(dialog);
  screenshot(artifactDir() + "/config-english.png");

  HWND browse = findChild(dialog, L"...");
  ASSERT_NE(browse, nullptr);
  clickWindow(browse);
  HWND open = waitOpenDialog(run, dialog);
  ASSERT_NE(open, nullptr) << "no open dialog";
  Sleep(500);  // the dialog fills its folder view before it takes typing
  xdotool("type --delay 20 '" + narrow(movie) + "'");
  xdotool("key Return");
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(open) || !IsWindow(open); }))
      << "the open dialog did not close";

  // The path field shows the chosen file.
  ASSERT_TRUE(waitFor([&] { return findChild(dialog, movie) != nullptr; }))
      << "the path field does not show the movie";

  // The language menu opens from the label; its second item is Russian.
  HWND label = findChild(dialog, L"Язык интерфейса\rInteface Language");
  RECT labelRect{};
  if (label) {
    GetWindowRect(label, &labelRect);
  } else {
    // A label without a window of its own: it sits at 221,151 in the client area.
    POINT p{221 + 70, 151 + 14};
    ClientToScreen(dialog, &p);
    labelRect = RECT{p.x - 1, p.y - 1, p.x + 1, p.y + 1};
  }
  clickAt((labelRect.left + labelRect.right) / 2, (labelRect.top + labelRect.bottom) / 2);
  Sleep(300);
  xdotool("key Down Down Return");
  ASSERT_TRUE(waitFor([&] { return findChild(dialog, L"Отмена") != nullptr; }))
      << "the dialog did not switch to Russian";
  EXPECT_NE(findChild(dialog, L"Проверить"), nullptr);
  EXPECT_NE(findChild(dialog, L"OK"), nullptr) << "OK keeps its caption";
  screenshot(artifactDir() + "/config-russian.png");

  clickWindow(findChild(dialog, L"OK"));
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value()) << "OK did not end the program";
  EXPECT_EQ(*code, 0u);

  // The path is plain ASCII, so the file stays in the ANSI code page.
  const std::string expected = "0\r\nc1c1c1\r\n" + narrow(movie) + "\r\nRUMUI\r\n";
  EXPECT_EQ(readBytes(profile.file(L"pelomirt.cfg")), bytesOf(expected));
}
