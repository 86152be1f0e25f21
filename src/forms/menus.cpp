#include "forms/menus.h"

#include "base/exceptions.h"
#include "forms/application.h"
#include "forms/controls.h"

namespace vcl {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

void TPopupMenu::Popup(int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (!menu) throw Exception(L"Cannot create the menu");
  // Item identifiers start at 1: TrackPopupMenu answers 0 when nothing was chosen.
  for (size_t i = 0; i < items_.size(); ++i) {
    UINT flags = MF_STRING | (items_[i]->Checked() ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuW(menu, flags, i + 1, items_[i]->Caption().c_str());
  }
  // The menu belongs to the window of the form that holds it, so that it closes when the
  // user clicks elsewhere in the program.
  HWND ownerWindow = nullptr;
  if (auto* control = dynamic_cast<TWinControl*>(Owner()); control && control->HandleAllocated())
    ownerWindow = control->Handle();
  if (!ownerWindow && Application) ownerWindow = Application->Handle();
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0,
      ownerWindow, nullptr));
  DestroyMenu(menu);
  if (chosen >= 1 && chosen <= items_.size()) items_[chosen - 1]->Click();
}

}  // namespace vcl
