// Controls: the visual base class, and the windowed control that owns one window handle and
// receives that window's messages through one shared window procedure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forms/classes.h"

namespace vcl {

// A colour as the system's COLORREF (0x00BBGGRR), or a system colour: the top bit set and the
// system colour index in the low byte.
using TColor = std::uint32_t;
constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
COLORREF ColorToRGB(TColor color);

// Where a control sits inside its parent when the parent changes size.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A font as a control asks for it; windowed controls get a font object made from it.
struct TFont {
  std::wstring Name = L"Tahoma";
  int Height = -11;  // negative: character height in pixels
  TColor Color = clWindowText;
  BYTE Charset = DEFAULT_CHARSET;
  bool Bold = false;
  bool operator==(const TFont&) const = default;
};

class TWinControl;

// A control's own form of WM_COMMAND: the parent window passes a predefined control's
// notification back to that control as this message, with the same parameters.
constexpr UINT CN_COMMAND = WM_APP + 0x3111;

// The one window procedure of this library's windows: finds the control and calls its WndProc.
LRESULT CALLBACK ControlWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Anything placed on a form. A control without a window of its own (a label) draws itself on
// its parent's surface through Paint.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(std::wstring caption);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);

  // Scales position, size and font height by multiplier / divisor: the pixel density changed.
  virtual void ChangeScale(int multiplier, int divisor);

  // Draws a windowless control onto its parent's surface; `dc` has the parent's client origin.
  virtual void Paint(HDC /*dc*/) {}
  // Whether the control has a window of its own.
  virtual bool IsWindowed() const { return false; }

 protected:
  virtual void BoundsChanged() {}
  virtual void VisibleChanged();
  virtual void EnabledChanged() {}
  virtual void CaptionChanged() {}
  virtual void ColorChanged() {}
  virtual void FontChanged() {}
  // Asks the parent to draw this control again.
  void Invalidate();
  // Records bounds that the window itself reports, without moving it again.
  void UpdateBoundsFromWindow(int left, int top, int width, int height);
  // Records the text that the window itself now holds, without writing it back: a text set
  // into an edit box moves its caret to the start.
  void UpdateCaptionFromWindow(std::wstring caption) { caption_ = std::move(caption); }
  bool visible_ = true;

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  bool enabled_ = true;
  std::wstring caption_;
  TColor color_ = clBtnFace;
  TFont font_;
};

// How a windowed control wants its window made.
struct TCreateParams {
  std::wstring windowClass;  // a class of this library, registered on first use
  bool systemClass = false;  // a predefined class (BUTTON, EDIT): subclassed after creation
  UINT classStyle = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;  // parent window (WS_CHILD) or owner window (top-level)
  std::wstring caption;
};

// A control with its own window. The window is made on first need (Handle) and can be
// destroyed and made again (a new parent window); the object keeps its state across that.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  bool IsWindowed() const override { return true; }

  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  // Destroys the window and those of the windowed controls inside it.
  void DestroyHandle();

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
  // Whether the control may take the focus now: visible and enabled up to its form.
  bool CanFocus() const;
  void SetFocus();
  bool Focused() const;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Control(int index) const { return controls_.at(static_cast<size_t>(index)); }
  // The first control, in tab order and depth first, that takes the focus by Tab.
  TWinControl* FirstTabStop() const;
  // Windowed children sorted by tab order, ties in insertion order.
  std::vector<TWinControl*> TabOrderList() const;

  // Handles one message of this control's window; the default passes it to DefaultHandler.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window class's own handling (the system's default, or a predefined control's).
  LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);

  // Scales the control and every control inside it.
  void ChangeScale(int multiplier, int divisor) override;

  // Finds the control that owns a window of this library, or null.
  static TWinControl* FromHandle(HWND window);

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Runs right after the window exists: makes the windows of the controls inside it.
  virtual void CreateWnd();
  // Runs right before the window goes, while it still exists.
  virtual void DestroyWnd() {}
  // Places the aligned controls inside the client area.
  void AlignControls();
  void PaintControls(HDC dc);
  // Window for children to be created in; a form's own Handle.
  void BoundsChanged() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void CaptionChanged() override;
  void ColorChanged() override;
  void FontChanged() override;

 private:
  friend class TControl;
  friend LRESULT CALLBACK ControlWindowProcedure(HWND, UINT, WPARAM, LPARAM);
  void CreateHandle();
  void Attach(HWND window);
  void Detach();
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  HFONT FontHandle();

  HWND handle_ = nullptr;
  WNDPROC systemProcedure_ = nullptr;
  std::vector<TControl*> controls_;
  int tabOrder_ = 0;
  bool tabStop_ = false;
  bool aligning_ = false;
  HFONT font_ = nullptr;
};

}  // namespace vcl
