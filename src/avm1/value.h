// A script value (undefined, null, boolean, number, string or object) and the
// conversions that need no object: number to text, text to number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace avm1 {

class Object;

class Value {
 public:
  enum class Type : std::uint8_t { Undefined, Null, Boolean, Number, String, Object };

  Value() = default;
  Value(bool boolean) : type_(Type::Boolean), boolean_(boolean) {}
  Value(double number) : type_(Type::Number), number_(number) {}
  Value(int number) : type_(Type::Number), number_(number) {}
  Value(std::string text) : type_(Type::String), text_(std::move(text)) {}
  Value(const char* text) : type_(Type::String), text_(text) {}
  Value(Object* object) : type_(object ? Type::Object : Type::Null), object_(object) {}
  static Value null() { return Value(static_cast<Object*>(nullptr)); }

  Type type() const { return type_; }
  bool isUndefined() const { return type_ == Type::Undefined; }
  bool isNull() const { return type_ == Type::Null; }
  bool isNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
  bool isBoolean() const { return type_ == Type::Boolean; }
  bool isNumber() const { return type_ == Type::Number; }
  bool isString() const { return type_ == Type::String; }
  bool isObject() const { return type_ == Type::Object; }
  bool isPrimitive() const { return type_ != Type::Object; }

  bool boolean() const { return boolean_; }
  double number() const { return number_; }
  const std::string& text() const { return text_; }
  Object* object() const { return type_ == Type::Object ? object_ : nullptr; }

 private:
  Type type_ = Type::Undefined;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  Object* object_ = nullptr;
};

// Number to text the way scripts print numbers: integers plainly, otherwise up to
// 15 significant digits with trailing zeros dropped, exponent form ("1e+21",
// "1.5e-7") for very large or very small magnitudes; "NaN", "Infinity", "-Infinity".
std::string numberToString(double number);
// Number to text in another radix (2..36), as Number.toString(radix) does.
std::string numberToString(double number, int radix);

// Text to number as scripts convert it: surrounding white space allowed, decimal
// with fraction and exponent, "0x" hexadecimal, "Infinity"; anything else is NaN.
// The empty text gives emptyValue (0 or NaN depending on the movie's version).
double stringToNumber(std::string_view text, double emptyValue);

// Text to number the way the language converts it in a movie of `version`: from
// version 5 "0x" hexadecimal and a leading zero for octal ("010" is 8), with the
// word "Infinity" not a number; version 4 reads the longest decimal prefix ("150a"
// is 150) and anything without one is 0. Empty text is NaN from version 5.
double scriptStringToNumber(std::string_view text, int version);

// ECMAScript ToInt32 / ToUint32 of a number.
std::int32_t toInt32(double number);
std::uint32_t toUint32(double number);

}  // namespace avm1
