/*
 * Builds the configuration dialog in code and ties it to the settings file. The constructor lays
 * out the controls in English and attaches the handlers last; FormCreate then loads the stored
 * lines into the controls, or has a new settings file made when there is none. From then on the
 * controls hold the unsaved state: Test reads them directly, while OK copies them into
 * SettingsLines and saves that list under ProfileDir. FormCreate fills both of those globals, so
 * it has to run before OK can work.
 */
#include "config/Unit2.h"

#include "base/sysutils.h"
#include "config/colour_code.h"
#include "forms/application.h"
#include "forms/colors.h"
#include "forms/error_boxes.h"
#include "saver/Unit1.h"
#include "settings/settings_file.h"

// The label's mouse handlers take position and cursor through this pointer and not through `this`,
// so it must point to the open dialog before the mouse reaches the label.
TForm2* Form2 = nullptr;
// Owned by FormCreate, which frees the previous list before making the next; OK dereferences it
// without a check.
vcl::TStringList* SettingsLines = nullptr;
std::wstring ProfileDir;
std::wstring NoMovieText;

namespace {

// Both words are written to the language line and compared exactly when it is read. A file with
// another spelling there opens in English.
constexpr wchar_t kEnglishLanguage[] = L"ENGMUI";
constexpr wchar_t kRussianLanguage[] = L"RUMUI";
// The saver window's transparency key, which "Transparent" puts into the colour field.
constexpr wchar_t kTransparencyKeyCode[] = L"C1C1C1";

// Bounds count from the parent's corner, not the form's: Edit2 at 16, 29 inside GroupBox2 at 8, 8
// lies at 24, 37 in the form.
template <class T>
T* Place(T* control, vcl::TWinControl* parent, int left, int top, int width, int height) {
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace

TForm2::TForm2(vcl::TComponent* Owner) : TForm(Owner) {
  SetCaption(L"Quillane ScreenSaver Config");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
  SetPosition(vcl::TPosition::poDefault);
  SetColor(vcl::clBtnFace);
  SetClientWidth(385);
  SetClientHeight(188);

  ColorDialog1 = new vcl::TColorDialog(this);
  Edit1 = new vcl::TEdit(this);
  Button1 = new vcl::TButton(this);
  Button2 = new vcl::TButton(this);
  Label2 = new vcl::TLabel(this);
  Button3 = new vcl::TButton(this);
  Button4 = new vcl::TButton(this);
  RadioGroup1 = new vcl::TRadioGroup(this);
  GroupBox1 = new vcl::TGroupBox(this);
  OpenDialog1 = new vcl::TOpenDialog(this);
  PopupMenu1 = new vcl::TPopupMenu(this);
  ENGMUI1 = new vcl::TMenuItem(this);
  RUMUI1 = new vcl::TMenuItem(this);
  Label1 = new vcl::TLabel(this);
  GroupBox2 = new vcl::TGroupBox(this);
  Button5 = new vcl::TButton(this);
  Edit2 = new vcl::TEdit(this);

  Place(GroupBox2, this, 8, 8, 369, 66);
  GroupBox2->SetTabOrder(5);
  GroupBox2->SetCaption(L" Path to your SWF ");
  Place(Edit2, GroupBox2, 16, 29, 298, 21);
  Edit2->SetTabOrder(1);
  Edit2->SetReadOnly(true);
  Place(Button5, GroupBox2, 320, 27, 33, 25);
  Button5->SetTabOrder(0);
  Button5->SetCaption(L"...");

  Place(RadioGroup1, this, 8, 80, 177, 57);
  RadioGroup1->SetTabOrder(0);
  RadioGroup1->SetCaption(L" Background - Type ");
  RadioGroup1->AddItem(L"Transparent");
  RadioGroup1->AddItem(L"Filled");
  // The designed selection, made before the handler is attached: it runs nothing.
  RadioGroup1->SetItemIndex(0);

  Place(GroupBox1, this, 191, 80, 177, 57);
  GroupBox1->SetTabOrder(1);
  GroupBox1->SetCaption(L" Background - Color ");
  GroupBox1->SetEnabled(false);
  Place(Label2, GroupBox1, 16, 21, 8, 13);
  Label2->SetCaption(L"#");
  Label2->SetEnabled(false);
  Place(Edit1, GroupBox1, 30, 18, 51, 21);
  Edit1->SetTabOrder(1);
  Edit1->SetText(L"c1c1c1");
  Edit1->SetEnabled(false);
  Place(Button1, GroupBox1, 87, 16, 75, 23);
  Button1->SetTabOrder(0);
  Button1->SetCaption(L"Set Color");
  Button1->SetEnabled(false);

  Place(Button3, this, 8, 151, 57, 25);
  Button3->SetTabOrder(3);
  Button3->SetCaption(L"OK");
  Place(Button4, this, 71, 151, 59, 25);
  Button4->SetTabOrder(4);
  Button4->SetCaption(L"Cancel");
  Place(Button2, this, 136, 151, 73, 25);
  Button2->SetTabOrder(2);
  Button2->SetCaption(L"Test");

  Place(Label1, this, 221, 151, 147, 29);
  Label1->SetCaption(L"Язык...");
  Label1->SetAlignment(vcl::TAlignment::taCenter);
  Label1->SetWordWrap(true);
  Label1->SetFont(Font());

  OpenDialog1->SetFilter(L"Looped SWF|*.SWF");

  ENGMUI1->SetCaption(L"English Interface");
  ENGMUI1->SetChecked(true);
  RUMUI1->SetCaption(L"Русский интерфейс");
  RUMUI1->SetChecked(false);
  PopupMenu1->Add(ENGMUI1);
  PopupMenu1->Add(RUMUI1);

  // Attached after every control has its starting value, so that nothing set above runs a handler
  // while the form is half built.
  OnCreate = [this](vcl::TObject* sender) { FormCreate(sender); };
  RadioGroup1->OnClick = [this](vcl::TObject* sender) { RadioGroup1Click(sender); };
  Button5->OnClick = [this](vcl::TObject* sender) { Button5Click(sender); };
  Button2->OnClick = [this](vcl::TObject* sender) { Button2Click(sender); };
  Button3->OnClick = [this](vcl::TObject* sender) { Button3Click(sender); };
  Button4->OnClick = [this](vcl::TObject* sender) { Button4Click(sender); };
  Button1->OnClick = [this](vcl::TObject* sender) { Button1Click(sender); };
  ENGMUI1->OnClick = [this](vcl::TObject* sender) { ENGMUI1Click(sender); };
  RUMUI1->OnClick = [this](vcl::TObject* sender) { RUMUI1Click(sender); };
  Label1->OnMouseDown = [this](vcl::TObject* sender, vcl::TMouseButton button,
                               vcl::TShiftState shift, int x,
                               int y) { Label1MouseDown(sender, button, shift, x, y); };
  Label1->OnMouseEnter = [this](vcl::TObject* sender) { Label1MouseEnter(sender); };
  Label1->OnMouseLeave = [this](vcl::TObject* sender) { Label1MouseLeave(sender); };
}

// Moves the stored lines into the controls. The order matters: the list must exist before Load
// fills it, and ProfileDir must be known before the path is made from it.
void TForm2::FormCreate(vcl::TObject* /*Sender*/) {
  NoMovieText = L"Selected SWF doesn't exists!";
  // A dialog made again in the same process starts from an empty list, as the first did.
  delete SettingsLines;
  SettingsLines = new vcl::TStringList;
  ProfileDir = settings::ProfileFolder();
  const std::wstring path = settings::SettingsPath(ProfileDir);
  if (settings::FileExists(path)) {
    settings::Load(path, *SettingsLines);
    // The background type goes in before the colour. Its click handler is attached by now and
    // overwrites the colour field for "Transparent", so the stored code has to be set after it.
    RadioGroup1->SetItemIndex(
        vcl::StrToInt(settings::Line(*SettingsLines, settings::kBackgroundTypeLine)));
    Edit1->SetText(settings::Line(*SettingsLines, settings::kColourCodeLine));
    Edit2->SetText(settings::Line(*SettingsLines, settings::kMoviePathLine));
    const std::wstring& language = settings::Line(*SettingsLines, settings::kLanguageLine);
    if (language == kEnglishLanguage) {
      // The form's own texts are the English ones already.
    } else if (language == kRussianLanguage) {
      // The marks are set here as well as the texts, because Russify leaves the menu alone and OK
      // decides the saved language by the English item's mark.
      ENGMUI1->SetChecked(false);
      RUMUI1->SetChecked(true);
      Russify(Form2);
    }
  } else {
    // The controls are not touched on this path: they keep the constructor's values, which are
    // "Transparent", c1c1c1, an empty movie path and English.
    settings::CreateWithDefaults(path, *SettingsLines);
  }
  Label1->SetCaption(kLanguageLabelCaption);
}

// Index 1 is "Filled", by the order of the AddItem calls. Any other index locks the colour
// controls and forces the key colour into the field, so a colour picked earlier is lost when the
// user goes to "Transparent" and back.
void TForm2::RadioGroup1Click(vcl::TObject* /*Sender*/) {
  const bool filled = RadioGroup1->ItemIndex() == 1;
  GroupBox1->SetEnabled(filled);
  Label2->SetEnabled(filled);
  Edit1->SetEnabled(filled);
  Button1->SetEnabled(filled);
  if (!filled) Edit1->SetText(kTransparencyKeyCode);
}

// Edit2 is read-only, so the user can change the path through this button alone. Cancelling the
// file dialog keeps the old one.
void TForm2::Button5Click(vcl::TObject* /*Sender*/) {
  if (OpenDialog1->Execute()) Edit2->SetText(OpenDialog1->FileName());
}

// Tries the values now in the controls, saved or not. The saver form has to be created first,
// since its player takes the colour and the movie.
void TForm2::Button2Click(vcl::TObject* /*Sender*/) {
  vcl::Application->CreateForm(Form1);
  Form1->ShockwaveFlash1->SetBGColor(Edit1->Text());
  const std::wstring movie = Edit2->Text();
  // A missing file, or a path still empty, brings the message in the current language; the saver
  // window is shown afterwards in either case, with the colour already set.
  if (settings::FileExists(movie))
    Form1->ShockwaveFlash1->SetMovie(movie);
  else
    vcl::ShowMessage(NoMovieText);
  Form1->Show();
}

// Writes the four settings back at the same line numbers that FormCreate reads, then saves the
// list and closes. A setting added to one of the two methods needs its counterpart in the other.
void TForm2::Button3Click(vcl::TObject* /*Sender*/) {
  settings::ReplaceLine(*SettingsLines, settings::kBackgroundTypeLine,
                        std::to_wstring(RadioGroup1->ItemIndex()));
  settings::ReplaceLine(*SettingsLines, settings::kColourCodeLine, Edit1->Text());
  settings::ReplaceLine(*SettingsLines, settings::kMoviePathLine, Edit2->Text());
  // The menu marks are the sole record of the current language, so whatever switches the texts
  // must keep exactly one item marked.
  settings::ReplaceLine(*SettingsLines, settings::kLanguageLine,
                        ENGMUI1->Checked() ? kEnglishLanguage : kRussianLanguage);
  settings::Save(settings::SettingsPath(ProfileDir), *SettingsLines);
  Close();
}

void TForm2::Button4Click(vcl::TObject* /*Sender*/) { Close(); }

void TForm2::Button1Click(vcl::TObject* /*Sender*/) {
  // Cancelling leaves the code as it was. A picked value of 0x336699 holds red 99, green 66 and
  // blue 33, and so becomes "996633".
  if (!ColorDialog1->Execute()) return;
  Edit1->SetText(ColorToCode(ColorDialog1->Color()));
}

// Changes texts only, NoMovieText included; the menu marks are left to the caller. A caption added
// here needs its twin in Russify, or it stays in the old language after a switch. The OK button
// reads the same in both.
void TForm2::EnglishUI(vcl::TObject* /*Sender*/) {
  Button1->SetCaption(L"Set Color");
  Button2->SetCaption(L"Test");
  Button4->SetCaption(L"Cancel");
  GroupBox1->SetCaption(L" Background - Color ");
  GroupBox2->SetCaption(L" Path to your SWF-file ");
  RadioGroup1->SetCaption(L" Background - Type ");
  // Items are replaced in place, which keeps the meaning of the indexes: 0 is transparent and 1
  // filled in both languages.
  RadioGroup1->SetItem(0, L" Transparent ");
  RadioGroup1->SetItem(1, L" Filled ");
  NoMovieText = L"Selected SWF doesn't exists!";
}

void TForm2::Russify(vcl::TObject* /*Sender*/) {
  Button1->SetCaption(L"Задать цвет");
  Button2->SetCaption(L"Проверить");
  Button4->SetCaption(L"Отмена");
  GroupBox1->SetCaption(L" Фон - цвет ");
  GroupBox2->SetCaption(L" Путь к вашему SWF-ролику ");
  RadioGroup1->SetCaption(L" Фон - тип ");
  RadioGroup1->SetItem(0, L" Прозрачный ");
  RadioGroup1->SetItem(1, L" Закрашеный ");
  NoMovieText = L"Файл не существует!";
}

void TForm2::ENGMUI1Click(vcl::TObject* /*Sender*/) {
  EnglishUI(Form2);
  ENGMUI1->SetChecked(true);
  RUMUI1->SetChecked(false);
}

void TForm2::RUMUI1Click(vcl::TObject* /*Sender*/) {
  Russify(Form2);
  ENGMUI1->SetChecked(false);
  RUMUI1->SetChecked(true);
}

// Popup gets screen coordinates. The difference between the form's height and its client height
// stands for the title bar and borders: with the form's top at 100, the label at 151 with height
// 29 and a difference of 30, the menu opens at 310.
void TForm2::Label1MouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                             vcl::TShiftState /*Shift*/, int X, int /*Y*/) {
  // Just below the label's lower edge, at the pointer's horizontal place.
  PopupMenu1->Popup(
      Form2->Left() + Label1->Left() + X,
      Form2->Top() + Label1->Top() + Label1->Height() + (Form2->Height() - Form2->ClientHeight()));
}

// The font is changed on a copy and set back as a whole. The hand cursor goes on the form, so
// Label1MouseLeave has to undo both changes.
void TForm2::Label1MouseEnter(vcl::TObject* /*Sender*/) {
  vcl::TFont font = Label1->Font();
  font.Color = vcl::clBlue;
  Label1->SetFont(font);
  Form2->SetCursor(vcl::crHandPoint);
}

void TForm2::Label1MouseLeave(vcl::TObject* /*Sender*/) {
  vcl::TFont font = Label1->Font();
  font.Color = vcl::clDefault;
  Label1->SetFont(font);
  Form2->SetCursor(vcl::crDefault);
}
