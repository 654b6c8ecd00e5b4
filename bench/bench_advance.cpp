// One generation of a 100,000 x 50,000 pool on 1, 2 and 4 fillers, next to a
// memcpy of one generation's bytes. Counters: resident memory after the
// generation and the bytes of one generation of packed haplotypes.
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

const unsigned kChromosomes = 100000;
const unsigned kLoci = 50000;

// Reads the second field of /proc/self/statm, the resident page count, and scales it by the page
// size; if the file cannot be opened or parsed, it returns 0.
double ResidentMegabytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Returns the VmHWM line of /proc/self/status, converted from kB to MB. This is the high-water
// mark for the whole process, so it also covers earlier benchmark runs; it is 0 when the line is
// absent.
double PeakResidentMegabytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    double peak = 0;
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &peak) == 1)
                break;
        std::fclose(f);
    }
    return peak / 1024.0;
}

double GenerationMegabytes() {
    // Counts 4 bytes for each word of BinaryWordCount per chromosome, the same byte count that
    // BM_MemcpyOneGeneration copies.
    return static_cast<double>(kChromosomes) * Simulation::Chromosome::BinaryWordCount(kLoci) * 4 / (1024.0 * 1024.0);
}

// One pool for every run: 50,000 loci in one block, 100,000 chromosomes made
// from 500 random ones (building each at random would dominate the set-up).
Simulation::ChromPool& SharedPool() {
    static std::unique_ptr<Simulation::ChromPool> pool;
    if (!pool) {
        pool.reset(new Simulation::ChromPool(0, 1u));
        pool->SetLabel("bench");
        Simulation::ChromPool::BlockDefinition block = {kLoci, kLoci + 1, 0.00002f, 0.00005f,
                                                        0.00002f, 0.00005f, 1.0f, 0};
        pool->DefineDefaultBlock(block);
        std::map<std::string, Simulation::Locus> labels;
        pool->InitLoci(0, labels);
        pool->BuildPool(500);
        std::vector<Simulation::Chromosome>& chromosomes = pool->GetPool();
        // Reserving first keeps the vector from reallocating while the copies below are appended.
        // Chromosome i repeats chromosome i % 500, so 500 copies chromosome 0 and 501 copies
        // chromosome 1.
        chromosomes.reserve(kChromosomes);
        for (unsigned i = 500; i < kChromosomes; ++i)
            chromosomes.push_back(chromosomes[i % 500]);
    }
    return *pool;
}

void BM_Advance(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedPool();
    Simulation::PopulationGrowth::LinearGrowth growth(static_cast<float>(kChromosomes), 0.0f, 0.0f);
    const unsigned fillers = static_cast<unsigned>(state.range(0));
    // With no buffer, cout drops the progress output. Restoring it later with rdbuf also clears
    // the error state that the dropped writes set.
    std::streambuf* console = std::cout.rdbuf(nullptr);   // the progress dots
    // Every iteration and every argument advance the same shared pool by one more generation.
    for (auto _ : state)
        pool.AdvanceGenerations(1, &growth, fillers);
    std::cout.rdbuf(console);
    // These counters are read once, after the timed loop.
    state.counters["expected_xo"] = pool.GetExpectedXO();
    state.counters["rss_mb"] = ResidentMegabytes();
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
    state.counters["generation_mb"] = GenerationMegabytes();
}
// The argument is the filler count passed to AdvanceGenerations.
BENCHMARK(BM_Advance)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MemcpyOneGeneration(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(kChromosomes) * Simulation::Chromosome::BinaryWordCount(kLoci) * 4;
    std::unique_ptr<char[]> from(new char[bytes]), to(new char[bytes]);
    // Filling both buffers first means their page faults fall outside the timed copies.
    std::memset(from.get(), 1, bytes);
    std::memset(to.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), bytes);
        // These calls keep the compiler from removing the copy as unused.
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
    state.counters["generation_mb"] = GenerationMegabytes();
}
BENCHMARK(BM_MemcpyOneGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
