#include "saver/shockwave_flash.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fonts/gdi_fonts.h"
#include "imaging/wic_decoder.h"
#include "player/player.h"

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kStillRefreshMs = 500;
// Movies larger than this are not read: no real movie comes near it.
constexpr LONGLONG kLargestMovie = 512ll * 1024 * 1024;
// How long after a whole picture every tick copies all of it again (see copyWholeUntil_).
constexpr ULONGLONG kSettleMs = 1000;
constexpr ULONGLONG kStatsEveryMs = 1000;

bool IsEmpty(const gfx::IntRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

gfx::IntRect Clipped(const gfx::IntRect& r, int width, int height) {
  gfx::IntRect c{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width),
                 std::min(r.y1, height)};
  return IsEmpty(c) ? gfx::IntRect{} : c;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= kLargestMovie;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      DWORD got = 0;
      DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
      ok = ReadFile(file, bytes.data() + done, want, &got, nullptr) && got > 0;
      done += got;
    }
  }
  CloseHandle(file);
  return ok;
}

// A timer message this much before a frame is due counts as on time.
constexpr double kEarlyMs = 2;

double NowMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart) /
         static_cast<double>(std::max<LONGLONG>(frequency.QuadPart, 1));
}

// A key or mouse button waits in this thread's queue: it goes before the next picture.
bool InputWaiting() { return HIWORD(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON)) != 0; }

}  // namespace

bool ParseColourCode(const std::wstring& code, std::uint32_t& rgb) {
  if (code.size() != 6) return false;
  std::uint32_t value = 0;
  for (wchar_t c : code) {
    int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  rgb = value;
  return true;
}

TShockwaveFlash::TShockwaveFlash(vcl::TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  wchar_t name[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"QUILLANE_FRAME_STATS", name, MAX_PATH);
  if (length > 0 && length < MAX_PATH) statsFile_.assign(name, length);
}

TShockwaveFlash::~TShockwaveFlash() {
  DestroyHandle();
  WriteStats();
}

void TShockwaveFlash::CreateParams(vcl::TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = L"QuillaneMoviePlayer";
  params.classStyle = 0;  // no double-click messages: every release stays a release
}

void TShockwaveFlash::CreateWnd() {
  TWinControl::CreateWnd();
  timerRunning_ = false;
  UpdateTimer();
}

void TShockwaveFlash::DestroyWnd() {
  if (timerRunning_) KillTimer(Handle(), kFrameTimer);
  timerRunning_ = false;
  pictureCurrent_ = false;
}

SystemClockReading ReadSystemClock() {
  SystemClockReading reading;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // 100-nanosecond steps since 1601; 1970 is 11644473600 seconds later.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  reading.utcMilliseconds = static_cast<double>(ticks / 10000) - 11644473600000.0;
  TIME_ZONE_INFORMATION zone{};
  switch (GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_DAYLIGHT: reading.timezoneOffsetMinutes = -(zone.Bias + zone.DaylightBias); break;
    case TIME_ZONE_ID_STANDARD: reading.timezoneOffsetMinutes = -(zone.Bias + zone.StandardBias); break;
    case TIME_ZONE_ID_UNKNOWN: reading.timezoneOffsetMinutes = -zone.Bias; break;
    default: break;  // no zone to be had: UTC
  }
  return reading;
}

void TShockwaveFlash::SetMovie(const std::wstring& path) {
  movie_ = path;
  player_.reset();
  std::vector<std::uint8_t> bytes;
  if (path != L" " && !path.empty() && ReadWholeFile(path, bytes)) {
    try {
      // Scripts read the computer's own clock: a movie that shows the time shows it right.
      player::ScriptClock clock;
      clock.utcMilliseconds = [] { return ReadSystemClock().utcMilliseconds; };
      clock.timezoneOffsetMinutes = ReadSystemClock().timezoneOffsetMinutes;
      auto loaded = std::make_unique<player::Player>(std::move(bytes), &imaging::systemDecoder(),
                                                     &fonts::systemFonts(), clock);
      if (loaded->ok()) player_ = std::move(loaded);
    } catch (const std::exception&) {
      // A file that the player cannot take is no movie: the background shows alone.
    }
  }
  playing_ = player_ != nullptr;
  pictureCurrent_ = false;
  UpdateTimer();
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TShockwaveFlash::SetBGColor(const std::wstring& code) {
  std::uint32_t rgb = 0;
  if (!ParseColourCode(code, rgb)) return;
  background_ = rgb;
  backgroundText_ = code;
  pictureCurrent_ = false;
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TShockwaveFlash::SetPlaying(bool playing) {
  playing_ = playing && player_ != nullptr;
  UpdateTimer();
}

int TShockwaveFlash::CurrentFrame() const { return player_ ? player_->currentFrame() : 0; }

void TShockwaveFlash::UpdateTimer() {
  if (!HandleAllocated()) return;
  HWND window = Handle();
  // Single-frame movies still tick: their sprites have timelines of their own.
  // Without a playing movie the timer runs slowly, to copy a new whole picture again for a
  // while (see copyWholeUntil_).
  UINT interval = kStillRefreshMs;
  frameInterval_ = 0;
  if (playing_ && player_) {
    double rate = player_->frameRate();
    if (!(rate > 0)) rate = 12;
    rate = std::clamp(rate, 1.0, 120.0);
    frameInterval_ = 1000.0 / rate;
    // The timer runs at twice the frame rate and each message checks the clock: a timer
    // message comes late by up to its own period, so at the frame rate the movie would lag.
    interval = std::max<UINT>(USER_TIMER_MINIMUM, static_cast<UINT>(frameInterval_ / 2));
  }
  if (timerRunning_ && interval == timerInterval_) return;
  timerInterval_ = interval;
  nextFrameAt_ = NowMs() + frameInterval_;
  timerRunning_ = SetTimer(window, kFrameTimer, interval, nullptr) != 0;
}

void TShockwaveFlash::OnTimer() {
  if (!(frameInterval_ > 0) || !player_ || !playing_) {
    Tick(0);
    return;
  }
  const double now = NowMs();
  if (now < nextFrameAt_ - kEarlyMs) return;  // no frame due yet
  int frames = 1;
  nextFrameAt_ += frameInterval_;
  if (now - nextFrameAt_ >= frameInterval_) {
    // More than a frame behind: one more frame now, without its picture; past that the
    // time is given up rather than made good in a burst.
    ++frames;
    nextFrameAt_ += frameInterval_;
    if (now - nextFrameAt_ >= frameInterval_) nextFrameAt_ = now + frameInterval_;
  }
  Tick(frames);
}

void TShockwaveFlash::Tick(int frames) {
  ++stats_.ticks;
  if (player_ && playing_) {
    for (int i = 0; i < frames; ++i) player_->advance();
    stats_.advanced += static_cast<std::uint64_t>(frames);
  }
  if (IsWindowVisible(Handle())) {
    if (dropNext_ || GetTickCount64() < dropUntil_ || InputWaiting()) {
      // The player still compares with the picture it drew last: the next drawing takes in
      // every change of the frames left out.
      ++stats_.dropped;
      dropNext_ = false;
    } else {
      LARGE_INTEGER start, end, frequency;
      QueryPerformanceCounter(&start);
      std::vector<gfx::IntRect> parts = UpdatePicture();
      if (GetTickCount64() < copyWholeUntil_) parts = {{0, 0, picture_.width, picture_.height}};
      if (parts.empty()) {
        ++stats_.unchanged;
      } else {
        ++stats_.drawn;
        for (const gfx::IntRect& part : parts)
          stats_.pixelsCopied += static_cast<std::uint64_t>(part.x1 - part.x0) * (part.y1 - part.y0);
        CopyToWindow(parts);
        QueryPerformanceCounter(&end);
        QueryPerformanceFrequency(&frequency);
        const double took = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                            static_cast<double>(std::max<LONGLONG>(frequency.QuadPart, 1));
        if (took > renderTimeLimit_) {
          dropNext_ = true;
          dropUntil_ = GetTickCount64() + static_cast<ULONGLONG>(std::ceil(took));
        }
      }
    }
  }
  if (!statsFile_.empty() && GetTickCount64() - statsWritten_ >= kStatsEveryMs) WriteStats();
}

gfx::Bitmap TShockwaveFlash::RenderFrame(int width, int height) const {
  gfx::Bitmap picture(std::max(width, 0), std::max(height, 0));
  if (player_) {
    player::Player::RenderOptions options;
    options.background = background_;
    options.antialias = true;
    player_->render(picture, options);
    // The player now compares its next frames with this picture, not with the window's.
    pictureCurrent_ = false;
  } else {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u | background_);
  }
  return picture;
}

std::vector<gfx::IntRect> TShockwaveFlash::UpdatePicture() {
  RECT client;
  GetClientRect(Handle(), &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return {};
  if (picture_.width != width || picture_.height != height) {
    picture_ = gfx::Bitmap(width, height);
    pictureCurrent_ = false;
  }
  player::Player::RenderOptions options;
  options.background = background_;
  options.antialias = true;
  std::vector<gfx::IntRect> parts{{0, 0, width, height}};
  if (pictureCurrent_) {
    if (!player_) return {};
    parts.clear();
    for (const gfx::IntRect& changed : player_->changedParts(width, height, options)) {
      const gfx::IntRect part = Clipped(changed, width, height);
      if (!IsEmpty(part)) parts.push_back(part);
    }
    if (parts.empty()) return {};
  }
  if (player_)
    player_->render(picture_, options, parts);
  else
    picture_.fill(0xFF000000u | background_);
  if (!pictureCurrent_) copyWholeUntil_ = GetTickCount64() + kSettleMs;
  pictureCurrent_ = true;
  return parts;
}

void TShockwaveFlash::Copy(HDC dc, const gfx::IntRect& part) const {
  const gfx::IntRect r = Clipped(part, picture_.width, picture_.height);
  if (IsEmpty(r)) return;
  // The rows of the part as a top-down picture as wide as the whole one.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture_.width;
  info.bmiHeader.biHeight = -(r.y1 - r.y0);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const std::uint32_t* rows = picture_.pixels.data() + static_cast<size_t>(r.y0) * picture_.width;
  SetDIBitsToDevice(dc, r.x0, r.y0, static_cast<DWORD>(r.x1 - r.x0),
                    static_cast<DWORD>(r.y1 - r.y0), r.x0, 0, 0, static_cast<UINT>(r.y1 - r.y0),
                    rows, &info, DIB_RGB_COLORS);
}

void TShockwaveFlash::CopyToWindow(const std::vector<gfx::IntRect>& parts) {
  if (parts.empty() || !IsWindowVisible(Handle())) return;
  HDC dc = GetDC(Handle());
  for (const gfx::IntRect& part : parts) Copy(dc, part);
  ReleaseDC(Handle(), dc);
}

void TShockwaveFlash::WriteStats() const {
  if (statsFile_.empty()) return;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  char text[512];
  int length =
      std::snprintf(text, sizeof text,
                    "milliseconds %llu\nticks %llu\nadvanced %llu\ndrawn %llu\nunchanged %llu\n"
                    "pixels_copied %llu\ndropped %llu\nworking_set %llu\npeak_working_set %llu\n",
                    static_cast<unsigned long long>(GetTickCount64()),
                    static_cast<unsigned long long>(stats_.ticks),
                    static_cast<unsigned long long>(stats_.advanced),
                    static_cast<unsigned long long>(stats_.drawn),
                    static_cast<unsigned long long>(stats_.unchanged),
                    static_cast<unsigned long long>(stats_.pixelsCopied),
                    static_cast<unsigned long long>(stats_.dropped),
                    static_cast<unsigned long long>(memory.WorkingSetSize),
                    static_cast<unsigned long long>(memory.PeakWorkingSetSize));
  if (length <= 0) return;
  // Written beside and then moved over, so that a reader never sees half of it.
  const std::wstring partial = statsFile_ + L".new";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  bool ok = WriteFile(file, text, static_cast<DWORD>(std::min<int>(length, sizeof text - 1)),
                      &written, nullptr) != 0;
  CloseHandle(file);
  if (ok) MoveFileExW(partial.c_str(), statsFile_.c_str(), MOVEFILE_REPLACE_EXISTING);
  statsWritten_ = GetTickCount64();
}

void TShockwaveFlash::RequestHover() {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_HOVER;
  track.hwndTrack = Handle();
  track.dwHoverTime = HOVER_DEFAULT;
  TrackMouseEvent(&track);
}

LRESULT TShockwaveFlash::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the frame covers every pixel; erasing first would flicker
    case WM_PAINT: {
      // What was laid bare is copied whole from the kept picture, brought up to date first.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      const std::vector<gfx::IntRect> changed = UpdatePicture();
      Copy(dc, {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom});
      EndPaint(Handle(), &ps);
      CopyToWindow(changed);  // outside what was laid bare, which the paint is clipped to
      return 0;
    }
    case WM_SIZE:
      // The stage is scaled to the new size: every pixel moves.
      InvalidateRect(Handle(), nullptr, FALSE);
      break;
    case WM_PRINTCLIENT: {
      const std::vector<gfx::IntRect> changed = UpdatePicture();
      Copy(reinterpret_cast<HDC>(wParam), {0, 0, picture_.width, picture_.height});
      CopyToWindow(changed);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kFrameTimer) {
        OnTimer();
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      RequestHover();
      break;
    case WM_MOUSEHOVER:
      RequestHover();  // a mouse that keeps resting is reported again
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus();
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}
