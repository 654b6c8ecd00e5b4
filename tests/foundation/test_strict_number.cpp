#include "foundation/StrictNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using Utility::ParseDouble;
using Utility::ParseFloat;
using Utility::ParseInt;
using Utility::ParseInteger;
using Utility::ParseUnsigned;

TEST(StrictNumber, WholeNumbers) {
    struct Case {
        std::string text;
        bool asUnsigned;       // read as a 32-bit unsigned
        std::uint32_t unsignedValue;
        bool asInt;            // read as an int
        int intValue;
    };
    const Case cases[] = {
        {"0", true, 0, true, 0},
        {"42", true, 42, true, 42},
        {"+42", true, 42, true, 42},
        {"007", true, 7, true, 7},
        {"-0", true, 0, true, 0},
        {"-5", false, 0, true, -5},
        {"4294967295", true, 4294967295u, false, 0},
        {"4294967296", false, 0, false, 0},
        {"2147483647", true, 2147483647u, true, 2147483647},
        {"2147483648", true, 2147483648u, false, 0},
        {"-2147483648", false, 0, true, INT_MIN},
        {"-2147483649", false, 0, false, 0},
        {"99999999999999999999999999", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"+", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"12abc", false, 0, false, 0},
        {"1.0", false, 0, false, 0},
        {"1e3", false, 0, false, 0},
        {" 5", false, 0, false, 0},
        {"5 ", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"--5", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        std::uint32_t u = 77;
        EXPECT_EQ(ParseUnsigned(c.text, u), c.asUnsigned);
        EXPECT_EQ(u, c.asUnsigned ? c.unsignedValue : 77u);   // untouched when refused
        int i = 77;
        EXPECT_EQ(ParseInt(c.text, i), c.asInt);
        EXPECT_EQ(i, c.asInt ? c.intValue : 77);
    }

    // The 64-bit reader at its own limits, and ranges narrower than the type.
    long long wide = 0;
    EXPECT_TRUE(ParseInteger("9223372036854775807", wide));
    EXPECT_EQ(wide, LLONG_MAX);
    EXPECT_TRUE(ParseInteger("-9223372036854775808", wide));
    EXPECT_EQ(wide, LLONG_MIN);
    EXPECT_FALSE(ParseInteger("9223372036854775808", wide));
    EXPECT_FALSE(ParseInteger("-9223372036854775809", wide));
    EXPECT_FALSE(ParseInteger("18446744073709551616", wide));
    std::uint32_t threads = 0;
    EXPECT_FALSE(ParseUnsigned("0", threads, 1));
    EXPECT_TRUE(ParseUnsigned("1", threads, 1));
    int count = 0;
    EXPECT_FALSE(ParseInt("-1", count, 0, INT_MAX));
    EXPECT_FALSE(ParseInt("11", count, 0, 10));
}

TEST(StrictNumber, DecimalNumbersConvertAsTheCLibraryDoes) {
    // Accepted forms give exactly what strtof and strtod give for the text.
    for (const char* text : {"0", "0.25", "-0.5", "+1", "5.", ".5", "1e-3", "2.5E+2", "0.1", "3.4028234e38",
                             "1e-50", "123456789.123456789"}) {
        SCOPED_TRACE(text);
        float f = -1.0f;
        ASSERT_TRUE(ParseFloat(text, f));
        EXPECT_EQ(f, std::strtof(text, nullptr));
        double d = -1.0;
        ASSERT_TRUE(ParseDouble(text, d));
        EXPECT_EQ(d, std::strtod(text, nullptr));
    }
    // Refused: not wholly a decimal number, or too large for the type.
    for (const char* text : {"", ".", "-", "e5", "1e", "1e+", "abc", "0.5x", "1,5", " 1", "1 ", "inf", "-inf",
                             "nan", "infinity", "0x1p-3", "1..2", "1e5.5", "1e999"}) {
        SCOPED_TRACE(text);
        float f = 7.0f;
        EXPECT_FALSE(ParseFloat(text, f));
        EXPECT_EQ(f, 7.0f);
        double d = 7.0;
        EXPECT_FALSE(ParseDouble(text, d));
        EXPECT_EQ(d, 7.0);
    }
    // Beyond the float range but within the double range.
    float f = 7.0f;
    EXPECT_FALSE(ParseFloat("1e39", f));
    double d = 0.0;
    EXPECT_TRUE(ParseDouble("1e39", d));
    EXPECT_EQ(d, 1e39);
}

// A decimal number that its type cannot hold is told as too large, with the
// largest size the type holds; anything else refused is no number.
TEST(StrictNumber, RefusedDecimalsAreToldApart) {
    using Utility::Precision;
    const std::string single =
        "The value is out of range: it is too large for this setting, which holds at most 3.402823e+38 in size.";
    const std::string doubled =
        "The value is out of range: it is too large for this setting, which holds at most 1.797693e+308 in size.";
    const std::string none = "A decimal number is needed.";
    struct Case {
        std::string text;
        Precision precision;
        std::string needed;
    };
    const Case cases[] = {
        {"1e39", Precision::Single, single},    {"-1e39", Precision::Single, single},
        {"1e309", Precision::Single, single},   {"3.5e38", Precision::Single, single},
        {"1e309", Precision::Double, doubled},  {"-1.8e308", Precision::Double, doubled},
        {"abc", Precision::Single, none},       {"", Precision::Double, none},
        {"inf", Precision::Single, none},       {"1e39x", Precision::Single, none},
        {"0x1p200", Precision::Double, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float f = 0.0f;
        double d = 0.0;
        // Only texts the reader of that precision refuses.
        ASSERT_FALSE(c.precision == Precision::Single ? ParseFloat(c.text, f) : ParseDouble(c.text, d));
        EXPECT_EQ(Utility::DecimalNeeded(c.text, c.precision), c.needed);
    }
    EXPECT_EQ(Utility::TooLarge(Precision::Double, "a beta"),
              "it is too large for a beta, which holds at most 1.797693e+308 in size");
}

// A number written with a digit other than 0 before its exponent is other
// than 0, however small it is; a zero is one however it is written.
TEST(StrictNumber, NonZeroIsToldByTheDigitsWritten) {
    for (const char* text : {"1e-330", "-1e-400", "0.00012e-400", ".5", "9E0", "0.0000000001"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Utility::WritesNonZero(text));
    }
    for (const char* text : {"0", "-0", "+0.000", "0e5", "00.0E-999", "0.e1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Utility::WritesNonZero(text));
    }
}
