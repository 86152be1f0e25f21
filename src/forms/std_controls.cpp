/*
 * Turns the system's button and edit window classes, and a label window that paints itself, into
 * controls. The CreateParams overrides choose the window class and style bits, and the WndProc
 * overrides take the messages they need and pass the others to the base class. Button clicks and
 * edit changes arrive as CN_COMMAND with the notification code in the high word of wParam. A radio
 * button keeps no say over its own check mark: its click goes to the group's SetItemIndex, which
 * unchecks, checks and runs OnClick. Settings made before a window exists stay in fields and are
 * applied when it is created.
 */
#include "forms/std_controls.h"

#include <algorithm>

#include "forms/dpi.h"
#include "forms/forms.h"

namespace vcl {
namespace {

// Turns the MK_ flags of a mouse message into shift bits. The flags include the button just
// pressed, so Ctrl with a left press gives ssCtrl | ssLeft, 4 + 8 = 12.
TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_SHIFT) shift |= ssShift;
  if (keys & MK_CONTROL) shift |= ssCtrl;
  // Mouse messages carry no flag for Alt, so its state is asked for separately; a negative result
  // means the key is down.
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  return shift;
}

// The walk starts at the control itself, so a form yields itself; a control not yet placed on a
// form yields null.
TForm* FormOf(TControl* control) {
  for (TControl* c = control; c; c = c->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One character more than the length, because GetWindowTextW also writes a terminating null.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  // Cuts off the terminator and any surplus, since the reported length may exceed the real one; a
  // failed or empty read gives an empty string.
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

void SetStyleBit(HWND window, LONG_PTR bit, bool on) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE, on ? style | bit : style & ~bit);
}

}  // namespace

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  Invalidate();
}

void TLabel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = L"QuillaneLabel";
  params.style &= ~(WS_TABSTOP | WS_CLIPCHILDREN);
}

COLORREF TLabel::TextColor() const {
  return ColorToRGB(Font().Color == clDefault ? clWindowText : Font().Color);
}

void TLabel::PaintText(HDC dc) {
  RECT area;
  GetClientRect(Handle(), &area);
  // Without a font from WM_SETFONT the text is drawn in the device context's default font.
  HGDIOBJ oldFont = shownFont_ ? SelectObject(dc, shownFont_) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // Without DT_NOPREFIX, an ampersand in the caption is not drawn but underlines the character
  // after it; two in a row draw one.
  UINT format = DT_EXPANDTABS;
  if (wordWrap_) format |= DT_WORDBREAK;
  switch (alignment_) {
    case TAlignment::taLeftJustify:
      format |= DT_LEFT;
      break;
    case TAlignment::taRightJustify:
      format |= DT_RIGHT;
      break;
    case TAlignment::taCenter:
      format |= DT_CENTER;
      break;
  }
  const std::wstring& text = Caption();
  if (Enabled()) {
    SetTextColor(dc, TextColor());
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
  } else {
    // A disabled label looks engraved: a light copy one pixel lower right, a dark one on top.
    RECT shifted = area;
    OffsetRect(&shifted, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shifted, format);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
  }
  // The borrowed context must not keep the label's font selected after painting.
  if (oldFont) SelectObject(dc, oldFont);
}

void TLabel::MouseDown(TMouseButton button, WPARAM keys, LPARAM position) {
  // The packed coordinates are signed 16-bit values relative to the label: the cast to short turns
  // 0xFFFF into -1 rather than 65535.
  if (OnMouseDown)
    OnMouseDown(this, button, ShiftFromKeys(keys), static_cast<short>(LOWORD(position)),
                static_cast<short>(HIWORD(position)));
}

LRESULT TLabel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // DefWindowProc keeps no font for a window, so the label remembers the handle itself and
    // answers WM_GETFONT with it. The low word of lParam is the sender's request to redraw.
    case WM_SETFONT:
      shownFont_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(Handle(), nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(shownFont_);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region; without it the system would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(Handle(), &ps);
      PaintText(dc);
      EndPaint(Handle(), &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      MouseDown(TMouseButton::mbLeft, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
      MouseDown(TMouseButton::mbRight, wParam, lParam);
      return 0;
    case WM_MBUTTONDOWN:
      MouseDown(TMouseButton::mbMiddle, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (!mouseInside_) {
        mouseInside_ = true;
        // A leave request is used up by one WM_MOUSELEAVE, so it is made again on the first move
        // after each entry. The flag keeps later moves from repeating OnMouseEnter.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Handle(), 0};
        TrackMouseEvent(&track);
        if (OnMouseEnter) OnMouseEnter(this);
      }
      return 0;
    case WM_MOUSELEAVE:
      if (mouseInside_) {
        mouseInside_ = false;
        if (OnMouseLeave) OnMouseLeave(this);
      }
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        TForm* form = FormOf(this);
        if (form && form->Cursor() != crDefault) {
          ::SetCursor(CursorHandle(form->Cursor()));
          // TRUE ends the cursor processing, so that the shape just set is not replaced. With
          // crDefault the message goes on to the base class.
          return TRUE;
        }
      }
      break;
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

// ---- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

void TButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = L"BUTTON";
  params.systemClass = true;
  params.style |= BS_PUSHBUTTON;
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

LRESULT TButton::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CN_COMMAND) {
    if (HIWORD(wParam) == BN_CLICKED) Click();
    return 0;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetColor(clWindow);
}

void TEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = L"EDIT";
  params.systemClass = true;
  params.exStyle |= WS_EX_CLIENTEDGE;
  // Without this style the box would accept no more text than fits its width.
  params.style |= ES_AUTOHSCROLL;
  // SetReadOnly can message only an existing window, so a value set earlier takes effect here.
  if (readOnly_) params.style |= ES_READONLY;
}

std::wstring TEdit::Text() const {
  if (!HandleAllocated()) return Caption();
  return WindowText(const_cast<TEdit*>(this)->Handle());
}

void TEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

LRESULT TEdit::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CN_COMMAND) {
    // What the user typed becomes the caption too, so both always agree; the window already
    // holds it, so it is not set again.
    if (HIWORD(wParam) == EN_CHANGE) UpdateCaptionFromWindow(WindowText(Handle()));
    return 0;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {}

LRESULT TGroupBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    // The system's frame draws only its lines and caption; the inside, which the parent does
    // not paint under a child window, gets the group's colour here.
    RECT area;
    GetClientRect(Handle(), &area);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
    DeleteObject(brush);
    // Nonzero tells the system that the background is already erased.
    return 1;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

void TGroupBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = L"BUTTON";
  params.systemClass = true;
  params.style |= BS_GROUPBOX;
}

// ---- TRadioButton

TRadioButton::TRadioButton(TRadioGroup* group, int index)
    : TWinControl(group), group_(group), index_(index) {}

void TRadioButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = L"BUTTON";
  params.systemClass = true;
  // The group, not the button, decides the check marks.
  params.style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateWnd() {
  TWinControl::CreateWnd();
  // A new button window starts unchecked, so a selection made before it existed is shown now.
  SendMessageW(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool checked) {
  checked_ = checked;
  // Only the selected button is a tab stop: focus that lands on an unselected radio button
  // would select it.
  SetTabStop(checked);
  if (HandleAllocated()) {
    SetStyleBit(Handle(), WS_TABSTOP, checked);
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

LRESULT TRadioButton::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CN_COMMAND) {
    // Clicking the button already selected reaches SetItemIndex too, but that returns early and
    // OnClick does not run again.
    if (HIWORD(wParam) == BN_CLICKED) group_->SetItemIndex(index_);
    return 0;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner) {}

std::wstring TRadioGroup::Item(int index) const { return Button(index)->Caption(); }

void TRadioGroup::AddItem(const std::wstring& text) {
  // The count is read before the button is added, so the button's index equals its position in the
  // list. The group is passed as its owner.
  auto* button = new TRadioButton(this, ItemCount());
  button->SetCaption(text);
  buttons_.push_back(button);
  button->SetEnabled(Enabled());
  // Every addition changes the share of height each button gets, so all are placed again.
  ArrangeButtons();
  button->SetParent(this);
}

void TRadioGroup::SetItem(int index, const std::wstring& text) { Button(index)->SetCaption(text); }

void TRadioGroup::SetItemIndex(int index) {
  // In an empty group both limits are -1, so any value becomes -1; with three items, 7 becomes 2.
  index = std::clamp(index, -1, ItemCount() - 1);
  if (index == itemIndex_) return;
  if (itemIndex_ >= 0) Button(itemIndex_)->SetChecked(false);
  // Set before OnClick runs, so that a handler reading ItemIndex sees the new selection.
  itemIndex_ = index;
  if (index < 0) return;
  Button(index)->SetChecked(true);
  if (OnClick) OnClick(this);
}

void TRadioGroup::MoveSelection(TRadioButton* from, bool forward) {
  const int count = ItemCount();
  for (int step = 1; step < count; ++step) {
    // Adding count - step moves backwards without a negative remainder: with four buttons, back
    // from 0 gives (0 + 3) % 4 = 3, and forward from 3 gives (3 + 1) % 4 = 0. Steps stop short of
    // count, so the search never returns to the starting button.
    const int index = (from->Index() + (forward ? step : count - step)) % count;
    TRadioButton* button = Button(index);
    if (!button->CanFocus()) continue;
    // Selecting comes before focusing: a click notification caused by the focus then finds the
    // button already selected and changes nothing.
    SetItemIndex(index);
    // Asked again because the OnClick handler may have disabled or hidden the button.
    if (button->CanFocus()) button->SetFocus();
    return;
  }
}

void TRadioGroup::ArrangeButtons() {
  // Also guards the division by the number of buttons below.
  if (buttons_.empty()) return;
  // Below the caption line, the buttons share the height evenly, one above the other.
  TForm* form = FormOf(this);
  const int pixelsPerInch = form ? form->PixelsPerInch() : kDesignPixelsPerInch;
  const int captionHeight = ScaleToPixelsPerInch(14, pixelsPerInch);
  const int bottomMargin = ScaleToPixelsPerInch(4, pixelsPerInch);
  const int leftMargin = ScaleToPixelsPerInch(8, pixelsPerInch);
  const int rightMargin = ScaleToPixelsPerInch(4, pixelsPerInch);
  const int count = ItemCount();
  // At the design density, three buttons in a height of 105 get (105 - 14 - 4) / 3 = 29 each, with
  // tops at 14, 43 and 72. A remainder stays unused at the bottom, and a group too low for its
  // margins gives height 0.
  const int each = std::max(0, Height() - captionHeight - bottomMargin) / count;
  for (int i = 0; i < count; ++i)
    Button(i)->SetBounds(leftMargin, captionHeight + i * each,
                         std::max(0, Width() - leftMargin - rightMargin), each);
}

void TRadioGroup::ChangeScale(int multiplier, int divisor) {
  TGroupBox::ChangeScale(multiplier, divisor);
  // The buttons' places follow from the group's size, not from their own scaled ones.
  ArrangeButtons();
}

void TRadioGroup::BoundsChanged() {
  TGroupBox::BoundsChanged();
  ArrangeButtons();
}

void TRadioGroup::CreateWnd() {
  TGroupBox::CreateWnd();
  // Items may have been added before the group was on a form, when the margins could only be
  // worked out for the design density.
  ArrangeButtons();
}

}  // namespace vcl
