/*
 * Builds a borderless, maximised, topmost window filled by the movie player, and closes it on user
 * input. The constructor creates the player before it hooks up the handlers, since those use it.
 * The creation handler then reads background and movie from the settings file, and a message hook
 * watches the player's window for input that ends the run.
 */
#include "saver/Unit1.h"

#include "base/string_list.h"
#include "forms/application.h"
#include "forms/error_boxes.h"
#include "settings/settings_file.h"

TForm1* Form1 = nullptr;

namespace {

// The first settings line that selects the "Filled" background.
constexpr wchar_t kFilledBackground[] = L"1";
// The movie value that unloads the movie.
constexpr wchar_t kNoMovie[] = L" ";

}  // namespace

TForm1::TForm1(vcl::TComponent* Owner) : TForm(Owner) {
  SetName(L"Form1");
  SetBounds(0, 0, 0, 0);
  SetClientWidth(570);
  SetClientHeight(328);
  SetBorderStyle(vcl::TFormBorderStyle::bsNone);
  SetWindowState(vcl::TWindowState::wsMaximized);
  SetFormStyle(vcl::TFormStyle::fsStayOnTop);
  SetTransparentColor(true);
  // Red, green and blue are all 193 (193 * 65536 + 193 * 256 + 193), so RGB and BGR byte order
  // give the same number.
  SetTransparentColorValue(12698049);  // C1C1C1, the player's initial background
  SetColor(vcl::clBtnFace);
  SetCaption(L"Quillane ScrenSaver");
  SetFont(vcl::TFont{L"Tahoma", -11, vcl::clWindowText, DEFAULT_CHARSET, false});
  SetIcon(LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"));

  ShockwaveFlash1 = new TShockwaveFlash(this);
  ShockwaveFlash1->SetName(L"ShockwaveFlash1");
  ShockwaveFlash1->SetParent(this);
  ShockwaveFlash1->SetBounds(0, 0, 570, 328);
  ShockwaveFlash1->SetAlign(vcl::TAlign::alClient);
  ShockwaveFlash1->SetTabOrder(0);

  ApplicationEvents1 = new vcl::TApplicationEvents(this);
  ApplicationEvents1->SetName(L"ApplicationEvents1");
  ApplicationEvents1->OnMessage = [this](MSG& Msg, bool& Handled) {
    ApplicationEvents1Message(Msg, Handled);
  };

  OnCreate = [this](vcl::TObject* Sender) { FormCreate(Sender); };
  OnActivate = [this](vcl::TObject* Sender) { FormActivate(Sender); };
  OnShow = [this](vcl::TObject* Sender) { FormShow(Sender); };
}

void TForm1::FormCreate(vcl::TObject* /*Sender*/) {
  const std::wstring path = settings::SettingsPath(settings::ProfileFolder());
  if (settings::FileExists(path)) {
    vcl::TStringList lines;
    settings::Load(path, lines);
    if (settings::Line(lines, 0) == kFilledBackground)
      ShockwaveFlash1->SetBGColor(settings::Line(lines, 1));
    const std::wstring& movie = settings::Line(lines, 2);
    if (settings::FileExists(movie)) {
      ShockwaveFlash1->SetMovie(movie);
    } else {
      vcl::ShowMessage(kMissingMovieText);
      Close();
    }
  } else {
    vcl::TStringList lines;
    // No movie is set on this path, so this run shows only the background.
    settings::CreateWithDefaults(path, lines);
  }
  SetCapture(Handle());
}

void TForm1::ApplicationEvents1Message(MSG& Msg, bool& Handled) {
  if (!ShockwaveFlash1 || !ShockwaveFlash1->HandleAllocated() ||
      Msg.hwnd != ShockwaveFlash1->Handle()) {
    Handled = false;
    return;
  }
  // The player asks for hover messages when the mouse moves over it, so a mouse never moved there
  // ends nothing.
  if (Msg.message == WM_LBUTTONUP || Msg.message == WM_MOUSEHOVER || Msg.message == WM_KEYDOWN) {
    // The player is still used below, so closing must not destroy it at once.
    Close();
    ShockwaveFlash1->SetPlaying(false);
    ShockwaveFlash1->Stop();
    ShockwaveFlash1->SetMovie(kNoMovie);
    Handled = false;
  }
}

void TForm1::FormActivate(vcl::TObject* /*Sender*/) {
  ShowWindow(vcl::Application->Handle(), SW_HIDE);
}

void TForm1::FormShow(vcl::TObject* /*Sender*/) { ShowWindow(vcl::Application->Handle(), SW_HIDE); }
