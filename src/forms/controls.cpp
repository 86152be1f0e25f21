/*
 * Lays out, paints and routes messages for controls, some with a window of their own and some
 * drawn on their parent's. A setter stores its value and then calls a change method, which passes
 * it on to the window if there is one. Windows are made late, parent before children, and are
 * found again from a message through a window property. Messages enter at ControlWindowProcedure
 * and go through WndProc to DefaultHandler. Bounds travel both ways: SetBounds moves the window,
 * and WM_SIZE and WM_MOVE write back what the window really got.
 */
#include "forms/controls.h"

#include <algorithm>
#include <set>

#include "base/exceptions.h"
#include "forms/application.h"
#include "forms/forms.h"

namespace vcl {
namespace {

// The property that ties a window to its control.
constexpr wchar_t kControlProperty[] = L"QuillaneControl";

// The first registration of a name counts: a later call with the same class name but another style
// changes nothing.
void RegisterClassOnce(const TCreateParams& params) {
  static std::set<std::wstring> registered;
  if (registered.count(params.windowClass)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = params.classStyle;
  wc.lpfnWndProc = ControlWindowProcedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = params.windowClass.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw Exception(L"Cannot register the window class " + params.windowClass);
  registered.insert(params.windowClass);
}

}  // namespace

// With the system flag set, the low byte is an index for GetSysColor, so clBtnShadow follows the
// user's theme. Other values lose their top byte: clTeal stays 0x808000.
COLORREF ColorToRGB(TColor color) {
  if (color & clSystemColor) return GetSysColor(static_cast<int>(color & 0xFF));
  return color & 0xFFFFFF;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
}

// RemoveControl destroys the old window, and parent_ has to be set before InsertControl, because
// CreateParams reads the parent's handle from it.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_) parent_->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Ends the loop in which aligning sets bounds and setting bounds aligns again.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  BoundsChanged();
  if (parent_) parent_->AlignControls();
}

// Stores without calling BoundsChanged, so that a size reported by the window does not move the
// window again.
void TControl::UpdateBoundsFromWindow(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

// MulDiv rounds to the nearest whole number: from 96 to 120, a width of 75 becomes 94 (93.75), and
// a font height of -11 becomes -14 (-13.75), keeping its sign.
void TControl::ChangeScale(int multiplier, int divisor) {
  SetBounds(MulDiv(left_, multiplier, divisor), MulDiv(top_, multiplier, divisor),
            MulDiv(width_, multiplier, divisor), MulDiv(height_, multiplier, divisor));
  TFont font = font_;
  font.Height = MulDiv(font.Height, multiplier, divisor);
  SetFont(font);
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
}

void TControl::VisibleChanged() { Invalidate(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
  Invalidate();
}

void TControl::SetCaption(std::wstring caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  CaptionChanged();
  Invalidate();
}

void TControl::SetColor(TColor color) {
  color_ = color;
  ColorChanged();
  Invalidate();
}

void TControl::SetFont(const TFont& font) {
  if (font == font_) return;
  font_ = font;
  FontChanged();
  Invalidate();
}

// A control without a window is drawn by its parent, so its rectangle, in the parent's client
// coordinates, is invalidated there.
void TControl::Invalidate() {
  if (IsWindowed()) {
    auto* self = static_cast<TWinControl*>(this);
    if (self->HandleAllocated()) InvalidateRect(self->handle_, nullptr, TRUE);
  } else if (parent_ && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->handle_, &r, TRUE);
  }
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The form hears of it first, while the parent chain that leads to it is still whole.
  if (TForm* form = GetParentForm(this); form && form != this) form->ControlDestroying(this);
  DestroyHandle();
  // The controls inside outlive this part of the object only until the owner deletes them.
  for (TControl* control : controls_) control->parent_ = nullptr;
  controls_.clear();
  // Deleted only after DestroyHandle, since the window uses this font until it is gone.
  if (font_) DeleteObject(font_);
}

TWinControl* TWinControl::FromHandle(HWND window) {
  return window ? static_cast<TWinControl*>(GetPropW(window, kControlProperty)) : nullptr;
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (Parent()) {
    Parent()->HandleNeeded();  // makes this window too, as one of the parent's controls
    // Still null when the parent already had its window and so made nothing just now.
    if (handle_) return;
  }
  CreateHandle();
}

// Takes the parent's handle_ as it is, without making it. A WS_CHILD window cannot be created
// without a parent window, so HandleNeeded sees to the parent first.
void TWinControl::CreateParams(TCreateParams& params) {
  params.windowClass = L"QuillaneControl";
  params.classStyle = CS_HREDRAW | CS_VREDRAW;
  params.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (visible_) params.style |= WS_VISIBLE;
  if (!Enabled()) params.style |= WS_DISABLED;
  if (tabStop_) params.style |= WS_TABSTOP;
  params.x = Left();
  params.y = Top();
  params.width = Width();
  params.height = Height();
  params.caption = Caption();
  if (Parent()) params.parent = Parent()->handle_;
}

// A class of our own gets `this` as creation parameter and is attached at WM_NCCREATE, so WndProc
// sees the creation messages after it. A system class handles its creation itself and is attached
// and subclassed afterwards.
void TWinControl::CreateHandle() {
  TCreateParams params;
  CreateParams(params);
  if (!params.systemClass) RegisterClassOnce(params);
  HWND window =
      CreateWindowExW(params.exStyle, params.windowClass.c_str(), params.caption.c_str(),
                      params.style, params.x, params.y, params.width, params.height, params.parent,
                      nullptr, GetModuleHandleW(nullptr), params.systemClass ? nullptr : this);
  if (!window) throw Exception(L"Error creating window");
  if (params.systemClass) {
    // Before the procedure is swapped, so that ControlWindowProcedure finds the control from its
    // first message on.
    Attach(window);
    systemProcedure_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProcedure)));
  }
  CreateWnd();
}

void TWinControl::CreateWnd() {
  if (HFONT font = FontHandle())
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  RECT r;
  GetWindowRect(handle_, &r);
  // Screen to parent client coordinates. The bounds are read back because the window may have come
  // out in another size than was asked for.
  MapWindowPoints(nullptr, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
  if (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_CHILD)
    UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Goes over a copy, because making a child's window can change controls_. Each child makes its
  // own children's windows in the same way.
  for (TControl* control : std::vector<TControl*>(controls_)) {
    if (control->IsWindowed()) {
      auto* child = static_cast<TWinControl*>(control);
      if (!child->handle_) child->CreateHandle();
    }
  }
  AlignControls();
}

// Children go first, so that each one's DestroyWnd runs while its window still exists.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  for (TControl* control : controls_) {
    if (control->IsWindowed()) static_cast<TWinControl*>(control)->DestroyHandle();
  }
  DestroyWnd();
  // Kept apart because WM_NCDESTROY, sent during DestroyWindow, normally sets handle_ to null
  // through Detach.
  HWND window = handle_;
  DestroyWindow(window);
  if (handle_ == window) Detach();  // a predefined class may not have passed WM_NCDESTROY on
}

void TWinControl::Attach(HWND window) {
  handle_ = window;
  SetPropW(window, kControlProperty, this);
}

void TWinControl::Detach() {
  if (!handle_) return;
  RemovePropW(handle_, kControlProperty);
  if (systemProcedure_) {
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProcedure_));
    systemProcedure_ = nullptr;
  }
  handle_ = nullptr;
}

// Made on first use and kept; the control owns the handle until FontChanged or the destructor
// deletes it.
HFONT TWinControl::FontHandle() {
  if (!font_) {
    const TFont& f = Font();
    font_ = CreateFontW(f.Height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                        f.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, f.Name.c_str());
  }
  return font_;
}

// A window that the child already has is made anew under this parent. If this control has no
// window yet, CreateWnd makes the child's later.
void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (handle_ && control->IsWindowed()) {
    auto* child = static_cast<TWinControl*>(control);
    child->DestroyHandle();
    child->CreateHandle();
  }
  AlignControls();
}

// Leaves the control's parent_ alone, which SetParent replaces right after the call.
void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (control->IsWindowed()) static_cast<TWinControl*>(control)->DestroyHandle();
}

// Each aligned control takes its strip from what earlier ones in the list left. In a 300 x 200
// client area, an alTop of height 20 and then an alLeft of width 50 leave an alClient at (50, 20)
// with 250 x 180.
void TWinControl::AlignControls() {
  if (!handle_ || aligning_) return;
  // SetBounds calls back into the parent's AlignControls; the flag makes that inner call return at
  // once.
  aligning_ = true;
  RECT area;
  GetClientRect(handle_, &area);
  for (TControl* control : controls_) {
    if (!control->Visible()) continue;
    const int w = control->Width(), h = control->Height();
    switch (control->Align()) {
      case TAlign::alNone:
        break;
      case TAlign::alTop:
        control->SetBounds(area.left, area.top, area.right - area.left, h);
        area.top += h;
        break;
      case TAlign::alBottom:
        control->SetBounds(area.left, area.bottom - h, area.right - area.left, h);
        area.bottom -= h;
        break;
      case TAlign::alLeft:
        control->SetBounds(area.left, area.top, w, area.bottom - area.top);
        area.left += w;
        break;
      case TAlign::alRight:
        control->SetBounds(area.right - w, area.top, w, area.bottom - area.top);
        area.right -= w;
        break;
      case TAlign::alClient:
        break;
    }
  }
  // A second pass, so that alClient gets the rest wherever it stands in the list. Several of them
  // share the same rectangle, and a used-up area gives size 0, not a negative one.
  for (TControl* control : controls_) {
    if (control->Visible() && control->Align() == TAlign::alClient)
      control->SetBounds(area.left, area.top, std::max(0L, area.right - area.left),
                         std::max(0L, area.bottom - area.top));
  }
  aligning_ = false;
}

// Paints in list order, so later controls cover earlier ones. The origin stays the parent's, so
// Paint must draw at the control's own Left and Top; RestoreDC undoes the clipping and whatever
// Paint selected.
void TWinControl::PaintControls(HDC dc) {
  for (TControl* control : controls_) {
    if (control->IsWindowed() || !control->Visible()) continue;
    int saved = SaveDC(dc);
    RECT r = control->BoundsRect();
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    control->Paint(dc);
    RestoreDC(dc, saved);
  }
}

void TWinControl::BoundsChanged() {
  if (!handle_) return;
  SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::VisibleChanged() {
  if (handle_) ShowWindow(handle_, Visible() ? SW_SHOW : SW_HIDE);
  // Hidden controls take no space, so the neighbours have to be laid out again.
  if (Parent()) Parent()->AlignControls();
}

void TWinControl::EnabledChanged() {
  if (handle_) EnableWindow(handle_, Enabled());
}

void TWinControl::CaptionChanged() {
  if (handle_) SetWindowTextW(handle_, Caption().c_str());
}

void TWinControl::ColorChanged() {}

// The window gets the new font before the old one is deleted, as it would otherwise hold a dead
// handle. With no font_ yet, FontHandle will pick up the new settings by itself.
void TWinControl::FontChanged() {
  if (font_) {
    HFONT old = font_;
    font_ = nullptr;
    if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
    DeleteObject(old);
  }
}

// An aligned child may be scaled twice for a moment: an alTop child follows its parent from 300 to
// 375, is scaled to 469, and its SetBounds then aligns it back to 375.
void TWinControl::ChangeScale(int multiplier, int divisor) {
  TControl::ChangeScale(multiplier, divisor);
  for (TControl* control : std::vector<TControl*>(controls_))
    control->ChangeScale(multiplier, divisor);
}

// One hidden or disabled parent anywhere up the chain is enough to refuse the focus.
bool TWinControl::CanFocus() const {
  for (const TWinControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> list;
  for (TControl* control : controls_) {
    if (control->IsWindowed()) list.push_back(static_cast<TWinControl*>(control));
  }
  // Stable, so that equal tab orders keep insertion order: 2, 0, 2 gives the 0, then the two 2s as
  // they were added.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  return list;
}

// Searches depth first: a child that is a tab stop wins over the controls inside it, and a hidden
// or disabled child is skipped with all its contents.
TWinControl* TWinControl::FirstTabStop() const {
  for (TWinControl* child : TabOrderList()) {
    if (!child->Visible() || !child->Enabled()) continue;
    if (child->TabStop()) return child;
    if (TWinControl* inner = child->FirstTabStop()) return inner;
  }
  return nullptr;
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
  if (systemProcedure_) return CallWindowProcW(systemProcedure_, handle_, message, wParam, lParam);
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // System classes draw themselves; only windows of our own classes are filled and painted
      // here.
      if (!systemProcedure_) {
        RECT r;
        GetClientRect(handle_, &r);
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
      }
      break;
    case WM_PAINT:
      if (!systemProcedure_) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        PaintControls(dc);
        EndPaint(handle_, &ps);
        return 0;
      }
      break;
    case WM_SIZE: {
      LRESULT result = DefaultHandler(message, wParam, lParam);
      RECT r;
      GetWindowRect(handle_, &r);
      if (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
      // A minimised window's size is not stored, so the bounds keep the last normal ones.
      if (wParam != SIZE_MINIMIZED)
        UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
      AlignControls();
      return result;
    }
    case WM_MOVE: {
      // A top-level window's place on the screen, kept current when the user drags it.
      LRESULT result = DefaultHandler(message, wParam, lParam);
      if (!(GetWindowLongPtrW(handle_, GWL_STYLE) & (WS_CHILD | WS_MINIMIZE))) {
        RECT r;
        GetWindowRect(handle_, &r);
        UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
      }
      return result;
    }
    case WM_COMMAND:
      // lParam is the sending control's window, and zero for menus and accelerators. Windows
      // notifies the parent; this hands the notification back to the control it came from.
      if (lParam) {
        TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam));
        if (child && child != this) return child->WndProc(CN_COMMAND, wParam, lParam);
      }
      break;
    case WM_SETFOCUS: {
      // The form gives the focus back to this control when it becomes active again.
      LRESULT result = DefaultHandler(message, wParam, lParam);
      if (TForm* form = GetParentForm(this); form && form != this) form->ControlFocused(this);
      return result;
    }
    case WM_LBUTTONUP: {
      // A control that holds the mouse lets it go when the left button is released over it.
      LRESULT result = DefaultHandler(message, wParam, lParam);
      // handle_ is tested again because handling the release may have destroyed the window.
      if (handle_ && GetCapture() == handle_) ReleaseCapture();
      return result;
    }
    default:
      break;
  }
  return DefaultHandler(message, wParam, lParam);
}

// Messages that come before WM_NCCREATE find no control and get the default handling. Exceptions
// stop here, since they must not unwind through the system's calling code; the message then
// returns 0.
LRESULT CALLBACK ControlWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = TWinControl::FromHandle(window);
  if (!control && message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    control = static_cast<TWinControl*>(create->lpCreateParams);
    if (control) control->Attach(window);
  }
  if (!control) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The default handling runs first, because Detach clears the handle and the system procedure
    // that it needs.
    LRESULT result = control->DefaultHandler(message, wParam, lParam);
    control->Detach();
    return result;
  }
  try {
    return control->WndProc(message, wParam, lParam);
  } catch (...) {
    if (Application) Application->HandleException();
    return 0;
  }
}

}  // namespace vcl
