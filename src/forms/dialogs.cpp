/*
 * Runs the system's modal colour and open dialogs from values kept in the components. Each Execute
 * fills a fresh request from its members, waits in the dialog and takes over the chosen value only
 * after confirmation. When the system's call returns false, RaiseDialogFailure separates a plain
 * cancel from a real failure.
 */
#include "forms/dialogs.h"

#include <commdlg.h>

#include <vector>

#include "base/exceptions.h"
#include "forms/application.h"

namespace vcl {
namespace {

HWND DialogOwner() {
  if (!Application) return GetActiveWindow();
  return Application->BoxOwner();
}

// The extended error is zero after a plain cancel, so this returns quietly and Execute reports
// false.
void RaiseDialogFailure() {
  const DWORD error = CommDlgExtendedError();
  if (error != 0)
    throw Exception(L"The dialog could not be shown (error " + std::to_wstring(error) + L")");
}

}  // namespace

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner) {
  for (COLORREF& c : customColors_) c = RGB(255, 255, 255);
}

bool TColorDialog::Execute() {
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = DialogOwner();
  choose.rgbResult = ColorToRGB(color_);
  // The dialog edits this array in place, so custom colours last between runs.
  choose.lpCustColors = customColors_;
  choose.Flags = CC_RGBINIT;
  if (!ChooseColorW(&choose)) {
    RaiseDialogFailure();
    return false;
  }
  color_ = choose.rgbResult;
  return true;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

std::wstring SystemFilter(const std::wstring& filter) {
  if (filter.empty()) return std::wstring();
  std::wstring result = filter;
  for (wchar_t& c : result) {
    if (c == L'|') c = L'\0';
  }
  // "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL: the first push ends the last part, the second
  // the list.
  result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

bool TOpenDialog::Execute() {
  // Room for long paths, well past the classic limit.
  std::vector<wchar_t> buffer(32768, L'\0');
  fileName_.copy(buffer.data(), std::min(fileName_.size(), buffer.size() - 1));
  const std::wstring filter = SystemFilter(filter_);
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = DialogOwner();
  open.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  open.nFilterIndex = 1;
  open.lpstrFile = buffer.data();
  open.nMaxFile = static_cast<DWORD>(buffer.size());
  open.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&open)) {
    RaiseDialogFailure();
    return false;
  }
  fileName_ = buffer.data();
  return true;
}

}  // namespace vcl
