#ifndef CORVANTA_SEARCH_PREFERENCES_H
#define CORVANTA_SEARCH_PREFERENCES_H

#include "genome/DiseaseModel.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Talvik {

// Keys of the preferences file (compared after conversion to upper case).
inline const std::string TALVIKSEED = "SEED";
inline const std::string LOCI = "LOCI";
inline const std::string TABLEVAR = "TABLEVAR";
inline const std::string MARGVAR = "MARGVAR";
inline const std::string HERIT = "HERIT";
inline const std::string MODELS = "MODELS";
inline const std::string GEN = "GEN";
inline const std::string POPSIZE = "POPSIZE";
inline const std::string DEMES = "DEMES";
inline const std::string MUTATE = "MUTATE";
inline const std::string CROSS = "CROSS";
inline const std::string UPDATE = "UPDATE";
inline const std::string PENTARGET = "PENTARGET";
inline const std::string VERBOSE = "VERBOSE";
inline const std::string USETABLEVAR = "USETABLEVAR";
inline const std::string SUBMODELS = "SUBMODELS";
inline const std::string MARGWEIGHT = "MARGWEIGHT";
inline const std::string HERITWEIGHT = "HERITWEIGHT";
inline const std::string TALVIKNUMSIMSETS = "SIMSETS";
inline const std::string PHENOCOPYRATE = "PHENOCOPY";
inline const std::string SIMGENOERROR = "GENOERROR";
inline const std::string SIMDATAFILEBASE = "SIMBASE";
inline const std::string SIMAFFECTED = "AFFECTED";
inline const std::string SIMUNAFFECTED = "UNAFFECTED";
inline const std::string SIMDATALOCI = "SIMLOCI";
inline const std::string LOCIPOS = "LOCIPOS";
inline const std::string SIMDATASIMFILE = "MODELFILES";
inline const std::string SIMALLELELIMITS = "ALLELELIMITS";
inline const std::string GENOSIMTYPE = "SIMTYPE";
inline const std::string SIMPOPSIZE = "SIMPOPSIZE";
inline const std::string SIMNUMGENS = "NUMGENS";
inline const std::string SIMGENES = "GENES";
inline const std::string SIMMINSNP = "MINSNP";
inline const std::string SIMMAXSNP = "MAXSNP";
inline const std::string SIMMINRECOMB = "MINRECOMB";
inline const std::string SIMMAXRECOMB = "MAXRECOMB";
inline const std::string ODDSRATIO = "ODDSRATIO";
inline const std::string ODDSWEIGHT = "ODDSWEIGHT";
inline const std::string FREQ = "FREQ";
inline const std::string ADDLOCUS = "ADD_LOCUS";

inline const std::string DEFAULT_VERBOSE = "OFF";
inline const std::string DEFAULT_USETABLEVAR = "OFF";
inline const std::string DEFAULT_SUBMODELS = "OFF";
inline const std::string DEFAULT_SIMDATASIMFILE = "";

// Every error found while reading or checking a preferences file.
class PrefExcept {
public:
    PrefExcept() : error("No message set by code.") {}
    PrefExcept(const std::string& message) : error(message) {}
    std::string get_error() const { return error; }

private:
    std::string error;
};

// Writes the message alone.
std::ostream& operator<<(std::ostream& os, const PrefExcept& e);

// The number as a default output stream writes it.
std::string itos(int value);

// The preferences of one search, read from its preferences file: one key and
// its value per line (see read_config).
class SimPreferences {
public:
    // Longest line and most lines of a preferences file; a file beyond
    // them (one without line breaks, /dev/zero) is refused.
    static constexpr std::size_t MaxLineLength = 4096;
    static constexpr unsigned MaxLines = 1u << 20;

    SimPreferences();
    explicit SimPreferences(const std::string& file);

    // Reads the file and sets every field: the defaults, overwritten by the
    // file's lines, converted, then checked (set_params). Throws PrefExcept.
    //
    // A line is a key and a value. The key is case-blind; a key alone on
    // its line takes the first word of the next line as its value, and the
    // rest of the line that held the value is ignored. ADD_LOCUS takes a
    // chromosome, a locus and the frequencies of both alleles; LOCIPOS and
    // ALLELELIMITS take every number on the rest of their line. Unknown keys
    // (and the first word of a comment line) are taken and ignored. Lines
    // are read with bounds (MaxLineLength, MaxLines): a file beyond them
    // throws PrefExcept naming the file and line.
    // A further call starts again from the defaults, but appends to the
    // disease loci, the loci positions and the allele limits.
    void read_config(const std::string& file);

    // Converts the key/value map (which must hold every key) into the
    // fields, strictly: a value that does not read whole as its key's type
    // throws PrefExcept naming the key. Then runs check_params, or, when
    // MODELFILES names a file, only check_search_params.
    void set_params(std::map<std::string, std::string>& params);
    // The value stored under the key; absent: PrefExcept.
    std::string get_param(const std::string& key, std::map<std::string, std::string>& params);

    // The range checks, in order; PrefExcept at the first failure.
    void check_params();
    // The checks without which a search would divide by zero, could not
    // run or would not end: DEMES, GEN, POPSIZE and UPDATE at least 1, no
    // weight negative, MUTATE a probability, the GA's sizes within limits.
    void check_search_params();
    // The GA's sizes and the progress interval, which both checks need:
    // each of DEMES, GEN, POPSIZE and UPDATE at least 1, POPSIZE at least
    // DEMES, and the sizes within the limits below.
    void check_ga_sizes();
    // The tables the GA holds at once (POPSIZE x DEMES) times the cells of
    // one table (3^loci) within MaxCellsHeld; PrefExcept otherwise.
    void check_table_cells(std::uint64_t cells) const;

    // Limits of the search sizes. A population is sorted by a quicksort of
    // GAlib's whose time grows with the square of POPSIZE on tables of equal
    // score, and whose recursion overflows the stack near 100,000; the
    // tables held (about 2.5 times 4 bytes per cell) must fit in memory; and
    // the work of one search grows with GEN x POPSIZE x DEMES.
    static constexpr std::uint32_t MaxPopSize = 10000;
    static constexpr std::uint32_t MaxDemes = 1000;
    static constexpr std::uint32_t MaxGenerations = 10000000;
    static constexpr std::uint64_t MaxGenomes = 1000000;              // POPSIZE x DEMES
    static constexpr std::uint64_t MaxGenomeGenerations = 1000000000; // GEN x POPSIZE x DEMES
    static constexpr std::uint64_t MaxCellsHeld = 1ull << 27;         // POPSIZE x DEMES x 3^loci

    // True exactly for "ON", "on" and "On".
    static bool check_on_off(const std::string& value);
    // Discards the stream up to and including the next line end.
    static void skip_rest(std::istream& in);

    void ResetModel() { disease_loci.clear(); }
    void AddDiseaseLocus(const Simulation::StatusModel::DiseaseLocus& locus) { disease_loci.push_back(locus); }
    void AddDiseaseLocus(const char* label, int chromosome, int locus, float freq1, float freq2);
    // The i-th disease locus (0-based); null when there is none.
    Simulation::StatusModel::DiseaseLocus* GetDiseaseLocus(int i);
    int GetLociCount() const { return static_cast<int>(disease_loci.size()); }
    bool datasimfile_set() const { return !datasim_file.empty(); }

    std::uint32_t get_seed() const { return seed; }
    int get_num_models() const { return num_models; }
    std::uint32_t get_gen() const { return gen; }
    std::uint32_t get_demes() const { return demes; }
    std::uint32_t get_pop_size() const { return pop_size; }
    double get_marg_var() const { return marg_var; }
    double get_herit() const { return herit; }
    double get_mutate() const { return mutate; }
    double get_cross() const { return cross; }
    double get_table_var() const { return table_var; }
    int get_update_interval() const { return update_interval; }
    double get_target_penetrance() const { return target_penetrance; }

    static std::string itos(double value);
    static std::string itos(float value);
    static std::string itos(int value);
    static std::string itos(long value);
    static std::string itos(unsigned int value);

    // Fields, read directly by the search.
    std::uint32_t seed = 0;
    std::uint32_t default_seed = 0;
    std::uint32_t gen = 0;
    std::uint32_t demes = 0;
    std::uint32_t pop_size = 0;
    double herit = 0.0;
    double marg_var = 0.0;
    double table_var = 0.0;
    double mutate = 0.0;
    double cross = 0.0;
    double target_penetrance = 0.0;
    double phenocopy = 0.0;
    double geno_error = 0.0;
    double min_recomb = 0.0;
    double max_recomb = 0.0;
    double odds_ratio = 0.0;
    double odds_weight = 0.0;
    int num_models = 0;
    int update_interval = 0;
    int marg_weight = 0;
    int herit_weight = 0;
    int num_sim_sets = 0;
    int affected = 0;
    int unaffected = 0;
    int sim_loci = 0;
    int sim_pop_size = 0;
    int num_gens = 0;
    int genes = 0;
    int min_snp = 0;
    int max_snp = 0;
    std::string datasim_file;
    bool verbose = false;
    bool use_table_var = false;
    bool sub_models = false;
    std::vector<Simulation::StatusModel::DiseaseLocus> disease_loci;
    std::vector<double> allele_limits;
    std::vector<int> loci_positions;
    int sim_type = 0;
    std::map<std::string, int> sim_types;
};

} // namespace Talvik

#endif
