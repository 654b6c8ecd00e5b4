#ifndef CORVANTA_TESTS_APP_LD_RUN_CONFIG_H
#define CORVANTA_TESTS_APP_LD_RUN_CONFIG_H

// A small run with LD after each drop: two chromosomes built from three
// founders (so that blocks are found at once), drops at generations 3 and 5,
// two locus selections.

namespace TestApp {

inline const char* LdRunConfig() {
    return "SEED 7\n"
           "DEFAULT_BLOCK 5 20 0.0001 0.0005 0.00001 0.00005\n"
           "ADD_CHROMOSOME 10 chrA\n"
           "ADD_CHROMOSOME 8 chrB\n"
           "DEFAULT_ALLELE_FREQ 0.1 0.5\n"
           "INITIAL_POPULATION_ADAM_EVE\n"
           "FOUNDER_COUNT 3\n"
           "FOUNDER_DISTORTION 0.02\n"
           "MIN_POOL_SIZE 300\n"
           "GROWTH_RATE LINEAR 800 0 0\n"
           "FIRST_DROP_POINT 3\n"
           "DROP_FREQUENCY 2\n"
           "DROP_COUNT 2\n"
           "BLOCK_REPORT_SIZE 3\n"
           "FAST_LD_PLOT_SIZE 40\n"
           "WRITE_LD_REPORT On\n"
           "GENERATE_LD_PLOTS On\n"
           "LOCUS_SELECTOR common 0.3 0.1 0.5 4 0 30 Common loci\n"
           "LOCUS_SELECTOR inBlocks 0.2 0.05 0.5 6 2 40 Loci in blocks of chrA\n"
           "ADD_REGION inBlocks RL0-1 RL0-60\n"
           "FONT /usr/share/fonts/truetype/freefont/FreeMonoBold.ttf\n";
}

} // namespace TestApp

#endif
