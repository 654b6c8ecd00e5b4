/*
 * Computes D', LOD and r² for one pair of loci from its haplotype frequency table, all in single
 * precision. PairStatistics first checks the marginals with CheckMarginals and aborts the run with
 * MarginalFailureMessage when a haplotype sum misses its allele frequency. It then derives D,
 * normalises it by Dmax and scores the table's counts against the frequencies expected with no
 * linkage. HighDPrimeLine only reports a D' above 1.01; that value is still returned.
 */
#include "ld/LdStatistics.h"

#include "foundation/Fatal.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Simulation {
namespace Visualization {

const float inverseLn10 = static_cast<float>(1.0 / std::log(10.0));

namespace {

// An absolute tolerance: for p = 0.3 any sum from 0.2999 to 0.3001 passes.
const double marginalTolerance = 0.0001;

// A NaN sum fails both comparisons, so it never counts as a miss.
bool Misses(double sum, float p) {
    const double target = p;
    return target - marginalTolerance > sum || sum > target + marginalTolerance;
}

} // namespace

// Only the first failing marginal is returned: A is PAB + PAb against locus A's Freq1, then B,
// then a, then b.
MarginalFailure CheckMarginals(const Locus& locusA, const Locus& locusB, const Probabilities& p) {
    const double PAB = p.PAB(), PAb = p.PAb(), PaB = p.PaB(), Pab = p.Pab();
    if (Misses(PAB + PAb, locusA.Freq1()))
        return MarginalFailure::A;
    if (Misses(PAB + PaB, locusB.Freq1()))
        return MarginalFailure::B;
    if (Misses(PaB + Pab, locusA.Freq2()))
        return MarginalFailure::a;
    if (Misses(PAb + Pab, locusB.Freq2()))
        return MarginalFailure::b;
    return MarginalFailure::None;
}

// Fixed four decimals. The failing equation comes first, then all four allele frequencies, both
// loci's marker info and the table's own report.
std::string MarginalFailureMessage(MarginalFailure failure, const Locus& locusA, const Locus& locusB, unsigned i,
                                   unsigned j, const Probabilities& p) {
    const float pA = locusA.Freq1(), pa = locusA.Freq2(), pB = locusB.Freq1(), pb = locusB.Freq2();
    std::ostringstream text;
    text << std::fixed << std::setprecision(4);
    text << "Marginals aren't adding up for " << locusA.GetID() << "x" << locusB.GetID() << " " << i << "x" << j
         << ":\n";
    switch (failure) {
    case MarginalFailure::A:
        text << "P(A): " << pA << " != P(AB) " << p.PAB() << " + P(Ab) " << p.PAb();
        break;
    case MarginalFailure::B:
        text << "P(B): " << pB << " != P(aB) " << p.PaB() << " + P(AB) " << p.PAB();
        break;
    case MarginalFailure::a:
        text << "P(a): " << pa << " != P(aB) " << p.PaB() << " + P(ab) " << p.Pab();
        break;
    case MarginalFailure::b:
        text << "P(b): " << pb << " != P(Ab) " << p.PAb() << " + P(ab) " << p.Pab();
        break;
    case MarginalFailure::None:
        break;
    }
    text << "\n";
    text << "\nP(A): " << pA << " P(a): " << pa << ", P(B) " << pB << " P(b) " << pb << "\n";
    locusA.WriteMarkerInfo(text, 0);
    locusB.WriteMarkerInfo(text, 0);
    p.Report(text);
    return text.str();
}

// Tab-separated: the labels and D' to four decimals, then the four allele and four haplotype
// frequencies to three decimals, then the table's counts.
std::string HighDPrimeLine(const Locus& locusA, const Locus& locusB, float dPrime, const Probabilities& p) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(4);
    text << "\t" << locusA.GetLabel() << "\t" << locusB.GetLabel() << "\t" << dPrime;
    text << std::setprecision(3);
    for (float value : {locusA.Freq1(), locusA.Freq2(), locusB.Freq1(), locusB.Freq2(), p.PAB(), p.PAb(), p.PaB(),
                        p.Pab()})
        text << "\t" << value;
    for (unsigned c : p.count)
        text << "\t" << c;
    text << "\n";
    return text.str();
}

LdValues PairStatistics(const Locus& locusA, const Locus& locusB, unsigned i, unsigned j, const Probabilities& p) {
    const MarginalFailure failure = CheckMarginals(locusA, locusB, p);
    if (failure != MarginalFailure::None)
        Utility::Abort(MarginalFailureMessage(failure, locusA, locusB, i, j, p));

    const float pA = locusA.Freq1(), pa = locusA.Freq2(), pB = locusB.Freq1(), pb = locusB.Freq2();
    const float PAB = p.PAB(), PAb = p.PAb(), PaB = p.PaB(), Pab = p.Pab();

    LdValues values;
    // With pA = 0.6 and pB = 0.5, a positive D takes Dmax = min(0.6 × 0.5, 0.4 × 0.5) = 0.2, so D
    // = 0.1 gives D' = 0.5.
    const float D = PAB * Pab - PAb * PaB;
    float dMax;
    if (D > 0.0f)
        dMax = static_cast<float>(std::min(static_cast<double>(pA * pb), static_cast<double>(pa * pB)));
    else
        dMax = static_cast<float>(std::min(static_cast<double>(pA * pB), static_cast<double>(pa * pb)));
    // Dmax is 0 when either locus has a zero allele frequency; D' is then 0 rather than a division
    // by zero.
    values.dPrime = dMax == 0.0f ? 0.0f : std::fabs(D) / dMax;
    if (values.dPrime > 1.01f)
        std::cout << HighDPrimeLine(locusA, locusB, values.dPrime, p);

    const float observed[4] = {PAB, PAb, PaB, Pab};
    const float expected[4] = {pA * pB, pA * pb, pa * pB, pa * pb};
    // Haplotypes with a zero count are left out, so a zero observed frequency never reaches the
    // log. Only a positive sum is scaled to base 10.
    float lod = 0.0f;
    for (int k = 0; k < 4; ++k)
        if (p.count[k] != 0)
            lod += static_cast<float>(p.count[k]) * std::log(observed[k] / expected[k]);
    if (lod > 0.0f)
        lod *= inverseLn10;
    values.lod = lod;

    // For the numbers above, 0.01 / (0.4 × 0.6 × 0.5 × 0.5) ≈ 0.167.
    values.rSquared = D * D / (((pa * pA) * pB) * pb);
    return values;
}

} // namespace Visualization
} // namespace Simulation
