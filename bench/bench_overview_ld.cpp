// One drop of a run of 4 pools of 20,000 chromosomes x about 10,000 loci,
// on 1 and 4 pool workers, stage by stage:
//
//   BM_AdvanceAndSave  advancing every pool one generation, with its archive
//                      and locus file written (the baseline: a drop's own
//                      work),
//   BM_OverviewLD      the overview LD after the drop with the default
//                      settings (sampled LD over the first 1,000 loci and
//                      1,500 chromosomes, D' and r² plots of every
//                      chromosome and of its 15 largest blocks, block report
//                      pages, summary tables, locus report), each large plot
//                      deflated by the default number of threads (second
//                      argument 0) or by one (1: libpng in one piece).
//
// The target is an overview LD that costs no more than advancing the pools
// one generation; its share of the drop is LD / (advance + save + LD) in
// the same run.
//
// The pools' chromosomes are copies of 64 mosaics of 8 random founders (each
// pool its own), so that LD is strong and every pool has blocks to plot, as
// in a run that has gone through a bottleneck. Files go to a scratch folder
// under $TMPDIR, removed at the end.
#include "drawing/PngImage.h"
#include "foundation/Random.h"
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"
#include "genome/PoolManager.h"
#include "ld/LocusSelection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Simulation::ChromPool;
using Simulation::PoolManager;

namespace {

const unsigned kPools = 4;
const unsigned kChromosomes = 20000;
const unsigned kBlocks = 192;   // blocks of 5 to 99 SNPs: about 10,000 loci

struct Run {
    std::string dir;
    std::string prefix;
    std::unique_ptr<PoolManager> pools;
    ~Run() {
        pools.reset();
        // BENCH_KEEP_FILES set: the plots and reports stay, to be compared
        // with another build's.
        if (std::getenv("BENCH_KEEP_FILES")) {
            std::cerr << "files kept in " << dir << "\n";
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void Mosaics(ChromPool& pool, std::mt19937& rng) {
    const std::size_t n = pool.GetLoci().size();
    std::vector<std::vector<bool> > founders(8, std::vector<bool>(n));
    for (auto& f : founders)
        for (std::size_t i = 0; i < n; ++i)
            f[i] = rng() % 3 == 0;
    std::vector<Simulation::Chromosome> distinct;
    for (unsigned m = 0; m < 64; ++m) {
        Simulation::Chromosome c = pool.NewChromosome();
        std::size_t source = rng() % founders.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 200 == 0)
                source = rng() % founders.size();
            c[i] = founders[source][i];
        }
        distinct.push_back(c);
    }
    std::vector<Simulation::Chromosome>& chromosomes = pool.GetPool();
    chromosomes.clear();
    chromosomes.reserve(kChromosomes);
    for (unsigned i = 0; i < kChromosomes; ++i)
        chromosomes.push_back(distinct[i % distinct.size()]);
}

Run& Shared() {
    static std::unique_ptr<Run> run;
    if (!run) {
        run.reset(new Run());
        std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                              "/bench_overview_ld.XXXXXX";
        if (!mkdtemp(&pattern[0]))
            std::abort();
        run->dir = pattern;
        run->prefix = run->dir + "/bench";
        std::streambuf* console = std::cout.rdbuf(nullptr);   // progress dots and file names
        Utility::Random::globalGenerator.Seed(2024);
        run->pools.reset(new PoolManager());
        ChromPool::BlockDefinition block = ChromPool::builtInDefaultBlock;
        block.frequency = 1.0f;
        for (unsigned p = 0; p < kPools; ++p)
            run->pools->AddChromosome(kBlocks, block, ("chr" + std::to_string(p + 1)).c_str());
        run->pools->InitializeLoci(0, run->prefix.c_str(), false);
        std::vector<Simulation::Visualization::LocusSelection> selections(1);
        selections[0].SetLabel("default");
        run->pools->SetLocusSelectors(selections);
        std::mt19937 rng(7);
        for (unsigned p = 0; p < kPools; ++p)
            Mosaics(*run->pools->GetChromosome(p), rng);
        std::cout.rdbuf(console);
    }
    return *run;
}

void Counters(benchmark::State& state, Run& run) {
    state.counters["loci_per_pool"] = static_cast<double>(run.pools->GetChromosome(0)->GetLoci().size());
    state.counters["chromosomes"] = static_cast<double>(run.pools->GetChromosome(0)->GetPoolSize());
}

void BM_AdvanceAndSave(benchmark::State& state) {
    Run& run = Shared();
    PoolManager::simultaneousChrom = static_cast<unsigned>(state.range(0));
    Simulation::PopulationGrowth::LinearGrowth growth(static_cast<float>(kChromosomes), 0.0f, 0.0f);
    std::streambuf* console = std::cout.rdbuf(nullptr);
    for (auto _ : state)
        run.pools->AdvanceGenerations(1, &growth, false);
    std::cout.rdbuf(console);
    Counters(state, run);
}
BENCHMARK(BM_AdvanceAndSave)->Arg(1)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverviewLD(benchmark::State& state) {
    Run& run = Shared();
    PoolManager::simultaneousChrom = static_cast<unsigned>(state.range(0));
    // range(1): threads deflating each large plot (0: the default).
    const unsigned savedThreads = Drawing::PngImage::encodingThreads;
    if (state.range(1) > 0)
        Drawing::PngImage::encodingThreads = static_cast<unsigned>(state.range(1));
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::size_t summaryBytes = 0;
    for (auto _ : state) {
        std::ostringstream summary;
        run.pools->ProduceOverviewLD(run.prefix.c_str(), false, false, summary, "bench.growth.html");
        summaryBytes = summary.str().size();
    }
    std::cout.rdbuf(console);
    Counters(state, run);
    state.counters["summary_bytes"] = static_cast<double>(summaryBytes);
    double plotBytes = 0, plots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(run.dir))
        if (entry.path().extension() == ".png") {
            plotBytes += static_cast<double>(entry.file_size());
            ++plots;
        }
    state.counters["plots"] = plots;
    state.counters["plot_mb"] = plotBytes / (1024.0 * 1024.0);
    state.counters["failed_outputs"] = static_cast<double>(run.pools->GetFailedLdOutputs().size());
    state.counters["encoding_threads"] = static_cast<double>(Drawing::PngImage::encodingThreads);
    Drawing::PngImage::encodingThreads = savedThreads;
}
BENCHMARK(BM_OverviewLD)
    ->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1})
    ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
