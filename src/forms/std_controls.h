// The standard controls of a dialog: label, push button, edit box, group box and radio group.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/colors.h"
#include "forms/controls.h"
#include "forms/cursors.h"

namespace vcl {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Keys and buttons held during a mouse event, as bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Text on the parent's background. It has a window of its own, so that it gets the mouse and
// can be found on screen, but takes no focus and has no pointer shape of its own: over it the
// pointer is its form's.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);

  TMouseEvent OnMouseDown;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  // Whether the pointer is over the label now, as its enter and leave events last said.
  bool MouseInside() const { return mouseInside_; }
  // The text colour it paints with now.
  COLORREF TextColor() const;

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void PaintText(HDC dc);
  void MouseDown(TMouseButton button, WPARAM keys, LPARAM position);

  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool wordWrap_ = false;
  bool mouseInside_ = false;
  HFONT shownFont_ = nullptr;
};

// A push button; a click, by mouse, keyboard or BM_CLICK, runs OnClick.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  TNotifyEvent OnClick;
  void Click();
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(TCreateParams& params) override;
};

// A one-line edit box. Its text is the window's text once the window exists.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);

  std::wstring Text() const;
  void SetText(const std::wstring& text) { SetCaption(text); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  bool readOnly_ = false;
};

// A frame with a caption around other controls.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(TCreateParams& params) override;
};

class TRadioGroup;

// One button of a radio group; the group decides when it is checked.
class TRadioButton : public TWinControl {
 public:
  TRadioButton(TRadioGroup* group, int index);
  bool Checked() const { return checked_; }
  TRadioGroup* Group() const { return group_; }
  int Index() const { return index_; }
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  friend class TRadioGroup;
  void SetChecked(bool checked);

  TRadioGroup* group_;
  int index_;
  bool checked_ = false;
};

// A group box whose items are radio buttons, at most one of them selected.
class TRadioGroup : public TGroupBox {
 public:
  explicit TRadioGroup(TComponent* owner);

  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  std::wstring Item(int index) const;
  void AddItem(const std::wstring& text);
  // Changes an item's text only: the selection stays and no event runs.
  void SetItem(int index, const std::wstring& text);

  // The selected item, or -1 for none. Setting it clamps the value to -1..ItemCount()-1; a
  // new selection unchecks the old button, checks the new one and runs OnClick; -1 only
  // clears the selection, and the value already selected changes nothing.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  TRadioButton* Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }
  // The arrow keys on a button: selects the next (or previous) button that can take the
  // focus, wrapping round, as a click on it would, and gives it the focus.
  void MoveSelection(TRadioButton* from, bool forward);
  void ChangeScale(int multiplier, int divisor) override;

  TNotifyEvent OnClick;

 protected:
  void BoundsChanged() override;
  void CreateWnd() override;

 private:
  friend class TRadioButton;
  void ArrangeButtons();

  std::vector<TRadioButton*> buttons_;
  int itemIndex_ = -1;
};

}  // namespace vcl
