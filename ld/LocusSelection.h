#ifndef CORVANTA_LD_LOCUSSELECTION_H
#define CORVANTA_LD_LOCUSSELECTION_H

namespace Simulation {
namespace Visualization {

// A named set of criteria for choosing loci from the LD results. For now only
// the setting the configuration sets.
class LocusSelection {
public:
    // Loci reported per chromosome (MAX_LOCI_PER_CHROM_REPORTED).
    static inline unsigned maxReportedEntries = 150;
};

} // namespace Visualization
} // namespace Simulation

#endif
