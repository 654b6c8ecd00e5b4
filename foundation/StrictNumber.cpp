/*
 * Parses numeric text strictly. ParseInteger reads an optional sign and decimal digits into an
 * unsigned magnitude, checks it against the type and then against the caller's range, and
 * ParseUnsigned and ParseInt narrow its result after handing it their own bounds. Decimal text
 * must first pass the shape check in IsDecimalNumber, and is then converted by strtof or strtod,
 * with infinite results refused. TooLarge and DecimalNeeded build the refusal messages, and
 * WritesNonZero looks only at the digits before an exponent.
 */
#include "foundation/StrictNumber.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Utility {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

bool ParseInteger(const std::string& text, long long& value, long long min, long long max) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    // The magnitude is gathered as unsigned; once it is past every long long
    // it stays at limit + 1, which the checks below refuse.
    const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + 1ull;
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        // Past limit / 10 one more digit could go beyond limit + 1, so the magnitude is pinned
        // there. Below it, magnitude * 10 + 9 stays under 2^64: "9223372036854775809" reaches
        // limit + 1 and is refused either way.
        if (magnitude > limit / 10ull)
            magnitude = limit + 1ull;
        else
            magnitude = magnitude * 10ull + static_cast<unsigned long long>(text[i] - '0');
    }
    long long result;
    if (negative) {
        if (magnitude > limit)
            return false;
        // Negating limit (2^63) as a long long would overflow, so that one magnitude maps straight
        // to LLONG_MIN, as in "-9223372036854775808".
        result = magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
    } else {
        if (magnitude > static_cast<unsigned long long>(LLONG_MAX))
            return false;
        result = static_cast<long long>(magnitude);
    }
    // The type check above comes first, so min and max only narrow an already representable value.
    if (result < min || result > max)
        return false;
    value = result;
    return true;
}

bool ParseUnsigned(const std::string& text, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    long long read = 0;
    // The 32-bit bounds widen losslessly to long long and ParseInteger enforces them, so the
    // narrowing cast below cannot change the value.
    if (!ParseInteger(text, read, min, max))
        return false;
    value = static_cast<std::uint32_t>(read);
    return true;
}

bool ParseInt(const std::string& text, int& value, int min, int max) {
    long long read = 0;
    if (!ParseInteger(text, read, min, max))
        return false;
    value = static_cast<int>(read);
    return true;
}

bool IsDecimalNumber(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits before and after the point count together: "5." and ".5" pass, while ".", "+" and ""
    // are refused.
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // An 'e' must be followed by at least one digit: "1e" and "1e+" are refused.
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

bool ParseFloat(const std::string& text, float& value) {
    if (!IsDecimalNumber(text))
        return false;
    const float read = std::strtof(text.c_str(), nullptr);
    // Overflow yields an infinity and is refused, while underflow to 0 or a subnormal is accepted.
    if (std::isinf(read))
        return false;
    value = read;
    return true;
}

bool ParseDouble(const std::string& text, double& value) {
    if (!IsDecimalNumber(text))
        return false;
    const double read = std::strtod(text.c_str(), nullptr);
    if (std::isinf(read))
        return false;
    value = read;
    return true;
}

std::string TooLarge(Precision precision, const std::string& holder) {
    const double most = precision == Precision::Single ? static_cast<double>(FLT_MAX) : DBL_MAX;
    char largest[32];
    // "%e" prints six decimals, for example 3.402823e+38 for FLT_MAX.
    std::snprintf(largest, sizeof largest, "%e", most);
    return "it is too large for " + holder + ", which holds at most " + largest + " in size";
}

std::string DecimalNeeded(const std::string& text, Precision precision) {
    if (!IsDecimalNumber(text))
        return "A decimal number is needed.";
    return "The value is out of range: " + TooLarge(precision, "this setting") + ".";
}

bool WritesNonZero(const std::string& text) {
    for (char c : text) {
        // Digits of the exponent do not count: "0.0e5" is false, "1e-330" is true.
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

} // namespace Utility
