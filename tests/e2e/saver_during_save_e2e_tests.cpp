// The saver started while the dialog in another process saves the settings over and over: each
// start shows the saver with the old or the new settings, never an error box, and the dialog's
// saves do not fail for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e_support.h"
#include "saving_process.h"
#include "test_support.h"

using namespace e2e;
using testing_support::bytesOf;
using testing_support::TempDir;
using testing_support::waitFor;
using testing_support::writeBytes;

namespace {

// In the form Screen::pixel returns, and equal to the colours written in the two settings texts
// below.
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

std::string SettingsText(const char* colour, const char* language) {
  return std::string("1\r\n") + colour + "\r\n" + narrow(demoMoviePath()) + "\r\n" + language +
         "\r\n";
}

}  // namespace

TEST(SaverDuringSave, EachStartShowsOneWholeSetAndNoBox) {
  TempDir profile;
  const std::wstring path = profile.file(L"pelomirt.cfg");
  writeBytes(profile.file(L"red.cfg"), bytesOf(SettingsText("FF0000", "ENGMUI")));
  // The extra last line makes this set five bytes longer than the red one, so the sets differ in
  // length too.
  writeBytes(profile.file(L"blue.cfg"), bytesOf(SettingsText("0000FF", "RUMUI") + "kept\r\n"));
  // The settings file must be there before the first start; it begins as the red set.
  writeBytes(path, bytesOf(SettingsText("FF0000", "ENGMUI")));
  GetDesktopWindow();
  xdotool("mousemove 5 5");

  testing_support::SavingProcess dialog(windowsPath(QUILLANE_SAVE_LOOP_PATH), path,
                                        profile.file(L"red.cfg"), profile.file(L"blue.cfg"));
  ASSERT_TRUE(dialog.started());
  int starts = 0, red = 0, blue = 0;
  // Also stops when the saving process ends, which leaves starts below 8 for the check after the
  // loop.
  for (; starts < 8 && dialog.running(); ++starts) {
    ProgramRun run(L"/s", LaunchOptions{profile.path(), L""});
    HWND shown = nullptr;
    std::wstring box;
    // Ends on a box, on a window as wide as the screen, or on the program's exit; narrower windows
    // are passed over.
    waitFor([&] {
      for (HWND w : run.visibleWindows()) {
        if (windowClass(w) == L"#32770") {
          // The text is read before the box is dismissed, while its control still exists.
          box = messageBoxText(w);
          dismissMessageBox(w);
          return true;
        }
        RECT r{};
        GetWindowRect(w, &r);
        if (r.right - r.left == GetSystemMetrics(SM_CXSCREEN)) return (shown = w) != nullptr;
      }
      return !run.running();
    });
    EXPECT_EQ(box, L"") << "start " << starts << " showed a box";
    ASSERT_NE(shown, nullptr) << "start " << starts << " showed no saver";
    // The background fills the screen around the movie in the colour the start read.
    Screen screen;
    // Takes new pictures until one colour dominates. count samples every fourth pixel each way, so
    // 1000 samples stand for about 16000 pixels.
    waitFor([&] {
      screen = screenshot();
      return screen.count(kRed) > 1000 || screen.count(kBlue) > 1000;
    });
    // Counted again on the last picture, since the wait may have run out with neither colour
    // found.
    const bool isRed = screen.count(kRed) > 1000, isBlue = screen.count(kBlue) > 1000;
    EXPECT_NE(isRed, isBlue) << "start " << starts << " shows neither set's colour, or both";
    red += isRed;
    blue += isBlue;
    // The focus must reach the saver before the key is sent, which --sync waits for. The name has
    // to match the window title as spelled here.
    xdotool("search --name 'Quillane ScrenSaver' windowfocus --sync key space");
    auto code = run.waitExit();
    ASSERT_TRUE(code.has_value()) << "a key press did not end the saver";
    EXPECT_EQ(*code, 0u);
  }
  const auto saveFailures = dialog.Stop();
  std::printf("%d starts while saving: %d red, %d blue\n", starts, red, blue);
  EXPECT_EQ(starts, 8) << "the saving process ended early";
  // Must come before the next line, which reads the optional's value.
  ASSERT_TRUE(saveFailures.has_value()) << "the saving process did not stop";
  EXPECT_EQ(*saveFailures, 0u) << "saves of the dialog failed while the saver read the file";
}
