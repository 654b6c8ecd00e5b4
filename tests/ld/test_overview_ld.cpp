// The overview LD after a drop: the pools' LD steps on a queue of workers,
// their tables in the summary report, the locus report page, closed pools,
// and a worker that fails.

#include "ld_pool_fixture.h"

#include "foundation/Exception.h"
#include "foundation/StyleSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sstream>
#include <string>

using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::Visualization::LinearRange;
using Simulation::Visualization::LocusSelection;

namespace {

// The text begins with the expected one.
void ExpectBegins(const std::string& text, const std::string& expected) {
    EXPECT_EQ(text.substr(0, expected.size()), expected);
}

// Three pools of generated loci (labels c0, c1, c2) whose generation 0 is
// replaced by mosaics of a few founders, saved as the pools' archives.
class OverviewLd : public TestGenome::LdSettings {
protected:
    void SetUp() override {
        LdSettings::SetUp();
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        PoolManager::simultaneousChrom = 1;
        PoolManager::threadsPerChrom = 1;
        // A few plots per pool keep the runs short.
        ChromPool::numberOfBlocksToReport = 2;
    }

    // Builds the pools in `folder` (made inside the scratch folder).
    std::unique_ptr<PoolManager> Build(const std::string& folder) {
        const std::string dir = scratch.File(folder);
        mkdir(dir.c_str(), 0700);
        std::unique_ptr<PoolManager> pools(new PoolManager());
        // Locations start from 0 in every build.
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        ChromPool::BlockDefinition block = {5, 10, 0.0001f, 0.0005f, 0.00001f, 0.00005f, 1.0f, 0};
        std::vector<LocusSelection> selections;
        for (const char* label : {"B", "a"}) {
            LocusSelection s;
            s.SetLabel(label);
            s.SetMAFRange(LinearRange<float>(0.3f, 0.05f, 0.5f));
            s.SetBlockSizeRange(LinearRange<unsigned>(4, 0, 40));
            selections.push_back(s);
        }
        TestSupport::Capture([&] {
            Utility::Random::globalGenerator.Seed(77);
            for (const char* label : {"c0", "c1", "c2"})
                pools->AddChromosome(4, block, label);
            const std::string prefix = dir + "/run";
            ASSERT_TRUE(pools->InitializeLoci(0, prefix.c_str(), false));
            pools->SetLocusSelectors(selections);
            ASSERT_TRUE(pools->InitializePools(0, 200, prefix.c_str(), false, true, false));
            std::mt19937 rng(5);
            for (unsigned i = 0; i < 3; ++i) {
                ChromPool& pool = *pools->GetChromosome(i);
                TestGenome::MosaicPool(pool, rng, 300);
                pool.WriteBinaryPhased(pools->GeneratePhasedFilename(0, i, prefix.c_str(), false).c_str());
            }
        });
        return pools;
    }

    // Runs the overview LD; the summary-report text goes to `summary`.
    std::string Run(PoolManager& pools, const std::string& folder, bool closePools, std::string& summary,
                    std::string* output = nullptr) {
        std::ostringstream os;
        std::string name;
        const std::string text = TestSupport::Capture([&] {
            name = pools.ProduceOverviewLD((scratch.File(folder) + "/run").c_str(), false, closePools, os,
                                           (scratch.File(folder) + "/run.growth.html").c_str());
        });
        if (output)
            *output = text;
        summary = os.str();
        return name;
    }

    std::string Read(const std::string& folder, const std::string& name) const {
        return TestSupport::ReadFile(scratch.File(folder) + "/" + name);
    }

    TestSupport::ScratchDir scratch{"overviewld"};
};

// The same, for the tests that start worker threads.
class OverviewLdThreaded : public OverviewLd {};

// Names in a folder of the scratch folder.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The page is named from the prefix, "sampled" and the generation; the
// summary links only file names, the locus report page holds the selections
// in label order with the entries of every pool, and the style sheet the
// pages link is written beside them once.
TEST_F(OverviewLd, PageNamesLinksAndStyleSheet) {
    std::unique_ptr<PoolManager> pools = Build("s");
    std::string summary;
    const std::string name = Run(*pools, "s", false, summary);
    EXPECT_EQ(name, scratch.File("s") + "/run.sampled.0.loc.html");
    ExpectBegins(summary, "<P><CENTER><A HREF='run.sampled.0.loc.html'>Locus Selection Report</A>\n"
                                      "<P><CENTER><A HREF=\"run.growth.html\">Growth Chart</A>\n\t\t<TR><TD>\n");
    const std::string page = Read("s", "run.sampled.0.loc.html");
    ExpectBegins(page, "<HTML><HEADER><TITLE>Locus Report: Generation 0(Sampled)</TITLE></HEADER>\n"
                                  "<P><I>** This report is based");
    const std::size_t upper = page.find("<H2>Locus Selection: B</H2>"), lower = page.find("<H2>Locus Selection: a</H2>");
    ASSERT_NE(upper, std::string::npos) << page;
    EXPECT_LT(upper, lower);
    for (const char* pool : {"<TD>c0</TD>", "<TD>c1</TD>", "<TD>c2</TD>", "run.0.c2.ld-sampled.html#"})
        EXPECT_NE(page.find(pool), std::string::npos) << pool;
    EXPECT_EQ(page.substr(page.size() - 22), "</DIV>\n</BODY></HTML>\n");
    EXPECT_EQ(Read("s", "halvex.css"), Utility::defaultStyleSheet);

    // Unsampled: no ".sampled", a plain title; a style sheet of the user's is
    // kept.
    TestSupport::WriteFile(scratch.File("s") + "/halvex.css", "body {}\n");
    ChromPool::fastLD = false;
    EXPECT_EQ(Run(*pools, "s", false, summary), scratch.File("s") + "/run.0.loc.html");
    ExpectBegins(Read("s", "run.0.loc.html"),
                 "<HTML><HEADER><TITLE>Locus Report: Generation 0</TITLE></HEADER>\n<LINK REL='");
    EXPECT_EQ(Read("s", "halvex.css"), "body {}\n");
    EXPECT_TRUE(pools->GetFailedLdOutputs().empty());
}

// One worker and three (with two counting threads each) write the same
// summary tables in pool order, the same pages and the same locus report.
TEST_F(OverviewLdThreaded, WorkersWriteWhatOneWorkerWrites) {
    std::unique_ptr<PoolManager> one = Build("one");
    std::unique_ptr<PoolManager> three = Build("three");
    std::string summaryOne, summaryThree;
    Run(*one, "one", false, summaryOne);
    PoolManager::simultaneousChrom = 3;
    PoolManager::threadsPerChrom = 2;
    Run(*three, "three", false, summaryThree);
    EXPECT_EQ(summaryOne, summaryThree);
    EXPECT_LT(summaryOne.find("<CAPTION>c0 "), summaryOne.find("<CAPTION>c1 "));
    EXPECT_LT(summaryOne.find("<CAPTION>c1 "), summaryOne.find("<CAPTION>c2 "));
    EXPECT_EQ(Names(scratch.File("one")), Names(scratch.File("three")));
    for (const std::string& name : Names(scratch.File("one")))
        if (name.find(".html") != std::string::npos || name.find(".csv") != std::string::npos) {
            EXPECT_EQ(Read("one", name), Read("three", name)) << name;
        }
    EXPECT_NE(Read("one", "run.sampled.0.loc.html").find("Matching Loci ("), std::string::npos);
}

// Pools kept closed between drops are read from their archives for their LD
// step and closed again after it; so are pools closed to their model loci
// when pools are otherwise kept open.
TEST_F(OverviewLd, ClosedPoolsAreReadAgainAndClosedAfter) {
    std::unique_ptr<PoolManager> open = Build("open");
    std::unique_ptr<PoolManager> closed = Build("closed");
    for (unsigned i = 0; i < 3; ++i)
        closed->GetChromosome(i)->ClosePool(true);
    std::string summaryOpen, summaryClosed, output;
    Run(*open, "open", false, summaryOpen);
    Run(*closed, "closed", true, summaryClosed, &output);
    EXPECT_EQ(summaryOpen, summaryClosed);
    for (const char* line : {"c0 LD completed.\n", "c1 LD completed.\n", "c2 LD completed.\n"})
        EXPECT_NE(output.find(line), std::string::npos) << output;
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(closed->GetChromosome(i)->IsClosed());
        EXPECT_TRUE(closed->GetChromosome(i)->GetPool().empty());
    }
    EXPECT_EQ(Read("open", "run.0.c1.ld-sampled.html"), Read("closed", "run.0.c1.ld-sampled.html"));

    // Pools closed for another reason (as datasets leave them) are read
    // again too, whatever the setting.
    std::unique_ptr<PoolManager> sampled = Build("sampled");
    for (unsigned i = 0; i < 3; ++i)
        sampled->GetChromosome(i)->ClosePool(true);
    std::string summarySampled;
    Run(*sampled, "sampled", false, summarySampled);
    EXPECT_EQ(summaryOpen, summarySampled);
    EXPECT_TRUE(sampled->GetChromosome(2)->IsClosed());
}

// A worker that fails (an archive is missing) stops the queue; the failure
// reaches the caller after the join, and no page is left half-written:
// neither the locus report page nor a temporary file.
TEST_F(OverviewLdThreaded, FailureStopsTheQueueAndLeavesNoPartialPage) {
    for (unsigned workers : {1u, 3u}) {
        const std::string folder = "fail" + std::to_string(workers);
        std::unique_ptr<PoolManager> pools = Build(folder);
        for (unsigned i = 0; i < 3; ++i)
            pools->GetChromosome(i)->ClosePool(true);
        std::remove((scratch.File(folder) + "/run.0.c1.phased").c_str());
        PoolManager::simultaneousChrom = workers;
        std::string summary;
        EXPECT_THROW(Run(*pools, folder, true, summary), Utility::Exception::FileNotFound);
        for (const std::string& name : Names(scratch.File(folder))) {
            EXPECT_EQ(name.find(".loc.html"), std::string::npos) << name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            EXPECT_NE(name, "run.0.c1.ld-sampled.html");
        }
        // No table of a pool reached the summary.
        EXPECT_EQ(summary.find("<CAPTION>"), std::string::npos) << summary;
    }
}
