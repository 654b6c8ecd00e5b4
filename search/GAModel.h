#ifndef CORVANTA_SEARCH_GAMODEL_H
#define CORVANTA_SEARCH_GAMODEL_H

namespace Simulation {
namespace StatusModel {

// The status model whose penetrance table a genetic-algorithm search finds.
// For now only its settings, which the configuration sets.
class GAModel {
public:
    // Run the search (GENERATE_MODELS).
    static inline bool doRunGA = true;
    // Search runs per model (GA_ITERATIONS).
    static inline unsigned tries = 5;
    // Fitness a table must reach (GA_FITNESS_THRESHOLD).
    static inline float fitnessThreshold = 0.95f;
    // Seed of the search's own generator (SEED and -s).
    static inline unsigned seed = 1347;
};

} // namespace StatusModel
} // namespace Simulation

#endif
