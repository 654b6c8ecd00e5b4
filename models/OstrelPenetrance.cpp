/*
 * Implements the logistic penetrance engine: up to six loci, each genotype given as a base-3 digit
 * that counts as 0, the locus's heterozygote code or 1.0, and a linear predictor that sums each
 * term's beta times the codes of its loci, passed through e / (e + 1) after the baseline x0 is
 * added. A model is built either by start_model, add_locus for every locus, add_interaction per
 * term and close_model, or in one step by init from a beta file. Both paths fix the seed sample
 * size from the product of squared risk-allele frequencies. find_x0 then bisects x0 until the mean
 * penetrance over a sample of genotype identifiers meets the prevalence. Fatal problems go through
 * BailOut; ones the caller may retry only warn.
 */
#include "models/Ostrel.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/StrictNumber.h"
#include "foundation/TemporaryFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace Ostrel {

// The seed sample is sized so that the rarest genotype is expected about this many times: a rarest
// frequency of 0.001 gives SampleSize 5 / 0.001 = 5000.
const double min_rare = 5.0;
// start_model refuses a prevalence at or above this bound, as well as any at or below 0.
const double max_prevalence = 0.3;
// find_x0 accepts a mean penetrance within this fraction of the prevalence: prevalence 0.1 gives
// the band 0.0999 to 0.1001.
const double tolerance = 0.001;
const double sqrt2pi = 2.50663;

namespace {

// With six loci, genotype identifiers run from 0 to 3^6 - 1 = 728.
const int maxLoci = 6;
const int maxTermSize = 5;
// Bisection steps find_x0 takes before it ends the run.
const int maxIterations = 30;
// Longest first line of a beta file, and longest line after it, that is read.
const std::size_t firstLineLength = 100;
// Longer lines are cut rather than refused, so words past the limit are dropped.
const std::size_t lineLength = 1000;

// A problem the engine goes on from: one line on standard error.
void Warn(const std::string& message) {
    std::cerr << message << std::flush;
}

// The words of a line, split at white space.
std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string word;
    while (in >> word)
        fields.push_back(word);
    return fields;
}

// The message perror would write for the text.
std::string SystemMessage(const char* text) {
    // errno is saved before any other call can overwrite it.
    const int error = errno;
    return std::string(text) + ": " + std::strerror(error) + "\n";
}

// A beta-file that is a FIFO (whose opening would wait for a writer), a
// socket or a device ends the run.
void RefuseSpecialBetaFile(const std::string& name) {
    // An empty kind lets the name through; opening it is then left to the caller.
    const std::string kind = Utility::SpecialFileKind(name);
    if (!kind.empty())
        BailOut("The beta-file " + name + " is not a regular file (it is " + kind +
                "): input files must be regular files. Bailing out.\n");
}

// e / (e + 1) for e = exp(argument), 1.0 where the exponential overflows.
inline double Logistic(double argument) {
    // exp overflows to infinity for large arguments, where e / (e + 1) would be infinity over
    // infinity, not a number.
    const double e = std::exp(argument);
    if (std::isinf(e))
        return 1.0;
    return e / (e + 1.0);
}

// The sample size for the rarest genotype frequency, before clamping.
double SampleSize(double rarest) {
    // A rarest frequency of 0, or one that would need more than maxSeedCount members, gives
    // maxSeedCount; the + 0.5 rounds to the nearest count, so 0.0004 gives 12500.
    if (rarest == 0.0 || min_rare / rarest > static_cast<double>(maxSeedCount))
        return std::floor(static_cast<double>(maxSeedCount) + 0.5);
    return std::floor(min_rare / rarest + 0.5);
}

} // namespace

// With CORVANTA_FATAL_THROWS the message becomes an exception the caller can catch; otherwise
// buffered output is flushed, temporary files are removed and the process ends with status 1.
void BailOut(const std::string& message) {
#ifdef CORVANTA_FATAL_THROWS
    throw Utility::Exception::General(message);
#else
    std::cout << std::flush;
    std::cerr << message << std::flush;
    std::fflush(nullptr);
    Utility::TemporaryFiles::RemoveAll();
    // Other threads may still run: no static destructors (see Utility::Abort).
    std::_Exit(1);
#endif
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes its va_list, so the length is measured on a copy and args stays
    // unread for the real write.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A format error (negative length) or empty output gives an empty string.
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

// rarestGenotypeFreq starts at 1 so that add_locus and init can multiply it down; the arrays stay
// empty until size_arrays.
Penetrance::Penetrance()
    : x0(-999.0), prevalence(0.0), lociCount(0), lociAdded(0), maxInteraction(0), termCount(0),
      rarestGenotypeFreq(1.0), betas(), heteroCodes(), seedCount(0), alleleFreqs(), termLoci() {}

// Returns the engine to lociCount 0, so start_model or init may be called again.
void Penetrance::reset() { *this = Penetrance(); }

void Penetrance::size_arrays() {
    // Frequencies and codes are zeroed here, which is why init saves its frequencies around this
    // call.
    alleleFreqs.assign(static_cast<std::size_t>(lociCount), 0.0);
    heteroCodes.assign(static_cast<std::size_t>(lociCount), 0.0);
    termCount = 0;
    // One beta slot per set of 1 to maxInteraction loci: 3 loci with interaction size 2 give
    // C(3,1) + C(3,2) = 6 slots, in the order get_index ranks them.
    for (int k = 1; k <= maxInteraction; ++k)
        termCount += n_over_k(lociCount, k);
    betas.assign(static_cast<std::size_t>(termCount), 0.0);
    // Unset slots keep flags of -1, which get_arg never takes for a member; their beta stays 0
    // anyway.
    termLoci.assign(static_cast<std::size_t>(termCount), std::vector<int>(static_cast<std::size_t>(lociCount), -1));
}

void Penetrance::start_model(int loci, int interactions, double targetPrevalence) {
    // Invalid arguments only warn and leave the engine unstarted; the once-only check comes after
    // them, so an invalid second call warns rather than ends the run.
    if (loci < 1 || loci > maxLoci) {
        Warn(Format("Penetrance::start_model. Invalid number of DX loci (%i). Try again.\n", loci));
        return;
    }
    if (interactions < 1 || interactions > maxTermSize) {
        Warn(Format("Penetrance::start_model. Invalid number of interactions (%i). Try again.\n", interactions));
        return;
    }
    // Written so that a prevalence that is not a number is refused too.
    if (!(targetPrevalence > 0.0 && targetPrevalence < max_prevalence)) {
        Warn(Format("Penetrance::start_model. Invalid disease prevalence of (%7.5f). Try again.\n", targetPrevalence));
        return;
    }
    if (lociCount != 0)
        BailOut("Penetrance::start_model. This function can only be called once. Bailing out\n");
    lociCount = loci;
    maxInteraction = interactions;
    prevalence = targetPrevalence;
    size_arrays();
}

void Penetrance::add_locus(double model, double freq) {
    if (lociAdded >= lociCount) {
        Warn("Penetrance::add_locus. Attempt to add past the maximum number of loci ignored.\n");
        return;
    }
    // The negated tests also refuse NaN; frequencies must lie strictly between 0 and 1, codes in
    // [0, 1].
    if (!(freq > 0.0 && freq < 1.0))
        BailOut(Format("Penetrance::add_locus. Invalid allele frequency of %7.5f. Bailing out.\n", freq));
    if (!(model >= 0.0 && model <= 1.0))
        BailOut(Format("Penetrance::add_locus. Invalid disease model of %7.5f. Bailing out.\n", model));
    alleleFreqs[static_cast<std::size_t>(lociAdded)] = freq;
    // Multiplies in the homozygote frequency freq^2: loci at 0.1 and 0.2 give 0.01 * 0.04 =
    // 0.0004, the rarest genotype's frequency close_model sizes the sample from.
    rarestGenotypeFreq = freq * (freq * rarestGenotypeFreq);
    heteroCodes[static_cast<std::size_t>(lociAdded)] = model;
    ++lociAdded;
}

int Penetrance::n_over_k(int n, int k) {
    if (k < 0 || k > n)
        return 0;
    if (k == 0 || k == n)
        return 1;
    // Each partial product is itself a binomial coefficient: the division is
    // exact at every step.
    long long result = 1;
    // Example C(5,2): 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10; long long holds each product before its
    // division.
    for (int i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return static_cast<int>(result);
}

// Ranks a set of loci (nonzero flags) among the slots: every smaller set comes first, then sets of
// the same size in lexicographic order. With 3 loci, {1}, {2}, {3} take 0 to 2 and {1,2}, {1,3},
// {2,3} take 3 to 5.
int Penetrance::get_index(const int* flags) {
    std::vector<int> positions;
    for (int i = 0; i < lociCount; ++i)
        if (flags[i] != 0)
            positions.push_back(i + 1);
    const int k = static_cast<int>(positions.size());
    // An empty set gives 0, the same slot as locus 1 alone.
    if (k == 0)
        return 0;
    const int n = lociCount;
    int index = 0;
    for (int j = 1; j < k; ++j)
        index += n_over_k(n, j);
    int previous = 0;
    for (int m = 1; m <= k; ++m) {
        // Counts the same-size sets that match up to the previous member but put a smaller locus q
        // here; C(n - q, k - m) ways finish each. For {2,3}: 3 smaller sets, plus q = 1 giving
        // C(2,1) = 2, ranks it 5.
        for (int q = previous + 1; q < positions[static_cast<std::size_t>(m - 1)]; ++q)
            index += n_over_k(n - q, k - m);
        previous = positions[static_cast<std::size_t>(m - 1)];
    }
    return index;
}

void Penetrance::add_interaction(int size, const int* loci, double beta) {
    if (size < 1 || size > maxInteraction || loci == nullptr)
        BailOut(Format("Penetrance::add_interaction. An interaction of %i loci is not possible. Bailing out.\n", size));
    // Positions are 1-based; a repeated position sets one flag, so the term lands in the slot of
    // its distinct loci. A second call for the same set overwrites its beta.
    std::vector<int> flags(static_cast<std::size_t>(lociCount), 0);
    for (int i = 0; i < size; ++i) {
        const int position = loci[i];
        if (position < 1 || position > lociCount)
            BailOut(Format("Penetrance::add_interaction. Encountered invalid locus %i in an interaction term. "
                           "Bailing out.\n",
                           position));
        flags[static_cast<std::size_t>(position - 1)] = 1;
    }
    const int slot = get_index(flags.data());
    if (slot < 0 || slot >= termCount)
        BailOut(Format("Penetrance::add_interaction. An interaction of %i loci is not possible. Bailing out.\n", size));
    termLoci[static_cast<std::size_t>(slot)] = flags;
    betas[static_cast<std::size_t>(slot)] = beta;
}

int Penetrance::close_model() {
    // Returns 0 and leaves seedCount unchanged until every locus is added.
    if (lociAdded != lociCount) {
        Warn(Format("Penetrance::close_model. Loci added = %i, total loci = %i. Can not close until all loci are "
                    "added.\n",
                    lociAdded, lociCount));
        return 0;
    }
    // Clamped to [minSeedCount, maxSeedCount]; seedCount is also how many identifiers find_x0
    // reads.
    double n = SampleSize(rarestGenotypeFreq);
    if (n < minSeedCount)
        n = minSeedCount;
    if (n > maxSeedCount)
        n = maxSeedCount;
    seedCount = static_cast<int>(n);
    return seedCount;
}

int Penetrance::top_digit() const {
    // The place value of locus 1's digit: 9 for three loci. With no loci the float pow gives 1/3,
    // which truncates to 0.
    return static_cast<int>(std::pow(3.0f, static_cast<float>(lociCount - 1)));
}

void Penetrance::check_identifier(int g) const {
    // Only the upper end is checked: identifiers must be below 3^lociCount, 27 for three loci;
    // negative ones pass.
    if (g >= 3 * top_digit())
        BailOut(Format("Penetrance::number2genotypes. Invalid genotype identifier of %i. Bailing out.\n", g));
}

void Penetrance::number2genotypes(int g, int* out) {
    for (int i = 0; i < lociCount; ++i)
        out[i] = 0;
    int b = top_digit();
    check_identifier(g);
    if (g < 1)
        return;
    // Base-3 digits, most significant first: for three loci, 14 = 1*9 + 1*3 + 2 gives 1, 1, 2.
    for (int i = 0; g > 0 && b > 0 && i < lociCount; ++i) {
        out[i] = g / b;
        g %= b;
        b /= 3;
    }
}

double Penetrance::get_arg(int g) {
    std::vector<int> genotypes(static_cast<std::size_t>(lociCount), 0);
    std::vector<double> codes(static_cast<std::size_t>(lociCount), 0.0);
    number2genotypes(g, genotypes.data());
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = genotypes[i] == 0 ? 0.0 : genotypes[i] == 1 ? heteroCodes[i] : 1.0;
    double sum = 0.0;
    for (int t = 0; t < termCount; ++t) {
        const double beta = betas[static_cast<std::size_t>(t)];
        if (beta == 0.0)
            continue;
        const std::vector<int>& members = termLoci[static_cast<std::size_t>(t)];
        // Beta 0.8 on loci 1 and 2 with codes 1.0 and 0.5 adds 0.4; any member at digit 0 makes
        // the term add nothing.
        double product = beta;
        for (std::size_t l = 0; l < members.size(); ++l)
            if (members[l] == 1)
                product *= codes[l];
        sum += product;
    }
    return sum;
}

// Before find_x0 succeeds, x0 still holds the constructor's -999.
double Penetrance::fx(int g) { return Logistic(get_arg(g) + x0); }

std::vector<double> Penetrance::argument_table() {
    const int cells = 3 * top_digit();
    // A model without loci has no genotype: the evaluation of the first one
    // ends the run as number2genotypes does.
    if (cells < 1)
        check_identifier(0);
    std::vector<double> table(static_cast<std::size_t>(cells));
    for (int g = 0; g < cells; ++g)
        table[static_cast<std::size_t>(g)] = get_arg(g);
    return table;
}

double Penetrance::find_x0(const int* ids) {
    if (ids == nullptr || seedCount < 1)
        BailOut("Penetrance::find_x0. The genotype sample is empty: there is nothing to fit the baseline to. "
                "Bailing out.\n");
    // The tolerance is relative to the prevalence, giving the acceptance band tested below.
    const double tol = tolerance * prevalence;

    // Every identifier at or below 0 has the linear predictor of genotype 0,
    // so one value per genotype serves the whole sample; the identifiers are
    // checked in sample order, as the linear predictors would be computed.
    const std::vector<double> args = argument_table();
    const std::size_t count = static_cast<std::size_t>(seedCount);
    for (std::size_t i = 0; i < count; ++i)
        check_identifier(ids[i]);

    std::vector<double> penetrance(args.size());
    // Mean penetrance grows with x, so a mean below the band moves x halfway toward hi and one
    // above moves it halfway toward lo; from -3, a low first mean tries 3.5 next.
    double x = -3.0;
    double hi = 10.0;
    double lo = -50.0;
    int iterations = 0;
    bool found = false;
    double lastMean = 0.0, lastTried = x;
    while (!found && iterations < maxIterations) {
        // Per sample member e / (e + 1) with e = exp(x + arg): the value of
        // its genotype, summed in sample order as the literal loop would.
        for (std::size_t g = 0; g < args.size(); ++g)
            penetrance[g] = Logistic(x + args[g]);
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i)
            sum += penetrance[ids[i] < 0 ? 0u : static_cast<std::size_t>(ids[i])];
        const double mean = sum / static_cast<double>(seedCount);
        lastMean = mean;
        lastTried = x;
        if (prevalence - tol <= mean && mean <= prevalence + tol) {
            found = true;
        } else if (mean < prevalence - tol) {
            lo = x;
            x = (x + hi) / 2.0;
        } else {
            hi = x;
            x = (x + lo) / 2.0;
        }
        ++iterations;
    }
    // A baseline that gives no mean penetrance near the prevalence would
    // draw statuses under another model than the one defined: the run ends.
    if (!found)
        BailOut(Format("x0 not converging\nPenetrance::find_x0. After %d iterations no baseline between -50 and 10 "
                       "gives a mean penetrance within %g of the prevalence %g over the genotype sample (the last "
                       "baseline tried, %g, gives %g). Please check the prevalence and the betas of the OSTREL "
                       "model. Bailing out.\n",
                       maxIterations, tol, prevalence, lastTried, lastMean));
    x0 = x;
    return x0;
}

double Penetrance::get_beta(int slot) const {
    // A slot outside the table reads as beta 0.
    return slot >= 0 && slot < termCount ? betas[static_cast<std::size_t>(slot)] : 0.0;
}

std::vector<int> Penetrance::get_term_loci(int slot) const {
    // A slot outside the table gives an empty flag vector.
    return slot >= 0 && slot < termCount ? termLoci[static_cast<std::size_t>(slot)] : std::vector<int>();
}

int Penetrance::init(const char* file) {
    // Refused once a model exists from either start_model or init.
    if (lociCount != 0)
        BailOut("Penetrance::init. This function can only be called once. Bailing out\n");
    RefuseSpecialBetaFile(file ? file : "");
    std::ifstream in(file ? file : "");
    if (!in)
        BailOut(SystemMessage("Error opening beta-file, exiting."));
    std::string line;
    std::getline(in, line);
    // Only the first 100 characters of the first line are read: the loci count, the interaction
    // size, then one risk-allele frequency per locus.
    if (line.size() > firstLineLength)
        line.resize(firstLineLength);
    const std::vector<std::string> fields = Fields(line);
    const std::string invalidLine = Format("Penetrance::init. Invalid first line of the beta-file %s. Bailing out.\n",
                                           file ? file : "");
    int loci = 0;
    int interactions = 0;
    if (fields.size() < 2 || !Utility::ParseInt(fields[0], loci) || !Utility::ParseInt(fields[1], interactions))
        BailOut(invalidLine);
    // The counts size the arrays: they are held to the ranges start_model
    // accepts.
    if (loci < 1 || loci > maxLoci)
        BailOut(Format("Penetrance::init. Invalid number of DX loci (%i). Bailing out.\n", loci));
    if (interactions < 1 || interactions > maxTermSize)
        BailOut(Format("Penetrance::init. Invalid number of interactions (%i). Bailing out.\n", interactions));
    if (fields.size() < 2 + static_cast<std::size_t>(loci))
        BailOut(invalidLine);
    lociCount = loci;
    maxInteraction = interactions;
    alleleFreqs.assign(static_cast<std::size_t>(lociCount), 0.0);
    for (int i = 0; i < lociCount; ++i) {
        double freq = 0.0;
        if (!Utility::ParseDouble(fields[2 + static_cast<std::size_t>(i)], freq))
            BailOut(invalidLine);
        alleleFreqs[static_cast<std::size_t>(i)] = freq;
        // The same homozygote product as add_locus; it must end strictly between 0 and 1, so a
        // frequency of 0 is refused here.
        rarestGenotypeFreq *= freq;
        rarestGenotypeFreq *= freq;
    }
    if (!(rarestGenotypeFreq > 0.0 && rarestGenotypeFreq < 1.0)) {
        std::string message = "Penetrance::init. Problem with minor allele frequecies. Bailing out.\n";
        for (double freq : alleleFreqs)
            message += Format("%7.5f\n", freq);
        BailOut(message);
    }
    // size_arrays zeroes alleleFreqs, so the frequencies just read are kept aside and put back.
    const std::vector<double> freqs = alleleFreqs;
    size_arrays();
    alleleFreqs = freqs;
    read_data(file);
    // Marks every locus as added, as close_model would require.
    lociAdded = lociCount;
    // Unlike close_model, only the upper clamp applies: one locus at 0.9 gives 5 / 0.81, rounded
    // to 6, which may fall below minSeedCount.
    double n = SampleSize(rarestGenotypeFreq);
    if (n > maxSeedCount)
        n = maxSeedCount;
    seedCount = static_cast<int>(n);
    return seedCount;
}

// Reopens the beta file and skips init's line: the next line gives the prevalence, the next
// lociCount lines one heterozygote code each as their first word, and every later nonblank line a
// term such as 1-3 with its beta as the second word.
void Penetrance::read_data(const char* file) {
    const std::string name = file ? file : "";
    RefuseSpecialBetaFile(name);
    std::ifstream in(name);
    if (!in)
        BailOut(SystemMessage("Error opening beta-file, exiting."));
    std::string line;
    auto next = [&]() -> bool {
        if (!std::getline(in, line))
            return false;
        if (line.size() > lineLength)
            line.resize(lineLength);
        return true;
    };
    next();   // the first line: init's

    std::vector<std::string> fields;
    if (!next() || (fields = Fields(line)).empty() || !Utility::ParseDouble(fields[0], prevalence))
        BailOut(Format("Penetrance::read_data. No prevalence on the second line of %s. Bailing out\n", name.c_str()));
    if (heteroCodes.size() != static_cast<std::size_t>(lociCount))
        heteroCodes.assign(static_cast<std::size_t>(lociCount), 0.0);
    for (int i = 0; i < lociCount; ++i) {
        if (!next() || (fields = Fields(line)).empty() ||
            !Utility::ParseDouble(fields[0], heteroCodes[static_cast<std::size_t>(i)]))
            BailOut(Format("Penetrance::read_data. No heterozygote code for locus %i in %s. Bailing out\n", i + 1,
                           name.c_str()));
    }
    // Betas are cleared so only this file's terms count; a later line for the same set of loci
    // replaces an earlier one.
    betas.assign(static_cast<std::size_t>(termCount), 0.0);
    while (next()) {
        fields = Fields(line);
        if (fields.empty())
            continue;
        double beta = 0.0;
        if (fields.size() < 2 || !Utility::ParseDouble(fields[1], beta))
            BailOut(Format("Penetrance::read_data. Invalid term line in control file: %s. Bailing out\n",
                           line.c_str()));
        // A zero beta skips the line before its term is read, so that term word is never checked.
        if (beta == 0.0)
            continue;
        std::vector<int> flags(static_cast<std::size_t>(lociCount), 0);
        int size = 0;
        std::istringstream term(fields[0]);
        std::string piece;
        // A repeated position such as 2-2 sets one flag but counts twice against maxInteraction.
        while (std::getline(term, piece, '-')) {
            int position = 0;
            if (!Utility::ParseInt(piece, position))
                BailOut(Format("Penetrance::read_data. Invalid term line in control file: %s. Bailing out\n",
                               line.c_str()));
            if (position < 1 || position > lociCount)
                BailOut(Format("Penetrance::read_data. Encountered invalid locus %i in control file. Bailing out\n",
                               position));
            flags[static_cast<std::size_t>(position - 1)] = 1;
            ++size;
        }
        // A term larger than the model's interaction size has no slot.
        if (size > maxInteraction)
            BailOut(Format("Penetrance::add_interaction. An interaction of %i loci is not possible. Bailing out.\n",
                           size));
        // Nonempty flags of at most maxInteraction distinct loci always rank below termCount, so
        // the slot is in range.
        const int slot = get_index(flags.data());
        termLoci[static_cast<std::size_t>(slot)] = flags;
        betas[static_cast<std::size_t>(slot)] = beta;
    }
}

} // namespace Ostrel
