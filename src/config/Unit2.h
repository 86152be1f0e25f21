// The configuration dialog: edits the settings file, tries the chosen movie and colour in a
// saver window, and speaks English or Russian.
#pragma once

#include <string>

#include "base/string_list.h"
#include "forms/dialogs.h"
#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/std_controls.h"

class TForm2 : public vcl::TForm {
 public:
  explicit TForm2(vcl::TComponent* Owner);

  vcl::TColorDialog* ColorDialog1;
  vcl::TEdit* Edit1;
  vcl::TButton* Button1;
  vcl::TButton* Button2;
  vcl::TLabel* Label2;
  vcl::TButton* Button3;
  vcl::TButton* Button4;
  vcl::TRadioGroup* RadioGroup1;
  vcl::TGroupBox* GroupBox1;
  vcl::TOpenDialog* OpenDialog1;
  vcl::TPopupMenu* PopupMenu1;
  vcl::TMenuItem* ENGMUI1;
  vcl::TMenuItem* RUMUI1;
  vcl::TLabel* Label1;
  vcl::TGroupBox* GroupBox2;
  vcl::TButton* Button5;
  vcl::TEdit* Edit2;

  void FormCreate(vcl::TObject* Sender);
  void RadioGroup1Click(vcl::TObject* Sender);
  void Button5Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);
  void Button3Click(vcl::TObject* Sender);
  void Button4Click(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  void EnglishUI(vcl::TObject* Sender);
  void Russify(vcl::TObject* Sender);
  void ENGMUI1Click(vcl::TObject* Sender);
  void RUMUI1Click(vcl::TObject* Sender);
  void Label1MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                       int X, int Y);
  void Label1MouseEnter(vcl::TObject* Sender);
  void Label1MouseLeave(vcl::TObject* Sender);
};

extern TForm2* Form2;

// The lines of the settings file, from the dialog's creation to the end of the program.
extern vcl::TStringList* SettingsLines;
// USERPROFILE as the dialog read it at its creation; OK saves under it.
extern std::wstring ProfileDir;
// What Test says about a movie file that does not exist, in the current language.
extern std::wstring NoMovieText;

// The bilingual caption of the language label: Russian, one carriage return, English.
inline constexpr wchar_t kLanguageLabelCaption[] = L"Язык интерфейса\rInteface Language";
