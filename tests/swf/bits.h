// Test fixtures written as bit strings: "0101 1" becomes bytes, spaces ignored, last byte padded with zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

inline std::vector<std::uint8_t> bitBytes(const std::string& text) {
  std::vector<std::uint8_t> out;
  int used = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (used == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> used);
    used = (used + 1) % 8;
  }
  return out;
}

inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace fixtures
