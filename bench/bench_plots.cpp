// D' and r² plots of a simulated pool: 1,000 and 5,000 loci (both in the
// smallest image tier) and, for the cell values, 100 loci (the first tier).
// The pool is made as a run makes it by default: random alleles, blocks of
// 5 to 100 SNPs with the default recombination fractions, 2,000 chromosomes
// advanced 500 generations (long enough for drift to build blocks); seeded,
// on one filler, so every run draws the same pool. The plots cover its first
// loci that are not fixed. Counters: bytes written, image size and pairs
// drawn.
//
// Next to each plot: the PNG encoding of the very same image on its own
// (libpng filtering and zlib at the plots' level 3), and at level 0 (stored,
// no deflate), so that the encoding's share of a plot is the ratio of the
// two times in one run.
//
// BM_Diamonds: cell diamonds filled by spans next to the same diamonds set
// pixel by pixel.
//
// `bench_plots --write-plots=<prefix>` writes the whole-chromosome D' and r²
// plots of the 1,000-locus pool and the overview and detail plots of its
// largest block, to look at.
#include "drawing/PngImage.h"
#include "foundation/Random.h"
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"
#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"
#include "ld/LdPngWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Simulation::ChromPool;
using Simulation::Visualization::ImageParameters;
using Simulation::Visualization::LdPlotter;
using Simulation::Visualization::LdPrimePngWriter;
using Simulation::Visualization::LdRSquaredPngWriter;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";

// The simulated pool, made once.
ChromPool& SimulatedPool() {
    static std::unique_ptr<ChromPool> pool;
    if (!pool) {
        std::streambuf* console = std::cout.rdbuf(nullptr);   // founder settings, progress dots
        Utility::Random::globalGenerator.Seed(2024);
        pool.reset(new ChromPool(0, 110u));
        pool->SetLabel("Chr1");
        ChromPool::BlockDefinition block = {5, 100, 0.0001f, 0.0005f, 0.00001f, 0.00005f, 1.0f, 0};
        pool->DefineDefaultBlock(block);
        std::map<std::string, Simulation::Locus> labels;
        pool->InitLoci(0, labels);
        pool->BuildPool(2000);
        Simulation::PopulationGrowth::LinearGrowth growth(2000.0f, 0.0f, 0.0f);
        pool->AdvanceGenerations(500, &growth, 1);
        pool->CalculateAlleleFrequencies(ChromPool::fastLD ? ChromPool::maxLDIndividuals : 0);
        std::cout.rdbuf(console);
    }
    return *pool;
}

// A plotter over the pool's first `loci` loci that are not fixed, its pass
// run and its blocks ranked; one per size, made once.
LdPlotter& Plotter(unsigned loci) {
    static std::map<unsigned, std::unique_ptr<LdPlotter> > plotters;
    std::unique_ptr<LdPlotter>& plotter = plotters[loci];
    if (!plotter) {
        ChromPool& pool = SimulatedPool();
        std::vector<Simulation::Locus> first;
        for (const Simulation::Locus& l : pool.GetLoci())
            if (first.size() < loci && l.GetMinAlleleFreq() > 0.0001f)
                first.push_back(l);
        std::streambuf* console = std::cout.rdbuf(nullptr);
        plotter.reset(new LdPlotter(0.0001f, pool.GetPool(), first));
        plotter->CalculateLD2("bench");
        std::cout.rdbuf(console);
        plotter->Init();
        plotter->SetLabel(pool.GetLabel().c_str());
    }
    return *plotter;
}

// A scratch folder for the plots, removed at the end.
struct Scratch {
    Scratch() {
        char pattern[] = "/tmp/corvanta_plotsXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    std::remove((dir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    std::string dir;
};

long long FileSize(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? static_cast<long long>(s.st_size) : -1;
}

std::size_t Pairs(const LdPlotter& plotter) {
    std::size_t pairs = 0;
    for (std::size_t k = 0; k < plotter.GetRecordCount(); ++k)
        pairs += plotter.GetRecords()[k].locusA ? 1 : 0;
    return pairs;
}

// The whole-chromosome plot: D' (range 0) or r² (range 1) of range(1) loci.
void BM_Plot(benchmark::State& state) {
    const bool rSquared = state.range(0) == 1;
    const unsigned loci = static_cast<unsigned>(state.range(1));
    ImageParameters::font = kFont;
    LdPlotter& plotter = Plotter(loci);
    Scratch scratch;
    const std::string name = scratch.dir + "/pool";
    std::string file;
    unsigned height = 0, width = 0;
    for (auto _ : state) {
        file = rSquared ? plotter.WriteLdRSquared(name.c_str(), nullptr, height, width, 0, "sum")
                        : plotter.WriteLdDPrime(name.c_str(), nullptr, height, width, 0, "sum");
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(FileSize(file));
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["pairs"] = static_cast<double>(Pairs(plotter));
    state.counters["loci"] = static_cast<double>(plotter.GetLoci().size());
    state.SetLabel(rSquared ? "r2" : "D'");
}
BENCHMARK(BM_Plot)
    ->Args({0, 100})->Args({1, 100})
    ->Args({0, 1000})->Args({1, 1000})
    ->Args({0, 5000})->Args({1, 5000})
    ->Unit(benchmark::kMillisecond);

// The encoding of a plot's image alone: the D' plot of range(0) loci drawn
// once, then written again and again at compression level range(1).
void BM_EncodeOnly(benchmark::State& state) {
    const unsigned loci = static_cast<unsigned>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    ImageParameters::font = kFont;
    LdPlotter& plotter = Plotter(loci);
    Scratch scratch;
    unsigned long rows = 0, columns = 0;
    plotter.CountRC(0, plotter.GetLoci().size() - 1, rows, columns);
    ImageParameters* layout = new ImageParameters();
    layout->Init(static_cast<int>(columns), static_cast<int>(rows));
    LdPrimePngWriter writer(layout, plotter.GetLoci().front().GetLocation(), plotter.GetLoci().back().GetLocation());
    const std::string file =
        plotter.WriteLdData((scratch.dir + "/encode").c_str(), 0, static_cast<unsigned>(columns - 1), &writer, 0);
    for (Simulation::BlockListNode* block : *plotter.GetRankedBlocks())
        writer.AddBlock(block, 1);
    Drawing::PngImage& png = *writer.Layout().png;
    png.setcompressionlevel(level);
    for (auto _ : state)
        if (!png.close())
            state.SkipWithError("cannot write");
    state.counters["bytes"] = static_cast<double>(FileSize(file));
    png.setcompressionlevel(ImageParameters::imageCompressionLevel);
}
BENCHMARK(BM_EncodeOnly)
    ->Args({100, 3})->Args({1000, 3})->Args({5000, 3})
    ->Args({1000, 0})->Args({5000, 0})
    ->Unit(benchmark::kMillisecond);

// Diamonds of range(0) pixels across, packed over a 2,000 x 1,000 image:
// filled by row spans (range(1) = 0) or pixel by pixel, each pixel tested
// and set through plot() with its colour worked out once per cell
// (range(1) = 1), the same pixels either way.
void BM_Diamonds(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool perPixel = state.range(1) == 1;
    Drawing::PngImage png(2000, 1000, 0.65, "/dev/null");
    const int step = std::max(1, size / 2 + 1);
    std::size_t cells = 0;
    for (auto _ : state) {
        cells = 0;
        for (int y = 1; y <= 1000; y += step)
            for (int x = 1; x <= 2000; x += step, ++cells) {
                const double red = 1.0, grey = (x % 7) / 7.0;
                if (!perPixel) {
                    png.filleddiamond(x, y, size, size, red, grey, grey);
                    continue;
                }
                const int r = 65535, g = static_cast<int>(grey * 65535);
                const long long half = size / 2;
                for (long long py = y - half; py <= y + half; ++py)
                    for (long long px = x - half; px <= x + half; ++px) {
                        const long long dx = std::llabs(px - x), dy = std::llabs(py - y);
                        if (2 * dx * size + 2 * dy * size <= static_cast<long long>(size) * size)
                            png.plot(static_cast<int>(px), static_cast<int>(py), r, g, g);
                    }
            }
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.SetLabel(perPixel ? "per pixel" : "spans");
}
BENCHMARK(BM_Diamonds)->Args({2, 0})->Args({2, 1})->Args({8, 0})->Args({8, 1})->Args({32, 0})->Args({32, 1})
    ->Unit(benchmark::kMillisecond);

int WritePlots(const std::string& prefix) {
    ImageParameters::font = kFont;
    LdPlotter& plotter = Plotter(1000);
    unsigned h = 0, w = 0;
    std::cout << plotter.WriteLdDPrime(prefix.c_str(), nullptr, h, w, 0, "sum") << "\n"
              << plotter.WriteLdRSquared(prefix.c_str(), nullptr, h, w, 0, "sum") << "\n";
    if (!plotter.GetRankedBlocks()->empty()) {
        Simulation::BlockListNode* block = plotter.GetRankedBlocks()->front();
        const std::string blockName = prefix + ".1";
        std::cout << "largest block: " << block->GetLabel() << ", " << block->BlockCount() << " loci\n"
                  << plotter.WriteLdDPrime(blockName.c_str(), block, h, w, ChromPool::highBufferSize, "-ovr") << "\n"
                  << plotter.WriteLdDPrime(blockName.c_str(), block, h, w, ChromPool::detailsBufferSize, "-det")
                  << "\n"
                  << plotter.WriteLdRSquared(blockName.c_str(), block, h, w, ChromPool::detailsBufferSize, "-det")
                  << "\n";
    }
    std::cout << plotter.GetBlocks().validBlocks.size() << " blocks\n";
    return plotter.GetFailedOutputs().empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-plots=", 14) == 0)
            return WritePlots(argv[i] + 14);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
