#ifndef CORVANTA_TESTS_LD_LD_POOL_FIXTURE_H
#define CORVANTA_TESTS_LD_LD_POOL_FIXTURE_H

// Settings saved and restored around the tests of the pools' LD steps, and
// pools of hand-made haplotypes for them.

#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "ld/ImageParameters.h"
#include "ld/LocusSelection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace TestGenome {

// Restores every static setting that the LD steps read.
class LdSettings : public testing::Test {
protected:
    void SetUp() override {
        saved = Saved{Simulation::ChromPool::fastLD,
                      Simulation::ChromPool::maxLDIndividuals,
                      Simulation::ChromPool::plotScanSize,
                      Simulation::ChromPool::UseAltLD,
                      Simulation::ChromPool::writeDPrimePlots,
                      Simulation::ChromPool::writeRSquaredPlots,
                      Simulation::ChromPool::writeLdTextReport,
                      Simulation::ChromPool::numberOfBlocksToReport,
                      Simulation::ChromPool::reportWidth,
                      Simulation::ChromPool::cssFilename,
                      Simulation::PoolManager::simultaneousChrom,
                      Simulation::PoolManager::threadsPerChrom,
                      Simulation::Visualization::LocusSelection::maxReportedEntries,
                      Simulation::Visualization::ImageParameters::font};
        // Plots without text: no font lookup, the same pixels everywhere.
        Simulation::Visualization::ImageParameters::font = "corvanta-test-no-font.ttf";
    }
    void TearDown() override {
        Simulation::ChromPool::fastLD = saved.fastLD;
        Simulation::ChromPool::maxLDIndividuals = saved.maxLD;
        Simulation::ChromPool::plotScanSize = saved.scan;
        Simulation::ChromPool::UseAltLD = saved.altLD;
        Simulation::ChromPool::writeDPrimePlots = saved.dPrime;
        Simulation::ChromPool::writeRSquaredPlots = saved.rSquared;
        Simulation::ChromPool::writeLdTextReport = saved.text;
        Simulation::ChromPool::numberOfBlocksToReport = saved.blocks;
        Simulation::ChromPool::reportWidth = saved.width;
        Simulation::ChromPool::cssFilename = saved.css;
        Simulation::PoolManager::simultaneousChrom = saved.workers;
        Simulation::PoolManager::threadsPerChrom = saved.threads;
        Simulation::Visualization::LocusSelection::maxReportedEntries = saved.entries;
        Simulation::Visualization::ImageParameters::font = saved.font;
    }

private:
    struct Saved {
        bool fastLD;
        unsigned maxLD, scan;
        bool altLD, dPrime, rSquared, text;
        unsigned blocks, width;
        std::string css;
        unsigned workers, threads, entries;
        std::string font;
    } saved;
};

// Sets the alleles of a pool's chromosomes: chromosome c gets allele 2 at
// locus i when rows[c][i] is '1'.
inline void FillPool(Simulation::ChromPool& pool, const std::vector<std::string>& rows) {
    std::vector<Simulation::Chromosome>& chromosomes = pool.GetPool();
    chromosomes.clear();
    for (const std::string& row : rows) {
        Simulation::Chromosome c = pool.NewChromosome();
        for (std::size_t i = 0; i < row.size(); ++i)
            c[i] = row[i] == '1';
        chromosomes.push_back(c);
    }
}

// A pool of `locations.size()` loci labelled <label>-<i>, over the rows.
inline std::unique_ptr<Simulation::ChromPool> HandPool(const std::string& label, unsigned generation,
                                                       const std::vector<unsigned>& locations,
                                                       const std::vector<std::string>& rows) {
    std::unique_ptr<Simulation::ChromPool> pool(new Simulation::ChromPool(0, 1u));
    pool->SetLabel(label);
    pool->SetGeneration(generation);
    for (std::size_t i = 0; i < locations.size(); ++i)
        pool->GetLoci().emplace_back(static_cast<unsigned>(i), 0, 0.5f, 0.5f, 0.001f, 0.0f,
                                     label + "-" + std::to_string(i), locations[i]);
    FillPool(*pool, rows);
    return pool;
}

// Rows in which loci 0-2 carry one allele pattern and loci 3-5 another, each
// combination `copies` times: two blocks of 3 SNPs in perfect LD, no LD
// between them.
inline std::vector<std::string> TwoBlockRows(unsigned copies) {
    std::vector<std::string> rows;
    for (const char* row : {"000000", "000111", "111000", "111111"})
        for (unsigned k = 0; k < copies; ++k)
            rows.push_back(row);
    return rows;
}

// Every combination of six alleles: no LD at all, so no block.
inline std::vector<std::string> NoBlockRows() {
    std::vector<std::string> rows;
    for (unsigned v = 0; v < 64; ++v) {
        std::string row;
        for (unsigned i = 0; i < 6; ++i)
            row += (v >> i) & 1 ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

// Mosaics of a few random founders over the pool's loci, with rare switches:
// stretches of strong LD, so that blocks are found.
inline void MosaicPool(Simulation::ChromPool& pool, std::mt19937& rng, unsigned count) {
    const std::size_t n = pool.GetLoci().size();
    std::vector<std::string> founders(4, std::string(n, '0'));
    for (std::string& f : founders)
        for (char& a : f)
            a = rng() % 3 == 0 ? '1' : '0';
    std::vector<std::string> rows;
    for (unsigned c = 0; c < count; ++c) {
        std::string row(n, '0');
        std::size_t source = rng() % founders.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 30 == 0)
                source = rng() % founders.size();
            row[i] = founders[source][i];
        }
        rows.push_back(row);
    }
    FillPool(pool, rows);
}

} // namespace TestGenome

#endif
