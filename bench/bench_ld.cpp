// The LD pass on 20,000 haplotypes x 20,000 loci (5,000 bp apart, so every
// locus has 99 partners within the default 500,000 bp window), counting all
// haplotypes and with the fastLD default (1,500 counted), on 1 and 4 threads;
// next to the bare loop of popcount(a AND b) over the same bit vectors and
// pairs, the limit of the counting. Counter: pairs per second. The layout of
// the counted chromosomes as one bit vector per locus, which a plotter makes
// when it is built, is timed on its own.
//
// `bench_ld --write-ped=<prefix>` writes the same haplotypes as <prefix>.ped
// and <prefix>.map (10,000 individuals, haplotypes 2k and 2k+1 for
// individual k) for the comparison with plink (bench/ld_vs_plink.sh).
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "ld/HaplotypeMatrix.h"
#include "ld/LdPlotter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Simulation::Chromosome;
using Simulation::ChromPool;
using Simulation::Locus;
using Simulation::PoolManager;
using Simulation::Visualization::HaplotypeMatrix;
using Simulation::Visualization::LdPlotter;

namespace {

const unsigned kHaplotypes = 20000;
const unsigned kLoci = 20000;
const unsigned kSpacing = 5000;
const unsigned kFastCount = 1500;

struct Pool {
    std::vector<Locus> loci;
    std::vector<Chromosome> chromosomes;
};

// Random haplotypes: each locus gets its own allele-2 frequency between 0.05
// and 0.5, and every chromosome draws its allele from it.
Pool& SharedPool() {
    static Pool* pool = [] {
        Pool* p = new Pool;
        std::mt19937 rng(20000);
        std::vector<std::uint32_t> threshold(kLoci);
        for (unsigned k = 0; k < kLoci; ++k) {
            p->loci.emplace_back(k, 0, 0.5f, 0.5f, 0.001f, 0.0f, "rs" + std::to_string(k + 1), 1000 + k * kSpacing);
            threshold[k] = static_cast<std::uint32_t>((0.05 + 0.45 * (rng() / 4294967296.0)) * 4294967296.0);
        }
        p->chromosomes.reserve(kHaplotypes);
        for (unsigned c = 0; c < kHaplotypes; ++c) {
            Chromosome chrom(&p->loci, 0.0, nullptr);
            std::uint32_t* words = Simulation::Words(chrom.RawAlleles());
            for (unsigned k = 0; k < kLoci; ++k)
                if (rng() < threshold[k])
                    words[k / 32] |= 1u << (k % 32);
            p->chromosomes.push_back(std::move(chrom));
        }
        return p;
    }();
    return *pool;
}

// The pool's loci with allele frequencies over the first `counted`
// chromosomes, as the pool sets them before an LD step.
std::vector<Locus> LociCountedOver(unsigned counted) {
    Pool& pool = SharedPool();
    std::vector<unsigned> twos(kLoci, 0);
    for (unsigned c = 0; c < counted; ++c) {
        const std::uint32_t* words = Simulation::Words(pool.chromosomes[c].GetAlleles());
        for (unsigned w = 0; w < (kLoci + 31) / 32; ++w)
            for (std::uint32_t bits = words[w]; bits; bits &= bits - 1)
                ++twos[w * 32 + static_cast<unsigned>(__builtin_ctz(bits))];
    }
    std::vector<Locus> loci = pool.loci;
    for (unsigned k = 0; k < kLoci; ++k) {
        loci[k].SetFreq1(static_cast<float>(static_cast<double>(counted - twos[k]) / counted));
        loci[k].SetFreq2(static_cast<float>(static_cast<double>(twos[k]) / counted));
    }
    return loci;
}

// A plotter over the pool counting `counted` chromosomes (fastLD when fewer
// than all).
LdPlotter& SharedPlotter(unsigned counted) {
    static std::unique_ptr<LdPlotter> all, fast;
    std::unique_ptr<LdPlotter>& slot = counted == kHaplotypes ? all : fast;
    if (!slot) {
        std::vector<Locus> loci = LociCountedOver(counted);
        ChromPool::fastLD = counted < kHaplotypes;
        ChromPool::maxLDIndividuals = kFastCount;
        slot.reset(new LdPlotter(0.0001f, SharedPool().chromosomes, loci));
    }
    return *slot;
}

std::size_t PairCount() {
    std::size_t pairs = 0;
    const std::size_t window = (LdPlotter::maxSnpDistance - 1) / kSpacing;
    for (std::size_t i = 0; i < kLoci; ++i)
        pairs += std::min<std::size_t>(window, kLoci - 1 - i);
    return pairs;
}

void RunPass(benchmark::State& state, unsigned counted) {
    LdPlotter& plotter = SharedPlotter(counted);
    ChromPool::fastLD = counted < kHaplotypes;
    ChromPool::maxLDIndividuals = kFastCount;
    PoolManager::threadsPerChrom = static_cast<unsigned>(state.range(0));
    std::ostringstream sink;
    for (auto _ : state) {
        std::streambuf* out = std::cout.rdbuf(sink.rdbuf());   // the timing line
        plotter.CalculateLD2("bench");
        std::cout.rdbuf(out);
        sink.str("");
    }
    if (plotter.GetRecordCount() != PairCount())
        state.SkipWithError("unexpected number of pairs");
    state.counters["pairs/s"] =
        benchmark::Counter(static_cast<double>(PairCount()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["blocks"] = static_cast<double>(plotter.GetBlocks().validBlocks.size());
}

// A new plotter for every pass (built outside the timing): the pass then
// also pays for its fresh record memory, as the one pass of a pool's LD step
// does.
void RunFreshPass(benchmark::State& state, unsigned counted) {
    std::vector<Locus> loci = LociCountedOver(counted);
    ChromPool::fastLD = counted < kHaplotypes;
    ChromPool::maxLDIndividuals = kFastCount;
    PoolManager::threadsPerChrom = static_cast<unsigned>(state.range(0));
    std::unique_ptr<LdPlotter> plotter;
    std::ostringstream sink;
    for (auto _ : state) {
        state.PauseTiming();
        plotter.reset();
        plotter.reset(new LdPlotter(0.0001f, SharedPool().chromosomes, loci));
        state.ResumeTiming();
        std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
        plotter->CalculateLD2("bench");
        std::cout.rdbuf(out);
        sink.str("");
    }
    state.counters["pairs/s"] =
        benchmark::Counter(static_cast<double>(PairCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void RunLimit(benchmark::State& state, unsigned counted) {
    Pool& pool = SharedPool();
    HaplotypeMatrix matrix;
    matrix.Build(pool.chromosomes, counted, pool.loci);
    const std::size_t window = (LdPlotter::maxSnpDistance - 1) / kSpacing;
    const std::size_t words = matrix.Words();
    for (auto _ : state) {
        unsigned long long total = 0;
        for (std::size_t i = 0; i < kLoci; ++i) {
            const std::size_t end = std::min<std::size_t>(kLoci, i + 1 + window);
            for (std::size_t j = i + 1; j < end; ++j)
                total += HaplotypeMatrix::PopcountAnd(matrix.Row(i), matrix.Row(j), words);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["pairs/s"] =
        benchmark::Counter(static_cast<double>(PairCount()), benchmark::Counter::kIsIterationInvariantRate);
}

// Laying the counted chromosomes out once per locus (done when a plotter is
// built, before its pass).
void RunLayout(benchmark::State& state, unsigned counted) {
    Pool& pool = SharedPool();
    for (auto _ : state) {
        HaplotypeMatrix matrix;
        matrix.Build(pool.chromosomes, counted, pool.loci);
        benchmark::DoNotOptimize(matrix.Row(0));
    }
}

void BM_LdLayout20000(benchmark::State& state) { RunLayout(state, kHaplotypes); }
void BM_LdPass20000(benchmark::State& state) { RunPass(state, kHaplotypes); }
void BM_LdPass20000Fresh(benchmark::State& state) { RunFreshPass(state, kHaplotypes); }
void BM_PopcountLimit20000(benchmark::State& state) { RunLimit(state, kHaplotypes); }
void BM_LdPassFast1500(benchmark::State& state) { RunPass(state, kFastCount); }
void BM_PopcountLimitFast1500(benchmark::State& state) { RunLimit(state, kFastCount); }

BENCHMARK(BM_LdLayout20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PopcountLimit20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LdPass20000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LdPass20000Fresh)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PopcountLimitFast1500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LdPassFast1500)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The haplotypes as a PED/MAP pair of 10,000 individuals.
int WritePed(const std::string& prefix) {
    Pool& pool = SharedPool();
    std::ofstream map((prefix + ".map").c_str());
    for (const Locus& l : pool.loci)
        map << "1 " << l.GetLabel() << " 0 " << l.GetLocation() << "\n";
    std::ofstream ped((prefix + ".ped").c_str());
    std::string line;
    for (unsigned k = 0; k < kHaplotypes / 2; ++k) {
        const Chromosome& a = pool.chromosomes[2 * k];
        const Chromosome& b = pool.chromosomes[2 * k + 1];
        line = "F" + std::to_string(k + 1) + " I" + std::to_string(k + 1) + " 0 0 0 -9";
        for (unsigned l = 0; l < kLoci; ++l) {
            line += a.Allele(l) ? " 2" : " 1";
            line += b.Allele(l) ? " 2" : " 1";
        }
        line += "\n";
        ped << line;
    }
    map.close();
    ped.close();
    if (!map || !ped) {
        std::cerr << "bench_ld: cannot write " << prefix << ".ped/.map\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string option = "--write-ped=";
    if (argc == 2 && std::strncmp(argv[1], option.c_str(), option.size()) == 0)
        return WritePed(argv[1] + option.size());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
