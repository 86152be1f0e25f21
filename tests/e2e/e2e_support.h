// Drives the real program from outside: starts Quillane.scr with a chosen profile, finds
// its windows and message boxes, and acts through the X server as a user would.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// An ASCII wide text as a narrow one (paths and texts that the tests made themselves).
std::string narrow(const std::wstring& text);

// Windows path of a Linux path (Wine maps / to Z:).
std::wstring windowsPath(const std::string& unixPath);

// The program under test and the demo movie, as Windows paths.
std::wstring programPath();
std::wstring demoMoviePath();

struct LaunchOptions {
  // USERPROFILE for the program; nullopt leaves it unset.
  std::optional<std::wstring> profile;
  // Current folder of the program; empty keeps the test's own.
  std::wstring currentDirectory;
};

// One run of Quillane.scr. The destructor ends a run that is still going.
class ProgramRun {
 public:
  ProgramRun(const std::wstring& arguments, const LaunchOptions& options);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  DWORD pid() const { return info_.dwProcessId; }
  bool running() const;
  // Waits for the end; the exit code, or nullopt when it is still running after `ms`.
  std::optional<DWORD> waitExit(DWORD ms = 20000);
  // Visible top-level windows of the process.
  std::vector<HWND> visibleWindows() const;
  // The first visible message box (dialog class) of the process within `ms`, or null.
  HWND waitMessageBox(DWORD ms = 20000) const;
  // The first visible window of the process that is not a message box, or null.
  HWND waitMainWindow(DWORD ms = 20000) const;

 private:
  PROCESS_INFORMATION info_{};
};

std::wstring windowText(HWND window);
std::wstring windowClass(HWND window);
// The text of a system message box (its static text control).
std::wstring messageBoxText(HWND box);
// Presses the box's OK button.
void dismissMessageBox(HWND box);
bool hasErrorIcon(HWND box);

// Runs a Linux program (a path under /usr/bin) with arguments (through a shell: no double
// quotes) and waits for it; its exit code.
int runUnix(const std::string& program, const std::string& arguments, DWORD ms = 30000);
void xdotool(const std::string& arguments);

// A picture of the whole X screen as the user sees it.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
  std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB
  // How many pixels (sampled every `step` pixels each way) have exactly this colour.
  int count(std::uint32_t colour, int step = 4) const;
  // How many sampled pixels have a colour other than all of `colours`.
  int countOther(const std::vector<std::uint32_t>& colours, int step = 4) const;
};
// Takes the picture; also keeps it as PNG at `keepAs` (a Linux path) when that is not empty.
Screen screenshot(const std::string& keepAs = "");

// Sets the colour of the X root window, which shows wherever no window covers it.
void setDesktopColour(const std::string& colour);

// Folder (Linux path) where tests leave pictures for people to look at.
std::string artifactDir();

}  // namespace e2e
