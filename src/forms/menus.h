// Pop-up menus with check items, opened at a point on the screen.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "forms/classes.h"

namespace vcl {

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(std::wstring caption) { caption_ = std::move(caption); }
  // A check mark only: checking one item leaves the others as they are.
  bool Checked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }

  TNotifyEvent OnClick;
  void Click();

 private:
  std::wstring caption_;
  bool checked_ = false;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);

  // The menu lists the items in the order added; it does not own them.
  void Add(TMenuItem* item) { items_.push_back(item); }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Item(int index) const { return items_.at(static_cast<size_t>(index)); }

  // Shows the menu with its top-left corner at this screen point and waits until the user
  // chooses an item (whose OnClick then runs) or dismisses the menu.
  void Popup(int x, int y);

 private:
  std::vector<TMenuItem*> items_;
};

}  // namespace vcl
