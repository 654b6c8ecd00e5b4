#ifndef CORVANTA_TESTS_DATASETS_DATASET_FIXTURE_H
#define CORVANTA_TESTS_DATASETS_DATASET_FIXTURE_H

#include "datasets/BasicSample.h"
#include "foundation/Random.h"
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "genome/PoolManager.h"
#include "models/PenetranceModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestDatasets {

using Simulation::BasicSample;
using Simulation::ChromPool;
using Simulation::Chromosome;
using Simulation::Individual;
using Simulation::PoolManager;
using TestSupport::Capture;

// A penetrance table filled by the test, its loci given as (pool, locus).
class TableModel : public Simulation::StatusModel::PenetranceModel {
public:
    TableModel(std::vector<std::pair<unsigned, unsigned>> at, std::vector<double> table) {
        for (auto p : at)
            AddDiseaseLoci("", p.first, p.second, 0.5f);
        SetModelSize(at.size());
        for (unsigned i = 0; i < table.size(); ++i)
            AddPenetrance(i, table[i]);
    }
    void Load() override {}
    void Refresh(PoolManager*) override {}
    void GenerateDetailedReport(std::ostream&, std::vector<Simulation::Locus*>&) override {}
    bool Init(std::istream&, PoolManager*) override { return true; }
    std::string GetModelConfiguration() override { return std::string(); }
    void GenerateReport(std::ostream&, unsigned) override {}
    std::string Details() override { return "table"; }
    std::vector<Simulation::StatusModel::DiseaseLocus> Loci() const { return loci; }
};

// Every static setting that the dataset tests change, put back afterwards,
// and a scratch folder for the files.
class DatasetTest : public testing::Test {
protected:
    void SetUp() override {
        threshold = Individual::minAlFreqThreshold;
        freq1 = ChromPool::defFre1;
        freq2 = ChromPool::defFre2;
        minPool = Simulation::PopulationGrowth::GrowthRate::minPoolSize;
        maxCandidates = BasicSample::maxCandidatesWithoutKeep;
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        Utility::Random::globalGenerator.Seed(1371);
    }
    void TearDown() override {
        pools.reset();
        Individual::minAlFreqThreshold = threshold;
        ChromPool::defFre1 = freq1;
        ChromPool::defFre2 = freq2;
        Simulation::PopulationGrowth::GrowthRate::minPoolSize = minPool;
        BasicSample::maxCandidatesWithoutKeep = maxCandidates;
        Utility::Random::globalGenerator.Seed(1371);
    }

    // Pools read from locus files: pool p has counts[p] loci labelled
    // "<label>-<i>" at 1000 * (i + 1) bp, with the given allele-2
    // frequencies (cycled).
    void LocusFilePools(const std::vector<unsigned>& counts, const std::vector<float>& freq2s = {0.3f}) {
        pools.reset(new PoolManager());
        for (unsigned p = 0; p < counts.size(); ++p) {
            const std::string label = "chr" + std::to_string(p + 1);
            std::ostringstream text;
            text << "Locus Log\n" << counts[p] << " Loci\nheader\n";
            for (unsigned i = 0; i < counts[p]; ++i) {
                const float f2 = freq2s[i % freq2s.size()];
                text << label << "-" << i << " " << 1.0f - f2 << " " << f2 << " 0.01 " << 1000 * (i + 1) << " d\n";
            }
            const std::string file = scratch.Write(label + ".loc", text.str());
            pools->AddChromosome(file.c_str(), label.c_str());
        }
        Capture([&] { ASSERT_TRUE(pools->InitializeLoci(0, Prefix().c_str(), false)); });
    }

    // Generated pools of exactly counts[p] loci each, generation zero of
    // `size` chromosomes, archives written under Prefix().
    void GeneratedPools(const std::vector<unsigned>& counts, unsigned size, float minFreq = 0.2f,
                        float maxFreq = 0.5f) {
        ChromPool::defFre1 = minFreq;
        ChromPool::defFre2 = maxFreq;
        Simulation::PopulationGrowth::GrowthRate::minPoolSize = 1;
        pools.reset(new PoolManager());
        for (unsigned p = 0; p < counts.size(); ++p) {
            ChromPool::BlockDefinition block = {counts[p], counts[p] + 1, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
            pools->AddChromosome(1, block, ("chr" + std::to_string(p + 1)).c_str());
        }
        Capture([&] {
            ASSERT_TRUE(pools->InitializeLoci(0, Prefix().c_str(), false));
            ASSERT_TRUE(pools->InitializePools(0, size, Prefix().c_str(), false, true, false));
        });
    }

    std::string Prefix() const { return scratch.File("run"); }

    // A chromosome of pool p whose allele-2 loci are those listed.
    Chromosome Haplotype(unsigned p, const std::vector<unsigned>& allele2) {
        Chromosome c = pools->GetChromosome(p)->NewChromosome();
        for (unsigned l : allele2)
            c[l] = true;
        return c;
    }

    // An individual of every pool with the given genotype code at every
    // locus (1 puts allele 2 on the first haplotype).
    Individual* Uniform(unsigned id, int code) {
        Individual* individual = new Individual(id, id, pools->GetPoolCount());
        for (unsigned p = 0; p < pools->GetPoolCount(); ++p) {
            std::vector<unsigned> all;
            for (unsigned l = 0; l < pools->GetChromosome(p)->GetLoci().size(); ++l)
                all.push_back(l);
            const std::vector<unsigned> none;
            individual->SetChromosomalData(p, Haplotype(p, code >= 1 ? all : none),
                                           Haplotype(p, code == 2 ? all : none));
        }
        return individual;
    }

    TestSupport::ScratchDir scratch{"datasets"};
    std::unique_ptr<PoolManager> pools;
    float threshold = 0.0f, freq1 = 0.5f, freq2 = 0.5f;
    std::uint32_t minPool = 0;
    unsigned long maxCandidates = 0;
};

// A case-control sample of the given quotas and rates labelled "cc".
inline std::unique_ptr<BasicSample> CaseControl(unsigned affected, unsigned unaffected, float ge = 0.0f,
                                                float pe = 0.0f, float md = 0.0f, const char* label = "cc") {
    return std::unique_ptr<BasicSample>(new BasicSample(affected, unaffected, 0, ge, pe, md, label));
}

} // namespace TestDatasets

#endif
