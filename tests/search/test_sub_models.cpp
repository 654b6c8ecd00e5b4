/*
 * Tests the sub-model search against brute-force reductions. Each test builds a random or
 * hand-made penetrance table, runs the library's collapse or sub-model check, and compares the
 * result with Reduce, which sums loci out directly. The fixture owns a full tree list and a
 * sub-tree table. Build must run for the model's locus count before checkSubModels. Release frees
 * both containers before each rebuild and at teardown. Results come back in a result_map keyed by
 * the dotted locus lists that Key produces.
 */
#include "search/SubModels.h"

#include "brute_force.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using Talvik::genotype_freq_table;
using Talvik::result_map;

namespace {

// The table of the loci in `keep` (numbers into the full model), every
// other locus summed out with its genotype frequencies.
std::vector<double> Reduce(const std::vector<double>& table, const genotype_freq_table& freqs,
                           const std::vector<int>& keep) {
    // n is the full model's locus count; each cell number c of table is split into per-locus codes
    // by BruteForce::Codes.
    const std::size_t n = freqs.size();
    std::vector<double> out(BruteForce::Cells(keep.size()), 0.0);
    for (std::size_t c = 0; c < table.size(); ++c) {
        const std::vector<unsigned> codes = BruteForce::Codes(c, n);
        std::size_t cell = 0;
        double weight = 1.0;
        // The cell is built base 3 in keep's order, so the first kept locus is the high digit:
        // keep {0, 2} with codes {2, 1, 0} gives 2 * 3 + 0 = 6.
        for (int k : keep)
            cell = cell * 3 + codes[static_cast<std::size_t>(k)];
        // Weight is the product of the dropped loci's frequencies at their codes; kept loci add no
        // factor, so each out cell is its kept genotype's penetrance averaged over all the others.
        for (std::size_t j = 0; j < n; ++j)
            if (std::find(keep.begin(), keep.end(), static_cast<int>(j)) == keep.end())
                weight *= freqs[j][codes[j]];
        out[cell] += table[c] * weight;
    }
    return out;
}

// Joins the numbers, each followed by a dot, so {0, 2} gives "0.2."; the tests expect the
// result_map keys in exactly this form.
std::string Key(const std::vector<int>& loci) {
    std::string key;
    for (int l : loci)
        key += std::to_string(l) + ".";
    return key;
}

// Lists 0 to n - 1, used as the full model's locus list.
std::vector<int> Iota(int n) {
    std::vector<int> list(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        list[static_cast<std::size_t>(i)] = i;
    return list;
}

class SubModels : public testing::Test {
protected:
    void TearDown() override { Release(); }

    // Release runs first so one test can rebuild for another locus count, as Check does in loops;
    // createTrees is given full, so construct_trees must fill it first.
    void Build(int n) {
        Release();
        Talvik::construct_trees(full, static_cast<unsigned>(n));
        Talvik::createTrees(table, n, full);
    }
    // The sub-tree table is released before the full trees are cleared; TearDown calls this even
    // when nothing was built, so it also runs on empty containers.
    void Release() {
        Talvik::release_sub_trees(table);
        for (Talvik::node_tree& t : full)
            Talvik::clear_tree(t);
        full.clear();
    }
    // Builds trees for the model's locus count and checks every sub-model of loci 0 to n - 1 into
    // a fresh, empty map.
    result_map Check(const BruteForce::Model& m) {
        const int n = static_cast<int>(m.freqs.size());
        Build(n);
        result_map results;
        Talvik::checkSubModels(m.table.data(), n, Iota(n), results, m.freqs, table);
        return results;
    }

    Talvik::tree_list full;
    Talvik::sub_tree_table table;
    // A fixed seed makes the random models the same on every run.
    std::mt19937 rng{1729};
};

TEST_F(SubModels, CollapseAveragesOneLocusOut) {
    // Two loci, the second averaged out over 0.25, 0.5, 0.25.
    const genotype_freq_table half = {{0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}};
    // The first locus is the high digit, so t[3 * g + h] is locus 0 at g and locus 1 at h; g = 0
    // should give 0.25 * 0.1 + 0.5 * 0.2 + 0.25 * 0.3 = 0.2.
    const std::vector<double> t = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    const std::vector<double> collapsed = Talvik::collapsePenTable(t.data(), half, {0, 1}, 1);
    ASSERT_EQ(collapsed.size(), 3u);
    for (std::size_t g = 0; g < 3; ++g)
        EXPECT_NEAR(collapsed[g], 0.25 * t[3 * g] + 0.5 * t[3 * g + 1] + 0.25 * t[3 * g + 2], 1e-15) << g;

    // Every position of a four-locus table.
    const BruteForce::Model m = BruteForce::RandomModel(4, rng);
    // Each position in turn is collapsed and compared with Reduce over the loci that remain.
    for (int skip = 0; skip < 4; ++skip) {
        std::vector<int> keep = Iota(4);
        keep.erase(keep.begin() + skip);
        const std::vector<double> got = Talvik::collapsePenTable(m.table.data(), m.freqs, Iota(4), skip);
        const std::vector<double> want = Reduce(m.table, m.freqs, keep);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t c = 0; c < want.size(); ++c)
            EXPECT_NEAR(got[c], want[c], 1e-12) << "skip " << skip << " cell " << c;
    }

    // The listed numbers name the frequencies: a table of loci 3, 1 and 4
    // of a larger model averages position 1 out with locus 1's.
    const BruteForce::Model big = BruteForce::RandomModel(5, rng);
    // The first 27 cells of the five-locus table serve as a three-locus table; only their values
    // are used.
    const std::vector<double> three(big.table.begin(), big.table.begin() + 27);
    // Position 1 holds locus 1, so its weights come from big.freqs[1]; in the expected sum, g is
    // the middle digit of 9 * a + 3 * g + b.
    const std::vector<double> got = Talvik::collapsePenTable(three.data(), big.freqs, {3, 1, 4}, 1);
    ASSERT_EQ(got.size(), 9u);
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b) {
            double want = 0.0;
            for (std::size_t g = 0; g < 3; ++g)
                want += big.freqs[1][g] * three[9 * a + 3 * g + b];
            EXPECT_NEAR(got[3 * a + b], want, 1e-15);
        }
}

TEST_F(SubModels, EverySubsetOfTwoToNMinusOneLociOnce) {
    for (int n = 3; n <= 5; ++n) {
        const result_map results = Check(BruteForce::RandomModel(static_cast<std::size_t>(n), rng));
        std::set<std::string> want;
        // Bit i of mask picks locus i, so each subset comes out with its loci ascending, as Key
        // needs.
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            std::vector<int> loci;
            for (int i = 0; i < n; ++i)
                if (mask & (1u << i))
                    loci.push_back(i);
            // Sizes 2 to n - 1 leave out singletons and the full set: n = 4 gives 6 pairs plus 4
            // triples, the ten keys of the next test.
            if (loci.size() >= 2 && loci.size() <= static_cast<std::size_t>(n - 1))
                want.insert(Key(loci));
        }
        std::set<std::string> got;
        for (const auto& entry : results) {
            got.insert(entry.first);
            // Each entry's key must match its own locus list, and it must hold three marginals per
            // locus.
            EXPECT_EQ(Key(entry.second.loci), entry.first);
            EXPECT_EQ(entry.second.marginals.size(), 3 * entry.second.loci.size());
        }
        EXPECT_EQ(got, want) << n << " loci";
    }
}

TEST_F(SubModels, FourLociGiveTenKeysInTextOrder) {
    const result_map results = Check(BruteForce::RandomModel(4, rng));
    std::vector<std::string> keys;
    for (const auto& entry : results)
        keys.push_back(entry.first);
    // The map is expected to iterate in string order of its keys, so a key comes right before its
    // extensions: "0.1." precedes "0.1.2.".
    EXPECT_EQ(keys, (std::vector<std::string>{"0.1.", "0.1.2.", "0.1.3.", "0.2.", "0.2.3.", "0.3.", "1.2.", "1.2.3.",
                                              "1.3.", "2.3."}));
}

// Each entry against the direct statistics of the table with every other
// locus averaged out, under its own loci's frequencies.
TEST_F(SubModels, EntriesHoldTheStatisticsOfTheReducedTables) {
    for (std::size_t n : {3u, 4u, 5u}) {
        const BruteForce::Model m = BruteForce::RandomModel(n, rng);
        const result_map results = Check(m);
        for (const auto& entry : results) {
            const std::vector<int>& loci = entry.second.loci;
            genotype_freq_table sub;
            for (int l : loci)
                sub.push_back(m.freqs[static_cast<std::size_t>(l)]);
            // The reference keeps the entry's loci in its own order, with sub holding their
            // frequencies in that same order.
            const BruteForce::Stats b = BruteForce::Compute(Reduce(m.table, m.freqs, loci), sub);
            const Talvik::resultInfo& r = entry.second;
            for (std::size_t i = 0; i < b.marginals.size(); ++i)
                EXPECT_NEAR(r.marginals[i], b.marginals[i], 1e-12) << entry.first << " marginal " << i;
            EXPECT_NEAR(r.marg_var, b.margVar, 1e-12) << entry.first;
            EXPECT_NEAR(r.table_var, b.tableVar, 1e-12) << entry.first;
            EXPECT_NEAR(r.mean_penetrance, b.mean, 1e-12) << entry.first;
            // Heritability and odds ratio are compared with a relative tolerance.
            EXPECT_NEAR(r.herit, b.herit, 1e-9 * b.herit) << entry.first;
            EXPECT_NEAR(r.odds_ratio, b.odds, 1e-9 * b.odds) << entry.first;
        }
    }
}

TEST_F(SubModels, ALocusTheTableIgnoresLeavesTheRestUnchanged) {
    BruteForce::Model m = BruteForce::RandomModel(3, rng);
    for (std::size_t c = 0; c < 27; ++c)
        m.table[c] = m.table[c - c % 3]; // the same for every code of locus 2
    const result_map results = Check(m);
    const BruteForce::Stats whole = BruteForce::Compute(m.table, m.freqs);
    // With locus 2 averaged out, the test expects the "0.1." entry to keep the whole table's mean
    // and the first six marginals, which belong to loci 0 and 1.
    const Talvik::resultInfo& r = results.at("0.1.");
    EXPECT_NEAR(r.mean_penetrance, whole.mean, 1e-12);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(r.marginals[i], whole.marginals[i], 1e-12) << i;
}

TEST_F(SubModels, HeldEntriesAndSmallTablesAreLeftAlone) {
    const BruteForce::Model m = BruteForce::RandomModel(3, rng);
    // Check is bypassed so the map can be filled before the search runs.
    Build(3);
    result_map results;
    Talvik::resultInfo held;
    held.loci = {7};
    held.herit = 42.0;
    results["0.1."] = held;
    Talvik::checkSubModels(m.table.data(), 3, Iota(3), results, m.freqs, table);
    // The held "0.1." entry survives untouched; only "0.2." and "1.2." are added.
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(results.at("0.1.").herit, 42.0);
    EXPECT_EQ(results.at("0.1.").loci, std::vector<int>{7});

    // Two loci have no sub-model of two loci or more.
    const BruteForce::Model two = BruteForce::RandomModel(2, rng);
    // Sizes 2 to n - 1 are empty for two loci, so nothing may be added.
    Build(2);
    result_map none;
    Talvik::checkSubModels(two.table.data(), 2, Iota(2), none, two.freqs, table);
    EXPECT_TRUE(none.empty());
}

} // namespace
