/*
 * Tests the penetrance-table statistics against hand-worked values and the brute-force reference.
 * Score runs the chain a search uses on one table: genotype frequency list, odds ratio, marginals,
 * variances, then heritability, which also writes the mean, and finally the marginal mean.
 * CalculateMarginals and CalculateHeritability read the tree list, so Score rebuilds it for each
 * table's locus count before any call.
 */
#include "search/TableStatistics.h"

#include "brute_force.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using Talvik::genotype_freq_table;
using Talvik::tree_list;

namespace {

// The statistics of one table, the way a search scores a genome.
struct Scored {
    // Three per locus, locus by locus.
    std::vector<double> marginals;
    double mean = 0.0;
    double herit = 0.0;
    double tableVar = 0.0;
    double margVar = 0.0;
    double odds = 0.0;
    double marginalMean = 0.0;
};

class Statistics : public testing::Test {
protected:
    void TearDown() override { Release(); }

    void Release() {
        for (Talvik::node_tree& t : trees)
            Talvik::clear_tree(t);
        trees.clear();
    }

    // Marginals start at -1 so any one the tree walk leaves unwritten shows up as a mismatch;
    // heritability walks from the first tree and writes the mean through its last argument.
    Scored Score(const std::vector<double>& table, const genotype_freq_table& freqs) {
        const int n = static_cast<int>(freqs.size());
        Release();
        Talvik::construct_trees(trees, static_cast<unsigned>(n));
        std::vector<double> genoFreqs(table.size());
        Talvik::set_genotype_freqs(n, 3, freqs, genoFreqs.data());
        Scored s;
        s.marginals.assign(3 * freqs.size(), -1.0);
        const int cells = static_cast<int>(table.size());
        s.odds = Talvik::calculate_odds_ratio(table.data(), genoFreqs.data(), cells);
        Talvik::CalculateMarginals(table.data(), s.marginals.data(), freqs, trees);
        s.margVar = Talvik::CalculateVariance(s.marginals.data(), 3 * n);
        s.tableVar = Talvik::CalculateVariance(table.data(), cells);
        s.herit = Talvik::CalculateHeritability(trees.front(), s.marginals.data(), n, 3, freqs, table.data(),
                                                &s.mean);
        s.marginalMean = Talvik::calculate_marginal_mean(freqs, s.marginals.data(), n, 3);
        return s;
    }

    tree_list trees;
};

TEST_F(Statistics, GenotypeFrequencyListInCellOrder) {
    const genotype_freq_table half = {{0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}};
    std::vector<double> out(9, -1.0);
    // Each cell is the product of its loci's frequencies, 0.25 * 0.25 = 0.0625 at a double
    // homozygote; the output pointer is returned.
    EXPECT_EQ(Talvik::set_genotype_freqs(2, 3, half, out.data()), out.data());
    EXPECT_EQ(out, (std::vector<double>{0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625}));

    // Different loci: the last one runs fastest.
    const genotype_freq_table mixed = {{0.1, 0.2, 0.7}, {0.3, 0.3, 0.4}, {0.5, 0.25, 0.25}};
    std::vector<double> list(27);
    Talvik::set_genotype_freqs(3, 3, mixed, list.data());
    for (std::size_t c = 0; c < 27; ++c) {
        const std::vector<unsigned> g = BruteForce::Codes(c, 3);
        EXPECT_DOUBLE_EQ(list[c], mixed[0][g[0]] * mixed[1][g[1]] * mixed[2][g[2]]) << c;
    }
}

TEST_F(Statistics, VarianceAndIndexSums) {
    const double three[] = {0.1, 0.2, 0.3};
    // Mean 0.2 and squared deviations summing to 0.02 give 0.01 only when divided by count minus
    // one.
    EXPECT_NEAR(Talvik::CalculateVariance(three, 3), 0.01, 1e-15);
    const double same[] = {0.5, 0.5, 0.5};
    EXPECT_EQ(Talvik::CalculateVariance(same, 3), 0.0);

    const unsigned codes[] = {2, 1, 0};
    const unsigned mult[] = {9, 3, 1};
    // Codes times multipliers are summed up to the given last index: 2 * 9 + 1 * 3 = 21; last
    // index 0 gives 18, and -1 gives an empty sum.
    EXPECT_EQ(Talvik::get_index_value(codes, mult, 2), 21u);
    EXPECT_EQ(Talvik::get_index_value(codes, mult, 0), 18u);
    EXPECT_EQ(Talvik::get_index_value(codes, mult, -1), 0u);
}

TEST_F(Statistics, TwoLociRiskOnlyAtTheDoubleHomozygote) {
    const genotype_freq_table freqs = {{0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}};
    std::vector<double> table(9, 0.0);
    // Cell 8 has both loci at code 2.
    table[8] = 1.0;
    const Scored s = Score(table, freqs);
    // Locus 0 at code 2 carries risk only when locus 1 is also at code 2, so 1 * 0.25; every other
    // marginal is zero.
    EXPECT_EQ(s.marginals, (std::vector<double>{0, 0, 0.25, 0, 0, 0.25}));
    EXPECT_DOUBLE_EQ(s.mean, 0.0625);
    EXPECT_DOUBLE_EQ(s.marginalMean, 0.0625);
    EXPECT_DOUBLE_EQ(s.herit, 1.0);
    // Its high-risk cell has no controls.
    EXPECT_EQ(s.odds, 100000.0);
}

TEST_F(Statistics, OneLocusModel) {
    const genotype_freq_table freqs = {{0.25, 0.5, 0.25}};
    const std::vector<double> table = {0.1, 0.2, 0.5};
    // Only code 2 has a larger case share than control share, so OR = (0.5 / 0.5) / ((1/6) /
    // (5/6)) = 5.
    const Scored s = Score(table, freqs);
    // Case shares 0.1, 0.4, 0.5 against control shares 0.3, 0.533, 0.167.
    EXPECT_NEAR(s.odds, 5.0, 1e-12);
    // A single locus's marginal penetrances are its cells.
    EXPECT_EQ(s.marginals, table);
    EXPECT_NEAR(s.mean, 0.25, 1e-15);
    EXPECT_NEAR(s.margVar, Talvik::CalculateVariance(table.data(), 3), 1e-15);
    // V = 0.25 * 0.15^2 + 0.5 * 0.05^2 + 0.25 * 0.25^2 = 0.0225; K (1 - K) = 0.1875.
    EXPECT_NEAR(s.herit, 0.12, 1e-12);
}

TEST_F(Statistics, OddsRatioEdges) {
    const double freqs[] = {0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625};
    // Every cell as likely among cases as among controls: no high-risk cell.
    const std::vector<double> flat(9, 0.5);
    // The odds function returns 100000 whenever no cell qualifies as high-risk.
    EXPECT_EQ(Talvik::calculate_odds_ratio(flat.data(), freqs, 9), 100000.0);
    // No cases at all: the case shares are not numbers and count as cases.
    const std::vector<double> none(9, 0.0);
    EXPECT_EQ(Talvik::calculate_odds_ratio(none.data(), freqs, 9), 100000.0);
    // A zero cell count gives the same value.
    EXPECT_EQ(Talvik::calculate_odds_ratio(flat.data(), freqs, 0), 100000.0);
}

TEST_F(Statistics, MeanOrOneGivesNoFiniteHeritability) {
    // Frequencies that add up to 1 exactly, so that K is exactly 0 or 1.
    const genotype_freq_table freqs = {{0.25, 0.5, 0.25}, {0.5, 0.25, 0.25}};
    // Both values make K (1 - K) zero, so heritability is expected to be non-finite while the mean
    // stays exact.
    for (double value : {0.0, 1.0}) {
        const Scored s = Score(std::vector<double>(9, value), freqs);
        EXPECT_FALSE(std::isfinite(s.herit)) << value;
        EXPECT_NEAR(s.mean, value, 1e-12);
    }
}

// The tree walks against a direct sum over every genotype combination.
TEST_F(Statistics, TreeWalksMatchADirectSum) {
    // A fixed seed; 25 random models for each size from one to four loci.
    std::mt19937 rng(20240611);
    for (std::size_t n = 1; n <= 4; ++n) {
        for (int round = 0; round < 25; ++round) {
            const BruteForce::Model m = BruteForce::RandomModel(n, rng);
            const Scored s = Score(m.table, m.freqs);
            const BruteForce::Stats b = BruteForce::Compute(m.table, m.freqs);
            ASSERT_EQ(s.marginals.size(), b.marginals.size());
            for (std::size_t i = 0; i < b.marginals.size(); ++i)
                EXPECT_NEAR(s.marginals[i], b.marginals[i], 1e-12) << "n " << n << " marginal " << i;
            EXPECT_NEAR(s.mean, b.mean, 1e-12) << n;
            // The mean rebuilt from the marginals must equal the table's own mean.
            EXPECT_NEAR(s.marginalMean, b.mean, 1e-12) << n;
            EXPECT_NEAR(s.herit, b.herit, 1e-9 * std::fabs(b.herit)) << n;
            EXPECT_NEAR(s.tableVar, b.tableVar, 1e-12) << n;
            EXPECT_NEAR(s.margVar, b.margVar, 1e-12) << n;
            EXPECT_NEAR(s.odds, b.odds, 1e-9 * b.odds) << n;
        }
    }
}

} // namespace
