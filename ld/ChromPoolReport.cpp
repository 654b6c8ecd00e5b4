// The settings report of the pools, which includes the settings of their LD
// step.

#include "genome/ChromPool.h"

#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"

#include <ostream>

namespace Simulation {

// Before each line, os.width(w) pads only the next item, the label, to w characters, so the labels
// line up in one column. The yes/no values carry their own newline.
std::ostream& ChromPool::GenerateReport(std::ostream& os, unsigned width) {
    const int w = static_cast<int>(width);
    auto yesNo = [](bool b) { return b ? "Yes\n" : "No\n"; };
    os.width(w);
    os << "Close Pools When not in Use: " << yesNo(closePoolBetweenAdvances);
    os.width(w);
    os << "Draw DPrime: " << yesNo(writeDPrimePlots);
    os.width(w);
    os << "Draw RSquared: " << yesNo(writeRSquaredPlots);
    os.width(w);
    os << "Write LD Report (text): " << yesNo(writeLdTextReport);
    os.width(w);
    // This setting and the snps-per-row and font settings are static members of the plotter and
    // image classes, not fields of this pool.
    os << "Max Distance for Pairwise LD: " << Visualization::LdPlotter::maxSnpDistance << "\n";
    os.width(w);
    os << "Num. Blocks Reported per Chromosome: " << numberOfBlocksToReport << "\n";
    os.width(w);
    os << "Perform Sampled LD: " << yesNo(fastLD);
    os.width(w);
    os << "Max. Snps per Row: " << Visualization::ImageParameters::maxSnpsPerRow << "\n";
    os.width(w);
    os << "LD Buffer Size: " << LdSpread << "\n";
    os.width(w);
    os << "Font: " << Visualization::ImageParameters::font << "\n";
    os.width(w);
    os << "CSS Filename: " << cssFilename << "\n";
    return os;
}

} // namespace Simulation
