// What the command-line tools share: reading a whole file, writing and reading PNG pictures,
// reading a fixed clock for scripts.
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

// A time zone as "+HH:MM", "-HH:MM", "UTC" or whole minutes east of UTC ("345"): minutes
// to add to UTC for local time. Throws std::invalid_argument for anything else.
double parseTimezone(const std::string& text);
// A moment as "YYYY-MM-DDTHH:MM:SS" (or with a space for the T), local time in a zone that
// many minutes east of UTC, or as whole milliseconds since 1970 UTC: milliseconds since
// 1970 UTC. Throws std::invalid_argument for anything else.
double parseClockTime(const std::string& text, double zoneMinutes);

}  // namespace tools
