/*
 * Answers the modal windows of a test's thread from a second thread, and reads window state
 * through Win32. A modal window holds the test thread in its own loop, so the watcher polls about
 * every 20 ms, collects the visible dialogs and menus, and deals with each handle once. Results
 * are recorded before the answer is posted, so they are there when the modal call returns. The
 * mutex guards the list of boxes and the set of handled windows; the counters and the stop flag
 * are atomic. A watcher has to be created on the thread it watches, before the first modal window
 * opens.
 */
#include "dialog_test_support.h"

#include <cstdint>

namespace testing_support {
namespace {

struct Scan {
  std::vector<HWND> windows;
};

// Only collects; watch() acts after the enumeration. A window that is still hidden is passed over
// without being marked as handled, so a later pass picks it up once it shows.
BOOL CALLBACK CollectModal(HWND window, LPARAM data) {
  if (!IsWindowVisible(window)) return TRUE;
  const std::wstring cls = windowClass(window);
  if (cls == L"#32770" || cls == L"#32768")
    reinterpret_cast<Scan*>(data)->windows.push_back(window);
  return TRUE;
}

bool isMessageBox(HWND window) { return GetDlgItem(window, 0xFFFF) != nullptr; }

}  // namespace

std::wstring windowText(HWND window) {
  // The reported length leaves out the terminator, hence one more character in the buffer. The
  // final resize drops it again and yields an empty string when nothing was copied.
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

std::wstring windowClass(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

bool isChecked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void pressKey(HWND window, UINT key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  // Bits 30 and 31 mark a key that was down and is now released; the low 1 is the repeat count.
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

std::vector<MenuEntry> menuEntries(HWND menuWindow) {
  std::vector<MenuEntry> entries;
  auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
  if (!menu) return entries;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    entries.push_back(MenuEntry{text, (state & MF_CHECKED) != 0});
  }
  return entries;
}

ModalWatcher::ModalWatcher(Handler onDialog, Handler onMenu)
    : thread_(GetCurrentThreadId()),
      onDialog_(std::move(onDialog)),
      onMenu_(std::move(onMenu)),
      watcher_([this] { watch(); }) {}

ModalWatcher::~ModalWatcher() {
  stop_ = true;
  // Waits for the pass in progress, including a handler that is still running.
  watcher_.join();
}

std::vector<SeenBox> ModalWatcher::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void ModalWatcher::watch() {
  while (!stop_) {
    Scan scan;
    EnumThreadWindows(thread_, CollectModal, reinterpret_cast<LPARAM>(&scan));
    for (HWND window : scan.windows) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Marked before it is answered: a window still closing at the next pass must not get a
        // second answer. The lock ends with this block, so handlers run without it.
        if (!handled_.insert(window).second) continue;
      }
      if (windowClass(window) == L"#32768") {
        ++menus_;
        // The menu fills in its items as it opens; give it that moment.
        for (int i = 0; i < 100 && !SendMessageW(window, MN_GETHMENU, 0, 0); ++i) Sleep(10);
        if (onMenu_)
          onMenu_(window);
        else
          pressKey(window, VK_ESCAPE);
        continue;
      }
      // A message box has its text control at once; a common dialog never has one.
      bool box = false;
      // Up to 20 tries of 10 ms; a dialog without the text control after about 200 ms counts as a
      // common dialog.
      for (int i = 0; i < 20 && !(box = isMessageBox(window)); ++i) Sleep(10);
      if (box) {
        wchar_t text[4096] = {};
        GetDlgItemTextW(window, 0xFFFF, text, 4096);
        SeenBox seen{windowText(window), text, false, 0};
        EnumChildWindows(
            window,
            [](HWND child, LPARAM data) -> BOOL {
              if (_wcsicmp(windowClass(child).c_str(), L"Static") == 0 &&
                  (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                auto shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
                // System icons are shared, so loading the error icon again gives the same handle
                // and comparing handles is enough.
                if (shown && shown == LoadIconW(nullptr, IDI_ERROR))
                  reinterpret_cast<SeenBox*>(data)->errorIcon = true;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&seen));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Stored before OK is posted, so boxes() already holds this one when the message box
          // returns to the test.
          boxes_.push_back(seen);
        }
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        continue;
      }
      ++dialogs_;
      if (onDialog_)
        onDialog_(window);
      else
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    Sleep(20);
  }
}

std::vector<std::uint8_t> tinyMovie() {
  return {0x46, 0x57, 0x53, 0x06, 0x1D, 0x00, 0x00, 0x00, 0x68, 0x00, 0x0F, 0xA0, 0x00, 0x03, 0xE8,
          0x00, 0x00, 0x0C, 0x01, 0x00, 0x43, 0x02, 0xFF, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00};
}

}  // namespace testing_support
