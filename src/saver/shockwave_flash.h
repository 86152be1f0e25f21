// The movie player control: a child window that plays an SWF movie with the built-in player,
// one frame per timer tick, the whole stage scaled into the window, edges anti-aliased.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "forms/controls.h"
#include "gfx/bitmap.h"

namespace player {
class Player;
}

// The background colour the control starts with, equal to the saver window's colour key.
inline constexpr wchar_t kInitialBackground[] = L"C1C1C1";

// Parses a colour code: exactly six hexadecimal digits RRGGBB, either case, nothing else.
// Returns false (and leaves `rgb` alone) for anything else.
bool ParseColourCode(const std::wstring& code, std::uint32_t& rgb);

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

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  void UpdateTimer();
  void Tick();
  void Draw(HDC dc);
  void RequestHover();

  std::wstring movie_;
  std::unique_ptr<player::Player> player_;
  std::wstring backgroundText_ = kInitialBackground;
  std::uint32_t background_ = 0xC1C1C1;
  bool playing_ = false;
  bool timerRunning_ = false;
  UINT timerInterval_ = 0;
};
