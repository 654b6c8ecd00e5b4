// The pool manager's part in drawing a dataset: a sample's individuals drawn
// without reuse and their genotypes resolved from the archives.

#include "genome/pool_manager_fixture.h"

#include "datasets/BasicSample.h"
#include "genome/Individual.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using Simulation::ChromPool;
using Simulation::Chromosome;
using Simulation::Individual;
using Simulation::PoolManager;
using TestGenome::Bits;
using TestGenome::Capture;
using TestGenome::LociModel;
using TestGenome::Manager;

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
