// An input file named in the configuration that the run itself would write
// (a locus or seed data file, a disease model's file in the dataset mode) is
// refused at start-up, however it is reached: nothing is written and the
// message names the input, its keyword and the output. Inputs the run only
// reads still run.

#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using TestApp::RunProgram;

namespace {

const char* const kLoci = "Locus Log for chr\n3 Loci\nLabel Freq1 Freq2 Recomb Position Description\n"
                          "rsA 0.5 0.5 0.01 100 a\nrsB 0.4 0.6 0.01 200 b\nrsC 0.3 0.7 0.01 300 c\n";

// A run of 600 chromosomes on the given lines; by default it saves
// generations 0, 1 and 2.
std::string Configuration(const std::string& lines,
                          const std::string& drops = "FIRST_DROP_POINT 1\nDROP_FREQUENCY 1\nDROP_COUNT 2\n") {
    return "SEED 42\n" + lines + "GROWTH_RATE LINEAR 600 0 1\n" + drops + "GENERATE_LD_PLOTS Off\n";
}

std::string Command(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

const char* const kAdvice =
    ", would replace it. Copy it to another name or folder and name that copy, or give the run another project "
    "name (-p).";

class OverwrittenInputs : public testing::Test {
protected:
    // The user's files: a locus file under generation zero's name, reached
    // also through a link to it and through a link to the folder; seed data
    // under the name of generation 10's archive.
    void SetUp() override {
        dir.Write("p.cfg.0.chr.loc", kLoci);
        dir.Write("user.loc", kLoci);
        dir.Write("p.cfg.10.s.phased", "f i p m\n1 1 0 0 A G\n2 1 0 0 G A\n");
        std::filesystem::create_symlink("p.cfg.0.chr.loc", dir.File("mine.loc"));
        std::filesystem::create_directory_symlink(".", dir.File("alias"));
    }

    // The regular files of the folder with their contents.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : dir.Names())
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File(name))))
                files[name] = TestSupport::ReadFile(dir.File(name));
        return files;
    }

    // The folder as the program resolves it.
    std::string Resolved() const { return std::filesystem::canonical(dir.Path()).string(); }

    TestSupport::ScratchDir dir{"overwritteninputs"};
};

} // namespace

// Refused before anything is written: status 1, the message, and every file
// of the folder as it was, none added (no growth chart, no run log).
TEST_F(OverwrittenInputs, AnInputTheRunWritesIsRefusedBeforeAnythingIsWritten) {
    const std::string zeroLoci = "generation 0's locus file of chromosome chr, p.cfg.0.chr.loc";
    struct Case {
        const char* what;
        std::string configuration;   // written as p.cfg
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"generation zero's locus file", Configuration("LOAD_CHROMOSOME p.cfg.0.chr.loc chr\n"), {"p.cfg"},
         "The locus file p.cfg.0.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: " + zeroLoci +
             kAdvice},
        {"through a link to it", Configuration("LOAD_CHROMOSOME mine.loc chr\n"), {"p.cfg"},
         "The locus file mine.loc (LOAD_CHROMOSOME), which leads to " + Resolved() +
             "/p.cfg.0.chr.loc, is one of the files this run writes: " + zeroLoci + kAdvice},
        {"spelt from the working directory", Configuration("LOAD_CHROMOSOME ./p.cfg.0.chr.loc chr\n"), {"p.cfg"},
         "The locus file ./p.cfg.0.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: " + zeroLoci},
        {"spelt as an absolute path", Configuration("LOAD_CHROMOSOME " + dir.File("p.cfg.0.chr.loc") + " chr\n"),
         {"p.cfg"},
         "The locus file " + dir.File("p.cfg.0.chr.loc") + " (LOAD_CHROMOSOME) is one of the files this run writes: " +
             zeroLoci},
        {"through a link to the folder", Configuration("LOAD_CHROMOSOME alias/p.cfg.0.chr.loc chr\n"), {"p.cfg"},
         "The locus file alias/p.cfg.0.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: " + zeroLoci},
        {"the project named with -p, from another folder",
         Configuration("LOAD_CHROMOSOME p.cfg.0.chr.loc chr\n"), {"p.cfg", "-p", "alias/p.cfg"},
         "is one of the files this run writes: generation 0's locus file of chromosome chr, alias/p.cfg.0.chr.loc" +
             std::string(kAdvice)},
        {"seed data under a drop's archive name",
         Configuration("SEED_CHROMOSOME PED 4 p.cfg.10.s.phased user.loc s\n",
                       "FIRST_DROP_POINT 10\nDROP_FREQUENCY 5\nDROP_COUNT 1\n"),
         {"p.cfg"},
         "The seed data file p.cfg.10.s.phased (SEED_CHROMOSOME) is one of the files this run writes: generation "
         "10's pool archive of chromosome s, p.cfg.10.s.phased" +
             std::string(kAdvice)},
        {"a seeded chromosome's locus file",
         Configuration("SEED_CHROMOSOME PED 4 p.cfg.10.s.phased p.cfg.1.s.loc s\n"), {"p.cfg"},
         "The locus file p.cfg.1.s.loc (SEED_CHROMOSOME) is one of the files this run writes: generation 1's "
         "locus file of chromosome s, p.cfg.1.s.loc"},
        // TARGET_POP_SIZE can stop a drop at any generation before the one
        // planned; the generation loaded is read, not written.
        {"a generation a drop cut short may save",
         Configuration("LOAD_CHROMOSOME p.cfg.3.chr.loc chr\nTARGET_POP_SIZE 100000\n"),
         {"p.cfg", "-l", "2", "-d", "4", "1", "1"},
         "The locus file p.cfg.3.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: generation 3's "
         "locus file of chromosome chr, p.cfg.3.chr.loc"},
        {"the run log", Configuration("LOAD_CHROMOSOME p.cfg.log chr\n"), {"p.cfg", "-p", "other"},
         "The locus file p.cfg.log (LOAD_CHROMOSOME) is one of the files this run writes: the run log, p.cfg.log, "
         "would replace it. Copy it to another name or folder and name that copy.\n"},
        {"the ld mode's locus report page", Configuration("LOAD_CHROMOSOME p.cfg.2.loc.html chr\n"),
         {"p.cfg", "ld", "-l", "2"},
         "The locus file p.cfg.2.loc.html (LOAD_CHROMOSOME) is one of the files this run writes: generation 2's "
         "locus report page, p.cfg.2.loc.html"},
        {"a penetrance table in the dataset mode",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL PENTABLE INDEX p.cfg.0.chr.loc 1 2\n"),
         {"p.cfg", "datasets"},
         "The penetrance table p.cfg.0.chr.loc (DEFINE_MODEL) is one of the files this run writes: " + zeroLoci +
             kAdvice},
        {"a mean table named as a dataset file",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL CONTINUOUS INDEX p.cfg.2.1.3.txt 2 1 2\n"
                       "DATASET_COUNT 3\nDATASET CC cc 30 20 0 0 0\n"),
         {"p.cfg", "datasets", "-l", "2"},
         "The mean table p.cfg.2.1.3.txt (DEFINE_MODEL) is one of the files this run writes: a file of dataset 3 "
         "of sample 1 drawn from generation 2, p.cfg.2.1.3.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Command(c.arguments));
        dir.Write("p.cfg", c.configuration);
        const std::map<std::string, std::string> before = Files();
        const TestApp::Result run = RunProgram(dir.Path(), c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(Files(), before);
    }
}

// Inputs elsewhere, an earlier drop's locus file of a generation this run
// does not write, the generation it loads, and a model file in a mode that
// does not read it, all run and are left as they were.
TEST_F(OverwrittenInputs, InputsTheRunOnlyReadsStillRun) {
    struct Case {
        const char* what;
        std::string configuration;
        std::vector<std::string> arguments;
        const char* input;   // left as it was
    };
    const Case cases[] = {
        // Saves generations 0, 1 and 2; the model's table is not read
        // outside the dataset mode.
        {"an ordinary locus file",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL PENTABLE INDEX p.cfg.1.chr.loc 1 2\n"),
         {"p.cfg"}, "user.loc"},
        {"an earlier drop's locus file", Configuration("LOAD_CHROMOSOME p.cfg.1.chr.loc chr\n"),
         {"p.cfg", "-l", "2", "-d", "4", "1", "1"}, "p.cfg.1.chr.loc"},
        {"the loaded generation's locus file",
         Configuration("LOAD_CHROMOSOME p.cfg.2.chr.loc chr\nTARGET_POP_SIZE 100000\n"),
         {"p.cfg", "-l", "2", "-d", "4", "1", "1"}, "p.cfg.2.chr.loc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Command(c.arguments));
        dir.Write("p.cfg", c.configuration);
        const std::string input = TestSupport::ReadFile(dir.File(c.input));
        const TestApp::Result run = RunProgram(dir.Path(), c.arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("is one of the files this run writes"), std::string::npos) << run.output;
        EXPECT_EQ(TestSupport::ReadFile(dir.File(c.input)), input);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("p.cfg.4.chr.loc")));
}
