// Helpers for tests that drive windows in this process: they answer the message boxes that the
// code under test raises, and keep a message loop from running forever.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// What a message box showed.
struct SeenBox {
  std::wstring title;
  std::wstring text;
  bool errorIcon = false;
  int buttons = 0;
};

// Watches one thread's windows from a second thread; every message box that appears there is
// read and then answered with OK.
class BoxWatcher {
 public:
  // Watches the calling thread.
  BoxWatcher();
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  std::vector<SeenBox> boxes() const;
  size_t count() const;

 private:
  void watch();

  DWORD thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<SeenBox> boxes_;
  std::set<HWND> answered_;
  std::thread watcher_;
};

// Runs the application's loop; a watchdog ends it after `limit`. Returns true when the loop
// ended by itself before the watchdog.
bool RunApplicationWithin(std::chrono::milliseconds limit = std::chrono::seconds(20));

// Calls `action` from inside the message loop of this thread, once, as soon as the loop runs.
void CallFromLoop(std::function<void()> action);

// Whether a quit request waits in this thread's queue (it is left there).
bool QuitPending();

// A key press as the keyboard gives it to the window that has the focus: key down and key
// up, with Shift held when asked. The application's loop then handles what waits in the
// queue (its TranslateMessage makes the character), so its keyboard step sees the press as
// it would see the user's.
void pressKey(UINT key, bool shift = false);
// Types each character of `text` into the window that has the focus, through the loop.
void typeText(const std::wstring& text);

}  // namespace testing_support
