// How the program ends when it is interrupted or cannot go on: Ctrl-C and
// kill while the complete LD report or datasets are written, a fatal error
// inside the LD step, a sampled LD pool too small to show a variant, a
// file-size limit. Each ends with its own status and leaves no file under a
// temporary name.

#include "model_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <vector>

using TestApp::RunProgram;

namespace {

// Names in the folder of files written under a temporary name
// ("<name>.tmp<pid>.<n>").
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".tmp") != std::string::npos)
                found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

// Four chromosomes of about 5,000 loci in pools of 3,000: the complete LD
// report of generation 1 takes a while.
const char* const kLdRun = "SEED 11\n"
                           "DEFAULT_BLOCK 5 60 0.0001 0.0005 0.00001 0.00005\n"
                           "ADD_CHROMOSOME 150 c1\n"
                           "ADD_CHROMOSOME 150 c2\n"
                           "ADD_CHROMOSOME 150 c3\n"
                           "ADD_CHROMOSOME 150 c4\n"
                           "DEFAULT_ALLELE_FREQ 0.1 0.5\n"
                           "GROWTH_RATE LINEAR 3000 0 0\n"
                           "FIRST_DROP_POINT 1\n"
                           "DROP_FREQUENCY 1\n"
                           "DROP_COUNT 1\n"
                           "DUMP_GENERATION_ZERO Off\n"
                           "GENERATE_LD_PLOTS Off\n"
                           "FONT " FONT_PATH "\n";

// Pools of 35,000 and a case-control sample with far more datasets than a
// test waits for.
const char* const kDatasetRun = "SEED 5\n"
                                "DEFAULT_BLOCK 20 21 0.001 0.002 0.0005 0.001\n"
                                "ADD_CHROMOSOME 20 chrA\n"
                                "ADD_CHROMOSOME 20 chrB\n"
                                "ALLELE_FREQUENCY 1 5 0.7 0.3\n"
                                "GROWTH_RATE LINEAR 35000 0 0\n"
                                "FIRST_DROP_POINT 1\n"
                                "DROP_FREQUENCY 1\n"
                                "DROP_COUNT 1\n"
                                "DUMP_GENERATION_ZERO Off\n"
                                "GENERATE_LD_PLOTS Off\n"
                                "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n"
                                "DATASET_COUNT 20000\n"
                                "DATASET CC cc 1000 1000 0 0 0\n";

} // namespace

// Ctrl-C (SIGINT) or a kill (SIGTERM) while files are being written: the
// run ends at once with 128 + the signal, and every file it had under a
// temporary name is gone.
TEST(ProcessEnd, InterruptedRunsLeaveNoTemporaryFile) {
    TestSupport::ScratchDir ld("interruptld");
    ld.Write("sim.cfg", kLdRun);
    const TestApp::Result ldSaved = RunProgram(ld.Path(), {"sim.cfg"});
    ASSERT_EQ(ldSaved.status, 0) << ldSaved.output;
    TestSupport::ScratchDir datasets("interruptds");
    datasets.Write("sim.cfg", kDatasetRun);
    datasets.Write("model.tmod", kModel);
    const TestApp::Result dsSaved = RunProgram(datasets.Path(), {"sim.cfg"});
    ASSERT_EQ(dsSaved.status, 0) << dsSaved.output;

    struct Case {
        const TestSupport::ScratchDir& dir;
        std::vector<std::string> arguments;
        int signal;
        int status;
        std::string inFlight;   // part of the name of a file the mode writes
    };
    const std::vector<Case> cases = {
        {ld, {"sim.cfg", "ld", "-l", "1"}, SIGINT, 130, ".ld.html.tmp"},
        {ld, {"sim.cfg", "ld", "-l", "1"}, SIGTERM, 143, ".ld.html.tmp"},
        {datasets, {"sim.cfg", "datasets", "-l", "1"}, SIGINT, 130, "-cc.vexa"},
        {datasets, {"sim.cfg", "datasets", "-l", "1"}, SIGTERM, 143, "-cc.vexa"},
    };
    for (const Case& c : cases) {
        const std::string shown = c.arguments[1] + " mode, signal " + std::to_string(c.signal);
        TestApp::Started program(c.dir.Path(), c.arguments);
        // Sent while one of the mode's files is in flight under its
        // temporary name.
        ASSERT_TRUE(program.WaitUntil([&] {
            for (const std::string& name : Temporaries(c.dir.Path()))
                if (name.find(c.inFlight) != std::string::npos)
                    return true;
            return false;
        })) << shown << ": no temporary file seen while the program ran\n"
            << program.Wait().output;
        const TestApp::Result result = program.Signal(c.signal);
        EXPECT_FALSE(program.KilledBySignal()) << shown;
        EXPECT_EQ(result.status, c.status) << shown << "\n" << result.output;
        EXPECT_EQ(Temporaries(c.dir.Path()), std::vector<std::string>{}) << shown;
    }
}

// Runs that cannot go on end at once with their message and status 1, and
// remove the files they had under temporary names.
TEST(ProcessEnd, FatalErrorsLeaveNoTemporaryFile) {
    struct Case {
        std::string name;
        std::string configuration;
        std::string message;
        bool initialised;   // the pools were built before the end
    };
    const std::string base = "SEED 7\n"
                             "DEFAULT_BLOCK 1 1 0.0001 0.0005 0.00001 0.00005\n"
                             "ADD_CHROMOSOME 2 c1\n"
                             "MIN_POOL_SIZE 100\n"
                             "GROWTH_RATE LINEAR 3000 0 0\n"
                             "FIRST_DROP_POINT 1\n"
                             "DROP_FREQUENCY 1\n"
                             "DROP_COUNT 1\n"
                             "FONT " FONT_PATH "\n";
    const std::vector<Case> cases = {
        // One chromosome can never show a variant: refused before any work,
        // with the keyword's correct form.
        {"one chromosome", base + "DEFAULT_ALLELE_FREQ 0.1 0.5\nFAST_LD_POOL_SIZE 1\n",
         "Invalid value for FAST_LD_POOL_SIZE: 1. Sampled LD needs at least 2 chromosomes: in fewer no locus can "
         "vary.\nCorrect syntax: \n\tFAST_LD_POOL_SIZE size\n",
         false},
        {"no chromosome", base + "FAST_LD_POOL_SIZE 0\n",
         "Invalid value for FAST_LD_POOL_SIZE: 0. Sampled LD needs at least 2 chromosomes", false},
        // Rare alleles: the pool varies, the first two chromosomes that the
        // sampled LD counts do not. The LD step ends the run while the
        // summary report, the locus report and the block report are open.
        {"no variant sampled", base + "DEFAULT_ALLELE_FREQ 0.001 0.001\nRANDOMIZE_ALLELE_FREQ Off\nFAST_LD_POOL_SIZE 2\n",
         "We have a problem. There are no variants in our pool at all. Every one of our 2 expressions is the same\n",
         true},
    };
    for (const Case& c : cases) {
        TestSupport::ScratchDir dir("fatalend");
        dir.Write("sim.cfg", c.configuration);
        const TestApp::Result result = RunProgram(dir.Path(), {"sim.cfg"});
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name << "\n" << result.output;
        EXPECT_EQ(result.output.find("Intializing") != std::string::npos, c.initialised) << c.name;
        EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{}) << c.name;
    }
}

// Under a file-size limit (ulimit -f) a write past it fails like one on a
// full disk: the run names the file, removes what it had under temporary
// names and ends with status 1, whichever writer met the limit. A limit
// every file fits under changes nothing.
TEST(ProcessEnd, FileSizeLimitNamesTheFile) {
    const std::string run = "SEED 11\n"
                            "DEFAULT_BLOCK 5 60 0.0001 0.0005 0.00001 0.00005\n"
                            "ADD_CHROMOSOME 20 chr1\n"
                            "ADD_CHROMOSOME 10 chr2\n"
                            "DEFAULT_ALLELE_FREQ 0.1 0.5\n"
                            "GROWTH_RATE LINEAR 3000 0 0\n"
                            "FIRST_DROP_POINT 1\n"
                            "DROP_FREQUENCY 1\n"
                            "DROP_COUNT 1\n"
                            "GENERATE_LD_PLOTS On\n"
                            "FONT " FONT_PATH "\n";
    const std::string datasets = "SEED 5\n"
                                 "DEFAULT_BLOCK 20 21 0.001 0.002 0.0005 0.001\n"
                                 "ADD_CHROMOSOME 20 chrA\n"
                                 "ALLELE_FREQUENCY 1 5 0.7 0.3\n"
                                 "GROWTH_RATE LINEAR 35000 0 0\n"
                                 "FIRST_DROP_POINT 1\n"
                                 "DROP_FREQUENCY 1\n"
                                 "DROP_COUNT 1\n"
                                 "DUMP_GENERATION_ZERO Off\n"
                                 "GENERATE_LD_PLOTS Off\n"
                                 "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n"
                                 "DATASET_COUNT 2\n"
                                 "DATASET CC cc 1000 1000 0 0 0\n";
    struct Case {
        std::string name;
        std::string configuration;
        std::vector<std::string> arguments;   // run after a full run without limit when not the full run itself
        rlim_t limit;
        std::string named;   // "" : the run completes
    };
    const std::vector<Case> cases = {
        {"archive of generation 0", run, {"sim.cfg"}, 100 * 1024, "FileIOError: sim.cfg.0.chr1.phased\n"},
        {"growth chart", run, {"sim.cfg"}, 8 * 1024, "FileIOError: sim.cfg.growth.png\n"},
        {"LD plots", run, {"sim.cfg", "ld", "-l", "1"}, 16 * 1024, "FileIOError: sim.cfg.1.chr1.ldsum-dp.png\n"},
        {"datasets", datasets, {"sim.cfg", "datasets", "-l", "1"}, 16 * 1024, "FileIOError: sim.cfg.1.1.1-cc.vexa"},
        {"every file below the limit", run, {"sim.cfg"}, 1024 * 1024, ""},
    };
    for (const Case& c : cases) {
        TestSupport::ScratchDir dir("filesize");
        dir.Write("sim.cfg", c.configuration);
        dir.Write("model.tmod", kModel);
        if (c.arguments.size() > 1) {
            const TestApp::Result saved = RunProgram(dir.Path(), {"sim.cfg"});
            ASSERT_EQ(saved.status, 0) << c.name << "\n" << saved.output;
        }
        TestApp::Started program(dir.Path(), c.arguments, c.limit);
        const TestApp::Result result = program.Wait();
        EXPECT_FALSE(program.KilledBySignal()) << c.name << ": status " << result.status;
        EXPECT_EQ(result.status, c.named.empty() ? 0 : 1) << c.name << "\n" << result.output;
        if (!c.named.empty()) {
            EXPECT_NE(result.output.find(c.named), std::string::npos) << c.name << "\n" << result.output;
        }
        EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{}) << c.name;
    }
}
