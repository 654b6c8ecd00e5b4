// A file the run reads that the run itself would write (the configuration
// file and its INCLUDE files, a locus or seed data file, the FONT, a disease
// model's file in every mode) is refused at start-up, however it is reached:
// nothing is written and the message names the input, its keyword and the
// output. Only the names the run really writes are refused: inputs the run
// only reads still run. TARGET_POP_SIZE counts from the pools' size at the
// start.

#include "ld_run_config.h"
#include "model_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using TestApp::RunProgram;

namespace {

const char* const kLoci = "Locus Log for chr\n3 Loci\nLabel Freq1 Freq2 Recomb Position Description\n"
                          "rsA 0.5 0.5 0.01 100 a\nrsB 0.4 0.6 0.01 200 b\nrsC 0.3 0.7 0.01 300 c\n";

// A one-locus penetrance table for datasets drawn on the third locus of
// kLoci (allele frequencies 0.3 and 0.7).
const char* const kTable = "FREQ_THRESHOLD 0.05\nFREQ A 0.3\nFREQ a 0.7\nAA 0.3\nAa 0.1\naa 0.05\n";

const char* const kDrops = "FIRST_DROP_POINT 1\nDROP_FREQUENCY 1\nDROP_COUNT 2\n";
const char* const kGrowth = "GROWTH_RATE LINEAR 600 0 1\n";

// A run on the given lines, without LD unless they turn it on; by default
// 600 chromosomes, one more each generation, and generations 0, 1 and 2
// saved.
std::string Configuration(const std::string& lines, const std::string& drops = kDrops,
                          const std::string& growth = kGrowth) {
    return "SEED 42\nGENERATE_LD_PLOTS Off\n" + lines + growth + drops;
}

// 35,001 chromosomes in generation 2, enough to draw datasets from.
std::string DatasetRun(const std::string& lines) {
    return Configuration("LOAD_CHROMOSOME user.loc chr\n" + lines,
                         "FIRST_DROP_POINT 2\nDROP_FREQUENCY 1\nDROP_COUNT 1\n", "GROWTH_RATE LINEAR 34999 0 1\n");
}

// Drops at 3, 5 and 7 (or more with a larger count); the pools grow by 100
// chromosomes a generation from 500 and reach TARGET_POP_SIZE 700 at
// generation 4, where the drop planned at 5 is cut short.
std::string CutShortAt4(const std::string& lines, const char* count = "3") {
    return Configuration(lines + "TARGET_POP_SIZE 700\n",
                         "FIRST_DROP_POINT 3\nDROP_FREQUENCY 2\nDROP_COUNT " + std::string(count) + "\n",
                         "GROWTH_RATE LINEAR 300 0 100\n");
}

// Drops at 10, 15 and 20 of pools that grow by 20 a generation from 500:
// they never reach TARGET_POP_SIZE 100000.
std::string NeverAtTarget(const std::string& lines) {
    return Configuration(lines + "TARGET_POP_SIZE 100000\n",
                         "FIRST_DROP_POINT 10\nDROP_FREQUENCY 5\nDROP_COUNT 3\n", "GROWTH_RATE LINEAR 500 0 20\n");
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

// The regular files of a folder with their contents.
std::map<std::string, std::string> Files(const TestSupport::ScratchDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.Names())
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File(name))))
            files[name] = TestSupport::ReadFile(dir.File(name));
    return files;
}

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
        std::string input = std::string();   // written when not empty
        std::string content = kLoci;         // of the input
    };
    const std::string user = Configuration("LOAD_CHROMOSOME user.loc chr\n");
    const char* const searchAdvice = ", would replace it. Copy it to another name or folder and name that copy.\n";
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
        // The growth model tells where the pools reach TARGET_POP_SIZE: the
        // drop planned at 5 saves generation 4.
        {"the generation a drop cut short saves", CutShortAt4("LOAD_CHROMOSOME p.cfg.4.chr.loc chr\n"), {"p.cfg"},
         "The locus file p.cfg.4.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: generation 4's "
         "locus file of chromosome chr, p.cfg.4.chr.loc (the pools reach TARGET_POP_SIZE at generation 4, which is "
         "saved in place of generation 5)" +
             std::string(kAdvice),
         "p.cfg.4.chr.loc"},
        // Further than the check follows the growth model, a drop may be
        // cut short at any generation.
        {"a generation a drop cut short may save, far on",
         Configuration("LOAD_CHROMOSOME p.cfg.19999999.chr.loc chr\nTARGET_POP_SIZE 100000\n", kDrops,
                       "GROWTH_RATE LINEAR 600 0 0\n"),
         {"p.cfg", "-d", "20000000", "1", "1"},
         "The locus file p.cfg.19999999.chr.loc (LOAD_CHROMOSOME) is one of the files this run may write: "
         "generation 19999999's locus file of chromosome chr, p.cfg.19999999.chr.loc, if a drop is cut short at "
         "generation 19999999 by TARGET_POP_SIZE, and would then replace it. Copy it to another name or folder and "
         "name that copy, or give the run another project name (-p).\n",
         "p.cfg.19999999.chr.loc"},
        {"the run log of a run that starts the project", Configuration("LOAD_CHROMOSOME p.cfg.log chr\n"),
         {"p.cfg", "-p", "other"},
         "The locus file p.cfg.log (LOAD_CHROMOSOME) is one of the files this run writes: the run log, p.cfg.log, "
         "which the run rewrites as it starts the project afresh, then appends its records to. Copy it to another "
         "name or folder and name that copy.\n",
         "p.cfg.log"},
        {"the run log of a resumed run", Configuration("LOAD_CHROMOSOME p.cfg.log chr\n"),
         {"p.cfg", "-l", "2", "-p", "other"},
         "The locus file p.cfg.log (LOAD_CHROMOSOME) is one of the files this run writes: the run log, p.cfg.log, "
         "to which the run appends its records. Copy it to another name or folder and name that copy.\n",
         "p.cfg.log"},
        {"the ld mode's locus report page", Configuration("LOAD_CHROMOSOME p.cfg.2.loc.html chr\n"),
         {"p.cfg", "ld", "-l", "2"},
         "The locus file p.cfg.2.loc.html (LOAD_CHROMOSOME) is one of the files this run writes: generation 2's "
         "locus report page, p.cfg.2.loc.html"},
        {"a drop's LD block report page",
         Configuration("LOAD_CHROMOSOME p.cfg.2.chr.ld-sampled.html chr\nGENERATE_LD_PLOTS On\n"), {"p.cfg"},
         "is one of the files this run writes: generation 2's LD block report page of chromosome chr, "
         "p.cfg.2.chr.ld-sampled.html" +
             std::string(kAdvice),
         "p.cfg.2.chr.ld-sampled.html"},
        {"the LD summary file, named by the first drop",
         Configuration("LOAD_CHROMOSOME p.cfg.1.chr.ld-sampled-SUMMARY_REPORT.csv chr\nGENERATE_LD_PLOTS On\n"),
         {"p.cfg"},
         "is one of the files this run writes: generation 1's LD summary file of chromosome chr, "
         "p.cfg.1.chr.ld-sampled-SUMMARY_REPORT.csv" +
             std::string(kAdvice),
         "p.cfg.1.chr.ld-sampled-SUMMARY_REPORT.csv"},
        {"the ld mode's allele frequencies",
         Configuration("LOAD_CHROMOSOME p.cfg.2.chr.ld.maf chr\nWRITE_LD_REPORT On\n"), {"p.cfg", "ld", "-l", "2"},
         "is one of the files this run writes: generation 2's allele frequencies of the LD text report of "
         "chromosome chr, p.cfg.2.chr.ld.maf" +
             std::string(kAdvice),
         "p.cfg.2.chr.ld.maf"},
        {"a block plot, drawn when the LD finds the block",
         Configuration("LOAD_CHROMOSOME p.cfg.2.chr.ld.3-det-rs.png chr\nBLOCK_REPORT_SIZE 3\n"),
         {"p.cfg", "ld", "-l", "2"},
         "The locus file p.cfg.2.chr.ld.3-det-rs.png (LOAD_CHROMOSOME) is one of the files this run may write: "
         "generation 2's r-squared detail plot of LD block 3 of chromosome chr, p.cfg.2.chr.ld.3-det-rs.png, if the "
         "LD finds 3 blocks or more on chromosome chr, and would then replace it.",
         "p.cfg.2.chr.ld.3-det-rs.png"},
        {"a penetrance table in the dataset mode",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL PENTABLE INDEX p.cfg.0.chr.loc 1 2\n"),
         {"p.cfg", "datasets"},
         "The penetrance table p.cfg.0.chr.loc (DEFINE_MODEL) is one of the files this run writes: " + zeroLoci +
             kAdvice},
        {"a mean table named as a dataset's locus map",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL CONTINUOUS INDEX p.cfg.2.1.3-cc.vexa.map 2 1 2\n"
                       "DATASET_COUNT 3\nDATASET CC cc 30 20 0 0 0\n"),
         {"p.cfg", "datasets", "-l", "2"},
         "The mean table p.cfg.2.1.3-cc.vexa.map (DEFINE_MODEL) is one of the files this run writes: a file of "
         "dataset 3 of sample 1 drawn from generation 2, p.cfg.2.1.3-cc.vexa.map" +
             std::string(kAdvice)},
        {"a penetrance table named as a binary pedigree dataset's meta file",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL PENTABLE INDEX p.cfg.2.2.1-fam.ped.meta 1 3\n"
                       "BINARY_DATASETS On\nDATASET_COUNT 1\nDATASET CC cc 30 20 0 0 0\nDATASET PED fam 0 0 0\n"
                       "DATASET FAMTYPE 1 1 0 2\n"),
         {"p.cfg", "datasets", "-l", "2"},
         "The penetrance table p.cfg.2.2.1-fam.ped.meta (DEFINE_MODEL) is one of the files this run writes: a file "
         "of dataset 1 of sample 2 drawn from generation 2, p.cfg.2.2.1-fam.ped.meta"},
        // The files read besides those the configuration's lines load.
        {"the configuration file itself", user, {"q.growth.html", "-p", "q"},
         "The configuration file q.growth.html (command line) is one of the files this run writes: the growth "
         "chart's page, q.growth.html" +
             std::string(kAdvice),
         "q.growth.html", user},
        {"an INCLUDE file", Configuration("LOAD_CHROMOSOME user.loc chr\nINCLUDE p.cfg.2.chr.loc\n"), {"p.cfg"},
         "The configuration file p.cfg.2.chr.loc (INCLUDE) is one of the files this run writes: generation 2's locus "
         "file of chromosome chr, p.cfg.2.chr.loc" +
             std::string(kAdvice),
         "p.cfg.2.chr.loc", "DROP_COUNT 2\n"},
        {"the FONT", Configuration("LOAD_CHROMOSOME user.loc chr\nFONT p.cfg.growth.png\n"), {"p.cfg"},
         "The font file p.cfg.growth.png (FONT) is one of the files this run writes: the growth chart, "
         "p.cfg.growth.png" +
             std::string(kAdvice),
         "p.cfg.growth.png", "a font"},
        // A model's file is the user's in every mode.
        {"a penetrance table outside the dataset mode",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL PENTABLE INDEX p.cfg.1.chr.loc 1 2\n"), {"p.cfg"},
         "The penetrance table p.cfg.1.chr.loc (DEFINE_MODEL) is one of the files this run writes: generation 1's "
         "locus file of chromosome chr, p.cfg.1.chr.loc" +
             std::string(kAdvice)},
        {"an interaction file in the ld mode",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL OSTREL INDEX p.cfg.2.loc.html 0.1 1 1 1 MAJ 0.5 "
                       "0.5\n"),
         {"p.cfg", "ld", "-l", "2"},
         "The interaction file p.cfg.2.loc.html (DEFINE_MODEL) is one of the files this run writes: generation 2's "
         "locus report page, p.cfg.2.loc.html" +
             std::string(kAdvice)},
        {"search preferences named as a drop's record",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL TALVIK INDEX p.cfg.1.saved 1 1 1 2\n"), {"p.cfg"},
         "The search preferences file p.cfg.1.saved (DEFINE_MODEL) is one of the files this run writes: generation "
         "1's record, p.cfg.1.saved" +
             std::string(kAdvice)},
        // The searches write beside their preferences, whatever the project.
        {"the first search's score report",
         Configuration("LOAD_CHROMOSOME prefs.1.out chr\nDEFINE_MODEL TALVIK INDEX prefs 1 1 1 2\n"),
         {"p.cfg", "datasets", "-l", "2"},
         "The locus file prefs.1.out (LOAD_CHROMOSOME) is one of the files this run writes: the score report of "
         "search 1 of the TALVIK model, prefs.1.out" +
             std::string(searchAdvice),
         "prefs.1.out"},
        {"a later search's table, the preferences reached through a link",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL TALVIK INDEX alias/prefs 1 1 1 2\n"
                       "INCLUDE prefs.3.1.tmod\nGA_ITERATIONS 3\n"),
         {"p.cfg", "datasets", "-l", "2"},
         "The configuration file prefs.3.1.tmod (INCLUDE) is one of the files this run may write: the penetrance "
         "table of model 1 of search 3 of the TALVIK model, alias/prefs.3.1.tmod, if searches 1 and 2 do not reach "
         "GA_FITNESS_THRESHOLD (0.95), and would then replace it. Copy it to another name or folder and name that "
         "copy.\n",
         "prefs.3.1.tmod", "DROP_COUNT 2\n"},
        {"the table of a search's second model",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL TALVIK INDEX prefs 1 1 1 2\n"
                       "INCLUDE prefs.1.2.tmod\n"),
         {"p.cfg", "datasets", "-l", "2"},
         "The configuration file prefs.1.2.tmod (INCLUDE) is one of the files this run may write: the penetrance "
         "table of model 2 of search 1 of the TALVIK model, prefs.1.2.tmod, if its preferences ask for 2 models or "
         "more, and would then replace it. Copy it to another name or folder and name that copy.\n",
         "prefs.1.2.tmod", "DROP_COUNT 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Command(c.arguments));
        dir.Write("p.cfg", c.configuration);
        if (!c.input.empty())
            dir.Write(c.input, c.content);
        const std::map<std::string, std::string> before = Files(dir);
        const TestApp::Result run = RunProgram(dir.Path(), c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(Files(dir), before);
        if (!c.input.empty())
            std::filesystem::remove(dir.File(c.input));
    }

    // The run log reached through links, however they go: the run would
    // append its records to the input. The message says which link leads
    // where: a symbolic link is followed to its file; a hard link is another
    // name of the file itself.
    struct Linked {
        const char* what;
        std::function<void()> make;   // the run log p.cfg.log and the FONT font.ttf
        std::string via;              // between the input and the output
    };
    const auto log = [&] { dir.Write("p.cfg.log", "0 2 42 1 1 0 600 \"p.cfg\" 0 0 \n"); };
    const auto font = [&] { dir.Write("font.ttf", "a font"); };
    const Linked linked[] = {
        {"a hard link", [&] {
             log();
             std::filesystem::create_hard_link(dir.File("p.cfg.log"), dir.File("font.ttf"));
         },
         ", which is the same file as the run log (a hard link to it),"},
        {"the log a symbolic link to the input", [&] {
             font();
             std::filesystem::create_symlink("font.ttf", dir.File("p.cfg.log"));
         },
         ", which is the file the run log p.cfg.log leads to (a symbolic link),"},
        {"the input a symbolic link to the log", [&] {
             log();
             std::filesystem::create_symlink("p.cfg.log", dir.File("font.ttf"));
         },
         ", which leads to " + Resolved() + "/p.cfg.log,"},
        {"both symbolic links to one file", [&] {
             dir.Write("shared", "a font");
             std::filesystem::create_symlink("shared", dir.File("p.cfg.log"));
             std::filesystem::create_symlink("shared", dir.File("font.ttf"));
         },
         ", which leads to " + Resolved() + "/shared, the file the run log p.cfg.log leads to (a symbolic link),"},
        {"the log a symbolic link to a hard link of the input", [&] {
             font();
             std::filesystem::create_hard_link(dir.File("font.ttf"), dir.File("another"));
             std::filesystem::create_symlink("another", dir.File("p.cfg.log"));
         },
         ", which is a hard link to the file the run log p.cfg.log leads to (a symbolic link),"},
        {"the input a symbolic link to a hard link of the log", [&] {
             log();
             std::filesystem::create_hard_link(dir.File("p.cfg.log"), dir.File("another"));
             std::filesystem::create_symlink("another", dir.File("font.ttf"));
         },
         ", which leads to " + Resolved() + "/another, the same file as the run log (a hard link to it),"},
    };
    dir.Write("p.cfg", Configuration("LOAD_CHROMOSOME user.loc chr\nFONT font.ttf\n"));
    for (const Linked& l : linked) {
        SCOPED_TRACE(l.what);
        for (const char* name : {"p.cfg.log", "font.ttf", "shared", "another"})
            std::filesystem::remove(dir.File(name));
        l.make();
        const std::map<std::string, std::string> before = Files(dir);
        const std::vector<std::string> names = dir.Names();
        // What each run does with the log: rewrite and append, append,
        // rewrite only (ld builds generation zero but makes no drop), or only
        // read it (ld from a saved generation).
        const std::pair<std::vector<std::string>, std::string> runs[] = {
            {{"p.cfg"}, " is one of the files this run writes: the run log, p.cfg.log, which the run rewrites as it "
                        "starts the project afresh, then appends its records to."},
            {{"p.cfg", "-l", "0", "-p", "other"},
             " is one of the files this run writes: the run log, p.cfg.log, to which the run appends its records."},
            {{"p.cfg", "ld", "-p", "other"},
             " is one of the files this run writes: the run log, p.cfg.log, which the run rewrites as it starts the "
             "project afresh (it appends no record in this mode)."},
            {{"p.cfg", "ld", "-l", "0", "-p", "other"},
             " is the run log, p.cfg.log, which this run reads for the records of earlier runs: in the ld or "
             "datasets mode, from a saved generation, a run appends no record, but the log must hold records "
             "only."},
        };
        for (const auto& r : runs) {
            const std::vector<std::string>& arguments = r.first;
            SCOPED_TRACE(Command(arguments));
            const TestApp::Result run = RunProgram(dir.Path(), arguments);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("The font file font.ttf (FONT)" + l.via + r.second), std::string::npos)
                << run.output;
            EXPECT_EQ(Files(dir), before);
            EXPECT_EQ(dir.Names(), names);
        }
    }
}

// Inputs elsewhere, names near the run's outputs that it never writes, the
// generation it loads, and the search's outputs in a mode that runs no
// search, all run (each in a folder of its own) and are left as they were.
TEST_F(OverwrittenInputs, InputsTheRunOnlyReadsStillRun) {
    struct Run {
        std::string configuration;   // empty: the case's
        std::vector<std::string> arguments;
    };
    struct Case {
        const char* what;
        std::string configuration;   // written as p.cfg
        std::vector<std::string> arguments;
        std::string input;                 // left as it was
        std::string content;               // of the input; empty: the file a run before left
        std::vector<Run> before;           // runs made first
        std::vector<std::string> written;  // by the run
        std::vector<std::string> absent;   // not written
    };
    const std::string user = Configuration("LOAD_CHROMOSOME user.loc chr\n");
    const Case cases[] = {
        // Saves generations 0, 1 and 2, not 3.
        {"an ordinary locus file",
         Configuration("LOAD_CHROMOSOME user.loc chr\nDEFINE_MODEL PENTABLE INDEX p.cfg.3.chr.loc 1 2\n"),
         {"p.cfg"}, "user.loc", kLoci, {}, {"p.cfg.2.chr.loc"}, {}},
        {"an INCLUDE file and a FONT named near the outputs",
         Configuration("LOAD_CHROMOSOME user.loc chr\nINCLUDE p.cfg.2.chr.cfg\nFONT p.cfg.growth.ttf\n"), {"p.cfg"},
         "p.cfg.2.chr.cfg", "DROP_COUNT 2\n", {}, {"p.cfg.2.chr.loc", "p.cfg.growth.png"}, {}},
        // Only the dataset mode runs the search.
        {"a search's score report outside the dataset mode",
         Configuration("LOAD_CHROMOSOME prefs.1.out chr\nDEFINE_MODEL TALVIK INDEX prefs 1 1 1 2\n"), {"p.cfg"},
         "prefs.1.out", kLoci, {}, {"p.cfg.2.chr.loc"}, {}},
        {"an earlier drop's locus file", Configuration("LOAD_CHROMOSOME p.cfg.1.chr.loc chr\n"),
         {"p.cfg", "-l", "2", "-d", "4", "1", "1"}, "p.cfg.1.chr.loc", kLoci, {{user, {"p.cfg"}}},
         {"p.cfg.4.chr.loc"}, {}},
        {"the loaded generation's locus file",
         Configuration("LOAD_CHROMOSOME p.cfg.2.chr.loc chr\nTARGET_POP_SIZE 100000\n"),
         {"p.cfg", "-l", "2", "-d", "4", "1", "1"}, "p.cfg.2.chr.loc", "", {{user, {"p.cfg"}}},
         {"p.cfg.4.chr.loc"}, {}},
        // Not drawn from a generation with sample and dataset numbers: the
        // dataset is p.cfg.2.1.1-clean.vexa.
        {"a table named like a dataset",
         DatasetRun("DEFINE_MODEL PENTABLE INDEX p.cfg.2.1.1.tmod 1 3\nDATASET_COUNT 1\n"
                    "DATASET CC clean 30 20 0 0 0\n"),
         {"p.cfg", "datasets", "-l", "2"}, "p.cfg.2.1.1.tmod", kTable, {{"", {"p.cfg"}}},
         {"p.cfg.2.1.1-clean.vexa", "p.cfg.2.1.1-clean.vexa.map"}, {}},
        // The LD of the drops at 1 and 2 writes p.cfg.2.chr.ld-sampled.ld.
        {"a name like an LD text report", Configuration("LOAD_CHROMOSOME p.cfg.2.chr.ld.txt chr\n"
                                                        "GENERATE_LD_PLOTS On\nWRITE_LD_REPORT On\n"),
         {"p.cfg"}, "p.cfg.2.chr.ld.txt", kLoci, {}, {"p.cfg.2.chr.ld-sampled.ld"}, {}},
        {"a name like an LD output", Configuration("LOAD_CHROMOSOME p.cfg.10.c1.ldx.loc c1\nGENERATE_LD_PLOTS On\n"),
         {"p.cfg", "-d", "10", "1", "1"}, "p.cfg.10.c1.ldx.loc", kLoci, {}, {"p.cfg.10.c1.ld-sampled.html"}, {}},
        {"a block beyond BLOCK_REPORT_SIZE", Configuration("LOAD_CHROMOSOME p.cfg.2.chr.ld.4-det-rs.png chr\n"
                                                           "BLOCK_REPORT_SIZE 3\n"),
         {"p.cfg", "ld", "-l", "2"}, "p.cfg.2.chr.ld.4-det-rs.png", kLoci, {{user, {"p.cfg"}}},
         {"p.cfg.2.chr.ld.html"}, {}},
        // The pools never reach TARGET_POP_SIZE: only the planned drops
        // are saved.
        {"between drops, the target never reached", NeverAtTarget("LOAD_CHROMOSOME p.cfg.12.chr.loc chr\n"),
         {"p.cfg"}, "p.cfg.12.chr.loc", kLoci, {}, {"p.cfg.10.chr.loc", "p.cfg.15.chr.loc", "p.cfg.20.chr.loc"},
         {}},
        {"below the first drop, the target never reached", NeverAtTarget("LOAD_CHROMOSOME p.cfg.5.chr.loc chr\n"),
         {"p.cfg"}, "p.cfg.5.chr.loc", kLoci, {}, {"p.cfg.10.chr.loc"}, {}},
        // Generation 8 holds 608 chromosomes, already TARGET_POP_SIZE: no
        // drop is made.
        {"the loaded pools at the target",
         Configuration("LOAD_CHROMOSOME p.cfg.12.chr.loc chr\nTARGET_POP_SIZE 600\n",
                       "FIRST_DROP_POINT 10\nDROP_FREQUENCY 5\nDROP_COUNT 3\n"),
         {"p.cfg", "-l", "8"}, "p.cfg.12.chr.loc", kLoci,
         {{Configuration("LOAD_CHROMOSOME user.loc chr\n", "FIRST_DROP_POINT 8\nDROP_FREQUENCY 1\nDROP_COUNT 1\n"),
           {"p.cfg"}}},
         {"p.cfg.8.chr.loc"}, {"p.cfg.9.chr.loc", "p.cfg.10.chr.loc"}},
        // The drop planned at 5 stops at 4; none is made after it.
        {"a planned drop past the target", CutShortAt4("LOAD_CHROMOSOME p.cfg.5.chr.loc chr\n"), {"p.cfg"},
         "p.cfg.5.chr.loc", kLoci, {}, {"p.cfg.3.chr.loc", "p.cfg.4.chr.loc"}, {"p.cfg.7.chr.loc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Command(c.arguments));
        const TestSupport::ScratchDir folder("inputsread");
        folder.Write("user.loc", kLoci);
        for (const Run& first : c.before) {
            folder.Write("p.cfg", first.configuration.empty() ? c.configuration : first.configuration);
            const TestApp::Result made = RunProgram(folder.Path(), first.arguments);
            ASSERT_EQ(made.status, 0) << made.output;
        }
        folder.Write("p.cfg", c.configuration);
        if (!c.content.empty())
            folder.Write(c.input, c.content);
        const std::string input = TestSupport::ReadFile(folder.File(c.input));
        ASSERT_FALSE(input.empty());
        const TestApp::Result run = RunProgram(folder.Path(), c.arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("is one of the files this run"), std::string::npos) << run.output;
        EXPECT_EQ(TestSupport::ReadFile(folder.File(c.input)), input);
        for (const std::string& name : c.written)
            EXPECT_TRUE(std::filesystem::exists(folder.File(name))) << name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(std::filesystem::exists(folder.File(name))) << name;
    }
}

// Every file a run writes, in each mode, is refused when an input is named
// after it: the check knows the names the writers give.
TEST_F(OverwrittenInputs, EveryFileARunWritesIsRefusedUnderItsName) {
    const std::string ld = TestApp::LdRunConfig();
    std::string cutShort = ld;
    cutShort.replace(cutShort.find("GROWTH_RATE LINEAR 800 0 0\n"), 27,
                     "GROWTH_RATE LINEAR 300 0 100\nTARGET_POP_SIZE 700\n");
    cutShort.replace(cutShort.find("DROP_COUNT 2\n"), 13, "DROP_COUNT 4\n");
    const std::string datasets = "SEED 42\n"
                                 "DEFAULT_BLOCK 20 21 0.001 0.002 0.0005 0.001\n"
                                 "ADD_CHROMOSOME 1 chrA\n"
                                 "ADD_CHROMOSOME 1 chrB\n"
                                 "ALLELE_FREQUENCY 1 5 0.7 0.3\n"
                                 "GROWTH_RATE LINEAR 34999 0 1\n"
                                 "FIRST_DROP_POINT 2\nDROP_FREQUENCY 1\nDROP_COUNT 1\n"
                                 "GENERATE_LD_PLOTS Off\n"
                                 "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n"
                                 "DATASET_COUNT 2\n"
                                 "DATASET CC clean 30 20 0 0 0\n"
                                 "DATASET CC two 10 15 0.1 0.1 0.1\n"
                                 "DATASET PED fam 0 0.3 0\nDATASET FAMTYPE 2 0 1 20\n";
    struct Case {
        const char* what;
        std::string configuration;   // written as sim.cfg
        std::vector<std::string> first;   // a run made first, whose files are not probed
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"drops with LD, blocks and text reports", ld, {}, {}},
        {"the ld mode", ld, {"sim.cfg"}, {"ld", "-l", "5"}},
        {"a drop cut short by TARGET_POP_SIZE", cutShort, {}, {}},
        {"text datasets", datasets, {"sim.cfg"}, {"datasets", "-l", "2"}},
        {"binary datasets", datasets + "BINARY_DATASETS On\n", {"sim.cfg"}, {"datasets", "-l", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestSupport::ScratchDir folder("inputnames");
        folder.Write("model.tmod", kModel);
        folder.Write("sim.cfg", c.configuration);
        if (!c.first.empty()) {
            ASSERT_EQ(RunProgram(folder.Path(), c.first).status, 0);
        }
        const std::vector<std::string> before = folder.Names();
        std::vector<std::string> arguments = {"sim.cfg"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TestApp::Result run = RunProgram(folder.Path(), arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<std::string> after = folder.Names();
        std::vector<std::string> written;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(written));
        ASSERT_GT(written.size(), 3u);

        // Each named by a run of another configuration file (its own run
        // log is another) under the same project and mode.
        std::vector<std::string> probe = {"probe.cfg"};
        probe.insert(probe.end(), c.arguments.begin(), c.arguments.end());
        probe.insert(probe.end(), {"-p", "sim.cfg"});
        for (const std::string& name : written) {
            if (name == "halvex.css" || name == "sim.cfg.log")
                continue;   // kept when there; named after the configuration
            SCOPED_TRACE(name);
            folder.Write("probe.cfg", c.configuration + "LOAD_CHROMOSOME " + name + " probe\n");
            const std::vector<std::string> names = folder.Names();
            const TestApp::Result refused = RunProgram(folder.Path(), probe);
            EXPECT_EQ(refused.status, 1) << refused.output;
            EXPECT_NE(refused.output.find("The locus file " + name + " (LOAD_CHROMOSOME) is one of the files this run"),
                      std::string::npos)
                << refused.output;
            EXPECT_EQ(folder.Names(), names);
        }
    }
}

// TARGET_POP_SIZE counts from the pools' size at the start: generation
// zero's as the growth model gives it, a loaded generation's as its archives
// give it. Pools that hold the target make no drop, so no input is refused
// as a drop's file; where that size is not known at start-up, the message
// says the run may write the file, and when. Each case in a folder of its
// own: refused, nothing is written; run, the input is left as it was.
TEST_F(OverwrittenInputs, TheTargetCountsFromThePoolsSizeAtTheStart) {
    // Generation zero holds 1,000 chromosomes, over TARGET_POP_SIZE 800;
    // drops are planned at 2, 4, 6 and 8.
    const auto zeroOver = [](const std::string& lines) {
        return Configuration(lines + "TARGET_POP_SIZE 800\n", "FIRST_DROP_POINT 2\nDROP_FREQUENCY 2\nDROP_COUNT 4\n",
                             "GROWTH_RATE LINEAR 1000 0 0\n");
    };
    // 200 chromosomes and 100 more a generation, held to TARGET_POP_SIZE
    // 650 from generation 5.
    const auto toTarget = [](const std::string& lines, const std::string& drops) {
        return Configuration(lines + "TARGET_POP_SIZE 650\n", drops, "GROWTH_RATE LINEAR 200 0 100\n");
    };
    const std::string savedAtTarget =
        toTarget("LOAD_CHROMOSOME user.loc chr\n", "FIRST_DROP_POINT 5\nDROP_FREQUENCY 1\nDROP_COUNT 1\n");
    const std::string onFrom5 = "FIRST_DROP_POINT 5\nDROP_FREQUENCY 1\nDROP_COUNT 3\n";
    struct Case {
        const char* what;
        std::string before;                // a run of this configuration made first, when not empty
        std::string configuration;         // written as p.cfg
        std::vector<std::string> arguments;
        std::string input;                 // written as a locus file when not there
        std::string refusal;               // the message; empty: the run goes on
        std::vector<std::string> absent = {};   // not written by a run that goes on
    };
    const Case cases[] = {
        {"generation zero over the target", "", zeroOver("LOAD_CHROMOSOME p.cfg.1.chr.loc chr\n"), {"p.cfg"},
         "p.cfg.1.chr.loc", "", {"p.cfg.1.saved", "p.cfg.2.chr.loc"}},
        {"generation zero over the target is saved", "", zeroOver("LOAD_CHROMOSOME p.cfg.0.chr.loc chr\n"), {"p.cfg"},
         "p.cfg.0.chr.loc",
         "The locus file p.cfg.0.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: generation 0's locus "
         "file of chromosome chr, p.cfg.0.chr.loc" +
             std::string(kAdvice)},
        {"a loaded generation at the target", savedAtTarget,
         toTarget("LOAD_CHROMOSOME p.cfg.6.chr.loc chr\n", onFrom5), {"p.cfg", "-l", "5"}, "p.cfg.6.chr.loc", "",
         {"p.cfg.6.saved", "p.cfg.7.chr.loc"}},
        // Drops of no generations are made at the target too: they save
        // the loaded generation again.
        {"a loaded generation at the target, DROP_FREQUENCY 0", savedAtTarget,
         toTarget("LOAD_CHROMOSOME p.cfg.5.chr.loc chr\n", onFrom5), {"p.cfg", "-l", "5", "-d", "5", "0", "3"},
         "p.cfg.5.chr.loc",
         "The locus file p.cfg.5.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: generation 5's locus "
         "file of chromosome chr, p.cfg.5.chr.loc" +
             std::string(kAdvice)},
        // 500 chromosomes at generation 2: the drop planned at 5 is cut
        // short at 4.
        {"a loaded generation below the target",
         Configuration("LOAD_CHROMOSOME user.loc chr\n", "FIRST_DROP_POINT 2\nDROP_FREQUENCY 1\nDROP_COUNT 1\n",
                       "GROWTH_RATE LINEAR 300 0 100\n"),
         CutShortAt4("LOAD_CHROMOSOME p.cfg.4.chr.loc chr\n"), {"p.cfg", "-l", "2"}, "p.cfg.4.chr.loc",
         "The locus file p.cfg.4.chr.loc (LOAD_CHROMOSOME) is one of the files this run writes: generation 4's locus "
         "file of chromosome chr, p.cfg.4.chr.loc (the pools reach TARGET_POP_SIZE at generation 4, which is saved "
         "in place of generation 5)" +
             std::string(kAdvice)},
        {"a loaded generation whose archive cannot be read", "",
         toTarget("LOAD_CHROMOSOME p.cfg.6.chr.loc chr\n", onFrom5), {"p.cfg", "-l", "5"}, "p.cfg.6.chr.loc",
         "The locus file p.cfg.6.chr.loc (LOAD_CHROMOSOME) is one of the files this run may write: generation 6's "
         "locus file of chromosome chr, p.cfg.6.chr.loc, if chromosome chr's pool archive p.cfg.5.chr.phased, which "
         "cannot be read now, holds fewer than TARGET_POP_SIZE (650) chromosomes, and would then replace it."},
        // A seeded pool's generation zero is its seed haplotypes.
        {"a seeded pool", "",
         CutShortAt4("SEED_CHROMOSOME PED 4 seed.ped user.loc s\nLOAD_CHROMOSOME p.cfg.4.chr.loc chr\n"), {"p.cfg"},
         "p.cfg.4.chr.loc",
         "The locus file p.cfg.4.chr.loc (LOAD_CHROMOSOME) is one of the files this run may write: generation 4's "
         "locus file of chromosome chr, p.cfg.4.chr.loc (the pools reach TARGET_POP_SIZE at generation 4, which is "
         "saved in place of generation 5), if the seed data file seed.ped of chromosome s holds fewer than "
         "TARGET_POP_SIZE (700) haplotypes, and would then replace it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Command(c.arguments));
        const TestSupport::ScratchDir folder("inputstarget");
        folder.Write("user.loc", kLoci);
        if (!c.before.empty()) {
            folder.Write("p.cfg", c.before);
            const TestApp::Result made = RunProgram(folder.Path(), {"p.cfg"});
            ASSERT_EQ(made.status, 0) << made.output;
        }
        folder.Write("p.cfg", c.configuration);
        if (!std::filesystem::exists(folder.File(c.input)))
            folder.Write(c.input, kLoci);
        const std::map<std::string, std::string> before = Files(folder);
        const TestApp::Result run = RunProgram(folder.Path(), c.arguments);
        if (!c.refusal.empty()) {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
            EXPECT_EQ(Files(folder), before);
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("is one of the files this run"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("grow no further"), std::string::npos) << run.output;
        EXPECT_EQ(TestSupport::ReadFile(folder.File(c.input)), before.at(c.input));
        for (const std::string& name : c.absent)
            EXPECT_FALSE(std::filesystem::exists(folder.File(name))) << name;
    }
}
