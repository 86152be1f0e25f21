// The movie player control: a child window that plays an SWF movie with the built-in player,
// one frame per timer tick, the whole stage scaled into the window, edges anti-aliased.
// The window's picture is kept between frames: each tick draws and copies only the part
// that changed, and nothing while the picture stands still.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "gfx/bitmap.h"
#include "gfx/rasterizer.h"

namespace player {
class Player;
}

// The background colour the control starts with, equal to the saver window's colour key.
inline constexpr wchar_t kInitialBackground[] = L"C1C1C1";

// Parses a colour code: exactly six hexadecimal digits RRGGBB, either case, nothing else.
// Returns false (and leaves `rgb` alone) for anything else.
bool ParseColourCode(const std::wstring& code, std::uint32_t& rgb);

// This computer's clock as a movie's scripts read it (Date): milliseconds since 1970 UTC,
// and the local time zone's offset from UTC in minutes, daylight saving included.
struct SystemClockReading {
  double utcMilliseconds = 0;
  double timezoneOffsetMinutes = 0;
};
SystemClockReading ReadSystemClock();

class TShockwaveFlash : public vcl::TWinControl {
 public:
  explicit TShockwaveFlash(vcl::TComponent* owner);
  ~TShockwaveFlash() override;

  // Setting a path reads that file and plays it at once, looping; " " unloads. A file that
  // cannot be read, or that is no movie, leaves no movie: the background colour shows alone.
  const std::wstring& Movie() const { return movie_; }
  void SetMovie(const std::wstring& path);
  bool MovieLoaded() const { return player_ != nullptr; }

  // Six hexadecimal digits RRGGBB. A text that is no colour code leaves the colour as it was.
  const std::wstring& BGColor() const { return backgroundText_; }
  void SetBGColor(const std::wstring& code);
  std::uint32_t BackgroundRGB() const { return background_; }

  bool Playing() const { return playing_; }
  void SetPlaying(bool playing);
  void Stop() { SetPlaying(false); }
  int CurrentFrame() const;

  // The picture the window shows at the given size: the current frame on the background,
  // always at high quality (anti-aliased edges) and scaled to show all of the stage
  // (aspect kept, centred, the rest in the background colour).
  gfx::Bitmap RenderFrame(int width, int height) const;

  // What the frame clock has done since the control was made; for tests and measurements.
  // When the environment variable QUILLANE_FRAME_STATS names a file, the control writes
  // these figures there about once a second and when it goes, with the time and memory.
  struct FrameStats {
    std::uint64_t ticks = 0;         // frame steps (timer messages that found a frame due)
    std::uint64_t advanced = 0;      // frames the movie moved on
    std::uint64_t drawn = 0;         // ticks that copied a picture (a part of the window or all)
    std::uint64_t unchanged = 0;     // ticks that found nothing to draw
    std::uint64_t pixelsCopied = 0;  // pixels that ticks copied to the window
    std::uint64_t dropped = 0;       // ticks whose picture was left out (see below)
  };
  const FrameStats& Stats() const { return stats_; }

  // A tick whose drawing takes longer than this (milliseconds) is followed by ticks that only
  // move the movie on and leave the picture out, for at least as long as that drawing took,
  // and at least one: a movie too heavy to draw at its rate is shown at a lower one, the
  // ticks never queue up behind each other, and the window's input waits for no more than
  // one drawing. A tick also leaves its picture out while a key or button waits.
  static constexpr UINT kDefaultRenderTimeLimit = 100;
  void SetRenderTimeLimit(UINT milliseconds) { renderTimeLimit_ = milliseconds; }

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  void UpdateTimer();
  void OnTimer();
  // One frame step: moves the movie on by `frames` (when it plays) and draws what changed.
  void Tick(int frames);
  // Brings the kept picture to the current frame at the window's size; the parts drawn
  // anew (none when nothing changed).
  std::vector<gfx::IntRect> UpdatePicture();
  // Copies a part of the kept picture to the window.
  void Copy(HDC dc, const gfx::IntRect& part) const;
  // Copies parts through the window's own device context, when the window shows.
  void CopyToWindow(const std::vector<gfx::IntRect>& parts);
  void RequestHover();
  void WriteStats() const;

  std::wstring movie_;
  std::unique_ptr<player::Player> player_;
  std::wstring backgroundText_ = kInitialBackground;
  std::uint32_t background_ = 0xC1C1C1;
  bool playing_ = false;
  bool timerRunning_ = false;
  UINT timerInterval_ = 0;
  double frameInterval_ = 0;  // milliseconds a frame; 0 while no movie plays
  double nextFrameAt_ = 0;    // when the next frame is due, on the performance counter
  gfx::Bitmap picture_;       // what the window shows
  // False when picture_ no longer matches what the player last drew into it: the next
  // update draws it whole.
  mutable bool pictureCurrent_ = false;
  // Until then every tick copies the whole picture: Wine maps a layered window only after
  // its first paint, so a picture copied once could stay unseen.
  ULONGLONG copyWholeUntil_ = 0;
  FrameStats stats_;
  UINT renderTimeLimit_ = kDefaultRenderTimeLimit;
  bool dropNext_ = false;
  ULONGLONG dropUntil_ = 0;
  std::wstring statsFile_;
  mutable ULONGLONG statsWritten_ = 0;
};
