#ifndef CORVANTA_MODELS_OSTREL_H
#define CORVANTA_MODELS_OSTREL_H

#include <string>
#include <vector>

// The logistic penetrance engine: turns a logistic disease model (one to six
// loci, terms of up to five loci with their betas, a target prevalence) into
// a penetrance for every multi-locus genotype.
namespace Ostrel {

// Expected count of the rarest genotype in the genotype sample.
extern const double min_rare;
// Prevalences at or above this are refused.
extern const double max_prevalence;
// Fitting tolerance of the baseline, relative to the prevalence.
extern const double tolerance;
// sqrt(2 pi) as the random library's normal density uses it.
extern const double sqrt2pi;

// Smallest and largest genotype sample.
const int minSeedCount = 5000;
const int maxSeedCount = 5000000;

// Ends the process after a problem the engine cannot go on from: writes the
// message to standard error, flushes every stream and exits with status 1.
// Built with CORVANTA_FATAL_THROWS it throws Utility::Exception::General
// with the message instead.
[[noreturn]] void BailOut(const std::string& message);

// Formats one engine message in printf style.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A genotype identifier g in [0, 3^lociCount) holds one base-3 digit per
// locus, the first locus most significant, each the number of risk alleles.
// The genotype code of a locus is 0 for no risk allele, the locus's
// heterozygote code for one and 1.0 for two.
//
// Term slots hold every set of 1 .. maxInteraction loci, ordered by size and,
// within one size, lexicographically by the sorted 1-based locus numbers.
//
// Calls come in this order: start_model, add_locus for each locus,
// add_interaction for each term, close_model, find_x0, then fx. Problems are
// written to standard error as one line prefixed with "Penetrance::" and the
// operation's name; the fatal ones end the process (BailOut).
class Penetrance {
public:
    Penetrance();

    // Back to the state after construction.
    void reset();
    // Checks and records the model's size; refuses (with a message, engine
    // unchanged) a locus count outside 1..6, an interaction size outside
    // 1..5 and a prevalence outside (0, 0.3). A second call ends the process.
    void start_model(int loci, int maxInteraction, double prevalence);
    // Appends the next locus: its heterozygote code in [0, 1] and its risk
    // allele frequency in (0, 1). A locus beyond the count is ignored with a
    // message; a value out of range ends the process.
    void add_locus(double model, double freq);
    // Sets the beta of the term over the given 1-based locus numbers (0
    // removes the term). A size outside 1..maxInteraction, or a locus number
    // outside 1..lociCount, ends the process.
    void add_interaction(int size, const int* loci, double beta);
    // The size of the genotype sample that find_x0 needs (5,000 ..
    // 5,000,000), or 0 with a message when not every locus was added.
    int close_model();
    // Fits the baseline so that the mean penetrance over the seedCount
    // genotype identifiers equals the prevalence (bisection, at most 30
    // steps) and returns it. Refuses an empty sample and an identifier
    // outside [.., 3^lociCount); a fit that does not reach the prevalence
    // within the 30 steps ends the process ("x0 not converging").
    double find_x0(const int* ids);
    // The penetrance of a genotype: the logistic function of x0 plus its
    // linear predictor (1.0 where the exponential overflows).
    double fx(int g);
    // The linear predictor of a genotype without x0.
    double get_arg(int g);
    // The risk-allele count of each locus of a genotype identifier.
    void number2genotypes(int g, int* out);
    // The term slot of a set of loci (non-zero flags mark its members).
    int get_index(const int* flags);
    // choose(n, k); 0 when k < 0 or k > n.
    static int n_over_k(int n, int k);

    double get_x0() const { return x0; }
    int get_loci() const { return lociCount; }
    int get_term_count() const { return termCount; }
    int get_seed_count() const { return seedCount; }
    int get_max_interaction() const { return maxInteraction; }
    double get_prevalence() const { return prevalence; }
    double get_beta(int slot) const;
    // The member flags of a term slot (1 marks a member).
    std::vector<int> get_term_loci(int slot) const;

    // Builds a whole model from a beta file and returns seedCount. The first
    // line: the locus count, the interaction size, one risk-allele frequency
    // per locus; then read_data's lines.
    int init(const char* file);
    // Reads a beta file after its first line: a skipped line, the
    // prevalence, one heterozygote code per locus, then terms such as
    // "1-3 0.25".
    void read_data(const char* file);

private:
    // Checks the identifier against the table size: ends the process for an
    // identifier at or above 3^lociCount.
    void check_identifier(int g) const;
    // 3^(lociCount - 1), computed in single precision and truncated.
    int top_digit() const;
    // The linear predictor of every genotype identifier.
    std::vector<double> argument_table();
    // Sizes the arrays for the loci and terms.
    void size_arrays();

    double x0;
    double prevalence;
    int lociCount;
    int lociAdded;
    int maxInteraction;
    int termCount;
    double rarestGenotypeFreq;
    std::vector<double> betas;
    std::vector<double> heteroCodes;
    int seedCount;
    std::vector<double> alleleFreqs;
    std::vector<std::vector<int>> termLoci;
};

} // namespace Ostrel

#endif
