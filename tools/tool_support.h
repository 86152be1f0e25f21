// What the command-line tools share: reading a whole file, writing and reading PNG pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/bitmap.h"

namespace tools {

// Throws std::runtime_error naming the file when it cannot be read.
std::vector<std::uint8_t> readFile(const std::string& path);
// Opaque RGB PNG; throws std::runtime_error on failure.
void writePng(const std::string& path, const gfx::Bitmap& bitmap);
// Any PNG as opaque pixels (alpha kept in the top byte); nullopt when unreadable.
std::optional<gfx::Bitmap> readPng(const std::string& path);

}  // namespace tools
