// A saved generation read back by `-l`, `ld` and `datasets`, the locus files
// given with LOAD_CHROMOSOME, and input files that are no regular files:
// what cannot be right is refused before any work, with status 1 and a
// message naming the file and what is wrong, and no file is written.

#include "model_table.h"
#include "run_program.h"
#include "support/WatchedFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using TestApp::RunProgram;
using TestSupport::Lines;

namespace {

// Two chromosomes of 20 loci, 34,999 chromosomes in generation 0 and one
// more per generation (enough to draw datasets from); saved at generations
// 0 and 2.
std::string Configuration(const std::string& model) {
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
           "DEFINE_MODEL " + model + "\n"
           "DATASET_COUNT 1\n"
           "DATASET CC cc 30 20 0 0 0\n";
}

// A small run of its own chromosome lines.
std::string SmallRun(const std::string& chromosomes) {
    return "SEED 42\n" + chromosomes +
           "GROWTH_RATE LINEAR 600 0 1\n"
           "FIRST_DROP_POINT 1\n"
           "DROP_FREQUENCY 1\n"
           "DROP_COUNT 1\n"
           "GENERATE_LD_PLOTS Off\n";
}


std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The line with word `k` (from 0) replaced.
std::string WithWord(const std::string& line, std::size_t k, const std::string& word) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    words.resize(std::max(words.size(), k + 1));
    words[k] = word;
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string Word(std::uint32_t value) {
    std::string bytes;
    for (int b = 0; b < 4; ++b)
        bytes += static_cast<char>((value >> (8 * b)) & 0xFF);
    return bytes;
}

const std::vector<std::vector<std::string>> kModes = {
    {"sim.cfg", "-l", "2", "-d", "3", "1", "1"},
    {"sim.cfg", "ld", "-l", "2"},
    {"sim.cfg", "datasets", "-l", "2"},
};

std::string Command(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

class SavedGenerations : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new TestSupport::ScratchDir("savedgenerations");
        scratch->Write("model.tmod", kModel);
        scratch->Write("sim.cfg", Configuration("PENTABLE INDEX model.tmod 1 5"));
        const TestApp::Result run = RunProgram(scratch->Path(), {"sim.cfg"});
        ASSERT_EQ(run.status, 0) << run.output;
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    static std::string Read(const std::string& name) { return TestSupport::ReadFile(scratch->File(name)); }
    static void Write(const std::string& name, const std::string& text) { scratch->Write(name, text); }

    // The files added since `before`, but what a new run writes before it
    // reads its chromosomes and model: its growth chart and its run log.
    static std::vector<std::string> Added(const std::vector<std::string>& before) {
        std::vector<std::string> added;
        const auto endsWith = [](const std::string& name, const std::string& end) {
            return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        for (const std::string& name : scratch->Names()) {
            const bool early = endsWith(name, ".growth.png") || endsWith(name, ".growth.html") ||
                               endsWith(name, ".cfg.log");
            if (!early && std::find(before.begin(), before.end(), name) == before.end())
                added.push_back(name);
        }
        return added;
    }

    // Runs a refused command: status 1, the message in the output, nothing
    // of a run's work begun and no file added.
    static void ExpectRefused(const std::vector<std::string>& arguments, const std::string& message) {
        SCOPED_TRACE(Command(arguments));
        const std::vector<std::string> before = scratch->Names();
        const TestApp::Result run = RunProgram(scratch->Path(), arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Chromosome Pools initialized"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("We asked for an invalid memory location"), std::string::npos);
        // The reason is the last word, not a generic "incompatible file".
        EXPECT_EQ(run.output.find("is incompatible with the current application"), std::string::npos) << run.output;
        EXPECT_EQ(Added(before), std::vector<std::string>{});
    }

    // Runs a refused command: status 1, the reason as the run's last word
    // with no generic line after it, nothing of a run's work begun and no
    // file added.
    static void ExpectNamedLast(const std::vector<std::string>& arguments, const std::string& reason) {
        SCOPED_TRACE(Command(arguments));
        const std::vector<std::string> before = scratch->Names();
        const TestApp::Result run = RunProgram(scratch->Path(), arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string end = "\nUnhandled exception: \n" + reason + "\n";
        EXPECT_TRUE(run.output.size() >= end.size() &&
                    run.output.compare(run.output.size() - end.size(), end.size(), end) == 0)
            << run.output;
        EXPECT_EQ(run.output.find("Unable populate the pool"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("is incompatible with the current application"), std::string::npos);
        EXPECT_EQ(run.output.find("Chromosome Pools initialized"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Pool size is too small"), std::string::npos) << run.output;
        EXPECT_EQ(Added(before), std::vector<std::string>{});
    }

    // Removes what the runs of run.cfg wrote.
    static void RemoveRunFiles() {
        for (const std::string& name : scratch->Names())
            if (name.compare(0, 8, "run.cfg.") == 0)
                std::remove(scratch->File(name).c_str());
    }

    // Runs a command that must work, then removes what it wrote.
    static void ExpectRuns(const std::vector<std::string>& arguments) {
        SCOPED_TRACE(Command(arguments));
        const std::vector<std::string> before = scratch->Names();
        const TestApp::Result run = RunProgram(scratch->Path(), arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("\nDone!\n"), std::string::npos) << run.output;
        for (const std::string& name : scratch->Names())
            if (std::find(before.begin(), before.end(), name) == before.end())
                std::remove(scratch->File(name).c_str());
    }

    static TestSupport::ScratchDir* scratch;
};

TestSupport::ScratchDir* SavedGenerations::scratch = nullptr;

} // namespace

// An archive whose header names another pool or another generation, or that
// holds no chromosomes, is refused by every mode that loads it, before any
// dataset is drawn or any generation written; the pool's own archive of the
// generation asked for is read as before.
TEST_F(SavedGenerations, ArchivesOfAnotherPoolOrGenerationOrEmptyAreRefused) {
    const std::string archive = Read("sim.cfg.2.chrA.phased");
    const std::string rest = archive.substr(16);
    const std::string count = archive.substr(8, 4), loci = archive.substr(12, 4);
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"chrA's archive with the index of chrB", Word(1) + Word(2) + count + loci + rest,
         "it is the archive of chromosome index 1 where chromosome chrA has index 0"},
        {"generation 99 in generation 2's archive", Word(0) + Word(99) + count + loci + rest,
         "it holds generation 99 where generation 2 was asked for"},
        {"generation 1 in generation 2's archive", Word(0) + Word(1) + count + loci + rest,
         "it holds generation 1 where generation 2 was asked for"},
        {"no chromosomes", Word(0) + Word(2) + Word(0) + loci, "it holds no chromosomes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("sim.cfg.2.chrA.phased", c.bytes);
        for (const std::vector<std::string>& mode : kModes)
            ExpectRefused(mode, "Pool archive, sim.cfg.2.chrA.phased, cannot be read: " + c.problem + ".\n");
    }
    Write("sim.cfg.2.chrA.phased", archive);
    for (const std::vector<std::string>& mode : kModes)
        ExpectRuns(mode);
    // Generation zero is read back the same way.
    ExpectRuns({"sim.cfg", "-l", "0", "-d", "1", "1", "1"});
}

// A saved generation with a locus file or an archive missing is refused by
// every mode, the first missing file (the locus files are read before the
// archives) named as the run's last word, with no generic line after it.
TEST_F(SavedGenerations, MissingFilesAreNamedLast) {
    struct Case {
        const char* what;
        std::vector<std::string> missing;
        std::string reason;
    };
    const std::string none = " cannot be read: there is no such file.";
    const Case cases[] = {
        {"the second pool's archive", {"sim.cfg.2.chrB.phased"}, "Pool archive, sim.cfg.2.chrB.phased," + none},
        {"the first pool's archive", {"sim.cfg.2.chrA.phased"}, "Pool archive, sim.cfg.2.chrA.phased," + none},
        {"the second pool's locus file", {"sim.cfg.2.chrB.loc"}, "Locus file sim.cfg.2.chrB.loc" + none},
        {"both files of the first pool", {"sim.cfg.2.chrA.phased", "sim.cfg.2.chrA.loc"},
         "Locus file sim.cfg.2.chrA.loc" + none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : c.missing)
            ASSERT_EQ(std::rename(scratch->File(name).c_str(), scratch->File(name + ".aside").c_str()), 0);
        for (const std::vector<std::string>& mode : kModes)
            ExpectNamedLast(mode, c.reason);
        for (const std::string& name : c.missing)
            ASSERT_EQ(std::rename(scratch->File(name + ".aside").c_str(), scratch->File(name).c_str()), 0);
    }
    ExpectRuns(kModes[1]);
}

// A saved generation's locus file emptied or cut short is named for what it
// is, in every mode: not blamed on its archive, whose chromosomes have more
// loci, nor on a model line whose locus it no longer lists (the model's
// locus is the first chromosome's fifth).
TEST_F(SavedGenerations, LocusFilesEmptiedOrCutShortAreNamedLast) {
    const std::string originalA = Read("sim.cfg.2.chrA.loc"), originalB = Read("sim.cfg.2.chrB.loc");
    const std::vector<std::string> lines = Lines(originalA);
    ASSERT_EQ(lines.size(), 23u);
    const std::vector<std::string> twoLoci(lines.begin(), lines.begin() + 5);
    const std::string cut = " cannot be read: it lists 2 loci where its second line gives 20. It was cut short or "
                            "damaged: the archive of its generation holds chromosomes of the loci the file had "
                            "when it was written.";
    struct Case {
        const char* what;
        std::string file, text, reason;
    };
    const Case cases[] = {
        {"the second pool's emptied", "sim.cfg.2.chrB.loc", "",
         "Locus file sim.cfg.2.chrB.loc cannot be read: it is empty."},
        {"the second pool's cut after two loci", "sim.cfg.2.chrB.loc", Joined(twoLoci),
         "Locus file sim.cfg.2.chrB.loc" + cut},
        {"the model's cut after two loci", "sim.cfg.2.chrA.loc", Joined(twoLoci),
         "Locus file sim.cfg.2.chrA.loc" + cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file, c.text);
        for (const std::vector<std::string>& mode : kModes)
            ExpectNamedLast(mode, c.reason);
        Write("sim.cfg.2.chrA.loc", originalA);
        Write("sim.cfg.2.chrB.loc", originalB);
    }
    ExpectRuns(kModes[2]);
}

// A saved generation's locus file is read strictly and in its own order: a
// damaged field or loci out of position order are refused with the file,
// the line and the field; blank lines and lines that give no valid locus are
// skipped as before.
TEST_F(SavedGenerations, DamagedLocusFilesAreRefused) {
    const std::string original = Read("sim.cfg.2.chrA.loc");
    const std::vector<std::string> lines = Lines(original);
    ASSERT_EQ(lines.size(), 23u);
    const auto changed = [&lines](std::size_t line, std::size_t word, const std::string& text) {
        std::vector<std::string> copy = lines;
        copy[line - 1] = WithWord(copy[line - 1], word, text);
        return Joined(copy);
    };
    const auto inserted = [&lines](std::size_t line, const std::string& text) {
        std::vector<std::string> copy = lines;
        copy.insert(copy.begin() + static_cast<long>(line - 1), text);
        return Joined(copy);
    };
    std::vector<std::string> swapped = lines;
    std::swap(swapped[4], swapped[5]);
    // The positions of lines 5 and 6, each the fifth word.
    std::string position5, position6;
    {
        std::istringstream fifth(lines[4]), sixth(lines[5]);
        for (int k = 0; k < 5; ++k) {
            fifth >> position5;
            sixth >> position6;
        }
    }
    const std::string file = "Locus file sim.cfg.2.chrA.loc, line ";
    const std::string whole = "\", where a whole number from 0 to 4294967295 is needed.";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a position with a letter", changed(5, 4, "17x547"),
         file + "5: the column \"Position\" holds \"17x547" + whole},
        {"a negative position", changed(5, 4, "-4000"), file + "5: the column \"Position\" holds \"-4000" + whole},
        {"a position past 32 bits", changed(6, 4, "4294967296"),
         file + "6: the column \"Position\" holds \"4294967296" + whole},
        {"a position of 20 digits", changed(6, 4, "99999999999999999999"),
         file + "6: the column \"Position\" holds \"99999999999999999999" + whole},
        {"nan", changed(7, 1, "nan"),
         file + "7: the column \"Freq Al1\" holds \"nan\", where a finite decimal number is needed."},
        {"trailing junk", changed(7, 2, "0.6x"),
         file + "7: the column \"Freq Al2\" holds \"0.6x\", where a finite decimal number is needed."},
        {"a negative recombination fraction", changed(8, 3, "-0.001"),
         file + "8: the column \"Recomb. Fraction\" holds \"-0.001\", where a fraction from 0 up is needed."},
        {"missing columns", inserted(9, "RL0-99 0.5 0.5"),
         file + "9: the column \"Recomb. Fraction\" is missing"},
        {"two loci swapped", Joined(swapped),
         file + "6: the position " + position5 + " lies before " + position6 + ", the position of the locus above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("sim.cfg.2.chrA.loc", c.text);
        ExpectRefused({"sim.cfg", "ld", "-l", "2"}, c.message);
    }
    Write("sim.cfg.2.chrA.loc", cases[0].text);
    ExpectRefused({"sim.cfg", "datasets", "-l", "2"}, cases[0].message);
    Write("sim.cfg.2.chrA.loc", cases[8].text);
    ExpectRefused({"sim.cfg", "-l", "2", "-d", "3", "1", "1"}, cases[8].message);

    // Lines the reader skips on purpose read well, but a file that holds
    // them is not the file saved with the generation: it is refused after
    // it was read.
    for (const std::string& skipped : {std::string("   "), std::string("RL0-98 0.4 0.5 0.001 1 low"),
                                       std::string("RL0-97 0.5 0.5 0 1 unlinked")}) {
        SCOPED_TRACE(skipped);
        Write("sim.cfg.2.chrA.loc", inserted(10, skipped));
        ExpectRefused({"sim.cfg", "ld", "-l", "2"},
                      "Locus file sim.cfg.2.chrA.loc cannot be read: it is not the file saved with generation 2 (it "
                      "is " + std::to_string(original.size() + skipped.size() + 1) + " bytes long where " +
                          std::to_string(original.size()) + " were saved, in sim.cfg.2.saved).");
    }
    Write("sim.cfg.2.chrA.loc", original);
    ExpectRuns({"sim.cfg", "ld", "-l", "2"});
}

// A locus file given with LOAD_CHROMOSOME is read as strictly, and its loci
// are put in position order (its generation-zero file, written by the run,
// lists them so).
TEST_F(SavedGenerations, LoadedLocusFilesAreReadStrictlyAndSorted) {
    Write("load.cfg", SmallRun("LOAD_CHROMOSOME user.loc chrU\n"));
    const std::string head = "Locus Log for chrU\n5 Loci\nLabel Freq1 Freq2 Recomb Position Description\n";
    Write("user.loc", head + "rsB 0.5 0.5 0.01 300 b\nrsA 0.5 0.5 0.01 -100 a\n");
    ExpectRefused({"load.cfg"}, "Locus file user.loc, line 5: the column \"Position\" holds \"-100\"");
    Write("user.loc", head + "rsB 0.5 0.5 0.01 300 b\nrsA 0.5 0.5x 0.01 100 a\n");
    ExpectRefused({"load.cfg"}, "Locus file user.loc, line 5: the column \"Freq Al2\" holds \"0.5x\"");

    // The boundaries: the last position, a missing description, a blank
    // line, lines that give no valid locus, further words, CR-LF line ends.
    Write("user.loc", head +
                          "rsE 0.5 0.5 0.01 4294967295\r\n"
                          "rsB 0.5 0.5 0.01 300 b more words\n"
                          "\n"
                          "rsL 0.4 0.5 0.01 200 low\n"
                          "rsZ 0.5 0.5 0 250 unlinked\n"
                          "rsA 0.6 0.4 0.01 0 a\n");
    const TestApp::Result run = RunProgram(scratch->Path(), {"load.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> written = Lines(Read("load.cfg.0.chrU.loc"));
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[1], "3 Loci");
    EXPECT_EQ(written[3].substr(0, 3), "rsA");
    EXPECT_EQ(written[4].substr(0, 3), "rsB");
    EXPECT_EQ(written[5].substr(0, 3), "rsE");
    EXPECT_NE(written[5].find(" 4294967295 "), std::string::npos);
    // Generation zero's file and generation one's read back alike.
    ExpectRuns({"load.cfg", "ld", "-l", "0"});
    ExpectRuns({"load.cfg", "ld", "-l", "1"});
}

// A character device is no input file either: /dev/urandom as the
// configuration would be read for ever (its line breaks come at random, so
// no line bound ends it). Standard input redirected from a file is that file.
TEST_F(SavedGenerations, CharacterDevicesAreRefused) {
    const std::string refused = " is not a regular file (it is a character device): input files must be regular files.";
    struct Case {
        const char* what;
        std::string configuration;   // written as run.cfg, when given
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/urandom as the configuration", "", {"/dev/urandom"}, "File /dev/urandom" + refused},
        {"/dev/urandom as an INCLUDE file", "INCLUDE /dev/urandom\n" + SmallRun("ADD_CHROMOSOME 1 c\n"),
         {"run.cfg"}, "File /dev/urandom" + refused},
        {"/dev/null as an INCLUDE file", "INCLUDE /dev/null\n" + SmallRun("ADD_CHROMOSOME 1 c\n"), {"run.cfg"},
         "File /dev/null" + refused},
        {"/dev/zero as a LOAD_CHROMOSOME file", SmallRun("LOAD_CHROMOSOME /dev/zero c\n"), {"run.cfg"},
         "Locus file /dev/zero" + refused},
        {"/dev/null as a penetrance table", Configuration("PENTABLE INDEX /dev/null 1 5"),
         {"run.cfg", "datasets", "-l", "2", "-p", "sim.cfg"}, "File /dev/null" + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.configuration.empty())
            Write("run.cfg", c.configuration);
        const std::vector<std::string> before = scratch->Names();
        const TestApp::Result run = RunProgram(scratch->Path(), c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(Added(before), std::vector<std::string>{});
        RemoveRunFiles();
    }

    Write("included.cfg", "ADD_CHROMOSOME 1 c\n");
    Write("run.cfg", "INCLUDE /dev/stdin\n" + SmallRun(""));
    const TestApp::Result run = RunProgram(scratch->Path(), {"run.cfg"}, "included.cfg");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\nDone!\n"), std::string::npos) << run.output;
    EXPECT_NE(Read("run.cfg.1.c.loc"), "");
    RemoveRunFiles();
    std::remove(scratch->File("included.cfg").c_str());
}

// A FIFO given as any input file is refused before it is opened (opening it
// would wait for a writer for ever), naming it; a FIFO named as the font is
// not opened either, and the charts go without labels.
TEST_F(SavedGenerations, FifosAreRefusedUnopened) {
    Write("user.loc", "Locus Log for u\n1 Loci\nh\nrsA 0.5 0.5 0.01 100 a\n");
    const std::string refused = " is not a regular file (it is a FIFO): input files must be regular files.";
    const std::string archive = "Pool archive, sim.cfg.2.chrA.phased, cannot be read: it is not a regular file (it "
                                "is a FIFO).\n";
    struct Case {
        const char* what;
        std::string fifo;
        std::string configuration;   // written as run.cfg, when given
        std::vector<std::string> arguments;
        std::string message;
        int status = 1;
    };
    const Case cases[] = {
        {"archive, -l", "sim.cfg.2.chrA.phased", "", kModes[0], archive},
        {"archive, ld", "sim.cfg.2.chrA.phased", "", kModes[1], archive},
        {"archive, datasets", "sim.cfg.2.chrA.phased", "", kModes[2], archive},
        {"a generation's locus file", "sim.cfg.2.chrB.loc", "", kModes[1], "Locus file sim.cfg.2.chrB.loc" + refused},
        {"the run log", "sim.cfg.log", "", kModes[1],
         "The run log, sim.cfg.log, is a FIFO, not a file of records. The run is refused before writing anything"},
        {"the configuration file", "fifo.cfg", "", {"fifo.cfg"}, "File fifo.cfg" + refused},
        {"an INCLUDE file", "fifo.inc", "INCLUDE fifo.inc\n" + SmallRun("ADD_CHROMOSOME 1 c\n"), {"run.cfg"},
         "File fifo.inc" + refused},
        {"a LOAD_CHROMOSOME file", "fifo.loc", SmallRun("LOAD_CHROMOSOME fifo.loc c\n"), {"run.cfg"},
         "Locus file fifo.loc" + refused},
        {"a seed file", "fifo.ped", SmallRun("SEED_CHROMOSOME PED 6 fifo.ped user.loc s\n"), {"run.cfg"},
         "Seed data file fifo.ped" + refused},
        {"a penetrance table", "fifo.tmod", Configuration("PENTABLE INDEX fifo.tmod 1 5"),
         {"run.cfg", "datasets", "-l", "2", "-p", "sim.cfg"}, "File fifo.tmod" + refused},
        {"a mean table", "fifo.means", Configuration("CONTINUOUS INDEX fifo.means 2 1 5"),
         {"run.cfg", "datasets", "-l", "2", "-p", "sim.cfg"}, "File fifo.means" + refused},
        {"an interaction file", "fifo.txt", Configuration("OSTREL INDEX fifo.txt 0.05 2 1 5 MAJ 0.5 0.5"),
         {"run.cfg", "datasets", "-l", "2", "-p", "sim.cfg"}, "Ostrel Configuration File: fifo.txt" + refused},
        {"a preferences file", "fifo.prefs", Configuration("TALVIK INDEX fifo.prefs 1 5"),
         {"run.cfg", "datasets", "-l", "2", "-p", "sim.cfg"}, "fifo.prefs" + refused},
        {"the font", "fifo.ttf", "FONT fifo.ttf\n" + SmallRun("ADD_CHROMOSOME 1 c\n"), {"run.cfg"},
         "Unable to open file, 'fifo.ttf' (FONT)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.configuration.empty())
            Write("run.cfg", c.configuration);
        const std::string path = scratch->File(c.fifo);
        const std::string kept = Read(c.fifo);
        const bool existed = !kept.empty();
        std::remove(path.c_str());
        {
            TestSupport::WatchedFifo fifo(path);
            const std::vector<std::string> before = scratch->Names();
            const TestApp::Result run = RunProgram(scratch->Path(), c.arguments);
            EXPECT_EQ(run.status, c.status) << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
            EXPECT_FALSE(fifo.OpenedMeanwhile());
            if (c.status != 0) {
                EXPECT_EQ(run.output.find("Writing datasets for sample"), std::string::npos) << run.output;
                EXPECT_EQ(Added(before), std::vector<std::string>{});
            }
        }
        if (existed)
            Write(c.fifo, kept);
        RemoveRunFiles();
    }
}

// The seed data's allele columns follow the locus file's lines, whatever
// their order: a locus file listing its loci out of position order (loci at
// one position among them) seeds each locus with its own column, so the run
// writes exactly what the same data give with the loci and their columns
// listed in position order.
TEST_F(SavedGenerations, SeedColumnsFollowTheLocusFile) {
    struct Locus {
        const char* label;
        unsigned position;
        unsigned minor;   // haplotypes of 100 with the minor text
    };
    // File order; position order is B D C A E (B and D share 1000, A and E
    // share 3000: the file's order holds between them).
    const Locus listed[] = {{"A", 3000, 10}, {"B", 1000, 20}, {"C", 2000, 30}, {"D", 1000, 40}, {"E", 3000, 45}};
    const int positionOrder[] = {1, 3, 2, 0, 4};
    const auto files = [&listed](const std::vector<int>& order, const std::string& name) {
        std::string loc = "Locus Log for " + name + "\n5 Loci\nLabel Freq1 Freq2 Recomb Position Description\n";
        std::string seed = "f i p m";
        for (int k : order) {
            loc += std::string(listed[k].label) + " 0.5 0.5 0.01 " + std::to_string(listed[k].position) + " d\n";
            seed += std::string(" ") + listed[k].label;
        }
        seed += "\n";
        for (unsigned h = 0; h < 100; ++h) {
            seed += std::to_string(h) + " 1 0 0";
            for (int k : order)
                seed += h < listed[k].minor ? " G" : " A";
            seed += "\n";
        }
        Write(name + ".loc", loc);
        Write(name + ".ped", seed);
        Write(name + ".cfg", SmallRun("SEED_CHROMOSOME PED 6 " + name + ".ped " + name + ".loc sd\n"));
    };
    files({0, 1, 2, 3, 4}, "fileorder");
    files({1, 3, 2, 0, 4}, "inorder");
    for (const char* name : {"fileorder", "inorder"}) {
        const TestApp::Result run = RunProgram(scratch->Path(), {std::string(name) + ".cfg"});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("sd was reordered") != std::string::npos, name == std::string("fileorder"));
    }
    // Generation zero: each locus shows its own column's minor share.
    const std::vector<std::string> zero = Lines(Read("fileorder.cfg.0.sd.loc"));
    ASSERT_EQ(zero.size(), 8u);
    for (std::size_t i = 0; i < 5; ++i) {
        const Locus& l = listed[positionOrder[i]];
        std::istringstream row(zero[3 + i]);
        std::string label, freq1;
        unsigned position = 0;
        std::string recomb;
        row >> label >> freq1 >> recomb >> recomb >> position;
        EXPECT_EQ(label, l.label);
        EXPECT_EQ(freq1, "0." + std::to_string(l.minor / 10) + std::to_string(l.minor % 10) + "0000") << label;
        EXPECT_EQ(position, l.position) << label;
    }
    // And every file of the run, from generation zero on, as the data
    // listed in position order give it.
    for (const char* file : {".0.sd.loc", ".0.sd.phased", ".1.sd.loc", ".1.sd.phased"}) {
        SCOPED_TRACE(file);
        const std::string written = Read(std::string("fileorder.cfg") + file);
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(written == Read(std::string("inorder.cfg") + file));
    }
    for (const std::string& name : scratch->Names())
        if (name.compare(0, 9, "fileorder") == 0 || name.compare(0, 7, "inorder") == 0)
            std::remove(scratch->File(name).c_str());
}

// A seed file without a haplotype (its header line alone, or followed by
// blank lines only) is refused, naming it, before any pool writes its
// generation zero, also when another pool comes first.
TEST_F(SavedGenerations, SeedFilesWithoutHaplotypesAreRefused) {
    Write("empty.loc", "Locus Log for e\n2 Loci\nh\nrsA 0.5 0.5 0.01 100 a\nrsB 0.5 0.5 0.01 200 b\n");
    const std::string refused = "Seed data file empty.ped holds no haplotype: it has no line with columns after its "
                                "header line, and chromosome e needs at least one haplotype for generation zero.";
    for (const std::string& text : {std::string("f i p m rsA rsB\n"), std::string("f i p m rsA rsB"),
                                    std::string("f i p m rsA rsB\n\n \t\n\n")}) {
        Write("empty.ped", text);
        for (const std::string& chromosomes :
             {std::string("SEED_CHROMOSOME PED 6 empty.ped empty.loc e\n"),
              std::string("ADD_CHROMOSOME 1 first\nSEED_CHROMOSOME PED 6 empty.ped empty.loc e\n")}) {
            SCOPED_TRACE(chromosomes);
            Write("empty.cfg", SmallRun(chromosomes));
            ExpectRefused({"empty.cfg"}, refused);
        }
    }
}

// A recombination fraction that the run's locus files would write as 0 is
// refused where it is read, with the smallest one accepted; from that one
// up, the saved generation reads back. Block bounds given the wrong way
// round, so far apart that a drawn fraction can be 0, are refused likewise.
TEST_F(SavedGenerations, FractionsTooSmallToBeSavedAreRefused) {
    const std::string head = "Locus Log for t\n3 Loci\nh\nrsA 0.5 0.5 0.01 1000 a\n";
    const std::string tail = " 2000 b\nrsC 0.5 0.5 0.01 3000 c\n";
    Write("tiny.cfg", SmallRun("LOAD_CHROMOSOME tiny.loc t\n"));
    for (const char* fraction : {"1e-21", "5e-21", "1e-40", "1e-50"}) {
        Write("tiny.loc", head + "rsB 0.5 0.5 " + fraction + tail);
        ExpectRefused({"tiny.cfg"}, std::string("Locus file tiny.loc, line 5: the column \"Recomb. Fraction\" holds \"") +
                                        fraction + "\", a fraction too small to be saved: " +
                                        "the locus files of a run write fractions with 20 decimals, and this one "
                                        "would be written as 0, which reads back as no valid locus. Give 0 (the line "
                                        "is then left out) or a fraction from 5.00000025e-21 up.");
    }
    Write("tiny.loc", head + "rsB 0.5 0.5 5.00000025e-21" + tail);
    const TestApp::Result run = RunProgram(scratch->Path(), {"tiny.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Read("tiny.cfg.1.t.loc").find(" 0.00000000000000000001 "), std::string::npos);
    ExpectRuns({"tiny.cfg", "ld", "-l", "1"});
    ExpectRuns({"tiny.cfg", "-l", "1", "-d", "2", "1", "1"});

    Write("tiny.cfg", SmallRun("ADD_CHROMOSOME 1 g\nADD_BLOCK 5 6 0.001 0.002 0.001 1e-12 1\n"));
    ExpectRefused({"tiny.cfg"}, "Block 1 has invalid recombination bounds: its snp_recomb_max 1e-12 lies so far "
                                "below its snp_recomb_min 0.001 that a recombination fraction drawn between them can "
                                "be 0, which a locus file cannot hold (the locus would be lost when the saved "
                                "generation is read back). snp_recomb_max must be at least 5.82076609e-11 (or not "
                                "below snp_recomb_min).");
    for (const std::string& name : scratch->Names())
        if (name.compare(0, 4, "tiny") == 0)
            std::remove(scratch->File(name).c_str());
}

namespace {

// The penetrance of one cell in a model's table as the dataset mode prints
// it ("              AA : 0.05"); -1 when it is not there.
double PrintedPenetrance(const std::string& output, const std::string& cell) {
    const std::string head = "              " + cell + " : ";
    const std::size_t at = output.find(head);
    if (at == std::string::npos)
        return -1.0;
    return std::stod(output.substr(at + head.size(), output.find('\n', at) - at - head.size()));
}

} // namespace

// A seeded generation zero holds the frequencies counted over its seed
// haplotypes, not those of the locus file it was built on: locus SB is
// stated 0.5/0.5 but is allele 1 in 30% of the haplotypes. Models of every
// kind, named by index or by label, build their tables from those
// frequencies when the dataset mode loads generation zero (-l 0), as at any
// other generation; so do those of a dataset run that builds generation zero
// itself. (The model line is read before the chromosomes are: what it
// prints then is the locus file's.)
TEST(SeededGenerationZero, ModelsOfEveryKindSeeItsFrequencies) {
    TestSupport::ScratchDir dir("seededzero");
    dir.Write("seed.loc", "Locus Log for s\n2 Loci\nLabel Freq1 Freq2 Recomb Position Description\n"
                          "SA 0.5 0.5 0.01 100 a\nSB 0.5 0.5 0.01 200 b\n");
    std::string seed = "f i p m SA SB\n";
    for (unsigned h = 0; h < 36000; ++h)
        seed += std::to_string(h) + " 1 0 0 " + (h % 2 ? "A" : "G") + (h % 10 < 3 ? " G\n" : " A\n");
    dir.Write("seed.ped", seed);
    const std::string base = "SEED 42\n"
                             "SEED_CHROMOSOME PED 6 seed.ped seed.loc s\n"
                             "GROWTH_RATE LINEAR 36000 0 0\n"
                             "FIRST_DROP_POINT 1\n"
                             "DROP_FREQUENCY 1\n"
                             "DROP_COUNT 1\n"
                             "GENERATE_LD_PLOTS Off\n"
                             "DATASET_COUNT 0\n"
                             "GA_ITERATIONS 1\n";
    dir.Write("seed.cfg", base);
    const TestApp::Result built = RunProgram(dir.Path(), {"seed.cfg"});
    ASSERT_EQ(built.status, 0) << built.output;
    const std::vector<std::string> zero = Lines(TestSupport::ReadFile(dir.File("seed.cfg.0.s.loc")));
    ASSERT_EQ(zero.size(), 5u);
    std::istringstream row(zero[4]);
    std::string label, freq1, freq2;
    row >> label >> freq1 >> freq2;
    ASSERT_EQ(label + " " + freq1 + " " + freq2, "SB 0.300000 0.700000");

    const std::string penetrances = "AA 0.05\nAa 0.1\naa 0.3\n";
    dir.Write("true.txt", "FREQ_THRESHOLD 0.05\nFREQ A 0.3\nFREQ a 0.7\n" + penetrances);
    dir.Write("stated.txt", "FREQ_THRESHOLD 0.05\nFREQ A 0.5\nFREQ a 0.5\n" + penetrances);
    dir.Write("means.txt", "FREQ_THRESHOLD 0.05\nFREQ A 0.3\nFREQ a 0.7\nGRAND_MEAN 10 2\nAA 9 2\nAa 10 2\naa 12 2\n");
    dir.Write("search.prefs", "PENTARGET 0.1\nHERIT 0.02\nGEN 200\nPOPSIZE 40\nDEMES 2\nUPDATE 100\n");
    const std::vector<std::string> loaded = {"model.cfg", "datasets", "-l", "0", "-p", "seed.cfg"};
    const std::vector<std::string> fresh = {"model.cfg", "datasets"};
    const std::string allele1 = "\tFreq(A): 0.3\n";
    struct Case {
        std::string model;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> printed;
        const char* riskHomozygote;   // a logistic model's cell of the highest penetrance
    };
    const Case cases[] = {
        {"PENTABLE INDEX true.txt 1 2", loaded, 0, {allele1}, nullptr},
        {"PENTABLE LABEL true.txt SB", loaded, 0, {allele1}, nullptr},
        // A table stating the locus file's frequencies does not fit the pool.
        {"PENTABLE INDEX stated.txt 1 2", loaded, 1, {"\t  Freq(A)     0.3000    0.5000\n"}, nullptr},
        {"CONTINUOUS INDEX means.txt 1 1 2", loaded, 0, {allele1}, nullptr},
        {"CONTINUOUS LABEL means.txt 1 SB", loaded, 0, {allele1}, nullptr},
        {"OSTREL INDEX NO_INTERACTIONS 0.1 1 1 2 MAJ 1.0 0.5", loaded, 0,
         {"\t\tAdd Locus: 1:2\t0.5\t0.7\n", allele1}, "aa"},
        {"OSTREL LABEL NO_INTERACTIONS 0.1 1 SB MAJ 1.0 0.5", loaded, 0,
         {"\t\tAdd Locus: 1:2\t0.5\t0.7\n", allele1}, "aa"},
        {"OSTREL INDEX NO_INTERACTIONS 0.1 1 1 2 MIN 1.0 0.5", loaded, 0,
         {"\t\tAdd Locus: 1:2\t0.5\t0.3\n", allele1}, "AA"},
        {"TALVIK INDEX search.prefs 1 2", loaded, 0, {"\t    0   0.300000   0.700000 : ", allele1}, nullptr},
        {"TALVIK LABEL search.prefs SB", loaded, 0, {"\t    0   0.300000   0.700000 : ", allele1}, nullptr},
        // Generation zero built by the dataset run: the definition is read
        // before it exists, the table made from its frequencies.
        {"OSTREL LABEL NO_INTERACTIONS 0.1 1 SB MAJ 1.0 0.5", fresh, 0, {"\t\tAdd Locus: 1:2\t0.5\t0.7\n", allele1},
         "aa"},
        {"OSTREL INDEX NO_INTERACTIONS 0.1 1 1 2 MIN 1.0 0.5", fresh, 0, {"\t\tAdd Locus: 1:2\t0.5\t0.3\n", allele1},
         "AA"},
        {"PENTABLE LABEL true.txt SB", fresh, 0, {allele1}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model + (c.arguments == fresh ? " (generation zero built)" : " (-l 0)"));
        dir.Write("model.cfg", base + "DEFINE_MODEL " + c.model + "\n");
        const TestApp::Result run = RunProgram(dir.Path(), c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& text : c.printed)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        if (c.riskHomozygote) {
            const std::string other = c.riskHomozygote == std::string("aa") ? "AA" : "aa";
            EXPECT_GT(PrintedPenetrance(run.output, c.riskHomozygote), PrintedPenetrance(run.output, other))
                << run.output;
        }
    }
}
