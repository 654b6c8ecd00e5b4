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
// its magnitude. A text of that form that ParseFloat or ParseDouble refuses
// is too large in size for the type.
bool IsDecimalNumber(const std::string& text);

// The precision a decimal number is held in: float or double.
enum class Precision { Single, Double };

// Why a decimal number too large for its type is refused, as a clause of a
// message: "it is too large for <holder>, which holds at most 3.402823e+38
// in size" (1.797693e+308 for Double).
std::string TooLarge(Precision precision, const std::string& holder);

// What a setting needs whose text ParseFloat (Single) or ParseDouble
// (Double) refused: "A decimal number is needed." for a text that is none,
// or "The value is out of range: it is too large for this setting, ..." for
// a decimal number too large in size for the precision.
std::string DecimalNeeded(const std::string& text, Precision precision);

// True when a decimal number's digits before its exponent include one that
// is not 0: the number written is other than 0, even where it reads as 0
// ("1e-330", too small in size for any precision).
bool WritesNonZero(const std::string& text);

} // namespace Utility

#endif
