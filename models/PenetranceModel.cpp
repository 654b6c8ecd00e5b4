/*
 * Implements a discrete disease-status model: a table of 3^n penetrances, one cell per joint
 * genotype of the n model loci, indexed as base-3 digits with the first locus most significant
 * (code 0 is "AA", 1 "Aa", 2 "aa"). SetModelSize must size the table before AddPenetrance,
 * FindCell or GetStatus can reach any cell. GetStatus maps a genotype to its cell and compares
 * that cell's penetrance with a draw from the global generator, counting draws and affected
 * results for the prevalence the destructor prints. Labels such as "AaBB" are built by
 * BuildGenotypeLabels and read by GetGenotypeIdx in the same cell order that the report and file
 * writers use.
 */
#include "models/PenetranceModel.h"

#include "foundation/FileHelpers.h"

#include "foundation/Exception.h"
#include "foundation/Random.h"
#include "foundation/SafeFile.h"
#include "genome/Locus.h"
#include "genome/PoolManager.h"

#include <cstring>
#include <fstream>
#include <iostream>

namespace Simulation {
namespace StatusModel {

namespace {

// 3^exponent; the callers keep the exponent at or below MaxModelLoci.
unsigned PowerOfThree(unsigned exponent) {
    unsigned result = 1;
    for (unsigned i = 0; i < exponent; ++i)
        result *= 3u;
    return result;
}

} // namespace

// cellCount 0 leaves every cell out of reach until SetModelSize sizes the table.
PenetranceModel::PenetranceModel() : cellCount(0), penetrances(), affectedCount(0), drawCount(0) {}

PenetranceModel::~PenetranceModel() {
    // Printed only after at least one draw, so the ratio never divides by zero.
    if (drawCount != 0) {
        std::cout << "Disease model - Observed Prevalence: "
                  << static_cast<double>(affectedCount) / static_cast<double>(drawCount) << "\n"
                  << std::flush;
    }
}

int PenetranceModel::GetStatus(std::vector<unsigned>& genotypes, float& outcome) {
    ++drawCount;
    unsigned cell = 0;
    // A genotype that maps to no cell (wrong number of codes, a code above 2) gets penetrance 0,
    // so it is always unaffected but still counted as a draw.
    const double p = FindCell(genotypes, cell) ? penetrances[cell] : 0.0;
    const double d = Utility::Random::globalGenerator.drand();
    // Strictly greater: a draw equal to the penetrance is unaffected, and a
    // penetrance that is not a number never gives affected.
    if (p > d) {
        ++affectedCount;
        outcome = 1.0f;
        return 1;
    }
    outcome = 0.0f;
    return 0;
}

unsigned PenetranceModel::GetModelSize() { return static_cast<unsigned>(loci.size()); }

const char* const PenetranceModel::discreteModelNote =
    "Except for continuous samples, all datasets require a discrete model to be defined.\n";

bool PenetranceModel::IsContinuous() { return false; }

// An index at or beyond cellCount is dropped without notice.
void PenetranceModel::AddPenetrance(unsigned index, double value) {
    if (index < cellCount)
        penetrances[index] = value;
}

// Codes are used as given; the locus argument plays no part.
int PenetranceModel::ConvertGenotype(int, int genotype) { return genotype; }

bool PenetranceModel::StatusChances(unsigned cell, double chances[4]) const {
    if (cell >= cellCount || cell >= penetrances.size())
        return false;
    // GetStatus gives status 1 when the penetrance exceeds a uniform draw
    // from [0, 1).
    const double p = penetrances[cell];
    // Clamps to [0, 1], and a penetrance that is not a number gives 0 because p > 0 fails; for
    // example p = 1.3 gives chances 0 and 1. The last two slots are always 0.
    const double affected = p > 0.0 ? (p < 1.0 ? p : 1.0) : 0.0;
    chances[0] = 1.0 - affected;
    chances[1] = affected;
    chances[2] = 0.0;
    chances[3] = 0.0;
    return true;
}

void PenetranceModel::SetModelSize(unsigned long n) {
    // The check comes before any change, so a refused size leaves the previous table intact. For
    // example, n = 2 gives 9 cells, all at penetrance 0.
    if (n > MaxModelLoci)
        throw Utility::Exception::General("A disease model (DEFINE_MODEL) may hold at most " +
                                          std::to_string(MaxModelLoci) + " loci, a table of " +
                                          std::to_string(PowerOfThree(MaxModelLoci)) + " cells; " +
                                          std::to_string(n) + " were given.\n");
    cellCount = PowerOfThree(static_cast<unsigned>(n));
    penetrances.assign(cellCount, 0.0);
}

// The place value uses the current number of loci. For example, with 3 loci, code 2 at position 0
// gives 2 * 9 = 18, and a position past the last locus adds 0.
unsigned PenetranceModel::GetMultiplier(unsigned code, unsigned position) {
    const std::size_t n = loci.size();
    if (position >= n)
        return 0;
    return code * PowerOfThree(static_cast<unsigned>(n - 1 - position));
}

// With two loci, codes {1, 2} give 1*3 + 2 = 5, the cell labelled "Aabb". The codes are not
// range-checked here, unlike in FindCell.
unsigned PenetranceModel::BuildGenotypeIndex(std::vector<unsigned>& codes) {
    unsigned index = 0;
    for (std::size_t i = 0; i < codes.size(); ++i)
        index += GetMultiplier(codes[i], static_cast<unsigned>(i));
    return index;
}

unsigned PenetranceModel::BuildGenotypeIndex(int* codes, int count) {
    // A null or empty input returns 0, the same index as the all-"AA" cell.
    if (count < 1 || codes == nullptr)
        return 0;
    unsigned index = 0;
    for (int i = 0; i < count; ++i)
        index += GetMultiplier(static_cast<unsigned>(codes[i]), static_cast<unsigned>(i));
    return index;
}

// Horner form of the same index. The count must equal the number of loci and each code must be at
// most 2. The MaxModelLoci bound keeps the product within unsigned.
bool PenetranceModel::FindCell(const std::vector<unsigned>& codes, unsigned& index) const {
    const std::size_t n = loci.size();
    if (codes.size() != n || n > MaxModelLoci)
        return false;
    unsigned cell = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (codes[i] > 2)
            return false;
        cell = cell * 3u + codes[i];
    }
    if (cell >= cellCount || cell >= penetrances.size())
        return false;
    index = cell;
    return true;
}

std::string PenetranceModel::BuildGenotypeLabel(unsigned code, unsigned locus) {
    // Letters run only from A to Z, so loci beyond the 26th and codes above 2 give an empty label.
    if (code > 2 || locus >= 26)
        return std::string();
    const char upper = static_cast<char>('A' + locus);
    const char lower = static_cast<char>('a' + locus);
    std::string label(2, upper);
    if (code >= 1)
        label[1] = lower;
    if (code == 2)
        label[0] = lower;
    return label;
}

std::string PenetranceModel::BuildGenotypeLabel(unsigned* codes, unsigned count) {
    std::string label;
    if (codes == nullptr)
        return label;
    for (unsigned i = 0; i < count; ++i)
        label += BuildGenotypeLabel(codes[i], i);
    return label;
}

void PenetranceModel::BuildGenotypeLabels(std::vector<std::string>& labels, unsigned count) {
    labels.clear();
    std::vector<unsigned> codes(count, 0);
    // Zero loci have one cell (3^0), whose label is empty.
    if (count == 0) {
        labels.push_back(std::string());
        return;
    }
    // Odometer over the codes, the last locus turning fastest.
    while (codes[0] < 3) {
        labels.push_back(BuildGenotypeLabel(codes.data(), count));
        unsigned position = count - 1;
        ++codes[position];
        while (position > 0 && codes[position] == 3) {
            codes[position] = 0;
            --position;
            ++codes[position];
        }
    }
}

// Returns -1 for a null label, a count above the number of loci, no 'A' or 'a', or fewer than
// 2*count characters after it. Otherwise each pair counts the characters differing from that
// locus's capital: "xxAaBB" with two loci gives 1*3 + 0 = 3.
long long PenetranceModel::GetGenotypeIdx(const char* label, unsigned count) {
    if (label == nullptr || count > loci.size())
        return -1;
    const char* start = label;
    while (*start != '\0' && *start != 'A' && *start != 'a')
        ++start;
    if (*start == '\0')
        return -1;
    if (std::strlen(start) < 2u * static_cast<std::size_t>(count))
        return -1;
    const std::size_t n = loci.size();
    unsigned long long index = 0;
    for (unsigned i = 0; i < count; ++i) {
        const char capital = static_cast<char>('A' + i);
        const unsigned code = (start[2 * i] != capital ? 1u : 0u) + (start[2 * i + 1] != capital ? 1u : 0u);
        index += static_cast<unsigned long long>(code) * PowerOfThree(static_cast<unsigned>(n - 1 - i));
    }
    return static_cast<long long>(index);
}

double PenetranceModel::GetPenetrance(unsigned index) const {
    // An index outside the table reads as 0 rather than failing.
    return index < penetrances.size() ? penetrances[index] : 0.0;
}

std::string PenetranceModel::EscapeHtml(const std::string& text) { return Utility::EscapeHtml(text); }

void PenetranceModel::ReportDiseaseLoci(std::ostream& os, std::vector<Locus*>& pool) {
    os << "<TABLE border='1'><TR bgcolor=\"#dddddd\"><TH><Locus></TH><TH>Label</TH><TH>Freq Al. 1</TH>"
          "<TH>Freq Al. 2</TH></TR>\n";
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const Locus* locus = pool[i];
        // The letter column ties each row to the letters used in the cell labels.
        os << "<TR><TD>" << static_cast<char>('A' + i) << "</TD>"
           << "<TD>" << EscapeHtml(locus->GetLabel()) << "</TD>"
           << "<TD>" << locus->Freq1() << "</TD>"
           << "<TD>" << locus->Freq2() << "</TD></TR>";
    }
    os << "</TABLE>";
}

void PenetranceModel::ReportPenetranceTable(std::ostream& os) {
    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, GetModelSize());
    os << "<P><CENTER><H4>Penetrance Table</H4><P>";
    os << "<TABLE border='1'><TR bgcolor=\"#dddddd\"><TH>Cell Label</TH><TH>Penetrace</TH></TR>\n";
    // Only cells that have both a label and a penetrance are listed, so an unsized table prints no
    // rows.
    const std::size_t cells = labels.size() < penetrances.size() ? labels.size() : penetrances.size();
    for (std::size_t i = 0; i < cells; ++i)
        os << "<TR><TD>" << labels[i] << "</TD><TD>" << penetrances[i] << "</TD></TR>\n";
    os << "</TABLE></CENTER>\n";
}

void PenetranceModel::WritePenetranceFile(const char* filename, std::vector<Locus*>& pool, float threshold) {
    Utility::SafeFile file(filename ? filename : "");
    std::ostream& out = file.Stream();
    if (file.IsOpen()) {
        // Written in the order the loader accepts: threshold, a FREQ pair per locus, then one
        // "label<TAB>value" line per cell.
        out << "# The Threshold will help protect Corvanta from using a penetrance\n"
            << "# table with data whose allele frequencies vary too greatly from the population\n"
            << "# for which the table was designed.\n";
        out << "FREQ_THRESHOLD " << threshold << "\n";
        out << "\n\n#Allele Frequencies Associated with this Penetrance Table\n";
        for (std::size_t i = 0; i < pool.size(); ++i) {
            out << "FREQ " << static_cast<char>('A' + i) << " " << pool[i]->Freq1() << "\n";
            out << "FREQ " << static_cast<char>('a' + i) << " " << pool[i]->Freq2() << "\n";
        }
        out << "\n\n# The Penetrances are listed below\n";
        std::vector<std::string> labels;
        BuildGenotypeLabels(labels, GetModelSize());
        const std::size_t cells = labels.size() < penetrances.size() ? labels.size() : penetrances.size();
        for (std::size_t i = 0; i < cells; ++i)
            out << labels[i] << "\t" << penetrances[i] << "\n";
    }
    // Checks the stream, renames into place, or reports and throws.
    file.Commit();
}

void PenetranceModel::RefreshLocusFrequencies(PoolManager* pools) {
    // A null pool manager leaves every locus as it was.
    if (pools == nullptr)
        return;
    for (DiseaseLocus& locus : loci)
        RefreshLocusFrequency(locus, *pools);
}

bool PenetranceModel::RefreshLocusFrequency(DiseaseLocus& locus, PoolManager& pools) {
    float freq1 = locus.freq1;
    float freq2 = locus.freq2;
    // The locus changes only when the pools give both frequencies; on failure the old values stay
    // and false is returned.
    if (!pools.GetAlleleFrequency(locus.chromosome, locus.locus, freq1, freq2))
        return false;
    locus.freq1 = freq1;
    locus.freq2 = freq2;
    return true;
}

} // namespace StatusModel
} // namespace Simulation
