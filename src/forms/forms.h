// The form: a top-level window (or a child of a foreign host window) holding controls, with
// its creation, show and activation events.
#pragma once

#include <windows.h>

#include "forms/controls.h"

namespace vcl {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TPosition { poDesigned, poDefault, poScreenCenter };

// Title-bar buttons, as bits.
using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style) { borderStyle_ = style; }
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons) { borderIcons_ = icons; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state) { windowState_ = state; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style) { formStyle_ = style; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }

  // Colour-key transparency of a top-level form: pixels of exactly this colour are see-through.
  bool TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(bool on);
  TColor TransparentColorValue() const { return transparentColorValue_; }
  void SetTransparentColorValue(TColor color);

  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  // The form's icon; the form does not own it.
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon);

  // A foreign window to live in as a child window; 0 for a top-level form. Changing it makes
  // the form's window anew inside the new parent (ending any mouse capture of the old one).
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND window);

  // The control that gets the focus when the form becomes active; the first tab stop if null.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control) { activeControl_ = control; }

  void SetVisible(bool visible) override;
  void Show();
  void Hide() { SetVisible(false); }
  // On the main form the application ends; any other form is only hidden.
  void Close();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnActivate;

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  friend class TApplication;
  // Runs OnCreate once the whole object is built; a failure goes to the error box.
  void DoCreate();
  void DoShow();
  void DoActivate();
  void FocusFirstControl();
  void FillParentWindow();

  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TWindowState windowState_ = TWindowState::wsNormal;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TPosition position_ = TPosition::poDesigned;
  bool transparentColor_ = false;
  TColor transparentColorValue_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  HICON icon_ = nullptr;
  HWND parentWindow_ = nullptr;
  TWinControl* activeControl_ = nullptr;
};

}  // namespace vcl
