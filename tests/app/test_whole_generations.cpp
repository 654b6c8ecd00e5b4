// A saved generation loads only whole and from one run: the files of an
// interrupted drop, of another run, of an earlier layout or of another
// project writing the same names are refused in every mode that loads them,
// with status 1 and a message naming the file or the chromosome, before any
// work; running the drop again makes the generation load again.

#include "model_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using TestApp::RunProgram;

namespace {

// Two chromosomes of 1,000 loci and 100 chromosomes: the locus files are
// much longer than the archives. Saved at generations 0, 1 and 2.
std::string Configuration(const std::string& chromosomes, const std::string& more = "") {
    return "SEED 7\n"
           "DEFAULT_BLOCK 1000 1001 0.001 0.002 0.0005 0.001\n" +
           chromosomes +
           "GROWTH_RATE LINEAR 100 0 0\n"
           "FIRST_DROP_POINT 1\n"
           "DROP_FREQUENCY 1\n"
           "DROP_COUNT 2\n"
           "GENERATE_LD_PLOTS Off\n"
           "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n" +
           more;
}

const char* const kTwo = "ADD_CHROMOSOME 1 c1\nADD_CHROMOSOME 1 c2\n";

std::string Command(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// The three modes that load generation `generation` of `project` (its
// configuration file).
std::vector<std::vector<std::string>> Modes(const std::string& project, unsigned generation,
                                            const std::vector<std::string>& extra = {}) {
    const std::string g = std::to_string(generation);
    std::vector<std::vector<std::string>> modes = {
        {project, "-l", g, "-d", std::to_string(generation + 1), "1", "1"},
        {project, "ld", "-l", g},
        {project, "datasets", "-l", g},
    };
    for (std::vector<std::string>& mode : modes)
        mode.insert(mode.end(), extra.begin(), extra.end());
    return modes;
}

class WholeGenerations : public testing::Test {
protected:
    void SetUp() override { dir.Write("model.tmod", kModel); }

    void Run(const std::vector<std::string>& arguments) {
        SCOPED_TRACE(Command(arguments));
        const TestApp::Result run = RunProgram(dir.Path(), arguments);
        ASSERT_EQ(run.status, 0) << run.output;
    }

    // Every command is refused: status 1, the message, nothing advanced and
    // no file of a generation, dataset or report added.
    void ExpectRefused(const std::vector<std::vector<std::string>>& commands, const std::string& message) {
        for (const std::vector<std::string>& arguments : commands) {
            SCOPED_TRACE(Command(arguments));
            const std::vector<std::string> before = dir.Names();
            const TestApp::Result run = RunProgram(dir.Path(), arguments);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("Chromosome Pools initialized"), std::string::npos) << run.output;
            for (const std::string& name : dir.Names()) {
                const bool early = name.find(".growth.") != std::string::npos ||
                                   (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0);
                EXPECT_TRUE(early || std::find(before.begin(), before.end(), name) != before.end()) << name;
            }
        }
    }

    std::string Read(const std::string& name) const { return TestSupport::ReadFile(dir.File(name)); }
    void Copy(const std::string& from, const std::string& to) const { dir.Write(to, Read(from)); }

    TestSupport::ScratchDir dir{"wholegenerations"};
};

} // namespace

// A drop that stops before it has replaced any file of its generation (here
// at the file-size limit, inside c1's new archive) leaves the generation
// saved before whole, record and all: it loads in every mode. The message
// says what was kept, not that it loads: a file changed at its length is
// found only by its checksum as the generation loads, and a record that
// lists fewer chromosomes than the configuration is refused by its load.
// One that stops between a chromosome's two files (after c1's new archive,
// before its locus file) leaves no record of its generation: the mix of the
// two runs is refused until the drop is run again.
TEST_F(WholeGenerations, AnInterruptedDropIsRefusedOnlyOnceItHasReplacedAFile) {
    dir.Write("p.cfg", Configuration(kTwo));
    Run({"p.cfg"});
    const std::vector<std::string> generationOne = {"p.cfg.1.saved", "p.cfg.1.c1.phased", "p.cfg.1.c1.loc",
                                                    "p.cfg.1.c2.phased", "p.cfg.1.c2.loc"};
    std::vector<std::string> saved;
    for (const std::string& name : generationOne)
        saved.push_back(Read(name));
    const std::string& oldArchive = saved[1];
    ASSERT_LT(oldArchive.size() + 1000, saved[2].size());
    // Generation 1 again from generation 0, with another seed.
    const std::vector<std::string> redo = {"p.cfg", "-l", "0", "-s", "9", "-d", "1", "1", "1"};
    // The message names the file, the system's reason and what became of
    // generation 1.
    const auto interrupt = [&](rlim_t limit, const std::string& file, const std::string& outcome) {
        TestApp::Started limited(dir.Path(), redo, limit);
        const TestApp::Result run = limited.Wait();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("FileIOError: " + file), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("The file, " + file + ", couldn't be written to: the file-size limit was reached (" +
                                  std::strerror(EFBIG) + "). " + outcome),
                  std::string::npos)
            << run.output;
        for (const std::string& name : dir.Names())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    };

    const std::string kept = "No file of generation 1 was replaced: generation 1 as saved before is kept, with its "
                             "record p.cfg.1.saved and every file it lists at the length the record gives";
    interrupt(static_cast<rlim_t>(oldArchive.size() / 2), "p.cfg.1.c1.phased",
              kept + "; its checksums are checked when it is loaded.");
    for (std::size_t i = 0; i < generationOne.size(); ++i)
        EXPECT_EQ(Read(generationOne[i]), saved[i]) << generationOne[i];
    for (const std::vector<std::string>& mode : Modes("p.cfg", 1)) {
        // The pools are too small for datasets: that mode ends after the load.
        SCOPED_TRACE(Command(mode));
        const TestApp::Result run = RunProgram(dir.Path(), mode);
        EXPECT_NE(run.output.find("Chromosome Pools initialized"), std::string::npos) << run.output;
        EXPECT_TRUE(run.status == 0 || run.output.find("Pool size is too small") != std::string::npos) << run.output;
    }

    // c2's archive changed at its length: the drop's message is the same,
    // and the load refuses that archive on its checksum.
    std::string changed = saved[3];
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
    dir.Write("p.cfg.1.c2.phased", changed);
    interrupt(static_cast<rlim_t>(oldArchive.size() / 2), "p.cfg.1.c1.phased",
              kept + "; its checksums are checked when it is loaded.");
    EXPECT_EQ(Read("p.cfg.1.c2.phased"), changed);
    ExpectRefused(Modes("p.cfg", 1),
                  "Pool archive, p.cfg.1.c2.phased, cannot be read: it is not the file saved with generation 1 (its "
                  "checksum differs from the one saved, in p.cfg.1.saved).");
    dir.Write("p.cfg.1.c2.phased", saved[3]);

    interrupt(static_cast<rlim_t>(oldArchive.size() + 500), "p.cfg.1.c1.loc",
              "Files of generation 1 were being replaced and its record, p.cfg.1.saved, was removed: generation 1 "
              "does not load until it is saved again (a file replaced cannot be put back). Run the drop that makes "
              "generation 1 again to save it whole, then load it.");
    EXPECT_NE(Read("p.cfg.1.c1.phased"), oldArchive);
    EXPECT_EQ(Read("p.cfg.1.c1.loc"), saved[2]);
    ExpectRefused(Modes("p.cfg", 1),
                  "Generation 1 of p.cfg was not saved whole: its drop was interrupted, its files were left by "
                  "another run, or they were saved by an earlier version of Radodorur, which wrote no record. Its "
                  "record, p.cfg.1.saved, which a drop writes once every file of the generation is in place, is "
                  "missing, while p.cfg.1.c1.loc is there: the generation's files may be those of different runs, "
                  "and they are not loaded. Run the drop that makes generation 1 again to save it whole, then load "
                  "it.");
    Run(redo);
    Run({"p.cfg", "ld", "-l", "1"});

    // Generation 1 saved again by a configuration of c1 alone: its record
    // lists c1 only, and this configuration's load refuses it, which the
    // message of a drop that fails before replacing a file says.
    dir.Write("one.cfg", Configuration("ADD_CHROMOSOME 1 c1\n"));
    Run({"one.cfg", "-p", "p.cfg", "-l", "0", "-d", "1", "1", "1"});
    const std::string record = Read("p.cfg.1.saved");
    interrupt(static_cast<rlim_t>(oldArchive.size() / 2), "p.cfg.1.c1.phased",
              kept + ". Its record lists only the chromosome c1, not c2 of this configuration, so this "
                     "configuration does not load generation 1: load it with the chromosomes it was saved with (its "
                     "checksums are checked then).");
    EXPECT_EQ(Read("p.cfg.1.saved"), record);
    ExpectRefused(Modes("p.cfg", 1), "Chromosome c2 is not part of generation 1 of p.cfg as it was saved: its "
                                     "record, p.cfg.1.saved, lists only the chromosome c1");
    Run({"one.cfg", "-p", "p.cfg", "ld", "-l", "1"});
}

// Files that another run or project wrote under the generation's names, and
// chromosomes a later run of another layout did not save, are refused.
TEST_F(WholeGenerations, FilesOfAnotherRunLayoutOrProjectAreRefused) {
    dir.Write("p.cfg", Configuration(kTwo));
    Run({"p.cfg"});

    // Another run's archive of the same layout: generation 2 again from
    // generation 1 with another seed, in a copy of the project.
    {
        TestSupport::ScratchDir other("wholegenerations-other");
        for (const std::string& name : dir.Names())
            other.Write(name, Read(name));
        ASSERT_EQ(RunProgram(other.Path(), {"p.cfg", "-l", "1", "-s", "5", "-d", "2", "1", "1"}).status, 0);
        const std::string foreign = TestSupport::ReadFile(other.File("p.cfg.2.c1.phased"));
        ASSERT_NE(foreign, Read("p.cfg.2.c1.phased"));
        const std::string own = Read("p.cfg.2.c1.phased");
        dir.Write("p.cfg.2.c1.phased", foreign);
        ExpectRefused(Modes("p.cfg", 2),
                      "Pool archive, p.cfg.2.c1.phased, cannot be read: it is not the file saved with generation 2 "
                      "(its checksum differs from the one saved, in p.cfg.2.saved). It was written by another run or "
                      "project, copied from elsewhere or changed since");
        dir.Write("p.cfg.2.c1.phased", own);
    }

    // A run of the same project without c2, then c2 back: its files are the
    // first run's.
    dir.Write("one.cfg", Configuration("ADD_CHROMOSOME 1 c1\n"));
    Run({"one.cfg", "-p", "p.cfg"});
    ExpectRefused(Modes("p.cfg", 2),
                  "Chromosome c2 is not part of generation 2 of p.cfg as it was saved: its record, p.cfg.2.saved, "
                  "lists only the chromosome c1; p.cfg.2.c2.loc was written by another run. Load the generation with "
                  "the chromosomes it was saved with.");
    // The same after renaming c2 and back.
    dir.Write("renamed.cfg", Configuration("ADD_CHROMOSOME 1 c1\nADD_CHROMOSOME 1 c2b\n"));
    Run({"p.cfg"});
    Run({"renamed.cfg", "-p", "p.cfg"});
    ExpectRefused(Modes("p.cfg", 1), "Chromosome c2 is not part of generation 1 of p.cfg as it was saved");
    Run({"p.cfg"});
    Run({"p.cfg", "ld", "-l", "2"});

    // Project r with a chromosome labelled 3.c and project r.3 with one
    // labelled c both write r.3.3.c.*: r's generation 3 is refused once r.3
    // wrote them.
    const std::string drops = "FIRST_DROP_POINT 3\nDROP_COUNT 1\n";
    dir.Write("a.cfg", Configuration("ADD_CHROMOSOME 1 3.c\n", drops));
    dir.Write("b.cfg", Configuration("ADD_CHROMOSOME 1 c\n", drops));
    Run({"a.cfg", "-p", "r"});
    Run({"b.cfg", "-p", "r.3", "-s", "8"});
    ExpectRefused(Modes("a.cfg", 3, {"-p", "r"}),
                  "Locus file r.3.3.c.loc cannot be read: it is not the file saved with generation 3 (");
    Run({"b.cfg", "-p", "r.3", "ld", "-l", "3"});
}

// Generation zero: saved without its archives it is refused as such, in a
// clean folder and beside the archives of an earlier run; built on a locus
// file of the user's, it is refused once that file has changed.
TEST_F(WholeGenerations, GenerationZeroWithoutArchivesOrOnAChangedLocusFile) {
    const std::string off = "DUMP_GENERATION_ZERO Off\n";
    const std::string message =
        "Generation 0 of p.cfg was saved without its archives (DUMP_GENERATION_ZERO Off): its record, p.cfg.0.saved, "
        "lists only its locus files, so its haplotypes were not kept";
    dir.Write("p.cfg", Configuration(kTwo, off));
    Run({"p.cfg"});
    ExpectRefused(Modes("p.cfg", 0), message + ". Save generation 0 with DUMP_GENERATION_ZERO On (a run without "
                                               "-l), then load it.");
    dir.Write("p.cfg", Configuration(kTwo));
    Run({"p.cfg"});
    Run({"p.cfg", "ld", "-l", "0"});
    dir.Write("p.cfg", Configuration(kTwo, off + "SEED 8\n"));
    Run({"p.cfg"});
    ExpectRefused(Modes("p.cfg", 0), message + ", and p.cfg.0.c1.phased is another run's.");

    // A locus file of the user's, edited after generation zero was built on
    // it: other labels.
    const std::string loci = "Locus file\n6 loci\nLabel Freq1 Freq2 Recomb Position\n"
                             "rs1 0.5 0.5 0.000001 0\nrs2 0.6 0.4 0.01 1000\nrs3 0.7 0.3 0.01 2000\n"
                             "rs4 0.5 0.5 0.01 3000\nrs5 0.5 0.5 0.01 4000\nrs6 0.5 0.5 0.01 5000\n";
    dir.Write("chr.loc", loci);
    dir.Write("load.cfg", Configuration("LOAD_CHROMOSOME chr.loc chr\n"));
    Run({"load.cfg"});
    dir.Write("chr.loc", loci.substr(0, loci.find("rs2")) + "rsX" + loci.substr(loci.find("rs2") + 3));
    ExpectRefused(Modes("load.cfg", 0),
                  "Locus file chr.loc cannot be read as the loci of chromosome chr at generation 0: it is not the "
                  "file generation 0 was built on (its checksum differs from the one it had then, in "
                  "load.cfg.0.saved). It was changed since, and generation 0's haplotypes follow the loci it held "
                  "then. Put the file back as it was, or build generation 0 again (a run without -l).");
    // Later generations have locus files of their own.
    Run({"load.cfg", "ld", "-l", "1"});
    dir.Write("chr.loc", loci);
    Run({"load.cfg", "ld", "-l", "0"});
}

// The record names the files without their folder: a project copied or
// moved elsewhere loads as before, from any working directory.
TEST_F(WholeGenerations, AProjectMovedElsewhereLoads) {
    dir.Write("p.cfg", Configuration(kTwo));
    Run({"p.cfg"});
    TestSupport::ScratchDir moved("wholegenerations-moved");
    for (const std::string& name : dir.Names())
        moved.Write(name, Read(name));
    const TestApp::Result there = RunProgram(moved.Path(), {"p.cfg", "ld", "-l", "2"});
    EXPECT_EQ(there.status, 0) << there.output;
    const TestApp::Result from = RunProgram(dir.Path(), {moved.File("p.cfg"), "-l", "2", "-d", "3", "1", "1"});
    EXPECT_EQ(from.status, 0) << from.output;
}
