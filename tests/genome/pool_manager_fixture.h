#ifndef CORVANTA_TESTS_GENOME_POOL_MANAGER_FIXTURE_H
#define CORVANTA_TESTS_GENOME_POOL_MANAGER_FIXTURE_H

// Pool managers of generated pools with their generation zero written, and a
// model that only names loci.

#include "chromosome_fixture.h"
#include "genome/DiseaseModel.h"
#include "genome/GrowthRate.h"
#include "genome/PoolManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace TestGenome {

using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::PopulationGrowth::GrowthRate;

// A model whose loci are given by (chromosome, locus) pairs.
class LociModel : public Simulation::StatusModel::DiseaseModel {
public:
    explicit LociModel(std::vector<std::pair<unsigned, unsigned>> at) {
        for (auto p : at)
            AddDiseaseLoci("", p.first, p.second, 0.5f);
    }
    int GetStatus(std::vector<unsigned>&, float& outcome) override {
        outcome = 0.0f;
        return 0;
    }
    unsigned GetModelSize() override { return static_cast<unsigned>(loci.size()); }
    void GenerateReport(std::ostream&, unsigned) override {}
    std::string Details() override { return std::string(); }
};

class Manager : public testing::Test {
protected:
    void SetUp() override {
        prefix = dir + "/run";
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        savedMin = GrowthRate::minPoolSize;
        GrowthRate::minPoolSize = 1;
        PoolManager::simultaneousChrom = 1;
        PoolManager::threadsPerChrom = 1;
        Utility::Random::globalGenerator.Seed(1371);
    }
    void TearDown() override {
        GrowthRate::minPoolSize = savedMin;
        PoolManager::simultaneousChrom = 1;
        PoolManager::threadsPerChrom = 1;
        Utility::Random::globalGenerator.Seed(1371);
    }

    // Three generated pools of about 40, 60 and 80 loci.
    void Define(PoolManager& manager) {
        unsigned sizes[3] = {40, 60, 80};
        for (unsigned i = 0; i < 3; ++i) {
            ChromPool::BlockDefinition block = {sizes[i], sizes[i] + 1, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
            manager.AddChromosome(1, block, ("chr" + std::to_string(i + 1)).c_str());
        }
    }

    // Generation zero of three pools of `size` chromosomes, archives written.
    void BuildGenerationZero(PoolManager& manager, unsigned size, std::uint32_t seed = 5) {
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        Utility::Random::globalGenerator.Seed(seed);
        Define(manager);
        std::string out = Capture([&] {
            ASSERT_TRUE(manager.InitializeLoci(0, prefix.c_str(), false));
            ASSERT_TRUE(manager.InitializePools(0, size, prefix.c_str(), false, true, false));
        });
        EXPECT_EQ(out.substr(0, 3), "...");
    }

    // Generation `generations` of the same layout as another run saves it:
    // built from seed `seed` under the prefix `at` (elsewhere), then advanced.
    void SaveElsewhere(const std::string& at, std::uint32_t seed, unsigned generations, GrowthRate& growth) {
        const std::string own = prefix;
        prefix = at;
        SaveHere(generations, growth, seed);
        prefix = own;
    }

    // Generation `generations` saved under the prefix, as a run from
    // generation zero of 20 chromosomes built from seed `seed` saves it.
    void SaveHere(unsigned generations, GrowthRate& growth, std::uint32_t seed = 5) {
        PoolManager first;
        BuildGenerationZero(first, 20, seed);
        Capture([&] { ASSERT_TRUE(first.AdvanceGenerations(generations, &growth, false)); });
    }

    TestSupport::ScratchDir scratch{"manager"};
    const std::string dir = scratch.Path();
    std::string prefix;
    std::uint32_t savedMin = 0;
};

} // namespace TestGenome

#endif
