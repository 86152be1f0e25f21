// The saver window driven in this process: settings, messages that end it, the capture, the
// boxes it shows, and its icon.
#include <gtest/gtest.h>

#include "forms/application.h"
#include "forms/application_events.h"
#include "movie_bytes.h"
#include "saver/Unit1.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

// Call this before the form is created, since the tests expect creation itself to read the
// settings. The text is taken as it stands, so callers supply the CR LF line ends themselves.
void WriteSettings(const TempProfile& profile, const std::string& text) {
  writeBytes(profile.settingsPath(), bytesOf(text));
}

// Both calls pass -1 as the length, so n counts the closing zero as well: L"ab" gives n = 3, and
// the last resize cuts the result back to 2 bytes. Without that cut a zero byte would land in the
// middle of the settings text.
std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// A profile whose settings name a real movie with the given first two lines.
struct MovieProfile {
  // Writes the movie first and then four settings lines: type, colour, movie path, language. With
  // the defaults that is "0", "C1C1C1", the full path of movie.swf and "ENGMUI". The default movie
  // has two frames, so a change of frame can be seen.
  explicit MovieProfile(const std::string& type = "0", const std::string& colour = "C1C1C1") {
    movie = profile.path() + L"\\movie.swf";
    writeBytes(movie, MakeMovie(MovieSpec{}));
    WriteSettings(profile, type + "\r\n" + colour + "\r\n" + Utf8(movie) + "\r\nENGMUI\r\n");
  }
  // Tests declare the MovieProfile before the application, so the application and its forms are
  // destroyed first and the profile outlives them.
  TempProfile profile;
  std::wstring movie;
};

// The real mouse rests over the full-screen saver, and a rest of the hover time (400 ms)
// after any mouse move ends it, as it should. Tests that look for what does NOT end the
// saver lengthen that time while they run, so that a slow, busy machine does not turn
// their pauses into a resting mouse.
class LongHoverTime {
 public:
  // The old value is read before the new one is set, because the setting belongs to the whole
  // system and must be put back. 600000 ms is ten minutes, far longer than a test's pauses. The
  // last argument 0 keeps the change out of the stored user profile.
  LongHoverTime() {
    SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &old_, 0);
    SystemParametersInfoW(SPI_SETMOUSEHOVERTIME, 600000, nullptr, 0);
  }
  ~LongHoverTime() { SystemParametersInfoW(SPI_SETMOUSEHOVERTIME, old_, nullptr, 0); }
  // A copy would restore the hover time a second time, at the end of its own life and perhaps
  // while a test still needs the long one.
  LongHoverTime(const LongHoverTime&) = delete;
  LongHoverTime& operator=(const LongHoverTime&) = delete;

 private:
  // Stays at 400 if the system value cannot be read, so the destructor still writes a usable time.
  UINT old_ = 400;
};

// A test window, as the configuration dialog's Test makes them: not the main window.
TForm1* MakeTestWindow(vcl::TApplication& app) {
  if (!app.MainForm()) {
    vcl::TForm* main = nullptr;
    app.CreateForm(main);
  }
  TForm1* form = nullptr;
  app.CreateForm(form);
  // Creating a TForm1 captures the mouse. Giving the capture back keeps real mouse input from
  // being sent to this form wherever the pointer is.
  ReleaseCapture();
  return form;
}

TEST(SaverWindow, HasTheDesignedLook) {
  MovieProfile setup;
  vcl::TApplication app;
  app.Initialize();
  BoxWatcher boxes;
  app.CreateForm(Form1);
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->Caption(), L"Quillane ScrenSaver");
  EXPECT_EQ(Form1->BorderStyle(), vcl::TFormBorderStyle::bsNone);
  EXPECT_EQ(Form1->WindowState(), vcl::TWindowState::wsMaximized);
  EXPECT_EQ(Form1->FormStyle(), vcl::TFormStyle::fsStayOnTop);
  EXPECT_TRUE(Form1->TransparentColor());
  // 12698049 is 0xC1C1C1, the same colour as the window's key checked below. Its three bytes are
  // equal, so the order of red and blue makes no difference.
  EXPECT_EQ(Form1->TransparentColorValue(), 12698049u);
  EXPECT_EQ(Form1->ShockwaveFlash1->Align(), vcl::TAlign::alClient);
  EXPECT_EQ(Form1->ShockwaveFlash1->Parent(), Form1);
  EXPECT_EQ(Form1->Name(), L"Form1");
  HWND window = Form1->Handle();
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(window, &key, nullptr, &flags));
  EXPECT_EQ(key, RGB(0xC1, 0xC1, 0xC1));
  EXPECT_TRUE(flags & LWA_COLORKEY);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);
  RECT client;
  GetClientRect(window, &client);
  // The window has not been shown yet, so it still has its design size although its state is
  // maximized. Only after SetVisible is the player expected to cover the screen.
  EXPECT_EQ(client.right, 570);
  EXPECT_EQ(client.bottom, 328);
  EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
  Form1->SetVisible(true);
  RECT player, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetWindowRect(Form1->ShockwaveFlash1->Handle(), &player);
  EXPECT_EQ(player.right - player.left, screen.right);
  EXPECT_EQ(player.bottom - player.top, screen.bottom);
  EXPECT_EQ(boxes.count(), 0u);
}

// There is no settings file at the start, and creation must write one. The placeholder path in it
// brings up no box here, whereas the same path read from an existing file does, as the
// missing-movie test checks.
TEST(SaverWindow, FirstStartWritesDefaultsShowsNothingAndCapturesMouse) {
  TempProfile profile;
  vcl::TApplication app;
  app.Initialize();
  BoxWatcher boxes;
  app.CreateForm(Form1);
  EXPECT_EQ(readBytes(profile.settingsPath()),
            bytesOf("0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n"));
  EXPECT_FALSE(Form1->ShockwaveFlash1->MovieLoaded());
  EXPECT_EQ(Form1->ShockwaveFlash1->BGColor(), L"C1C1C1");
  EXPECT_EQ(GetCapture(), Form1->Handle());
  EXPECT_FALSE(IsWindowVisible(Form1->Handle()));
  EXPECT_EQ(app.MainForm(), Form1);
  EXPECT_EQ(boxes.count(), 0u);
  ReleaseCapture();
}

// The colour is given in lower case to show that the digits' case does not matter on the way from
// the file to the player.
TEST(SaverWindow, FilledTypeSetsColourAndMoviePlays) {
  MovieProfile setup("1", "ff0000");
  vcl::TApplication app;
  app.Initialize();
  BoxWatcher boxes;
  app.CreateForm(Form1);
  EXPECT_EQ(Form1->ShockwaveFlash1->BackgroundRGB(), 0xFF0000u);
  EXPECT_TRUE(Form1->ShockwaveFlash1->MovieLoaded());
  EXPECT_TRUE(Form1->ShockwaveFlash1->Playing());
  EXPECT_EQ(Form1->ShockwaveFlash1->Movie(), setup.movie);
  EXPECT_EQ(GetCapture(), Form1->Handle());
  EXPECT_EQ(boxes.count(), 0u);
  ReleaseCapture();
}

TEST(SaverWindow, MovieFromSettingsKeepsPlayingOnceShown) {
  MovieProfile setup("1", "FF0000");
  vcl::TApplication app;
  app.Initialize();
  app.CreateForm(Form1);
  ReleaseCapture();
  Form1->SetVisible(true);
  TShockwaveFlash* player = Form1->ShockwaveFlash1;
  ASSERT_TRUE(player->MovieLoaded());
  const int start = player->CurrentFrame();
  // Two changes are awaited: the first shows that the clock starts, the second that it keeps going
  // after one step.
  EXPECT_TRUE(waitFor([&] { return player->CurrentFrame() != start; }));
  const int next = player->CurrentFrame();
  EXPECT_TRUE(waitFor([&] { return player->CurrentFrame() != next; }));
}

TEST(SaverWindow, FrameClockRunsInsideTheApplicationLoop) {
  MovieProfile setup("1", "FF0000");
  vcl::TApplication app;
  app.Initialize();
  app.CreateForm(Form1);
  ReleaseCapture();
  Form1->SetVisible(true);
  HWND player = Form1->ShockwaveFlash1->Handle();
  int ticks = 0;
  auto* hook = new vcl::TApplicationEvents(Form1);
  // The hook sees messages that the application's own loop takes from the queue, so counting here
  // proves that this loop drives the player's timer. The counter goes up only for the player's
  // WM_TIMER, and == 5 closes the form just once. Closing the main form ends the loop.
  hook->OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == WM_TIMER && msg.hwnd == player && ++ticks == 5) Form1->Close();
  };
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20))) << "ticks: " << ticks;
  EXPECT_GE(ticks, 5);
}

// The type is compared as text. Read as a number or trimmed, "01", "1 " and " 1" would all count
// as 1 and turn the background to FF0000, which is why the file names a colour other than the
// initial one.
TEST(SaverWindow, OnlyExactlyOneSelectsFilledType) {
  for (const char* type : {"0", "01", "1 ", " 1", "2", ""}) {
    MovieProfile setup(type, "FF0000");
    vcl::TApplication app;
    app.Initialize();
    BoxWatcher boxes;
    app.CreateForm(Form1);
    EXPECT_EQ(Form1->ShockwaveFlash1->BackgroundRGB(), 0xC1C1C1u) << "type '" << type << "'";
    EXPECT_TRUE(Form1->ShockwaveFlash1->MovieLoaded());
    EXPECT_EQ(boxes.count(), 0u);
    ReleaseCapture();
  }
}

// A bad colour code is passed over without a box and does not stop the steps after it: the movie
// named on the third line still loads.
TEST(SaverWindow, ColourThatIsNoCodeKeepsInitialBackground) {
  MovieProfile setup("1", "GG0000");
  vcl::TApplication app;
  app.Initialize();
  BoxWatcher boxes;
  app.CreateForm(Form1);
  EXPECT_EQ(Form1->ShockwaveFlash1->BGColor(), L"C1C1C1");
  EXPECT_TRUE(Form1->ShockwaveFlash1->MovieLoaded());
  EXPECT_EQ(boxes.count(), 0u);
  ReleaseCapture();
}

TEST(SaverWindow, MissingMovieShowsMessageOnceAndWindowGoesOnWithoutMovie) {
  TempProfile profile;
  // A folder whose name ends in .swf shows that the path must lead to a file; a path that merely
  // exists is not enough.
  CreateDirectoryW((profile.path() + L"\\folder.swf").c_str(), nullptr);
  const std::string thirdLines[] = {"<your_tarnoviska.swf>", Utf8(profile.path()) + "\\folder.swf",
                                    Utf8(profile.path()) + "\\missing.swf"};
  for (const auto& third : thirdLines) {
    // Type 1 with 00FF00 lets the test see that the colour was applied although the movie could
    // not be loaded.
    WriteSettings(profile, "1\r\n00FF00\r\n" + third + "\r\nRUMUI\r\n");
    vcl::TApplication app;
    app.Initialize();
    BoxWatcher boxes;
    app.CreateForm(Form1);
    ASSERT_EQ(boxes.count(), 1u) << third;
    SeenBox box = boxes.boxes()[0];
    EXPECT_EQ(box.text, L"Selected SWF doesn't exists!");
    EXPECT_EQ(box.title, L"saver_window_tests");
    EXPECT_FALSE(box.errorIcon);
    EXPECT_EQ(box.buttons, 1);
    EXPECT_FALSE(Form1->ShockwaveFlash1->MovieLoaded());
    EXPECT_EQ(Form1->ShockwaveFlash1->BGColor(), L"00FF00");
    EXPECT_EQ(app.MainForm(), Form1);
    EXPECT_FALSE(QuitPending());
    EXPECT_EQ(GetCapture(), Form1->Handle());
    Form1->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
    app.ProcessMessages();
    EXPECT_FALSE(app.Terminated());
    // Showing the window and handling its messages must not check the movie again, so the count
    // stays at one.
    EXPECT_EQ(boxes.count(), 1u);
    ReleaseCapture();
  }
}

// One settings text with the error it must bring up. The background tells how far creation got: it
// changes only if the colour line was read and applied before the error.
struct ShortFileCase {
  const char* text;
  const wchar_t* shown;
  std::uint32_t background;
};

// The index in the message is the first line asked for that is not there. Type 1 needs the colour,
// so "1" alone fails at index 1. Type 0 skips the colour and goes straight to the movie, so "0"
// alone fails at index 2. With "1" and "FF0000" the colour is applied before index 2 fails.
TEST(SaverWindow, ShortSettingsFileStopsCreationWithIndexError) {
  const ShortFileCase cases[] = {
      {"", L"List index out of bounds (0)", 0xC1C1C1},
      {"1\r\n", L"List index out of bounds (1)", 0xC1C1C1},
      {"0\r\n", L"List index out of bounds (2)", 0xC1C1C1},
      {"1\r\nFF0000\r\n", L"List index out of bounds (2)", 0xFF0000},
      {"0\r\nFF0000", L"List index out of bounds (2)", 0xC1C1C1},
  };
  for (const auto& c : cases) {
    TempProfile profile;
    WriteSettings(profile, c.text);
    vcl::TApplication app;
    app.Initialize();
    BoxWatcher boxes;
    app.CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    // Waiting allows for a box that appears after CreateForm has returned. The exact count is
    // checked next, so a second box fails the test.
    ASSERT_TRUE(waitFor([&] { return boxes.count() >= 1; })) << c.text;
    EXPECT_EQ(boxes.count(), 1u);
    SeenBox box = boxes.boxes()[0];
    EXPECT_EQ(box.text, c.shown) << c.text;
    EXPECT_EQ(box.title, L"saver_window_tests");
    EXPECT_TRUE(box.errorIcon);
    EXPECT_EQ(Form1->ShockwaveFlash1->BackgroundRGB(), c.background) << c.text;
    EXPECT_FALSE(Form1->ShockwaveFlash1->MovieLoaded());
    // The error cuts creation short before the mouse is captured, unlike a missing movie, after
    // which the form does hold the capture.
    EXPECT_EQ(GetCapture(), nullptr) << c.text;
    EXPECT_EQ(app.MainForm(), Form1);
    Form1->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
  }
}

TEST(SaverWindow, ShowingHidesTheApplicationWindowAndFocusesPlayer) {
  MovieProfile setup;
  vcl::TApplication app;
  app.Initialize();
  // With this setting off, the application's own window stands for the program on the taskbar, so
  // it is the case where hiding that window matters.
  app.SetMainFormOnTaskBar(false);
  app.CreateForm(Form1);
  ReleaseCapture();
  Form1->SetVisible(true);
  EXPECT_FALSE(IsWindowVisible(app.Handle()));
  EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
  EXPECT_TRUE(waitFor([&] { return GetFocus() == Form1->ShockwaveFlash1->Handle(); }));
  EXPECT_FALSE(IsWindowVisible(app.Handle()));
}

// Shared by the tests that expect an end and by the one that sends the same messages to other
// windows and expects none.
const UINT kEndingMessages[] = {WM_LBUTTONUP, WM_MOUSEHOVER, WM_KEYDOWN};

TEST(SaverWindow, EndingMessageToPlayerHidesTestWindowStopsAndUnloads) {
  for (UINT message : kEndingMessages) {
    MovieProfile setup;
    vcl::TApplication app;
    app.Initialize();
    TForm1* form = MakeTestWindow(app);
    form->Show();
    ASSERT_TRUE(form->ShockwaveFlash1->MovieLoaded());
    // Posted, not sent: a sent message goes straight to the window procedure and never passes
    // through the application's message loop.
    PostMessageW(form->ShockwaveFlash1->Handle(), message, 0, 0);
    app.ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(form->Handle())) << message;
    EXPECT_TRUE(IsWindow(form->Handle()));
    EXPECT_FALSE(form->ShockwaveFlash1->Playing());
    EXPECT_FALSE(form->ShockwaveFlash1->MovieLoaded());
    // A single blank is the movie name that unloads the player. The window itself is kept, merely
    // hidden.
    EXPECT_EQ(form->ShockwaveFlash1->Movie(), L" ");
    EXPECT_FALSE(QuitPending());
    EXPECT_FALSE(app.Terminated());
  }
}

TEST(SaverWindow, EndingMessageToPlayerOfMainWindowEndsTheLoop) {
  for (UINT message : kEndingMessages) {
    MovieProfile setup;
    vcl::TApplication app;
    app.Initialize();
    app.CreateForm(Form1);
    Form1->SetVisible(true);
    ReleaseCapture();
    // The message waits in the queue until the loop below starts and takes it out. For the main
    // window the same message has to end the whole application, not just hide a form.
    PostMessageW(Form1->ShockwaveFlash1->Handle(), message, 0, 0);
    EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20))) << message;
    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(Form1->ShockwaveFlash1->MovieLoaded());
  }
}

// A movie far too heavy to draw at its rate: four hundred squares over the whole stage, all
// moving every frame. Its pictures are dropped, and the saver still ends on input.
TForm1* heavyForm = nullptr;
// A timer callback gets no pointer of the caller's, hence the global form. It is called every 20
// ms from the message loop until three pictures have been drawn, then stops its own timer so that
// the key is posted once.
void CALLBACK PostKeyOnceDrawn(HWND, UINT, UINT_PTR timer, DWORD) {
  if (heavyForm && heavyForm->ShockwaveFlash1->Stats().drawn >= 3) {
    KillTimer(nullptr, timer);
    PostMessageW(heavyForm->ShockwaveFlash1->Handle(), WM_KEYDOWN, VK_SPACE, 0);
  }
}

TEST(SaverWindow, TooHeavyMovieDropsPicturesAndStillEndsOnAKey) {
  LongHoverTime onlyTheKeyEndsIt;
  TempProfile profile;
  const std::wstring movie = profile.path() + L"\\heavy.swf";
  MovieSpec spec;
  spec.shapeWidth = 100;
  spec.copies = 400;
  spec.stepRight = 1;
  spec.frames = 20;
  spec.frameRate = 60;
  writeBytes(movie, MakeMovie(spec));
  WriteSettings(profile, "1\r\nFF0000\r\n" + Utf8(movie) + "\r\nENGMUI\r\n");
  vcl::TApplication app;
  app.Initialize();
  app.CreateForm(Form1);
  ASSERT_TRUE(Form1->ShockwaveFlash1->MovieLoaded());
  // With 5 ms allowed for a drawing, four hundred moving squares are meant to run over the limit,
  // which makes the player leave pictures out.
  Form1->ShockwaveFlash1->SetRenderTimeLimit(5);
  Form1->SetVisible(true);
  ReleaseCapture();
  heavyForm = Form1;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, PostKeyOnceDrawn);
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(60))) << "the key did not end it";
  // After a normal end the callback has already stopped the timer and this call finds nothing. If
  // the time ran out first, the timer is still alive and has to be stopped here.
  KillTimer(nullptr, timer);
  heavyForm = nullptr;
  EXPECT_TRUE(app.Terminated());
  const auto& stats = Form1->ShockwaveFlash1->Stats();
  EXPECT_GE(stats.drawn, 3u);
  // Each slow drawing is followed by a picture left out, except perhaps the last, which the end
  // may overtake. With 3 drawn, at least 2 must have been dropped.
  EXPECT_GE(stats.dropped + 1, stats.drawn);
}

// Records what the player's window itself receives, then passes it on.
WNDPROC originalPlayerProcedure = nullptr;
std::vector<UINT>* playerReceived = nullptr;
// Only the three ending messages are noted; timer and paint messages would make the list differ
// from run to run. Everything is handed on to the original procedure, so the player behaves as
// usual.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (playerReceived &&
      (message == WM_LBUTTONUP || message == WM_KEYDOWN || message == WM_MOUSEHOVER))
    playerReceived->push_back(message);
  return CallWindowProcW(originalPlayerProcedure, window, message, wParam, lParam);
}

TEST(SaverWindow, EndingMessageStillReachesThePlayer) {
  MovieProfile setup;
  vcl::TApplication app;
  app.Initialize();
  TForm1* form = MakeTestWindow(app);
  form->Show();
  std::vector<UINT> received;
  playerReceived = &received;
  HWND player = form->ShockwaveFlash1->Handle();
  originalPlayerProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProcedure)));
  PostMessageW(player, WM_KEYDOWN, 'A', 0);
  app.ProcessMessages();
  // The original procedure goes back before the local list dies and before the player's window is
  // destroyed, so no later message is recorded into a vector that is gone.
  SetWindowLongPtrW(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalPlayerProcedure));
  playerReceived = nullptr;
  EXPECT_EQ(received, std::vector<UINT>{WM_KEYDOWN});
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

TEST(SaverWindow, OtherMessagesAndOtherWindowsDoNotEndIt) {
  LongHoverTime noRestingMouse;
  MovieProfile setup;
  vcl::TApplication app;
  app.Initialize();
  TForm1* form = MakeTestWindow(app);
  form->Show();
  HWND player = form->ShockwaveFlash1->Handle();
  // These are near relatives of the ending messages: the button going down instead of up, the
  // other buttons, a key released or pressed with Alt. They go to the right window but are the
  // wrong messages.
  for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONUP, WM_KEYUP,
                       WM_SYSKEYDOWN, WM_CHAR, WM_LBUTTONDBLCLK})
    PostMessageW(player, message, 0, 0);
  for (UINT message : kEndingMessages) {
    // Here the messages are right but the windows are wrong: the form around the player, and the
    // main form.
    PostMessageW(form->Handle(), message, 0, 0);
    PostMessageW(app.MainForm()->Handle(), message, 0, 0);
  }
  app.ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(form->ShockwaveFlash1->MovieLoaded());
  EXPECT_TRUE(form->ShockwaveFlash1->Playing());
  EXPECT_FALSE(QuitPending());
}

TEST(SaverWindow, EachWindowEndsOnlyOnItsOwnPlayersMessages) {
  LongHoverTime noRestingMouse;
  MovieProfile setup;
  vcl::TApplication app;
  app.Initialize();
  TForm1* first = MakeTestWindow(app);
  TForm1* second = MakeTestWindow(app);
  first->Show();
  second->Show();
  PostMessageW(second->ShockwaveFlash1->Handle(), WM_LBUTTONUP, 0, 0);
  app.ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(first->Handle()));
  EXPECT_TRUE(first->ShockwaveFlash1->MovieLoaded());
  EXPECT_FALSE(IsWindowVisible(second->Handle()));
  EXPECT_FALSE(second->ShockwaveFlash1->MovieLoaded());
  // An ended window reacts again to later messages without harm, and stays hidden.
  PostMessageW(second->ShockwaveFlash1->Handle(), WM_KEYDOWN, 0, 0);
  app.ProcessMessages();
  EXPECT_FALSE(IsWindowVisible(second->Handle()));
  EXPECT_TRUE(IsWindowVisible(first->Handle()));
}

// While the form holds the capture, mouse input goes to it and not to the player beneath the
// pointer, so the first click cannot end the saver. Once the capture is gone, the second click
// reaches the player.
TEST(SaverWindow, FirstClickOnlyReleasesTheCaptureSecondEnds) {
  MovieProfile setup("1", "FF0000");
  vcl::TApplication app;
  app.Initialize();
  app.CreateForm(Form1);
  Form1->SetVisible(true);
  ASSERT_EQ(GetCapture(), Form1->Handle());
  RECT r;
  GetWindowRect(Form1->ShockwaveFlash1->Handle(), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Real input is needed here because the system routes it by the capture. A posted message names
  // its window and would pass the capture by. The zeroed offsets leave the pointer where
  // SetCursorPos put it.
  auto click = [] {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
  };
  click();
  ASSERT_TRUE(waitFor([&] {
    app.ProcessMessages();
    return GetCapture() == nullptr;
  }));
  EXPECT_FALSE(app.Terminated());
  EXPECT_TRUE(Form1->ShockwaveFlash1->MovieLoaded());
  // The click is handed over beforehand because the next call does not return until the loop has
  // ended or the time is up.
  CallFromLoop(click);
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  EXPECT_FALSE(Form1->ShockwaveFlash1->MovieLoaded());
}

TEST(SaverIcon, HasTheNinePictures) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(self, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
#pragma pack(push, 2)
  // An entry in the icon group takes 14 bytes: 4 single bytes, two words, a double word and a
  // word. Without the packing of 2 the struct would grow to 16, and every entry after the first
  // would be read from the wrong place.
  struct Entry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
  ASSERT_NE(data, nullptr);
  // The group starts with three words, and the third, at offset 4, is the number of pictures. The
  // entries follow at offset 6.
  const WORD count = *reinterpret_cast<const WORD*>(data + 4);
  ASSERT_EQ(count, 9);
  const Entry* entries = reinterpret_cast<const Entry*>(data + 6);
  std::vector<std::pair<int, int>> found;
  for (int i = 0; i < count; ++i) {
    // One byte cannot hold 256, so the format stores that width as 0.
    int size = entries[i].width == 0 ? 256 : entries[i].width;
    found.push_back({size, entries[i].bitCount});
    HRSRC picture = FindResourceW(self, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3));
    ASSERT_NE(picture, nullptr);
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(self, picture)));
    // These four bytes open a PNG file. Only the 256-pixel picture may be stored that way; the
    // smaller ones must be plain bitmaps.
    const bool png = bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    EXPECT_EQ(png, size == 256) << size;
  }
  // The order counts as well: pictures are grouped by colour depth, 4, 8, then 32 bits, and rise
  // in size within each group.
  EXPECT_EQ(
      found,
      (std::vector<std::pair<int, int>>{
          {16, 4}, {32, 4}, {16, 8}, {32, 8}, {48, 8}, {16, 32}, {32, 32}, {48, 32}, {256, 32}}));
  for (int size : {16, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(LoadImageW(self, L"MAINICON", IMAGE_ICON, size, size, 0));
    EXPECT_NE(icon, nullptr) << size;
    // The icon was loaded without LR_SHARED, so it belongs to the caller and must be destroyed
    // here.
    if (icon) DestroyIcon(icon);
  }
}

}  // namespace
