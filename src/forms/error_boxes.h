// The boxes that tell the user about failures and simple messages.
#pragma once

#include <exception>
#include <string>

namespace vcl {

// The standard error box's text: the message, with a full stop added when its last character
// sorts above the full stop.
std::wstring ErrorBoxText(const std::wstring& message);

// The simple message box: the text, one OK button, the application's title; waits for the user.
void ShowMessage(const std::wstring& text);

// The message and class name of a caught exception, for the boxes.
std::wstring ExceptionMessage(const std::exception_ptr& error);
std::wstring ExceptionClassName(const std::exception_ptr& error);

// The last-resort box's text for an exception that left the program entry.
std::wstring LastResortText(const std::wstring& className, const std::wstring& moduleName,
                            const void* address, const std::wstring& message);
// Shows the last-resort box ("Application Error", error icon, one OK) and waits for the user.
void ShowLastResortError(const std::exception_ptr& error, const void* address);

}  // namespace vcl
