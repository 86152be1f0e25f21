// The integer conversion of the background-type line, edge by edge.
#include <gtest/gtest.h>

#include <optional>

#include "base/exceptions.h"
#include "base/sysutils.h"
#include "integer_cases.h"

using vcl::StrToInt;

TEST(StrToInt, TableOfTexts) {
  for (const IntegerCase& c : kIntegerCases) {
    std::wstring text = c.text;
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // An empty value marks a text that must be refused, so the table covers both outcomes.
    if (c.value) {
      EXPECT_EQ(StrToInt(text), *c.value);
    } else {
      EXPECT_THROW(StrToInt(text), vcl::EConvertError);
    }
  }
}

TEST(StrToInt, EmbeddedNulCountsAsTrailingText) {
  // The explicit length 2 keeps the NUL in the string; built from the bare pointer it would be
  // "1", which converts.
  EXPECT_THROW(StrToInt(std::wstring(L"1\0", 2)), vcl::EConvertError);
}

TEST(StrToInt, FailureNamesTheWholeText) {
  try {
    StrToInt(L" 1x");
    FAIL() << "no exception";
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(), L"'' 1x'' is not a valid integer value");
  }
}
