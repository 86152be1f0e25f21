#include "saver/shockwave_flash.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fonts/gdi_fonts.h"
#include "imaging/wic_decoder.h"
#include "player/player.h"

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kStillRefreshMs = 500;
// Movies larger than this are not read: no real movie comes near it.
constexpr LONGLONG kLargestMovie = 512ll * 1024 * 1024;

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

TShockwaveFlash::TShockwaveFlash(vcl::TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

TShockwaveFlash::~TShockwaveFlash() { DestroyHandle(); }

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
}

void TShockwaveFlash::SetMovie(const std::wstring& path) {
  movie_ = path;
  player_.reset();
  std::vector<std::uint8_t> bytes;
  if (path != L" " && !path.empty() && ReadWholeFile(path, bytes)) {
    try {
      auto loaded = std::make_unique<player::Player>(std::move(bytes), &imaging::systemDecoder(),
                                                     &fonts::systemFonts());
      if (loaded->ok()) player_ = std::move(loaded);
    } catch (const std::exception&) {
      // A file that the player cannot take is no movie: the background shows alone.
    }
  }
  playing_ = player_ != nullptr;
  UpdateTimer();
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TShockwaveFlash::SetBGColor(const std::wstring& code) {
  std::uint32_t rgb = 0;
  if (!ParseColourCode(code, rgb)) return;
  background_ = rgb;
  backgroundText_ = code;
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
  // Without a playing movie the still picture is drawn again now and then: Wine maps a
  // layered window only after its first paint, so a picture drawn once could stay unseen.
  UINT interval = kStillRefreshMs;
  if (playing_ && player_) {
    double rate = player_->frameRate();
    if (!(rate > 0)) rate = 12;
    rate = std::clamp(rate, 1.0, 120.0);
    interval = static_cast<UINT>(std::lround(1000.0 / rate));
  }
  if (timerRunning_ && interval == timerInterval_) return;
  timerInterval_ = interval;
  timerRunning_ = SetTimer(window, kFrameTimer, interval, nullptr) != 0;
}

void TShockwaveFlash::Tick() {
  if (player_ && playing_) player_->advance();
  if (IsWindowVisible(Handle())) {
    HDC dc = GetDC(Handle());
    Draw(dc);
    ReleaseDC(Handle(), dc);
  }
}

gfx::Bitmap TShockwaveFlash::RenderFrame(int width, int height) const {
  gfx::Bitmap picture(std::max(width, 0), std::max(height, 0));
  if (player_) {
    player::Player::RenderOptions options;
    options.background = background_;
    options.antialias = true;
    player_->render(picture, options);
  } else {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u | background_);
  }
  return picture;
}

void TShockwaveFlash::Draw(HDC dc) {
  RECT client;
  GetClientRect(Handle(), &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  gfx::Bitmap picture = RenderFrame(client.right, client.bottom);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // rows top to bottom, as the picture holds them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(picture.width), static_cast<DWORD>(picture.height),
                    0, 0, 0, static_cast<UINT>(picture.height), picture.pixels.data(), &info,
                    DIB_RGB_COLORS);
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
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      Draw(dc);
      EndPaint(Handle(), &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Draw(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kFrameTimer) {
        Tick();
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
