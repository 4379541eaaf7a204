// The text forms of integers, Booleans and doubles in the settings file.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "IniTestAccess.h"

namespace {

using Access = TqvIniTestAccess;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(IniConversions, IntegerToString) {
  const std::pair<int32_t, std::u16string> cases[] = {
      {0, u"0"}, {42, u"42"}, {-7, u"-7"}, {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(Access::IntegerToString(value), text) << value;
}

struct IntegerCase {
  std::u16string text;
  int32_t value;
};

TEST(IniConversions, StringToInteger) {
  const IntegerCase cases[] = {
      // Decimal, with leading spaces and one sign.
      {u"42", 42}, {u" 42", 42}, {u"   -42", -42}, {u"+42", 42}, {u"-0", 0}, {u"000000000000000000042", 42},
      {u"2147483647", INT32_MAX}, {u"-2147483648", INT32_MIN},
      // Out of the 32-bit signed range.
      {u"2147483648", 0}, {u"-2147483649", 0}, {u"99999999999999999999", 0},
      // Hexadecimal: every prefix, either case of digits, a 32-bit pattern.
      {u"0x1F", 31}, {u"0X1f", 31}, {u"$1f", 31}, {u"x1F", 31}, {u"X10", 16}, {u"-$10", -16}, {u"+$10", 16},
      {u" $A", 10}, {u"$FFFFFFFF", -1}, {u"$00000000FFFFFFFF", -1}, {u"$7FFFFFFF", INT32_MAX},
      {u"$80000000", INT32_MIN}, {u"-$80000000", INT32_MIN}, {u"-$FFFFFFFF", 1}, {u"$100000000", 0},
      // Not a number.
      {u"", 0}, {u" ", 0}, {u"+", 0}, {u"-", 0}, {u"$", 0}, {u"x", 0}, {u"0x", 0}, {u"-$", 0},
      {u"42 ", 0}, {u"\t42", 0}, {u"- 42", 0}, {u"--42", 0}, {u"+-42", 0}, {u"4.0", 0}, {u"1e3", 0},
      {u"12a", 0}, {u"$1G", 0}, {u"0x-1", 0}, {u"$ 1", 0}, {u"0$1", 0}, {u"abc", 0}, {u"1,000", 0},
      {u"\uFF14\uFF12", 0},  // full-width digits
  };
  for (const IntegerCase& c : cases) EXPECT_EQ(Access::StringToInteger(c.text), c.value) << '"' << Narrow(c.text) << '"';
}

TEST(IniConversions, BooleanToString) {
  EXPECT_EQ(Access::BooleanToString(false), u"0");
  EXPECT_EQ(Access::BooleanToString(true), u"1");
}

TEST(IniConversions, StringToBoolean) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"1", true},   {u"2", true},      {u"-1", true},    {u"$10", true},  {u" 1", true}, {u"0x0", false},
      {u"0", false},  {u"", false},      {u"true", false}, {u"yes", false}, {u"1 ", false}, {u"-0", false},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Access::StringToBoolean(text), value) << '"' << Narrow(text) << '"';
}

struct FloatCase {
  double value;
  std::u16string text;
};

TEST(IniConversions, FloatToString) {
  const double inf = std::numeric_limits<double>::infinity();
  const FloatCase cases[] = {
      {1.5, u" 1.50000000000000E+0000"},
      {100, u" 1.00000000000000E+0002"},
      {-0.001, u"-1.00000000000000E-0003"},
      {0.0, u" 0.00000000000000E+0000"},
      {-0.0, u" 0.00000000000000E+0000"},
      {0.1, u" 1.00000000000000E-0001"},
      {0.1 + 0.2, u" 3.00000000000000E-0001"},
      {1.0 / 3, u" 3.33333333333333E-0001"},
      {-2.0 / 3, u"-6.66666666666667E-0001"},
      {123456789012345678.0, u" 1.23456789012346E+0017"},
      {1e-5, u" 1.00000000000000E-0005"},
      {1e300, u" 1.00000000000000E+0300"},
      // A 16th digit of exactly 5 rounds up, not to even.
      {1000000000000005.0, u" 1.00000000000001E+0015"},
      {1000000000000025.0, u" 1.00000000000003E+0015"},
      // The true 16th digit counts: 1.00000000000014499.. is not rounded up
      // even though its 17-digit form 1.0000000000000145 would be.
      {1.000000000000145, u" 1.00000000000014E+0000"},
      // A carry into a new leading digit raises the exponent.
      {999999999999999.5, u" 1.00000000000000E+0015"},
      {-9.999999999999999, u"-1.00000000000000E+0001"},
      {DBL_MAX, u" 1.79769313486232E+0308"},
      {DBL_MIN, u" 2.22507385850720E-0308"},
      {std::numeric_limits<double>::denorm_min(), u" 4.94065645841247E-0324"},
      {inf, u"                   +Inf"},
      {-inf, u"                   -Inf"},
      {std::numeric_limits<double>::quiet_NaN(), u"                    Nan"},
  };
  for (const FloatCase& c : cases) {
    const std::u16string text = Access::FloatToString(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_EQ(text.size(), 23u) << c.value;
  }
}

TEST(IniConversions, StringToFloat) {
  const std::pair<std::u16string, double> cases[] = {
      {u"1.5", 1.5}, {u"1.5e0", 1.5}, {u" 1.50000000000000E+0000", 1.5}, {u"  -2.5E-3", -0.0025},
      {u"+.5", 0.5}, {u"5.", 5.0}, {u".", 0.0}, {u"1E5", 1e5}, {u"1e+5", 1e5}, {u"1e-5", 1e-5}, {u"007", 7.0},
      {u"0.1", 0.1}, {u"-1.00000000000000E-0003", -0.001},
      // Not a number.
      {u"1,5", 0.0}, {u"1.5 ", 0.0}, {u"\t1", 0.0}, {u"Inf", 0.0}, {u"+Inf", 0.0}, {u"Nan", 0.0}, {u"", 0.0},
      {u" ", 0.0}, {u"+", 0.0}, {u"1e", 0.0}, {u"1e+", 0.0}, {u"1.2.3", 0.0}, {u"0x10", 0.0}, {u"1d5", 0.0},
      {u"1e5.0", 0.0}, {u"- 1", 0.0},
      // Rounded once, correctly, to the nearest double.
      {u"9007199254740993", 9007199254740992.0},
      {u"9007199254740993.000000000000000000001", 9007199254740994.0},
      {u"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      {u"2.2250738585072011e-308", 2.2250738585072011e-308},
      {u"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
      {u"1.7976931348623157e308", DBL_MAX},
      // Beyond the doubles.
      {u"1e400", DBL_MAX}, {u"-1e400", -DBL_MAX}, {u"1.79769313486232E+0308", DBL_MAX}, {u"1e-400", 0.0}, {u"0.000001e-999999999999999999999", 0.0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Access::StringToFloat(text), value) << '"' << Narrow(text) << '"';
}

// Every text FloatToString makes for a finite value parses back, to the value
// rounded to 15 digits; the largest double, whose text rounds past it, to itself.
TEST(IniConversions, FloatTextParsesBack) {
  const std::pair<double, double> cases[] = {
      {1.5, 1.5},
      {-0.001, -0.001},
      {0.1 + 0.2, 0.3},
      {1.0 / 3, 0.333333333333333},
      {DBL_MAX, DBL_MAX},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
  };
  for (const auto& [value, back] : cases) EXPECT_EQ(Access::StringToFloat(Access::FloatToString(value)), back) << value;
}

}  // namespace
