#include "genome/PoolManager.h"

#include "chromosome_fixture.h"
#include "datasets/BasicSample.h"
#include "foundation/Exception.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "models/DiseaseModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

using Simulation::ChromPool;
using Simulation::Chromosome;
using Simulation::Individual;
using Simulation::Locus;
using Simulation::PoolManager;
using Simulation::PopulationGrowth::GrowthRate;
using Simulation::PopulationGrowth::LinearGrowth;
using TestGenome::Bits;
using TestGenome::Capture;

namespace {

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

    TestSupport::ScratchDir scratch{"manager"};
    const std::string dir = scratch.Path();
    std::string prefix;
    std::uint32_t savedMin = 0;
};

} // namespace

TEST_F(Manager, GenerationZeroWrittenAndReloaded) {
    PoolManager first;
    BuildGenerationZero(first, 30);
    // Labels run on over the pools; ids restart.
    unsigned firstCount = first.GetChromosome(0)->GetLocusCount();
    EXPECT_EQ(first.GetChromosome(1)->GetLoci().front().GetLabel(), "RL1-" + std::to_string(firstCount + 1));
    Locus found;
    ASSERT_TRUE(first.GetLocusReference("RL0-1", found));
    EXPECT_EQ(found.GetChromID(), 0u);
    ASSERT_TRUE(first.GetLocusReference(("RL2-" + std::to_string(firstCount + 61)).c_str(), found));
    EXPECT_EQ(found.GetChromID(), 2u);
    EXPECT_EQ(first.GetExpressionCount(), 30u);

    // A fresh manager loads generation 0 (-l 0): the generated pools' locus
    // files are the ones the first run wrote.
    PoolManager second;
    Define(second);
    std::string out = Capture([&] {
        ASSERT_TRUE(second.InitializeLoci(0, prefix.c_str(), true));
        ASSERT_TRUE(second.InitializePools(0, 30, prefix.c_str(), true, false, false));
    });
    for (unsigned p = 0; p < 3; ++p) {
        ChromPool* a = first.GetChromosome(p);
        ChromPool* b = second.GetChromosome(p);
        ASSERT_EQ(a->GetLocusCount(), b->GetLocusCount());
        for (unsigned l = 0; l < a->GetLocusCount(); ++l) {
            EXPECT_EQ(a->GetLoci()[l].GetLabel(), b->GetLoci()[l].GetLabel());
            EXPECT_EQ(a->GetLoci()[l].GetLocation(), b->GetLoci()[l].GetLocation());
        }
        ASSERT_EQ(a->GetPoolSize(), b->GetPoolSize());
        for (std::size_t k = 0; k < a->GetPoolSize(); ++k)
            EXPECT_EQ(Bits(a->GetPool()[k]), Bits(b->GetPool()[k]));
    }
    EXPECT_TRUE(second.GetLocusReference("RL0-1", found));
}

TEST_F(Manager, MissingFilesStopLoadingAtThatPool) {
    PoolManager first;
    BuildGenerationZero(first, 10);
    std::remove(first.GeneratePhasedFilename(0, 1, prefix.c_str(), false).c_str());

    PoolManager second;
    Define(second);
    std::string out = Capture([&] {
        ASSERT_TRUE(second.InitializeLoci(0, prefix.c_str(), true));
        EXPECT_FALSE(second.InitializePools(0, 10, prefix.c_str(), true, false, false));
    });
    EXPECT_NE(out.find("Exception: The file, " + prefix + ".0.chr2.phased, couldn't be found. \n"), std::string::npos)
        << out;
    EXPECT_EQ(second.GetChromosome(0)->GetPoolSize(), 10u);
    EXPECT_EQ(second.GetChromosome(2)->GetPoolSize(), 0u);
    EXPECT_FALSE(second.IsReady());

    // Loci of a generation that was never saved.
    PoolManager third;
    Define(third);
    out = Capture([&] { EXPECT_FALSE(third.InitializeLoci(7, prefix.c_str(), true)); });
    EXPECT_NE(out.find("couldn't be found"), std::string::npos);
}

TEST_F(Manager, ForcedFrequenciesAndQueries) {
    PoolManager manager;
    ChromPool::BlockDefinition block = {5, 6, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
    manager.AddChromosome(1, block, "a");
    manager.AddChromosome(1, block, "b");
    Utility::Random::globalGenerator.Seed(3);
    EXPECT_TRUE(manager.ForceAlleleFreqRange(0, 3, 0.2f, 0.2f));
    EXPECT_FALSE(manager.ForceAlleleFreqRange(0, 3, 0.4f, 0.1f));
    ASSERT_EQ(manager.GetForcedFrequencies().size(), 1u);
    EXPECT_EQ(manager.GetForcedFrequencies()[0].freq1, 0.2f);
    EXPECT_EQ(manager.GetForcedFrequencies()[0].freq2, 0.8f);
    manager.ForceAlleleFrequency(5, 0, 0.3f, 0.7f);
    std::string out = Capture([&] { EXPECT_TRUE(manager.InitializeLoci(0, prefix.c_str(), false)); });
    EXPECT_NE(out.find("\nAn error was encountered trying to force allele frequencies: 5 0 0.3 0.7\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(manager.GetChromosome(0)->GetLoci()[3].Freq1(), 0.2f);

    Locus locus;
    EXPECT_FALSE(manager.GetLocusReference("", locus));
    out = Capture([&] { EXPECT_FALSE(manager.GetLocusReference("nosuch", locus)); });
    EXPECT_EQ(out.substr(0, 42), " Can't find nosuch in our map (10). Here i");
    EXPECT_NE(out.find("Locus RL0-1 : 0:RL0-1\n"), std::string::npos);
    float f1, f2;
    EXPECT_FALSE(manager.GetAlleleFrequency(2, 0, f1, f2));
    EXPECT_TRUE(manager.GetAlleleFrequency(1, 0, f1, f2));

    std::ostringstream report;
    manager.GenerateReport(report, 45);
    EXPECT_EQ(report.str().substr(0, 22 + 23), std::string(22, ' ') + "Chromosome Pool Count: ");
    EXPECT_EQ(report.str().find("Expression Count"), std::string::npos);

    PoolManager empty;
    EXPECT_EQ(empty.GetExpressionCount(), 0u);
    EXPECT_TRUE(empty.AdvanceGenerations(3, nullptr, false));
}

TEST_F(Manager, FileNamesAndLabels) {
    PoolManager manager;
    ChromPool::BlockDefinition block = {5, 6, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
    manager.AddChromosome(1, block, "chr1");
    manager.AddChromosome(1, block, "my chrom");
    struct Case { std::string got, expected; };
    std::vector<Case> cases = {
        {manager.GeneratePhasedFilename(250, 0, "run", false), "run.250.chr1.phased"},
        {manager.GeneratePhasedFilename(250, 0, "run", true), "run.250.chr1.dataset.phased"},
        {manager.GeneratePhasedFilename(250, 0, "run", 3, false), "run.250.chr1.3.phased"},
        {manager.GeneratePhasedFilename(250, 0, "run", -2, false), "run.250.chr1.-2.phased"},
        {manager.GenerateMarkerInfoFilename(250, 0, "run", false), "run.250.chr1.info"},
        {manager.GenerateMarkerInfoFilename(250, 0, "run", 7u, true), "run.250.chr1.dataset.7.info"},
        {manager.GeneratePhasedFilename(0, 1, "out/run", false), "out/run.0.my chrom.phased"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);

    for (const char* bad : {"../up", "a/b", "a\\b", "x..y", "tab\there", ""}) {
        try {
            manager.AddChromosome(1, block, bad);
            FAIL() << bad;
        } catch (const Utility::Exception::General& e) {
            EXPECT_NE(e.GetErrorMessage().find("cannot name output files"), std::string::npos);
        }
    }
    EXPECT_EQ(manager.GetPoolCount(), 2u);
}

TEST_F(Manager, OneWorkerReproducesArchivesByteForByte) {
    LinearGrowth growth(20.0f, 5.0f, 0.0f);
    std::vector<std::string> archives[2];
    for (int run = 0; run < 2; ++run) {
        PoolManager manager;
        BuildGenerationZero(manager, 20, 9);
        Utility::Random::globalGenerator.Seed(77);
        std::string out = Capture([&] { EXPECT_TRUE(manager.AdvanceGenerations(3, &growth, false)); });
        EXPECT_NE(out.find("\nchr2 advanced 3 (pop. 35).\n"), std::string::npos) << out;
        EXPECT_EQ(manager.GetGeneration(), 3u);
        for (unsigned p = 0; p < 3; ++p)
            archives[run].push_back(TestSupport::ReadFile(manager.GeneratePhasedFilename(3, p, prefix.c_str(), false)));
    }
    EXPECT_EQ(archives[0], archives[1]);
    EXPECT_EQ(archives[0][0].size(), 16 + 35 * 4 * (40 / 32 + 1));
}

TEST_F(Manager, PoolManagerThreadedWorkersAdvanceEveryPool) {
    LinearGrowth growth(20.0f, 4.0f, 0.0f);
    PoolManager manager;
    BuildGenerationZero(manager, 20);
    PoolManager::simultaneousChrom = 3;
    PoolManager::threadsPerChrom = 2;
    Capture([&] { EXPECT_TRUE(manager.AdvanceGenerations(2, &growth, true)); });
    EXPECT_EQ(manager.GetGeneration(), 2u);
    for (unsigned p = 0; p < 3; ++p) {
        ChromPool* pool = manager.GetChromosome(p);
        EXPECT_EQ(pool->GetGeneration(), 2u);
        EXPECT_TRUE(pool->IsClosed());
        EXPECT_EQ(pool->GetDrawSize(), 28u);
    }
    // Closed pools load their archives again for the next stretch.
    Capture([&] { EXPECT_TRUE(manager.AdvanceGenerations(1, &growth, true)); });
    EXPECT_EQ(manager.GetGeneration(), 3u);

    PoolManager fresh;
    Define(fresh);
    Capture([&] {
        ASSERT_TRUE(fresh.InitializeLoci(3, prefix.c_str(), true));
        ASSERT_TRUE(fresh.InitializePools(3, 0, prefix.c_str(), true, false, false));
    });
    for (unsigned p = 0; p < 3; ++p)
        EXPECT_EQ(fresh.GetChromosome(p)->GetPoolSize(), 32u);
}

TEST_F(Manager, PoolManagerThreadedWorkerFailureReachesTheCaller) {
    LinearGrowth growth(20.0f, 4.0f, 0.0f);
    PoolManager manager;
    BuildGenerationZero(manager, 20);
    PoolManager::simultaneousChrom = 2;
    // Closed pools at a later generation whose archives are gone: an error,
    // never an advance from stale memory.
    Capture([&] { manager.AdvanceGenerations(1, &growth, true); });
    for (unsigned p = 0; p < 3; ++p)
        std::remove(manager.GeneratePhasedFilename(1, p, prefix.c_str(), false).c_str());
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_THROW(manager.AdvanceGenerations(1, &growth, true), Utility::Exception::FileNotFound);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("advanced"), std::string::npos) << out;
    EXPECT_EQ(manager.GetGeneration(), 1u);

    // At generation 0 an open pool advances from memory without its archive;
    // a closed one without its archive reports it and then has nothing to
    // breed from.
    PoolManager zero;
    Define(zero);
    Capture([&] {
        zero.InitializeLoci(0, prefix.c_str(), false);
        zero.InitializePools(0, 10, prefix.c_str(), false, false, false);
    });
    for (unsigned p = 0; p < 3; ++p)
        std::remove(zero.GeneratePhasedFilename(0, p, prefix.c_str(), false).c_str());
    PoolManager::simultaneousChrom = 1;
    PoolManager zeroClosed;
    Define(zeroClosed);
    Capture([&] {
        zeroClosed.InitializeLoci(0, prefix.c_str(), false);
        zeroClosed.InitializePools(0, 10, prefix.c_str(), false, false, false);
    });
    Capture([&] { EXPECT_TRUE(zero.AdvanceGenerations(1, &growth, true)); });
    EXPECT_EQ(zero.GetGeneration(), 1u);
    for (unsigned p = 0; p < 3; ++p) {
        std::remove(zeroClosed.GeneratePhasedFilename(0, p, prefix.c_str(), false).c_str());
        zeroClosed.GetChromosome(p)->ClosePool(true);
    }
    testing::internal::CaptureStdout();
    EXPECT_THROW(zeroClosed.AdvanceGenerations(1, &growth, true), Utility::Exception::General);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Starting at generation 0, but unable to load. Rebuilding the loci\n"), std::string::npos);
}

TEST_F(Manager, DrawingWithoutReuseAndResolvingGenotypes) {
    PoolManager manager;
    BuildGenerationZero(manager, 12);
    LociModel model({{0, 3}, {2, 10}});
    manager.InsertModel(&model);
    EXPECT_EQ(manager.GetChromosome(1)->GetModelLoci().size(), 0u);
    ASSERT_TRUE(manager.PrepForSampling(prefix.c_str(), 0, &model));
    EXPECT_TRUE(manager.GetChromosome(0)->IsClosed());
    EXPECT_FALSE(manager.GetChromosome(1)->IsClosed());   // no model loci: not read
    EXPECT_EQ(manager.GetChromosome(0)->GetPoolSize(), 12u);

    // Close every pool to its reduced chromosomes, as after a first dataset.
    for (unsigned p = 0; p < 3; ++p)
        manager.GetChromosome(p)->ClosePool(true);
    EXPECT_EQ(manager.GetChromosome(0)->GetPoolSize(), 0u);
    EXPECT_EQ(manager.GetChromosome(0)->GetDrawSize(), 12u);

    std::set<std::string> pairs[3];
    for (int round = 0; round < 3; ++round) {
        Simulation::BasicSample sample(0, 0, 0, 0.0f, 0.0f, 0.0f, "drawn");
        for (unsigned n = 0; n < 10; ++n) {
            Individual* individual = new Individual(n, n, 3);
            for (unsigned p = 0; p < 3; ++p)
                manager.GetChromosome(p)->DrawIndividual(individual);
            for (unsigned p = 0; p < 3; ++p) {
                manager.GetChromosome(p)->ReserveIndividual(individual);
                EXPECT_TRUE(pairs[p].insert(individual->GetPoolID(p)).second) << "pair given twice";
            }
            // Reduced chromosomes carry the model alleles only.
            EXPECT_EQ(individual->GetHaplotypeA(0).GetLocusCount(), manager.GetChromosome(0)->GetLocusCount());
            sample.Add(individual);
        }
        ASSERT_TRUE(manager.ResolveGenotypes(prefix.c_str(), 0, &sample, &model));
        // The resolved haplotypes are the archive's chromosomes.
        PoolManager reader;
        Define(reader);
        Capture([&] {
            reader.InitializeLoci(0, prefix.c_str(), true);
            reader.InitializePools(0, 12, prefix.c_str(), true, false, false);
        });
        for (Individual* individual : sample.GetIndividuals())
            for (unsigned p = 0; p < 3; ++p) {
                const std::vector<Chromosome>& full = reader.GetChromosome(p)->GetPool();
                EXPECT_EQ(Bits(individual->GetHaplotypeB(p)), Bits(full[individual->GetChromIDA(p)]));
                EXPECT_EQ(Bits(individual->GetHaplotypeA(p)), Bits(full[individual->GetChromIDB(p)]));
            }
        for (unsigned p = 0; p < 3; ++p)
            EXPECT_TRUE(manager.GetChromosome(p)->IsClosed());
    }

    // A missing archive: the pools after it are untouched and the result is false.
    std::remove(manager.GeneratePhasedFilename(0, 1, prefix.c_str(), false).c_str());
    Simulation::BasicSample sample(0, 0, 0, 0.0f, 0.0f, 0.0f, "drawn");
    Individual* individual = new Individual(0, 0, 3);
    for (unsigned p = 0; p < 3; ++p)
        manager.GetChromosome(p)->DrawIndividual(individual);
    sample.Add(individual);
    std::string out = Capture([&] { EXPECT_FALSE(manager.ResolveGenotypes(prefix.c_str(), 0, &sample, &model)); });
    EXPECT_NE(out.find("Exception: The file, "), std::string::npos);
}

// Resolution reads only the chromosomes drawn: a pair beyond the archive is
// reported and fails the resolution; the pools keep their reduced
// chromosomes and can be drawn from again.
TEST_F(Manager, ResolvingAPairTheArchiveDoesNotHold) {
    PoolManager manager;
    BuildGenerationZero(manager, 12);
    LociModel model({{0, 3}});
    ASSERT_TRUE(manager.PrepForSampling(prefix.c_str(), 0, &model));
    Simulation::BasicSample sample(0, 0, 0, 0.0f, 0.0f, 0.0f, "drawn");
    Individual* individual = new Individual(7, 7, 3);
    for (unsigned p = 0; p < 3; ++p)
        manager.GetChromosome(p)->DrawIndividual(individual);
    individual->SetChromIDs(1, 50, 3);
    sample.Add(individual);
    unsigned failed = 9;
    std::string out = Capture([&] {
        EXPECT_FALSE(manager.ResolveGenotypes(prefix.c_str(), 0, &sample, &model, &failed));
    });
    EXPECT_EQ(failed, 1u);
    EXPECT_NE(out.find("Chromosome chr2: individual 7 of family 7 was drawn as pair 50x3, but the pool read for its "
                       "genotypes holds 12 chromosomes.\n"),
              std::string::npos)
        << out;
    for (unsigned p = 0; p < 2; ++p) {
        EXPECT_TRUE(manager.GetChromosome(p)->GetPool().empty());
        EXPECT_EQ(manager.GetChromosome(p)->GetDrawSize(), 12u);
    }
    // The same individual with a pair the archive holds resolves.
    individual->SetChromIDs(1, 11, 11);
    Capture([&] { EXPECT_TRUE(manager.ResolveGenotypes(prefix.c_str(), 0, &sample, &model, &failed)); });
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(Bits(individual->GetHaplotypeA(1)), Bits(individual->GetHaplotypeB(1)));
    EXPECT_EQ(individual->GetHaplotypeA(1).GetLocusCount(), manager.GetChromosome(1)->GetLoci().size());
}

// Resolving from the archive reads each drawn record straight into the
// individuals' haplotypes. Every individual must end exactly as when it is
// handed copies of the pool's own chromosomes: the same bits (the bits past
// the last locus clear), flags, model alleles and missing marks. The pools
// cover records whose length is a whole number of words (64 loci: a spare
// word follows each record) and records that end inside a word; the samples
// are dense (more records than one system call takes, records shared by
// several haplotypes) and sparse (long stretches of unwanted records).
TEST_F(Manager, ResolvingFromTheArchiveGivesWhatThePoolGives) {
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, unsigned>> pairs;   // empty: drawn at random
        unsigned randomCount;
    };
    const unsigned chromosomes = 9000;
    std::vector<Case> cases = {
        {"dense", {}, 700},
        {"sparse", {{0, 8999}, {4500, 4500}, {8999, 0}, {17, 4500}, {2, 3}}, 0},
    };
    PoolManager manager;
    ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
    Utility::Random::globalGenerator.Seed(77);
    const unsigned sizes[2] = {64, 2000};
    for (unsigned i = 0; i < 2; ++i) {
        ChromPool::BlockDefinition block = {sizes[i], sizes[i] + 1, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
        manager.AddChromosome(1, block, ("chr" + std::to_string(i + 1)).c_str());
    }
    Capture([&] {
        ASSERT_TRUE(manager.InitializeLoci(0, prefix.c_str(), false));
        ASSERT_TRUE(manager.InitializePools(0, chromosomes, prefix.c_str(), false, true, false));
    });
    ASSERT_EQ(manager.GetChromosome(0)->GetLocusCount() % 32, 0u);
    ASSERT_NE(manager.GetChromosome(1)->GetLocusCount() % 32, 0u);
    LociModel model({{0, 5}, {1, 1000}, {1, 7}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pools hold their whole chromosomes again, as for a first dataset.
        ASSERT_TRUE(manager.PrepForSampling(prefix.c_str(), 0, &model));
        Simulation::BasicSample sample(0, 0, 0, 0.0f, 0.0f, 0.0f, "drawn");
        std::vector<std::unique_ptr<Individual>> twins;
        const unsigned n = c.pairs.empty() ? c.randomCount : static_cast<unsigned>(c.pairs.size());
        for (unsigned k = 0; k < n; ++k) {
            Individual* individual = new Individual(k, k, 2);
            for (unsigned p = 0; p < 2; ++p) {
                manager.GetChromosome(p)->DrawIndividual(individual);
                if (!c.pairs.empty())
                    individual->SetChromIDs(p, c.pairs[k].first, c.pairs[k].second);
            }
            sample.Add(individual);
            // The twin takes the pool's chromosomes the simple way.
            twins.emplace_back(new Individual(k, k, 2));
            for (unsigned p = 0; p < 2; ++p) {
                ChromPool* pool = manager.GetChromosome(p);
                twins.back()->SetChromIDs(p, individual->GetChromIDA(p), individual->GetChromIDB(p));
                pool->ApplyPresentGenotypes(twins.back().get(), true);
                ASSERT_TRUE(pool->ResolveGenotypes(twins.back().get()));
            }
        }
        ASSERT_TRUE(manager.ResolveGenotypes(prefix.c_str(), 0, &sample, &model));
        unsigned shared = 0;
        std::set<unsigned> seen;
        for (unsigned k = 0; k < n; ++k) {
            const Individual& read = *sample.GetIndividuals()[k];
            const Individual& twin = *twins[k];
            for (unsigned p = 0; p < 2; ++p) {
                shared += !seen.insert(read.GetChromIDA(p) * 2 + p).second;
                shared += !seen.insert(read.GetChromIDB(p) * 2 + p).second;
                EXPECT_EQ(read.GetMissingMarks(p).size(), twin.GetMissingMarks(p).size());
                const Chromosome* pairs[2][2] = {{&read.GetHaplotypeA(p), &twin.GetHaplotypeA(p)},
                                                 {&read.GetHaplotypeB(p), &twin.GetHaplotypeB(p)}};
                for (auto& pair : pairs) {
                    const Chromosome& got = *pair[0];
                    const Chromosome& want = *pair[1];
                    ASSERT_EQ(got.GetBitCount(), want.GetBitCount()) << "individual " << k << " pool " << p;
                    ASSERT_EQ(Simulation::WordCount(got.GetAlleles()), Simulation::WordCount(want.GetAlleles()));
                    EXPECT_EQ(0, std::memcmp(Simulation::Words(got.GetAlleles()), Simulation::Words(want.GetAlleles()),
                                             4 * Simulation::WordCount(want.GetAlleles())))
                        << "individual " << k << " pool " << p;
                    EXPECT_EQ(got.IsResolved(), want.IsResolved());
                    EXPECT_EQ(got.HasOwnAlleles(), want.HasOwnAlleles());
                    EXPECT_EQ(got.GetLoci(), want.GetLoci());
                    EXPECT_EQ(got.GetExpectedXO(), want.GetExpectedXO());
                    EXPECT_EQ(got.GetPositionIndex(), want.GetPositionIndex());
                    EXPECT_EQ(got.GetEvents(), nullptr);
                    EXPECT_EQ(got.GetModelAlleles(), want.GetModelAlleles());
                    EXPECT_EQ(got.GetModelAlleles().size(), manager.GetChromosome(p)->GetModelLoci().size());
                }
            }
        }
        EXPECT_GT(shared, 0u) << "no record was drawn twice";
    }
}

TEST_F(Manager, ExhaustedAndEmptyPoolsEndTheRun) {
    PoolManager manager;
    BuildGenerationZero(manager, 2);   // one chromosome alone would have no variation
    ChromPool* pool = manager.GetChromosome(0);
    pool->GetPool().resize(1);
    Individual first(1, 1, 3);
    pool->DrawIndividual(&first);
    EXPECT_EQ(first.GetPoolID(0), "0x0");
    pool->ReserveIndividual(&first);
    Individual second(2, 2, 3);
    EXPECT_DEATH(
        {
            dup2(2, 1);
            pool->DrawIndividual(&second);
        },
        "We are having trouble getting individual 2 from chromosome: 0. \nThe list of used individuals is 1 long\n"
        "Go back to your data .* the pool is: 1");

    pool->ClosePool(false);
    EXPECT_EQ(pool->GetDrawSize(), 0u);
    EXPECT_DEATH(
        {
            dup2(2, 1);
            pool->DrawIndividual(&second);
        },
        "holds no chromosomes");
}
