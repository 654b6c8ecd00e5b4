// The dataset mode end to end: a small configuration advanced to a drop,
// then `datasets -l G` on the saved generation.

#include "app/Halvex.h"

#include "model_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

using TestApp::RunProgram;
using TestSupport::Lines;

namespace {

// Two chromosomes of 20 loci; 34,999 chromosomes in generation 0, one more
// per generation; one drop at generation 2.
std::string Configuration(const std::string& modelFile, const std::string& extra = "") {
    return "SEED 42\n"
           "DEFAULT_BLOCK 20 21 0.001 0.002 0.0005 0.001\n"
           "ADD_CHROMOSOME 1 chrA\n"
           "ADD_CHROMOSOME 1 chrB\n"
           "ALLELE_FREQUENCY 1 5 0.7 0.3\n"
           "GROWTH_RATE LINEAR 34999 0 1\n"
           "FIRST_DROP_POINT 2\n"
           "DROP_FREQUENCY 1\n"
           "DROP_COUNT 1\n"
           "GENERATE_LD_PLOTS Off\n"
           "DEFINE_MODEL PENTABLE INDEX " +
           modelFile +
           " 1 5\n"
           "DATASET_COUNT 2\n"
           "DATASET CC cc 30 20 0 0 0\n"
           "DATASET CC two 10 15 0.1 0.1 0.1\n" +
           extra;
}


std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Generation 2 of the configuration is saved once for all the tests here.
class DatasetsMode : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new TestSupport::ScratchDir("datasetsmode");
        scratch->Write("model.tmod", kModel);
        scratch->Write("sim.cfg", Configuration(scratch->File("model.tmod")));
        const TestApp::Result run = RunProgram(scratch->Path(), {"sim.cfg"});
        ASSERT_EQ(run.status, 0) << run.output;
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    static std::string Read(const std::string& name) { return TestSupport::ReadFile(scratch->File(name)); }
    static TestSupport::ScratchDir* scratch;
};

TestSupport::ScratchDir* DatasetsMode::scratch = nullptr;

} // namespace

// Every sample's datasets, named by project, generation, sample, dataset and
// descriptor; case and control counts exact; maps and matrix columns line
// up; the genotype-count tables sum over the datasets.
TEST_F(DatasetsMode, WritesTheTextDatasetsOfEverySample) {
    const TestApp::Result run = RunProgram(scratch->Path(), {"sim.cfg", "datasets", "-l", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Warning!\nThe current population is: 35001. We highly recommend large populations"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Generating datasets\nWriting 2 samples (of 2 files each)\n"), std::string::npos);
    EXPECT_NE(run.output.find("Model use: Penetrance Model " + scratch->File("model.tmod") + "\n"),
              std::string::npos);
    EXPECT_NE(run.output.find("\n\nWriting datasets for sample Case/Control: cc\n**\n     Status |      AA      Aa"
                              "      aa\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nDone!\n"), std::string::npos);
    // A discrete model serves case-control samples without a word about it.
    EXPECT_EQ(run.output.find("Except for continuous samples"), std::string::npos) << run.output;

    struct Expected {
        std::string name;
        unsigned cases, controls;
        unsigned missingPerLocus;
    } expected[] = {
        {"sim.cfg.2.1.1-cc.vexa", 30, 20, 0},
        {"sim.cfg.2.1.2-cc.vexa", 30, 20, 0},
        {"sim.cfg.2.2.1-10GE-10PE-10M-two.vexa", 10, 15, 2},
        {"sim.cfg.2.2.2-10GE-10PE-10M-two.vexa", 10, 15, 2},
    };
    for (const Expected& e : expected) {
        const std::vector<std::string> rows = Lines(Read(e.name));
        ASSERT_EQ(rows.size(), e.cases + e.controls) << e.name;
        const std::vector<std::string> map = Lines(Read(e.name + ".map"));
        ASSERT_EQ(map.size(), 40u) << e.name;
        EXPECT_EQ(map.front().substr(0, 11), "chrA RL0-1 ");
        EXPECT_EQ(map.back().substr(0, 12), "chrB RL1-40 ");
        unsigned cases = 0, controls = 0;
        std::vector<unsigned> missing(40, 0);
        for (const std::string& row : rows) {
            const std::vector<std::string> words = Words(row);
            ASSERT_EQ(words.size(), 41u) << row;
            cases += words[0] == "1";
            controls += words[0] == "0";
            for (unsigned l = 0; l < 40; ++l) {
                missing[l] += words[l + 1] == "-1";
                EXPECT_TRUE(words[l + 1] == "-1" || words[l + 1] == "0" || words[l + 1] == "1" ||
                            words[l + 1] == "2");
            }
        }
        EXPECT_EQ(cases, e.cases) << e.name;
        EXPECT_EQ(controls, e.controls) << e.name;
        for (unsigned l = 0; l < 40; ++l)
            EXPECT_EQ(missing[l], e.missingPerLocus) << e.name << " locus " << l;
    }
    // Both datasets of a sample are drawn anew: no individual twice.
    EXPECT_NE(Read("sim.cfg.2.1.1-cc.vexa"), Read("sim.cfg.2.1.2-cc.vexa"));

    // The first sample's table: 60 cases and 40 controls over its datasets.
    const std::size_t table = run.output.find("   Affected |");
    ASSERT_NE(table, std::string::npos);
    unsigned affected = 0, unaffected = 0;
    for (const std::string& w : Words(run.output.substr(table + 13, 24)))
        affected += std::stoul(w);
    const std::size_t second = run.output.find(" Unaffected |", table);
    for (const std::string& w : Words(run.output.substr(second + 13, 24)))
        unaffected += std::stoul(w);
    EXPECT_EQ(affected, 60u);
    EXPECT_EQ(unaffected, 40u);
}

// With BINARY_DATASETS on, one ".bin" file per dataset: the header and one
// record per individual, the missing-data words only with missing data.
TEST_F(DatasetsMode, WritesBinaryDatasets) {
    scratch->Write("bin.cfg", Configuration(scratch->File("model.tmod"), "BINARY_DATASETS On\n"));
    const TestApp::Result run = RunProgram(scratch->Path(), {"bin.cfg", "datasets", "-l", "2", "-p", "binary"});
    // No archive of project "binary": the pools cannot be loaded; the first
    // missing file is named, last.
    EXPECT_EQ(run.status, 1);
    const std::string reason = "\nLocus file binary.2.chrA.loc cannot be read: there is no such file.\n";
    EXPECT_TRUE(run.output.size() >= reason.size() &&
                run.output.compare(run.output.size() - reason.size(), reason.size(), reason) == 0)
        << run.output;

    const TestApp::Result bin = RunProgram(scratch->Path(), {"bin.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(bin.status, 0) << bin.output;
    EXPECT_EQ(Read("sim.cfg.2.1.1-cc.vexa.bin").size(), 34u + 50 * (4 + 8 * 2));
    EXPECT_EQ(Read("sim.cfg.2.2.2-10GE-10PE-10M-two.vexa.bin").size(), 34u + 25 * (4 + 8 * 2 + 4 * 2));
    EXPECT_TRUE(Read("sim.cfg.2.1.1-cc.vexa.bin.meta").empty());
}

TEST_F(DatasetsMode, PoolsTooSmallOrNotSavedEndTheRun) {
    TestApp::Result run = RunProgram(scratch->Path(), {"sim.cfg", "datasets", "-l", "0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Error. Pool size is too small. Please adjust the growth rate so that the pool from "
                              "which the datasets are generated has at least 35,000 individuals."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Model use:"), std::string::npos);

    run = RunProgram(scratch->Path(), {"sim.cfg", "datasets", "-l", "1"});
    EXPECT_EQ(run.status, 1);
    const std::string reason = "\nLocus file sim.cfg.1.chrA.loc cannot be read: there is no such file.\n";
    EXPECT_TRUE(run.output.size() >= reason.size() &&
                run.output.compare(run.output.size() - reason.size(), reason.size(), reason) == 0)
        << run.output;

    // No model in the dataset mode.
    scratch->Write("nomodel.cfg", "ADD_CHROMOSOME 1 chrA\nGENERATE_LD_PLOTS Off\n");
    run = RunProgram(scratch->Path(), {"nomodel.cfg", "datasets"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("There was no model specified. Please set up a disease model in the configuration "
                              "file\n"),
              std::string::npos);
}

// An archive that cannot be read while a dataset's genotypes are resolved
// ends the run with a message naming the generation and the pool, and no
// file of that dataset is written. (The archive of chrB, which holds no
// model locus, is read at start-up and again for every dataset.)
TEST_F(DatasetsMode, UnreadableArchiveDuringResolutionStopsTheRun) {
    // A project of its own, "lost", whose archives, locus files and record
    // are those of sim.cfg.
    for (const char* pool : {"chrA", "chrB"})
        for (const char* kind : {".phased", ".loc"})
            TestSupport::WriteFile(scratch->File(std::string("lost.2.") + pool + kind),
                                   Read(std::string("sim.cfg.2.") + pool + kind));
    TestSupport::WriteFile(scratch->File("lost.2.saved"), Read("sim.cfg.2.saved"));
    EXPECT_EXIT(TestSupport::StdoutToStderr([&] {
                    Halvex::Halvex program;
                    std::vector<std::string> words = {"Radodorur", scratch->File("sim.cfg"), "datasets", "-l", "2",
                                                      "-p", scratch->File("lost")};
                    std::vector<char*> argv;
                    for (std::string& w : words)
                        argv.push_back(&w[0]);
                    if (!program.ParseCmdLine(static_cast<int>(argv.size()), argv.data()))
                        std::exit(3);
                    // Read at start-up, gone when the first dataset is resolved.
                    std::remove(scratch->File("lost.2.chrB.phased").c_str());
                    program.Start();
                    std::exit(0);
                }),
                testing::ExitedWithCode(1),
                "Unable to complete dataset 1 of sample 1 \\(Case/Control: cc\\): the archive of generation 2 of "
                "pool 2 \\(chrB\\), .*lost.2.chrB.phased, could not be read or does not hold the chromosomes drawn "
                "from it. No file of this dataset was written.");
    for (const std::string& name : scratch->Names())
        EXPECT_EQ(name.find("lost.2.1."), std::string::npos) << name;
}

// A TALVIK model in the dataset mode: its searches run with the seeds SEED,
// SEED + 1, ... against the loaded generation's frequencies, each writes its
// score report and table, and the statuses are drawn from the best table.
TEST_F(DatasetsMode, TalvikModelSearchesAndDrawsFromItsTable) {
    scratch->Write("talvik.prefs", "PENTARGET 0.1\n"
                                   "HERIT 0.02\n"
                                   "GEN 200\n"
                                   "POPSIZE 40\n"
                                   "DEMES 2\n"
                                   "UPDATE 100\n");
    std::string config = Configuration(scratch->File("model.tmod"));
    config.replace(config.find("DEFINE_MODEL PENTABLE INDEX " + scratch->File("model.tmod")),
                   std::string("DEFINE_MODEL PENTABLE INDEX " + scratch->File("model.tmod")).size(),
                   "DEFINE_MODEL TALVIK INDEX talvik.prefs");
    config.replace(config.find("DATASET CC cc "), std::string("DATASET CC cc ").size(), "DATASET CC tal ");
    config += "GA_ITERATIONS 2\n";
    scratch->Write("talvik.cfg", config);
    const TestApp::Result run =
        RunProgram(scratch->Path(), {"talvik.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Searching for a suitable penetrance table."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(talvik.prefs.1.1.tmod) -- Seed: 42\n"), std::string::npos) << run.output;
    EXPECT_FALSE(Read("talvik.prefs.1.out").empty());
    EXPECT_FALSE(Read("talvik.prefs.1.1.tmod").empty());
    for (const char* name : {"sim.cfg.2.1.1-tal.vexa", "sim.cfg.2.1.2-tal.vexa"}) {
        const std::vector<std::string> rows = Lines(Read(name));
        ASSERT_EQ(rows.size(), 50u) << name;
        unsigned cases = 0;
        for (const std::string& row : rows)
            cases += row.compare(0, 2, "1 ") == 0;
        EXPECT_EQ(cases, 30u) << name;
    }
}

namespace {

// A mean table for the model locus: thresholds 8 and 12 with multiple 2.
const char* const kMeans = "FREQ_THRESHOLD 0.05\n"
                           "FREQ A 0.7\n"
                           "FREQ a 0.3\n"
                           "GRAND_MEAN 10 2\n"
                           "AA 9 2\n"
                           "Aa 10 2\n"
                           "aa 12 2\n";

// The configuration of the saved generation with another model line and
// other DATASET lines.
std::string WithModel(const std::string& modelLine, const std::string& datasets) {
    const std::string config = Configuration("unused");
    return config.substr(0, config.find("DEFINE_MODEL")) + modelLine + "DATASET_COUNT 2\n" + datasets;
}

// The counts of one row of a genotype-count table, added up.
unsigned RowSum(const std::string& output, const std::string& row) {
    const std::size_t at = output.find(row);
    if (at == std::string::npos)
        return 0;
    unsigned sum = 0;
    for (const std::string& w : Words(output.substr(at + row.size(), output.find('\n', at) - at - row.size())))
        sum += std::stoul(w);
    return sum;
}

} // namespace

// A continuous model in the dataset mode: CONT_TAILS datasets hold exactly
// the lower tail, middle and upper tail asked for, each row led by its
// outcome; the count table puts the lower tail in "Left Tail" and the upper
// tail in "Right Tail"; the binary records begin with the outcome.
TEST_F(DatasetsMode, ContinuousTailsUnderAMeanModel) {
    scratch->Write("means.txt", kMeans);
    const std::string model = "DEFINE_MODEL CONTINUOUS INDEX " + scratch->File("means.txt") + " 2 1 5\n";
    scratch->Write("tails.cfg", WithModel(model, "DATASET CONT_TAILS ct 15 10 12 0 0 0\n"
                                                 "DATASET CONT_TAILS noisy 5 5 5 0.1 0.2 0.1\n"));
    const TestApp::Result run = RunProgram(scratch->Path(), {"tails.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Users must define"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Except for continuous samples"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Unable to"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n\nWriting datasets for sample Case/Control: ct\n**\n     Status |      AA      Aa"
                              "      aa\n  Left Tail |"),
              std::string::npos)
        << run.output;
    for (const char* name : {"sim.cfg.2.1.1-ct.vexa", "sim.cfg.2.1.2-ct.vexa"}) {
        const std::vector<std::string> rows = Lines(Read(name));
        ASSERT_EQ(rows.size(), 37u) << name;
        EXPECT_EQ(Lines(Read(std::string(name) + ".map")).size(), 40u);
        unsigned lower = 0, middle = 0, upper = 0;
        for (const std::string& row : rows) {
            const std::vector<std::string> words = Words(row);
            ASSERT_EQ(words.size(), 41u) << row;
            const float outcome = std::stof(words[0]);
            lower += outcome < 8.0f;
            upper += outcome > 12.0f;
            middle += outcome >= 8.0f && outcome <= 12.0f;
        }
        EXPECT_EQ(lower, 15u) << name;
        EXPECT_EQ(middle, 10u) << name;
        EXPECT_EQ(upper, 12u) << name;
    }
    EXPECT_EQ(Lines(Read("sim.cfg.2.2.2-10GE-20PE-10M-noisy.vexa")).size(), 15u);
    // Two datasets of the first sample: 30, 24 and 20.
    EXPECT_EQ(RowSum(run.output, "  Left Tail |"), 30u) << run.output;
    EXPECT_EQ(RowSum(run.output, " Right Tail |"), 24u);
    EXPECT_EQ(RowSum(run.output, "Mid Section |"), 20u);

    scratch->Write("tailsbin.cfg", WithModel(model, "BINARY_DATASETS On\nDATASET CONT_TAILS ct 15 10 12 0 0 0\n"));
    const TestApp::Result bin =
        RunProgram(scratch->Path(), {"tailsbin.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(bin.status, 0) << bin.output;
    const std::string bytes = Read("sim.cfg.2.1.1-ct.vexa.bin");
    ASSERT_EQ(bytes.size(), 34u + 37 * (4 + 8 * 2));
    EXPECT_EQ(bytes.substr(0, 4), "CC  ");
}

// A sample that the model cannot serve ends the run before its first
// dataset, with the sample's reason; no file of it is written.
TEST_F(DatasetsMode, SamplesTheModelCannotServeEndTheRun) {
    scratch->Write("means.txt", kMeans);
    const std::string means = "DEFINE_MODEL CONTINUOUS INDEX " + scratch->File("means.txt") + " 2 1 5\n";
    const std::string table = "DEFINE_MODEL PENTABLE INDEX " + scratch->File("model.tmod") + " 1 5\n";
    const std::string note = "Except for continuous samples, all datasets require a discrete model to be defined.\n";
    struct Case {
        std::string model, dataset, message;
        bool noted;
    } cases[] = {
        // A plain sample under a model with thresholds.
        {means, "DATASET CONT plain 20 0 0 0\n",
         "Unable to create a continuous model with tails without specifying a proper grand mean.", false},
        {means, "DATASET CC plain 5 5 0 0 0\n", "Unable to mix discrete datasets with continuous disease models.\n",
         false},
        {table, "DATASET CONT_TAILS plain 1 1 1 0 0 0\n",
         note + "Users must define a continuous model to be used with continuous datasets.", true},
    };
    for (const Case& c : cases) {
        scratch->Write("refused.cfg", WithModel(c.model, c.dataset));
        const TestApp::Result run =
            RunProgram(scratch->Path(), {"refused.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
        EXPECT_EQ(run.status, 1) << c.dataset;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("The datasets of sample 1 (Case/Control: plain) cannot be drawn under the "
                                  "disease model"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find(note) != std::string::npos, c.noted) << run.output;
        for (const std::string& name : scratch->Names())
            EXPECT_EQ(name.find("-plain.vexa"), std::string::npos) << name;
    }
}

namespace {

// Sample 3 of pedigree.cfg: 20 families of at least 2 affected children and
// up to one more, with phenocopy error 0.3 and no genotype error or missing
// data.
const char* const kPedigreeLines = "DATASET PED fam 0 0.3 0\nDATASET FAMTYPE 2 0 1 20\n";

// True when the field's linkage tool is installed.
bool HavePlink() { return access("/usr/bin/plink1.9", X_OK) == 0; }

} // namespace

// Pedigree datasets end to end: the ".ped" records of 20 whole families per
// dataset (family ids 1-20, then 21-40), each with two or three children of
// whom at least two are affected, 12 phenocopies (2 x 20 x 0.3, ids + 100,
// affected); the map and the data description list the 40 loci.
TEST_F(DatasetsMode, WritesPedigreeDatasets) {
    scratch->Write("pedigree.cfg", Configuration(scratch->File("model.tmod"), kPedigreeLines));
    const TestApp::Result run = RunProgram(scratch->Path(), {"pedigree.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\n\nWriting datasets for sample Pedigree Sample: fam\n**\n     Status |"),
              std::string::npos)
        << run.output;
    for (unsigned d = 1; d <= 2; ++d) {
        const std::string name = "sim.cfg.2.3." + std::to_string(d) + "-fam.ped";
        const std::vector<std::string> rows = Lines(Read(name));
        std::map<unsigned, std::vector<std::vector<std::string>>> families;
        std::vector<unsigned> order;
        for (const std::string& row : rows) {
            const std::vector<std::string> words = Words(row);
            ASSERT_EQ(words.size(), 6u + 80u) << row;
            const unsigned family = std::stoul(words[0]);
            if (families.find(family) == families.end())
                order.push_back(family);
            else
                EXPECT_EQ(order.back(), family) << "family " << family << " written in parts";
            families[family].push_back(words);
        }
        ASSERT_EQ(families.size(), 20u) << name;
        EXPECT_EQ(families.begin()->first, 20 * (d - 1) + 1);
        EXPECT_EQ(families.rbegin()->first, 20 * d);
        unsigned phenocopies = 0;
        for (const auto& family : families) {
            const auto& members = family.second;
            ASSERT_GE(members.size(), 4u);
            ASSERT_LE(members.size(), 5u);
            EXPECT_EQ(std::vector<std::string>(members[0].begin() + 1, members[0].begin() + 5),
                      (std::vector<std::string>{"1", "0", "0", "1"}));
            EXPECT_EQ(std::vector<std::string>(members[1].begin() + 1, members[1].begin() + 5),
                      (std::vector<std::string>{"2", "0", "0", "2"}));
            unsigned affected = 0;
            for (std::size_t m = 2; m < members.size(); ++m) {
                EXPECT_EQ(members[m][2], "1");
                EXPECT_EQ(members[m][3], "2");
                EXPECT_EQ(members[m][4], "0");
                affected += members[m][5] == "2";
                if (std::stoul(members[m][1]) > 100) {
                    ++phenocopies;
                    EXPECT_EQ(members[m][5], "2");
                } else {
                    EXPECT_EQ(std::stoul(members[m][1]), m + 1);
                }
            }
            EXPECT_GE(affected, 2u);
        }
        EXPECT_EQ(phenocopies, 12u) << name;
        EXPECT_EQ(Lines(Read(name + ".map")).size(), 40u);
        const std::vector<std::string> dat = Lines(Read(name + ".dat"));
        ASSERT_EQ(dat.size(), 41u);
        EXPECT_EQ(dat[0], "A Disease");
        EXPECT_EQ(dat[1], "M RL0-1");
    }
}

// The field's linkage tool reads a written pedigree dataset (the records and
// their map) and finds no Mendel error in either dataset, phenocopies
// included, when genotype error and missing data are 0.
TEST_F(DatasetsMode, PlinkFindsNoMendelErrorInPedigreeDatasets) {
    if (!HavePlink())
        GTEST_SKIP() << "plink1.9 is not installed";
    scratch->Write("plinkped.cfg", Configuration(scratch->File("model.tmod"), kPedigreeLines));
    const TestApp::Result run =
        RunProgram(scratch->Path(), {"plinkped.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (unsigned d = 1; d <= 2; ++d) {
        const std::string name = "sim.cfg.2.3." + std::to_string(d) + "-fam.ped";
        const std::string out = "plink" + std::to_string(d);
        // The pools' labels (chrA, chrB) are not human chromosome names.
        const std::string command = "cd " + TestApp::Quote(scratch->Path()) +
                                    " && /usr/bin/plink1.9 --ped " + TestApp::Quote(name) + " --map " +
                                    TestApp::Quote(name + ".map") + " --allow-extra-chr --mendel --out " + out +
                                    " > " + out + ".console 2>&1";
        const int status = std::system(command.c_str());
        const std::string log = Read(out + ".log");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(out + ".console");
        EXPECT_NE(log.find("40 variants loaded from .bim file."), std::string::npos) << log;
        EXPECT_NE(log.find("40 founders and "), std::string::npos) << log;
        EXPECT_NE(log.find("--me/--mendel: 0 Mendel errors detected."), std::string::npos) << log;
        EXPECT_EQ(Lines(Read(out + ".mendel")).size(), 1u) << Read(out + ".mendel");
    }
}

// With BINARY_DATASETS on, a pedigree dataset is a ".bin" file (the header
// and 16 bytes per individual for two chromosomes of 20 loci) and a ".meta"
// file with the pedigree columns; a PED_CONT sample under a discrete model
// ends the run before its first dataset, saying why.
TEST_F(DatasetsMode, BinaryPedigreeDatasetsAndContinuousPedigreesNeedAContinuousModel) {
    scratch->Write("pedbin.cfg", Configuration(scratch->File("model.tmod"), std::string(kPedigreeLines) +
                                                                               "BINARY_DATASETS On\n"));
    const TestApp::Result run = RunProgram(scratch->Path(), {"pedbin.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (unsigned d = 1; d <= 2; ++d) {
        const std::string name = "sim.cfg.2.3." + std::to_string(d) + "-fam.ped";
        const std::string bin = Read(name + ".bin");
        const std::vector<std::string> columns = Words(Read(name + ".meta"));
        ASSERT_EQ(columns.size() % 6, 0u);
        const std::size_t individuals = columns.size() / 6;
        EXPECT_GE(individuals, 80u);
        EXPECT_LE(individuals, 100u);
        EXPECT_EQ(bin.size(), 34u + 16 * individuals);
        EXPECT_EQ(bin.substr(0, 6), "PED LE");
        EXPECT_EQ(Lines(Read(name + ".meta")).size(), 1u);
    }

    scratch->Write("pedcont.cfg",
                   Configuration(scratch->File("model.tmod"), "DATASET PED_CONT c 0 0 0\nDATASET FAMTYPE 1 2 1 5\n"));
    const TestApp::Result cont = RunProgram(scratch->Path(), {"pedcont.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    EXPECT_EQ(cont.status, 1);
    EXPECT_NE(cont.output.find("Except for continuous samples, all datasets require a discrete model to be defined.\n"
                               "Users must define a continuous model to be used with continuous datasets."),
              std::string::npos)
        << cont.output;
    EXPECT_EQ(cont.output.find("Writing datasets for sample Pedigree Sample: c"), std::string::npos);
}

namespace {

// A mean table for the model locus: the grand line and extra lines, then the
// cells AA, Aa and aa.
std::string MeanTable(const std::string& head, const std::string& cells) {
    return "FREQ_THRESHOLD 0.05\nFREQ A 0.7\nFREQ a 0.3\n" + head + cells;
}

// Runs a shell command in the folder; standard output and error go to the
// file `console` there. Returns the exit status (-1 when it did not exit).
int ShellIn(const std::string& dir, const std::string& command, const std::string& console) {
    const int raw =
        std::system(("cd " + TestApp::Quote(dir) + " && { " + command + " ; } > " + console + " 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Rows of a plink report, split into words, the header left out.
std::vector<std::vector<std::string>> ReportRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(text))
        rows.push_back(Words(line));
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

} // namespace

// Samples that the pools, the memory or the model can never serve end the run
// before the first dataset is drawn, within a moment, naming the sample (and
// its lines, or the class and its chance), with status 1; no dataset file and
// no temporary file is left.
TEST_F(DatasetsMode, ImpossibleSamplesAreRefusedBeforeDrawing) {
    scratch->Write("zero.means", MeanTable("GRAND_MEAN 10 2\n", "AA 9 0\nAa 10 0\naa 11 0\n"));
    scratch->Write("flat.means", MeanTable("GRAND_MEAN 10 0\n", "AA 9 2\nAa 10 2\naa 12 2\n"));
    scratch->Write("wide.means", MeanTable("GRAND_MEAN 10 2\n", "AA 9 2\nAa 10 2\naa 12 2\n"));
    scratch->Write("range.means", MeanTable("GRAND_MEAN 10 0\nMIN_THRESHOLD 11\n", "AA 12 2\nAa 13 2\naa 14 2\n"));
    const std::string head = "FREQ_THRESHOLD 0.05\nFREQ A 0.7\nFREQ a 0.3\n";
    scratch->Write("zero.tmod", head + "AA 0\nAa 0\naa 0\n");
    scratch->Write("tiny.tmod", head + "AA 1e-8\nAa 1e-8\naa 1e-8\n");
    const auto pentable = [&](const std::string& file) {
        return "DEFINE_MODEL PENTABLE INDEX " + scratch->File(file) + " 1 5\n";
    };
    const auto means = [&](const std::string& file, const std::string& multiple) {
        return "DEFINE_MODEL CONTINUOUS INDEX " + scratch->File(file) + " " + multiple + " 1 5\n";
    };
    const std::string table = "DEFINE_MODEL PENTABLE INDEX " + scratch->File("model.tmod") + " 1 5\n";
    struct Case {
        const char* name;
        std::string model, datasets;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"more individuals than pairs", table, "DATASET CC big 4294967295 4294967295 0 0 0\n",
         {"Sample 1 (Case/Control: big):\n\tDATASET CC big 4294967295 4294967295 0 0 0\nIts 2 datasets draw "
          "8589934590 individuals each from the pools, 17179869180 with the samples before it",
          "but pool 1 (chrA) of 35001 chromosomes holds only 1225070001 pairs."}},
        {"more than memory holds", table,
         "DATASET PED s 0 0 0\nDATASET FAMTYPE 1000 0 0 1000000\nDATASET FAMTYPE 1000 0 0 1000000\n",
         {"Sample 1 (Pedigree Sample: s):\n\tDATASET PED s 0 0 0\n\tDATASET FAMTYPE 1000 0 0 1000000\n\tDATASET "
          "FAMTYPE 1000 0 0 1000000\nEach of its datasets holds 2004000000 individuals at once",
          "bytes of memory this process can use."}},
        {"more phenocopies than affected", table, "DATASET CC noisy 10 90 0 0.5 0\n",
         {"Sample noisy (Case/Control: noisy): a phenocopy error of 0.5 asks for 50 phenocopies among 100 "
          "individuals, but each replaces an affected individual and only 10 are wanted."}},
        {"every cell sd 0 inside the thresholds", means("zero.means", "2"),
         "DATASET CONT_TAILS tails 10 10 10 0 0 0\n",
         {"Sample tails (Case/Control: tails): 10 individuals of class 1 (the lower tail) are wanted in each "
          "dataset, but under the disease model an individual drawn from the pools is of class 1 (the lower tail) "
          "with a chance of 0: no such individual can be drawn."}},
        {"grand sd 0", means("flat.means", "2"), "DATASET CONT_TAILS tails 10 10 10 0 0 0\n",
         {"10 individuals of class 2 (the middle) are wanted", "with a chance of 0: no such individual"}},
        {"sd multiple 0", means("wide.means", "0"), "DATASET CONT_TAILS tails 10 5 10 0 0 0\n",
         {"5 individuals of class 2 (the middle) are wanted"}},
        {"tails far out", means("wide.means", "14"), "DATASET CONT_TAILS tails 10 10 10 0 0 0\n",
         {"of class 1 (the lower tail) with a chance of 2.", "would fill the quota with a chance below 1 in 1000."}},
        {"families of an empty class", means("zero.means", "2"), "DATASET PED_CONT fam 0 0 0\nDATASET FAMTYPE 3 0 0 10\n",
         {"Sample fam (Pedigree Sample: fam), family makeup 1 of 1 (DATASET FAMTYPE 3 0 0 10): each family needs "
          "exactly 3 children of class 0 (the upper tail) (a child's chance at most 0)",
          "No such family can be found."}},
        {"phenocopies outside the range", means("range.means", "2"), "DATASET CONT_TAILS up 0 0 10 0 0.5 0\n",
         {"Sample up (Case/Control: up): phenocopy error draws outcomes from the grand distribution of the model "
          "(GRAND_MEAN), and these lie outside its accepted range (MIN_THRESHOLD, MAX_THRESHOLD) with a chance of 1"}},
        {"negative sd multiple", means("wide.means", "-1"), "DATASET CONT_TAILS tails 10 10 10 0 0 0\n",
         {"Invalid standard deviation multiple, -1, in the CONTINUOUS model definition (DEFINE_MODEL). It must be "
          "a number of at least 0"}},
        // A penetrance table that gives one status only: the sample whose
        // quota it cannot fill is named, with the class and its chance; with
        // no such quota, the table itself is refused.
        {"penetrance 0 throughout", pentable("zero.tmod"), "DATASET CC cc 30 20 0 0 0\n",
         {"Sample cc (Case/Control: cc): 30 individuals of status 1 (affected) are wanted in each dataset, but under "
          "the disease model an individual drawn from the pools is of status 1 (affected) with a chance of 0: no such "
          "individual can be drawn."}},
        {"penetrance 1e-8 throughout", pentable("tiny.tmod"), "DATASET CC cc 30 20 0 0 0\n",
         {"Sample cc (Case/Control: cc): 30 individuals of status 1 (affected) are wanted in each dataset, but under "
          "the disease model an individual drawn from the pools is of status 1 (affected) with a chance of 1e-08: "
          "drawing, which gives up after 10000000 candidates in a row without one it can keep, would fill the quota "
          "with a chance below 1 in 1000."}},
        {"one status, no quota of the other", pentable("zero.tmod"), "DATASET CC ctl 0 20 0 0 0\n",
         {"The Penetrance table specified seems broken (it seems impossible to generate both Cases and Controls)."}},
        {"prevalence out of reach", "DEFINE_MODEL OSTREL INDEX NO_INTERACTIONS 1e-30 1 1 5 MAJ 0.5 0.5\n",
         "DATASET CC cc 10 10 0 0 0\n",
         {"x0 not converging\nPenetrance::find_x0. After 30 iterations no baseline between -50 and 10 gives a mean "
          "penetrance within 1e-33 of the prevalence 1e-30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch->Write("impossible.cfg", WithModel(c.model, c.datasets));
        std::remove(scratch->File("impossible.cfg.log").c_str());   // the run log of the run
        const std::vector<std::string> before = scratch->Names();
        const TestApp::Result run =
            RunProgram(scratch->Path(), {"impossible.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
        EXPECT_EQ(run.status, 1) << run.output;
        for (const std::string& message : c.messages)
            EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Writing datasets for sample"), std::string::npos) << run.output;
        // One refusal, the sample's when there is one.
        EXPECT_EQ(run.output.find("seems broken") != std::string::npos,
                  c.messages[0].find("seems broken") != std::string::npos)
            << run.output;
        std::remove(scratch->File("impossible.cfg.log").c_str());
        EXPECT_EQ(scratch->Names(), before);
    }
}

// A damaged disease model ends the run when it is loaded, before any
// dataset, with status 1, a message naming the file and line (or key), and
// no file of the sample or temporary file left behind; files without line
// breaks and search sizes beyond their limits end it at once, and a failed
// search is not tried again.
TEST_F(DatasetsMode, DamagedModelFilesEndTheRunBeforeAnyDataset) {
    const std::string head = "FREQ_THRESHOLD 0.05\nFREQ A 0.7\nFREQ a 0.3\n";
    scratch->Write("missing.tmod", head + "AA 0.05\nAa 0.1\n");
    scratch->Write("twoloci.tmod", head + "AA 0.05\nAa 0.1\naa 0.3\nAaBb 0.5\n");
    scratch->Write("unreadable.tmod", head + "AA 0.05\nAa 0.1\naa x\n");
    scratch->Write("unknown.tmod", head + "AA 0.05\nAa 0.1\naa 0.3\nZZZZ 0.5\n");
    scratch->Write("nosd.means", head + "GRAND_MEAN 10 2\nAA 9 2\nAa 10 2\naa 12\n");
    scratch->Write("huge.prefs", "POPSIZE 4294967295\n");
    scratch->Write("above.tmod", head + "AA 0.05\nAa 0.1\naa 1.5\n");
    scratch->Write("below.tmod", head + "AA 0.05\nAa -0.1\naa 0.3\n");
    scratch->Write("two.tmod", head + "FREQ B 0.5\nFREQ b 0.5\nAABB 0.1\nAABb 0.1\nAAbb 0.1\nAaBB 0.1\nAaBb 0.1\n"
                                      "Aabb 0.1\naaBB 0.1\naaBb 0.1\naabb 0.5\n");
    std::string sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen += " 1 " + std::to_string(i);
    const std::string failedSearch = "!! There was a serious problem when trying to load your model configuration "
                                     "file: ";
    struct Case {
        std::string model;
        std::vector<std::string> messages;
    } cases[] = {
        {"PENTABLE INDEX missing.tmod 1 5",
         {"Problems were encountered attempting to load the model file: missing.tmod.\n",
          "The penetrance table gives no penetrance for the cells: aa\n"}},
        {"PENTABLE INDEX twoloci.tmod 1 5",
         {"Invalid cell label, AaBb (it names 2 loci, the model has 1), line 7 of twoloci.tmod: AaBb 0.5\n"}},
        {"PENTABLE INDEX unreadable.tmod 1 5", {"Invalid penetrance, x, for the cell aa, line 6 of unreadable.tmod"}},
        {"PENTABLE INDEX unknown.tmod 1 5", {"Invalid cell label, ZZZZ (it holds no A or a), line 7 of unknown.tmod"}},
        {"CONTINUOUS INDEX nosd.means 2 1 5", {"Invalid line 7 of the mean table nosd.means: aa 12\n"}},
        {"PENTABLE INDEX above.tmod 1 5",
         {"Penetrance out of range, 1.5, for the cell aa, line 6 of above.tmod: aa 1.5\nA penetrance is a probability: "
          "a number from 0 to 1 (for instance AaBB 0.05).\nUnable to load the model.\n"}},
        {"PENTABLE INDEX below.tmod 1 5", {"Penetrance out of range, -0.1, for the cell Aa, line 5 of below.tmod"}},
        // Refused as the line is read, before a table of 43,046,721 cells.
        {"PENTABLE INDEX two.tmod" + sixteen,
         {"The penetrance table two.tmod is written for 2 loci (line 6: AABB 0.1), but its model line names 16 "
          "loci:\n\tDEFINE_MODEL PENTABLE INDEX two.tmod" + sixteen + "\n"}},
        // A label that no chromosome has: a model over the other loci would
        // not be the one the line describes.
        {"PENTABLE LABEL two.tmod RL0-1 RL0-2 RL0-NOSUCH",
         {"Unable to find SNP, RL0-NOSUCH, anywhere!\nEvery locus of a model line must be known to the pools: the "
          "model is not built.\n"}},
        // A device that never ends is refused before it is read.
        {"OSTREL INDEX /dev/zero 0.05 2 1 5 MAJ 0.5 0.5",
         {"Ostrel Configuration File: /dev/zero is not a regular file (it is a character device): input files "
          "must be regular files."}},
        {"TALVIK INDEX /dev/urandom 1 5",
         {"/dev/urandom is not a regular file (it is a character device): input files must be regular files.",
          failedSearch + "/dev/urandom\n"}},
        {"TALVIK INDEX huge.prefs 1 5",
         {"POPSIZE 4294967295 is above its limit of 10000\n", failedSearch + "huge.prefs\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        scratch->Write("damaged.cfg", WithModel("DEFINE_MODEL " + c.model + "\n", "DATASET CC dmg 5 5 0 0 0\n") +
                                          "GA_ITERATIONS 3\n");
        const TestApp::Result run =
            RunProgram(scratch->Path(), {"damaged.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
        EXPECT_EQ(run.status, 1) << run.output;
        for (const std::string& message : c.messages)
            EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Writing datasets for sample"), std::string::npos) << run.output;
        // A failed search is run once: the next runs would fail alike.
        const std::size_t attempts = run.output.find("Attempting to read model configuration file");
        if (attempts != std::string::npos) {
            EXPECT_EQ(run.output.find("Attempting to read model configuration file", attempts + 1), std::string::npos);
            EXPECT_EQ(run.output.find("\tFitness - "), std::string::npos) << run.output;
        }
        for (const std::string& name : scratch->Names()) {
            EXPECT_EQ(name.find("-dmg"), std::string::npos) << name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

// Pedigree children are written with sex 0: plink1.9 ignores the affection
// of every child unless it is given --allow-no-sex, with which --tdt and
// --assoc see all of them (the commands the README gives).
TEST_F(DatasetsMode, PlinkNeedsAllowNoSexForPedigreeChildren) {
    if (!HavePlink())
        GTEST_SKIP() << "plink1.9 is not installed";
    scratch->Write("nosex.cfg", Configuration(scratch->File("model.tmod"), kPedigreeLines));
    const TestApp::Result run = RunProgram(scratch->Path(), {"nosex.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string D = "sim.cfg.2.3.1-fam.ped";
    unsigned affected = 0, unaffected = 0;
    for (const std::string& row : Lines(Read(D))) {
        affected += Words(row)[5] == "2";
        unaffected += Words(row)[5] == "1";
    }
    ASSERT_GT(affected, 40u);   // at least two affected children per family

    const std::string base = "plink1.9 --ped " + D + " --map " + D + ".map --allow-extra-chr";
    ASSERT_EQ(ShellIn(scratch->Path(), base + " --tdt --out nosex", "nosex.console"), 0) << Read("nosex.console");
    EXPECT_NE(Read("nosex.log").find("Warning: Ignoring phenotypes of missing-sex samples."), std::string::npos)
        << Read("nosex.log");
    unsigned transmissions = 0;
    for (const auto& row : ReportRows(Read("nosex.tdt")))
        transmissions += std::stoul(row[5] == "NA" ? "0" : row[5]) + std::stoul(row[6] == "NA" ? "0" : row[6]);
    EXPECT_EQ(transmissions, 0u);   // no affected child seen

    ASSERT_EQ(ShellIn(scratch->Path(), base + " --allow-no-sex --tdt --out tdt", "tdt.console"), 0)
        << Read("tdt.console");
    EXPECT_NE(Read("tdt.log").find("Among remaining phenotypes, " + std::to_string(affected) + " are cases and " +
                                   std::to_string(unaffected) + " are controls."),
              std::string::npos)
        << Read("tdt.log");
    const auto tdt = ReportRows(Read("tdt.tdt"));
    ASSERT_EQ(tdt.size(), 40u);
    transmissions = 0;
    for (const auto& row : tdt)
        transmissions += std::stoul(row[5]) + std::stoul(row[6]);
    EXPECT_GT(transmissions, 0u);

    ASSERT_EQ(ShellIn(scratch->Path(), base + " --allow-no-sex --assoc --out assoc", "assoc.console"), 0)
        << Read("assoc.console");
    EXPECT_EQ(ReportRows(Read("assoc.assoc")).size(), 40u);
}

// The case-control matrix has no ids and codes genotypes as copies of
// allele 2; the README's awk line turns it into plink's PED layout (ids
// from 1, as plink reads 0 as missing; status 1/0 as 2/1; 0/1/2/-1 as the
// allele pairs 1 1, 1 2, 2 2 and 0 0). plink's allele frequencies of cases
// and controls are then the matrix's own, missing genotypes left out.
TEST_F(DatasetsMode, CaseControlMatrixConvertsToPlink) {
    if (!HavePlink())
        GTEST_SKIP() << "plink1.9 is not installed";
    const TestApp::Result run = RunProgram(scratch->Path(), {"sim.cfg", "datasets", "-l", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string D = "sim.cfg.2.2.1-10GE-10PE-10M-two.vexa";
    const std::string convert =
        "awk '{ printf \"%d %d 0 0 0 %d\", NR, NR, $1 + 1; for (i = 2; i <= NF; i++) printf \" %s\", "
        "($i == 0 ? \"1 1\" : $i == 1 ? \"1 2\" : $i == 2 ? \"2 2\" : \"0 0\"); print \"\" }' " +
        D + " > cc.ped";
    ASSERT_EQ(ShellIn(scratch->Path(), convert, "convert.console"), 0) << Read("convert.console");
    ASSERT_EQ(ShellIn(scratch->Path(),
                      "plink1.9 --ped cc.ped --map " + D + ".map --allow-extra-chr --allow-no-sex --assoc --out cc",
                      "cc.console"),
              0)
        << Read("cc.console");
    const std::string log = Read("cc.log");
    EXPECT_NE(log.find("40 variants and 25 people pass filters and QC."), std::string::npos) << log;
    EXPECT_NE(log.find("Among remaining phenotypes, 10 are cases and 15 are controls."), std::string::npos) << log;

    // Allele-2 counts and genotyped alleles per locus, cases and controls.
    std::vector<double> two[2], all[2];
    for (auto* v : {two, all})
        v[0].assign(40, 0.0), v[1].assign(40, 0.0);
    for (const std::string& line : Lines(Read(D))) {
        const std::vector<std::string> words = Words(line);
        const int affected = words[0] == "1";
        for (unsigned l = 0; l < 40; ++l) {
            const int code = std::stoi(words[l + 1]);
            if (code >= 0) {
                two[affected][l] += code;
                all[affected][l] += 2;
            }
        }
    }
    const std::vector<std::string> map = Lines(Read(D + ".map"));
    const auto rows = ReportRows(Read("cc.assoc"));
    ASSERT_EQ(rows.size(), 40u);
    unsigned compared = 0;
    for (unsigned l = 0; l < 40; ++l) {
        // CHR SNP BP A1 F_A F_U A2 ...; A1 is the minor allele, "0" when
        // the locus does not vary.
        const std::vector<std::string>& row = rows[l];
        EXPECT_EQ(row[1], Words(map[l])[1]);
        if (row[3] == "0")
            continue;
        const bool a1IsTwo = row[3] == "2";
        for (int affected : {1, 0}) {
            const double freq2 = two[affected][l] / all[affected][l];
            const double plink = std::stod(row[affected ? 4 : 5]);
            EXPECT_NEAR(a1IsTwo ? plink : 1.0 - plink, freq2, 6e-4) << row[1] << (affected ? " cases" : " controls");
        }
        ++compared;
    }
    EXPECT_GT(compared, 30u);
}

// A configuration in another folder: its generations and outputs go by its
// path, beside it, while the files it names are looked up from the working
// directory. Run from its parent the dataset mode finds the generation but
// not the table named "rel.tmod" (which is beside the configuration); run
// from inside the folder it finds both.
TEST_F(DatasetsMode, NamedFilesFromTheWorkingDirectoryOutputsBesideTheConfiguration) {
    ASSERT_EQ(mkdir(scratch->File("runs").c_str(), 0700), 0);
    scratch->Write("runs/rel.tmod", kModel);
    scratch->Write("runs/rel.cfg", Configuration("rel.tmod"));
    const TestApp::Result advanced = RunProgram(scratch->Path(), {"runs/rel.cfg"});
    ASSERT_EQ(advanced.status, 0) << advanced.output;
    EXPECT_FALSE(Read("runs/rel.cfg.2.chrA.phased").empty());
    EXPECT_FALSE(Read("runs/rel.cfg.log").empty());

    const TestApp::Result fromParent = RunProgram(scratch->Path(), {"runs/rel.cfg", "datasets", "-l", "2"});
    EXPECT_EQ(fromParent.status, 1) << fromParent.output;
    EXPECT_NE(fromParent.output.find("The file, rel.tmod, couldn't be found."), std::string::npos)
        << fromParent.output;
    // The generation itself was found and loaded.
    EXPECT_EQ(fromParent.output.find("Unable populate the pool"), std::string::npos) << fromParent.output;
    EXPECT_NE(fromParent.output.find("The current population is: 35001."), std::string::npos) << fromParent.output;
    EXPECT_TRUE(Read("runs/rel.cfg.2.1.1-cc.vexa").empty());

    const TestApp::Result inside = RunProgram(scratch->File("runs"), {"rel.cfg", "datasets", "-l", "2"});
    ASSERT_EQ(inside.status, 0) << inside.output;
    EXPECT_EQ(Lines(Read("runs/rel.cfg.2.1.1-cc.vexa")).size(), 50u);
}

// CONT and CONT_TAILS matrices lead each row with the outcome: the README's
// line (the case-control line with the outcome in place of the affection
// code) hands it to plink as a quantitative phenotype. plink's per-locus
// counts and regression slopes are then the matrix's own: individuals with
// the genotype, and the least-squares slope of the outcome on the copies of
// plink's first allele.
TEST_F(DatasetsMode, ContinuousMatricesConvertToPlinkWithAQuantitativeOutcome) {
    if (!HavePlink())
        GTEST_SKIP() << "plink1.9 is not installed";
    scratch->Write("tails.means", kMeans);
    scratch->Write("plain.means", MeanTable("", "AA 9 2\nAa 10 2\naa 12 2\n"));
    const struct {
        const char* kind;
        std::string means, dataset, file;
        unsigned individuals;
    } cases[] = {
        {"CONT", "plain.means", "DATASET CONT trait 40 0.05 0 0.05\n", "sim.cfg.2.1.1-5GE-5M-trait.vexa", 40},
        {"CONT_TAILS", "tails.means", "DATASET CONT_TAILS ct 15 10 12 0.1 0 0.1\n", "sim.cfg.2.1.1-10GE-10M-ct.vexa",
         37},
    };
    for (const auto& c : cases) {
        const std::string model = "DEFINE_MODEL CONTINUOUS INDEX " + scratch->File(c.means) + " 2 1 5\n";
        scratch->Write("qt.cfg", WithModel(model, c.dataset));
        const TestApp::Result run = RunProgram(scratch->Path(), {"qt.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
        ASSERT_EQ(run.status, 0) << c.kind << "\n" << run.output;
        const std::string& D = c.file;
        const std::string convert =
            "awk '{ printf \"%d %d 0 0 0 %s\", NR, NR, $1; for (i = 2; i <= NF; i++) printf \" %s\", "
            "($i == 0 ? \"1 1\" : $i == 1 ? \"1 2\" : $i == 2 ? \"2 2\" : \"0 0\"); print \"\" }' " +
            D + " > " + D + ".plink.ped";
        ASSERT_EQ(ShellIn(scratch->Path(), convert, "convert.console"), 0) << c.kind << Read("convert.console");
        ASSERT_EQ(ShellIn(scratch->Path(),
                          "plink1.9 --ped " + D + ".plink.ped --map " + D + ".map --allow-extra-chr --allow-no-sex "
                          "--assoc --out " + D,
                          "qt.console"),
                  0)
            << c.kind << Read("qt.console");
        const std::string log = Read(D + ".log");
        const std::string n = std::to_string(c.individuals);
        EXPECT_NE(log.find(n + " phenotype values loaded from .fam."), std::string::npos) << c.kind << log;
        EXPECT_NE(log.find("Phenotype data is quantitative."), std::string::npos) << c.kind << log;
        EXPECT_NE(log.find("40 variants and " + n + " people pass filters and QC."), std::string::npos)
            << c.kind << log;

        std::vector<double> outcomes;
        std::vector<std::vector<int>> genotypes;   // per individual, copies of allele 2 (-1 missing)
        for (const std::string& line : Lines(Read(D))) {
            const std::vector<std::string> words = Words(line);
            ASSERT_EQ(words.size(), 41u) << c.kind << ": " << line;
            outcomes.push_back(std::stod(words[0]));
            genotypes.emplace_back();
            for (unsigned l = 0; l < 40; ++l)
                genotypes.back().push_back(std::stoi(words[l + 1]));
        }
        ASSERT_EQ(outcomes.size(), c.individuals) << c.kind;
        const std::vector<std::string> map = Lines(Read(D + ".map"));
        // CHR SNP BP NMISS BETA SE R2 T P, in the order of the map.
        const auto rows = ReportRows(Read(D + ".qassoc"));
        ASSERT_EQ(rows.size(), 40u) << c.kind;
        // plink's first allele of each locus (its frequency report) and the
        // outcomes as it took them (its individual file).
        ASSERT_EQ(ShellIn(scratch->Path(),
                          "plink1.9 --ped " + D + ".plink.ped --map " + D + ".map --allow-extra-chr --allow-no-sex "
                          "--freq --make-bed --out " + D,
                          "freq.console"),
                  0)
            << c.kind << Read("freq.console");
        const auto freq = ReportRows(Read(D + ".frq"));
        ASSERT_EQ(freq.size(), 40u) << c.kind;
        const std::vector<std::string> fam = Lines(Read(D + ".fam"));
        ASSERT_EQ(fam.size(), outcomes.size()) << c.kind;
        for (std::size_t i = 0; i < fam.size(); ++i)
            EXPECT_NEAR(std::stod(Words(fam[i])[5]), outcomes[i], 1e-9 + 1e-6 * std::fabs(outcomes[i]))
                << c.kind << " individual " << i + 1;
        unsigned compared = 0;
        for (unsigned l = 0; l < 40; ++l) {
            EXPECT_EQ(rows[l][1], Words(map[l])[1]) << c.kind;
            double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t i = 0; i < outcomes.size(); ++i) {
                const int x = genotypes[i][l];
                if (x < 0)
                    continue;
                n += 1, sx += x, sy += outcomes[i], sxx += double(x) * x, sxy += x * outcomes[i];
            }
            EXPECT_EQ(rows[l][3], std::to_string(static_cast<unsigned>(n))) << c.kind << " " << rows[l][1];
            const double variance = sxx - sx * sx / n;
            if (rows[l][4] == "NA" || freq[l][2] == "0" || variance <= 0)
                continue;
            // Copies of allele 2 against the outcome; plink counts its first allele.
            const double slope = (sxy - sx * sy / n) / variance;
            const double beta = std::stod(rows[l][4]);
            EXPECT_NEAR(freq[l][2] == "2" ? beta : -beta, slope, 1e-3 * std::fabs(slope) + 1e-4)
                << c.kind << " " << rows[l][1];
            ++compared;
        }
        EXPECT_GT(compared, 30u) << c.kind;

        // --linear takes the same files and counts the same individuals.
        ASSERT_EQ(ShellIn(scratch->Path(),
                          "plink1.9 --ped " + D + ".plink.ped --map " + D + ".map --allow-extra-chr --allow-no-sex "
                          "--linear --out " + D,
                          "linear.console"),
                  0)
            << c.kind << Read("linear.console");
        const auto linear = ReportRows(Read(D + ".assoc.linear"));
        ASSERT_EQ(linear.size(), 40u) << c.kind;
        for (unsigned l = 0; l < 40; ++l)
            EXPECT_EQ(linear[l][5], rows[l][3]) << c.kind << " " << rows[l][1];
    }
}


// A PED_CONT dataset holds the outcome in column 7 and has no map. Its
// affection codes stand for the tails: 2 for the lower tail (below the
// grand mean - sd x multiple / 2, here 8), 1 for the upper tail (above 12),
// 0 for the middle. The README's lines cut the outcome into a --pheno file,
// drop the column, and build the map from the generation's locus files;
// plink then reads the families with a quantitative outcome.
TEST_F(DatasetsMode, ContinuousPedigreeOutcomeAndMapForPlink) {
    scratch->Write("means.txt", kMeans);
    const std::string model = "DEFINE_MODEL CONTINUOUS INDEX " + scratch->File("means.txt") + " 2 1 5\n";
    scratch->Write("pedcont.cfg", WithModel(model, "DATASET PED_CONT fam 0 0 0\nDATASET FAMTYPE 2 1 0 5\n"));
    const TestApp::Result run =
        RunProgram(scratch->Path(), {"pedcont.cfg", "datasets", "-l", "2", "-p", "sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string D = "sim.cfg.2.1.1-fam.ped";
    EXPECT_TRUE(Read(D + ".map").empty());
    EXPECT_EQ(Lines(Read(D + ".dat"))[1], "T Outcome");
    const std::vector<std::string> rows = Lines(Read(D));
    ASSERT_EQ(rows.size(), 5u * 5u);
    std::map<std::string, unsigned> lower, upper;
    for (const std::string& row : rows) {
        const std::vector<std::string> words = Words(row);
        ASSERT_EQ(words.size(), 7u + 80u) << row;
        const float outcome = std::stof(words[6]);
        const std::string& affection = words[5];
        if (outcome < 8.0f)
            EXPECT_EQ(affection, "2") << row;
        else if (outcome > 12.0f)
            EXPECT_EQ(affection, "1") << row;
        else
            EXPECT_EQ(affection, "0") << row;
        if (words[2] != "0") {   // a child
            lower[words[0]] += affection == "2";
            upper[words[0]] += affection == "1";
        }
    }
    for (const auto& family : lower) {
        EXPECT_EQ(family.second, 1u) << "family " << family.first;   // FAMTYPE's second number
        EXPECT_EQ(upper[family.first], 2u) << "family " << family.first;   // its first
    }

    if (!HavePlink())
        GTEST_SKIP() << "plink1.9 is not installed";
    const std::string prepare = "awk '{ print $1, $2, $7 }' " + D + " > " + D + ".pheno && " +
                                "awk '{ $7 = \"\"; print }' " + D + " > " + D + ".geno && " +
                                "for c in chrA chrB; do awk -v c=$c 'NR > 3 { print c, $1, 0, $5 }' sim.cfg.2.$c.loc; "
                                "done > " + D + ".geno.map";
    ASSERT_EQ(ShellIn(scratch->Path(), prepare, "prepare.console"), 0) << Read("prepare.console");
    const std::string base = "plink1.9 --ped " + D + ".geno --map " + D + ".geno.map --pheno " + D +
                             ".pheno --allow-extra-chr --allow-no-sex";
    ASSERT_EQ(ShellIn(scratch->Path(), base + " --assoc --out qt", "qt.console"), 0) << Read("qt.console");
    const std::string log = Read("qt.log");
    EXPECT_NE(log.find("25 phenotype values present after --pheno."), std::string::npos) << log;
    EXPECT_NE(log.find("Phenotype data is quantitative."), std::string::npos) << log;
    EXPECT_NE(log.find("40 variants loaded from .bim file."), std::string::npos) << log;
    EXPECT_EQ(ReportRows(Read("qt.qassoc")).size(), 40u);
    ASSERT_EQ(ShellIn(scratch->Path(), base + " --mendel --out me", "me.console"), 0) << Read("me.console");
    EXPECT_NE(Read("me.log").find("--me/--mendel: 0 Mendel errors detected."), std::string::npos) << Read("me.log");
}

// `datasets` without -l builds generation zero and draws its datasets from
// that generation, whatever DUMP_GENERATION_ZERO says: in a clean folder, and
// in one where an earlier run of the project left a generation-zero archive
// of other frequencies (0.05/0.95 at the model's locus, against 0.5/0.5 now).
// The archive written is the generation's, so `-l 0` draws from it after.
TEST_F(DatasetsMode, DatasetsWithoutLoadDrawFromTheGenerationBuilt) {
    const auto configuration = [](const std::string& frequencies, const std::string& extra) {
        return "SEED 7\n"
               "DEFAULT_BLOCK 5 6 0.001 0.002 0.0005 0.001\n"
               "ADD_CHROMOSOME 1 C1\n"
               "ALLELE_FREQUENCY 1 1 " + frequencies + "\n"
               "GROWTH_RATE LINEAR 40000 0 0\n"
               "GENERATE_LD_PLOTS Off\n" + extra;
    };
    const std::string datasets = "DUMP_GENERATION_ZERO Off\n"
                                 "DEFINE_MODEL OSTREL INDEX NO_INTERACTIONS 0.1 1 1 1 MAJ 0.5 0.5\n"
                                 "DATASET_COUNT 1\n"
                                 "DATASET CC cc 500 500 0 0 0\n";
    // Allele 2's share at the model's locus, over a dataset's rows.
    const auto allele2 = [](const std::string& rows) {
        unsigned copies = 0, people = 0;
        for (const std::string& row : Lines(rows)) {
            const std::vector<std::string> words = Words(row);
            if (words.size() < 2)
                continue;
            copies += static_cast<unsigned>(std::stoul(words[1]));
            ++people;
        }
        return people ? copies / (2.0 * people) : -1.0;
    };
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "an earlier archive in the folder" : "a clean folder");
        TestSupport::ScratchDir folder("datasetszero");
        if (stale) {
            folder.Write("p.cfg", configuration("0.05 0.95", ""));
            const TestApp::Result earlier = RunProgram(folder.Path(), {"p.cfg", "-d", "1", "1", "1"});
            ASSERT_EQ(earlier.status, 0) << earlier.output;
        }
        folder.Write("p.cfg", configuration("0.5 0.5", datasets));
        const TestApp::Result run = RunProgram(folder.Path(), {"p.cfg", "datasets"});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("\nDone!\n"), std::string::npos) << run.output;
        const std::string loc = TestSupport::ReadFile(folder.File("p.cfg.0.C1.loc"));
        ASSERT_NE(loc.find("\nRL0-1 "), std::string::npos) << loc;
        const double written = std::stod(Words(loc.substr(loc.find("\nRL0-1 ") + 1))[2]);
        EXPECT_NEAR(written, 0.5, 0.02);
        EXPECT_NEAR(allele2(TestSupport::ReadFile(folder.File("p.cfg.0.1.1-cc.vexa"))), written, 0.08);

        // The archive left is the one the datasets came from.
        const TestApp::Result again = RunProgram(folder.Path(), {"p.cfg", "datasets", "-l", "0"});
        ASSERT_EQ(again.status, 0) << again.output;
        EXPECT_NEAR(allele2(TestSupport::ReadFile(folder.File("p.cfg.0.1.1-cc.vexa"))), written, 0.08);
    }
}
