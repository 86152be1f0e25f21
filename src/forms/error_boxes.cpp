/*
 * Turns plain messages and stored exceptions into box texts and shows them. The two exception
 * readers rethrow the stored pointer and sort it by catch clause, so they also work outside a
 * handler. ShowLastResortError joins their results with the module and address in a box that has
 * no owner window.
 */
#include "forms/error_boxes.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>

#include "base/exceptions.h"
#include "forms/application.h"

namespace vcl {
namespace {

std::wstring FromUtf8(const char* text) {
  // Length -1 makes the count include the closing NUL: "abc" gives n = 4, and the resize below
  // trims the string to 3.
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return L"";
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

}  // namespace

std::wstring ErrorBoxText(const std::wstring& message) {
  // "Failed" gains a stop because 'd' sorts above '.', while "Failed!" stays as it is because '!'
  // sorts below.
  if (!message.empty() && message.back() > L'.') return message + L".";
  return message;
}

void ShowMessage(const std::wstring& text) {
  HWND owner = Application ? Application->BoxOwner() : nullptr;
  std::wstring title = Application ? Application->Title() : TitleFromModulePath(ModuleFilePath());
  MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
}

std::wstring ExceptionMessage(const std::exception_ptr& error) {
  try {
    // A null pointer skips the rethrow and ends at the fixed text below.
    if (error) std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return FromUtf8(e.what());
  } catch (...) {
  }
  return L"Unknown failure";
}

std::wstring ExceptionClassName(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.ClassName();
  } catch (const std::bad_alloc&) {
    return L"EOutOfMemory";
  } catch (...) {
  }
  return L"Exception";
}

std::wstring LastResortText(const std::wstring& className, const std::wstring& moduleName,
                            const void* address, const std::wstring& message) {
  // Eight hexadecimal digits, more only when the address needs them.
  wchar_t digits[24];
  // Address 0x401000 prints as 00401000.
  swprintf(digits, sizeof digits / sizeof digits[0], L"%08llX",
           static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return L"Exception " + className + L" in module " + moduleName + L" at " + digits + L".\r\n" +
         message;
}

void ShowLastResortError(const std::exception_ptr& error, const void* address) {
  std::wstring text =
      LastResortText(ExceptionClassName(error), ModuleFileName(), address, ExceptionMessage(error));
  MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_ICONERROR | MB_OK | MB_TASKMODAL);
}

}  // namespace vcl
