/*
 * Builds a population-size model from a configuration line and gives each generation's pool size.
 * LoadModel reads a kind word and its numbers strictly through Numbers, then builds a linear,
 * exponential, logistic or Richards model; the base GrowthRate is a fixed size of maxPoolSize.
 * Each model computes a raw size, then AdjustedGrowth multiplies it by one of adjustmentPeriod
 * factors drawn once from rng, chosen by the size itself, and the result is held between
 * minPoolSize and maxPoolSize (for linear only in operator()). Each model also reports its
 * settings as text, as an HTML table, and as a configuration line in the order LoadModel reads
 * them.
 */
#include "genome/GrowthRate.h"

#include "foundation/StrictNumber.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

namespace Simulation {
namespace PopulationGrowth {

// Non-const statics shared by every model; each size computation reads them when called, so a
// later change applies to every model at once.
std::uint32_t GrowthRate::minPoolSize = 500;
std::uint32_t GrowthRate::maxPoolSize = 100000;
// Namespace-scope definitions of the constexpr static members, so they may be odr-used (bound to a
// reference) under pre-C++17 rules.
constexpr std::uint32_t GrowthRate::adjustmentPeriod;
constexpr std::uint32_t GrowthRate::randomSeed;

namespace {

// The largest 32-bit unsigned value as a double; ToUnsigned saturates at or above it.
constexpr double UnsignedMax = 4294967295.0;

// Converts to single precision with the IEEE result (round to nearest) also
// for values beyond the float range, which become infinite.
float ToFloat(double x) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Halfway between FLT_MAX and 2^128: from here on the value rounds up.
    constexpr double overflow = 0x1.ffffffp+127;
    const double magnitude = std::fabs(x);
    // A double outside the float range cannot be cast directly, since that conversion is undefined
    // in C++, so those values are rounded by hand below.
    if (std::isnan(x) || magnitude <= largest)
        return static_cast<float>(x);
    const float result = magnitude < overflow ? std::numeric_limits<float>::max()
                                              : std::numeric_limits<float>::infinity();
    return x > 0 ? result : -result;
}

// num / den without dividing by zero: a zero denominator gives 0 for a zero
// numerator and an infinity of the numerator's sign otherwise.
double Quotient(double num, double den) {
    if (den != 0.0)
        return num / den;
    // A NaN numerator over zero also gives 0 rather than NaN.
    if (num == 0.0 || std::isnan(num))
        return 0.0;
    return num > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}

// Truncates toward zero into the int range; NaN gives 0.
int ToInt(double value) {
    if (std::isnan(value))
        return 0;
    // The range is checked before the cast, since casting a double outside the int range is
    // undefined.
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Every label of the settings report is padded to the report's width.
std::ostream& Label(std::ostream& os, unsigned width, const char* label) {
    // The width resets after the next output, so it pads only the label and not the value that
    // follows; the default right alignment puts the fill before the label.
    os.width(width);
    return os << label;
}

const char* const ExponentialHeader =
    "<TABLE><TR><TH>Initial Population</TH><TH>Growth Rate</TH><TH>Variation</TH>"
    "<TH>Min. Population</TH><TH>Max. Population</TH></TR>\n";
const char* const LogisticHeader =
    "<TABLE><TR><TH>Initial Population</TH><TH>Growth Rate</TH><TH>Carrying Capacity</TH>"
    "<TH>Variation</TH><TH>Min. Population</TH><TH>Max. Population</TH></TR>\n";
const char* const RichardsHeader =
    "<TABLE><TR><TH>Initial Population</TH><TH>Growth Rate</TH><TH>Carrying Capacity</TH>"
    "<TH>Time of Max. Growth</TH><TH>Polarity</TH><TH>Variation</TH><TH>Min. Population</TH>"
    "<TH>Max. Population</TH></TR>\n";

// RowEnd also closes the table, so each HTML report is one header followed by exactly one row.
const char* const RowStart = "\t<TR><TD>";
const char* const Cell = "</TD><TD>";
const char* const RowEnd = "</TD></TR></TABLE>\n";

const char* const NoGrowthMessage =
    "Unable to create an exponential growth model with a growth rate of 0.0. "
    "Please use linear if you want no growth\n";

// The numbers after a kind word, read one word at a time and strictly: a
// word that is not wholly a number of its kind, a negative count and one
// beyond 32 bits all stop the reading, and the first such word is kept.
class Numbers {
public:
    // Keeps a reference to the stream, which must outlive this reader.
    explicit Numbers(std::istream& in) : in(in) {}

    // A size or a number of generations.
    Numbers& Count(const char* name, std::uint32_t& value) {
        // Once a read has failed, Next reads nothing and ok stays false, so later calls in a chain
        // do nothing and the first failure stays recorded.
        const std::string word = Next(name);
        if (ok && !Utility::ParseUnsigned(word, value))
            Fail(name, word);
        return *this;
    }
    // Converted as stream extraction into a float converts.
    Numbers& Decimal(const char* name, float& value) {
        const std::string word = Next(name);
        if (ok && !Utility::ParseFloat(word, value)) {
            Fail(name, word);
            // A word that is a well-formed decimal yet was refused by ParseFloat is reported as
            // too large rather than as unreadable.
            tooLarge = Utility::IsDecimalNumber(word);
        }
        return *this;
    }
    bool Failed() const { return !ok; }

    // What stopped the reading, with its word: "is missing or cannot be read
    // (name: word)" ("(name: missing)" for none), or, for a decimal number
    // beyond single precision, "is out of range (name: word): it is too
    // large ...".
    std::string Refused() const {
        const std::string named = "(" + field + ": " + (value.empty() ? "missing" : value) + ")";
        if (tooLarge)
            return "is out of range " + named + ": " + Utility::TooLarge(Utility::Precision::Single, "this setting") +
                   ".";
        return "is missing or cannot be read " + named;
    }

private:
    std::string Next(const char* name) {
        std::string word;
        // Running out of input records an empty word, which Refused shows as "missing".
        if (ok && !(in >> word))
            Fail(name, "");
        return word;
    }
    void Fail(const char* name, const std::string& word) {
        ok = false;
        field = name;
        value = word;
    }

    std::istream& in;
    bool ok = true;
    bool tooLarge = false;
    std::string field;
    std::string value;
};

// A kind word whose numbers are missing or cannot be read.
GrowthRate* Misconfigured(const std::string& word, const char* syntax, const Numbers& numbers) {
    // Reports on standard output and returns null, which LoadModel hands back to its caller as no
    // model.
    std::cout << "Misconfigured growth rate (GROWTH_RATE " << word
              << "): a number " << numbers.Refused() << "\n"
              << "Correct syntax: \n\t" << syntax << "\n"
              << std::flush;
    return nullptr;
}

GrowthRate* NoGrowth() {
    std::cout << NoGrowthMessage << std::flush;
    return nullptr;
}

// Linear, logistic and Richards models start at most at maxPoolSize.
float LoweredInitialSize(std::uint32_t n0) {
    const float size = static_cast<float>(n0);
    const float limit = static_cast<float>(GrowthRate::maxPoolSize);
    return size > limit ? limit : size;
}

// (K - N0) / N0; a start of 0 gives an unbounded ratio.
float CapacityRatio(float capacity, float initialSize) {
    if (initialSize == 0.0f)
        return std::numeric_limits<float>::infinity();
    return (capacity - initialSize) / initialSize;
}

} // namespace

// ---------------------------------------------------------------- GrowthRate

GrowthRate::GrowthRate(float variation)
    : rng(randomSeed), variation(variation), adjustments(adjustmentPeriod, 1.0f), typeCode(4) {
    // The factors are drawn once, here, from a generator seeded with the constant randomSeed.
    FillAdjustments();
}

GrowthRate::~GrowthRate() {}

void GrowthRate::FillAdjustments() {
    // Each factor is the draw plus 1 - variation/2: with variation 0.2 and a draw of 0.05 the
    // factor is 0.95.
    const double offset = 1.0 - 0.5 * static_cast<double>(variation);
    for (std::uint32_t i = 0; i < adjustmentPeriod; ++i) {
        const float d = rng(variation);
        adjustments[i] = static_cast<float>(static_cast<double>(d) + offset);
    }
}

void GrowthRate::SetVariation(float v) {
    // Refills from rng's current state, so setting the same variation again draws new factors.
    variation = v;
    FillAdjustments();
}

std::uint32_t GrowthRate::ToUnsigned(double value) {
    if (!(value > 0.0))
        return 0; // below 0, and NaN
    // 5e9 gives 4294967295; below the limit the cast truncates toward zero, so 1234.9 gives 1234.
    if (value >= UnsignedMax)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

std::uint32_t GrowthRate::Bounded(std::uint32_t size) {
    // The upper limit is checked first, so it wins if minPoolSize exceeds maxPoolSize.
    if (size > maxPoolSize)
        return maxPoolSize;
    return size < minPoolSize ? minPoolSize : size;
}

double GrowthRate::AdjustedGrowth(double x) const {
    // Any x that is not a normal number (zero, subnormal, infinite or NaN) gives maxPoolSize
    // before a factor is chosen.
    if (!std::isnormal(x))
        return maxPoolSize;
    // The size itself picks its factor: 1234.7 uses adjustments[1234 % adjustmentPeriod], so equal
    // sizes always get the same factor; the product is taken in single precision through ToFloat.
    const std::uint32_t index = ToUnsigned(x) % adjustmentPeriod;
    return static_cast<double>(ToFloat(x) * adjustments[index]);
}

// The base model is a fixed population: the start and every generation are maxPoolSize as read at
// call time.
unsigned GrowthRate::GetInitialPopulationSize() const { return maxPoolSize; }

unsigned GrowthRate::GetPopulationSize(unsigned) const { return maxPoolSize; }

unsigned GrowthRate::operator()(unsigned) const { return maxPoolSize; }

void GrowthRate::GenerateReport(std::ostream& os, unsigned width) const {
    Label(os, width, "Fixed Population Size: ") << maxPoolSize << std::endl;
}

std::string GrowthRate::GetHtmlReport() const {
    std::ostringstream os;
    os << "<CENTER>Fixed population: " << maxPoolSize << "</CENTER>\n";
    return os.str();
}

std::string GrowthRate::GetType() const { return "Fixed"; }

// Writes CSV rows; a step below 1 is taken as 1, and the wide counter keeps a last near INT_MAX
// from overflowing.
void GrowthRate::DiagramGrowth(std::ostream& os, int first, int last, int step) const {
    os << "Generation,Population Size\n";
    const long long increment = step < 1 ? 1 : step;
    for (long long g = first; g <= last; g += increment)
        os << g << "," << GetPopulationSize(static_cast<unsigned>(g)) << "\n";
}

GrowthRate* GrowthRate::LoadModel(std::istream& in) {
    // If extraction fails the word stays empty, matches no kind, and the function returns null
    // without a message, as it does for any unknown word.
    std::string word;
    in >> word;
    // Each branch reads its numbers in the order of its syntax line; the first failure stops the
    // reading and is the one reported.
    Numbers read(in);

    if (word == "EXPONENTIAL") {
        std::uint32_t n0 = 0;
        float variation = 0.0f, rate = 0.0f;
        read.Count("initial_size", n0).Decimal("variation", variation).Decimal("growth_rate", rate);
        if (read.Failed())
            return Misconfigured(word, "GROWTH_RATE EXPONENTIAL initial_size variation growth_rate", read);
        // The negated test also refuses a NaN rate; exponential, logistic and Richards need a rate
        // above zero, while linear accepts any slope.
        if (!(rate > 0.0f))
            return NoGrowth();
        // The exponential model keeps its initial size as read; its GetPopulationSize clamps every
        // generation instead.
        return new ExponentialGrowth(n0, rate, variation);
    }
    if (word == "LOGISTIC") {
        std::uint32_t n0 = 0, capacity = 0;
        float variation = 0.0f, rate = 0.0f;
        read.Count("initial_size", n0).Decimal("variation", variation).Decimal("growth_rate", rate);
        read.Count("carrying_capacity", capacity);
        if (read.Failed())
            return Misconfigured(
                word, "GROWTH_RATE LOGISTIC initial_size variation growth_rate carrying_capacity", read);
        if (!(rate > 0.0f))
            return NoGrowth();
        // The starting size is lowered to maxPoolSize here; the capacity is passed as float.
        return new LogisticGrowth(LoweredInitialSize(n0), rate, static_cast<float>(capacity), variation);
    }
    if (word == "RICHARDS") {
        std::uint32_t n0 = 0, capacity = 0, maxGrowthTime = 0;
        float variation = 0.0f, rate = 0.0f, polarity = 0.0f;
        read.Count("initial_size", n0).Decimal("variation", variation).Decimal("growth_rate", rate);
        read.Count("carrying_capacity", capacity).Count("max_growth_time", maxGrowthTime);
        read.Decimal("polarity", polarity);
        if (read.Failed())
            return Misconfigured(word,
                                 "GROWTH_RATE RICHARDS initial_size variation growth_rate "
                                 "carrying_capacity max_growth_time polarity",
                                 read);
        if (!(rate > 0.0f))
            return NoGrowth();
        return new RichardsLogistic(LoweredInitialSize(n0), rate, static_cast<float>(capacity),
                                    static_cast<float>(maxGrowthTime), polarity, variation);
    }
    if (word == "LINEAR") {
        std::uint32_t n0 = 0;
        float variation = 0.0f, slope = 0.0f;
        read.Count("initial_size", n0).Decimal("variation", variation).Decimal("slope", slope);
        if (read.Failed())
            return Misconfigured(word, "GROWTH_RATE LINEAR initial_size variation slope", read);
        return new LinearGrowth(LoweredInitialSize(n0), slope, variation);
    }
    return nullptr;
}

// -------------------------------------------------------------- LinearGrowth

LinearGrowth::LinearGrowth(float initialSize, float slope, float variation)
    : GrowthRate(variation), initialSize(initialSize), slope(slope) {
    // Each model sets its own type code, 0 to 3; the base constructor sets 4 for the fixed model.
    typeCode = 0;
}

unsigned LinearGrowth::GetInitialPopulationSize() const { return ToUnsigned(initialSize); }

unsigned LinearGrowth::GetPopulationSize(unsigned generation) const {
    // With initial size 500, slope 25 and generation 4, x is 600 before the factor; a negative
    // result becomes 0 through ToUnsigned.
    const float x = static_cast<float>(generation) * slope + initialSize;
    return ToUnsigned(AdjustedGrowth(x));
}

unsigned LinearGrowth::operator()(unsigned generation) const {
    // Only operator() bounds linear sizes; GetPopulationSize, which the chart and the diagram use,
    // may lie outside the pool limits.
    return Bounded(GetPopulationSize(generation));
}

void LinearGrowth::GenerateReport(std::ostream& os, unsigned width) const {
    Label(os, width, "Population Growth Model: ") << "Linear Growth\n";
    Label(os, width, "Initial Population Size: ") << initialSize << std::endl;
    // The precision stays set on the caller's stream after the report returns.
    os.precision(4);
    Label(os, width, "Growth Rate: ") << slope << std::endl;
    Label(os, width, "Variation: ") << variation << std::endl;
}

std::string LinearGrowth::GenerateCfgString() const {
    std::ostringstream os;
    os << "GROWTH_RATE LINEAR " << initialSize << " " << variation << " " << slope;
    return os.str();
}

std::string LinearGrowth::GetHtmlReport() const {
    std::ostringstream os;
    // Linear reuses the exponential table header, so its slope appears under Growth Rate.
    os << ExponentialHeader << RowStart << static_cast<double>(initialSize) << Cell
       << static_cast<double>(slope) << Cell << static_cast<double>(variation) << Cell << minPoolSize
       << Cell << maxPoolSize << RowEnd;
    return os.str();
}

std::string LinearGrowth::GetType() const { return "Linear"; }

// --------------------------------------------------------- ExponentialGrowth

ExponentialGrowth::ExponentialGrowth(unsigned initialSize, float rate, float variation)
    : GrowthRate(variation), initialSize(initialSize), rate(rate),
      lnRate(std::log(static_cast<double>(1.0f + rate))) {
    typeCode = 1;
    std::ostringstream text; // the default format, whatever standard output was set to
    // Prints ln(1 + rate): a rate of 0.1 prints about 0.0953.
    text << "Expontial R0: " << lnRate << "\n";
    std::cout << text.str() << std::flush;
}

unsigned ExponentialGrowth::GetInitialPopulationSize() const { return initialSize; }

unsigned ExponentialGrowth::GetPopulationSize(unsigned generation) const {
    // This is N0 · (1 + rate)^generation: N0 500, rate 0.1 and generation 10 give about 1296.9
    // before the factor.
    const double x = static_cast<double>(initialSize) * std::exp(static_cast<double>(generation) * lnRate);
    double v = AdjustedGrowth(x);
    // An overflowing value (or one the factor cannot scale) is the largest pool.
    if (!std::isfinite(v))
        v = maxPoolSize;
    // Clamped here, so operator() can return this value without Bounded.
    if (v > static_cast<double>(maxPoolSize))
        v = maxPoolSize;
    else if (v < static_cast<double>(minPoolSize))
        v = minPoolSize;
    return ToUnsigned(v);
}

unsigned ExponentialGrowth::operator()(unsigned generation) const { return GetPopulationSize(generation); }

void ExponentialGrowth::GenerateReport(std::ostream& os, unsigned width) const {
    Label(os, width, "Population Growth Model: ") << "Exponential Growth\n";
    Label(os, width, "Initial Population Size: ") << initialSize << std::endl;
    os.precision(4);
    Label(os, width, "Growth Rate: ") << rate << std::endl;
    Label(os, width, "Variation: ") << variation << std::endl;
}

std::string ExponentialGrowth::GenerateCfgString() const {
    std::ostringstream os;
    os << "GROWTH_RATE EXPONENTIAL " << initialSize << " " << variation << " " << rate;
    return os.str();
}

std::string ExponentialGrowth::GetHtmlReport() const {
    std::ostringstream os;
    os << ExponentialHeader << RowStart << initialSize << Cell << static_cast<double>(rate) << Cell
       << static_cast<double>(variation) << Cell << minPoolSize << Cell << maxPoolSize << RowEnd;
    return os.str();
}

std::string ExponentialGrowth::GetType() const { return "Exponential"; }

// ------------------------------------------------------------ LogisticGrowth

LogisticGrowth::LogisticGrowth(float initialSize, float rate, float capacity, float variation)
    : GrowthRate(variation), initialSize(initialSize), rate(rate), capacity(capacity),
      capacityRatio(CapacityRatio(capacity, initialSize)) {
    typeCode = 2;
}

unsigned LogisticGrowth::GetInitialPopulationSize() const { return ToUnsigned(initialSize); }

// K / (ratio · e^(-g·r) + 1): at generation 0 the denominator is K/N0, giving N0 (N0 500, K 10000:
// ratio 19, 10000/20 = 500); as g grows the value tends to K. A capacity of 0 makes the ratio -1,
// and at generation 0 Quotient turns 0/0 into 0.
double LogisticGrowth::LogisticValue(unsigned generation) const {
    const double damping = std::exp(-static_cast<double>(generation) * static_cast<double>(rate));
    return Quotient(static_cast<double>(capacity), static_cast<double>(capacityRatio) * damping + 1.0);
}

unsigned LogisticGrowth::GetBasePopulation(unsigned generation) const {
    return ToUnsigned(LogisticValue(generation));
}

unsigned LogisticGrowth::GetPopulationSize(unsigned generation) const {
    const unsigned base = GetBasePopulation(generation);
    // The base value is truncated, scaled by its factor, then held within the pool limits.
    return Bounded(ToUnsigned(AdjustedGrowth(static_cast<double>(base))));
}

unsigned LogisticGrowth::operator()(unsigned generation) const { return GetPopulationSize(generation); }

// Steps through generations 1, 2, ... and measures the slope of the truncated logistic value since
// the last generation measured; returns the first generation where it stops rising, or maxSteps if
// none does first. A maxSteps below 1 returns start unchanged.
unsigned LogisticGrowth::FindInflection(unsigned start, int maxSteps) const {
    if (maxSteps < 1)
        return start;
    double previousGeneration = start;
    double previousValue = ToInt(LogisticValue(start));
    for (int i = 1;; ++i) {
        const unsigned generation = static_cast<unsigned>(i);
        if (i == maxSteps)
            return generation;
        // The start point itself has no slope to measure: go on to the next.
        if (static_cast<double>(i) == previousGeneration)
            continue;
        const double value = ToInt(LogisticValue(generation));
        const double slope = (value - previousValue) / (static_cast<double>(i) - previousGeneration);
        // The negated test also stops on a NaN slope; since the values are whole numbers, a rise
        // of one per generation counts as growth and an equal value does not.
        if (!(slope > 0.000001))
            return generation;
        previousGeneration = i;
        previousValue = value;
    }
}

void LogisticGrowth::GenerateReport(std::ostream& os, unsigned width) const {
    Label(os, width, "Population Growth Model: ") << "Logistic Growth\n";
    Label(os, width, "Initial Population Size: ") << initialSize << std::endl;
    os.precision(4);
    Label(os, width, "Growth Rate: ") << rate << std::endl;
    // The capacity is shown truncated to a whole number.
    Label(os, width, "Carrying Capacity: ") << ToUnsigned(capacity) << std::endl;
    Label(os, width, "Variation: ") << variation << std::endl;
}

std::string LogisticGrowth::GenerateCfgString() const {
    std::ostringstream os;
    os << "GROWTH_RATE LOGISTIC " << initialSize << " " << variation << " " << rate << " " << capacity;
    return os.str();
}

std::string LogisticGrowth::GetHtmlReport() const {
    std::ostringstream os;
    os << LogisticHeader << RowStart << static_cast<double>(initialSize) << Cell
       << static_cast<double>(rate) << Cell << static_cast<double>(capacity) << Cell
       << static_cast<double>(variation) << Cell << minPoolSize << Cell << maxPoolSize << RowEnd;
    return os.str();
}

std::string LogisticGrowth::GetType() const { return "Logistic"; }

// ---------------------------------------------------------- RichardsLogistic

RichardsLogistic::RichardsLogistic(float initialSize, float rate, float capacity, float maxGrowthTime,
                                   float polarity, float variation)
    : LogisticGrowth(initialSize, -rate, capacity, variation), maxGrowthTime(maxGrowthTime),
      polarity(polarity) {
    // The rate was passed to LogisticGrowth negated, so the stored rate is negative; the reports
    // and the configuration line negate it back.
    typeCode = 3;
}

unsigned RichardsLogistic::GetBasePopulation(unsigned generation) const {
    // With the stored rate negative, t falls as generations pass. For a positive polarity, well
    // before maxGrowthTime e is large (single-precision exp may reach infinity), scale grows and
    // the value nears initialSize; well after, e tends to 0, scale to 1, and the value to
    // initialSize + capacity.
    const float t = (static_cast<float>(generation) - maxGrowthTime) * rate;
    const float e = std::exp(t); // single precision
    double scale;
    if (polarity == 0.0f) {
        // (1 + nu e)^(1/nu) tends to e^e as nu tends to 0.
        scale = std::exp(static_cast<double>(e));
    } else {
        // At generation maxGrowthTime e is 1: polarity 1 gives a scale of 2, so the value is
        // initialSize + capacity/2.
        const double base = static_cast<double>(polarity * e) + 1.0;
        scale = std::pow(base, 1.0 / static_cast<double>(polarity));
    }
    const double value = static_cast<double>(initialSize) + Quotient(static_cast<double>(capacity), scale);
    return ToUnsigned(value);
}

void RichardsLogistic::GenerateReport(std::ostream& os, unsigned width) const {
    Label(os, width, "Population Growth Model: ") << "Richard's Logistic Growth\n";
    Label(os, width, "Initial Population Size: ") << initialSize << std::endl;
    os.precision(4);
    Label(os, width, "Growth Rate: ") << -rate << std::endl;
    // The carrying capacity shown is capacity + initialSize, the level the curve approaches.
    Label(os, width, "Carrying Capacity: ") << ToUnsigned(capacity + initialSize) << std::endl;
    Label(os, width, "Time of Max Growth: ") << maxGrowthTime << std::endl;
    Label(os, width, "Polarity: ") << polarity << std::endl;
    Label(os, width, "Variation: ") << variation << std::endl;
}

std::string RichardsLogistic::GenerateCfgString() const {
    std::ostringstream os;
    os << "GROWTH_RATE RICHARDS " << initialSize << " " << variation << " " << -rate << " " << capacity
       << " " << maxGrowthTime << " " << polarity;
    return os.str();
}

std::string RichardsLogistic::GetHtmlReport() const {
    std::ostringstream os;
    os << RichardsHeader << RowStart << static_cast<double>(initialSize) << Cell
       << static_cast<double>(-rate) << Cell << static_cast<double>(capacity) << Cell
       << static_cast<double>(maxGrowthTime) << Cell << static_cast<double>(polarity) << Cell
       << static_cast<double>(variation) << Cell << minPoolSize << Cell << maxPoolSize << RowEnd;
    return os.str();
}

std::string RichardsLogistic::GetType() const { return "Richard's Logistic"; }

} // namespace PopulationGrowth
} // namespace Simulation
