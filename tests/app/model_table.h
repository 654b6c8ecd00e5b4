#ifndef CORVANTA_TESTS_APP_MODEL_TABLE_H
#define CORVANTA_TESTS_APP_MODEL_TABLE_H

// A one-locus penetrance table (risk allele frequency 0.3) for the program
// runs that draw datasets.
inline const char* const kModel = "FREQ_THRESHOLD 0.05\n"
                                  "FREQ A 0.7\n"
                                  "FREQ a 0.3\n"
                                  "AA 0.05\n"
                                  "Aa 0.1\n"
                                  "aa 0.3\n";

#endif
