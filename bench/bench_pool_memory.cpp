// Peak memory of a run of several pools through two drop points, against
// the packed size of one generation of all pools. Six pools of 40,000
// chromosomes over 10,000 loci advance on one pool worker and one filler,
// two generations per drop, each drop saving every pool's archive and locus
// file, as a run does. With one worker only one pool at a time needs a
// second generation to breed into, so the peak should stay near one
// generation of every pool plus one pool's second generation.
//
// The peak is the process's high-water mark, which only ever grows: the
// benchmark runs once per process, and nothing else in this program holds
// memory.
//
// Counters: peak_rss_mb (the high-water mark at the end), start_rss_mb
// (resident memory before the pools were built), generation_mb (one
// generation of all pools, packed: 4 bytes per archive word), target_mb
// (1.25 x generation_mb + 50) and peak_over_generation.
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"
#include "genome/PoolManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

const unsigned kPools = 6;
const unsigned kChromosomes = 40000;
const unsigned kLoci = 10000;
const unsigned kDrops = 2;
const unsigned kGenerationsPerDrop = 2;

double StatusMegabytes(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    double kb = 0;
    if (f) {
        char line[256];
        const std::string key = std::string(field) + ": %lf kB";
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, key.c_str(), &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb / 1024.0;
}

double GenerationMegabytes() {
    return static_cast<double>(kPools) * kChromosomes * Simulation::Chromosome::BinaryWordCount(kLoci) * 4 /
           (1024.0 * 1024.0);
}

// An empty folder of its own for the run's files, removed with them.
class RunFolder {
public:
    RunFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvanta_memoryXXXXXX";
        path = mkdtemp(&pattern[0]) ? pattern : std::string();
    }
    ~RunFolder() { Empty(); rmdir(path.c_str()); }
    // Archives of earlier drops are not kept: the disk is not measured.
    void Empty() const {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    std::remove((path + "/" + e->d_name).c_str());
            closedir(d);
        }
    }
    std::string path;
};

void BM_SeveralPoolsThroughDrops(benchmark::State& state) {
    const unsigned savedWorkers = Simulation::PoolManager::simultaneousChrom;
    const unsigned savedFillers = Simulation::PoolManager::threadsPerChrom;
    Simulation::PoolManager::simultaneousChrom = 1;
    Simulation::PoolManager::threadsPerChrom = 1;
    RunFolder folder;
    const std::string prefix = folder.path + "/run";
    const double start = StatusMegabytes("VmRSS");
    std::streambuf* console = std::cout.rdbuf(nullptr);   // progress dots and file names
    for (auto _ : state) {
        Simulation::PoolManager manager;
        for (unsigned p = 0; p < kPools; ++p) {
            Simulation::ChromPool::BlockDefinition block = {kLoci, kLoci + 1, 0.00002f, 0.00005f,
                                                            0.00002f, 0.00005f, 1.0f, 0};
            manager.AddChromosome(1, block, ("chr" + std::to_string(p + 1)).c_str());
        }
        Simulation::PopulationGrowth::LinearGrowth growth(static_cast<float>(kChromosomes), 0.0f, 0.0f);
        manager.InitializeLoci(0, prefix.c_str(), false);
        manager.InitializePools(0, kChromosomes, prefix.c_str(), false, true, false);
        for (unsigned d = 0; d < kDrops; ++d) {
            folder.Empty();
            manager.AdvanceGenerations(kGenerationsPerDrop, &growth, false);
        }
    }
    std::cout.rdbuf(console);
    Simulation::PoolManager::simultaneousChrom = savedWorkers;
    Simulation::PoolManager::threadsPerChrom = savedFillers;
    const double peak = StatusMegabytes("VmHWM");
    const double generation = GenerationMegabytes();
    state.counters["peak_rss_mb"] = peak;
    state.counters["start_rss_mb"] = start;
    state.counters["generation_mb"] = generation;
    state.counters["target_mb"] = 1.25 * generation + 50.0;
    state.counters["peak_over_generation"] = peak / generation;
}
BENCHMARK(BM_SeveralPoolsThroughDrops)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
