// The preview start: the saver window inside the host window named on the command line.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

// Reads argument 2 as the host window's handle, makes the saver window the main window and
// shows it inside the host. A handle that is not an integer fails before any window exists.
void StartPreview();
// The same with the host handle's text given.
void StartPreviewWith(const std::wstring& hostArgument);

// Raised when argument 2 is a non-zero handle that names no window: the program then ends at
// once, without a window and without a box.
class PreviewHostMissing : public std::exception {
 public:
  const char* what() const noexcept override { return "the preview host window does not exist"; }
};

// The host window that a running preview watches, or null.
HWND PreviewHost();
