#ifndef CORVANTA_LD_PROBABILITIES_H
#define CORVANTA_LD_PROBABILITIES_H

#include <iosfwd>

namespace Simulation {

// The two-locus haplotype table of one pair: row locus i (alleles A = 1,
// a = 2) against partner locus j (alleles B = 1, b = 2).
struct Probabilities {
    enum { AB = 0, Ab = 1, aB = 2, ab = 3 };

    // Chromosomes carrying AB, Ab, aB and ab.
    unsigned count[4] = {0, 0, 0, 0};
    float total = 0.0f;
    // count / total in reverse order: P(ab), P(aB), P(Ab), P(AB).
    float freq[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    unsigned locusI = 0;
    unsigned locusJ = 0;

    float PAB() const { return freq[3]; }
    float PAb() const { return freq[2]; }
    float PaB() const { return freq[1]; }
    float Pab() const { return freq[0]; }

    // total and the frequencies from the four counts.
    void SetFrequencies();

    // Diagnostic print. The frequencies are written with precision 2 in the
    // stream's notation; the stream's own format is left as it was.
    void Report(std::ostream& os) const;
};

} // namespace Simulation

#endif
