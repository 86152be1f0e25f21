// Texts and the integers that the class library reads from them (nothing: refused),
// shared by the tests of StrToInt and of its portable rule.
#pragma once

#include <optional>

struct IntegerCase {
  const wchar_t* text;
  std::optional<int> value;
};

// Spaces are allowed in front only, and a sign comes before the hex prefix. Hex digits fill 32
// bits, so $FFFFFFFF is -1 and -$FFFFFFFF is 1, while negating $80000000 gives the same value
// again. $100000000 needs a 33rd bit and is refused, but leading zeros do not count. The lowest
// int is written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
// applied.
inline const IntegerCase kIntegerCases[] = {
    {L"0", 0},
    {L"1", 1},
    {L"-1", -1},
    {L"+7", 7},
    {L"01", 1},
    {L"   1", 1},
    {L" -12", -12},
    {L"000000000000042", 42},
    {L"2147483647", 2147483647},
    {L"-2147483648", -2147483647 - 1},
    {L"+2147483647", 2147483647},
    {L"2147483648", std::nullopt},
    {L"-2147483649", std::nullopt},
    {L"99999999999999999999", std::nullopt},
    {L"$1", 1},
    {L"x1F", 31},
    {L"X1f", 31},
    {L"0x10", 16},
    {L"0XaB", 171},
    {L"$FFFFFFFF", -1},
    {L"$7FFFFFFF", 2147483647},
    {L"$80000000", -2147483647 - 1},
    {L"$100000000", std::nullopt},
    {L"$000000001", 1},
    {L"0x0000000000FFFFFFFF", -1},
    {L"$0", 0},
    {L"$000", 0},
    {L"-$1", -1},
    {L"-0x10", -16},
    {L"+$10", 16},
    {L"-$FFFFFFFF", 1},
    {L"-$80000000", -2147483647 - 1},
    {L" $1", 1},
    {L"", std::nullopt},
    {L"   ", std::nullopt},
    {L"1 ", std::nullopt},
    {L"\t1", std::nullopt},
    {L"\u00a01", std::nullopt},
    {L"- 1", std::nullopt},
    {L"+-1", std::nullopt},
    {L"--1", std::nullopt},
    {L"+", std::nullopt},
    {L"-", std::nullopt},
    {L"$", std::nullopt},
    {L"0x", std::nullopt},
    {L"x", std::nullopt},
    {L"$G", std::nullopt},
    {L"$1 ", std::nullopt},
    {L"$ 1", std::nullopt},
    {L"00x1", std::nullopt},
    {L"0$1", std::nullopt},
    {L"1.0", std::nullopt},
    {L"1e3", std::nullopt},
    {L"\uff11", std::nullopt},  // full-width digit one
};
