// The configuration dialog as a user meets it: the real program file with /c, a movie picked
// through the system's open dialog, the language switched through the label's menu, OK; the
// same dialog from the keyboard alone; and at a screen of 144 pixels per inch.
#include <gtest/gtest.h>

#include <functional>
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
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                      5000, &copied);
  return buffer;
}

// The first child window of `parent` (at any depth) that `wanted` accepts.
HWND findChildWhere(HWND parent, const std::function<bool(HWND)>& wanted) {
  struct Search {
    const std::function<bool(HWND)>& wanted;
    HWND found = nullptr;
  } search{wanted};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (!s->wanted(w)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A child window of `parent` (at any depth) whose text is `text`.
HWND findChild(HWND parent, const std::wstring& text) {
  return findChildWhere(parent, [&](HWND w) { return controlText(w) == text; });
}

// A visible child window of `parent` (at any depth) of the window class `className`.
HWND findVisibleChildOfClass(HWND parent, const std::wstring& className) {
  return findChildWhere(parent, [&](HWND w) { return IsWindowVisible(w) && windowClass(w) == className; });
}

// The window that has the keyboard focus in the thread of `window`, which may belong to
// another process.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// The popup menu the process shows, if any: menus are top-level windows of class #32768.
bool popupMenuShown(const ProgramRun& run) {
  for (HWND w : run.visibleWindows())
    if (windowClass(w) == L"#32768") return true;
  return false;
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

// The caret of an edit box of another process: start and end of its selection.
std::pair<int, int> selectionOf(HWND edit) {
  DWORD_PTR packed = 0;
  SendMessageTimeoutW(edit, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &packed);
  return {LOWORD(packed), HIWORD(packed)};
}

// Sets the screen's pixel density of the Wine prefix for the programs started while the
// object lives, then puts the old setting back.
class ScreenDensity {
 public:
  explicit ScreenDensity(DWORD pixelsPerInch) {
    DWORD size = sizeof old_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &old_, &size) ==
           ERROR_SUCCESS;
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &pixelsPerInch,
                           sizeof pixelsPerInch) == ERROR_SUCCESS;
  }
  ~ScreenDensity() {
    if (had_)
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &old_, sizeof old_);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
  }
  bool set() const { return set_; }

 private:
  static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
  static constexpr wchar_t kValue[] = L"LogPixels";
  DWORD old_ = 0;
  bool had_ = false;
  bool set_ = false;
};

std::string manifestOf(const std::wstring& program) {
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return "";
  std::string text;
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    if (bytes) text.assign(bytes, SizeofResource(module, resource));
  }
  FreeLibrary(module);
  return text;
}

}  // namespace

TEST(ProgramFile, CarriesTheManifestOfAWindowsProgramOfToday) {
  const std::string manifest = manifestOf(programPath());
  ASSERT_FALSE(manifest.empty()) << "the program file has no manifest";
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        ">PerMonitorV2, System</dpiAwareness>", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST(ConfigDialog, KeyboardAloneChoosesFilledTypesACodeAndSaves) {
  TempDir profile;
  ProgramRun run(L"/c", LaunchOptions{profile.path(), L""});
  HWND dialog = waitWindowTitled(run, L"Quillane ScreenSaver Config");
  ASSERT_NE(dialog, nullptr) << "the dialog did not open";
  ASSERT_TRUE(waitFor([&] { return testing_support::fileExists(profile.file(L"pelomirt.cfg")); }));
  SetForegroundWindow(dialog);
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == dialog; }));
  // The X server sends keys to its own focus window, which no window manager moves here.
  xdotool("search --name 'Quillane ScreenSaver Config' windowfocus --sync");
  // The focus starts on the selected type, "Transparent"; Down selects "Filled", which
  // enables the colour controls; Tab goes to Set Color, then into the colour field.
  xdotool("key Down");
  HWND setColor = nullptr;
  ASSERT_TRUE(waitFor([&] {
    setColor = findChild(dialog, L"Set Color");
    return setColor && IsWindowEnabled(setColor);
  })) << "Down did not choose Filled";
  xdotool("key Tab Tab");
  xdotool("type --delay 40 1a2b3c");
  HWND field = nullptr;
  ASSERT_TRUE(waitFor([&] { return (field = findChild(dialog, L"1a2b3c")) != nullptr; }))
      << "the colour field does not read 1a2b3c";
  EXPECT_EQ(selectionOf(field), std::make_pair(6, 6)) << "the caret is not at the end";
  xdotool("key BackSpace");
  xdotool("type --delay 40 d");
  ASSERT_TRUE(waitFor([&] { return findChild(dialog, L"1a2b3d") != nullptr; }));
  // Tab on to Test, then OK; the focus rectangle shows where the focus is.
  xdotool("key Tab Tab");
  HWND ok = findChild(dialog, L"OK");
  ASSERT_TRUE(waitFor([&] { return ok && focusOf(dialog) == ok; })) << "Tab Tab did not reach OK";
  screenshot(artifactDir() + "/config-keyboard-focus.png");
  xdotool("key space");
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value()) << "Space on OK did not end the program";
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(readBytes(profile.file(L"pelomirt.cfg")), bytesOf("1\r\n1a2b3d\r\n\r\nENGMUI\r\n"));
}

TEST(ConfigDialog, AtA144DpiScreenTheDialogIsLaidOutOneAndAHalfTimesAsLarge) {
  TempDir profile;
  ScreenDensity density(144);
  ASSERT_TRUE(density.set());
  ProgramRun run(L"/c", LaunchOptions{profile.path(), L""});
  HWND dialog = waitWindowTitled(run, L"Quillane ScreenSaver Config");
  ASSERT_NE(dialog, nullptr) << "the dialog did not open";
  RECT client{};
  ASSERT_TRUE(waitFor([&] {
    GetClientRect(dialog, &client);
    return client.right == 578 && client.bottom == 282;
  })) << "client area "
      << client.right << " x " << client.bottom;
  HWND ok = findChild(dialog, L"OK");
  ASSERT_NE(ok, nullptr);
  RECT button{};
  GetWindowRect(ok, &button);
  EXPECT_EQ(button.right - button.left, 86);  // 57 x 1.5, rounded
  EXPECT_EQ(button.bottom - button.top, 38);  // 25 x 1.5, rounded
  SetForegroundWindow(dialog);
  screenshot(artifactDir() + "/config-144dpi.png");
  clickWindow(findChild(dialog, L"Cancel"));
  auto code = run.waitExit();
  ASSERT_TRUE(code.has_value()) << "Cancel did not end the program";
  EXPECT_EQ(*code, 0u);
}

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
  // The dialog fills its folder view before it takes typing.
  ASSERT_TRUE(waitFor([&] { return findVisibleChildOfClass(open, L"SysListView32") != nullptr; }))
      << "the open dialog shows no folder view";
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
  ASSERT_TRUE(waitFor([&] { return popupMenuShown(run); })) << "the language menu did not open";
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
