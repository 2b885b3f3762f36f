// The table of texts the module's number conversions are held to, shared by
// the unit test (which checks the expected values) and numbers_probe (whose
// Linux and Windows outputs the wine test compares), so that both builds
// give these values.
#pragma once

#include <cstdint>
#include <limits>

namespace number_cases {

struct DoubleCase {
  const char* id;
  const char* text;
  double expected;
};

// Decimal only: hexadecimal, "inf" and "nan" convert their leading "0" or
// nothing at all; too large is +-infinity, too small 0.0.
inline constexpr DoubleCase kDoubleCases[] = {
    {"plain", "1.05", 1.05},
    {"integer", "1050", 1050.0},
    {"leading blanks and a sign", " \t-1.5e2xyz", -150.0},
    {"plus sign", "+2.5", 2.5},
    {"point first", ".5", 0.5},
    {"point last", "5.", 5.0},
    {"leading zeros", "00012.50", 12.5},
    {"exponent", "2E-3", 0.002},
    {"exponent with plus", "1e+2", 100.0},
    {"exponent without digits", "1e", 1.0},
    {"exponent sign without digits", "3e-", 3.0},
    {"comma ends the number", "1,5", 1.0},
    {"many digits", "123456789012345678901234567890", 1.2345678901234568e29},
    {"largest", "1.7976931348623157e308", 1.7976931348623157e308},
    {"smallest normal", "2.2250738585072014e-308", 2.2250738585072014e-308},
    {"hex", "0x10", 0.0},
    {"hex float", "0x1p4", 0.0},
    {"inf", "inf", 0.0},
    {"infinity with sign", "-Infinity", 0.0},
    {"nan", "nan", 0.0},
    {"nan with payload", "NAN(123)", 0.0},
    {"empty", "", 0.0},
    {"only blanks", "   ", 0.0},
    {"letters", "abc", 0.0},
    {"sign alone", "-", 0.0},
    {"point alone", ".", 0.0},
    {"blank after the sign", "- 1", 0.0},
    {"two signs", "+-1", 0.0},
    {"exponent alone", "e5", 0.0},
    {"too large", "1e999", std::numeric_limits<double>::infinity()},
    {"too large, negative", "-1.8e308", -std::numeric_limits<double>::infinity()},
    {"too large by its digits", "1797693134862315807937289714053034150799e270",
     std::numeric_limits<double>::infinity()},
    {"too large after leading zeros", "0.0001e313", std::numeric_limits<double>::infinity()},
    {"in range after leading zeros", "0.001e311", 1e308},
    {"too small", "1e-999", 0.0},
    {"too small by its digits", "1000e-1000", 0.0},
    {"too small, negative", "-1e-999", 0.0},
};

struct IntCase {
  const char* id;
  const char* text;
  int32_t expected;
};

// The private-profile integer rule of section files; every row gives the same
// value through TextToInt and the profile lookup on a section file.
inline constexpr IntCase kIntCases[] = {
    {"plain", "42", 42},
    {"blanks, sign, junk", "  -7x", -7},
    {"plus", "+3", 3},
    {"letters", "abc", 0},
    {"blank after the sign", "- 7", 0},
    {"two signs", "--5", 0},
    {"decimal, not octal", "010", 10},
    {"point ends it", "3.9", 3},
    {"exponent ends it", "1e3", 1},
    {"hex", "0x1F", 31},
    {"hex, capital X", "0X1f", 0},
    {"negative hex", "-0x10", -16},
    {"largest", "2147483647", 2147483647},
    {"one past the largest wraps", "2147483648", INT32_MIN},
    {"smallest", "-2147483648", INT32_MIN},
    {"below the smallest wraps", "-2147483649", 2147483647},
    {"2^32", "4294967296", 0},
    {"2^32 + 1", "4294967297", 1},
    {"twenty nines", "99999999999999999999", 1661992959},
    {"only 29 bytes count", "12345678901234567890123456789012", 1849262357},
    {"30 zeros, then a digit", "0000000000000000000000000000004", 0},
};

// The leading-digits rule of file contents; every row gives the same value
// through LeadingDigitsToInt and the v21 header lookup.
inline constexpr IntCase kLeadingDigitsCases[] = {
    {"plain", "42", 42},
    {"blanks, sign, junk", "  -7x", -7},
    {"tab and carriage return first", "\t\r+3", 3},
    {"plus", "+3", 3},
    {"letters", "abc", 0},
    {"blank after the sign", "- 7", 0},
    {"two signs", "--5", 0},
    {"decimal, not octal", "010", 10},
    {"point ends it", "3.9", 3},
    {"exponent ends it", "1e3", 1},
    {"hex is its 0", "0x1F", 0},
    {"octal prefix is its 0", "0o17", 0},
    {"binary prefix is its 0", "0b11", 0},
    {"largest", "2147483647", 2147483647},
    {"one past the largest is held", "2147483648", 2147483647},
    {"smallest", "-2147483648", INT32_MIN},
    {"below the smallest is held", "-2147483649", INT32_MIN},
    {"2^32 + 1 is held", "4294967297", 2147483647},
    {"sixteen nines are held", "9999999999999999", 2147483647},
    {"twenty nines, negative", "-99999999999999999999", INT32_MIN},
    {"30 zeros, then a digit", "0000000000000000000000000000004", 4},
    {"every digit counts", "00000000000000000000000000000000000000012", 12},
};

}  // namespace number_cases
