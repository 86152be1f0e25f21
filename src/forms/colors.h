// Colours that the class library knows by name, as 0x00BBGGRR values.
#pragma once

#include "forms/controls.h"

namespace vcl {

constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
// "No colour of its own": a font in this colour is drawn in clWindowText.
constexpr TColor clDefault = 0x20000000;

}  // namespace vcl
