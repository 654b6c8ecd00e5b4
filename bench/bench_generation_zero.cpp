// Generation zero of one pool (20,000 chromosomes x 10,000 loci, random
// start, one thread) against a plain std::mt19937 drawing the same count of
// 32-bit numbers into a buffer, both built with the project's flags; and
// counting that generation's allele frequencies against a plain pass over
// its words (the XOR of all of them). Ratios: BM_GenerationZero over
// BM_ScalarMersenneFill, BM_AlleleFrequencies over BM_PlainPassOverGeneration.
#include "genome/BitWords.h"
#include "genome/ChromPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

const unsigned kChromosomes = 20000;
const unsigned kLoci = 10000;

std::unique_ptr<Simulation::ChromPool> NewPool() {
    std::unique_ptr<Simulation::ChromPool> pool(new Simulation::ChromPool(0, 1u));
    pool->SetLabel("bench");
    Simulation::ChromPool::BlockDefinition block = {kLoci, kLoci + 1, 0.00002f, 0.00005f, 0.00002f, 0.00005f, 1.0f, 0};
    pool->DefineDefaultBlock(block);
    std::map<std::string, Simulation::Locus> labels;
    pool->InitLoci(0, labels);
    return pool;
}

// One generation zero, built once for the counting benches.
Simulation::ChromPool& SharedGeneration() {
    static std::unique_ptr<Simulation::ChromPool> pool;
    if (!pool) {
        pool = NewPool();
        pool->BuildPool(kChromosomes);
    }
    return *pool;
}

void BM_GenerationZero(benchmark::State& state) {
    std::unique_ptr<Simulation::ChromPool> pool = NewPool();
    Utility::Random::globalGenerator.Seed(5);
    for (auto _ : state) {
        pool->BuildPool(kChromosomes);
        state.PauseTiming();
        pool->GetPool().clear();
        pool->GetPool().shrink_to_fit();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChromosomes * kLoci);
}
BENCHMARK(BM_GenerationZero)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScalarMersenneFill(benchmark::State& state) {
    std::mt19937 gen(5);
    std::vector<std::uint32_t> buffer(kLoci);
    for (auto _ : state) {
        for (unsigned c = 0; c < kChromosomes; ++c) {
            for (std::uint32_t& v : buffer)
                v = static_cast<std::uint32_t>(gen());
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChromosomes * kLoci);
}
BENCHMARK(BM_ScalarMersenneFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlleleFrequencies(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedGeneration();
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.CalculateAlleleFrequencies(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChromosomes * kLoci);
}
BENCHMARK(BM_AlleleFrequencies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPassOverGeneration(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedGeneration();
    for (auto _ : state) {
        std::uint32_t x = 0;
        for (const Simulation::Chromosome& c : pool.GetPool()) {
            const Simulation::AlleleBits& bits = c.GetAlleles();
            const std::uint32_t* words = Simulation::Words(bits);
            const std::size_t count = Simulation::WordCount(bits);
            for (std::size_t w = 0; w < count; ++w)
                x ^= words[w];
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChromosomes * kLoci);
}
BENCHMARK(BM_PlainPassOverGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
