// The form: a top-level window (or a child of a foreign host window) holding controls, with
// its creation, show and activation events.
#pragma once

#include <windows.h>

#include "forms/controls.h"
#include "forms/cursors.h"
#include "forms/dpi.h"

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

  // The pointer shape over the form's own surface and over labels, which have none of their own.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

  // The control that gets the focus when the form becomes active again: the one that had it
  // last, or the first tab stop when that one cannot take it.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control) { activeControl_ = control; }

  // The control that Tab (forward) or Shift+Tab would move the focus to from `current`: the
  // next one, in tab order and depth first, that is a tab stop and can take the focus; the
  // search wraps round. Null when there is none other than `current`.
  TWinControl* FindNextControl(TWinControl* current, bool forward) const;
  // Moves the focus as Tab or Shift+Tab does.
  void SelectNext(TWinControl* current, bool forward);
  // Handles a navigation key (Tab, Shift+Tab, the arrows in a radio group) pressed in one of
  // the form's controls; false when the key is the control's own.
  bool DialogKey(TWinControl* control, const MSG& msg);
  // Shows the focus rectangle from now on: the keyboard has been used.
  void ShowFocusCues();

  // The pixel density the form is laid out for now: 96 as designed, then its monitor's.
  int PixelsPerInch() const { return pixelsPerInch_; }
  // Lays the form out anew for a density: client size, the controls' places, sizes and fonts.
  void ScaleForPixelsPerInch(int pixelsPerInch);
  // The form's own place stays; its client size, font and controls scale.
  void ChangeScale(int multiplier, int divisor) override;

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
  // Hides the focus rectangle of a form shown before the keyboard has been used in it.
  void HideFocusCuesUntilKeyboard();
  // Sizes the window so that its client area is ClientWidth x ClientHeight.
  void FitWindowToClient();
  friend class TWinControl;
  // Keeps the control that has just taken the focus, or forgets one that goes.
  void ControlFocused(TWinControl* control) { activeControl_ = control; }
  void ControlDestroying(TWinControl* control);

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
  TCursor cursor_ = crDefault;
  int pixelsPerInch_ = kDesignPixelsPerInch;
  bool keyboardUsed_ = false;
};

// The form that a control sits on, or null.
TForm* GetParentForm(TControl* control);

// The message loop's keyboard step: a navigation key for a control of a form moves the focus.
// True when the key was used so.
bool IsDialogKeyMessage(const MSG& msg);

}  // namespace vcl
