// The movie player control: colour codes, what it draws, loading movies, the frame clock,
// hover tracking.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "forms/application.h"
#include "forms/application_events.h"
#include "forms/forms.h"
#include "movie_bytes.h"
#include "saver/shockwave_flash.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

std::uint32_t Rgb(std::uint32_t pixel) { return pixel & 0xFFFFFF; }

std::uint32_t At(const gfx::Bitmap& picture, int x, int y) {
  return Rgb(picture.pixels[static_cast<size_t>(y * picture.width + x)]);
}

bool AllPixels(const gfx::Bitmap& picture, std::uint32_t rgb) {
  for (std::uint32_t p : picture.pixels)
    if (Rgb(p) != rgb) return false;
  return !picture.pixels.empty();
}

// A shown form with the player filling it.
struct PlayerOnForm {
  PlayerOnForm(int width = 200, int height = 200) {
    app.Initialize();
    app.CreateForm(form);
    form->SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    form->SetClientWidth(width);
    form->SetClientHeight(height);
    flash = new TShockwaveFlash(form);
    flash->SetParent(form);
    flash->SetAlign(vcl::TAlign::alClient);
  }
  vcl::TApplication app;
  vcl::TForm* form = nullptr;
  TShockwaveFlash* flash = nullptr;
};

// The window's own pixels, as it paints them for a print request.
gfx::Bitmap PrintedPixels(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  gfx::Bitmap picture(r.right, r.bottom);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = r.right;
  info.bmiHeader.biHeight = -r.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  std::fill_n(static_cast<std::uint32_t*>(bits), picture.pixels.size(), 0x123456u);
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
  GdiFlush();
  std::copy_n(static_cast<std::uint32_t*>(bits), picture.pixels.size(), picture.pixels.begin());
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

// The window's pixels as they stand on its surface, whatever painted them.
gfx::Bitmap WindowPixels(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  gfx::Bitmap picture(r.right, r.bottom);
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = r.right;
  info.bmiHeader.biHeight = -r.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  GdiFlush();
  std::copy_n(static_cast<std::uint32_t*>(bits), picture.pixels.size(), picture.pixels.begin());
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  return picture;
}

// How many pixels differ in colour; every pixel when the sizes differ.
size_t DifferentPixels(const gfx::Bitmap& a, const gfx::Bitmap& b) {
  if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
  size_t different = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (Rgb(a.pixels[i]) != Rgb(b.pixels[i])) ++different;
  return different;
}

// Waits until `ticks` timer ticks in a row have copied nothing to the window.
bool WaitForStillTicks(const TShockwaveFlash& flash, std::uint64_t ticks) {
  std::uint64_t drawn = flash.Stats().drawn, since = flash.Stats().ticks;
  return waitFor(
      [&] {
        const auto& now = flash.Stats();
        if (now.drawn != drawn) {
          drawn = now.drawn;
          since = now.ticks;
        }
        return now.ticks >= since + ticks;
      },
      std::chrono::seconds(20));
}

struct ColourCase {
  const wchar_t* code;
  bool accepted;
  std::uint32_t rgb;
};

// The clock a movie's scripts read is this computer's: the C library's time, to the second.
TEST(ShockwaveFlash, ScriptsReadTheComputersClock) {
  const double before = static_cast<double>(std::time(nullptr)) * 1000;
  SystemClockReading reading = ReadSystemClock();
  const double after = static_cast<double>(std::time(nullptr)) * 1000;
  EXPECT_GE(reading.utcMilliseconds, before);
  EXPECT_LT(reading.utcMilliseconds, after + 1000);
  EXPECT_LE(std::abs(reading.timezoneOffsetMinutes), 14 * 60);
}

TEST(ShockwaveFlash, StartsWithKeyColourAndNoMovie) {
  PlayerOnForm f;
  EXPECT_EQ(f.flash->BGColor(), L"C1C1C1");
  EXPECT_EQ(f.flash->BackgroundRGB(), 0xC1C1C1u);
  EXPECT_FALSE(f.flash->MovieLoaded());
  EXPECT_FALSE(f.flash->Playing());
  EXPECT_TRUE(f.flash->TabStop());
}

TEST(ShockwaveFlash, BackgroundColourTakesOnlySixHexDigits) {
  const ColourCase cases[] = {
      {L"FF0000", true, 0xFF0000}, {L"ff00aa", true, 0xFF00AA},
      {L"00fF0a", true, 0x00FF0A}, {L"", false, 0},
      {L"GG0000", false, 0},       {L"12345", false, 0},
      {L"1234567", false, 0},      {L"#FF0000", false, 0},
      {L" FF000", false, 0},       {L"FF000 ", false, 0},
      {L"0xFF00", false, 0},       {L"\uFF10\uFF10\uFF10\uFF10\uFF10\uFF10", false, 0},
  };
  for (const auto& c : cases) {
    PlayerOnForm f;
    f.flash->SetBGColor(L"123456");
    f.flash->SetBGColor(c.code);
    if (c.accepted) {
      EXPECT_EQ(f.flash->BackgroundRGB(), c.rgb) << c.code;
      EXPECT_EQ(f.flash->BGColor(), c.code);
    } else {
      EXPECT_EQ(f.flash->BackgroundRGB(), 0x123456u) << c.code;
      EXPECT_EQ(f.flash->BGColor(), L"123456") << c.code;
    }
    EXPECT_TRUE(AllPixels(f.flash->RenderFrame(8, 4), f.flash->BackgroundRGB())) << c.code;
  }
}

TEST(ShockwaveFlash, WindowShowsBackgroundColourWithoutMovie) {
  PlayerOnForm f(64, 48);
  f.form->Show();
  HWND window = f.flash->Handle();
  gfx::Bitmap first = PrintedPixels(window);
  RECT client;
  GetClientRect(f.form->Handle(), &client);
  EXPECT_EQ(first.width, client.right);
  EXPECT_EQ(first.height, client.bottom);
  EXPECT_TRUE(AllPixels(first, 0xC1C1C1));
  f.flash->SetBGColor(L"0000FF");
  EXPECT_TRUE(AllPixels(PrintedPixels(window), 0x0000FF));
}

TEST(ShockwaveFlash, PlaysMovieFileScaledToShowTheWholeStage) {
  TempDir dir;
  MovieSpec spec;
  writeBytes(dir.file(L"movie.swf"), MakeMovie(spec));
  PlayerOnForm f(200, 200);
  f.flash->SetMovie(dir.file(L"movie.swf"));
  EXPECT_EQ(f.flash->Movie(), dir.file(L"movie.swf"));
  ASSERT_TRUE(f.flash->MovieLoaded());
  EXPECT_TRUE(f.flash->Playing());
  gfx::Bitmap picture = f.flash->RenderFrame(200, 200);
  // The stage (100 x 100) doubles: its left half is the red rectangle, the rest background,
  // which is the control's colour, not the movie's own.
  EXPECT_EQ(At(picture, 50, 100), 0xFF0000u);
  EXPECT_EQ(At(picture, 20, 20), 0xFF0000u);
  EXPECT_EQ(At(picture, 150, 100), 0xC1C1C1u);
  f.flash->SetBGColor(L"0000FF");
  EXPECT_EQ(At(f.flash->RenderFrame(200, 200), 150, 100), 0x0000FFu);
  f.form->Show();
  gfx::Bitmap shown = PrintedPixels(f.flash->Handle());
  EXPECT_EQ(At(shown, 50, 100), 0xFF0000u);
  EXPECT_EQ(At(shown, 150, 100), 0x0000FFu);
}

// Quality "High" and scale "ShowAll", as the window shows them: a 40 x 20 stage in a 200 x 50
// window is drawn 2.5 times as large (100 x 50), centred with 50 pixels of background on
// each side, and the red rectangle's right edge, which falls in the middle of a pixel, gets
// a pixel of mixed colour. Exact fit would stretch the red to x 100, no border to x 75 and
// cut the stage, no scale would leave it 15 pixels wide; without anti-aliasing the edge
// pixel would be red or background.
TEST(ShockwaveFlash, ShowsTheWholeStageCentredWithAntiAliasedEdges) {
  TempDir dir;
  MovieSpec spec;
  spec.stageWidth = 40;
  spec.stageHeight = 20;
  spec.shapeLeft = 0;
  spec.shapeTop = 0;
  spec.shapeWidth = 15;  // 37.5 pixels in the window: from x 50 to 87.5
  spec.shapeHeight = 20;
  writeBytes(dir.file(L"small.swf"), MakeMovie(spec));
  PlayerOnForm f(200, 50);
  f.flash->SetBGColor(L"0000FF");
  f.flash->SetMovie(dir.file(L"small.swf"));
  ASSERT_TRUE(f.flash->MovieLoaded());
  f.form->Show();
  const gfx::Bitmap shown = PrintedPixels(f.flash->Handle());
  ASSERT_EQ(shown.width, 200);
  ASSERT_EQ(shown.height, 50);
  struct Probe {
    int x;
    std::uint32_t rgb;
  };
  const Probe probes[] = {{5, 0x0000FF},  {49, 0x0000FF}, {50, 0xFF0000},  {70, 0xFF0000},
                          {86, 0xFF0000}, {88, 0x0000FF}, {120, 0x0000FF}, {195, 0x0000FF}};
  for (int y : {1, 25, 48})
    for (const Probe& p : probes) EXPECT_EQ(At(shown, p.x, y), p.rgb) << p.x << "," << y;
  // The pixel that the edge halves: red and blue mixed, about half each.
  const std::uint32_t edge = At(shown, 87, 25);
  const int red = static_cast<int>(edge >> 16), green = static_cast<int>(edge >> 8 & 0xFF),
            blue = static_cast<int>(edge & 0xFF);
  EXPECT_GT(red, 0x40) << std::hex << edge;
  EXPECT_LT(red, 0xC0) << std::hex << edge;
  EXPECT_GT(blue, 0x40) << std::hex << edge;
  EXPECT_LT(blue, 0xC0) << std::hex << edge;
  EXPECT_EQ(green, 0) << std::hex << edge;
}

TEST(ShockwaveFlash, FilesThatAreNoMovieShowBackgroundOnly) {
  TempDir dir;
  writeBytes(dir.file(L"garbage.swf"), bytesOf("this is no movie at all"));
  writeBytes(dir.file(L"empty.swf"), {});
  std::vector<std::uint8_t> cut = MakeMovie(MovieSpec{});
  cut.resize(12);
  writeBytes(dir.file(L"cut.swf"), cut);
  CreateDirectoryW(dir.file(L"folder.swf").c_str(), nullptr);
  const std::wstring paths[] = {dir.file(L"garbage.swf"),
                                dir.file(L"empty.swf"),
                                dir.file(L"cut.swf"),
                                dir.file(L"missing.swf"),
                                dir.file(L"folder.swf"),
                                L"",
                                L"a<b>c"};
  for (const auto& path : paths) {
    PlayerOnForm f(40, 40);
    f.flash->SetBGColor(L"00FF00");
    f.flash->SetMovie(path);
    EXPECT_FALSE(f.flash->MovieLoaded()) << path;
    EXPECT_FALSE(f.flash->Playing()) << path;
    EXPECT_EQ(f.flash->Movie(), path);
    EXPECT_TRUE(AllPixels(f.flash->RenderFrame(40, 40), 0x00FF00)) << path;
    f.form->Show();
    EXPECT_TRUE(AllPixels(PrintedPixels(f.flash->Handle()), 0x00FF00)) << path;
  }
}

TEST(ShockwaveFlash, BlankUnloadsAndAnotherMovieReplaces) {
  TempDir dir;
  writeBytes(dir.file(L"a.swf"), MakeMovie(MovieSpec{}));
  PlayerOnForm f;
  f.flash->SetMovie(dir.file(L"a.swf"));
  ASSERT_TRUE(f.flash->MovieLoaded());
  f.flash->SetMovie(L" ");
  EXPECT_FALSE(f.flash->MovieLoaded());
  EXPECT_FALSE(f.flash->Playing());
  EXPECT_TRUE(AllPixels(f.flash->RenderFrame(10, 10), 0xC1C1C1));
  f.flash->SetMovie(dir.file(L"a.swf"));
  EXPECT_TRUE(f.flash->MovieLoaded());
}

TEST(ShockwaveFlash, FrameClockAdvancesWhilePlayingAndStopsOnStop) {
  TempDir dir;
  MovieSpec spec;
  spec.frames = 5;
  spec.frameRate = 30;
  writeBytes(dir.file(L"a.swf"), MakeMovie(spec));
  PlayerOnForm f(60, 60);
  f.form->Show();
  f.flash->SetMovie(dir.file(L"a.swf"));
  ASSERT_TRUE(f.flash->MovieLoaded());
  const int start = f.flash->CurrentFrame();
  ASSERT_TRUE(waitFor([&] { return f.flash->CurrentFrame() != start; }));
  // It loops: every frame comes round again.
  std::vector<bool> seen(static_cast<size_t>(spec.frames + 1), false);
  ASSERT_TRUE(waitFor([&] {
    int frame = f.flash->CurrentFrame();
    if (frame >= 0 && frame < static_cast<int>(seen.size()))
      seen[static_cast<size_t>(frame)] = true;
    return frame == start && std::count(seen.begin(), seen.end(), true) >= spec.frames;
  }));
  f.flash->SetPlaying(false);
  f.flash->Stop();
  EXPECT_FALSE(f.flash->Playing());
  const int stopped = f.flash->CurrentFrame();
  waitFor([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(f.flash->CurrentFrame(), stopped);
  f.flash->SetPlaying(true);
  EXPECT_TRUE(waitFor([&] { return f.flash->CurrentFrame() != stopped; }));
}

TEST(ShockwaveFlash, RestingMouseIsReportedAsHoverAgainAndAgain) {
  PlayerOnForm f(200, 200);
  f.form->Show();
  HWND window = f.flash->Handle();
  int hovers = 0;
  auto* hook = new vcl::TApplicationEvents(f.form);
  hook->OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == WM_MOUSEHOVER && msg.hwnd == window) ++hovers;
  };
  RECT r;
  GetWindowRect(window, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(waitFor([&] {
    return WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}) == window;
  }));
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  EXPECT_TRUE(waitFor([&] {
    f.app.ProcessMessages();
    return hovers >= 2;
  })) << "hovers: "
      << hovers;
}

TEST(ShockwaveFlash, TakesKeysAndFocusLikeATabStop) {
  PlayerOnForm f;
  LRESULT code = SendMessageW(f.flash->Handle(), WM_GETDLGCODE, VK_TAB, 0);
  EXPECT_TRUE(code & DLGC_WANTALLKEYS);
  EXPECT_TRUE(GetWindowLongW(f.flash->Handle(), GWL_STYLE) & WS_TABSTOP);
  f.form->Show();
  EXPECT_TRUE(waitFor([&] { return GetFocus() == f.flash->Handle(); }));
}

TEST(ShockwaveFlash, KeepsPlayingWhenItsFormGetsANewWindow) {
  TempDir dir;
  MovieSpec spec;
  spec.frames = 4;
  spec.frameRate = 30;
  writeBytes(dir.file(L"a.swf"), MakeMovie(spec));
  PlayerOnForm f(60, 60);
  f.form->SetWindowState(vcl::TWindowState::wsMaximized);
  f.flash->SetMovie(dir.file(L"a.swf"));
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160,
                              120, nullptr, nullptr, nullptr, nullptr);
  f.form->SetParentWindow(host);
  f.form->Show();
  const int start = f.flash->CurrentFrame();
  EXPECT_TRUE(waitFor([&] { return f.flash->CurrentFrame() != start; }));
  RECT r;
  GetClientRect(f.flash->Handle(), &r);
  RECT hostClient;
  GetClientRect(host, &hostClient);
  EXPECT_EQ(r.right, hostClient.right);
  EXPECT_EQ(r.bottom, hostClient.bottom);
  f.form->SetParentWindow(nullptr);
  DestroyWindow(host);
}

}  // namespace

namespace {

// A 10 x 10 square that walks 5 stage pixels a frame across a 100 x 100 stage, shown twice
// as large: each frame changes two small squares of the window, not the window.
MovieSpec WalkingSquare() {
  MovieSpec spec;
  spec.shapeLeft = 0;
  spec.shapeTop = 40;
  spec.shapeWidth = 10;
  spec.shapeHeight = 10;
  spec.frames = 12;
  spec.frameRate = 30;
  spec.stepRight = 5;
  return spec;
}

TEST(ShockwaveFlash, EachFrameCopiesOnlyWhatChangedAndTheWindowMatchesAWholeRender) {
  TempDir dir;
  writeBytes(dir.file(L"walk.swf"), MakeMovie(WalkingSquare()));
  PlayerOnForm f(200, 200);
  f.flash->SetBGColor(L"0000FF");
  f.flash->SetMovie(dir.file(L"walk.swf"));
  ASSERT_TRUE(f.flash->MovieLoaded());
  f.form->Show();
  HWND window = f.flash->Handle();
  // Past the first whole pictures, count what a dozen frames copy.
  ASSERT_TRUE(waitFor([&] { return f.flash->Stats().ticks >= 40; }));
  const auto before = f.flash->Stats();
  ASSERT_TRUE(waitFor([&] { return f.flash->Stats().drawn >= before.drawn + 12; }));
  const auto after = f.flash->Stats();
  const std::uint64_t copies = after.drawn - before.drawn;
  const std::uint64_t pixels = after.pixelsCopied - before.pixelsCopied;
  // Old and new place of a 20 x 20 square with its edges: about 30 x 22 pixels a frame.
  EXPECT_LT(pixels, copies * 40 * 30) << pixels << " pixels in " << copies << " copies";
  EXPECT_GT(pixels, copies * 20 * 20) << pixels << " pixels in " << copies << " copies";
  // Stopped wherever it was, what the window holds is what a whole render gives.
  f.flash->Stop();
  const gfx::Bitmap shown = WindowPixels(window);
  const gfx::Bitmap printed = PrintedPixels(window);
  const gfx::Bitmap whole = f.flash->RenderFrame(200, 200);
  EXPECT_EQ(DifferentPixels(shown, whole), 0u);
  EXPECT_EQ(DifferentPixels(printed, whole), 0u);
  // A new size scales the stage: the next picture is made whole at that size.
  f.form->SetClientWidth(300);
  f.form->SetClientHeight(150);
  f.flash->SetPlaying(true);
  ASSERT_TRUE(waitFor([&] { return f.flash->Stats().drawn >= after.drawn + 6; }));
  f.flash->Stop();
  EXPECT_EQ(DifferentPixels(WindowPixels(window), f.flash->RenderFrame(300, 150)), 0u);
}

TEST(ShockwaveFlash, StillPictureIsNotDrawnAgainButAnExposedWindowIsRepaintedWhole) {
  TempDir dir;
  MovieSpec spec;
  spec.frames = 1;
  spec.frameRate = 30;
  writeBytes(dir.file(L"still.swf"), MakeMovie(spec));
  PlayerOnForm f(120, 80);
  f.flash->SetMovie(dir.file(L"still.swf"));
  f.form->Show();
  HWND window = f.flash->Handle();
  ASSERT_TRUE(waitFor([&] { return f.flash->Stats().drawn > 0; }));
  // The single frame keeps ticking; after the first pictures nothing is copied any more.
  ASSERT_TRUE(WaitForStillTicks(*f.flash, 10)) << "a still picture keeps being copied";
  const auto still = f.flash->Stats();
  ASSERT_TRUE(waitFor([&] { return f.flash->Stats().ticks >= still.ticks + 15; }));
  EXPECT_EQ(f.flash->Stats().drawn, still.drawn);
  EXPECT_EQ(f.flash->Stats().pixelsCopied, still.pixelsCopied);
  EXPECT_GT(f.flash->Stats().unchanged, still.unchanged);
  // Something else draws over the window; an expose puts the whole picture back.
  const gfx::Bitmap whole = WindowPixels(window);
  HDC dc = GetDC(window);
  RECT all{0, 0, 120, 80};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window, dc);
  ASSERT_NE(DifferentPixels(WindowPixels(window), whole), 0u);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  EXPECT_EQ(DifferentPixels(WindowPixels(window), whole), 0u);
  EXPECT_EQ(DifferentPixels(whole, f.flash->RenderFrame(120, 80)), 0u);
  // A paint that finds the picture to be drawn anew (the render above leaves it so) puts all
  // of it on the window, not only the small part laid bare.
  dc = GetDC(window);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window, dc);
  RECT corner{0, 0, 10, 10};
  InvalidateRect(window, &corner, FALSE);
  UpdateWindow(window);
  EXPECT_EQ(DifferentPixels(WindowPixels(window), whole), 0u);
}

// With no time allowed for drawing every drawing is too slow: each is followed by a tick
// that leaves the picture out, while the movie keeps moving on every tick.
TEST(ShockwaveFlash, DrawingPastTheTimeLimitLeavesTheNextPictureOut) {
  TempDir dir;
  writeBytes(dir.file(L"walk.swf"), MakeMovie(WalkingSquare()));
  PlayerOnForm f(200, 200);
  f.flash->SetRenderTimeLimit(0);
  f.flash->SetMovie(dir.file(L"walk.swf"));
  f.form->Show();
  ASSERT_TRUE(waitFor([&] { return f.flash->Stats().drawn >= 10; }));
  f.flash->Stop();
  const auto stats = f.flash->Stats();
  EXPECT_GE(stats.dropped + 1, stats.drawn);
  EXPECT_GE(stats.advanced, stats.ticks);
  // What the window shows catches up with every frame that was left out.
  f.app.ProcessMessages();
  EXPECT_EQ(DifferentPixels(WindowPixels(f.flash->Handle()), f.flash->RenderFrame(200, 200)), 0u);
}

}  // namespace
