// Helpers for tests that drive the configuration dialog in this process: a watcher that answers
// the modal windows the dialog opens (message boxes, common dialogs, pop-up menus) from a
// second thread, and readers of window state through Win32.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "window_test_support.h"

namespace testing_support {

// Watches the calling thread's top-level windows from a second thread. Every message box is
// read and answered with OK. Every other dialog (class "#32770") and every pop-up menu (class
// "#32768") goes to the matching handler, on the watcher's thread, once per window; a window
// without a handler is dismissed (Escape for a menu, Cancel for a dialog).
class ModalWatcher {
 public:
  using Handler = std::function<void(HWND window)>;
  explicit ModalWatcher(Handler onDialog = nullptr, Handler onMenu = nullptr);
  ~ModalWatcher();
  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;

  std::vector<SeenBox> boxes() const;
  int dialogsSeen() const { return dialogs_; }
  int menusSeen() const { return menus_; }

 private:
  void watch();

  DWORD thread_;
  Handler onDialog_, onMenu_;
  std::atomic<bool> stop_{false};
  std::atomic<int> dialogs_{0}, menus_{0};
  mutable std::mutex mutex_;
  std::vector<SeenBox> boxes_;
  std::set<HWND> handled_;
  std::thread watcher_;
};

std::wstring windowText(HWND window);
std::wstring windowClass(HWND window);
bool isChecked(HWND button);
// Sends keys to a pop-up menu window as its own loop expects them.
void pressKey(HWND window, UINT key);

// The items of a shown pop-up menu: text and check mark.
struct MenuEntry {
  std::wstring text;
  bool checked = false;
};
std::vector<MenuEntry> menuEntries(HWND menuWindow);

// A minimal valid movie: one frame on a red background.
std::vector<std::uint8_t> tinyMovie();

}  // namespace testing_support
