#ifndef CORVANTA_LD_IMAGEPARAMETERS_H
#define CORVANTA_LD_IMAGEPARAMETERS_H

#include <string>

namespace Simulation {
namespace Visualization {

// Layout settings of the LD images.
class ImageParameters {
public:
    // Loci per row of an LD image (MAX_SNPS_PER_ROW).
    static inline unsigned maxSnpsPerRow = 3500;
    // TrueType font of every label drawn into the plots and charts (FONT).
    static inline std::string font = "FreeMonoBold.ttf";
};

} // namespace Visualization
} // namespace Simulation

#endif
