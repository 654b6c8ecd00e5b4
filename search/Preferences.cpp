/*
 * Reads a search preferences file into SimPreferences and validates it. read_config fills a map
 * with every setting's default as text, then overlays the key and value words read through
 * PrefWords, a line reader bounded in line length and line count; ADDLOCUS, LOCIPOS and
 * SIMALLELELIMITS lines go straight into their own lists instead. set_params then parses each text
 * value into its typed field. It then runs either check_params or, when a data-simulation file is
 * named, the lighter check_search_params; both end in check_ga_sizes. Every refusal is a
 * PrefExcept with a message naming the key and the value.
 */
#include "search/Preferences.h"

#include "foundation/FileHelpers.h"
#include "foundation/StrictNumber.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace Talvik {

namespace {

// Uses default stream formatting, which keeps six significant digits for floating values, so
// itos(0.00001) gives "1e-05".
template <class T>
std::string Format(T value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

void ReadUnsigned(const std::string& key, const std::string& value, std::uint32_t& field) {
    if (!Utility::ParseUnsigned(value, field))
        throw PrefExcept(key + " must be a whole number from 0 to 4294967295, not " + Quoted(value));
}

void ReadInt(const std::string& key, const std::string& value, int& field) {
    if (!Utility::ParseInt(value, field))
        throw PrefExcept(key + " must be a whole number from -2147483648 to 2147483647, not " + Quoted(value));
}

// A value written as a decimal number that still fails to parse is reported as out of range; any
// other text is reported as not a number.
void ReadDouble(const std::string& key, const std::string& value, double& field) {
    if (!Utility::ParseDouble(value, field)) {
        if (Utility::IsDecimalNumber(value))
            throw PrefExcept("The value of " + key + ", " + Quoted(value) + ", is out of range: " +
                             Utility::TooLarge(Utility::Precision::Double, "this setting"));
        throw PrefExcept(key + " must be a number, not " + Quoted(value));
    }
}

// The seed: an unsigned 32-bit number. A negative one (down to the smallest
// signed 32-bit number) is kept in its two's-complement form, so that the
// range check names it.
void ReadSeed(const std::string& key, const std::string& value, std::uint32_t& field) {
    long long read = 0;
    if (!Utility::ParseInteger(value, read, INT_MIN, UINT32_MAX))
        throw PrefExcept(key + " must be a whole number from 0 to 4294967295, not " + Quoted(value));
    // A negative seed wraps: "-1" is stored as 4294967295, which check_params refuses when it
    // reads the seed as signed, while check_search_params keeps it.
    field = static_cast<std::uint32_t>(read);
}

// The numbers of a LOCIPOS or ALLELELIMITS line: the rest of the line cut
// after its last decimal digit, every word a number.
template <class T, class Reader>
void ReadList(const std::string& key, const std::string& line, std::vector<T>& out, Reader read,
              const char* kind) {
    // Text after the last digit is dropped, so "4 9 14 end" reads 4, 9, 14, but a non-number word
    // before the last digit throws. A line with no digit adds nothing. Values are appended to out,
    // so a repeated line extends the list.
    const std::size_t last = line.find_last_of("0123456789");
    if (last == std::string::npos)
        return;
    std::istringstream words(line.substr(0, last + 1));
    std::string word;
    while (words >> word) {
        T value;
        if (!read(word, value))
            throw PrefExcept(key + " must list " + kind + ", not " + Quoted(word));
        out.push_back(value);
    }
}

// The words of a preferences file, read line by line through the bounded
// line reader: a file without line breaks or without end (/dev/zero) is
// refused at its first overlong line instead of filling the memory.
class PrefWords {
public:
    // The file name is held by reference, so it must outlive the reader.
    PrefWords(std::istream& in, const std::string& file) : in(in), file(file) {}

    // The next word, across line ends; false at the end of the file.
    bool Next(std::string& word) {
        word.clear();
        for (;;) {
            if (haveLine) {
                // Words end at a space, tab, CR, VT or FF, so the CR of a CRLF line never joins
                // the last word.
                const std::size_t begin = line.find_first_not_of(" \t\r\v\f", pos);
                if (begin != std::string::npos) {
                    std::size_t end = line.find_first_of(" \t\r\v\f", begin);
                    if (end == std::string::npos)
                        end = line.size();
                    word = line.substr(begin, end - begin);
                    pos = end;
                    return true;
                }
                // A line with no further word is used up and the next line is read. Blank lines
                // are skipped this way, and a word may come from a later line than the previous
                // word.
                haveLine = false;
            }
            if (!NextLine())
                return false;
        }
    }
    // The rest of the line of the last word taken; the line is used up.
    std::string Rest() {
        // The rest starts right after the last word, leading blanks included, and is empty when
        // the line was already used up.
        std::string rest = haveLine && pos < line.size() ? line.substr(pos) : std::string();
        haveLine = false;
        return rest;
    }
    // Discards the rest of the line of the last word taken.
    void SkipRest() { haveLine = false; }

private:
    bool NextLine() {
        const Utility::LineRead got = Utility::ReadLine(in, line, SimPreferences::MaxLineLength);
        if (got == Utility::LineRead::End)
            return false;
        // The counter rises before the checks, so messages give the 1-based number of the
        // offending line; reaching the end of the file counts no line.
        ++lineNo;
        if (got == Utility::LineRead::Failed)
            throw PrefExcept(file + ":  cannot read!");
        if (got == Utility::LineRead::TooLong)
            throw PrefExcept(file + ", line " + Format(lineNo) + ": the line is longer than " +
                             Format(SimPreferences::MaxLineLength) +
                             " characters; a preferences file holds one key and its value per line");
        if (lineNo > SimPreferences::MaxLines)
            throw PrefExcept(file + ": more than " + Format(SimPreferences::MaxLines) +
                             " lines; a preferences file holds one key and its value per line");
        pos = 0;
        haveLine = true;
        return true;
    }

    std::istream& in;
    const std::string& file;
    std::string line;
    std::size_t pos = 0;
    bool haveLine = false;
    unsigned lineNo = 0;
};

// stat follows symbolic links, so a link to a directory counts as a directory; a failed stat
// counts as not a directory, and the open below then reports the file.
bool IsDirectory(const std::string& file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::ostream& operator<<(std::ostream& os, const PrefExcept& e) { return os << e.get_error(); }

std::string itos(int value) { return Format(value); }

std::string SimPreferences::itos(double value) { return Format(value); }
std::string SimPreferences::itos(float value) { return Format(value); }
std::string SimPreferences::itos(int value) { return Format(value); }
std::string SimPreferences::itos(long value) { return Format(value); }
std::string SimPreferences::itos(unsigned int value) { return Format(value); }

// The default seed is the clock in seconds at construction, cut to 32 bits.
SimPreferences::SimPreferences() : default_seed(static_cast<std::uint32_t>(std::time(nullptr))) {}

SimPreferences::SimPreferences(const std::string& file) : SimPreferences() { read_config(file); }

void SimPreferences::read_config(const std::string& file) {
    // These are the accepted GENOSIMTYPE words, compared case-sensitively, with their sim_type
    // values: pop is 1 and prob is 0.
    sim_types["pop"] = 1;
    sim_types["prob"] = 0;

    // Every setting starts as text, so defaults go through the same parsers and checks as values
    // from the file; a key read from the file replaces its default.
    std::map<std::string, std::string> params;
    params[TALVIKSEED] = itos(default_seed);
    params[LOCI] = itos(2);
    params[TABLEVAR] = itos(0.1);
    params[MARGVAR] = itos(0.00001);
    params[HERIT] = itos(0.0);
    params[MODELS] = itos(1);
    params[GEN] = itos(5000u);
    params[POPSIZE] = itos(100u);
    params[DEMES] = itos(10u);
    params[MUTATE] = itos(0.001);
    params[CROSS] = itos(0.9);
    params[UPDATE] = itos(100);
    params[PENTARGET] = itos(0.0);
    params[VERBOSE] = DEFAULT_VERBOSE;
    params[USETABLEVAR] = DEFAULT_USETABLEVAR;
    params[SUBMODELS] = DEFAULT_SUBMODELS;
    params[MARGWEIGHT] = itos(5);
    params[HERITWEIGHT] = itos(5);
    params[TALVIKNUMSIMSETS] = itos(0);
    params[PHENOCOPYRATE] = itos(0.0);
    params[SIMGENOERROR] = itos(0.0);
    params[SIMUNAFFECTED] = itos(200);
    params[SIMDATALOCI] = itos(20);
    params[SIMDATASIMFILE] = DEFAULT_SIMDATASIMFILE;
    params[SIMPOPSIZE] = itos(200);
    params[SIMNUMGENS] = itos(10);
    params[SIMGENES] = itos(10);
    params[SIMMINSNP] = itos(5);
    params[SIMMAXSNP] = itos(5);
    params[SIMMINRECOMB] = itos(0.005);
    params[SIMMAXRECOMB] = itos(0.005);
    params[ODDSRATIO] = itos(0.0);
    params[ODDSWEIGHT] = itos(5.0);

    // Opening a FIFO would wait for a writer.
    const std::string kind = Utility::SpecialFileKind(file);
    if (!kind.empty())
        throw PrefExcept(file + " is not a regular file (it is " + kind + "): input files must be regular files.");
    // A directory opens like a file but reads as an empty one.
    std::ifstream in;
    // For a directory the stream stays closed, and the open check below refuses it.
    if (!IsDirectory(file))
        in.open(file.c_str());
    if (!in.is_open())
        throw PrefExcept(file + ":  cannot open!");

    // Every step takes at least one word or one line, so the loop ends with
    // the file; a line beyond the bounds ends it with PrefExcept.
    PrefWords words(in, file);
    std::string key;
    while (words.Next(key)) {
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (key == ADDLOCUS) {
            std::string w[4];
            bool complete = true;
            for (std::string& word : w)
                complete = complete && words.Next(word);
            int chromosome = 0, locus = 0;
            float freq1 = 0.0f, freq2 = 0.0f;
            if (!complete || !Utility::ParseInt(w[0], chromosome, 0) || !Utility::ParseInt(w[1], locus, 0) ||
                !Utility::ParseFloat(w[2], freq1) || !Utility::ParseFloat(w[3], freq2))
                throw PrefExcept(key + " must be followed by a chromosome and a locus (whole numbers from 0) and "
                                       "the frequencies of both alleles, not " +
                                 Quoted(w[0] + " " + w[1] + " " + w[2] + " " + w[3]));
            // The label is rebuilt from the parsed numbers, so "ADDLOCUS 01 3 0.4 0.6" gives the
            // label "1:3".
            const std::string label = itos(chromosome) + ":" + itos(locus);
            AddDiseaseLocus(label.c_str(), chromosome, locus, freq1, freq2);
            // Anything after the fourth word on its line is ignored.
            words.SkipRest();
        } else if (key == LOCIPOS || key == SIMALLELELIMITS) {
            const std::string line = words.Rest();
            if (key == LOCIPOS)
                ReadList(key, line, loci_positions,
                         [](const std::string& w, int& v) { return Utility::ParseInt(w, v); }, "whole numbers");
            else
                ReadList(key, line, allele_limits,
                         [](const std::string& w, double& v) { return Utility::ParseDouble(w, v); }, "numbers");
        } else {
            std::string value;
            // A key alone on its line takes the first word of the next line as its value, and the
            // rest of that line is skipped. A key at the end of the file stores an empty value. A
            // repeated key overrides the earlier value.
            words.Next(value);
            params[key] = value;
            words.SkipRest();
        }
    }
    in.close();

    // The order matters: SIMAFFECTED's presence must be tested before it gets its default, or
    // every file would default to prob.
    if (!params.count(GENOSIMTYPE))
        params[GENOSIMTYPE] = params.count(SIMAFFECTED) ? "prob" : "pop";
    if (!params.count(SIMAFFECTED))
        params[SIMAFFECTED] = itos(200);

    set_params(params);
}

// read_config gives a value to every key that set_params reads, so this throws only for a map
// filled some other way.
std::string SimPreferences::get_param(const std::string& key, std::map<std::string, std::string>& params) {
    const auto found = params.find(key);
    if (found == params.end())
        throw PrefExcept("Missing parameter " + key);
    return found->second;
}

void SimPreferences::set_params(std::map<std::string, std::string>& params) {
    // The order of these keys must match the parse calls below, which take v by position.
    static const std::string* const keys[] = {
        &TALVIKSEED,    &TABLEVAR,         &MARGVAR,       &HERIT,         &GEN,          &POPSIZE,
        &DEMES,         &MUTATE,           &CROSS,         &UPDATE,        &PENTARGET,    &MARGWEIGHT,
        &HERITWEIGHT,   &TALVIKNUMSIMSETS, &PHENOCOPYRATE, &SIMGENOERROR,  &SIMAFFECTED,  &SIMUNAFFECTED,
        &SIMDATALOCI,   &SIMPOPSIZE,       &SIMNUMGENS,    &SIMGENES,      &SIMMINSNP,    &SIMMAXSNP,
        &SIMMINRECOMB,  &SIMMAXRECOMB,     &ODDSRATIO,     &ODDSWEIGHT,    &SIMDATASIMFILE};
    const std::size_t count = sizeof keys / sizeof keys[0];
    std::string v[count];
    // Every value is fetched before any field is written, so a missing key leaves the object
    // unchanged. A value that fails to parse throws after the earlier fields are already set.
    for (std::size_t i = 0; i < count; ++i)
        v[i] = get_param(*keys[i], params);

    num_models = 1;

    std::size_t i = 0;
    ReadSeed(TALVIKSEED, v[i++], seed);
    ReadDouble(TABLEVAR, v[i++], table_var);
    ReadDouble(MARGVAR, v[i++], marg_var);
    ReadDouble(HERIT, v[i++], herit);
    ReadUnsigned(GEN, v[i++], gen);
    ReadUnsigned(POPSIZE, v[i++], pop_size);
    ReadUnsigned(DEMES, v[i++], demes);
    ReadDouble(MUTATE, v[i++], mutate);
    ReadDouble(CROSS, v[i++], cross);
    ReadInt(UPDATE, v[i++], update_interval);
    ReadDouble(PENTARGET, v[i++], target_penetrance);
    ReadInt(MARGWEIGHT, v[i++], marg_weight);
    ReadInt(HERITWEIGHT, v[i++], herit_weight);
    ReadInt(TALVIKNUMSIMSETS, v[i++], num_sim_sets);
    ReadDouble(PHENOCOPYRATE, v[i++], phenocopy);
    ReadDouble(SIMGENOERROR, v[i++], geno_error);
    ReadInt(SIMAFFECTED, v[i++], affected);
    ReadInt(SIMUNAFFECTED, v[i++], unaffected);
    ReadInt(SIMDATALOCI, v[i++], sim_loci);
    ReadInt(SIMPOPSIZE, v[i++], sim_pop_size);
    ReadInt(SIMNUMGENS, v[i++], num_gens);
    ReadInt(SIMGENES, v[i++], genes);
    ReadInt(SIMMINSNP, v[i++], min_snp);
    ReadInt(SIMMAXSNP, v[i++], max_snp);
    ReadDouble(SIMMINRECOMB, v[i++], min_recomb);
    ReadDouble(SIMMAXRECOMB, v[i++], max_recomb);
    ReadDouble(ODDSRATIO, v[i++], odds_ratio);
    ReadDouble(ODDSWEIGHT, v[i++], odds_weight);
    datasim_file = v[i++];

    verbose = check_on_off(get_param(VERBOSE, params));
    use_table_var = check_on_off(get_param(USETABLEVAR, params));
    sub_models = check_on_off(get_param(SUBMODELS, params));

    // Without a LOCIPOS line, disease locus l is placed at position 4 + 5l, so three loci give 4,
    // 9, 14.
    if (loci_positions.empty())
        for (std::size_t l = 0; l < disease_loci.size(); ++l)
            loci_positions.push_back(4 + 5 * static_cast<int>(l));

    // The match is exact, so POP or Prob is refused.
    const auto type = sim_types.find(get_param(GENOSIMTYPE, params));
    if (type == sim_types.end())
        throw PrefExcept(GENOSIMTYPE + " must be either pop or prob");
    sim_type = type->second;

    // An empty SIMDATASIMFILE gets the full checks; naming a file gets only the search checks.
    if (datasim_file.empty())
        check_params();
    else
        check_search_params();
}

void SimPreferences::check_params() {
    // Read as signed, any seed from 2147483648 up, including negatives stored in wrapped form,
    // falls below 0 and is refused.
    if (static_cast<std::int32_t>(seed) < 0)
        throw PrefExcept(TALVIKSEED + " must be greater than 0 and less than " + itos(2147483647));
    // The negated form also refuses a NaN, which fails both comparisons; the accepted range is
    // above 0 up to and including 1.
    if (!(table_var > 0 && table_var <= 1))
        throw PrefExcept(TABLEVAR + " must be greater than 0 and less than 1");
    if (!(marg_var > 0 && marg_var <= 1))
        throw PrefExcept(MARGVAR + " must be greater than 0 and less than 1");
    if (herit < 0 || herit > 1)
        throw PrefExcept(HERIT + " must be greater than or equal to 0 and less than 1");
    if (cross < 0 || cross > 1)
        throw PrefExcept(CROSS + " must be greater than 0 and less than 1");
    if (mutate < 0 || mutate > 1)
        throw PrefExcept(MUTATE + " must be greater than or equal to 0 and less than 1");
    if (num_models <= 0)
        throw PrefExcept(MODELS + " must be greater than 0");
    if (odds_ratio < 0)
        throw PrefExcept(ODDSRATIO + " must be greater than 0");
    if (herit_weight < 1 || herit_weight > 1000000)
        throw PrefExcept(HERITWEIGHT + " must be between 1 and 1000000");
    if (marg_weight < 1 || marg_weight > 1000000)
        throw PrefExcept(MARGWEIGHT + " must be between 1 and 1000000");
    if (odds_weight < 0 || odds_weight > 1000000)
        throw PrefExcept(ODDSWEIGHT + " must be between 0 and 1000000");
    check_ga_sizes();
    // (VERBOSE is a bool here: it is always either off or on.)
    for (const Simulation::StatusModel::DiseaseLocus& l : disease_loci) {
        // The two frequencies must sum to within 0.001 of 1. For example, 0.4 and 0.6 pass, while
        // 0.5 and 0.6 (difference 0.1) print the locus line to standard output and throw.
        const float sum = l.freq1 + l.freq2;
        const double difference = std::fabs(1.0 - static_cast<double>(sum));
        if (difference >= 0.001) {
            std::cout << '\t' << l.chromosome << ':' << l.locus << ' ' << l.freq1 << ' ' << l.freq2 << ' '
                      << difference << '\n';
            throw PrefExcept("Allele Frequency for Loci must be equal to one");
        }
    }
    // A position equal to SIMDATALOCI passes; only larger ones are refused.
    for (int position : loci_positions)
        if (position > sim_loci)
            throw PrefExcept(LOCIPOS + " must have all positions within range of simulated number of loci " +
                             itos(sim_loci));
    // set_params fills default positions for every disease locus, so this fires only when there
    // are no disease loci and no LOCIPOS line.
    if (loci_positions.empty() && num_sim_sets > 0)
        throw PrefExcept(LOCIPOS + " must be set for simulated data to be created");
    if (!allele_limits.empty() && allele_limits.size() != 2)
        throw PrefExcept(SIMALLELELIMITS + " must have 2 frequencies listed");
    // Two limits must satisfy 0 <= first <= second <= 0.5.
    if (allele_limits.size() == 2 &&
        (allele_limits[0] < 0 || allele_limits[1] > 0.5 || allele_limits[0] > allele_limits[1]))
        throw PrefExcept(SIMALLELELIMITS +
                         " must be between 0 and 0.5 and the first frequency must be smaller than the second");
}

// Used when a simulation file is named. Only the signs of the weights, MUTATE's range and the GA
// sizes are checked here; the seed, the variances and the loci are not.
void SimPreferences::check_search_params() {
    if (herit_weight < 0)
        throw PrefExcept(HERITWEIGHT + " must not be negative");
    if (marg_weight < 0)
        throw PrefExcept(MARGWEIGHT + " must not be negative");
    if (odds_weight < 0)
        throw PrefExcept(ODDSWEIGHT + " must not be negative");
    // GAlib mutates MUTATE x length genes of every new table: a large MUTATE
    // keeps it mutating for hours.
    if (mutate < 0 || mutate > 1)
        throw PrefExcept(MUTATE + " must be greater than or equal to 0 and less than 1");
    check_ga_sizes();
}

namespace {

// "KEY value is above its limit of N".
void CheckLimit(const std::string& key, std::uint64_t value, std::uint64_t limit) {
    if (value > limit)
        throw PrefExcept(key + " " + Format(value) + " is above its limit of " + Format(limit));
}

} // namespace

void SimPreferences::check_ga_sizes() {
    if (demes == 0)
        throw PrefExcept(DEMES + " must be greater than 0");
    if (gen == 0)
        throw PrefExcept(GEN + " must be greater than 0");
    if (pop_size == 0)
        throw PrefExcept(POPSIZE + " must be greater than 0");
    if (update_interval <= 0)
        throw PrefExcept(UPDATE + " must be greater than 0");
    // These limits are checked before the products below, which bounds the products' factors.
    CheckLimit(POPSIZE, pop_size, MaxPopSize);
    CheckLimit(DEMES, demes, MaxDemes);
    CheckLimit(GEN, gen, MaxGenerations);
    // Each generation the deme GA gathers the best of every deme into a
    // population of POPSIZE: fewer places than demes overrun it.
    if (pop_size < demes)
        throw PrefExcept(POPSIZE + " " + Format(pop_size) + " must be at least " + DEMES + " " + Format(demes) +
                         " (the best of every deme is gathered into one population of that size)");
    // Products of values each at most 10^7: no 64-bit overflow.
    const std::uint64_t genomes = static_cast<std::uint64_t>(pop_size) * demes;
    if (genomes > MaxGenomes)
        throw PrefExcept(POPSIZE + " x " + DEMES + " = " + Format(pop_size) + " x " + Format(demes) + " = " +
                         Format(genomes) + " tables is above the limit of " + Format(MaxGenomes));
    const std::uint64_t work = genomes * gen;
    if (work > MaxGenomeGenerations)
        throw PrefExcept(GEN + " x " + POPSIZE + " x " + DEMES + " = " + Format(gen) + " x " + Format(pop_size) +
                         " x " + Format(demes) + " = " + Format(work) + " table generations is above the limit of " +
                         Format(MaxGenomeGenerations));
}

void SimPreferences::check_table_cells(std::uint64_t cells) const {
    const std::uint64_t genomes = static_cast<std::uint64_t>(pop_size) * demes;
    // Dividing the limit instead of multiplying keeps the test free of overflow, and zero cells
    // skip it, which avoids dividing by zero. With the defaults and two loci, 1000 tables x 9
    // cells = 9000 cells.
    if (cells != 0 && genomes > MaxCellsHeld / cells)
        throw PrefExcept(POPSIZE + " x " + DEMES + " = " + Format(pop_size) + " x " + Format(demes) + " tables of " +
                         Format(cells) + " cells each hold more than " + Format(MaxCellsHeld) +
                         " cells, the limit; ask for fewer tables or fewer loci");
}

bool SimPreferences::check_on_off(const std::string& value) {
    // Only the exact spellings ON, on and On count as on; oN, yes, 1 or an empty value all count
    // as off.
    return value == "ON" || value == "on" || value == "On";
}

// Discards input through the next newline, or to the end of the stream.
void SimPreferences::skip_rest(std::istream& in) { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

void SimPreferences::AddDiseaseLocus(const char* label, int chromosome, int locus, float freq1, float freq2) {
    // The signed numbers are cast to unsigned, and the second frequency is set after construction.
    Simulation::StatusModel::DiseaseLocus l(label, static_cast<unsigned>(chromosome), static_cast<unsigned>(locus),
                                            freq1);
    l.freq2 = freq2;
    // Pushing may reallocate the vector, so any pointer taken earlier from GetDiseaseLocus is no
    // longer valid.
    disease_loci.push_back(l);
}

Simulation::StatusModel::DiseaseLocus* SimPreferences::GetDiseaseLocus(int i) {
    // An out-of-range index, negatives included, gives null instead of throwing.
    if (i < 0 || static_cast<std::size_t>(i) >= disease_loci.size())
        return nullptr;
    return &disease_loci[static_cast<std::size_t>(i)];
}

} // namespace Talvik
