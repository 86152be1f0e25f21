/*
 * Lets a test thread own real windows and still finish: dialogs get answered, loops get a time
 * limit and keys arrive as posted messages. BoxWatcher polls from its own thread and shares its
 * results with the test under mutex_. The rest works through thread timers and the message queue,
 * so CallFromLoop, RunApplicationWithin and the key helpers belong on the thread that owns the
 * windows. CallFromLoop only arms a timer, so its action waits until that thread dispatches
 * messages.
 */
#include "window_test_support.h"

#include <cstring>
#include <functional>
#include <memory>

#include "forms/application.h"

namespace testing_support {
namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  int n = GetWindowTextLengthW(window);
  // One extra character for the terminator that GetWindowTextW writes; the resize below then cuts
  // the text to what was really copied.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(window, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  return text;
}

struct ChildScan {
  bool errorIcon = false;
  int buttons = 0;
};

BOOL CALLBACK ScanChild(HWND child, LPARAM data) {
  auto* scan = reinterpret_cast<ChildScan*>(data);
  std::wstring cls = ClassOf(child);
  if (_wcsicmp(cls.c_str(), L"Button") == 0 && IsWindowVisible(child)) ++scan->buttons;
  if (_wcsicmp(cls.c_str(), L"Static") == 0 &&
      (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    HICON shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    // LoadIconW hands out a shared handle for a system icon, so comparing handles is enough to
    // recognise it.
    if (shown && shown == LoadIconW(nullptr, IDI_ERROR)) scan->errorIcon = true;
  }
  return TRUE;
}

struct BoxScan {
  std::vector<HWND> boxes;
};

BOOL CALLBACK ScanThreadWindow(HWND window, LPARAM data) {
  // #32770 is the system's window class for dialogs, message boxes included.
  if (ClassOf(window) == L"#32770" && IsWindowVisible(window))
    reinterpret_cast<BoxScan*>(data)->boxes.push_back(window);
  return TRUE;
}

}  // namespace

// The thread id is taken here, on the constructing thread, not inside watch(). watcher_ is the
// last member declared, so the mutex, flag and containers exist before watch() starts using them.
BoxWatcher::BoxWatcher() : thread_(GetCurrentThreadId()), watcher_([this] { watch(); }) {}

BoxWatcher::~BoxWatcher() {
  // Must come before the join, which would otherwise wait forever on the loop in watch().
  stop_ = true;
  watcher_.join();
}

void BoxWatcher::watch() {
  while (!stop_) {
    BoxScan scan;
    EnumThreadWindows(thread_, ScanThreadWindow, reinterpret_cast<LPARAM>(&scan));
    for (HWND box : scan.boxes) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A box is still listed until its thread handles the posted OK, so without this check a
        // later pass would record it twice.
        if (answered_.count(box)) continue;
      }
      // The text control appears with the box; wait until it has been filled in.
      std::wstring text;
      wchar_t buffer[4096] = {};
      // At most 100 tries of 10 ms, about a second, so a dialog without this control cannot hold
      // up the watcher.
      for (int i = 0; i < 100 && !stop_; ++i) {
        if (GetDlgItemTextW(box, 0xFFFF, buffer, 4096) > 0 || GetDlgItem(box, 0xFFFF)) break;
        Sleep(10);
      }
      GetDlgItemTextW(box, 0xFFFF, buffer, 4096);
      ChildScan children;
      EnumChildWindows(box, ScanChild, reinterpret_cast<LPARAM>(&children));
      SeenBox seen{TextOf(box), buffer, children.errorIcon, children.buttons};
      {
        // Recorded before OK is posted, so code that continues once that OK closes the box already
        // finds it in boxes() and count().
        std::lock_guard<std::mutex> lock(mutex_);
        answered_.insert(box);
        boxes_.push_back(seen);
      }
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    Sleep(20);
  }
}

std::vector<SeenBox> BoxWatcher::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

size_t BoxWatcher::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_.size();
}

namespace {

std::function<void()>* pendingAction = nullptr;
bool watchdogFired = false;

void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  std::unique_ptr<std::function<void()>> action(pendingAction);
  // Cleared before the call, so the action may itself use CallFromLoop without its new action
  // being lost.
  pendingAction = nullptr;
  if (action) (*action)();
}

void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  watchdogFired = true;
  PostQuitMessage(0);
}

}  // namespace

void CallFromLoop(std::function<void()> action) {
  // An action that has not run yet is dropped. Its timer still fires; whichever timer comes first
  // takes the new action, and the other finds null.
  delete pendingAction;
  pendingAction = new std::function<void()>(std::move(action));
  SetTimer(nullptr, 0, 1, RunPendingAction);
}

bool RunApplicationWithin(std::chrono::milliseconds limit) {
  watchdogFired = false;
  UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(limit.count()), Watchdog);
  vcl::Application->Run();
  // If the loop ended by itself, a timer left alive would later post a quit into some other loop.
  KillTimer(nullptr, timer);
  return !watchdogFired;
}

namespace {

// Sets Shift in this thread's keyboard state for the object's lifetime.
class HeldShift {
 public:
  explicit HeldShift(bool held) : held_(held) {
    if (!held_) return;
    GetKeyboardState(saved_);
    BYTE state[256];
    memcpy(state, saved_, sizeof state);
    // The high bit, 0x80, marks a key as down; the other keys keep their saved state.
    state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    SetKeyboardState(state);
  }
  ~HeldShift() {
    if (held_) SetKeyboardState(saved_);
  }

 private:
  bool held_;
  BYTE saved_[256] = {};
};

// Down and up, as the keyboard posts them; the loop's TranslateMessage makes the character.
void postPress(HWND window, UINT key) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  PostMessageW(window, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  // Bits 30 and 31 say that the key was down and is being released. With scan code 0x1E the pair
  // is 0x001E0001 and 0xC01E0001.
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u | (scan << 16)));
}

void runQueue() {
  // Twice: a handler may post more for the same press.
  vcl::Application->ProcessMessages();
  vcl::Application->ProcessMessages();
}

}  // namespace

void pressKey(UINT key, bool shift) {
  // Has to outlive runQueue(), because TranslateMessage reads the Shift state while the queue is
  // handled.
  HeldShift held(shift);
  postPress(GetFocus(), key);
  runQueue();
}

void typeText(const std::wstring& text) {
  for (wchar_t c : text) {
    // The low byte is the key and bit 0x100 means Shift: on a US layout 'A' gives 0x141, so key
    // 0x41 with Shift. Characters the layout cannot type give -1 and are skipped.
    const SHORT scan = VkKeyScanW(c);
    if (scan == -1) continue;
    HeldShift held((scan & 0x100) != 0);
    postPress(GetFocus(), static_cast<UINT>(scan & 0xFF));
    runQueue();
  }
}

bool QuitPending() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace testing_support
