/*
 * Models a continuous outcome: each genotype cell has a normal distribution read from a mean
 * table, and a grand distribution stands for the population. Init reads the mode, the table's
 * name, the standard-deviation multiple and the loci, and sizes the cells. ParseLine takes the
 * table's lines for the grand mean, the thresholds and the cells, and Load, after reading the
 * table, centres a middle section on the grand mean. GetStatus and DrawPopulationStatus draw a
 * value, and DetermineStatus turns it into a class from 0 to 3. NormalChances gives the exact
 * chances of those classes without drawing.
 */
#include "models/ContinuousModel.h"

#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/StrictNumber.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

namespace Simulation {
namespace StatusModel {

// ------------------------------------------------------------ distributions

float NormalDistribution::Draw(Utility::Random& source) {
    // This is the Box-Muller transform. One pair of uniforms yields two normal values: the cosine
    // one is returned now, and the sine one, from the cached u1 and r, on the next call.
    if (!hasCached) {
        u1 = source();
        u2 = source();
        // The single-precision uniform can round up to exactly 1, whose
        // complement has no logarithm: such a u2 is drawn again.
        while (1.0f - u2 == 0.0f)
            u2 = source();
        // Taking the log of 1 - u2 keeps it finite for any u2 in [0, 1).
        r = std::sqrt(-2.0f * std::log(1.0f - u2));
        hasCached = true;
        return std::cos(TwoPi * u1) * r * sd + mean;
    }
    hasCached = false;
    return std::sin(TwoPi * u1) * r * sd + mean;
}

// --------------------------------------------------------------- the model

ContinuousModel::ContinuousModel()
    : lower(1.0f), upper(1.0f), cells(), grand(), sdMultiple(0.0f), thresholdFlags(0), minThreshold(0.0f),
      maxThreshold(0.0f), outcomeCount(0) {}

ContinuousModel::~ContinuousModel() {}

bool ContinuousModel::Init(std::istream& definition, PoolManager* pools) {
    std::string mode;
    definition >> mode;
    filename = ParseFilename(definition);
    // The file name is parsed before the mode is checked, and any mode but INDEX or LABEL gives
    // false.
    if (mode != "INDEX" && mode != "LABEL")
        return false;

    std::string word;
    definition >> word;
    float multiple = 0.0f;
    // A negative multiple would put the lower threshold above the upper
    // one, leaving no middle section.
    const bool read = Utility::ParseFloat(word, multiple);
    if (!read || multiple < 0.0f) {
        // A number that single precision cannot hold is told as too large.
        const std::string needed =
            !read && Utility::IsDecimalNumber(word)
                ? "The value is out of range: " + Utility::TooLarge(Utility::Precision::Single, "this setting") + "."
                : "It must be a number of at least 0: the width of the middle section in grand standard deviations.";
        Utility::Abort("Invalid standard deviation multiple, " + word +
                       ", in the CONTINUOUS model definition (DEFINE_MODEL). " + needed + "\n"
                       "Correct syntax: \n\tDEFINE_MODEL CONTINUOUS INDEX|LABEL mean_table sd_multiple loci\n");
    }
    sdMultiple = multiple;

    ReadLoci(mode, definition, pools);
    locusCount = static_cast<unsigned>(loci.size());
    RefuseTableOfOtherLoci(definition, "mean table");
    SetModelSize(locusCount);
    // Every cell starts without a distribution until a table line names it.
    cells.assign(cellCount, nullptr);
    return true;
}

void ContinuousModel::ReadNumbers(std::istringstream& in, const char* line, unsigned lineNo, const char* syntax,
                                  float* values, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        std::string text;
        if (!(in >> text) || !Utility::ParseFloat(text, values[i])) {
            std::ostringstream message;
            message << "Invalid line " << lineNo + 1 << " of the mean table " << filename << ": " << line << "\n"
                    << "Correct syntax: \n\t" << syntax << "\n";
            Utility::Abort(message.str());
        }
    }
}

bool ContinuousModel::ParseLine(const char* line, unsigned lineNo) {
    std::istringstream in;
    std::string word;
    const int shared = ParseSharedLine(line, lineNo, in, word);
    // A non-negative result means the shared parser took the line, and whether it equals 1 is the
    // answer.
    if (shared >= 0)
        return shared == 1;

    float values[2] = {0.0f, 0.0f};
    if (word == "GRAND_MEAN") {
        ReadNumbers(in, line, lineNo, "GRAND_MEAN mean standard_deviation", values, 2);
        // The grand distribution keeps its index; only its mean and standard deviation change.
        grand = NormalDistribution(grand.GetIndex(), values[0], values[1]);
        return false;
    }
    // The flags are bits: a line given twice still sets only its own bound.
    if (word == "MIN_THRESHOLD") {
        minThreshold = 0.0f;
        ReadNumbers(in, line, lineNo, "MIN_THRESHOLD value", values, 1);
        minThreshold = values[0];
        // Bit 1 enables MIN_THRESHOLD and bit 2 enables MAX_THRESHOLD, in both DetermineStatus and
        // NormalChances.
        thresholdFlags |= 1;
        return false;
    }
    if (word == "MAX_THRESHOLD") {
        maxThreshold = 0.0f;
        ReadNumbers(in, line, lineNo, "MAX_THRESHOLD value", values, 1);
        maxThreshold = values[0];
        thresholdFlags |= 2;
        return false;
    }

    unsigned index = 0;
    // A word that is not a cell label leaves the line ignored.
    if (!ParseCellLabel(word, line, lineNo, index))
        return false;
    ReadNumbers(in, line, lineNo, "cell_label mean standard_deviation (for instance AaBB 10.5 2)", values, 2);
    AddCell(index, values[0], values[1]);
    MarkCellNamed(index);
    return true;
}

void ContinuousModel::AddCell(unsigned index, double mean, double sd) {
    // An index beyond the model's cells is ignored silently.
    if (index >= cells.size())
        return;
    cells[index] = std::make_shared<NormalDistribution>(index, static_cast<float>(mean), static_cast<float>(sd));
}

void ContinuousModel::Load(const char* file) {
    ReadTableFile(file, "mean tables", "Mean table", "mean table gives no mean and standard deviation for the cells:");

    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, locusCount);
    // Every cell was named (ReadTableFile), so every cell has its distribution.
    for (std::size_t i = 0; i < labels.size() && i < cells.size() && cells[i]; ++i)
        std::cout << "              " << labels[i] << " : " << cells[i]->GetMean() << "\t" << cells[i]->GetSd()
                  << "\n";
    // The middle section is centred on the grand mean. A mean of 10, sd 2 and multiple 1.5 give a
    // half-width of 1.5, so lower is 8.5 and upper is 11.5.
    StdDeviationsFromMean(sdMultiple);
    std::cout << "Grand Mean/Var: " << grand.GetMean() << "\t" << grand.GetSd() << "\n"
              << "\n"
              << std::flush;
}

int ContinuousModel::GetStatus(std::vector<unsigned>& codes, float& outcome) {
    unsigned index = 0;
    // A genotype without a cell, or whose cell has no distribution, throws an exception that names
    // its codes.
    if (!FindCell(codes, index) || index >= cells.size() || !cells[index]) {
        std::ostringstream message;
        message << "The continuous outcome model " << filename << " has no distribution for the genotype (";
        for (std::size_t i = 0; i < codes.size(); ++i)
            message << (i ? " " : "") << codes[i];
        message << ").";
        throw Utility::Exception::General(message.str());
    }
    outcome = cells[index]->Draw();
    // Only genotype draws are counted; population draws are not.
    ++outcomeCount;
    return DetermineStatus(outcome);
}

int ContinuousModel::DrawPopulationStatus(float& outcome) {
    outcome = grand.Draw();
    return DetermineStatus(outcome);
}

// Class 3 lies outside the enabled thresholds, class 1 below lower, class 2 from lower to upper
// inclusive, and class 0 above. When HasThresholds holds, with lower 8.5, upper 11.5 and a minimum
// threshold of 5, values 4, 8, 11.5 and 12 give classes 3, 1, 2 and 0.
int ContinuousModel::DetermineStatus(float value) const {
    if (!HasThresholds())
        return 1;
    if ((thresholdFlags & 1) && minThreshold > value)
        return 3;
    if ((thresholdFlags & 2) && value > maxThreshold)
        return 3;
    if (value < lower)
        return 1;
    if (value <= upper)
        return 2;
    return 0;
}

bool ContinuousModel::StatusChances(unsigned cell, double chances[4]) const {
    if (cell >= cells.size() || !cells[cell])
        return false;
    NormalChances(cells[cell]->GetMean(), cells[cell]->GetSd(), chances);
    return true;
}

void ContinuousModel::PopulationStatusChances(double chances[4]) const {
    NormalChances(grand.GetMean(), grand.GetSd(), chances);
}

void ContinuousModel::NormalChances(float mean, float sd, double chances[4]) const {
    for (int c = 0; c < 4; ++c)
        chances[c] = 0.0;
    // A draw with sd 0 always returns the mean, so the mean's class takes the whole chance; the
    // same holds for class 1 when HasThresholds is false.
    if (!HasThresholds() || sd == 0.0f) {
        chances[DetermineStatus(mean)] = 1.0;
        return;
    }
    // The draw is symmetric in the sign of the standard deviation.
    const double m = mean;
    // With this scale, 0.5 * erfc((m - x) / scale) is the normal probability of a value below x.
    const double scale = std::fabs(static_cast<double>(sd)) * std::sqrt(2.0);
    const double infinity = std::numeric_limits<double>::infinity();
    const auto below = [&](double x) { return 0.5 * std::erfc((m - x) / scale); };
    const auto above = [&](double x) { return 0.5 * std::erfc((x - m) / scale); };
    // The mass from a to b, taken from the nearer tail so that small masses
    // far from the mean keep their precision (never below 0 by rounding).
    const auto mass = [&](double a, double b) {
        if (!(a < b))
            return 0.0;
        if (a >= m)
            return std::max(0.0, above(a) - above(b));
        if (b <= m)
            return std::max(0.0, below(b) - below(a));
        // An interval across the mean takes 1 minus both tails.
        return std::max(0.0, 1.0 - below(a) - above(b));
    };
    // The accepted range; outside it class 3, whatever the thresholds say.
    const double low = (thresholdFlags & 1) ? static_cast<double>(minThreshold) : -infinity;
    const double high = (thresholdFlags & 2) ? static_cast<double>(maxThreshold) : infinity;
    // A minimum above the maximum accepts nothing, so class 3 is certain.
    if (!(low <= high)) {
        chances[3] = 1.0;
        return;
    }
    const double lowerCut = lower, upperCut = upper;
    // The masses mirror DetermineStatus class by class, and single points carry no mass, so it
    // does not matter whether a bound is inclusive. When HasThresholds holds with neither bound
    // flagged, a mean of 10, sd 2 and cuts 8.5 and 11.5 give classes 1, 2 and 0 about 0.227, 0.547
    // and 0.227.
    chances[1] = mass(low, std::min(lowerCut, high));
    chances[2] = mass(std::max(lowerCut, low), std::min(upperCut, high));
    // Class 0 starts at the larger cut. When upper lies below lower, class 2 gets nothing and
    // class 0 starts at lower, as in DetermineStatus.
    chances[0] = mass(std::max(std::max(upperCut, lowerCut), low), high);
    // These are the tails outside [low, high]; an infinite bound makes its tail 0.
    chances[3] = mass(-infinity, low) + mass(high, infinity);
}

void ContinuousModel::StdDeviationsFromMean(float& multiple) {
    // Half the width of the middle section is computed in double and rounded to float.
    const float half = static_cast<float>(0.5 * static_cast<double>(grand.GetSd()) * static_cast<double>(multiple));
    lower = grand.GetMean() - half;
    upper = half + grand.GetMean();
}

bool ContinuousModel::IsContinuous() { return true; }

std::shared_ptr<NormalDistribution> ContinuousModel::GetCell(unsigned index) const {
    // An index past the cells gives null, as does a cell that was never named.
    return index < cells.size() ? cells[index] : nullptr;
}

void ContinuousModel::GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& pool) {
    os << "<P><H3>Continuous Outcome Model</H3>\n";
    // A locus count that differs from the pool's is flagged, but the table is still written.
    if (locusCount != pool.size())
        os << "<B>Invalid Locus List Specified</B>";
    ReportTable(os);
}

void ContinuousModel::ReportTable(std::ostream& os) {
    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, locusCount);
    os << "<P><CENTER><H4>Mean Table</H4><P>"
       << "<TABLE border='1'><TR bgcolor=\"#dddddd\">"
       << "<TH>Cell Label</TH><TH>Mean</HT><TH>Std Dev.</TH></TR>\n";
    for (std::size_t i = 0; i < labels.size() && i < cells.size(); ++i) {
        os << "<TR><TD>" << labels[i] << "</TD><TD>";
        // A cell without a distribution leaves its mean and deviation blank.
        if (cells[i])
            os << cells[i]->GetMean();
        os << "</TD><TD>";
        if (cells[i])
            os << cells[i]->GetSd();
        os << "</TD></TR>\n";
    }
    os << "</TABLE></CENTER>\n";
}

std::string ContinuousModel::Details() { return "Continous Outcome Model " + filename; }

std::string ContinuousModel::GetModelConfiguration() {
    std::ostringstream line;
    // The definition is rebuilt in LABEL form with the file name quoted, echoed to standard output
    // and returned.
    line << "DEFINE_MODEL CONTINUOUS LABEL \"" << filename << "\" " << sdMultiple << " ";
    for (const DiseaseLocus& locus : loci)
        line << locus.label << " ";
    std::cout << "Model: " << line.str() << "\n" << std::flush;
    return line.str();
}

} // namespace StatusModel
} // namespace Simulation
