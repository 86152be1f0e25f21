// Pixel density: forms are designed at 96 pixels per inch and shown at the monitor's density.
#pragma once

#include <windows.h>

namespace vcl {

// The density that forms and their controls are designed at.
constexpr int kDesignPixelsPerInch = 96;

// The density a window is shown at: its monitor's for a program aware of each monitor, the
// system's otherwise, 96 where the system knows no other.
int WindowPixelsPerInch(HWND window);

// A design value at a density: 96 gives it back unchanged.
inline int ScaleToPixelsPerInch(int value, int pixelsPerInch) {
  return MulDiv(value, pixelsPerInch, kDesignPixelsPerInch);
}

}  // namespace vcl
