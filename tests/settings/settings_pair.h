// Two sets of settings that differ in every line and in length, so that a text that mixes
// them, or is cut short, matches neither.
#pragma once

#include <string>
#include <vector>

namespace settings_pair {

inline std::vector<std::wstring> Lines(int which) {
  if (which == 0) return {L"1", L"FF0000", L"C:\\movies\\first.swf", L"ENGMUI"};
  return {L"0", L"C1C1C1", L"C:\\movies\\the second one\\second movie.swf", L"RUMUI", L"kept"};
}

}  // namespace settings_pair
