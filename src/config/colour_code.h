// The six-digit colour code "RRGGBB" that the settings file stores and the player takes.
#pragma once

#include <string>

#include "forms/controls.h"

// Red, green and blue bytes of a plain RGB colour, two upper-case hexadecimal digits each.
std::wstring ColorToCode(vcl::TColor color);
