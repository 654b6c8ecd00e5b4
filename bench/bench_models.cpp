// The disease models: the logistic model's seed sample of 5,000,000
// individuals drawn from two pools (read straight from the pools, against
// drawing whole individuals), the baseline fit over that sample (one
// penetrance per genotype, against one exponential per member), the whole
// Load, and 10,000,000 continuous-outcome draws (against as many uniform
// draws of the generator behind them).
#include "foundation/Random.h"
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "models/ContinuousModel.h"
#include "models/Ostrel.h"
#include "models/OstrelModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const unsigned kChromosomes = 20000;
const unsigned kLoci = 10000;
const int kSeedSample = 5000000;
const int kLiteralSample = 250000;
const long kContinuousDraws = 10000000;

// Standard output is silenced while models announce themselves.
class Quiet {
public:
    Quiet() : saved(std::cout.rdbuf(nullptr)) {}
    ~Quiet() { std::cout.rdbuf(saved); }
private:
    std::streambuf* saved;
};

// Two pools of 20,000 chromosomes over 10,000 loci each; locus m1 of the
// first and m2 of the second have a minor allele at 0.03, so that a two-locus
// model of their minor alleles needs the largest seed sample.
struct Fixture {
    std::string dir;
    Simulation::PoolManager pools;

    Fixture() {
        char pattern[] = "/tmp/corvanta_modelsXXXXXX";
        dir = mkdtemp(pattern);
        Quiet quiet;
        for (int p = 0; p < 2; ++p) {
            const std::string path = dir + "/pool" + std::to_string(p) + ".loc";
            std::ofstream out(path);
            out << "Locus Log\n" << kLoci << " Loci\nheader\n";
            for (unsigned l = 0; l < kLoci; ++l) {
                if (l == 500)
                    out << "m" << p + 1 << " 0.97 0.03 0.0001 " << 1000 * (l + 1) << " model\n";
                else
                    out << "p" << p << "l" << l << " 0.6 0.4 0.0001 " << 1000 * (l + 1) << " x\n";
            }
            out.close();
            pools.AddChromosome(path.c_str(), ("pool" + std::to_string(p)).c_str());
        }
        pools.InitializeLoci(0, (dir + "/run").c_str(), false);
        for (unsigned p = 0; p < 2; ++p)
            pools.GetChromosome(p)->BuildPool(kChromosomes);
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::unique_ptr<Simulation::StatusModel::OstrelModel> Model() {
        Quiet quiet;
        std::istringstream in("LABEL NO_INTERACTIONS 0.05 2 m1 MIN 0.5 0.5 m2 MIN 0.8 0.5");
        std::unique_ptr<Simulation::StatusModel::OstrelModel> model(new Simulation::StatusModel::OstrelModel());
        if (!model->Init(in, &pools))
            std::abort();
        model->Refresh(&pools);
        return model;
    }
};

Fixture& Pools() {
    static Fixture fixture;
    return fixture;
}

// The sample the fit benchmarks work on.
std::vector<int>& Sample() {
    static std::vector<int> ids;
    if (ids.empty()) {
        ids.resize(kSeedSample);
        Utility::Random::globalGenerator.Seed(11);
        Pools().Model()->DrawSeedSample(kSeedSample, ids.data());
    }
    return ids;
}

// An engine of the bench model, closed and ready for its fit.
void StartEngine(Ostrel::Penetrance& engine) {
    engine.start_model(2, 2, 0.05);
    engine.add_locus(0.5, 0.03);
    engine.add_locus(0.5, 0.03);
    const int a[1] = {1}, b[1] = {2};
    engine.add_interaction(1, a, 0.5);
    engine.add_interaction(1, b, 0.8);
    if (engine.close_model() != kSeedSample)
        std::abort();
}

void BM_SeedSample(benchmark::State& state) {
    auto model = Pools().Model();
    std::vector<int> ids(kSeedSample);
    Utility::Random::globalGenerator.Seed(11);
    for (auto _ : state) {
        model->DrawSeedSample(kSeedSample, ids.data());
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * kSeedSample);
}
BENCHMARK(BM_SeedSample)->Unit(benchmark::kMillisecond)->Iterations(1);

// Baseline: whole individuals, each drawn with a copy of both chromosomes of
// every pool (a twentieth of the sample).
void BM_SeedSampleLiteral(benchmark::State& state) {
    auto model = Pools().Model();
    std::vector<int> ids(kLiteralSample);
    Utility::Random::globalGenerator.Seed(11);
    for (auto _ : state) {
        model->DrawSeedSampleLiteral(kLiteralSample, ids.data());
        benchmark::DoNotOptimize(ids.data());
    }
    // The two paths give the same identifiers from the same draws.
    std::vector<int> fast(kLiteralSample);
    Utility::Random::globalGenerator.Seed(11);
    model->DrawSeedSample(kLiteralSample, fast.data());
    state.counters["identical"] = fast == ids ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * kLiteralSample);
}
BENCHMARK(BM_SeedSampleLiteral)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindX0(benchmark::State& state) {
    std::vector<int>& ids = Sample();
    double x0 = 0.0;
    for (auto _ : state) {
        Ostrel::Penetrance engine;
        StartEngine(engine);
        x0 = engine.find_x0(ids.data());
        benchmark::DoNotOptimize(x0);
    }
    state.counters["x0"] = x0;
    state.SetItemsProcessed(state.iterations() * kSeedSample);
}
BENCHMARK(BM_FindX0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: the bisection with one linear predictor and one exponential per
// member and iteration.
void BM_FindX0PerMember(benchmark::State& state) {
    std::vector<int>& ids = Sample();
    double x0 = 0.0;
    for (auto _ : state) {
        Ostrel::Penetrance engine;
        StartEngine(engine);
        std::vector<double> args(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            args[i] = engine.get_arg(ids[i]);
        const double p = 0.05, tol = 0.001 * p;
        double x = -3.0, hi = 10.0, lo = -50.0;
        int iterations = 0;
        bool found = false;
        while (!found && iterations < 30) {
            double sum = 0.0;
            for (double arg : args) {
                const double e = std::exp(x + arg);
                sum += std::isinf(e) ? 1.0 : e / (e + 1.0);
            }
            const double mean = sum / static_cast<double>(args.size());
            if (p - tol <= mean && mean <= p + tol)
                found = true;
            else if (mean < p - tol) {
                lo = x;
                x = (x + hi) / 2.0;
            } else {
                hi = x;
                x = (x + lo) / 2.0;
            }
            ++iterations;
        }
        x0 = iterations == 30 ? (hi + lo) / 2.0 : x;
        benchmark::DoNotOptimize(x0);
    }
    state.counters["x0"] = x0;
    state.SetItemsProcessed(state.iterations() * kSeedSample);
}
BENCHMARK(BM_FindX0PerMember)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole Load: engine, seed sample, fit and table.
void BM_OstrelLoad(benchmark::State& state) {
    Utility::Random::globalGenerator.Seed(11);
    for (auto _ : state) {
        auto model = Pools().Model();
        Quiet quiet;
        model->Load();
        benchmark::DoNotOptimize(model->GetPenetrance(0));
    }
    state.SetItemsProcessed(state.iterations() * kSeedSample);
}
BENCHMARK(BM_OstrelLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// A two-locus continuous model loaded from its mean table.
std::unique_ptr<Simulation::StatusModel::ContinuousModel> Continuous() {
    Fixture& f = Pools();
    const std::string path = f.dir + "/means.txt";
    std::ofstream out(path);
    out << "GRAND_MEAN 10 2\nFREQ_THRESHOLD 0.05\nFREQ A 0.97\nFREQ a 0.03\nFREQ B 0.97\nFREQ b 0.03\n";
    const char* labels[9] = {"AABB", "AABb", "AAbb", "AaBB", "AaBb", "Aabb", "aaBB", "aaBb", "aabb"};
    for (int i = 0; i < 9; ++i)
        out << labels[i] << " " << 8 + i * 0.5 << " " << 1 + i * 0.1 << "\n";
    out.close();
    std::unique_ptr<Simulation::StatusModel::ContinuousModel> model(new Simulation::StatusModel::ContinuousModel());
    Quiet quiet;
    std::istringstream in("LABEL means.txt 1 m1 m2");
    model->Init(in, &f.pools);
    model->Refresh(&f.pools);
    model->Load(path.c_str());
    return model;
}

void BM_ContinuousDraws(benchmark::State& state) {
    auto model = Continuous();
    std::vector<std::vector<unsigned>> codes;
    for (unsigned c = 0; c < 9; ++c)
        codes.push_back({c / 3, c % 3});
    Utility::Random::globalGenerator.Seed(5);
    double sum = 0.0;
    for (auto _ : state) {
        for (long i = 0; i < kContinuousDraws; ++i) {
            float outcome = 0.0f;
            model->GetStatus(codes[static_cast<std::size_t>(i % 9)], outcome);
            sum += outcome;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["mean"] = sum / static_cast<double>(kContinuousDraws * state.iterations());
    state.SetItemsProcessed(state.iterations() * kContinuousDraws);
}
BENCHMARK(BM_ContinuousDraws)->Unit(benchmark::kMillisecond)->Iterations(1);

// Baseline: as many single-precision uniform draws.
void BM_UniformDraws(benchmark::State& state) {
    Utility::Random::globalGenerator.Seed(5);
    double sum = 0.0;
    for (auto _ : state)
        for (long i = 0; i < kContinuousDraws; ++i)
            sum += Utility::Random::globalGenerator();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kContinuousDraws);
}
BENCHMARK(BM_UniformDraws)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
