/*
 * Checks how numbers, text, truth values and objects turn into one another, mostly by tables of
 * inputs and expected results. The first tests call plain functions that need no machine. The
 * later ones go through a Machine on a FakeHost, because there the result depends on the movie's
 * version or on methods that the object carries. An expected NaN is tested with isnan, as it would
 * fail any comparison for equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "avm1/fake_host.h"
#include "avm1/value.h"

using namespace testing_avm1;

// Output is rounded to 15 significant digits, which hides the error in 0.1 + 0.2 and prints 0.3. A
// whole number of 15 digits is written out, while 1e15 with its 16 digits switches to an exponent.
// On the small side 0.00001 is still plain and 1.5e-7 is not. Negative zero loses its sign.
TEST(NumberToString, PrintsAsScriptsDo) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-42, "-42"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.5, "2.5"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1e+15"},
      {1234567890123456789.0, "1.23456789012346e+18"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {-1e21, "-1e+21"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {HUGE_VAL, "Infinity"},
      {-HUGE_VAL, "-Infinity"},
      {4294967295.0, "4294967295"},
  };
  for (auto [number, text] : cases) EXPECT_EQ(avm1::numberToString(number), text) << number;
}

// A negative number is written as a minus sign and the digits of its magnitude, so -5 in radix 2
// is -101 and not a two's complement pattern.
TEST(NumberToString, OtherRadixes) {
  EXPECT_EQ(avm1::numberToString(255, 16), "ff");
  EXPECT_EQ(avm1::numberToString(-5, 2), "-101");
  EXPECT_EQ(avm1::numberToString(0, 36), "0");
}

// The whole text must be a number apart from spaces around it, so "12px" and "1e" give NaN while
// "5." and ".5" are complete. Unlike scriptStringToNumber in version 6, this function accepts
// "Infinity".
TEST(StringToNumber, ReadsDecimalHexAndRejectsTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<const char*, double> cases[] = {
      {"12", 12},     {"  3.5  ", 3.5}, {"-2e3", -2000},   {"0x1F", 31}, {"-0x10", -16},
      {".5", 0.5},    {"5.", 5},        {"Infinity", HUGE_VAL}, {"1e", nan}, {"12px", nan},
      {"abc", nan},   {"--1", nan},     {" ", nan},      {"+7", 7},
  };
  for (auto [text, number] : cases) {
    double result = avm1::stringToNumber(text, nan);
    if (std::isnan(number)) EXPECT_TRUE(std::isnan(result)) << text;
    else EXPECT_EQ(result, number) << text;
  }
  EXPECT_EQ(avm1::stringToNumber("", 0), 0);
  EXPECT_TRUE(std::isnan(avm1::stringToNumber("", nan)));
}

TEST(StringToNumber, Int32Wrapping) {
  // Values wrap modulo 2^32, so 4294967301 leaves 5.
  EXPECT_EQ(avm1::toInt32(4294967296.0 + 5), 5);
  // 2^31 wraps to the smallest int. It is written as -2147483647 - 1 because 2147483648 does not
  // fit an int literal, and the minus sign would be applied only afterwards.
  EXPECT_EQ(avm1::toInt32(2147483648.0), -2147483647 - 1);
  // The fraction is cut toward zero; rounding down would give -2.
  EXPECT_EQ(avm1::toInt32(-1.9), -1);
  EXPECT_EQ(avm1::toUint32(-1), 4294967295u);
  EXPECT_EQ(avm1::toInt32(std::nan("")), 0);
}

// Conversions that depend on the movie's version.
TEST(Conversions, PerVersion) {
  struct Case {
    int version;
    Value value;
    const char* text;
    double number;  // NaN written as nan
    bool boolean;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Value() is undefined, which reads as 0 in version 6 and NaN in version 7. Text changes its
  // truth as well: "0" is false in version 6 because its number is 0, but true in version 7
  // although the number is still 0.
  const Case cases[] = {
      {6, Value(), "", 0, false},
      {7, Value(), "undefined", nan, false},
      {6, Value::null(), "null", 0, false},
      {7, Value::null(), "null", nan, false},
      {6, Value("abc"), "abc", nan, false},  // text is read as a number for truth below 7
      {7, Value("abc"), "abc", nan, true},
      {6, Value("0"), "0", 0, false},
      {7, Value("0"), "0", 0, true},
      {6, Value("2"), "2", 2, true},
      {7, Value(""), "", nan, false},
      {4, Value("abc"), "abc", 0, false},    // version 4: text that is no number is 0
      {7, Value(true), "true", 1, true},
      {7, Value(false), "false", 0, false},
      {7, Value(0.0), "0", 0, false},
      {7, Value(nan), "NaN", nan, false},
      {7, Value(-3.25), "-3.25", -3.25, true},
  };
  for (const Case& c : cases) {
    // A new host and machine for each row let the version change and keep one row from affecting
    // the next.
    FakeHost host;
    avm1::Machine machine(host, c.version);
    EXPECT_EQ(machine.toString(c.value), c.text) << "version " << c.version << " " << c.text;
    double number = machine.toNumber(c.value);
    if (std::isnan(c.number)) EXPECT_TRUE(std::isnan(number)) << "version " << c.version << " " << c.text;
    else EXPECT_EQ(number, c.number) << "version " << c.version << " " << c.text;
    EXPECT_EQ(machine.toBoolean(c.value), c.boolean) << "version " << c.version << " " << c.text;
  }
}

TEST(Conversions, ObjectsThroughValueOfAndToString) {
  FakeHost host;
  avm1::Machine machine(host, 7);
  avm1::Object* array = machine.newArray({Value(1.0), Value("b"), Value()});
  // The array's text joins its elements with commas, and the last one prints as undefined because
  // the machine runs version 7.
  EXPECT_EQ(machine.toString(Value(array)), "1,b,undefined");
  avm1::Object* plain = machine.newObject();
  EXPECT_EQ(machine.toString(Value(plain)), "[object Object]");
  EXPECT_TRUE(std::isnan(machine.toNumber(Value(plain))));
  // The same object gave NaN just before. Once it has a valueOf of its own, toNumber uses the
  // returned 41, while typeOf still says object.
  machine.defineMethod(plain, "valueOf", [](avm1::Machine&, const avm1::CallInfo&) { return Value(41.0); });
  EXPECT_EQ(machine.toNumber(Value(plain)), 41);
  EXPECT_EQ(machine.typeOf(Value(plain)), "object");
  EXPECT_EQ(machine.typeOf(Value(machine.clipObject(host.root()))), "movieclip");
  EXPECT_EQ(machine.toString(Value(machine.clipObject(host.root()))), "_level0");
}

// Loose equality pairs undefined with null but not with 0, and compares true with "1" as numbers,
// 1 and 1. Objects are equal only to themselves, so two empty ones differ.
TEST(Conversions, LooseEquality) {
  FakeHost host;
  avm1::Machine machine(host, 7);
  EXPECT_TRUE(machine.looseEquals(Value(), Value::null()));
  EXPECT_TRUE(machine.looseEquals(Value(1.0), Value("1")));
  EXPECT_TRUE(machine.looseEquals(Value(true), Value("1")));
  EXPECT_FALSE(machine.looseEquals(Value(), Value(0.0)));
  EXPECT_FALSE(machine.looseEquals(Value(std::nan("")), Value(std::nan(""))));
  EXPECT_FALSE(machine.strictEquals(Value(1.0), Value("1")));
  avm1::Object* a = machine.newObject();
  EXPECT_TRUE(machine.looseEquals(Value(a), Value(a)));
  EXPECT_FALSE(machine.looseEquals(Value(a), Value(machine.newObject())));
}
