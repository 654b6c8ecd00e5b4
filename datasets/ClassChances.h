#ifndef CORVANTA_DATASETS_CLASSCHANCES_H
#define CORVANTA_DATASETS_CLASSCHANCES_H

#include <cstdint>
#include <string>

namespace Simulation {

class PoolManager;

namespace StatusModel {
class PenetranceModel;
}

// What the disease model and the pools make possible for the individuals the
// samples draw: the chance of each status (class) 0 to 3, worked out once,
// before the first dataset, from the model's chances per genotype cell and
// the genotypes the pools give. Nothing here draws a random number.
//
// The samples read them to refuse, before drawing, a quota that can never be
// filled, or whose drawing would almost surely reach its bound first.
struct ClassChances {
    // False when the model cannot tell the chance of one of its cells: then
    // nothing can be refused, and the bounds of the drawing stay the only
    // check.
    bool known = false;
    // An individual drawn from the pools (a random pair of chromosomes of
    // every pool): its chance of each status, weighted by the frequencies of
    // the model-locus genotypes of such pairs. When the pools hold too many
    // different model-locus haplotypes to weigh every pair (drawnExact
    // false), the largest chance of any cell the pools can give stands in
    // for it (an upper bound).
    double drawn[4] = {0.0, 0.0, 0.0, 0.0};
    bool drawnExact = false;
    // A child bred from two founders: its genotype at each model locus may
    // combine any alleles the pools hold there. The largest chance of each
    // status over all such cells; of each of statuses 0 to 2 among the
    // children that are kept when status 3 is set aside (as the continuous
    // pedigree build does); and the smallest chance of status 3.
    double bredMost[4] = {0.0, 0.0, 0.0, 0.0};
    double bredPlacedMost[3] = {0.0, 0.0, 0.0};
    double bredLeastOutOfRange = 0.0;
    // The grand distribution's chances (continuous models only), which
    // phenocopies of continuous samples are drawn from.
    bool hasPopulation = false;
    double population[4] = {0.0, 0.0, 0.0, 0.0};

    // Works them out for the model's loci in the pools as they are prepared
    // for sampling (their draw sizes and model-locus alleles).
    static ClassChances Of(PoolManager& pools, StatusModel::PenetranceModel& model);

    // A quota whose chance of being filled within its drawing bound lies
    // below 1 in hopelessOneIn is refused before drawing.
    static constexpr unsigned long hopelessOneIn = 1000;
    static constexpr double hopeless = 1.0 / hopelessOneIn;

    // The natural logarithm of an upper bound of the chance that drawing
    // independent candidates, each of the wanted class with chance `chance`,
    // fills a quota of `quota`, when drawing gives up after `bound`
    // candidates in a row without a keep and at most `otherKeeps` keeps of
    // other classes can come in between: every run between two keeps of the
    // class must be cut below `bound` by keeps of other classes, so at least
    // `quota` of `quota` + `otherKeeps` blocks of `bound` candidates would
    // have to hold one of the class (Chernoff's bound for that binomial
    // tail). 0 (a chance of 1) when nothing can be said; minus infinity for
    // a chance of 0.
    static double LogFillChance(std::uint64_t quota, std::uint64_t otherKeeps, double chance, unsigned long bound);
    // The natural logarithm of C(n, k) * chance^k: an upper bound of the
    // chance that at least k of n children are of a class that each child,
    // whatever its parents, has at most `chance` of being (union over the
    // sets of k children). Minus infinity for a chance of 0 with k > 0.
    static double LogAtLeast(std::uint64_t n, std::uint64_t k, double chance);
    // The chance that a draw repeated up to `tries` times, missing each time
    // with the chance `miss`, hits once.
    static double HitWithin(double miss, unsigned long tries);
    // The refusal of phenocopy error, for the sample named by `who`, when the
    // grand distribution's outcomes lie outside the model's accepted range
    // with the chance `outside`.
    static std::string NoPhenocopyMessage(const std::string& who, double outside);
    // The natural logarithm of an upper bound of the chance that every one
    // of `families` families is found within `attempts` attempts each, when
    // an attempt succeeds with a chance of at most exp(logAttempt).
    static double LogFamiliesFound(std::uint64_t families, unsigned long attempts, double logAttempt);
};

} // namespace Simulation

#endif
