/*
 * Builds the texts that the library's exceptions carry. The ForFile factories pass a path and a
 * Win32 code through FileErrorMessage, which joins the results of FullPathName and
 * SystemErrorText; the other factories use fixed wording, some with a number or the rejected text
 * in it. Each message ends in the Exception constructor, which keeps it in UTF-16 and UTF-8. When
 * a Win32 call fails, the helpers fall back to the given path, a numbered text or an empty string.
 */
#include "base/exceptions.h"

#include <windows.h>

#include <utility>

namespace vcl {

namespace {

// Win32 code that the path-length refusal reports, the one Windows itself uses.
constexpr int kPathTooLongCode = ERROR_FILENAME_EXCED_RANGE;

// The error code comes in by value, so the Win32 calls inside FullPathName cannot change which
// error is described.
std::wstring FileErrorMessage(const wchar_t* lead, const std::wstring& path,
                              unsigned long lastError) {
  return std::wstring(lead) + L"\"" + FullPathName(path) + L"\". " + SystemErrorText(lastError);
}

}  // namespace

// message_ is declared first and so is initialised first; ToUtf8 must read it and not the
// parameter, which has been moved from by then.
Exception::Exception(std::wstring message)
    : message_(std::move(message)), utf8Message_(ToUtf8(message_)) {}

EStringListError EStringListError::IndexOutOfBounds(int index) {
  return EStringListError(L"List index out of bounds (" + std::to_wstring(index) + L")");
}

EConvertError EConvertError::InvalidInteger(const std::wstring& text) {
  return EConvertError(L"''" + text + L"'' is not a valid integer value");
}

EFOpenError EFOpenError::ForFile(const std::wstring& path, unsigned long lastError) {
  return EFOpenError(FileErrorMessage(L"Cannot open file ", path, lastError));
}

EFCreateError EFCreateError::ForFile(const std::wstring& path, unsigned long lastError) {
  return EFCreateError(FileErrorMessage(L"Cannot create file ", path, lastError));
}

EInOutError::EInOutError(int errorCode, std::wstring message)
    : Exception(std::move(message)), errorCode_(errorCode) {}

EInOutError EInOutError::ForCode(int errorCode) {
  const wchar_t* text = nullptr;
  switch (errorCode) {
    case 2:
      text = L"The specified file was not found";
      break;
    // A missing folder on the path: worded like its neighbour for a missing file.
    case 3:
      text = L"The specified path was not found";
      break;
    case 4:
      text = L"Too many open files";
      break;
    case 5:
      text = L"File access denied";
      break;
    case 100:
      text = L"Read beyond end of file";
      break;
    case 101:
      text = L"Disk full";
      break;
    case 106:
      text = L"Invalid numeric input";
      break;
    default:
      return EInOutError(errorCode, L"I/O error " + std::to_wstring(errorCode));
  }
  return EInOutError(errorCode, text);
}

EInOutError EInOutError::PathTooLong() {
  return EInOutError(kPathTooLongCode, L"The specified path is too long");
}

std::wstring FullPathName(const std::wstring& path) {
  if (path.empty()) return path;
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The first call counts the terminator and a successful second one does not: C:\a needs 5, then
  // gives 4. A length of needed or more means that the result grew between the calls, as when the
  // current folder changed.
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::wstring SystemErrorText(unsigned long errorCode) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  // FormatMessageW allocated this buffer itself, so it goes back through LocalFree once the text
  // is copied.
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L'.'))
    text.pop_back();
  // Tested after the trimming, so that a text made only of trimmed characters gets the numbered
  // form too.
  if (text.empty()) text = L"System error " + std::to_wstring(errorCode);
  return text;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

}  // namespace vcl
