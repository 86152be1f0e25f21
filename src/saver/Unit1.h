// The saver window: plays the chosen movie over the desktop and ends on a click, a resting
// mouse or a key press over the movie.
#pragma once

#include <windows.h>

#include "forms/application_events.h"
#include "forms/forms.h"
#include "saver/shockwave_flash.h"

class TForm1 : public vcl::TForm {
 public:
  explicit TForm1(vcl::TComponent* Owner);

  TShockwaveFlash* ShockwaveFlash1;
  vcl::TApplicationEvents* ApplicationEvents1;

  void FormCreate(vcl::TObject* Sender);
  void ApplicationEvents1Message(MSG& Msg, bool& Handled);
  void FormActivate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
};

extern TForm1* Form1;

// What the saver window says when the movie named in the settings does not exist.
inline constexpr wchar_t kMissingMovieText[] = L"Selected SWF doesn't exists!";
