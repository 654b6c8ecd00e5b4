#ifndef CORVANTA_FOUNDATION_STRICTNUMBER_H
#define CORVANTA_FOUNDATION_STRICTNUMBER_H

#include <climits>
#include <cstdint>
#include <string>

namespace Utility {

// Strict readers of decimal numbers given as one word of text: a value of a
// configuration line, a command-line argument, a field of an input file.
//
// The whole text must be the number. An integer is an optional sign and
// decimal digits; a decimal number is an optional sign, digits with an
// optional decimal point, and an optional exponent. Blanks, anything after
// the number, hexadecimal forms, "inf" and "nan" are refused, and so is a
// value outside the requested range or the type (a decimal number whose
// magnitude is too large for its type; one too small to be represented
// becomes 0 or a subnormal, as stream extraction makes it).
//
// Each reader returns true and stores the value, or returns false and leaves
// the value as it was. A decimal number converts exactly as strtof (float) or
// strtod (double) in the "C" locale would convert the same text.

bool ParseInteger(const std::string& text, long long& value, long long min = LLONG_MIN, long long max = LLONG_MAX);
bool ParseUnsigned(const std::string& text, std::uint32_t& value, std::uint32_t min = 0,
                   std::uint32_t max = UINT32_MAX);
bool ParseInt(const std::string& text, int& value, int min = INT_MIN, int max = INT_MAX);
bool ParseFloat(const std::string& text, float& value);
bool ParseDouble(const std::string& text, double& value);

// True when the text has the form of a decimal number (see above), whatever
// its magnitude.
bool IsDecimalNumber(const std::string& text);

} // namespace Utility

#endif
