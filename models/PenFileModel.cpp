#include "models/PenFileModel.h"

#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "foundation/StrictNumber.h"
#include "genome/Locus.h"
#include "genome/PoolManager.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

namespace Simulation {
namespace StatusModel {

std::string PenFileModel::supportAddress = "the project's issue tracker";

namespace {

// Cells at or beyond these bounds cannot give an affected, respectively an
// unaffected, individual in practice.
const double lowestPenetrance = 1e-8;
const double highestPenetrance = 0.99999999;

// The head of a table file read for its number of loci: at most this many
// characters, so that a long file without cells costs no more.
const std::size_t tableHeadLimit = 1u << 20;

// The number of loci a cell label is written for: from its first A or a on,
// two letters per locus, each the letter of its locus in either case
// ("xAaBb": 2). 0 for a word that is no such label (every keyword of the
// table files is none).
unsigned LabelLoci(const std::string& word) {
    const std::size_t start = word.find_first_of("Aa");
    if (start == std::string::npos)
        return 0;
    const std::size_t letters = word.size() - start;
    if (letters % 2 != 0 || letters / 2 > 26)
        return 0;
    for (std::size_t i = 0; i < letters; ++i) {
        const char capital = static_cast<char>('A' + i / 2);
        const char c = word[start + i];
        if (c != capital && c != static_cast<char>(capital - 'A' + 'a'))
            return 0;
    }
    return static_cast<unsigned>(letters / 2);
}

// The first line of a table file, by the reader's first-byte rule, whose
// first word is a cell label, and the number of loci of that label.
struct FirstCell {
    unsigned loci = 0;   // 0: none found in the head of the file
    unsigned lineNo = 0;
    std::string line;
};

// Reads the head of a regular file (a pipe is left to the table reader,
// which is the one meant to wait for it) up to its first cell label.
FirstCell FindFirstCell(const std::string& path) {
    FirstCell found;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return found;
    std::ifstream file;
    if (!Utility::OpenForReading(file, path))
        return found;
    std::string line;
    std::size_t read = 0;
    for (unsigned lineNo = 0; read < tableHeadLimit; ++lineNo) {
        if (Utility::ReadLine(file, line, Utility::LineParser::maxLineLength) != Utility::LineRead::Line)
            break;
        read += line.size() + 1;
        const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
        if (first < 'A' || first > 'z')
            continue;
        std::istringstream in(line);
        std::string word;
        in >> word;
        const unsigned count = LabelLoci(word);
        if (count != 0) {
            found.loci = count;
            found.lineNo = lineNo;
            found.line = line;
            break;
        }
    }
    return found;
}

const char* LociWord(unsigned count) { return count == 1 ? " locus" : " loci"; }

} // namespace

PenFileModel::PenFileModel() : locusCount(0), filename(), freqThreshold(0.0001f), alleleFreqs(), namedCells() {}

PenFileModel::~PenFileModel() {}

bool PenFileModel::Init(std::istream& definition, PoolManager* pools) {
    if (!ReadDefinition(definition, pools))
        return false;
    RefuseTableOfOtherLoci(definition, "penetrance table");
    SetModelSize(locusCount);
    return true;
}

bool PenFileModel::ReadDefinition(std::istream& definition, PoolManager* pools) {
    std::string mode;
    definition >> mode;
    filename = ParseFilename(definition);
    if (!ReadLoci(mode, definition, pools))
        return false;
    locusCount = static_cast<unsigned>(loci.size());
    return true;
}

void PenFileModel::RefuseTableOfOtherLoci(std::istream& definition, const char* table) {
    // A table of 3^n cells is made for the n loci of the line; a file
    // written for other loci would be refused at its first cell only after
    // that table (and, for a mean table, its distributions) had been made.
    if (locusCount == 0 || locusCount > MaxModelLoci)
        return;
    const FirstCell first = FindFirstCell(filename);
    if (first.loci == 0 || first.loci == locusCount)
        return;
    std::ostringstream message;
    message << "The " << table << " " << filename << " is written for " << first.loci << LociWord(first.loci)
            << " (line " << first.lineNo + 1 << ": " << first.line << "), but its model line names " << locusCount
            << LociWord(locusCount) << ":\n";
    // The configuration reads the model from a string stream over the whole
    // DEFINE_MODEL line.
    if (const auto* line = dynamic_cast<const std::istringstream*>(&definition))
        message << "\t" << line->str() << "\n";
    message << "A " << table << " for this line has two letters for each of its " << locusCount
            << LociWord(locusCount) << " in a cell label: " << CellLabelLetters() << ".\n"
            << "Unable to load the model.\n";
    Utility::Abort(message.str());
}

bool PenFileModel::ReadLoci(const std::string& mode, std::istream& definition, PoolManager* pools) {
    if (mode == "INDEX") {
        for (;;) {
            const DiseaseLocus pair = GetLocus(definition);
            if (pair.chromosome == NoLocus || pair.locus == NoLocus)
                break;
            float freq1 = 0.0f;
            float freq2 = 0.0f;
            if (pools == nullptr || !pools->GetAlleleFrequency(pair.chromosome, pair.locus, freq1, freq2))
                Utility::Abort(BadLocusMessage(pair.chromosome, pair.locus));
            AddDiseaseLoci("", pair.chromosome, pair.locus, freq1);
        }
        return true;
    }
    if (mode == "LABEL") {
        for (;;) {
            // A fresh word for every read: a failed read leaves it empty.
            std::string label;
            definition >> label;
            if (label.empty())
                break;
            Locus locus;
            if (pools != nullptr && pools->GetLocusReference(label.c_str(), locus))
                AddDiseaseLoci(label.c_str(), locus.GetChromID(), locus.GetID(), locus.GetMinAlleleFreq());
            else
                // A model built over the other loci would draw datasets
                // under a disease model the line does not describe.
                Utility::Abort("Unable to find SNP, " + label + ", anywhere!\n"
                               "Every locus of a model line must be known to the pools: the model is not built.\n");
        }
        return true;
    }
    return false;
}

void PenFileModel::Refresh(PoolManager* pools) { RefreshLocusFrequencies(pools); }

void PenFileModel::Load() { Load(filename.c_str()); }

int PenFileModel::ParseSharedLine(const char* line, unsigned lineNo, std::istringstream& in, std::string& word) {
    if (line == nullptr)
        return 0;
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first < 'A' || first > 'z')
        return 0;

    in.str(line);
    in.clear();
    word.clear();
    in >> word;

    if (word == "DISEASELOCI")
        return 0;
    if (word == "PENTABLE")
        return 1;

    if (word == "FREQ_THRESHOLD") {
        freqThreshold = 0.0f;
        std::string text;
        float value = 0.0f;
        if (in >> text && Utility::ParseFloat(text, value))
            freqThreshold = value;
        if (freqThreshold == 0.0f)
            Utility::Abort(std::string("Invalid value for FREQ_THRESH: ") + line + "\n" + "Unable to load the model.\n");
        return 1;
    }

    if (word == "FREQ") {
        char letter = 0;
        std::string text;
        double value = 0.0;
        if (!(in >> letter) || !(in >> text) || !Utility::ParseDouble(text, value))
            RefuseLine(lineNo, "Invalid FREQ line", line,
                       "A FREQ line gives a letter and its frequency, for instance FREQ A 0.8");
        alleleFreqs[letter] = static_cast<float>(value);
        return 1;
    }
    return -1;
}

void PenFileModel::RefuseLine(unsigned lineNo, const std::string& problem, const std::string& line,
                              const std::string& what) const {
    std::ostringstream message;
    message << problem << ", line " << lineNo + 1 << " of " << filename << ": " << line << "\n"
            << what << "\n"
            << "Unable to load the model.\n";
    Utility::Abort(message.str());
}

std::string PenFileModel::CellLabelForm() {
    std::ostringstream form;
    form << "A cell label of this table has two letters for each of its " << locusCount << LociWord(locusCount)
         << ": " << CellLabelLetters() << ".";
    return form.str();
}

std::string PenFileModel::CellLabelLetters() {
    std::ostringstream letters;
    for (unsigned i = 0; i < locusCount && i < 26; ++i)
        letters << (i ? ", then " : "") << static_cast<char>('A' + i) << " or " << static_cast<char>('a' + i);
    // The middle cell of the table: every locus heterozygous.
    std::vector<unsigned> heterozygous(std::min(locusCount, 26u), 1u);
    letters << " (for instance "
            << BuildGenotypeLabel(heterozygous.data(), static_cast<unsigned>(heterozygous.size())) << ")";
    return letters.str();
}

bool PenFileModel::ParseCellLabel(const std::string& word, const char* line, unsigned lineNo, unsigned& index) {
    if (locusCount == 0) {
        std::cout << "Attempting to add a Penetrance to a model of size, 0.\n" << std::flush;
        return false;
    }
    // The label is read from its first A or a on; from there it must hold
    // exactly two letters per model locus, each the letter of its locus in
    // either case. A label of another number of loci or with other letters
    // would fill some other cell than the one meant.
    const std::size_t start = word.find_first_of("Aa");
    std::string problem;
    if (start == std::string::npos) {
        problem = "it holds no A or a";
    } else if (word.size() - start != 2u * static_cast<std::size_t>(locusCount)) {
        const std::size_t letters = word.size() - start;
        std::ostringstream text;
        if (letters % 2 == 0)
            text << "it names " << letters / 2 << (letters == 2 ? " locus" : " loci") << ", the model has "
                 << locusCount;
        else
            text << "it has " << letters << " letters from its first A or a on, the model's labels "
                 << 2 * locusCount;
        problem = text.str();
    } else {
        for (unsigned i = 0; i < locusCount && problem.empty(); ++i) {
            const char capital = static_cast<char>('A' + i);
            const char lower = static_cast<char>('a' + i);
            for (unsigned k = 0; k < 2; ++k) {
                const char c = word[start + 2 * i + k];
                if (c != capital && c != lower) {
                    problem = std::string("'") + c + "' is not a letter of locus " + capital;
                    break;
                }
            }
        }
    }
    const long long cell = problem.empty() ? GetGenotypeIdx(word.c_str(), locusCount) : -1;
    if (!problem.empty() || cell < 0 || static_cast<unsigned long long>(cell) >= cellCount)
        RefuseLine(lineNo, "Invalid cell label, " + word + " (" + (problem.empty() ? "no cell" : problem) + ")",
                   line, CellLabelForm());
    index = static_cast<unsigned>(cell);
    return true;
}

void PenFileModel::MarkCellNamed(unsigned index) {
    if (namedCells.size() != cellCount)
        namedCells.assign(cellCount, false);
    if (index < namedCells.size())
        namedCells[index] = true;
}

bool PenFileModel::ParseLine(const char* line, unsigned lineNo) {
    std::istringstream in;
    std::string word;
    const int shared = ParseSharedLine(line, lineNo, in, word);
    if (shared >= 0)
        return shared == 1;

    unsigned index = 0;
    if (!ParseCellLabel(word, line, lineNo, index))
        return false;
    std::string text;
    float penetrance = 0.0f;
    if (!(in >> text) || !Utility::ParseFloat(text, penetrance))
        RefuseLine(lineNo, text.empty() ? "Missing penetrance for the cell " + word
                                        : "Invalid penetrance, " + text + ", for the cell " + word,
                   line, "Correct syntax: \n\tcell_label penetrance (for instance AaBB 0.05)");
    // A penetrance is the chance of being affected. The search writes its
    // tables with three decimals, its top value 1.001 as 1.000, so no
    // value above 1 is allowed for it either.
    if (!(penetrance >= 0.0f && penetrance <= 1.0f))
        RefuseLine(lineNo, "Penetrance out of range, " + text + ", for the cell " + word, line,
                   "A penetrance is a probability: a number from 0 to 1 (for instance AaBB 0.05).");
    AddPenetrance(index, static_cast<double>(penetrance));
    MarkCellNamed(index);
    return true;
}

void PenFileModel::ReadTableFile(const char* file, const char* tables, const char* heading,
                                 const char* cellsMissing, const std::string* text) {
    filename = file ? file : "";
    alleleFreqs.clear();
    namedCells.assign(cellCount, false);

    Utility::LineParser parser(0);
    int accepted = 0;
    if (text) {
        std::istringstream in(*text);
        accepted = parser.Parse(in, filename, this);
    } else {
        accepted = parser.Parse(filename.c_str(), this);
    }

    if (cellCount <= 2 || accepted < 0 ||
        static_cast<unsigned long long>(accepted) < static_cast<unsigned long long>(cellCount) + 1) {
        // A table of cell lines only lacks its FREQ lines: they are named,
        // as they are when a FREQ_THRESHOLD line brings the count up.
        const bool freqLinesWrong = locusCount > 0 && alleleFreqs.size() != 2u * static_cast<std::size_t>(locusCount);
        Utility::Abort(LoadProblemMessage() + (freqLinesWrong ? FreqLinesProblem() + "\n" : std::string()));
    }

    // The table is the disease model: a cell the file does not name would
    // hold no value the user gave.
    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, locusCount);
    std::string missing;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (i >= namedCells.size() || !namedCells[i])
            missing += " " + labels[i];
    if (!missing.empty())
        Utility::Abort(LoadProblemMessage() + "The " + cellsMissing + missing + "\n");

    if (alleleFreqs.size() != 2u * static_cast<std::size_t>(locusCount)) {
        std::cout << "As of corvanta 2.0.4, all " << tables
                  << " require the frequencies of each allele in letter format:\n"
                  << "\tFor instance\n\t\tFREQ A 0.8\n"
                  << std::flush;
        throw Utility::Exception::General(
            "Icorrectly configured penetrance model file. Please make sure that both alleles indicate the "
            "appropriate frequency (i.e. FREQ A 0.2) on separate lines.\n" + FreqLinesProblem());
    }

    const std::size_t n = std::min<std::size_t>(locusCount, loci.size());
    std::cout << "\nDisease model in use: " << filename << "\n";
    std::cout << std::setw(30) << "";
    if (n > 0)
        std::cout << loci[0].chromosome + 1 << ":" << loci[0].locus + 1;
    for (std::size_t i = 1; i < n; ++i)
        std::cout << "x" << loci[i].chromosome + 1 << ":" << loci[i].locus + 1 << "\n";
    std::cout << "\n";

    std::cout << "          --" << heading << ": \n";
    for (std::size_t i = 0; i < n; ++i) {
        const char capital = static_cast<char>('A' + i);
        VerifyAlleleFreq(capital, loci[i].freq1);
        VerifyAlleleFreq(static_cast<char>('a' + i), loci[i].freq2);
        std::cout << "\tFreq(" << capital << "): " << loci[i].freq1 << "\n";
    }
}

namespace {
// "x", "x and y", "x, y and z".
std::string ListOf(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k)
        text += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    return text;
}
} // namespace

std::string PenFileModel::FreqLinesProblem() const {
    // The model's letters: A and a for its first locus, B and b for the
    // second, and so on.
    std::string letters;
    std::vector<std::string> each, missing, foreign;
    for (unsigned i = 0; i < locusCount && i < 26; ++i)
        for (const char letter : {static_cast<char>('A' + i), static_cast<char>('a' + i)}) {
            letters += letter;
            each.push_back(std::string(1, letter));
            if (alleleFreqs.find(letter) == alleleFreqs.end())
                missing.push_back(std::string("FREQ ") + letter);
        }
    for (const auto& entry : alleleFreqs)
        if (letters.find(entry.first) == std::string::npos)
            foreign.push_back(std::string("FREQ ") + entry.first);
    std::ostringstream text;
    text << "The model file " << filename;
    if (!missing.empty())
        text << " has no line" << (missing.size() == 1 ? " " : "s ") << ListOf(missing);
    if (!foreign.empty())
        text << (missing.empty() ? "" : ", and") << " has the line" << (foreign.size() == 1 ? " " : "s ")
             << ListOf(foreign) << ", which name" << (foreign.size() == 1 ? "s" : "") << " no allele of its "
             << locusCount << "-locus model";
    text << ": it needs one FREQ line for each of the letters " << ListOf(each) << ".";
    return text.str();
}

std::string PenFileModel::LoadProblemMessage() const {
    return "Problems were encountered attempting to load the model file: " + filename +
           ".\nPlease check that it is complete and ordered properly.\n";
}

void PenFileModel::Load(const char* file) { LoadTable(file, nullptr); }

void PenFileModel::LoadText(const char* file, const std::string& text) { LoadTable(file, &text); }

void PenFileModel::LoadTable(const char* file, const std::string* text) {
    ReadTableFile(file, "penetrance tables", "Penetrance table", "penetrance table gives no penetrance for the cells:",
                  text);

    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, locusCount);
    const std::size_t cells = std::min(labels.size(), penetrances.size());
    for (std::size_t i = 0; i < cells; ++i)
        std::cout << "              " << labels[i] << " : " << penetrances[i] << "\n";
    if (!statusCheckDeferred)
        CheckBothStatuses();

    std::cout << "\n" << std::flush;
}

void PenFileModel::CheckBothStatuses() const {
    // A table is usable when some cell can give an affected individual and
    // some cell can give an unaffected one; one cell may do both.
    const std::size_t cells = std::min<std::size_t>(cellCount, penetrances.size());
    bool givesAffected = false;
    bool givesUnaffected = false;
    for (std::size_t i = 0; i < cells; ++i) {
        const double p = penetrances[i];
        // A value that is not a number never gives an affected individual.
        if (p >= lowestPenetrance)
            givesAffected = true;
        if (!(p > highestPenetrance))
            givesUnaffected = true;
    }
    if (!givesAffected || !givesUnaffected)
        Utility::Abort("The Penetrance table specified seems broken (it seems impossible to generate both Cases and "
                       "Controls). Please verify that the table is correct. If it is, please contact us at " +
                       supportAddress + " to report a problem.\n");
}

void PenFileModel::VerifyAlleleFreq(char letter, float observed) {
    const float specified = alleleFreqs[letter];
    if (!(specified < observed - freqThreshold) && !(specified > observed + freqThreshold))
        return;

    std::ostringstream message;
    message << std::fixed << std::showpoint << std::setprecision(4);
    message << letter << "\t" << specified << "\t" << observed << "\t" << freqThreshold << "\n"
            << "An inconsistency has been identified with the allele frequencies in the pool and those specified\n"
            << "in the penetrance configuration file. There are two reasons this might occur:\n"
            << "\t1) The major/minor alleles are flipped. Capitol letters represent the first allele, regardless of\n"
            << "\t   it's frequency. \n"
            << "\t2) The pool was too small to support a variance of " << freqThreshold
            << " if you are drawing datasets\n"
            << "\t   from generation 0. If this is the case, try increasing the initial size of the pool.\n"
            << "\t3) The penetrance used is completely inappropriate for the specified loci. Are you sure you "
               "specified\n"
            << "\t   the correct loci in the halvex configuration?\n\n"
            << "Below are the allele frequencies associated with the model loci:\n"
            << "\t" << std::setw(10) << "Locus" << std::setw(10) << "Obs. Freq." << std::setw(10)
            << "Specified Frequencies"
            << "\n";
    for (std::size_t i = 0; i < loci.size(); ++i) {
        const char capital = static_cast<char>('A' + i);
        const char lower = static_cast<char>('a' + i);
        message << "\t"
                << "  Freq(" << capital << ") " << std::setw(10) << loci[i].freq1 << std::setw(10)
                << alleleFreqs[capital] << "\n";
        message << "\t"
                << "  Freq(" << lower << ") " << std::setw(10) << loci[i].freq2 << std::setw(10)
                << alleleFreqs[lower] << "\n";
    }
    throw Utility::Exception::General(message.str());
}

void PenFileModel::GenerateReport(std::ostream& os, unsigned width) {
    os << std::setw(static_cast<int>(width)) << std::right << "";
    os << "#" << id << " (" << filename << ")"
       << "\n";
}

void PenFileModel::GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& pool) {
    os << "<P><H3>Penetrance Based Model</H3>\n";
    if (locusCount != pool.size())
        os << "<B>Invalid Locus List Specified</B>";
    ReportPenetranceTable(os);
}

std::string PenFileModel::Details() { return "Penetrance Model " + filename; }

std::string PenFileModel::GetModelConfiguration() {
    std::string line = "DEFINE_MODEL PENTABLE LABEL \"" + filename + "\" ";
    for (const DiseaseLocus& locus : loci)
        line += locus.label + " ";
    std::cout << "Model: " << line << "\n" << std::flush;
    return line;
}

} // namespace StatusModel
} // namespace Simulation
