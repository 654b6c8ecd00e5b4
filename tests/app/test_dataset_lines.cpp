// DATASET lines: the samples they make, and the exact messages of the lines
// that end the run or are skipped.

#include "app/Config.h"

#include "datasets/BasicSample.h"
#include "datasets/ContinuousSample.h"
#include "datasets/PedigreeSample.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Halvex::Config;
using TestSupport::Capture;
using TestSupport::StdoutToStderr;

namespace {

// The text as a POSIX extended regular expression that matches it exactly.
std::string Literal(const std::string& text) {
    // Puts a backslash before each character that has a meaning in an extended regular expression,
    // so a message holding [num aff] or (5) is matched character for character. For example, a.b
    // becomes a\.b.
    std::string pattern;
    for (char c : text) {
        if (std::string("\\.[](){}*+?^$|").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Gives the tests a scratch directory of their own and numbers the files written into it: d0.cfg,
// d1.cfg and so on.
class DatasetLines : public testing::Test {
protected:
    std::string Write(const std::string& lines) {
        return scratch.Write("d" + std::to_string(files++) + ".cfg", lines);
    }
    TestSupport::ScratchDir scratch{"datasetlines"};
    int files = 0;
};

// These are the exact syntax lines printed after a CC, CONT or CONT_TAILS line is refused. The
// cases below build their full expected messages from them.
const char* const kCaseControlSyntax =
    "Correct syntax: \n\tDATASET CC name [num aff] [num unaff] [genotype error] [phenocopy error] [missing data]\n";
const char* const kContinuousSyntax = "Correct syntax: \n\tDATASET CONT name [individual count] [genotype error] "
                                      "[phenocopy error] [missing data]\n";
const char* const kTailsSyntax = "Correct syntax: \n\tDATASET CONT_TAILS name [num lower tail] [num mid] [num upper "
                                 "tail] [genotype error] [phenocopy error] [missing data]\n";
// This hint is printed, with the syntax line before it, when a continuous sample asks for no
// individual. The cases expect its spelling exactly as it stands here.
const char* const kHint = "-- Hint There must be at least 1 individidual in the dataset before drawing datasets.\n";

} // namespace

// Each CC line makes one BasicSample. The affected count goes to quota 1, the unaffected count to
// quota 0, and quota 2 stays 0. The three rates follow in line order.
TEST_F(DatasetLines, SamplesTheyMake) {
    struct Case {
        std::string line;
        unsigned affected, unaffected;
        float ge, pe, md;
        std::string label, printed;
    } cases[] = {
        {"DATASET CC cc1 500 400 0.01 0 0.05", 500, 400, 0.01f, 0.0f, 0.05f, "cc1", ""},
        {"DATASET   CC  x  7 3  1 1 1 ", 7, 3, 1.0f, 1.0f, 1.0f, "x", ""},
        {"DATASET CC controls 0 500 0 0 0", 0, 500, 0, 0, 0, "controls",
         "!! Due to the absence of affecteds present, no status column will be written\n"},
        {"DATASET CC e 1 1 1e-2 +0.5 0.", 1, 1, 0.01f, 0.5f, 0.0f, "e", ""},
    };
    // Together the cases show that runs of spaces, a trailing space, 1e-2, +0.5 and 0. all parse,
    // and that only a sample with no affected prints anything.
    for (const Case& c : cases) {
        Config config;
        const std::string path = Write(c.line + "\n");
        const std::string out = Capture([&] { config.LoadSettings(path.c_str()); });
        // The output is compared whole, so any extra message on a valid line fails the case.
        EXPECT_EQ(out, c.printed) << c.line;
        ASSERT_EQ(config.samples.size(), 1u) << c.line;
        // The dynamic_cast checks the concrete type. A null result would mean the CC line built a
        // different kind of sample.
        const auto* sample = dynamic_cast<const Simulation::BasicSample*>(config.samples[0]);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->GetQuota1(), c.affected);
        EXPECT_EQ(sample->GetQuota0(), c.unaffected);
        EXPECT_EQ(sample->GetQuota2(), 0u);
        EXPECT_EQ(sample->GetGenotypeError(), c.ge);
        EXPECT_EQ(sample->GetPhenocopyError(), c.pe);
        EXPECT_EQ(sample->GetMissingData(), c.md);
        EXPECT_EQ(config.samples[0]->GetLabel(), c.label);
    }

    // Samples keep the order of their lines; an unknown type is reported and
    // skipped, and the run goes on.
    Config config;
    // The lowercase cc is refused, and so is the empty type of a bare DATASET line. Each refusal
    // is printed and the line is skipped. The label b appears twice, and the later b sample is
    // still kept.
    const std::string path = Write("DATASET CC a 1 1 0 0 0\nDATASET cc b 1 1 0 0 0\nDATASET\nDATASET CC b 2 2 0 0 0\n");
    const std::string out = Capture([&] { config.LoadSettings(path.c_str()); });
    EXPECT_EQ(out, "Unknown dataset type: cc. Possible types include: PED and CC\n"
                   "Unknown dataset type: . Possible types include: PED and CC\n");
    ASSERT_EQ(config.samples.size(), 2u);
    EXPECT_EQ(config.samples[0]->GetLabel(), "a");
    EXPECT_EQ(config.samples[1]->GetLabel(), "b");
    // With no PED line, lastPedigree stays null.
    EXPECT_EQ(config.lastPedigree, nullptr);

    // The settings report lists them.
    std::ostringstream report;
    config.GenerateReport(report);
    EXPECT_NE(report.str().find("Dataset Samples\n" + std::string(30, ' ') + "       0% Genotype Error \n"),
              std::string::npos);
    // This line belongs to the second sample, whose quotas are 2 and 2, hence 2A/2U.
    EXPECT_NE(report.str().find(std::string(18, ' ') + "Case Control Sample : 2A/2U\n"), std::string::npos);
}

// CONT makes a continuous sample of one class (the lower tail, class 1);
// CONT_TAILS gives its numbers to the classes its syntax names: the lower
// tail to class 1, the middle to class 2, the upper tail to class 0. Both
// print the rates they keep.
TEST_F(DatasetLines, ContinuousSamplesTheyMake) {
    struct Case {
        std::string line;
        unsigned quota1, quota2, quota0;
        float ge, pe, md;
        std::string label;
    } cases[] = {
        {"DATASET CONT c 200 0.01 0 0.05", 200, 0, 0, 0.01f, 0.0f, 0.05f, "c"},
        {"DATASET CONT_TAILS t 100 20 300 0 0.1 0", 100, 20, 300, 0.0f, 0.1f, 0.0f, "t"},
        {"DATASET CONT_TAILS up 0 0 7 0 0 0", 0, 0, 7, 0.0f, 0.0f, 0.0f, "up"},
        {"DATASET CONT_TAILS mid 0 9 0 1 1 1", 0, 9, 0, 1.0f, 1.0f, 1.0f, "mid"},
    };
    // Quotas are checked in the order 1, 2, 0. A CONT line fills only quota 1, while CONT_TAILS
    // fills quota 1 from the lower tail, quota 2 from the middle and quota 0 from the upper tail.
    for (const Case& c : cases) {
        Config config;
        const std::string path = Write(c.line + "\n");
        const std::string out = Capture([&] { config.LoadSettings(path.c_str()); });
        std::ostringstream rates;
        // The expected text is built with an ostringstream, so each float prints in the default
        // format: 0.01f becomes 0.01 and 0.0f becomes 0.
        rates << "Genotype Error:\t\t" << c.ge << "\nPhenocopy Error:\t\t" << c.pe << "\nMissing Data:\t\t" << c.md
              << "\n";
        EXPECT_EQ(out, rates.str()) << c.line;
        ASSERT_EQ(config.samples.size(), 1u) << c.line;
        const auto* sample = dynamic_cast<const Simulation::ContinuousSample*>(config.samples[0]);
        ASSERT_NE(sample, nullptr) << c.line;
        EXPECT_EQ(sample->GetQuota1(), c.quota1) << c.line;
        EXPECT_EQ(sample->GetQuota2(), c.quota2) << c.line;
        EXPECT_EQ(sample->GetQuota0(), c.quota0) << c.line;
        EXPECT_EQ(sample->GetGenotypeError(), c.ge);
        EXPECT_EQ(sample->GetPhenocopyError(), c.pe);
        EXPECT_EQ(sample->GetMissingData(), c.md);
        EXPECT_EQ(config.samples[0]->GetLabel(), c.label);
    }
    Config config;
    const std::string path =
        Write("DATASET CC a 1 1 0 0 0\nDATASET CONT_TAILS b 1 2 3 0 0 0\nDATASET CONT c 4 0 0 0\n");
    Capture([&] { config.LoadSettings(path.c_str()); });
    ASSERT_EQ(config.samples.size(), 3u);
    // The CC sample is not a ContinuousSample, and the samples keep the order of their lines even
    // when types are mixed.
    EXPECT_EQ(dynamic_cast<const Simulation::ContinuousSample*>(config.samples[0]), nullptr);
    EXPECT_EQ(config.samples[1]->GetLabel(), "b");
    EXPECT_EQ(config.samples[2]->GetLabel(), "c");
}

// Each case must end the process with exit code 1 after printing its message.
TEST_F(DatasetLines, LinesThatEndTheRun) {
    const std::string ccHead = "Unexpected format: ";
    const std::string unable = "\n-- Unable to configure case/control\n";
    // Builds the message for a refused line: the header, the line, the notice, then the reason and
    // a newline only when a reason is given, and last the CC syntax. So cc(line, "") gives the
    // header, line, notice and syntax with nothing in between.
    auto cc = [&](const std::string& line, const std::string& why) {
        return ccHead + line + unable + why + (why.empty() ? "" : "\n") + kCaseControlSyntax;
    };
    // For column counts, the cases refuse a CC line with four or six values after the name where
    // five are needed, a CONT line with three where four are needed, and a CONT_TAILS line with
    // five where six are needed.
    struct Case {
        // Counts must be whole numbers from 0 to 4294967295 and rates decimals from 0 to 1. The
        // cases reject 5x, -4, 1.5, -0.1, nan and five. A name is refused if it holds a path
        // separator or two dots in a row.
        std::string line;
        // The message only has to occur somewhere in the output, so some cases give just a telling
        // part, such as is 1001 here.
        std::string message;
    } cases[] = {
        // Column counts.
        {"DATASET CC cc 500 400 0.01 0", cc("DATASET CC cc 500 400 0.01 0", "")},
        {"DATASET CC cc 500 400 0.01 0 0 0", cc("DATASET CC cc 500 400 0.01 0 0 0", "")},
        {"DATASET CONT c 10 0 0", ccHead + "DATASET CONT c 10 0 0" + unable + kContinuousSyntax},
        {"DATASET CONT_TAILS c 1 2 0 0 0", ccHead + "DATASET CONT_TAILS c 1 2 0 0 0" + unable + kTailsSyntax},
        // Counts and rates that are not numbers, or rates outside 0..1.
        {"DATASET CC cc 5x 400 0 0 0",
         cc("DATASET CC cc 5x 400 0 0 0",
            "Invalid value for DATASET CC [num aff]: 5x. A whole number from 0 to 4294967295 is needed.")},
        {"DATASET CC cc 500 -4 0 0 0",
         cc("DATASET CC cc 500 -4 0 0 0",
            "Invalid value for DATASET CC [num unaff]: -4. A whole number from 0 to 4294967295 is needed.")},
        {"DATASET CC cc 5 4 1.5 0 0",
         cc("DATASET CC cc 5 4 1.5 0 0",
            "Invalid value for DATASET CC [genotype error]: 1.5. A decimal number from 0 to 1 is needed.")},
        {"DATASET CC cc 5 4 0 -0.1 0",
         cc("DATASET CC cc 5 4 0 -0.1 0",
            "Invalid value for DATASET CC [phenocopy error]: -0.1. A decimal number from 0 to 1 is needed.")},
        {"DATASET CC cc 5 4 0 0 nan",
         cc("DATASET CC cc 5 4 0 0 nan",
            "Invalid value for DATASET CC [missing data]: nan. A decimal number from 0 to 1 is needed.")},
        {"DATASET CC cc 5 4 0 0 five",
         cc("DATASET CC cc 5 4 0 0 five",
            "Invalid value for DATASET CC [missing data]: five. A decimal number from 0 to 1 is needed.")},
        // Names that would put the files elsewhere.
        {"DATASET CC ../up 5 4 0 0 0",
         cc("DATASET CC ../up 5 4 0 0 0", "Invalid value for DATASET CC name: ../up. It names the dataset files "
                                          "and must not hold a path separator.")},
        {"DATASET CC a..b 5 4 0 0 0", cc("DATASET CC a..b 5 4 0 0 0",
                                         "Invalid value for DATASET CC name: a..b. It names the dataset files and "
                                         "must not hold \"..\".")},
        // Samples without individuals.
        {"DATASET CONT c 0 0 0 0", std::string(kContinuousSyntax) + kHint + "DATASET CONT c 0 0 0 0\n"},
        {"DATASET CONT_TAILS c 0 0 0 0 0 0",
         std::string(kTailsSyntax) + kHint + "DATASET CONT_TAILS c 0 0 0 0 0 0\n"},
        {"DATASET CONT c 10 0 0 2",
         ccHead + "DATASET CONT c 10 0 0 2" + unable +
             "Invalid value for DATASET CONT [missing data]: 2. A decimal number from 0 to 1 is needed.\n" +
             kContinuousSyntax},
        {"DATASET CONT_TAILS c 1 x 1 0 0 0",
         ccHead + "DATASET CONT_TAILS c 1 x 1 0 0 0" + unable +
             "Invalid value for DATASET CONT_TAILS [num mid]: x. A whole number from 0 to 4294967295 is needed.\n" +
             kTailsSyntax},
        {"DATASET FLEXIPED f 0 0 0 0",
         "No upper limit to children count specified on FLEXIPED. \n\tDATASET FLEXIPED f 0 0 0 0\n"
         "Correct Syntax: \t\nDATASET FLEXIPED affected_sibs unaffected_sibs genotype_error phenotype_error "
         "missing_data\n"},
        {"DATASET FAMTYPE 1 1 0 10", "Error: DATASET FAMTYPE was used before a family was defined\n"},
        // Mixed families have no build: refused, saying so.
        {"DATASET FLEXIPED f 3 0 0 0", "DATASET FLEXIPED: pedigree samples of mixed families have no family build "
                                       "and are not supported: DATASET FLEXIPED f 3 0 0 0\n"},
        // Family types.
        {"DATASET PED p 0 0 0\nDATASET FAMTYPE 0 0 1 10",
         "Invalid Family Type Definition:\n\tDATASET FAMTYPE 0 0 1 10\nCorrect Syntax: \t\nDATASET PED affected_sibs "
         "unaffected_sibs extra_sibs genotype_error phenotype_error missing_data\n"},
        {"DATASET PED p 0 0 0\nDATASET FAMTYPE 2 1 x 10",
         "Unexpected format: DATASET FAMTYPE 2 1 x 10\nInvalid value for DATASET FAMTYPE [num extra]: x. A whole "
         "number from 0 to 4294967295 is needed.\nCorrect syntax: \n\tDATASET FAMTYPE [num aff] [num unaff] [num "
         "extra] [family count]\n"},
        {"DATASET PED p 0 0 0\nDATASET FAMTYPE 2 1 0",
         "Unexpected format: DATASET FAMTYPE 2 1 0\nMissing value for DATASET FAMTYPE [family count]."},
        // Caps on a family type: children per family, families per makeup
        // (sums and products worked out without wrapping).
        {"DATASET PED s 0 0 0\nDATASET FAMTYPE 1 0 4294967295 1",
         "Invalid Family Type Definition:\n\tDATASET FAMTYPE 1 0 4294967295 1\nA family may have at most 1000 children: "
         "[num aff] + [num unaff] + [num extra] is 4294967296 here.\nCorrect syntax: \n\tDATASET FAMTYPE [num aff] "
         "[num unaff] [num extra] [family count]\n"},
        {"DATASET PED s 0 0 0\nDATASET FAMTYPE 1000000 0 0 1",
         "A family may have at most 1000 children: [num aff] + [num unaff] + [num extra] is 1000000 here."},
        {"DATASET PED s 0 0 0\nDATASET FAMTYPE 4294967295 1 0 1",
         "A family may have at most 1000 children: [num aff] + [num unaff] + [num extra] is 4294967296 here."},
        {"DATASET PED_CONT s 0 0 0\nDATASET FAMTYPE 1000000 0 0 1",
         "Invalid Family Type Definition:\n\tDATASET FAMTYPE 1000000 0 0 1\nA family may have at most 1000 children"},
        {"DATASET PED s 0 0 0\nDATASET FAMTYPE 600 400 1 1", "is 1001 here."},
        {"DATASET PED s 0 0 0\nDATASET FAMTYPE 1 0 0 4294967295",
         "Invalid Family Type Definition:\n\tDATASET FAMTYPE 1 0 0 4294967295\nA family type may ask for at most "
         "1000000 families per dataset: [family count] is 4294967295 here.\n"},
        {"DATASET PED s 0 0 0\nDATASET FAMTYPE 1 0 0 1000001", "[family count] is 1000001 here."},
        {"DATASET PED_CONT ../p 0 0 0", "Unexpected format: DATASET PED_CONT ../p 0 0 0\nInvalid value for DATASET "
                                        "PED_CONT name: ../p. It names the dataset files and must not hold a path "
                                        "separator.\n"},
        {"DATASET PED p 0 2 0", "Unexpected format: DATASET PED p 0 2 0\nInvalid value for DATASET PED [phenocopy "
                                "error]: 2. A decimal number from 0 to 1 is needed.\n"},
    };
    // The family caps are checked without wrapping. Both 1 + 0 + 4294967295 and 4294967295 + 1 + 0
    // are reported as 4294967296, not the 0 that a 32-bit sum would give. 600 + 400 + 1 is 1001,
    // one child over the cap of 1000, and 1000001 families is one over the cap of 1000000.
    for (const Case& c : cases) {
        const std::string path = Write(c.line + "\n");
        // What is printed to stdout is moved to stderr, which EXPECT_EXIT searches for the escaped
        // message.
        EXPECT_EXIT(StdoutToStderr([&] {
                        Config config;
                        config.LoadSettings(path.c_str());
                        // If loading returns normally, this exit code of 0 makes the case fail
                        // against ExitedWithCode(1), so a line that is accepted cannot pass
                        // unnoticed.
                        std::exit(0);
                    }),
                    testing::ExitedWithCode(1), Literal(c.message))
            << c.line;
    }
}

// PED and PED_CONT lines make pedigree samples, each the target of the
// FAMTYPE lines that follow it (affected, unaffected, extra, family count);
// a FLEXIPED line in between would change nothing, but it is refused.
TEST_F(DatasetLines, PedigreeSamplesAndTheirFamilyTypes) {
    Config config;
    // The CC line comes first to show that FAMTYPE lines attach to the most recent pedigree
    // sample. The two lines after PED fam go to fam, and the one after PED_CONT goes to cont.
    const std::string path = Write("DATASET CC cc 1 1 0 0 0\n"
                                   "DATASET PED fam 0.01 0.1 0.05\n"
                                   "DATASET FAMTYPE 2 1 0 10\n"
                                   "DATASET FAMTYPE 1 1 3 5\n"
                                   "DATASET PED_CONT cont 0 0 0\n"
                                   "DATASET FAMTYPE 1 2 1 5\n");
    // A valid pedigree configuration prints nothing.
    EXPECT_EQ(Capture([&] { config.LoadSettings(path.c_str()); }), "");
    ASSERT_EQ(config.samples.size(), 3u);
    const auto* fam = dynamic_cast<const Simulation::PedigreeSample*>(config.samples[1]);
    const auto* cont = dynamic_cast<const Simulation::PedigreeContinuousSample*>(config.samples[2]);
    ASSERT_NE(fam, nullptr);
    ASSERT_NE(cont, nullptr);
    // PED makes a plain PedigreeSample that is not a PedigreeContinuousSample. PED_CONT makes the
    // continuous kind.
    EXPECT_EQ(dynamic_cast<const Simulation::PedigreeContinuousSample*>(fam), nullptr);
    // lastPedigree points at the most recent pedigree sample, cont, which is where a following
    // FAMTYPE line would be attached.
    EXPECT_EQ(config.lastPedigree, cont);
    // A sample's details hold its own line followed by each FAMTYPE line it received, in order.
    EXPECT_EQ(config.samples[1]->GetDetails(),
              "DATASET PED fam 0.01 0.1 0.05\nDATASET FAMTYPE 2 1 0 10\nDATASET FAMTYPE 1 1 3 5\n");
    ASSERT_EQ(fam->GetFamilyTypes().size(), 2u);
    EXPECT_EQ(fam->GetFamilyTypes()[1].count, 5u);
    EXPECT_EQ(fam->GetFamilyTypes()[1].extra, 3u);
    // The family count is the sum of the family types' counts: 10 + 5 = 15.
    EXPECT_EQ(fam->GetFamilyCount(), 15u);
    EXPECT_EQ(fam->GetGenotypeError(), 0.01f);
    EXPECT_EQ(fam->GetPhenocopyError(), 0.1f);
    EXPECT_EQ(fam->GetMissingData(), 0.05f);
    // The details of the PED_CONT sample begin with DATASET PED, yet its label is still cont.
    EXPECT_EQ(config.samples[2]->GetDetails(), "DATASET PED cont 0 0 0\nDATASET FAMTYPE 1 2 1 5\n");
    EXPECT_EQ(config.samples[2]->GetLabel(), "cont");

    std::ostringstream report;
    config.GenerateReport(report);
    // The report line is matched with its exact padding of 29 spaces.
    EXPECT_NE(report.str().find(std::string(29, ' ') + "Pedigree Sample 2(5) : 1A/1U \n"), std::string::npos)
        << report.str();
}

// The largest family type the caps allow is taken; a pedigree sample that asks
// for no family (no FAMTYPE line, or only family counts of 0) is refused when
// the configuration is checked, naming the sample and its lines.
TEST_F(DatasetLines, PedigreeSamplesWithoutFamiliesAreRefused) {
    {
        // 1000 children and 1000000 families sit exactly on the two caps. Both are accepted,
        // giving a family count of 1000000.
        Config config;
        const std::string path = Write("DATASET PED big 0 0 0\nDATASET FAMTYPE 1000 0 0 1000000\n");
        Capture([&] { config.LoadSettings(path.c_str()); });
        const auto* big = dynamic_cast<const Simulation::PedigreeSample*>(config.samples.at(0));
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->GetFamilyCount(), 1000000u);
    }
    // Loading accepts each of these lines. Validate refuses them and prints the sample's 1-based
    // position, type and label, then the sample's own line and each FAMTYPE line it received.
    struct Case {
        std::string lines;
        std::string message;
    } cases[] = {
        {"ADD_CHROMOSOME 1\nDATASET PED s 0 0 0\n",
         "Sample 1 (Pedigree Sample: s) asks for no family:\n\tDATASET PED s 0 0 0\nA pedigree sample draws the "
         "families of the DATASET FAMTYPE lines that follow its line; add at least one that asks for families.\n"
         "Correct syntax: \n\tDATASET FAMTYPE [num aff] [num unaff] [num extra] [family count]\n"},
        {"ADD_CHROMOSOME 1\nDATASET CC cc 1 1 0 0 0\nDATASET PED_CONT s 0 0 0\nDATASET FAMTYPE 2 0 0 0\n",
         "Sample 2 (Pedigree Sample: s) asks for no family:\n\tDATASET PED_CONT s 0 0 0\n\tDATASET FAMTYPE 2 0 0 0\n"},
        {"ADD_CHROMOSOME 1\nDATASET PED a 0 0 0\nDATASET FAMTYPE 2 0 0 3\nDATASET PED b 0 0 0\n"
         "DATASET CC cc 1 1 0 0 0\n",
         "Sample 2 (Pedigree Sample: b) asks for no family:\n\tDATASET PED b 0 0 0\n"},
    };
    // In the third case, the FAMTYPE after PED a does not count for b. Sample 2 is b, which has no
    // FAMTYPE of its own, and the CC line after it changes nothing.
    for (const Case& c : cases) {
        Config config;
        const std::string path = Write(c.lines);
        bool valid = true;
        const std::string out = Capture([&] {
            config.LoadSettings(path.c_str());
            // Validate runs inside Capture, so its messages are collected together with those from
            // loading.
            valid = config.Validate();
        });
        EXPECT_FALSE(valid) << c.lines;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    Config config;
    // A FAMTYPE with a family count of 0 is accepted when another FAMTYPE of the same sample asks
    // for families: 0 + 5 = 5.
    const std::string path = Write("ADD_CHROMOSOME 1\nDATASET PED a 0 0 0\nDATASET FAMTYPE 2 0 0 0\n"
                                   "DATASET FAMTYPE 2 0 1 5\n");
    bool valid = false;
    Capture([&] {
        config.LoadSettings(path.c_str());
        valid = config.Validate();
    });
    EXPECT_TRUE(valid);
}
