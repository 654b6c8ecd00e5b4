// Drawing unused chromosome pairs from a pool of 100,000 chromosomes as the
// set of reserved pairs grows, and the pool work queue on 1 and 4 workers.
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "genome/PoolManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

const unsigned kChromosomes = 100000;

// A closed pool of 100,000 reduced chromosomes over 50 loci (drawing does not
// look at the alleles).
Simulation::ChromPool& DrawPool() {
    // The pool is built on the first call and kept in this static, so every benchmark in the file
    // draws from the same 100,000 chromosomes.
    static std::unique_ptr<Simulation::ChromPool> pool;
    if (!pool) {
        pool.reset(new Simulation::ChromPool(0, 1u));
        pool->SetLabel("draw");
        // Per the comment above, this is a block of 50 loci; drawing never reads the alleles.
        Simulation::ChromPool::BlockDefinition block = {50, 51, 0.001f, 0.002f, 0.001f, 0.002f, 1.0f, 0};
        pool->DefineDefaultBlock(block);
        std::map<std::string, Simulation::Locus> labels;
        pool->InitLoci(0, labels);
        pool->BuildPool(kChromosomes);
        // The pool is closed into reduced chromosomes before any draw.
        pool->ClosePool(true);
    }
    return *pool;
}

void BM_DrawUnusedPair(benchmark::State& state) {
    Simulation::ChromPool& pool = DrawPool();
    const std::size_t reserved = static_cast<std::size_t>(state.range(0));
    // The pool is shared between benchmarks, so its reserved set is cleared before this one
    // refills it.
    pool.GetUsedIndividuals().clear();
    Utility::Random filler(3);
    // Duplicate pairs leave the set's size unchanged, so the loop keeps drawing until exactly the
    // requested number of distinct pairs is reserved.
    while (pool.GetUsedIndividuals().size() < reserved)
        pool.GetUsedIndividuals().insert(Simulation::ChromPool::PairKey(
            static_cast<unsigned>(filler(static_cast<int>(kChromosomes))),
            static_cast<unsigned>(filler(static_cast<int>(kChromosomes)))));
    // One individual is reused for every draw.
    Simulation::Individual individual(1, 1, 1);
    for (auto _ : state) {
        pool.ApplyChromosomeIDs(&individual);
        benchmark::DoNotOptimize(individual.GetChromIDA(0));
    }
    state.SetItemsProcessed(state.iterations());
    // Reports the reserved set's size, which draws do not change here.
    state.counters["reserved"] = static_cast<double>(pool.GetUsedIndividuals().size());
}
BENCHMARK(BM_DrawUnusedPair)->Arg(0)->Arg(100000)->Arg(1000000);

// Each iteration reserves the pair it drew, so the reserved set grows as the run goes on; the
// fixed 1,000,000 iterations reach the size of the largest BM_DrawUnusedPair argument.
void BM_DrawAndReserve(benchmark::State& state) {
    Simulation::ChromPool& pool = DrawPool();
    pool.GetUsedIndividuals().clear();
    Simulation::Individual individual(1, 1, 1);
    for (auto _ : state) {
        pool.ApplyChromosomeIDs(&individual);
        pool.ReserveIndividual(&individual);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["reserved"] = static_cast<double>(pool.GetUsedIndividuals().size());
}
BENCHMARK(BM_DrawAndReserve)->Iterations(1000000);

// Four pools of 20,000 chromosomes x 10,000 loci advanced one generation,
// archives and locus files written, on 1 or 4 pool workers.
void BM_WorkQueue(benchmark::State& state) {
    char pattern[] = "/tmp/corvanta_queueXXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string prefix = dir + "/q";
    // Console output is silenced for the whole benchmark and restored after the timed loop.
    std::streambuf* console = std::cout.rdbuf(nullptr);
    Simulation::PoolManager manager;
    for (int p = 0; p < 4; ++p) {
        Simulation::ChromPool::BlockDefinition block = {10000, 10001, 0.00002f, 0.00005f, 0.00002f, 0.00005f, 1.0f, 0};
        manager.AddChromosome(1, block, ("q" + std::to_string(p)).c_str());
    }
    manager.InitializeLoci(0, prefix.c_str(), false);
    manager.InitializePools(0, 2000, prefix.c_str(), false, false, false);
    for (unsigned p = 0; p < 4; ++p) {
        std::vector<Simulation::Chromosome>& chromosomes = manager.GetChromosome(p)->GetPool();
        // Each pool starts with 2,000 chromosomes and is filled to 20,000 with copies: chromosome
        // 2001 copies chromosome 1.
        for (unsigned i = 2000; i < 20000; ++i)
            chromosomes.push_back(chromosomes[i % 2000]);
    }
    // The maximum pool size and the growth are both set to the 20,000 chromosomes each pool now
    // holds.
    Simulation::PopulationGrowth::GrowthRate::maxPoolSize = 20000;
    Simulation::PopulationGrowth::LinearGrowth growth(20000.0f, 0.0f, 0.0f);
    // The worker count is a static setting, so it is set back to 1 after the loop for any later
    // benchmark.
    Simulation::PoolManager::simultaneousChrom = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
        manager.AdvanceGenerations(1, &growth, false);
    Simulation::PoolManager::simultaneousChrom = 1;
    std::cout.rdbuf(console);
    // Every archive and locus file is removed first, because rmdir only removes an empty
    // directory.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                std::remove((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}
BENCHMARK(BM_WorkQueue)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
