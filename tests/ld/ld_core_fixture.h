#ifndef CORVANTA_TESTS_LD_LD_CORE_FIXTURE_H
#define CORVANTA_TESTS_LD_LD_CORE_FIXTURE_H

// Pools of hand-made or random haplotypes for the LD tests, and a fixture
// that restores every LD setting a test changes.

#include "genome/ChromPool.h"
#include "genome/Chromosome.h"
#include "genome/PoolManager.h"
#include "ld/LdPlotter.h"
#include "ld/WorkerThreads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TestLd {

// Loci at the given locations (ids in order, labels SNP<id>) and resolved
// chromosomes over them.
struct HaplotypePool {
    std::vector<Simulation::Locus> loci;
    std::vector<Simulation::Chromosome> chromosomes;

    explicit HaplotypePool(const std::vector<unsigned>& locations) {
        for (std::size_t i = 0; i < locations.size(); ++i)
            loci.emplace_back(static_cast<unsigned>(i), 0, 0.5f, 0.5f, 0.001f, 0.0f, "SNP" + std::to_string(i),
                              locations[i], "");
    }

    // Appends a chromosome with allele 2 where alleles2 is true.
    void Add(const std::vector<bool>& alleles2, unsigned copies = 1) {
        for (unsigned c = 0; c < copies; ++c) {
            Simulation::Chromosome chrom(&loci, 0.0, nullptr);
            for (std::size_t i = 0; i < alleles2.size(); ++i)
                chrom[i] = alleles2[i];
            chromosomes.push_back(chrom);
        }
    }

    // Allele frequencies over the first `counted` chromosomes, computed as
    // the pool computes them before an LD step.
    void SetFrequencies(std::size_t counted) { SetFrequencies(loci, chromosomes, counted); }

    static void SetFrequencies(std::vector<Simulation::Locus>& loci,
                               const std::vector<Simulation::Chromosome>& chromosomes, std::size_t counted) {
        counted = std::min(counted, chromosomes.size());
        for (Simulation::Locus& l : loci) {
            std::size_t twos = 0;
            for (std::size_t c = 0; c < counted; ++c)
                twos += chromosomes[c].Allele(l.GetID()) ? 1 : 0;
            l.SetFreq1(static_cast<float>(static_cast<double>(counted - twos) / static_cast<double>(counted)));
            l.SetFreq2(static_cast<float>(static_cast<double>(twos) / static_cast<double>(counted)));
        }
    }
};

// A pool with LD: chromosomes are mosaics of a few founder haplotypes with
// rare switches and rare mutations, over loci with random gaps (some wide
// enough to end a row).
inline HaplotypePool RandomPool(std::mt19937& rng, std::size_t lociCount, std::size_t chromosomeCount,
                                unsigned maxGap) {
    std::vector<unsigned> locations;
    unsigned at = 100;
    for (std::size_t i = 0; i < lociCount; ++i) {
        locations.push_back(at);
        at += (rng() % 23 == 0) ? maxGap * 8 : static_cast<unsigned>(rng() % maxGap);
    }
    HaplotypePool pool(locations);
    const std::size_t founders = 5;
    std::vector<std::vector<bool> > founder(founders, std::vector<bool>(lociCount));
    for (auto& f : founder)
        for (std::size_t i = 0; i < lociCount; ++i)
            f[i] = rng() % 3 == 0;
    for (std::size_t c = 0; c < chromosomeCount; ++c) {
        std::vector<bool> bits(lociCount);
        std::size_t source = rng() % founders;
        for (std::size_t i = 0; i < lociCount; ++i) {
            if (rng() % 40 == 0)
                source = rng() % founders;
            bits[i] = founder[source][i] != (rng() % 200 == 0);
        }
        pool.Add(bits);
    }
    return pool;
}

// Saves and restores the static settings that the LD code reads.
class LdSettings : public ::testing::Test {
protected:
    void SetUp() override {
        fastLD = Simulation::ChromPool::fastLD;
        maxLD = Simulation::ChromPool::maxLDIndividuals;
        threads = Simulation::PoolManager::threadsPerChrom;
        distance = Simulation::Visualization::LdPlotter::maxSnpDistance;
        running = Simulation::ChromPool::continueRunning;
    }
    void TearDown() override {
        Simulation::ChromPool::fastLD = fastLD;
        Simulation::ChromPool::maxLDIndividuals = maxLD;
        Simulation::PoolManager::threadsPerChrom = threads;
        Simulation::Visualization::LdPlotter::maxSnpDistance = distance;
        Simulation::ChromPool::continueRunning = running;
        Simulation::Visualization::LimitWorkerStarts(-1);
    }

private:
    bool fastLD = true;
    unsigned maxLD = 1500;
    unsigned threads = 1;
    unsigned distance = 500000;
    bool running = true;
};

// Runs the pass with its timing line kept off the test output.
inline std::string RunPass(Simulation::Visualization::LdPlotter& plotter, bool current = true) {
    return TestSupport::Capture([&] {
        if (current)
            plotter.CalculateLD2("unused");
        else
            plotter.CalculateLD();
    });
}

} // namespace TestLd

#endif
