#ifndef CORVANTA_TESTS_SEARCH_BRUTE_FORCE_H
#define CORVANTA_TESTS_SEARCH_BRUTE_FORCE_H

// Table statistics summed directly over every genotype combination, to check
// the tree walks against, and random models to feed both.

#include "search/TableStatistics.h"

#include <random>
#include <vector>

namespace BruteForce {

inline std::size_t Cells(std::size_t n) {
    std::size_t c = 1;
    for (std::size_t i = 0; i < n; ++i)
        c *= 3;
    return c;
}

// The genotype code of each locus in a cell, locus 0 the most significant.
inline std::vector<unsigned> Codes(std::size_t cell, std::size_t n) {
    std::vector<unsigned> codes(n);
    for (std::size_t i = n; i-- > 0;) {
        codes[i] = static_cast<unsigned>(cell % 3);
        cell /= 3;
    }
    return codes;
}

// Genotype frequencies of a locus from its allele frequencies, as the search
// makes them (single precision products).
inline std::vector<double> LocusFreqs(float f1, float f2) {
    return {static_cast<double>(f1 * f1), static_cast<double>(2.0f * f1 * f2), static_cast<double>(f2 * f2)};
}

struct Stats {
    std::vector<double> marginals;
    double mean = 0.0;
    double herit = 0.0;
    double tableVar = 0.0;
    double margVar = 0.0;
    double odds = 0.0;
};

inline double Variance(const std::vector<double>& v) {
    double sum = 0.0, squares = 0.0;
    for (double x : v) {
        sum += x;
        squares += x * x;
    }
    const double n = static_cast<double>(v.size());
    return (squares - sum * sum / n) / (n - 1.0);
}

inline Stats Compute(const std::vector<double>& table, const Talvik::genotype_freq_table& freqs) {
    const std::size_t n = freqs.size();
    Stats s;
    s.marginals.assign(3 * n, 0.0);
    std::vector<double> p(table.size());
    for (std::size_t c = 0; c < table.size(); ++c) {
        const std::vector<unsigned> codes = Codes(c, n);
        p[c] = 1.0;
        for (std::size_t i = 0; i < n; ++i)
            p[c] *= freqs[i][codes[i]];
        for (std::size_t i = 0; i < n; ++i) {
            double others = 1.0;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i)
                    others *= freqs[j][codes[j]];
            s.marginals[3 * i + codes[i]] += table[c] * others;
        }
        s.mean += p[c] * table[c];
    }
    double v = 0.0;
    for (std::size_t c = 0; c < table.size(); ++c)
        v += p[c] * (table[c] - s.mean) * (table[c] - s.mean);
    s.herit = v / (s.mean * (1.0 - s.mean));
    s.tableVar = Variance(table);
    s.margVar = Variance(s.marginals);

    // Odds ratio: the cells whose odds t / (1 - t) exceed the odds of the
    // whole population's cases to controls, against the rest.
    double cases = 0.0, controls = 0.0;
    for (std::size_t c = 0; c < table.size(); ++c) {
        cases += p[c] * table[c];
        controls += p[c] * (1.0 - table[c]);
    }
    double hiCase = 0.0, hiCtrl = 0.0, loCase = 0.0, loCtrl = 0.0;
    for (std::size_t c = 0; c < table.size(); ++c) {
        const bool high = table[c] * controls > (1.0 - table[c]) * cases;
        (high ? hiCase : loCase) += p[c] * table[c];
        (high ? hiCtrl : loCtrl) += p[c] * (1.0 - table[c]);
    }
    s.odds = (hiCtrl == 0.0 || loCase == 0.0) ? 100000.0 : (hiCase / loCase) * (loCtrl / hiCtrl);
    return s;
}

// A random model of n loci: allele frequencies and a table on the search's
// grid of 0.001.
struct Model {
    Talvik::genotype_freq_table freqs;
    std::vector<double> table;
};

inline Model RandomModel(std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> allele(0.05f, 0.95f);
    std::uniform_int_distribution<int> step(0, 1000);
    Model m;
    for (std::size_t i = 0; i < n; ++i) {
        const float f1 = allele(rng);
        m.freqs.push_back(LocusFreqs(f1, 1.0f - f1));
    }
    m.table.resize(Cells(n));
    for (double& t : m.table)
        t = step(rng) * 0.001;
    return m;
}

} // namespace BruteForce

#endif
