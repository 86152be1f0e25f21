// Mouse pointer shapes that forms and controls ask for by number.
#pragma once

#include <windows.h>

namespace vcl {

// A pointer shape; crDefault means "whatever the window underneath normally shows".
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHandPoint = -21;

// The system pointer for a shape; null for crDefault.
HCURSOR CursorHandle(TCursor cursor);

}  // namespace vcl
