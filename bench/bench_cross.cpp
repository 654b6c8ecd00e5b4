// Crossing one child against a plain copy of the same number of bytes, and
// the cost of the global generator's lock.
#include "foundation/Random.h"
#include "genome/Chromosome.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Number of loci in each parent; the byte-copy baseline below is sized from the same count.
const std::size_t kLoci = 50000;

// Two parent chromosomes over one shared set of loci, with an index from each locus's location to
// its position in that set.
struct Pool {
    std::vector<Simulation::Locus> loci;
    Simulation::PositionIndex index;
    Simulation::Chromosome p1, p2;

    explicit Pool(double expectedXO) {
        for (std::size_t i = 0; i < kLoci; ++i)
            loci.emplace_back(static_cast<unsigned>(i), 0, 0.5f, 0.5f, 0.0001f, 0.0f, "",
                              1000u + static_cast<unsigned>(i) * 2000u);
        // The index is filled in a second pass, after every locus exists, mapping each location to
        // the locus's position in loci.
        for (std::size_t i = 0; i < kLoci; ++i)
            index.Insert(loci[i].GetLocation(), static_cast<int>(i));
        // The chromosome is given the addresses of loci and index, so both must live as long as
        // the chromosomes do; here they are members of the same Pool.
        p1 = Simulation::Chromosome(&loci, expectedXO, &index);
        p2 = p1;
        p1.InitLoci();
        p2.InitLoci();
    }
};

void BM_CrossImmediate50kLoci(benchmark::State& state) {
    // The argument is the expected crossover count per cross: 0, 2 or 20.
    Pool pool(static_cast<double>(state.range(0)));
    unsigned long events = 0;
    for (auto _ : state) {
        // A new child is returned on each iteration, so the time includes building its storage;
        // BM_CrossInto50kLoci reuses one child instead.
        Simulation::Chromosome child = pool.p1.CrossImmediate(pool.p2, events);
        benchmark::DoNotOptimize(child.GetAlleles().size());
    }
    state.SetLabel("expected crossovers " + std::to_string(state.range(0)));
}
BENCHMARK(BM_CrossImmediate50kLoci)->Arg(0)->Arg(2)->Arg(20);

void BM_CrossInto50kLoci(benchmark::State& state) {
    Pool pool(static_cast<double>(state.range(0)));
    unsigned long events = 0;
    // The child is copied from p1 once, outside the loop, so CrossInto writes into storage that
    // already exists.
    Simulation::Chromosome child = pool.p1;
    for (auto _ : state) {
        pool.p1.CrossInto(pool.p2, child, events);
        benchmark::DoNotOptimize(child.GetAlleles().size());
    }
    state.SetLabel("reused storage, expected crossovers " + std::to_string(state.range(0)));
}
BENCHMARK(BM_CrossInto50kLoci)->Arg(0)->Arg(2)->Arg(20);

void BM_Memcpy50kLociBytes(benchmark::State& state) {
    // Word count times 4 bytes per word, so the copy moves as many bytes as one child's alleles.
    const std::size_t bytes = Simulation::Chromosome::BinaryWordCount(kLoci) * 4;
    std::vector<char> source(bytes, 1), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the copy as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy50kLociBytes);

void BM_PositionLookup50kLoci(benchmark::State& state) {
    Pool pool(2.0);
    // Same seed as BM_PositionDrawOnly, so both draw the same positions and the cost of the draw
    // alone can be taken off the lookup.
    Utility::Random source(5);
    // Draws span the first and last locus locations, 1000 to 99,999,000.
    unsigned first = pool.loci.front().GetLocation(), last = pool.loci.back().GetLocation();
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.index.Find(source.ulrand(first, last)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionLookup50kLoci);

void BM_PositionDrawOnly(benchmark::State& state) {
    Utility::Random source(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.ulrand(1000u, 100001000u));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionDrawOnly);

void BM_DrawPrivateSource(benchmark::State& state) {
    Utility::Random source(1371);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.drand());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawPrivateSource);

void BM_DrawGlobalSourceLocked(benchmark::State& state) {
    Utility::Random& g = Utility::Random::globalGenerator;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.drand());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawGlobalSourceLocked);
// The second registration runs on two threads at once, so both contend for the global generator's
// lock.
BENCHMARK(BM_DrawGlobalSourceLocked)->Threads(2);

} // namespace

BENCHMARK_MAIN();
