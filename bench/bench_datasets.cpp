// The dataset mode on 2 pools x 5,000 loci x 70,000 chromosomes with a
// sample of 1,000 cases and 1,000 controls: candidates drawn per second at
// prevalence 0.1 and 0.01, genotype resolution against a plain read of the
// same archive bytes, rows written per second (text and binary), and whole
// datasets 1 and 10 of a run next to one plain read of the archives.
#include "datasets/BasicSample.h"
#include "datasets/ContinuousSample.h"
#include "datasets/PedigreeSample.h"
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "models/ContinuousModel.h"
#include "models/PenetranceModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Simulation::BasicSample;
using Simulation::ChromPool;
using Simulation::PoolManager;

const unsigned kPools = 2;
const unsigned kLoci = 5000;
const unsigned kChromosomes = 70000;
const unsigned kCases = 1000;
const unsigned kControls = 1000;
const unsigned kModelLocus = 2500;

// One model locus on the first pool; penetrances base x (1, 2, 4).
class BenchModel : public Simulation::StatusModel::PenetranceModel {
public:
    BenchModel(double prevalence, double p) {
        AddDiseaseLoci("", 0, kModelLocus, static_cast<float>(1 - p));
        SetModelSize(1);
        const double q = 1 - p;
        const double base = prevalence / (q * q + 2 * 2 * p * q + 4 * p * p);
        for (unsigned g = 0; g < 3; ++g)
            AddPenetrance(g, base * (1u << g));
    }
    void Load() override {}
    void Refresh(PoolManager*) override {}
    void GenerateDetailedReport(std::ostream&, std::vector<Simulation::Locus*>&) override {}
    bool Init(std::istream&, PoolManager*) override { return true; }
    std::string GetModelConfiguration() override { return std::string(); }
    void GenerateReport(std::ostream&, unsigned) override {}
    std::string Details() override { return "bench"; }
    unsigned Draws() const { return drawCount; }
};

// Console output of the library (progress dots, notices) is not measured.
class Quiet {
public:
    Quiet() : saved(std::cout.rdbuf(nullptr)) {}
    ~Quiet() { std::cout.rdbuf(saved); }

private:
    std::streambuf* saved;
};

struct World {
    std::string dir;
    std::string prefix;
    PoolManager pools;
    double p = 0.0;   // allele-2 frequency at the model locus

    World() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvanta_bench_datasetsXXXXXX";
        if (!mkdtemp(&pattern[0]))
            std::abort();
        dir = pattern;
        prefix = dir + "/bench";
        ChromPool::defFre1 = 0.1f;
        ChromPool::defFre2 = 0.5f;
        Quiet quiet;
        for (unsigned i = 0; i < kPools; ++i) {
            ChromPool::BlockDefinition block = {kLoci, kLoci + 1, 0.00002f, 0.00005f, 0.00002f, 0.00005f, 1.0f, 0};
            pools.AddChromosome(1, block, ("chr" + std::to_string(i + 1)).c_str());
        }
        pools.InitializeLoci(0, prefix.c_str(), false);
        pools.InitializePools(0, kChromosomes, prefix.c_str(), false, true, false);
        double carriers = 0;
        for (const Simulation::Chromosome& c : pools.GetChromosome(0)->GetPool())
            carriers += c.Allele(kModelLocus);
        p = carriers / kChromosomes;
    }
    ~World() {
        for (unsigned i = 0; i < kPools; ++i) {
            std::remove(Archive(i).c_str());
            std::remove((prefix + ".0.chr" + std::to_string(i + 1) + ".loc").c_str());
        }
        rmdir(dir.c_str());
    }
    std::string Archive(unsigned i) const { return pools.GeneratePhasedFilename(0, i, prefix.c_str(), false); }
    std::size_t ArchiveBytes() const {
        std::size_t total = 0;
        for (unsigned i = 0; i < kPools; ++i) {
            struct stat info;
            if (stat(Archive(i).c_str(), &info) == 0)
                total += static_cast<std::size_t>(info.st_size);
        }
        return total;
    }
    // Readies the pools for sampling under the model, as the dataset mode
    // does before its first dataset.
    void Prepare(BenchModel& model) {
        Quiet quiet;
        pools.PrepForSampling(prefix.c_str(), 0, &model);
    }
    // Closes the pools to their reduced form, as after a first dataset.
    void Close(BenchModel& model) {
        BasicSample none(0, 0, 0, 0, 0, 0, "none");
        Quiet quiet;
        pools.ResolveGenotypes(prefix.c_str(), 0, &none, &model);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// Reads every archive's bytes once, as plainly as possible.
std::size_t PlainRead(const World& world, std::vector<char>& buffer) {
    std::size_t total = 0;
    for (unsigned i = 0; i < kPools; ++i) {
        const int fd = ::open(world.Archive(i).c_str(), O_RDONLY);
        if (fd < 0)
            std::abort();
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            total += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    return total;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A whole run of ten datasets from freshly prepared pools: build, tally,
// phenocopy, resolve, errors, text files, purge. Reports datasets 1 and 10
// and one plain read of the archives measured in the same run.
void BM_DatasetRun(benchmark::State& state) {
    World& world = TheWorld();
    BenchModel model(0.1, world.p);
    std::vector<char> buffer(1 << 20);
    const std::string base = world.dir + "/dataset.vexa";
    double first = 0, tenth = 0, plain = 0;
    for (auto _ : state) {
        world.Prepare(model);
        BasicSample sample(kCases, kControls, 0, 0.01f, 0.0f, 0.01f, "bench");
        std::vector<Simulation::StatusModel::DiseaseLocus> loci{model.GetLocus(0)};
        for (unsigned d = 1; d <= 10; ++d) {
            const auto start = std::chrono::steady_clock::now();
            sample.BuildSample(world.pools, &model);
            sample.AppendGenotypeCountsToReport(loci);
            sample.ApplyPhenocopyError(&world.pools, &model);
            {
                Quiet quiet;
                world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &sample, &model);
            }
            sample.ApplyErrors(&world.pools);
            std::vector<unsigned> counts(4 * sample.GetSnpCount());
            sample.WriteSnpDetails(base.c_str(), &world.pools);
            sample.WriteDataset(base.c_str(), counts.data());
            sample.Purge();
            const double took = Seconds(start);
            if (d == 1)
                first = took;
            if (d == 10)
                tenth = took;
        }
        std::ostringstream discard;
        sample.ReportGenotypeCounts(loci, discard);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainRead(world, buffer));
        plain = Seconds(start);
    }
    std::remove(base.c_str());
    std::remove((base + ".map").c_str());
    state.counters["dataset1_ms"] = first * 1000;
    state.counters["dataset10_ms"] = tenth * 1000;
    state.counters["plain_read_ms"] = plain * 1000;
    state.counters["dataset10_per_read"] = tenth / plain;
}
BENCHMARK(BM_DatasetRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Candidates drawn and given a status per second, from the reduced pools.
void BM_Candidates(benchmark::State& state) {
    World& world = TheWorld();
    const double prevalence = state.range(0) == 10 ? 0.1 : 0.01;
    BenchModel model(prevalence, world.p);
    world.Prepare(model);
    world.Close(model);
    unsigned drawn = 0;
    for (auto _ : state) {
        BasicSample sample(kCases, kControls, 0, 0, 0, 0, "bench");
        const unsigned before = model.Draws();
        sample.BuildSample(world.pools, &model);
        drawn += model.Draws() - before;
        state.PauseTiming();
        sample.Purge();
        state.ResumeTiming();
    }
    state.counters["candidates_per_s"] = benchmark::Counter(drawn, benchmark::Counter::kIsRate);
    state.counters["candidates"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Candidates)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resolves a drawn sample and applies its errors, then times writing its
// rows: the text matrix (argument 0) or the binary records (1), each into a
// file named by the stem.
void TimeRowWriting(benchmark::State& state, World& world, Simulation::Sample& sample,
                    Simulation::StatusModel::PenetranceModel* model, const char* stem) {
    {
        Quiet quiet;
        world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &sample, model);
    }
    sample.ApplyErrors(&world.pools);
    const bool binary = state.range(0) == 1;
    const std::string name = world.dir + "/" + stem + (binary ? ".bin" : ".vexa");
    std::vector<unsigned> counts(4 * sample.GetSnpCount());
    std::size_t rows = 0;
    for (auto _ : state) {
        if (binary) {
            std::ofstream data(name.c_str(), std::ios::binary | std::ios::trunc);
            std::ofstream meta;
            rows += sample.WriteBinaryDataset(meta, data);
        } else {
            rows += sample.WriteDataset(name.c_str(), counts.data());
        }
    }
    std::remove(name.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(rows));
}

// A CONT_TAILS sample of 2,000 (700 from the lower tail, 600 from the middle,
// 700 from the upper tail) under a mean model at the model locus, thresholds
// 8 and 12: rows written per second as text (0) or binary records (1), to
// set against BM_WriteRows of the same run.
void BM_WriteContinuousRows(benchmark::State& state) {
    World& world = TheWorld();
    std::istringstream definition("CONTINUOUS INDEX none 2 1 " + std::to_string(kModelLocus + 1));
    std::unique_ptr<Simulation::StatusModel::ContinuousModel> model;
    {
        Quiet quiet;
        model.reset(dynamic_cast<Simulation::StatusModel::ContinuousModel*>(
            Simulation::StatusModel::PenetranceModel::GetModel(definition, &world.pools)));
        if (!model)
            std::abort();
        model->ParseLine("GRAND_MEAN 10 2", 0);
        model->AddCell(0, 9, 2);
        model->AddCell(1, 10, 2);
        model->AddCell(2, 12, 2);
        float multiple = 2;
        model->StdDeviationsFromMean(multiple);
        world.pools.PrepForSampling(world.prefix.c_str(), 0, model.get());
    }
    Simulation::ContinuousSample sample(700, 700, 600, 0, 0, 0.01f, "tails");
    sample.BuildSample(world.pools, model.get());
    TimeRowWriting(state, world, sample, model.get(), "tails");
}
BENCHMARK(BM_WriteContinuousRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the resolution: the archives' bytes read plainly.
void BM_PlainArchiveRead(benchmark::State& state) {
    World& world = TheWorld();
    std::vector<char> buffer(1 << 20);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes += PlainRead(world, buffer);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainArchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resolving a freshly drawn sample of 2,000 individuals, as each dataset
// does: the records its individuals were drawn with read from every archive
// and given to them.
void BM_Resolve(benchmark::State& state) {
    World& world = TheWorld();
    BenchModel model(0.1, world.p);
    world.Prepare(model);
    world.Close(model);
    BasicSample sample(kCases, kControls, 0, 0, 0, 0, "bench");
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sample.Purge();
        sample.BuildSample(world.pools, &model);
        state.ResumeTiming();
        Quiet quiet;
        world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &sample, &model);
        bytes += world.ArchiveBytes();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Resolve)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same resolution repeated on one drawn sample, with nothing in between:
// as warm as the plain read it is set against.
void BM_ResolveWarm(benchmark::State& state) {
    World& world = TheWorld();
    BenchModel model(0.1, world.p);
    world.Prepare(model);
    world.Close(model);
    BasicSample sample(kCases, kControls, 0, 0, 0, 0, "bench");
    sample.BuildSample(world.pools, &model);
    std::size_t bytes = 0;
    for (auto _ : state) {
        Quiet quiet;
        world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &sample, &model);
        bytes += world.ArchiveBytes();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ResolveWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resolution against the plain read in the same iterations: each iteration
// reads the archives plainly, then draws a fresh sample (not timed) and
// resolves it, as a dataset does after drawing its sample: alternately, so that the load of a shared machine
// falls on both alike. read_per_resolve is the resolution's throughput as a
// share of the plain read's (plain read time / resolution time, over the
// same archive bytes); the per-iteration medians are less swayed by
// outliers than the means.
void BM_ResolveAgainstRead(benchmark::State& state) {
    World& world = TheWorld();
    BenchModel model(0.1, world.p);
    world.Prepare(model);
    world.Close(model);
    BasicSample sample(kCases, kControls, 0, 0, 0, 0, "bench");
    std::vector<char> buffer(1 << 20);
    std::vector<double> reads, resolves;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainRead(world, buffer));
        reads.push_back(Seconds(start));
        sample.Purge();
        sample.BuildSample(world.pools, &model);
        start = std::chrono::steady_clock::now();
        {
            Quiet quiet;
            world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &sample, &model);
        }
        resolves.push_back(Seconds(start));
        state.SetIterationTime(resolves.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    double read = 0, resolve = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        read += reads[i];
        resolve += resolves[i];
    }
    state.counters["read_ms"] = 1000 * median(reads);
    state.counters["resolve_ms"] = 1000 * median(resolves);
    state.counters["read_per_resolve"] = resolve > 0 ? read / resolve : 0;
    state.counters["median_read_per_resolve"] = median(resolves) > 0 ? median(reads) / median(resolves) : 0;
}
BENCHMARK(BM_ResolveAgainstRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

// Rows of a resolved sample written per second: the text matrix (0) or the
// binary records (1), each into a file.
void BM_WriteRows(benchmark::State& state) {
    World& world = TheWorld();
    BenchModel model(0.1, world.p);
    world.Prepare(model);
    BasicSample sample(kCases, kControls, 0, 0, 0, 0.01f, "bench");
    sample.BuildSample(world.pools, &model);
    TimeRowWriting(state, world, sample, &model, "rows");
}
BENCHMARK(BM_WriteRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pedigree sample of 500 affected-sib-pair families (DATASET FAMTYPE
// 2 0 0 500) at prevalence 0.1 from the reduced pools: families built per
// second, next to a case-control sample of 1,000 cases and 1,000 controls
// drawn in the same run; then the 2,000 pedigree rows written per second
// (text and binary) next to the 2,000 case-control text rows.
const unsigned kFamilies = 500;

void BM_PedigreeSample(benchmark::State& state) {
    World& world = TheWorld();
    BenchModel model(0.1, world.p);
    world.Prepare(model);
    world.Close(model);
    const std::string pedName = world.dir + "/asp.ped";
    const std::string binName = world.dir + "/asp.bin";
    const std::string ccName = world.dir + "/cc.vexa";
    double build = 0, ccBuild = 0, pedRows = 0, binRows = 0, ccRows = 0;
    unsigned families = 0, written = 0, binWritten = 0, ccWritten = 0;
    for (auto _ : state) {
        Simulation::PedigreeSample asp(0, 0, 0, "asp");
        asp.AddFamilyType(2, 0, kFamilies, 0);
        auto start = std::chrono::steady_clock::now();
        asp.BuildSample(world.pools, &model);
        build = Seconds(start);
        families = static_cast<unsigned>(asp.GetFamilyPositions().size());

        BasicSample cc(kCases, kControls, 0, 0, 0, 0, "bench");
        start = std::chrono::steady_clock::now();
        cc.BuildSample(world.pools, &model);
        ccBuild = Seconds(start);
        {
            Quiet quiet;
            world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &asp, &model);
            world.pools.ResolveGenotypes(world.prefix.c_str(), 0, &cc, &model);
        }
        std::vector<unsigned> counts(4 * asp.GetSnpCount());
        start = std::chrono::steady_clock::now();
        written = asp.WriteDataset(pedName.c_str(), counts.data());
        pedRows = Seconds(start);
        start = std::chrono::steady_clock::now();
        {
            std::ofstream data(binName.c_str(), std::ios::binary | std::ios::trunc);
            std::ofstream meta((binName + ".meta").c_str(), std::ios::trunc);
            binWritten = asp.WriteBinaryDataset(meta, data);
        }
        binRows = Seconds(start);
        start = std::chrono::steady_clock::now();
        ccWritten = cc.WriteDataset(ccName.c_str(), counts.data());
        ccRows = Seconds(start);
    }
    for (const std::string& name : {pedName, binName, binName + ".meta", ccName})
        std::remove(name.c_str());
    state.counters["families_per_s"] = families / build;
    state.counters["cc_individuals_per_s"] = (kCases + kControls) / ccBuild;
    state.counters["build_s_vs_cc"] = build / ccBuild;
    state.counters["ped_rows_per_s"] = written / pedRows;
    state.counters["ped_bin_rows_per_s"] = binWritten / binRows;
    state.counters["cc_rows_per_s"] = ccWritten / ccRows;
    state.counters["ped_rows_vs_cc_rows"] = (written / pedRows) / (ccWritten / ccRows);
}
BENCHMARK(BM_PedigreeSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
