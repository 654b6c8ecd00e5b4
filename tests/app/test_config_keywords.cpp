/*
 * Loads small configuration files through Config::LoadSettings and checks which keywords set
 * Config fields or static settings of other classes, which lines are reported or skipped, and
 * which end the process. The fixture copies those static settings in SetUp and writes them back in
 * TearDown, so a seed, pool cap or mapping function set by one test cannot reach the next one.
 * Each test first writes its text to a scratch file, because LoadSettings takes a path. Capture
 * collects what loading prints, so the tests can search the messages.
 */
#include "app/Config.h"

#include "foundation/Exception.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "ld/ImageParameters.h"
#include "search/GAModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Halvex::Config;
using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::PopulationGrowth::GrowthRate;
using TestSupport::Capture;
using TestSupport::StdoutToStderr;

namespace {

// Every static setting a test here may change, put back afterwards.
class Keywords : public testing::Test {
protected:
    // Runs before each test. The values saved here are the ones TearDown writes back, so any
    // further static setting a test changes must be saved here and restored there.
    void SetUp() override {
        generateOverviewLD = PoolManager::generateOverviewLD;
        threadsPerChrom = PoolManager::threadsPerChrom;
        minPool = GrowthRate::minPoolSize;
        maxPool = GrowthRate::maxPoolSize;
        threshold = Simulation::Individual::minAlFreqThreshold;
        gaSeed = Simulation::StatusModel::GAModel::seed;
        font = Simulation::Visualization::ImageParameters::font;
    }
    void TearDown() override {
        PoolManager::generateOverviewLD = generateOverviewLD;
        PoolManager::threadsPerChrom = threadsPerChrom;
        GrowthRate::minPoolSize = minPool;
        GrowthRate::maxPoolSize = maxPool;
        Simulation::Individual::minAlFreqThreshold = threshold;
        Simulation::StatusModel::GAModel::seed = gaSeed;
        Simulation::Visualization::ImageParameters::font = font;
        // The mapping function is not saved. It is replaced by a fresh Kosambi mapping, and
        // ChromosomeLines shows that Kosambi stays in effect when an unknown mapping name is
        // given.
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        // Reseeds the global generator to a fixed value, so each later test starts from the same
        // generator state whatever ran before it.
        Utility::Random::globalGenerator.Seed(1371);
    }

    // Reads the lines as a configuration file.
    std::string Load(Config& config, const std::string& lines, bool* taken = nullptr) {
        // The counter gives each call its own file name (k0.cfg, k1.cfg and so on), so two loads
        // in one test never share a file.
        const std::string path = scratch.Write("k" + std::to_string(files++) + ".cfg", lines);
        return Capture([&] {
            // The return value is passed out only when the caller asks for it. Load itself returns
            // the printed text.
            bool result = config.LoadSettings(path.c_str());
            if (taken)
                *taken = result;
        });
    }

    // Holds the files for this fixture. Write returns the full path of each file it creates.
    TestSupport::ScratchDir scratch{"keywords"};
    int files = 0;
    bool generateOverviewLD = true;
    unsigned threadsPerChrom = 1;
    std::uint32_t minPool = 0, maxPool = 0;
    float threshold = 0;
    unsigned gaSeed = 0;
    std::string font;
};

} // namespace

// One file mixes settings, an unknown keyword, a bare line of numbers and an indented keyword.
// Loading goes past the lines it does not handle and applies the rest.
TEST_F(Keywords, ValuesAndTheirEffects) {
    Config config;
    std::string out = Load(config,
                           "SEED 42\n"
                           "DROP_COUNT 0\n"
                           "DROP_FREQUENCY +7\n"
                           "GENERATE_LD_PLOTS yes\n"
                           "MIN_ALLELE_FREQ_THRESH 0.05\n"
                           "MAX_POOL_SIZE 50000\n"
                           "THREADS_PER_CHROM 3\n"
                           "FONT \"my font.ttf\"\n"
                           "OSTREL 1 2\n"
                           "1 2 3\n"
                           "  SEED 7\n"
                           "ADD_REGION a b c\n");
    EXPECT_EQ(config.general.randomSeed, 42u);
    // A single SEED line sets both the Config field and the GA model's static seed.
    EXPECT_EQ(Simulation::StatusModel::GAModel::seed, 42u);
    EXPECT_EQ(config.general.dropCount, 0u);
    // The leading plus sign in +7 is accepted, and the value is read as 7.
    EXPECT_EQ(config.general.dropFrequency, 7u);
    EXPECT_FALSE(PoolManager::generateOverviewLD);
    EXPECT_FLOAT_EQ(Simulation::Individual::minAlFreqThreshold, 0.05f);
    EXPECT_EQ(GrowthRate::maxPoolSize, 50000u);
    EXPECT_EQ(PoolManager::threadsPerChrom, 3u);
    EXPECT_EQ(Simulation::Visualization::ImageParameters::font, "my font.ttf");
    ASSERT_EQ(config.general.regions.size(), 1u);
    // ADD_REGION stores the whole line, keyword included, and does not split it into parts.
    EXPECT_EQ(config.general.regions[0], "ADD_REGION a b c");
    EXPECT_NE(out.find("!! This is currently not recommended when generating datasets. Be warned\n"),
              std::string::npos);
    // Unknown keywords are echoed with this exact prefix, and the run continues.
    EXPECT_NE(out.find("!! Unhandled line: OSTREL 1 2\n"), std::string::npos);
    // The indented SEED 7 is not reported as unhandled, and it is not applied either: the seed
    // checked above is still 42.
    EXPECT_EQ(out.find("SEED 7"), std::string::npos);
}

TEST_F(Keywords, ChromosomeLines) {
    Config config;
    std::string out = Load(config,
                           "ADD_CHROMOSOME 2\n"
                           "ADD_CHROMOSOME 3 two words\n"
                           "DEFAULT_BLOCK 7 9 0.001 0.002 0.0001 0.0002\n"
                           "ADD_CHROMOSOME 1 named\n"
                           "ADD_BLOCK 2 4 0.001 0.002 0.0001 0.0002 0.5\n"
                           "LOAD_CHROMOSOME dir/chr22.loc\n"
                           "LOAD_CHROMOSOME \"dir/x y.loc\" My Chrom\n"
                           "SET_MAPPING_FN haldane\n");
    // Five chromosomes come from three ADD_CHROMOSOME lines and two LOAD_CHROMOSOME lines.
    PoolManager& pools = config.GetPoolManager();
    ASSERT_EQ(pools.GetPoolCount(), 5u);
    EXPECT_EQ(pools.GetChromosome(0)->GetLabel(), "Chromosome-0");
    // The second ADD_CHROMOSOME has two words after its number but still gets the generated label,
    // while ADD_CHROMOSOME 1 named takes its single word as the label.
    EXPECT_EQ(pools.GetChromosome(1)->GetLabel(), "Chromosome-1");
    EXPECT_EQ(pools.GetChromosome(2)->GetLabel(), "named");
    // Without a name, LOAD_CHROMOSOME uses the stem of the file as the label: dir/chr22.loc gives
    // chr22.
    EXPECT_EQ(pools.GetChromosome(3)->GetLabel(), "chr22");
    // A quoted path may hold spaces, and the words after it become the label.
    EXPECT_EQ(pools.GetChromosome(4)->GetLabel(), "My Chrom");
    EXPECT_EQ(pools.GetChromosome(4)->GetLocusFile(), "dir/x y.loc");
    // The default block reaches only chromosomes added after it.
    EXPECT_EQ(pools.GetChromosome(1)->GetDefaultBlock().minSnps, 5u);
    // Chromosome 2 was added after the DEFAULT_BLOCK 7 9 line, so its default block has minSnps 7,
    // where chromosome 1 shows 5.
    EXPECT_EQ(pools.GetChromosome(2)->GetDefaultBlock().minSnps, 7u);
    EXPECT_EQ(pools.GetChromosome(2)->GetDefaultBlock().frequency, 1.0f);
    EXPECT_EQ(pools.GetChromosome(2)->GetBlockCount(), 1u);
    EXPECT_NE(out.find("Unknown mapping function: haldane\n"), std::string::npos);
    // An unknown mapping name prints a message and leaves the Kosambi mapping in place; the run
    // does not end.
    EXPECT_EQ(ChromPool::mappingFn->GetType(), "KOSAMBI");

    Config other;
    // These two lines throw instead of ending the process: one has a quote that is never closed,
    // the other a label holding ../.
    EXPECT_THROW(Load(other, "LOAD_CHROMOSOME \"unterminated name\n"), Utility::Exception::General);
    EXPECT_THROW(Load(other, "ADD_CHROMOSOME 1 ../escape\n"), Utility::Exception::General);
}

// Each case must end the process and print its message. EXPECT_DEATH treats the message as a
// regular expression, which is why the parentheses are escaped and .* stands for a path.
TEST_F(Keywords, LinesThatEndTheRun) {
    struct Case { std::string lines; std::string message; };
    // The INCLUDE case writes its included file while the list is being built. A file holding only
    // a comment and a blank line counts as a failed load.
    std::vector<Case> cases = {
        {"ADD_BLOCK 1 2\n", "Error. A Chromosome must be defined before block definitions are added to it"},
        {"ADD_CHROMOSOME 1\nADD_BLOCK 1 2 3\n", "Misconfigured Block: \n\tADD_BLOCK 1 2 3\nCorrect syntax: "},
        {"ADD_CHROMOSOME\n", "Misconfigured Chromosome: \n\tADD_CHROMOSOME\nCorrect syntax: "},
        {"DEFAULT_ALLELE_FREQ 0.5\n", "Misconfigured default allele frequency: "},
        {"ADD_CHROMOSOME 1\nALLELE_FREQ_RANGE 1 1 0.4 0.1\n",
         "The requested chromosome \\(1\\) hasn't been defined yet.*\n"
         "The range of ALLELE_FREQ_RANGE 1 1 0.4 0.1 is refused: al1_min_freq \\(0.4\\) is above al2_max_freq "
         "\\(0.1\\).\nCorrect syntax: \n\tALLELE_FREQ_RANGE chromosome locus"},
        {"GROWTH_RATE LINEAR 100 0 1\nMAX_POOL_SIZE 5\n",
         "Attempting to set MAX_POOL_SIZE after the a model was defined"},
        {"GROWTH_RATE SIDEWAYS 1 2\n", "Misconfigured growth rate: \n\tGROWTH_RATE SIDEWAYS 1 2\nCorrect syntax"},
        {"GROWTH_RATE LINEAR 100 0\n", "Misconfigured growth rate"},
        {"THREADS_PER_CHROM 0\n", "Invalid value for THREADS_PER_CHROM: 0. At least 1 thread is needed."},
        {"SIMULTANEOUS_CHROM -3\n", "Invalid value for SIMULTANEOUS_CHROM: -3"},
        {"MAX_SNPS_PER_ROW 0\n", "Invalid value for MAX_SNPS_PER_ROW: 0. At least 1 locus per row is needed."},
        {"FAST_LD_POOL_SIZE 0\n", "Invalid value for FAST_LD_POOL_SIZE: 0. Sampled LD needs at least 2 chromosomes"},
        {"FAST_LD_POOL_SIZE 1\n",
         "Invalid value for FAST_LD_POOL_SIZE: 1. Sampled LD needs at least 2 chromosomes: in fewer no locus can "
         "vary.\nCorrect syntax: \n\tFAST_LD_POOL_SIZE size\n"},
        {"FAST_LD_POOL_SIZE -2\n", "Invalid value for FAST_LD_POOL_SIZE: -2. Sampled LD needs at least 2"},
        {"FAST_LD_POOL_SIZE 2x\n", "Invalid value for FAST_LD_POOL_SIZE: 2x. A whole number from 2 to 4294967295"},
        {"INCLUDE " + scratch.Write("comments.cfg", "# only comments\n\n") + "\n",
         "Unable to load settings from the file: .*comments.cfg. Refusing to continue"},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.Write("dies" + std::to_string(files++) + ".cfg", c.lines);
        // StdoutToStderr moves what loading prints onto stderr, where the death test searches for
        // the message.
        EXPECT_DEATH(StdoutToStderr([&] {
                         Config config;
                         config.LoadSettings(path.c_str());
                     }),
                     c.message)
            << c.lines;
    }
}

TEST_F(Keywords, IncludedFilesAndCycles) {
    scratch.Write("inner.cfg", "DROP_COUNT 9\n");
    const std::string outer = scratch.Write("outer.cfg", "INCLUDE " + scratch.File("inner.cfg") + "\nSEED 5\n");
    Config config;
    bool taken = false;
    Capture([&] { taken = config.LoadSettings(outer.c_str()); });
    EXPECT_TRUE(taken);
    // The DROP_COUNT 9 from the included file is applied as if it were written in outer.cfg.
    EXPECT_EQ(config.general.dropCount, 9u);
    EXPECT_EQ(config.configFile, outer);   // the file the user ran

    const std::string a = scratch.File("a.cfg"), b = scratch.File("b.cfg");
    scratch.Write("a.cfg", "INCLUDE " + b + "\n");
    scratch.Write("b.cfg", "INCLUDE " + a + "\n");
    // a.cfg includes b.cfg, which includes a.cfg again. Loading finds that a.cfg is still being
    // read and ends the run instead of reading it a second time.
    EXPECT_DEATH(StdoutToStderr([&] {
                     Config looping;
                     looping.LoadSettings(a.c_str());
                 }),
                 "The configuration file .*a.cfg is already being read");
}

// The report layout is checked with its exact padding, so any change to the spaces before a label
// breaks these lines.
TEST_F(Keywords, ReportLayout) {
    Config config;
    Load(config, "SEED 42\nGENERATE_LD_PLOTS Off\n");
    std::ostringstream report;
    config.GenerateReport(report);
    const std::string text = report.str();
    EXPECT_NE(text.find(std::string(32, ' ') + "Random Seed: 42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Production of LD maps: Off\n"), std::string::npos);
    // Without a GROWTH_RATE line, the report says that no model was selected.
    EXPECT_NE(text.find(std::string(27, ' ') + "No model selected\n"), std::string::npos);
    // The last 56 characters are 40 spaces, the 15 characters of Dataset Samples and a newline.
    // With no DATASET line, nothing follows that heading.
    EXPECT_EQ(text.substr(text.size() - 56), std::string(40, ' ') + "Dataset Samples\n");
}
