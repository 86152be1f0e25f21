/*
 * Starts the program under test as a process of its own, finds its windows by process id, and runs
 * Linux tools through a shell for input and screen pictures. A ProgramRun holds the process
 * handles from start to destruction, and its window waits poll the window list until a fitting
 * window shows, the process ends or the time is up. The X helpers all go through runUnix, which
 * learns a tool's exit code from a file in a temporary folder. Paths cross between the two systems
 * by adding or cutting Z: and swapping the slashes.
 */
#include "e2e_support.h"

#include <algorithm>
#include <stdexcept>

#include "test_support.h"

namespace e2e {

namespace {

// Copies unit by unit without decoding, so only ASCII text comes through intact.
std::wstring widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// The current environment as a block, with USERPROFILE replaced or removed.
std::vector<wchar_t> environmentWith(const std::optional<std::wstring>& profile) {
  std::vector<wchar_t> block;
  wchar_t* strings = GetEnvironmentStringsW();
  // The block is a row of zero-terminated strings closed by an empty one, so each step skips a
  // string and its terminator.
  for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    // The 12 characters include the equals sign, so a longer name such as USERPROFILE_OLD is kept.
    // Case is ignored, as Windows does for variable names.
    if (_wcsnicmp(entry.c_str(), L"USERPROFILE=", 12) == 0) continue;
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  if (profile) {
    std::wstring entry = L"USERPROFILE=" + *profile;
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  // Each entry already has its own terminator; this second zero marks the end of the whole block.
  block.push_back(L'\0');
  return block;
}

// Passes through EnumWindows as its LPARAM: the pid goes in, the matching handles come out.
struct EnumState {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK collectVisible(HWND window, LPARAM param) {
  auto* state = reinterpret_cast<EnumState*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == state->pid && IsWindowVisible(window)) state->found.push_back(window);
  // TRUE keeps the enumeration going, so it does not stop at the first match.
  return TRUE;
}

// The Linux path of a folder of the test rig, which lies under Z:.
std::string unixPathOf(const std::wstring& windowsFolder) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (windowsFolder.rfind(L"Z:", 0) != 0)
    throw std::runtime_error("the folder is not on Z: (is the test rig running?)");
  // Drops the two characters of the drive: Z:\tmp\a becomes /tmp/a.
  std::string path(windowsFolder.begin() + 2, windowsFolder.end());
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The system's class for dialogs, so another standard dialog of the program would count as a box
// too.
bool isMessageBox(HWND window) { return windowClass(window) == L"#32770"; }

}  // namespace

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring windowsPath(const std::string& unixPath) {
  std::wstring path = L"Z:" + widen(unixPath);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring programPath() { return windowsPath(QUILLANE_SCR_PATH); }
std::wstring demoMoviePath() { return windowsPath(QUILLANE_DEMO_MOVIE); }

ProgramRun::ProgramRun(const std::wstring& arguments, const LaunchOptions& options) {
  std::wstring commandLine = L"\"" + programPath() + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  std::vector<wchar_t> environment = environmentWith(options.profile);
  DWORD error = 0;
  if (!testing_support::startProcess(
          commandLine, info_, environment.data(),
          options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str(), &error))
    throw std::runtime_error("cannot start Quillane.scr (system error " + std::to_string(error) +
                             ")");
}

ProgramRun::~ProgramRun() {
  if (info_.hProcess) {
    // TerminateProcess only begins the end, hence the wait after it. The handles are closed last
    // because both calls need them.
    if (running()) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
}

// A zero timeout asks without blocking; a process handle is signalled once the process has ended.
bool ProgramRun::running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> ProgramRun::waitExit(DWORD ms) {
  if (WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::vector<HWND> ProgramRun::visibleWindows() const {
  EnumState state{pid(), {}};
  EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

HWND ProgramRun::waitMessageBox(DWORD ms) const {
  // The lambda sets this by reference. Its wait also stops when the process ends, so null means
  // either that the time ran out or that the program went without a box.
  HWND box = nullptr;
  testing_support::waitFor(
      [&] {
        for (HWND w : visibleWindows())
          if (isMessageBox(w)) return (box = w) != nullptr;
        return !running();
      },
      std::chrono::milliseconds(ms));
  return box;
}

HWND ProgramRun::waitMainWindow(DWORD ms) const {
  HWND main = nullptr;
  testing_support::waitFor(
      [&] {
        // A message box on its own does not end this wait; it goes on until another window shows
        // or the process ends.
        for (HWND w : visibleWindows())
          if (!isMessageBox(w)) return (main = w) != nullptr;
        return !running();
      },
      std::chrono::milliseconds(ms));
  return main;
}

std::wstring windowText(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

std::wstring windowClass(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

std::wstring messageBoxText(HWND box) {
  wchar_t buffer[2048] = {};
  GetDlgItemTextW(box, 0xFFFF, buffer, 2048);
  return buffer;
}

// Posted, not sent, so the call returns at once and the box may still be on screen for a moment
// afterwards.
void dismissMessageBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

bool hasErrorIcon(HWND box) {
  // The icon is a static control of SS_ICON style next to the text; the error icon is the
  // system's hand icon.
  HWND icon = GetDlgItem(box, 0x0014);
  if (!icon) return false;
  HICON shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
  // Compares handles, not pictures, and so relies on the shared system icon having the same handle
  // in both processes.
  return shown != nullptr && shown == LoadIconW(nullptr, IDI_HAND);
}

// Wine starts Linux programs but gives no handle to wait on, so the program runs under a
// shell that leaves its exit code in a file, and that file is awaited.
int runUnix(const std::string& program, const std::string& arguments, DWORD ms) {
  // The whole command stands between double quotes for sh -c, so a quote inside it would end it
  // early.
  if (program.find('"') != std::string::npos || arguments.find('"') != std::string::npos)
    throw std::invalid_argument("double quotes cannot pass to a Linux program");
  testing_support::TempDir dir;
  const std::string marker = unixPathOf(dir.path()) + "/exit";
  // The code is written to exit.part and then renamed, so the awaited file appears only with its
  // content complete.
  std::wstring commandLine = L"Z:\\bin\\sh -c \"" + widen(program + " " + arguments) +
                             L"; echo $? > " + widen(marker) + L".part; mv " + widen(marker) +
                             L".part " + widen(marker) + L"\"";
  PROCESS_INFORMATION info{};
  DWORD error = 0;
  if (!testing_support::startProcess(commandLine, info, nullptr, nullptr, &error))
    throw std::runtime_error("cannot start " + program + " (system error " +
                             std::to_string(error) + ")");
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  const std::wstring markerPath = windowsPath(marker);
  if (!testing_support::waitFor([&] { return testing_support::fileExists(markerPath); },
                                std::chrono::milliseconds(ms)))
    throw std::runtime_error(program + " did not end");
  auto bytes = testing_support::readBytes(markerPath);
  // atoi stops at the newline that echo adds. It would also read an empty file as 0, a false
  // success, which the rename prevents.
  return std::atoi(std::string(bytes.begin(), bytes.end()).c_str());
}

void xdotool(const std::string& arguments) {
  if (runUnix("/usr/bin/xdotool", arguments) != 0)
    throw std::runtime_error("xdotool " + arguments + " failed");
}

std::uint32_t Screen::pixel(int x, int y) const {
  // Rows follow each other without padding: at width 800, pixel (2, 1) starts at byte (800 + 2) *
  // 3 = 2406. The caller keeps x and y inside the picture.
  const std::uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// The result counts samples, not pixels: 800 by 600 at step 4 gives at most 200 * 150 = 30000. The
// step must be above zero for the loops to end.
int Screen::count(std::uint32_t colour, int step) const {
  int n = 0;
  for (int y = 0; y < height; y += step)
    for (int x = 0; x < width; x += step) n += pixel(x, y) == colour;
  return n;
}

int Screen::countOther(const std::vector<std::uint32_t>& colours, int step) const {
  int n = 0;
  for (int y = 0; y < height; y += step)
    for (int x = 0; x < width; x += step)
      n += std::find(colours.begin(), colours.end(), pixel(x, y)) == colours.end();
  return n;
}

std::string artifactDir() {
  auto dir = testing_support::getEnv(L"QUILLANE_ARTIFACTS");
  if (!dir) return "/tmp";
  return std::string(dir->begin(), dir->end());
}

Screen screenshot(const std::string& keepAs) {
  testing_support::TempDir dir;
  std::string raw = unixPathOf(dir.path()) + "/screen.rgb";
  if (runUnix("/usr/bin/import", "-window root -depth 8 rgb:" + raw) != 0)
    throw std::runtime_error("import failed");
  // Raw rgb data has no header, so convert must be told the size. Its exit code is ignored: a
  // failed conversion does not fail the screenshot.
  if (!keepAs.empty()) runUnix("/usr/bin/convert", "-size " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN)) + " -depth 8 rgb:" + raw + " " + keepAs);
  Screen screen;
  screen.width = GetSystemMetrics(SM_CXSCREEN);
  screen.height = GetSystemMetrics(SM_CYSCREEN);
  screen.rgb = testing_support::readBytes(windowsPath(raw));
  // The size comes from Windows and the bytes from the X server. This check catches a mismatch,
  // which would shift rows or make pixel read past the end.
  if (screen.rgb.size() != static_cast<size_t>(screen.width) * screen.height * 3)
    throw std::runtime_error("the screenshot has an unexpected size");
  return screen;
}

void setDesktopColour(const std::string& colour) {
  // The single quotes keep the shell from taking a colour such as #00FF00 for a comment.
  if (runUnix("/usr/bin/xsetroot", "-solid '" + colour + "'") != 0)
    throw std::runtime_error("xsetroot failed");
}

}  // namespace e2e
