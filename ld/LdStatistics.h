#ifndef CORVANTA_LD_LDSTATISTICS_H
#define CORVANTA_LD_LDSTATISTICS_H

#include "genome/Locus.h"
#include "ld/Probabilities.h"

#include <string>

namespace Simulation {
namespace Visualization {

// D', LOD and r² of one pair.
struct LdValues {
    float dPrime;
    float lod;
    float rSquared;
};

// 1 / ln 10 in single precision: turns a natural-log LOD into base 10.
extern const float inverseLn10;

// Which allele frequency the haplotype frequencies of a pair fail to add up
// to (checked in this order), or none.
enum class MarginalFailure { None, A, B, a, b };

MarginalFailure CheckMarginals(const Locus& locusA, const Locus& locusB, const Probabilities& p);

// The statistics of the pair (row locus a, partner locus b) from its
// haplotype table, in single precision. Haplotype frequencies that do not add
// up to the allele frequencies end the run with a diagnostic; a D' above 1.01
// prints a diagnostic line and is kept. i and j are the loci's indices, for
// the messages.
LdValues PairStatistics(const Locus& locusA, const Locus& locusB, unsigned i, unsigned j, const Probabilities& p);

// The diagnostic of a failed marginal check.
std::string MarginalFailureMessage(MarginalFailure failure, const Locus& locusA, const Locus& locusB, unsigned i,
                                   unsigned j, const Probabilities& p);
// The diagnostic line of a D' above 1.01.
std::string HighDPrimeLine(const Locus& locusA, const Locus& locusB, float dPrime, const Probabilities& p);

} // namespace Visualization
} // namespace Simulation

#endif
