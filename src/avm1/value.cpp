/*
 * Converts between numbers and text, and wraps numbers to 32 bits. Number output goes through one
 * rounded scientific form, from which the digits and exponent are laid out again. Number input is
 * checked by hand against the accepted grammar before strtod sees it, so strtod's wider syntax
 * never applies. scriptStringToNumber handles what depends on the movie's version first and hands
 * the remaining text to stringToNumber.
 */
#include "avm1/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace avm1 {

std::string numberToString(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  // Negative zero also compares equal to 0, so it prints without a sign.
  if (number == 0) return "0";
  // 15 significant digits decide both the digits and the exponent after rounding.
  char buffer[40];
  // Rounding to 15 digits hides binary noise: 0.1 + 0.2 gives "3.00000000000000e-01", so the
  // digits shrink to "3" with exponent -1 and the result is "0.3".
  std::snprintf(buffer, sizeof buffer, "%.14e", number);
  std::string text = buffer;
  auto e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  bool negative = number < 0;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string result = negative ? "-" : "";
  // Exponents from -5 to 14 print plainly: 0.00001 stays "0.00001", while 1e15 becomes "1e+15".
  if (exponent >= 15 || exponent < -5) {
    result += digits[0];
    if (digits.size() > 1) result += "." + digits.substr(1);
    result += exponent >= 0 ? "e+" : "e-";
    result += std::to_string(exponent >= 0 ? exponent : -exponent);
  } else if (exponent < 0) {
    result += "0.";
    // 0.005 has exponent -3, so two zeros go between the point and the digit 5.
    result.append(static_cast<std::size_t>(-exponent - 1), '0');
    result += digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    // 1200 has digits "12" and exponent 3, so it needs four places and gets two zeros appended.
    result += digits + std::string(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
  } else {
    // 12.5 has digits "125" and exponent 1, so the point goes after the second digit.
    result += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
              digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return result;
}

std::string numberToString(double number, int radix) {
  if (radix == 10 || radix < 2 || radix > 36) return numberToString(number);
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  // Other radixes print the integer part of the number, as the reference player does.
  double whole = std::trunc(number);
  // -0.5 truncates to negative zero, which is not below 0, so it prints "0" and not "-0".
  bool negative = whole < 0;
  whole = std::fabs(whole);
  std::string digits;
  // Digits come out lowest first and are inserted at the front: 255 in radix 16 yields f twice,
  // "ff". The body runs at least once so that 0 still gives a digit.
  do {
    int digit = static_cast<int>(std::fmod(whole, radix));
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[digit]);
    whole = std::floor(whole / radix);
  } while (whole >= 1 && digits.size() < 1100);
  return negative ? "-" + digits : digits;
}

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

double stringToNumber(std::string_view text, double emptyValue) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  // Only text of length zero gives emptyValue; text made up of white space alone is NaN.
  if (begin == end) return text.empty() ? emptyValue : std::numeric_limits<double>::quiet_NaN();
  std::string_view body = text.substr(begin, end - begin);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t i = 0;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    i = 1;
  }
  std::string_view rest = body.substr(i);
  if (rest == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  // A bare "0x" is too short for this branch; the decimal scan then stops at the x and returns
  // NaN.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    double value = 0;
    for (std::size_t k = 2; k < rest.size(); ++k) {
      char c = rest[k];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return nan;
      value = value * 16 + digit;
    }
    return negative ? -value : value;
  }
  // Decimal: digits, optional fraction, optional exponent; nothing else.
  std::size_t k = 0;
  // One digit on either side of the point is enough: "5." and ".5" pass, "." alone does not.
  bool digits = false;
  while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k, digits = true;
  if (k < rest.size() && rest[k] == '.') {
    ++k;
    while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k, digits = true;
  }
  if (!digits) return nan;
  if (k < rest.size() && (rest[k] == 'e' || rest[k] == 'E')) {
    std::size_t mark = k++;
    if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) ++k;
    bool exponentDigits = false;
    while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k, exponentDigits = true;
    // Without exponent digits the scan goes back to the e, so "1e" fails the full-length test
    // below.
    if (!exponentDigits) k = mark;
  }
  if (k != rest.size()) return nan;
  std::string copy(rest);
  double value = std::strtod(copy.c_str(), nullptr);
  return negative ? -value : value;
}

double scriptStringToNumber(std::string_view text, int version) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // This branch only finds where the longest numeric prefix ends. An incomplete exponent is left
  // out of it, so "5e+" reads as 5.
  if (version < 5) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    }
    if (!digits) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      std::size_t mark = i++;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      bool exponent = false;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, exponent = true;
      if (!exponent) i = mark;
    }
    std::string copy(text.substr(start, i - start));
    return std::strtod(copy.c_str(), nullptr);
  }
  std::size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  std::string_view body = text.substr(begin, end - begin);
  std::size_t sign = !body.empty() && (body[0] == '+' || body[0] == '-') ? 1 : 0;
  std::string_view rest = body.substr(sign);
  if (rest == "Infinity") return nan;
  // Octal needs at least two digits, all from 0 to 7. "-010" gives -8, whereas "08" falls through
  // and is read as decimal 8.
  if (rest.size() > 1 && rest[0] == '0' &&
      std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '7'; })) {
    double value = 0;
    for (char c : rest) value = value * 8 + (c - '0');
    return body[0] == '-' ? -value : value;
  }
  return stringToNumber(text, nan);
}

// Wraps modulo 2^32 after dropping the fraction; NaN and the infinities give 0. fmod keeps the
// sign of its input, so -1 stays -1 and has 2^32 added, giving 4294967295, which toInt32 turns
// back into -1.
std::uint32_t toUint32(double number) {
  if (!std::isfinite(number)) return 0;
  double truncated = std::trunc(number);
  double modulo = std::fmod(truncated, 4294967296.0);
  if (modulo < 0) modulo += 4294967296.0;
  return static_cast<std::uint32_t>(modulo);
}

std::int32_t toInt32(double number) { return static_cast<std::int32_t>(toUint32(number)); }

}  // namespace avm1
