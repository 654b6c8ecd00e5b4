/*
 * Checks how PoolManager builds, saves, reloads and advances its chromosome pools, and how it
 * estimates memory, through fixtures that define chromosomes and lay out generation zero under a
 * scratch prefix. Each manager follows the same order of calls: AddChromosome or AddPool, then
 * InitializeLoci, then InitializePools, then AdvanceGenerations, so every test drives that
 * sequence and checks what reached memory or disk. Reloads open each pool's locus file and phased
 * archive, named from prefix, generation and label. The global random generator is reseeded
 * wherever two runs must match. Capture collects printed output so messages can be checked.
 */
#include "genome/PoolManager.h"

#include "chromosome_fixture.h"
#include "pool_manager_fixture.h"
#include "foundation/Exception.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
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

using TestGenome::Manager;

TEST_F(Manager, GenerationZeroWrittenAndReloaded) {
    PoolManager first;
    BuildGenerationZero(first, 30);
    // Labels run on over the pools; ids restart.
    unsigned firstCount = first.GetChromosome(0)->GetLocusCount();
    // Locus numbering continues from pool to pool. If pool 0 holds 40 loci, pool 1's first label
    // is RL1-41.
    EXPECT_EQ(first.GetChromosome(1)->GetLoci().front().GetLabel(), "RL1-" + std::to_string(firstCount + 1));
    Locus found;
    ASSERT_TRUE(first.GetLocusReference("RL0-1", found));
    EXPECT_EQ(found.GetChromID(), 0u);
    // The number counts on past pool 1's loci, so the lookup reaches a label in pool 2's range and
    // must report chromosome 2.
    ASSERT_TRUE(first.GetLocusReference(("RL2-" + std::to_string(firstCount + 61)).c_str(), found));
    EXPECT_EQ(found.GetChromID(), 2u);
    // The expression count follows the 30 given to BuildGenerationZero.
    EXPECT_EQ(first.GetExpressionCount(), 30u);

    // A fresh manager loads generation 0 (-l 0): the generated pools' locus
    // files are the ones the first run wrote.
    PoolManager second;
    Define(second);
    std::string out = Capture([&] {
        // The true flag loads instead of generating, so the loci must come from the files the
        // first manager wrote under the same prefix.
        ASSERT_TRUE(second.InitializeLoci(0, prefix.c_str(), true));
        ASSERT_TRUE(second.InitializePools(0, 30, prefix.c_str(), true, false, false));
    });
    // Every pool must match the first run locus by locus (label and location) and chromosome by
    // chromosome, with Bits comparing chromosome contents.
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

// Loading generation zero (-l 0): a pool built on a locus file reads its
// loci from that file, whose frequencies are not the generation's, and takes
// them from the archive's chromosomes, as the run counted them for its
// generation-zero locus file; a generated pool's are those of the locus file
// the run wrote, as at any other generation.
TEST_F(Manager, GenerationZeroFrequenciesAreTheGenerations) {
    // The user's file gives rsA and rsB equal frequencies of 0.5 and rsC 0.9/0.1. These are the
    // values a load reads before any archive is seen.
    const std::string user = scratch.Write("user.loc", "Locus Log for u\n3 Loci\nLabel Freq1 Freq2 Recomb Position D\n"
                                                         "rsA 0.5 0.5 0.01 100 a\nrsB 0.5 0.5 0.01 200 b\n"
                                                         "rsC 0.9 0.1 0.01 300 c\n");
    const auto define = [&](PoolManager& manager) {
        ChromPool::BlockDefinition block = {30, 31, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
        manager.AddChromosome(user.c_str(), "chrU");
        manager.AddChromosome(1, block, "chrG");
    };
    PoolManager first;
    // The seed fixes the first run's layout and draws, so its counted frequencies are the
    // reference for both reloads below.
    Utility::Random::globalGenerator.Seed(11);
    define(first);
    Capture([&] {
        ASSERT_TRUE(first.InitializeLoci(0, prefix.c_str(), false));
        ASSERT_TRUE(first.InitializePools(0, 60, prefix.c_str(), false, true, false));
    });
    // Sixty chromosomes drawn at 0.5: the counts are not the file's.
    const std::vector<Locus>& counted = first.GetChromosome(0)->GetLoci();
    ASSERT_EQ(counted.size(), 3u);
    // Frequencies counted from 60 drawn chromosomes almost never land exactly on 0.5 at both loci,
    // which shows the counts replaced the file's values.
    EXPECT_TRUE(counted[0].Freq1() != 0.5f || counted[1].Freq1() != 0.5f);

    // Open and closed pools must both end with the counted frequencies, not the user file's.
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed pools" : "open pools");
        PoolManager second;
        define(second);
        Capture([&] {
            ASSERT_TRUE(second.InitializeLoci(0, prefix.c_str(), true));
            // Before the chromosomes are read, the user's file.
            EXPECT_EQ(second.GetChromosome(0)->GetLoci()[0].Freq1(), 0.5f);
            ASSERT_TRUE(second.InitializePools(0, 60, prefix.c_str(), true, false, closed));
        });
        for (unsigned l = 0; l < 3; ++l) {
            float freq1 = 0.0f, freq2 = 0.0f;
            ASSERT_TRUE(second.GetAlleleFrequency(0, l, freq1, freq2));
            EXPECT_EQ(freq1, counted[l].Freq1()) << l;
            EXPECT_EQ(freq2, counted[l].Freq2()) << l;
        }
        // The generated pool's frequencies come back from the written locus file, so they are
        // compared against its text, not against memory.
        const std::vector<Locus>& generated = first.GetChromosome(1)->GetLoci();
        for (unsigned l = 0; l < generated.size(); ++l) {
            char text[32];
            // This rebuilds the six-decimal text a locus file holds and parses it back with
            // strtof. For example, 0.1234567 compares as 0.123457.
            std::snprintf(text, sizeof text, "%.6f", static_cast<double>(generated[l].Freq1()));
            float freq1 = 0.0f, freq2 = 0.0f;
            ASSERT_TRUE(second.GetAlleleFrequency(1, l, freq1, freq2));
            EXPECT_EQ(freq1, std::strtof(text, nullptr)) << l;
        }
    }
}

TEST_F(Manager, MissingFilesStopLoadingAtThatPool) {
    PoolManager first;
    BuildGenerationZero(first, 10);
    // This deletes pool 1's generation-zero archive, whose name ends in .0.chr2.phased, while
    // pools 0 and 2 keep theirs.
    std::remove(first.GeneratePhasedFilename(0, 1, prefix.c_str(), false).c_str());

    PoolManager second;
    Define(second);
    std::string out = Capture([&] {
        ASSERT_TRUE(second.InitializeLoci(0, prefix.c_str(), true));
        EXPECT_FALSE(second.InitializePools(0, 10, prefix.c_str(), true, false, false));
    });
    EXPECT_NE(out.find("Exception: The file, " + prefix + ".0.chr2.phased, couldn't be found. \n"), std::string::npos)
        << out;
    // Pool 0 was read before the missing file and keeps its 10 chromosomes. Pool 2 comes after the
    // failure, so it is never read and stays empty.
    EXPECT_EQ(second.GetChromosome(0)->GetPoolSize(), 10u);
    EXPECT_EQ(second.GetChromosome(2)->GetPoolSize(), 0u);
    EXPECT_FALSE(second.IsReady());
    // The reason kept for the caller's last word names the file.
    EXPECT_EQ(second.GetLoadFailure(),
              "Pool archive, " + prefix + ".0.chr2.phased, cannot be read: there is no such file.");

    // Loci of a generation that was never saved.
    PoolManager third;
    Define(third);
    // Generation 7 was never written, so the first pool's locus file is missing and the load fails
    // there.
    out = Capture([&] { EXPECT_FALSE(third.InitializeLoci(7, prefix.c_str(), true)); });
    EXPECT_NE(out.find("couldn't be found"), std::string::npos);
    EXPECT_EQ(third.GetLoadFailure(), "Locus file " + prefix + ".7." + third.GetChromosome(0)->GetLabel() +
                                          ".loc cannot be read: there is no such file.");
    // A folder in the archive's place is said to be one.
    ASSERT_EQ(mkdir(first.GeneratePhasedFilename(0, 1, prefix.c_str(), false).c_str(), 0700), 0);
    PoolManager fourth;
    Define(fourth);
    Capture([&] {
        ASSERT_TRUE(fourth.InitializeLoci(0, prefix.c_str(), true));
        EXPECT_FALSE(fourth.InitializePools(0, 10, prefix.c_str(), true, false, false));
    });
    EXPECT_EQ(fourth.GetLoadFailure(), "Pool archive, " + prefix + ".0.chr2.phased, cannot be read: it is a folder.");
    // Removing the directory frees the path again.
    rmdir(first.GeneratePhasedFilename(0, 1, prefix.c_str(), false).c_str());
}

// Loading a saved generation (-l) takes each pool's own archive of that
// generation, and only one that holds chromosomes.
TEST_F(Manager, SavedGenerationsLoadOnlyWholeArchivesOfTheirOwn) {
    PoolManager first;
    BuildGenerationZero(first, 10);
    const std::string name = first.GeneratePhasedFilename(0, 1, prefix.c_str(), false);
    const std::string bytes = TestSupport::ReadFile(name);
    // The lambda copies the archive and writes value into the four bytes at offset at, lowest byte
    // first. For example, value 3 at offset 4 becomes bytes 03 00 00 00. The cases below put the
    // pool index at 0, the generation at 4 and the chromosome count at 8.
    const auto header = [&bytes](std::size_t at, std::uint32_t value) {
        std::string changed = bytes;
        for (int b = 0; b < 4; ++b)
            changed[at + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
        return changed;
    };
    struct Case {
        const char* what;
        std::string content;
        std::string problem;   // empty: loaded
    };
    // A zero count is also cut to the first 16 bytes, so no chromosome data follows the header.
    const Case cases[] = {
        {"no chromosomes", header(8, 0).substr(0, 16), "it holds no chromosomes"},
        {"another generation", header(4, 3), "it holds generation 3 where generation 0 was asked for"},
        {"another pool", header(0, 2), "it is the archive of chromosome index 2 where chromosome chr2 has index 1"},
        {"its own", bytes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::WriteFile(name, c.content);
        PoolManager second;
        Define(second);
        bool loaded = false;
        std::string message;
        // Output is captured by hand and thrown away, so the BadFileVersion catch can sit in the
        // test body and record the message.
        testing::internal::CaptureStdout();
        try {
            second.InitializeLoci(0, prefix.c_str(), true);
            loaded = second.InitializePools(0, 10, prefix.c_str(), true, false, false);
        } catch (const Utility::Exception::BadFileVersion& e) {
            EXPECT_EQ(e.GetFilename(), name);
            message = e.GetErrorMessage();
        }
        testing::internal::GetCapturedStdout();
        // Only the unchanged archive loads. A rejected one throws before InitializePools returns,
        // so loaded stays false.
        EXPECT_EQ(loaded, c.problem.empty());
        if (!c.problem.empty()) {
            EXPECT_EQ(message, "Pool archive, " + name + ", cannot be read: " + c.problem + ".");
        }
        // Pool 2 comes after the rejected pool 1, so it holds its 10 chromosomes only when every
        // archive was accepted.
        EXPECT_EQ(second.GetChromosome(2)->GetPoolSize(), c.problem.empty() ? 10u : 0u);
    }
}

TEST_F(Manager, ForcedFrequenciesAndQueries) {
    PoolManager manager;
    ChromPool::BlockDefinition block = {5, 6, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
    manager.AddChromosome(1, block, "a");
    manager.AddChromosome(1, block, "b");
    Utility::Random::globalGenerator.Seed(3);
    // With min and max both 0.2, locus 3 of pool 0 is forced to exactly 0.2. The next call has min
    // above max, so it is refused and adds no entry.
    EXPECT_TRUE(manager.ForceAlleleFreqRange(0, 3, 0.2f, 0.2f));
    EXPECT_FALSE(manager.ForceAlleleFreqRange(0, 3, 0.4f, 0.1f));
    ASSERT_EQ(manager.GetForcedFrequencies().size(), 1u);
    EXPECT_EQ(manager.GetForcedFrequencies()[0].freq1, 0.2f);
    // freq2 is the complement of freq1: 1 - 0.2 = 0.8.
    EXPECT_EQ(manager.GetForcedFrequencies()[0].freq2, 0.8f);
    // Index 5 names no pool (there are only 0 and 1), so InitializeLoci prints this error but
    // still returns true.
    manager.ForceAlleleFrequency(5, 0, 0.3f, 0.7f);
    std::string out = Capture([&] { EXPECT_TRUE(manager.InitializeLoci(0, prefix.c_str(), false)); });
    EXPECT_NE(out.find("\nAn error was encountered trying to force allele frequencies: 5 0 0.3 0.7\n"),
              std::string::npos)
        << out;
    // The range force recorded earlier is applied during layout.
    EXPECT_EQ(manager.GetChromosome(0)->GetLoci()[3].Freq1(), 0.2f);

    Locus locus;
    // An empty label fails without the listing that an unknown label prints.
    EXPECT_FALSE(manager.GetLocusReference("", locus));
    out = Capture([&] { EXPECT_FALSE(manager.GetLocusReference("nosuch", locus)); });
    // The map holds 10 labels: two pools, each with one block of 5 loci.
    EXPECT_EQ(out.substr(0, 42), " Can't find nosuch in our map (10). Here i");
    EXPECT_NE(out.find("Locus RL0-1 : 0:RL0-1\n"), std::string::npos);
    float f1, f2;
    // Pool index 2 is past the two pools, so the lookup fails. Index 1 succeeds.
    EXPECT_FALSE(manager.GetAlleleFrequency(2, 0, f1, f2));
    EXPECT_TRUE(manager.GetAlleleFrequency(1, 0, f1, f2));

    std::ostringstream report;
    manager.GenerateReport(report, 45);
    // The report begins with 22 spaces, and a manager that counted no expressions prints no
    // expression-count line.
    EXPECT_EQ(report.str().substr(0, 22 + 23), std::string(22, ' ') + "Chromosome Pool Count: ");
    EXPECT_EQ(report.str().find("Expression Count"), std::string::npos);

    PoolManager empty;
    EXPECT_EQ(empty.GetExpressionCount(), 0u);
    // With no pools and no growth object, advancing does nothing and still reports success.
    EXPECT_TRUE(empty.AdvanceGenerations(3, nullptr, false));
}

TEST_F(Manager, FileNamesAndLabels) {
    PoolManager manager;
    ChromPool::BlockDefinition block = {5, 6, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
    manager.AddChromosome(1, block, "chr1");
    manager.AddChromosome(1, block, "my chrom");
    struct Case { std::string got, expected; };
    // Names are prefix, generation, label, an optional dataset tag and an optional index, then
    // phased or info. A negative index is written with its sign, and a directory in the prefix and
    // spaces in the label are kept as given.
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

    // Labels with path separators, "..", a tab, or no text are refused with an exception, because
    // the label becomes part of output file names.
    for (const char* bad : {"../up", "a/b", "a\\b", "x..y", "tab\there", ""}) {
        try {
            manager.AddChromosome(1, block, bad);
            FAIL() << bad;
        } catch (const Utility::Exception::General& e) {
            EXPECT_NE(e.GetErrorMessage().find("cannot name output files"), std::string::npos);
        }
    }
    // Refused labels add no pool.
    EXPECT_EQ(manager.GetPoolCount(), 2u);
}

TEST_F(Manager, OneWorkerReproducesArchivesByteForByte) {
    // The population starts at 20 and grows by 5 each generation, so after 3 generations it is 20
    // + 3 × 5 = 35, the figure printed below.
    LinearGrowth growth(20.0f, 5.0f, 0.0f);
    std::vector<std::string> archives[2];
    for (int run = 0; run < 2; ++run) {
        PoolManager manager;
        BuildGenerationZero(manager, 20, 9);
        // Reseeding after generation zero makes both runs breed from the same draws, so their
        // generation-3 archives must be identical.
        Utility::Random::globalGenerator.Seed(77);
        std::string out = Capture([&] { EXPECT_TRUE(manager.AdvanceGenerations(3, &growth, false)); });
        EXPECT_NE(out.find("\nchr2 advanced 3 (pop. 35).\n"), std::string::npos) << out;
        EXPECT_EQ(manager.GetGeneration(), 3u);
        for (unsigned p = 0; p < 3; ++p)
            archives[run].push_back(TestSupport::ReadFile(manager.GeneratePhasedFilename(3, p, prefix.c_str(), false)));
    }
    EXPECT_EQ(archives[0], archives[1]);
    // Pool 0 has 40 loci, so each chromosome takes 40 / 32 + 1 = 2 four-byte words. The archive is
    // then 16 + 35 × 8 = 296 bytes.
    EXPECT_EQ(archives[0][0].size(), 16 + 35 * 4 * (40 / 32 + 1));
}

TEST_F(Manager, PoolManagerThreadedWorkersAdvanceEveryPool) {
    // Growth is 20 plus 4 a generation: 28 after two generations and 32 after three.
    LinearGrowth growth(20.0f, 4.0f, 0.0f);
    PoolManager manager;
    BuildGenerationZero(manager, 20);
    // These are class-wide settings rather than per-manager ones; here three pools run at once
    // with two threads each.
    PoolManager::simultaneousChrom = 3;
    PoolManager::threadsPerChrom = 2;
    Capture([&] { EXPECT_TRUE(manager.AdvanceGenerations(2, &growth, true)); });
    EXPECT_EQ(manager.GetGeneration(), 2u);
    for (unsigned p = 0; p < 3; ++p) {
        ChromPool* pool = manager.GetChromosome(p);
        EXPECT_EQ(pool->GetGeneration(), 2u);
        // After a threaded advance every pool is left closed with its draw size at the new
        // population of 28.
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
        // A pool count of 0 still loads: the 32 chromosomes of generation 3 come from the archives
        // themselves.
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
    // This removes the generation-1 archives that the closed pools need for their next advance.
    for (unsigned p = 0; p < 3; ++p)
        std::remove(manager.GeneratePhasedFilename(1, p, prefix.c_str(), false).c_str());
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_THROW(manager.AdvanceGenerations(1, &growth, true), Utility::Exception::FileNotFound);
    out = testing::internal::GetCapturedStdout();
    // No pool reports advancing, and the generation stays at 1, so a failed load leaves the
    // manager where it was.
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
    // One pool at a time, so the closed manager below fails at its first pool.
    PoolManager::simultaneousChrom = 1;
    PoolManager zeroClosed;
    Define(zeroClosed);
    Capture([&] {
        zeroClosed.InitializeLoci(0, prefix.c_str(), false);
        zeroClosed.InitializePools(0, 10, prefix.c_str(), false, false, false);
    });
    // Its archives were removed, but the pools are still open, so breeding proceeds from memory.
    Capture([&] { EXPECT_TRUE(zero.AdvanceGenerations(1, &growth, true)); });
    EXPECT_EQ(zero.GetGeneration(), 1u);
    for (unsigned p = 0; p < 3; ++p) {
        std::remove(zeroClosed.GeneratePhasedFilename(0, p, prefix.c_str(), false).c_str());
        // Closing after the archives are gone leaves this pool with nothing in memory and nothing
        // on disk.
        zeroClosed.GetChromosome(p)->ClosePool(true);
    }
    testing::internal::CaptureStdout();
    EXPECT_THROW(zeroClosed.AdvanceGenerations(1, &growth, true), Utility::Exception::General);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Starting at generation 0, but unable to load. Rebuilding the loci\n"), std::string::npos);
}

TEST_F(Manager, ExhaustedAndEmptyPoolsEndTheRun) {
    PoolManager manager;
    BuildGenerationZero(manager, 2);   // one chromosome alone would have no variation
    ChromPool* pool = manager.GetChromosome(0);
    // Cutting the pool to one chromosome means one reservation exhausts it. The first draw gets
    // chromosome 0x0.
    pool->GetPool().resize(1);
    Individual first(1, 1, 3);
    pool->DrawIndividual(&first);
    EXPECT_EQ(first.GetPoolID(0), "0x0");
    pool->ReserveIndividual(&first);
    Individual second(2, 2, 3);
    // The message goes to standard output, so dup2 sends it to standard error, where EXPECT_DEATH
    // matches its pattern.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            pool->DrawIndividual(&second);
        },
        "We are having trouble getting individual 2 from chromosome: 0. \nThe list of used individuals is 1 long\n"
        "Go back to your data .* the pool is: 1");

    // ClosePool(false) leaves nothing to draw, so a draw dies with a different message.
    pool->ClosePool(false);
    EXPECT_EQ(pool->GetDrawSize(), 0u);
    EXPECT_DEATH(
        {
            dup2(2, 1);
            pool->DrawIndividual(&second);
        },
        "holds no chromosomes");
}

TEST(GenerationZeroMemory, LeastPoolBytes) {
    // Without own labels a locus costs only its record. With own labels it also costs a label-map
    // entry.
    const std::uint64_t listed = sizeof(Locus);
    const std::uint64_t locus = sizeof(Locus) + sizeof(std::pair<const std::string, Locus>);
    const std::uint64_t chromosome = sizeof(Chromosome);
    const std::uint64_t most = UINT64_MAX;
    const std::uint64_t wrap = std::uint64_t(1) << 32;
    struct Case { std::uint64_t loci, chromosomes; bool ownLabels; std::uint64_t bytes; };
    // A chromosome costs its record plus 4 bytes for each started group of 32 loci. For example,
    // 33 loci take 2 words, so 8 bytes.
    for (Case c : {Case{0, 0, true, 0}, Case{1, 0, true, locus}, Case{1, 0, false, listed},
                   Case{0, 10, true, 10 * chromosome},
                   Case{31, 2, true, 31 * locus + 2 * (chromosome + 4)},   // one word a chromosome up to 32 loci
                   Case{32, 2, true, 32 * locus + 2 * (chromosome + 4)},
                   Case{33, 2, true, 33 * locus + 2 * (chromosome + 8)},
                   Case{33, 2, false, 33 * listed + 2 * (chromosome + 8)},
                   // Labels repeat past 2^32 loci of a pool: the label map stops growing.
                   Case{wrap + 1, 0, true, (wrap + 1) * listed + wrap * (locus - listed)},
                   Case{most, 0, true, most}, Case{most / 2, 1, false, most},
                   Case{std::uint64_t(1) << 40, wrap, false, most}}) {
        EXPECT_EQ(PoolManager::LeastPoolBytes(c.loci, c.chromosomes, c.ownLabels), c.bytes)
            << c.loci << " x " << c.chromosomes << (c.ownLabels ? ", own labels" : "");
    }
}

TEST_F(Manager, GenerationZeroThatCannotFitIsRefusedFromBelow) {
    PoolManager manager;
    Define(manager);   // blocks of 40, 60 and 80 loci
    // Both loci bounds are the largest unsigned 32-bit value, so these three blocks alone exceed
    // any real memory.
    ChromPool::BlockDefinition largest = {4294967295u, 4294967295u, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
    manager.AddChromosome(3, largest, "huge");
    // The pool is seeded from a PED file, so before reading it has neither chromosomes nor loci to
    // charge.
    std::unique_ptr<ChromPool> seeded(new ChromPool(4, "seed.ped", "seed.loc", "PED", 6));
    seeded->SetLabel("seeded");
    manager.AddPool(seeded.release());
    // The seeded pool counts no chromosomes and, unread, no loci.
    const std::uint64_t huge = 3 * std::uint64_t(4294967295u);
    std::uint64_t need = PoolManager::LeastPoolBytes(huge, 1000, true);
    for (std::uint64_t loci : {40, 60, 80})
        need += PoolManager::LeastPoolBytes(loci, 1000, true);
    // Exactly the needed bytes fit, and UINT64_MAX is treated as no limit. Both give an empty
    // string, meaning no shortfall.
    EXPECT_EQ(manager.GenerationZeroShortfall(1000, need), "");
    EXPECT_EQ(manager.GenerationZeroShortfall(1000, UINT64_MAX), "");
    // One byte short, the message totals all five pools and breaks down the largest one, huge.
    const std::string refused = manager.GenerationZeroShortfall(1000, need - 1);
    const std::string expected =
        "Generation zero cannot fit in memory: its 5 chromosome pools take at least " + std::to_string(need) +
        " bytes, more than the " + std::to_string(need - 1) +
        " bytes of memory this process can use. Chromosome huge alone takes at least " +
        std::to_string(PoolManager::LeastPoolBytes(huge, 1000, true)) +
        " bytes: 3 blocks (ADD_CHROMOSOME block_count) of at least 4294967295 loci each (the least "
        "min_loci_count of its DEFAULT_BLOCK and ADD_BLOCK kinds), so at least " + std::to_string(huge) +
        " loci of at least " + std::to_string(PoolManager::LeastPoolBytes(1, 0, true)) +
        " bytes each, and 1000 chromosomes (GROWTH_RATE initial_size) of at least " +
        std::to_string(sizeof(Chromosome)) +
        " bytes and 4 bytes for every 32 loci each. Please lower the ADD_CHROMOSOME block count, the "
        "min_loci_count of DEFAULT_BLOCK or ADD_BLOCK, or GROWTH_RATE initial_size.";
    EXPECT_EQ(refused, expected);

    // Once laid out, the pools count the loci they hold: a generation zero
    // of the three small pools is measured by them.
    PoolManager small;
    Define(small);
    // After layout, each pool is charged for the loci it actually drew rather than the block
    // minimums.
    Capture([&] { ASSERT_TRUE(small.InitializeLoci(0, prefix.c_str(), false)); });
    std::uint64_t laidOut = 0;
    for (unsigned i = 0; i < 3; ++i)
        laidOut += PoolManager::LeastPoolBytes(small.GetChromosome(i)->GetLoci().size(), 500, true);
    EXPECT_EQ(small.GenerationZeroShortfall(500, laidOut), "");
    const std::string measured = small.GenerationZeroShortfall(500, laidOut - 1);
    // chr3, with the largest blocks, is the pool named when memory is one byte short.
    EXPECT_NE(measured.find("Chromosome chr3 alone takes at least "), std::string::npos) << measured;
    EXPECT_NE(measured.find(": " + std::to_string(small.GetChromosome(2)->GetLoci().size()) + " loci of at least"),
              std::string::npos)
        << measured;
}

TEST(GenerationZeroMemory, LayoutLociLimit) {
    // The limit is the fewest loci of a laid-out pool of 100 chromosomes
    // that, beside the bytes of the pools before it, pass the memory.
    const auto bytes = [](std::uint64_t loci) { return PoolManager::LeastPoolBytes(loci, 100, true); };
    const std::uint64_t most = UINT64_MAX;
    struct Case { std::uint64_t other, usable, limit; };
    const Case cases[] = {
        {0, bytes(10), 11},           // 10 loci fit exactly
        {0, bytes(10) - 1, 10},       // one byte short
        {0, bytes(10) + 1, 11},
        {5000, 5000 + bytes(10), 11},
        {5000, 5000 + bytes(10) - 1, 10},
        {0, bytes(33) - 1, 33},       // 33 loci take a second word a chromosome
        {0, bytes(0), 1},             // the chromosome records alone
        {0, bytes(0) - 1, 0},         // not even those
        {bytes(5), bytes(4), 0},      // the pools before it already pass the memory
        {0, most, most},              // no limit
        {most, most, most},
    };
    for (const Case& c : cases) {
        const ChromPool::LayoutMemory layout = PoolManager::LayoutMemoryFor(c.other, 100, c.usable);
        EXPECT_EQ(layout.lociLimit, c.limit) << c.other << " of " << c.usable;
        EXPECT_EQ(layout.usable, c.usable);
        EXPECT_EQ(layout.otherBytes, c.other);
        EXPECT_EQ(layout.chromosomes, 100u);
    }
    // Beside a billion bytes, for memories around a few hundred million loci.
    for (std::uint64_t usable : {std::uint64_t(100000000000), std::uint64_t(123456789012), std::uint64_t(1) << 40}) {
        const std::uint64_t limit = PoolManager::LayoutMemoryFor(1000000000, 100, usable).lociLimit;
        EXPECT_LE(1000000000 + bytes(limit - 1), usable) << usable;
        EXPECT_GT(1000000000 + bytes(limit), usable) << usable;
    }
}

TEST_F(Manager, LayoutThatCannotFitIsRefusedBlockByBlock) {
    // chrA: 2 DEFAULT_BLOCK blocks of 5 loci; chrB: 3 blocks of 7 loci from
    // its ADD_BLOCK line. Generation zero of 100 chromosomes.
    const auto define = [](PoolManager& manager) {
        ChromPool::BlockDefinition five = {5, 6, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f, 0};
        manager.AddChromosome(2, five, "chrA");
        ChromPool* b = manager.AddChromosome(3, five, "chrB");
        b->DefineBlock(7, 8, 0.001f, 0.002f, 0.0005f, 0.001f, 1.0f);
    };
    const auto bytes = [](std::uint64_t loci) { return PoolManager::LeastPoolBytes(loci, 100, true); };
    // a is chrA's cost: two blocks of 5 gives 10 loci across 100 chromosomes.
    const std::uint64_t a = bytes(10);

    // The layout with no limit, for comparison.
    PoolManager free;
    define(free);
    Capture([&] { ASSERT_TRUE(free.InitializeLoci(0, prefix.c_str(), false)); });
    ASSERT_EQ(free.GetChromosome(0)->GetLocusCount(), 10u);
    ASSERT_EQ(free.GetChromosome(1)->GetLocusCount(), 21u);

    struct Case {
        std::uint64_t memory;
        const char* chromosome;   // refused; null: laid out
        unsigned block, drawn;
    };
    const Case cases[] = {
        {a + bytes(21), nullptr, 0, 0},   // fits exactly
        {a + bytes(21) - 1, "chrB", 2, 21},
        {a + bytes(14), "chrB", 2, 21},
        {a + bytes(14) - 1, "chrB", 1, 14},
        {a + bytes(7) - 1, "chrB", 0, 7},
        {a, "chrB", 0, 7},
        {a - 1, "chrA", 1, 10},
        {bytes(5), "chrA", 1, 10},
        {bytes(5) - 1, "chrA", 0, 5},
    };
    for (const Case& c : cases) {
        // Each case starts from the same seed and a fresh Kosambi mapping, so a layout that fits
        // can be compared with free's.
        Utility::Random::globalGenerator.Seed(1371);
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        PoolManager manager;
        define(manager);
        std::string message;
        Capture([&] {
            try {
                // The two extra arguments are the generation-zero chromosome count and the usable
                // bytes that layout checks against.
                manager.InitializeLoci(0, prefix.c_str(), false, 100, c.memory);
            } catch (const Utility::Exception::General& e) {
                message = e.GetErrorMessage();
            }
        });
        if (!c.chromosome) {
            EXPECT_EQ(message, "");
            for (unsigned i = 0; i < 2; ++i) {
                const std::vector<Locus>& laid = manager.GetChromosome(i)->GetLoci();
                const std::vector<Locus>& expected = free.GetChromosome(i)->GetLoci();
                ASSERT_EQ(laid.size(), expected.size());
                for (std::size_t l = 0; l < laid.size(); ++l) {
                    EXPECT_EQ(laid[l].GetLocation(), expected[l].GetLocation());
                    EXPECT_EQ(laid[l].Freq1(), expected[l].Freq1());
                }
            }
            // The check before layout measures the same figure.
            EXPECT_EQ(manager.GenerationZeroShortfall(100, c.memory), "");
            EXPECT_NE(manager.GenerationZeroShortfall(100, c.memory - 1), "");
            continue;
        }
        const std::string label = c.chromosome;
        const bool second = label == "chrB";
        const unsigned count = second ? 7 : 5;
        // chrB's blocks come from its first ADD_BLOCK line and are tagged x1. chrA's come from
        // DEFAULT_BLOCK and are tagged x0.
        const std::string source = second ? "the chromosome's ADD_BLOCK line 1" : "DEFAULT_BLOCK";
        // The figure for chrB includes a, the cost of chrA laid out before it.
        const std::uint64_t other = second ? a : 0;
        std::string expected = "Generation zero cannot fit in memory: block " + std::to_string(c.block) +
                               " of chromosome " + label + " (Blck" + std::to_string(c.block) + "x" +
                               (second ? "1" : "0") + ", drawn from " + source + ") has " + std::to_string(count) +
                               " loci, so " + std::to_string(c.drawn) + " loci of " + label +
                               " are drawn so far. With them and 100 chromosomes (GROWTH_RATE initial_size), "
                               "generation zero takes at least " + std::to_string(other + bytes(c.drawn)) + " bytes";
        if (second)
            expected += " (" + std::to_string(a) + " of them for the chromosome pools set up before chrB)";
        expected += ", more than the " + std::to_string(c.memory) +
                    " bytes of memory this process can use. Please lower the max_loci_count of " + source +
                    ", the ADD_CHROMOSOME block count or GROWTH_RATE initial_size.";
        EXPECT_EQ(message, expected);
        // No locus of the refused block is made.
        EXPECT_EQ(manager.GetChromosome(second ? 1 : 0)->GetLoci().size(), c.drawn - count) << c.memory;
    }
}
