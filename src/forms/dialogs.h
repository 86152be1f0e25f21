// The system's common dialogs for picking a colour and a file to open.
#pragma once

#include <windows.h>

#include <string>

#include "forms/classes.h"
#include "forms/controls.h"

namespace vcl {

// The colour dialog. It opens with its own colour selected (black at first) and keeps the
// colour that the user last confirmed.
class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* owner);

  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  // Runs the dialog modally; true when the user confirmed a colour.
  bool Execute();

 private:
  TColor color_ = clBlack;
  COLORREF customColors_[16];
};

// The explorer-style, resizable open dialog for one existing file, read-only box hidden.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner);

  // Pairs of description and pattern, each part ended by "|": "Looped SWF|*.SWF".
  const std::wstring& Filter() const { return filter_; }
  void SetFilter(std::wstring filter) { filter_ = std::move(filter); }
  // The chosen file's full path after Execute; the initial selection before it.
  const std::wstring& FileName() const { return fileName_; }
  void SetFileName(std::wstring name) { fileName_ = std::move(name); }
  // Runs the dialog modally; true when the user chose a file.
  bool Execute();

 private:
  std::wstring filter_;
  std::wstring fileName_;
};

// The filter text in the form the system's dialog wants: each part ended by a NUL character,
// the whole ended by one more.
std::wstring SystemFilter(const std::wstring& filter);

}  // namespace vcl
