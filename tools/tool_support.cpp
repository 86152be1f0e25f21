/*
 * Moves whole files and PNG pictures between disk and memory, and turns the time and time zone
 * texts of a command line into numbers. A file that cannot be read or a picture that cannot be
 * written throws, while an unreadable PNG gives nullopt. For a local time, parseTimezone has to
 * run first, because parseClockTime needs its minutes to shift that time to UTC.
 */
#include "tool_support.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tools {

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::error_code error;
  // Some platforms open a folder as if it were a file and fail only on reading. This overload does
  // not throw, so a missing path goes on to the open below.
  if (std::filesystem::is_directory(path, error))
    throw std::runtime_error(path + " is a folder, not a movie file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  try {
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    throw std::runtime_error("cannot read " + path);
  }
}

void writePng(const std::string& path, const gfx::Bitmap& bitmap) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.width);
  image.height = static_cast<png_uint_32>(bitmap.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(bitmap.pixels.size() * 3);
  for (std::uint32_t p : bitmap.pixels) {
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF102030 gives the bytes
    // 10 20 30.
    rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    rgb.push_back(static_cast<std::uint8_t>(p));
  }
  // A row stride of 0 means rows packed without padding, as the loop above lays them out.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path + ": " + image.message);
}

std::optional<gfx::Bitmap> readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Set after the header is read, because that call fills in the file's own format. On a
  // little-endian machine these bytes form 0xAARRGGBB, the layout writePng takes.
  image.format = PNG_FORMAT_BGRA;
  gfx::Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return bitmap;
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the year's end. 2001-02-02 becomes year 2000, era 5, day 338: 5 * 146097 + 338 - 719468 =
  // 11355.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

double parseTimezone(const std::string& text) {
  if (text == "UTC" || text == "Z") return 0;
  std::string rest = text;
  double sign = 1;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    // Kept apart from the digits so that "-00:30" gives -30; the hours alone would lose the sign.
    sign = rest[0] == '-' ? -1 : 1;
    rest.erase(0, 1);
  }
  if (rest.size() == 5 && rest[2] == ':' && allDigits(rest.substr(0, 2)) && allDigits(rest.substr(3))) {
    int hours = std::stoi(rest.substr(0, 2)), minutes = std::stoi(rest.substr(3));
    if (hours <= 14 && minutes < 60) return sign * (hours * 60 + minutes);
  } else if (allDigits(rest) && rest.size() <= 3 && std::stoi(rest) <= 14 * 60) {
    return sign * std::stoi(rest);
  }
  throw std::invalid_argument("a time zone is +HH:MM, -HH:MM, UTC or minutes east of UTC, not \"" +
                              text + "\"");
}

double parseClockTime(const std::string& text, double zoneMinutes) {
  // Fifteen digits stay below 2^53, so a double holds the count exactly.
  if (allDigits(text) && text.size() <= 15) return std::stod(text);
  // YYYY-MM-DDTHH:MM:SS
  auto digits = [&](std::size_t at, std::size_t count) {
    std::string part = text.substr(at, count);
    // -1 fails each range check below, so a non-digit ends in the throw.
    return allDigits(part) ? std::stoi(part) : -1;
  };
  if (text.size() == 19 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == ' ') &&
      text[13] == ':' && text[16] == ':') {
    int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour < 24 &&
        minute >= 0 && minute < 60 && second >= 0 && second < 60) {
      double days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
      double local = ((days * 24 + hour) * 60 + minute) * 60 + second;
      // Zones east of UTC are ahead of it, hence the subtraction.
      return (local - zoneMinutes * 60) * 1000;
    }
  }
  throw std::invalid_argument("a time is YYYY-MM-DDTHH:MM:SS or milliseconds since 1970, not \"" + text +
                              "\"");
}

}  // namespace tools
