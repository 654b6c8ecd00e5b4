#ifndef CORVANTA_LD_LDPLOTTER_H
#define CORVANTA_LD_LDPLOTTER_H

namespace Simulation {
namespace Visualization {

// LD calculation over one pool's chromosomes.
class LdPlotter {
public:
    // Two loci form a pair only while the later one lies less than this many
    // base pairs after the earlier one (MAX_SNP_DISTANCE).
    static inline unsigned maxSnpDistance = 500000;
};

} // namespace Visualization
} // namespace Simulation

#endif
