#include "genome/Locus.h"

#include "foundation/StrictNumber.h"

#include <iomanip>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

namespace Simulation {

static_assert(sizeof(unsigned) == 4, "locus ids and locations are 32-bit");

Locus::Locus(unsigned id, unsigned chromID, float freq1, float freq2, float recombFraction,
             float errorRate, const std::string& label, unsigned location,
             const std::string& description)
    : id(id), chromID(chromID), freq1(freq1), freq2(freq2), recombFraction(recombFraction),
      errorRate(errorRate), label(label), location(location), description(description) {}

void Locus::SetLabel(const char* text) { label = text ? text : ""; }

void Locus::SetDescription(const char* text) { description = text ? text : ""; }

void Locus::SetLabel(int chrom, int locus) {
    label = "RL" + std::to_string(chrom) + "-" + std::to_string(locus);
}

bool Locus::Valid() const {
    const float sum = freq1 + freq2;
    return sum > 0.9f && recombFraction > 0.0f;
}

namespace {

// Restores the caller's alignment when a table line is done; precision is
// deliberately left as the line set it.
class AlignmentGuard {
public:
    explicit AlignmentGuard(std::ostream& os) : os(os), saved(os.flags() & std::ios_base::adjustfield) {
        os.setf(std::ios_base::left, std::ios_base::adjustfield);
    }
    ~AlignmentGuard() { os.setf(saved, std::ios_base::adjustfield); }
    AlignmentGuard(const AlignmentGuard&) = delete;
    AlignmentGuard& operator=(const AlignmentGuard&) = delete;

private:
    std::ostream& os;
    std::ios_base::fmtflags saved;
};

constexpr int RecombWidth = 20;

} // namespace

void Locus::WriteHeader(std::ostream& os, int width) const {
    AlignmentGuard guard(os);
    os << std::setw(width) << "Label" << ' ' << std::setw(width) << "Freq Al1" << ' '
       << std::setw(width) << "Freq Al2" << ' ' << std::setw(RecombWidth) << "Recomb. Fraction"
       << ' ' << std::setw(width) << "Position" << ' ' << std::setw(width) << "Description"
       << '\n';
}

void Locus::WriteFormatted(std::ostream& os, int width) const {
    AlignmentGuard guard(os);
    os << std::setw(width) << label << ' ' << std::setprecision(6) << std::setw(width) << freq1
       << ' ' << std::setw(width) << freq2 << ' ' << std::setprecision(20)
       << std::setw(RecombWidth) << recombFraction << ' ' << std::setw(width) << location << ' '
       << std::setw(width) << description << '\n';
}

void Locus::WriteMarkerInfo(std::ostream& os, unsigned) const {
    os << label << '\t' << location << '\t' << description << '\n';
}

std::ostream& operator<<(std::ostream& os, const Locus& locus) {
    os << locus.label << '\t' << locus.freq1 << '\t' << locus.freq2 << '\t'
       << locus.recombFraction << '\t' << locus.location << '\t' << locus.description;
    return os;
}

std::istream& operator>>(std::istream& is, Locus& locus) {
    char buffer[Locus::MaxLineLength + 1];
    is.getline(buffer, sizeof buffer);
    if (is.fail()) {
        // A full buffer without the line end means the line is too long.
        // Drop the rest of it so that its tail is never taken for further
        // lines, and leave the stream failed for the caller to report.
        if (!is.eof() && static_cast<std::size_t>(is.gcount()) == Locus::MaxLineLength) {
            is.clear();
            is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            is.setstate(std::ios_base::failbit);
        }
        return is;
    }

    std::istringstream line(buffer);
    std::string word;
    float value = 0.0f;

    if (!(line >> word))
        return is;
    locus.label = word;

    if (!(line >> value))
        return is;
    locus.freq1 = value;
    if (!(line >> value))
        return is;
    locus.freq2 = value;
    if (!(line >> value))
        return is;
    locus.recombFraction = value;

    // Signed or unsigned decimal; a negative value is taken modulo 2^32 so
    // that files that printed positions as signed numbers read back the same.
    long long position = 0;
    const long long limit = std::numeric_limits<std::uint32_t>::max();
    if (!(line >> position) || position > limit || position < -limit)
        return is;
    locus.location = static_cast<std::uint32_t>(position);

    if (!(line >> word))
        return is;
    locus.description = word;
    return is;
}

namespace {
// The columns of a locus line as the locus file's header names them.
const char* const kColumns[] = {"Label", "Freq Al1", "Freq Al2", "Recomb. Fraction", "Position"};
} // namespace

bool Locus::Parse(const std::string& line, std::string& problem) {
    std::istringstream in(line);
    std::string words[5];
    for (int i = 0; i < 5; ++i) {
        if (!(in >> words[i])) {
            problem = std::string("the column \"") + kColumns[i] +
                      "\" is missing: a locus line holds Label, Freq Al1, Freq Al2, Recomb. Fraction, Position and "
                      "an optional Description.";
            return false;
        }
    }
    const auto holds = [&problem, &words](int column, const std::string& what) {
        problem = std::string("the column \"") + kColumns[column] + "\" holds \"" + words[column] + "\", " + what;
        return false;
    };
    const auto wrong = [&holds](int column, const char* wanted) {
        return holds(column, std::string("where ") + wanted + " is needed.");
    };
    float numbers[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        if (!Utility::ParseFloat(words[1 + i], numbers[i]))
            return Utility::IsDecimalNumber(words[1 + i])
                       ? holds(1 + i, "a number out of range: " +
                                          Utility::TooLarge(Utility::Precision::Single, "this column") + ".")
                       : wrong(1 + i, "a finite decimal number");
    // A fraction written with a non-zero digit is above 0 even when it reads
    // as 0 (it underflows); a locus file writes 20 decimals, so a fraction
    // above 0 below SmallestRecombFraction would be saved as 0 and its
    // locus lost on reading the saved generation back.
    const bool nonZero = Utility::WritesNonZero(words[3]);
    if (numbers[2] < 0.0f || (nonZero && words[3][0] == '-'))
        return wrong(3, "a fraction from 0 up");
    if (nonZero && numbers[2] < SmallestRecombFraction) {
        std::ostringstream text;
        text << std::setprecision(9) << SmallestRecombFraction;
        problem = std::string("the column \"") + kColumns[3] + "\" holds \"" + words[3] +
                  "\", a fraction too small to be saved: the locus files of a run write fractions with 20 "
                  "decimals, and this one would be written as 0, which reads back as no valid locus. Give 0 (the "
                  "line is then left out) or a fraction from " + text.str() + " up.";
        return false;
    }
    std::uint32_t position = 0;
    if (!Utility::ParseUnsigned(words[4], position))
        return wrong(4, "a whole number from 0 to 4294967295");
    std::string word;
    in >> word;   // the description, when there is one

    label = words[0];
    freq1 = numbers[0];
    freq2 = numbers[1];
    recombFraction = numbers[2];
    location = position;
    description = word;
    return true;
}

} // namespace Simulation
