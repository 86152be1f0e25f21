/*
 * Maps shape numbers to the system's shared stock pointers, which callers must not destroy;
 * numbers not listed give null.
 */
#include "forms/cursors.h"

namespace vcl {

HCURSOR CursorHandle(TCursor cursor) {
  switch (cursor) {
    case crArrow:
      return LoadCursorW(nullptr, IDC_ARROW);
    case crIBeam:
      return LoadCursorW(nullptr, IDC_IBEAM);
    case crHandPoint:
      return LoadCursorW(nullptr, IDC_HAND);
    default:
      return nullptr;
  }
}

}  // namespace vcl
