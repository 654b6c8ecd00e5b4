// One whole penetrance-table search with the default preferences (an empty
// preferences file) for 2, 3 and 4 loci, in seconds per search, and the
// share of that time spent scoring tables: the same number of tables that
// the search scored, scored alone through the objective with the search
// state set up as the search sets it (the baseline of the same run). The
// rest is GAlib's own work (selection, crossover, mutation, bookkeeping) and
// the progress lines.
#include "search/Talvik.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<Simulation::StatusModel::DiseaseLocus> Loci(unsigned n) {
    std::vector<Simulation::StatusModel::DiseaseLocus> loci;
    for (unsigned i = 0; i < n; ++i) {
        const float f = 0.55f + 0.1f * static_cast<float>(i);
        loci.emplace_back(("rs" + std::to_string(i + 1)).c_str(), 0, i, f);
    }
    return loci;
}

std::string Scratch() {
    char pattern[] = "/tmp/bench-searchXXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

// Seconds of the whole search; the tables it scored go to `scored`.
double TimeSearch(unsigned n, std::uint64_t& scored) {
    static const std::string dir = Scratch();
    const std::string prefs = dir + "/defaults.txt";
    std::ofstream(prefs) << "# every setting at its default\n";
    std::vector<Simulation::StatusModel::DiseaseLocus> loci = Loci(n);
    const std::string base = dir + "/run" + std::to_string(n);
    // The progress lines go to /dev/null (printf lines stay: one per search).
    std::streambuf* old = std::cout.rdbuf();
    std::ofstream sink("/dev/null");
    std::cout.rdbuf(sink.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    Talvik::run_talvik(prefs.c_str(), base.c_str(), loci, 1347, true);
    const auto end = std::chrono::steady_clock::now();
    std::cout.rdbuf(old);
    scored = Talvik::evaluations;
    return std::chrono::duration<double>(end - start).count();
}

// Seconds to score `count` tables through the objective, the state set as
// a search sets it for the default preferences.
double TimeScoring(unsigned n, std::uint64_t count) {
    Talvik::lociCount = n;
    Talvik::geno_freqs.clear();
    for (const auto& l : Loci(n))
        Talvik::geno_freqs.push_back({l.freq1 * l.freq1, 2.0f * l.freq1 * l.freq2, l.freq2 * l.freq2});
    unsigned cells = 1;
    for (unsigned i = 0; i < n; ++i)
        cells *= 3;
    std::vector<double> list(cells);
    Talvik::set_genotype_freqs(static_cast<int>(n), 3, Talvik::geno_freqs, list.data());
    Talvik::GENO_FREQUENCY_LIST = list.data();
    Talvik::construct_trees(Talvik::locus_trees, n);
    Talvik::MARGINS_VAR_THRESHOLD = 0.00001;
    Talvik::TABLE_VAR_THRESHOLD = 0.0;
    Talvik::TARGET_PEN = 0.0;
    Talvik::MARGIN_WEIGHT = 5;
    Talvik::CALCHERIT = false;
    Talvik::CALCODDS = false;

    GAAlleleSet<float> alleles(0.0f, 1.001f, 0.001f);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> grid(0, 1001);
    std::vector<Talvik::Genome> genomes;
    for (int k = 0; k < 64; ++k) {
        genomes.emplace_back(cells, alleles, Talvik::Objective);
        for (unsigned i = 0; i < cells; ++i)
            genomes.back().gene(i, static_cast<float>(grid(random)) * 0.001f);
    }
    float sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t k = 0; k < count; ++k)
        sink += Talvik::Objective(genomes[k % genomes.size()]);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sink);
    for (auto& t : Talvik::locus_trees)
        Talvik::clear_tree(t);
    Talvik::locus_trees.clear();
    Talvik::GENO_FREQUENCY_LIST = nullptr;
    return std::chrono::duration<double>(end - start).count();
}

void BM_SearchDefaults(benchmark::State& state) {
    const unsigned n = static_cast<unsigned>(state.range(0));
    double search = 0, scoring = 0;
    std::uint64_t scored = 0;
    for (auto _ : state) {
        search = TimeSearch(n, scored);
        scoring = TimeScoring(n, scored);
        state.SetIterationTime(search);
    }
    state.counters["s/search"] = search;
    state.counters["tables"] = static_cast<double>(scored);
    state.counters["scoring share"] = search > 0 ? scoring / search : 0;
    state.counters["GAlib share"] = search > 0 ? 1.0 - scoring / search : 0;
}

} // namespace

BENCHMARK(BM_SearchDefaults)->Arg(2)->Arg(3)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
