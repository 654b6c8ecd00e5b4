// Scoring one penetrance table as the search scores every genome: odds
// ratio, marginals over the locus trees, marginal and table variance,
// heritability and mean penetrance; for 2 to 5 loci, in tables per second.
// The baseline computes the same statistics with flat loops over the cells
// and per-cell weights prepared beforehand. Both count the allocations made
// while scoring ("allocs/table"), which must be 0.
#include "search/ExpressionTrees.h"
#include "search/TableStatistics.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

// Counts every call to the replaced operator new in the process. The benchmarks read it just
// before and after the timed loop, and relaxed ordering suffices because only the total is
// compared.
std::atomic<unsigned long> allocations{0};

} // namespace

// Counting replacements of the allocation functions (kept out of line, so
// that the compiler does not pair malloc and free across them).
__attribute__((noinline)) void* operator new(std::size_t size) {
    // The count is taken before allocating, so a request that ends in bad_alloc still counts.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request asks malloc for 1 byte so that a non-null pointer comes back. A null
    // result then means real exhaustion and becomes bad_alloc.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms must use free() because new allocated with malloc; the sized form ignores its
// size.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Tables are cycled by index modulo this count, so consecutive iterations score different tables
// of the same model.
const std::size_t kTables = 64;

// Built before timing starts, so its own allocations fall outside the counted span. Genotype
// frequencies follow Hardy–Weinberg per locus, and a model of n loci has 3^n cells, for example 81
// for n = 4.
struct Model {
    unsigned n;
    std::size_t cells;
    Talvik::genotype_freq_table freqs;
    std::vector<double> genoFreqs;
    std::vector<std::vector<double>> tables;
    Talvik::tree_list trees;

    explicit Model(unsigned loci) : n(loci), cells(1) {
        // The seed depends on the locus count, so each size always gets the same, distinct model.
        std::mt19937 rng(4242 + loci);
        std::uniform_real_distribution<float> allele(0.05f, 0.95f);
        // Values 0 to 1001 times 0.001 give penetrances from 0.000 to 1.001 in steps of 0.001.
        std::uniform_int_distribution<int> step(0, 1001);
        for (unsigned i = 0; i < n; ++i) {
            const float f1 = allele(rng), f2 = 1.0f - f1;
            freqs.push_back({f1 * f1, 2.0f * f1 * f2, f2 * f2});
            cells *= 3;
        }
        genoFreqs.resize(cells);
        // Needs `cells` to be final and genoFreqs sized to it, since every cell's frequency is
        // written.
        Talvik::set_genotype_freqs(static_cast<int>(n), 3, freqs, genoFreqs.data());
        tables.assign(kTables, std::vector<double>(cells));
        for (auto& t : tables)
            for (double& v : t)
                v = step(rng) * 0.001;
        // The trees built here are released one by one by clear_tree in the destructor.
        Talvik::construct_trees(trees, n);
    }
    ~Model() {
        for (Talvik::node_tree& t : trees)
            Talvik::clear_tree(t);
    }
};

// Items per second come from the iteration count. allocs/table divides the allocations made during
// the loop by the iterations, so any allocation in scoring shows as non-zero.
void Finish(benchmark::State& state, unsigned long allocs) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["allocs/table"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
    state.SetLabel(std::to_string(state.range(0)) + " loci");
}

void BM_ScoreTableTrees(benchmark::State& state) {
    Model m(static_cast<unsigned>(state.range(0)));
    const int n = static_cast<int>(m.n), cells = static_cast<int>(m.cells);
    std::vector<double> marginals(3 * m.n);
    std::size_t which = 0;
    // Read after the model and the marginals buffer exist, so only allocations made while scoring
    // are counted.
    const unsigned long before = allocations.load();
    for (auto _ : state) {
        const double* table = m.tables[which++ % kTables].data();
        const double odds = Talvik::calculate_odds_ratio(table, m.genoFreqs.data(), cells);
        Talvik::CalculateMarginals(table, marginals.data(), m.freqs, m.trees);
        const double margVar = Talvik::CalculateVariance(marginals.data(), 3 * n);
        const double tableVar = Talvik::CalculateVariance(table, cells);
        double mean = 0.0;
        // Heritability also writes the mean penetrance through its last argument.
        const double herit =
            Talvik::CalculateHeritability(m.trees.front(), marginals.data(), n, 3, m.freqs, table, &mean);
        benchmark::DoNotOptimize(odds);
        benchmark::DoNotOptimize(margVar);
        benchmark::DoNotOptimize(tableVar);
        benchmark::DoNotOptimize(herit);
        benchmark::DoNotOptimize(mean);
    }
    Finish(state, allocations.load() - before);
}
BENCHMARK(BM_ScoreTableTrees)->DenseRange(2, 5);

// The baseline: per cell its genotype codes, its frequency and, per locus,
// the product of the other loci's genotype frequencies.
void BM_ScoreTableFlat(benchmark::State& state) {
    Model m(static_cast<unsigned>(state.range(0)));
    const std::size_t n = m.n, cells = m.cells;
    std::vector<unsigned> slot(cells * n);
    std::vector<double> others(cells * n);
    // Cell index c is read in base 3 with the last locus as the lowest digit. For n = 2 and c = 5,
    // the codes are 1 for locus 0 and 2 for locus 1. The codes vector allocates, but before
    // counting starts.
    for (std::size_t c = 0; c < cells; ++c) {
        std::size_t rest = c;
        std::vector<unsigned> codes(n);
        for (std::size_t i = n; i-- > 0; rest /= 3)
            codes[i] = static_cast<unsigned>(rest % 3);
        for (std::size_t i = 0; i < n; ++i) {
            // slot picks the marginal of locus i's genotype, at 3 × i plus the code; others holds
            // the product of the other loci's genotype frequencies for this cell.
            slot[c * n + i] = static_cast<unsigned>(3 * i) + codes[i];
            double w = 1.0;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i)
                    w *= m.freqs[j][codes[j]];
            others[c * n + i] = w;
        }
    }
    std::vector<double> marginals(3 * n);
    std::size_t which = 0;
    const unsigned long before = allocations.load();
    for (auto _ : state) {
        const double* table = m.tables[which++ % kTables].data();
        const double odds = Talvik::calculate_odds_ratio(table, m.genoFreqs.data(), static_cast<int>(cells));
        // The marginals are accumulated below, so they must restart at zero for each table.
        for (double& x : marginals)
            x = 0.0;
        double mean = 0.0;
        for (std::size_t c = 0; c < cells; ++c) {
            for (std::size_t i = 0; i < n; ++i)
                marginals[slot[c * n + i]] += table[c] * others[c * n + i];
            // The mean penetrance is weighted by each cell's genotype frequency.
            mean += m.genoFreqs[c] * table[c];
        }
        double v = 0.0;
        for (std::size_t c = 0; c < cells; ++c)
            v += m.genoFreqs[c] * (table[c] - mean) * (table[c] - mean);
        // Heritability here is the frequency-weighted variance divided by mean × (1 − mean).
        const double herit = v / (mean * (1.0 - mean));
        const double margVar = Talvik::CalculateVariance(marginals.data(), static_cast<int>(3 * n));
        const double tableVar = Talvik::CalculateVariance(table, static_cast<int>(cells));
        benchmark::DoNotOptimize(odds);
        benchmark::DoNotOptimize(margVar);
        benchmark::DoNotOptimize(tableVar);
        benchmark::DoNotOptimize(herit);
        benchmark::DoNotOptimize(mean);
    }
    Finish(state, allocations.load() - before);
}
BENCHMARK(BM_ScoreTableFlat)->DenseRange(2, 5);

} // namespace

BENCHMARK_MAIN();
