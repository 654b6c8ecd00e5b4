// Drops cut short when the pools reach TARGET_POP_SIZE, and which runs keep
// or restart the run log: the log names only generations whose files were
// saved under that number, every generation it names loads with -l, and the
// run says where and why it stopped.

#include "model_table.h"
#include "run_program.h"
#include "support/AccessAcl.h"
#include "support/FileFlags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using TestApp::RunProgram;

namespace {

// Two small chromosomes; the drops and the growth as given.
std::string TargetRun(const std::string& growth, unsigned target, unsigned first, unsigned freq, unsigned count) {
    return "SEED 42\n"
           "DEFAULT_BLOCK 10 11 0.001 0.002 0.0005 0.001\n"
           "ADD_CHROMOSOME 1 chrA\n"
           "ADD_CHROMOSOME 1 chrB\n"
           "GROWTH_RATE " + growth + "\n"
           "TARGET_POP_SIZE " + std::to_string(target) + "\n"
           "FIRST_DROP_POINT " + std::to_string(first) + "\n"
           "DROP_FREQUENCY " + std::to_string(freq) + "\n"
           "DROP_COUNT " + std::to_string(count) + "\n"
           "GENERATE_LD_PLOTS Off\n";
}

// A run that drops generations 1 and 2 and can draw datasets: 35,000
// chromosomes in generation zero are enough to draw from.
const char* const kDatasetsRun = "SEED 42\n"
                                 "DEFAULT_BLOCK 10 11 0.001 0.002 0.0005 0.001\n"
                                 "ADD_CHROMOSOME 1 chrA\n"
                                 "ALLELE_FREQUENCY 1 5 0.7 0.3\n"
                                 "GROWTH_RATE LINEAR 35000 0 1\n"
                                 "FIRST_DROP_POINT 1\n"
                                 "DROP_FREQUENCY 1\n"
                                 "DROP_COUNT 2\n"
                                 "GENERATE_LD_PLOTS Off\n"
                                 "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n"
                                 "DATASET_COUNT 1\n"
                                 "DATASET CC cc 30 20 0 0 0\n";

// The generation of every record of the run log, in file order.
std::vector<unsigned> LoggedGenerations(const std::string& log) {
    std::vector<unsigned> runs;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        unsigned start = 0, run = 0;
        words >> start >> run;
        EXPECT_FALSE(words.fail()) << line;
        runs.push_back(run);
    }
    return runs;
}

// The generations of which the chromosome's archive and locus file were
// saved.
std::set<unsigned> SavedGenerations(const TestSupport::ScratchDir& scratch, const std::string& project,
                                    const std::string& chromosome) {
    std::set<unsigned> saved;
    const std::string head = project + ".";
    const std::string tail = "." + chromosome + ".phased";
    for (const std::string& name : scratch.Names()) {
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string number = name.substr(head.size(), name.size() - head.size() - tail.size());
        if (number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const unsigned generation = static_cast<unsigned>(std::stoul(number));
        EXPECT_FALSE(TestSupport::ReadFile(scratch.File(project + "." + number + "." + chromosome + ".loc")).empty())
            << name;
        saved.insert(generation);
    }
    return saved;
}

std::string Shown(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned v : values)
        text += std::to_string(v) + " ";
    return text;
}

} // namespace

// The pools reach TARGET_POP_SIZE before the drop being advanced to: that
// drop saves the generation reached and the log records it under its own
// number, no later drop is made (no files of a planned generation, no
// record), the run says where it stopped and counts the drops made, and
// every generation the log names loads.
TEST(DropsAtTarget, StopSavesTheGenerationReachedAndMakesNoLaterDrop) {
    struct Case {
        const char* what;
        std::string growth;
        unsigned target, first, freq, count;
        std::vector<unsigned> saved;   // the drops' generations, in order
        std::string stop;
    };
    const Case cases[] = {
        {"reached before the first drop", "EXPONENTIAL 1000 0 0.2", 1500, 5, 2, 3, {3},
         "Advancing stopped: the pools reached TARGET_POP_SIZE (1500 chromosomes) at generation 3 and grow no "
         "further; generation 3 was saved in place of generation 5, and the drops at generations 7 and 9 were not "
         "made.\n"},
        {"reached before the first of drops at one generation", "EXPONENTIAL 1000 0 0.2", 1500, 5, 0, 3, {3},
         "Advancing stopped: the pools reached TARGET_POP_SIZE (1500 chromosomes) at generation 3 and grow no "
         "further; generation 3 was saved in place of generation 5, and the 2 drops at generation 5 were not "
         "made.\n"},
        {"reached between two later drops", "EXPONENTIAL 1000 0 0.05", 3000, 10, 10, 4, {10, 20, 23},
         "Advancing stopped: the pools reached TARGET_POP_SIZE (3000 chromosomes) at generation 23 and grow no "
         "further; generation 23 was saved in place of generation 30, and the drop at generation 40 was not "
         "made.\n"},
        {"reached before the last drop", "EXPONENTIAL 1000 0 0.05", 3000, 10, 10, 3, {10, 20, 23},
         "Advancing stopped: the pools reached TARGET_POP_SIZE (3000 chromosomes) at generation 23 and grow no "
         "further; generation 23 was saved in place of generation 30.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::ScratchDir scratch("dropsattarget");
        scratch.Write("sim.cfg", TargetRun(c.growth, c.target, c.first, c.freq, c.count));
        const TestApp::Result run = RunProgram(scratch.Path(), {"sim.cfg"});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::size_t running =
            run.output.find("Running from generation 0 to generation " + std::to_string(c.first) + "\n");
        const std::size_t stop = run.output.find(c.stop);
        ASSERT_NE(running, std::string::npos) << run.output;
        ASSERT_NE(stop, std::string::npos) << run.output;
        EXPECT_LT(running, stop);
        EXPECT_EQ(run.output.find("Advancing stopped", stop + 1), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\tNumber of generational drops performed: " + std::to_string(c.saved.size()) +
                                  "\n\tCurrent Generation:                     " +
                                  std::to_string(c.saved.back()) + "\n"),
                  std::string::npos)
            << run.output;

        // Generation zero and the drops' generations: nothing else.
        std::set<unsigned> files(c.saved.begin(), c.saved.end());
        files.insert(0);
        EXPECT_EQ(SavedGenerations(scratch, "sim.cfg", "chrA"), files);
        EXPECT_EQ(SavedGenerations(scratch, "sim.cfg", "chrB"), files);
        const std::string log = TestSupport::ReadFile(scratch.File("sim.cfg.log"));
        EXPECT_EQ(Shown(LoggedGenerations(log)), Shown(c.saved)) << log;

        for (unsigned generation : c.saved) {
            const std::string g = std::to_string(generation);
            SCOPED_TRACE("-l " + g);
            const TestApp::Result loaded = RunProgram(scratch.Path(), {"sim.cfg", "-l", g});
            EXPECT_EQ(loaded.status, 0) << loaded.output;
            EXPECT_NE(loaded.output.find("Current Generation: " + g + "\n"), std::string::npos) << loaded.output;
            EXPECT_NE(loaded.output.find("\nDone!\n"), std::string::npos) << loaded.output;
        }
    }
}

// A resumed run whose pools already hold TARGET_POP_SIZE makes no drop: it
// advances nothing, writes no file and no record, and says why, naming each
// drop's generation once (DROP_FREQUENCY 0 puts them all at one) and none
// past the last generation there can be.
TEST(DropsAtTarget, ResumedRunAtTheTargetMakesNoDrop) {
    TestSupport::ScratchDir scratch("resumedattarget");
    scratch.Write("sim.cfg", TargetRun("EXPONENTIAL 1000 0 0.2", 1500, 5, 2, 3));
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    const std::string log = TestSupport::ReadFile(scratch.File("sim.cfg.log"));
    const std::string archive = TestSupport::ReadFile(scratch.File("sim.cfg.3.chrA.phased"));
    const std::vector<std::string> before = scratch.Names();

    const std::string past = " that DROP_COUNT asks for past generation 4294967295, the last there can be";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "the drops at generations 5, 7 and 9 were not made"},
        {{"-d", "5", "2", "1"}, "the drop at generation 5 was not made"},
        {{"-d", "5", "0", "3"}, "the 3 drops at generation 5 were not made"},
        {{"-d", "5", "1000000000", "2147483647"},
         "the drops at generations 5, 1000000005, 2000000005, 3000000005 and 4000000005 were not made, nor the "
         "2147483642 drops" + past},
        {{"-d", "5", "10", "2147483647"},
         "the drops at generations 5, 15, ..., 4294967295 were not made, nor the 1717986917 drops" + past},
        {{"-d", "4294967295", "2", "2"}, "the drop at generation 4294967295 was not made, nor the drop" + past},
    };
    for (const auto& [drops, notMade] : cases) {
        std::vector<std::string> arguments = {"sim.cfg", "-l", "3"};
        arguments.insert(arguments.end(), drops.begin(), drops.end());
        std::string shown;
        for (const std::string& a : arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const TestApp::Result resumed = RunProgram(scratch.Path(), arguments);
        EXPECT_EQ(resumed.status, 0) << resumed.output;
        EXPECT_NE(resumed.output.find("Advancing stopped at generation 3: the pools already hold at least "
                                      "TARGET_POP_SIZE (1500 chromosomes) and grow no further; " + notMade + ".\n"),
                  std::string::npos)
            << resumed.output;
        EXPECT_EQ(resumed.output.find("Running from generation"), std::string::npos) << resumed.output;
        EXPECT_EQ(resumed.output.find(" advanced "), std::string::npos) << resumed.output;
        EXPECT_NE(resumed.output.find("\tNumber of generational drops performed: 0\n"), std::string::npos);
        EXPECT_EQ(TestSupport::ReadFile(scratch.File("sim.cfg.log")), log);
        EXPECT_EQ(TestSupport::ReadFile(scratch.File("sim.cfg.3.chrA.phased")), archive);
        EXPECT_EQ(scratch.Names(), before);
    }
}

// A seeded pool of more haplotypes than TARGET_POP_SIZE grows no further
// while the other pool would: the pools would part at different
// generations, so no drop is made and the run ends with status 1, naming
// the pool at the target.
TEST(DropsAtTarget, PoolsThatWouldPartAtDifferentGenerationsMakeNoDrop) {
    TestSupport::ScratchDir scratch("partedpools");
    scratch.Write("s.loc", "Locus Log for s\n2 Loci\nLabel Freq1 Freq2 Recomb Position Description\n"
                           "rsA 0.5 0.5 0.01 1000 a\nrsB 0.5 0.5 0.01 2000 b\n");
    std::string seed = "f i p m rsA rsB\n";
    for (unsigned h = 0; h < 100; ++h)
        seed += std::to_string(h) + " 1 0 0 " + (h % 2 ? "G" : "A") + " " + (h % 3 ? "G" : "A") + "\n";
    scratch.Write("s.ped", seed);
    scratch.Write("sim.cfg", "SEED 42\n"
                             "DEFAULT_BLOCK 10 11 0.001 0.002 0.0005 0.001\n"
                             "ADD_CHROMOSOME 1 chrA\n"
                             "SEED_CHROMOSOME PED 6 s.ped s.loc seeded\n"
                             "MIN_POOL_SIZE 10\n"
                             "GROWTH_RATE LINEAR 50 0 10\n"
                             "TARGET_POP_SIZE 80\n"
                             "FIRST_DROP_POINT 5\n"
                             "DROP_FREQUENCY 2\n"
                             "DROP_COUNT 3\n"
                             "GENERATE_LD_PLOTS Off\n");
    const TestApp::Result run = RunProgram(scratch.Path(), {"sim.cfg"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Advancing stopped at generation 0: TARGET_POP_SIZE (80 chromosomes) is reached by "
                              "seeded (100 chromosomes) but not by the other pools, which would grow on: the pools "
                              "would part at different generations, so no drop can be made; the drops at "
                              "generations 5, 7 and 9 were not made.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\tNumber of generational drops performed: 0\n"), std::string::npos);
    EXPECT_EQ(SavedGenerations(scratch, "sim.cfg", "chrA"), std::set<unsigned>{0});
    EXPECT_EQ(SavedGenerations(scratch, "sim.cfg", "seeded"), std::set<unsigned>{0});
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("sim.cfg.log")), "");
}

// Runs that make no generation zero keep the project's run log: `ld -l 0`,
// `datasets -l 0` and `-l 0` in the default mode (which loads generation 0
// and adds the records of its own drops). A run that builds generation zero
// starts the log afresh.
TEST(RunLog, OnlyARunThatBuildsGenerationZeroStartsTheLogAfresh) {
    TestSupport::ScratchDir scratch("runlogkept");
    scratch.Write("model.tmod", kModel);
    scratch.Write("sim.cfg", kDatasetsRun);
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    const std::string first = TestSupport::ReadFile(scratch.File("sim.cfg.log"));
    ASSERT_EQ(Shown(LoggedGenerations(first)), "1 2 ") << first;

    struct Case {
        std::vector<std::string> arguments;
        std::string added;   // generations of the records the run adds
    };
    const Case cases[] = {
        {{"sim.cfg", "ld", "-l", "0"}, ""},
        {{"sim.cfg", "datasets", "-l", "0"}, ""},
        {{"sim.cfg", "-l", "0"}, "1 2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const std::string before = TestSupport::ReadFile(scratch.File("sim.cfg.log"));
        const TestApp::Result run = RunProgram(scratch.Path(), c.arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string after = TestSupport::ReadFile(scratch.File("sim.cfg.log"));
        ASSERT_EQ(after.substr(0, before.size()), before) << after;
        EXPECT_EQ(Shown(LoggedGenerations(after.substr(before.size()))), c.added) << after;
    }
    EXPECT_EQ(Shown(LoggedGenerations(TestSupport::ReadFile(scratch.File("sim.cfg.log")))), "1 2 1 2 ");

    // Building generation zero again drops the earlier records.
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    EXPECT_EQ(Shown(LoggedGenerations(TestSupport::ReadFile(scratch.File("sim.cfg.log")))), "1 2 ");
}

// A log whose last line lost its line feed (an editor that writes none, a
// note cut off by hand): a resumed run's record is a line of its own, and
// the record before it stays whole through a later rewrite.
TEST(RunLog, ARecordAfterALastLineWithoutItsEndIsALineOfItsOwn) {
    TestSupport::ScratchDir scratch("runlogend");
    scratch.Write("p.cfg", TargetRun("LINEAR 1000 0 1", 0, 2, 1, 1));
    ASSERT_EQ(RunProgram(scratch.Path(), {"p.cfg"}).status, 0);
    std::string first = TestSupport::ReadFile(scratch.File("p.cfg.log"));
    ASSERT_EQ(Shown(LoggedGenerations(first)), "2 ") << first;
    first.pop_back();
    scratch.Write("p.cfg.log", first);

    const TestApp::Result resumed = RunProgram(scratch.Path(), {"p.cfg", "-l", "2", "-d", "4", "2", "1"});
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    const std::string log = TestSupport::ReadFile(scratch.File("p.cfg.log"));
    EXPECT_EQ(log.substr(0, first.size() + 1), first + "\n") << log;
    EXPECT_EQ(Shown(LoggedGenerations(log)), "2 4 ") << log;
    // Generation 4 is known to the log: ld mode loads it.
    EXPECT_EQ(RunProgram(scratch.Path(), {"p.cfg", "ld", "-l", "4"}).status, 0);

    ASSERT_EQ(RunProgram(scratch.Path(), {"p.cfg", "-p", "other"}).status, 0);
    const std::string rewritten = TestSupport::ReadFile(scratch.File("p.cfg.log"));
    EXPECT_EQ(rewritten.substr(0, log.size()), log) << rewritten;
    EXPECT_EQ(Shown(LoggedGenerations(rewritten)), "2 4 2 ") << rewritten;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> Contents(const TestSupport::ScratchDir& scratch) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : scratch.Names())
        contents[name] = TestSupport::ReadFile(scratch.File(name));
    return contents;
}

// A line typed into the log that is no record is refused by every run
// before it writes anything (growth chart and style sheet included), naming
// the log and the line; the log is left as it was.
TEST(RunLog, AStrayLineIsRefusedAtTheStartInEveryMode) {
    TestSupport::ScratchDir scratch("runlogstray");
    scratch.Write("model.tmod", kModel);
    scratch.Write("sim.cfg", kDatasetsRun);
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    const std::string note = "generation 4 looks best: use it for the paper";
    scratch.Write("sim.cfg.log", TestSupport::ReadFile(scratch.File("sim.cfg.log")) + note + "\n");
    const std::vector<std::vector<std::string>> runs = {
        {"sim.cfg", "-p", "other"},
        {"sim.cfg", "-l", "1"},
        {"sim.cfg", "datasets", "-p", "other"},
        {"sim.cfg", "ld", "-l", "1"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        const std::map<std::string, std::string> before = Contents(scratch);
        const TestApp::Result run = RunProgram(scratch.Path(), arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("The file, sim.cfg.log, is incompatible with the current application. Please "
                                  "verify that you have selected the correct file. Its line 3 is not a record of a "
                                  "run (\"" + note + "\"). The run is refused before writing anything, and the log "
                                  "is left as it was."),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Intializing"), std::string::npos) << run.output;
        EXPECT_TRUE(Contents(scratch) == before);
    }
}

// The same project named three ways (the configuration's name, "./" before
// it, its absolute path through -p) writes the same files and the same log:
// each run that builds generation zero leaves only its own records, those
// of the runs before it under the other names are gone.
TEST(RunLog, BuildingGenerationZeroDropsTheProjectUnderOtherNames) {
    TestSupport::ScratchDir scratch("runlognames");
    scratch.Write("p.cfg", TargetRun("LINEAR 1000 0 1", 0, 2, 1, 1));
    const std::vector<std::vector<std::string>> runs = {
        {"p.cfg"},
        {"./p.cfg", "-s", "5", "-d", "1", "1", "1"},
        {"p.cfg", "-s", "6", "-p", scratch.File("p.cfg"), "-d", "1", "1", "1"},
    };
    const std::vector<std::string> seeds = {"42 ", "5 ", "6 "};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i][0]);
        const TestApp::Result run = RunProgram(scratch.Path(), runs[i]);
        ASSERT_EQ(run.status, 0) << run.output;
        std::string logged;
        for (const std::string& line : TestSupport::Lines(TestSupport::ReadFile(scratch.File("p.cfg.log")))) {
            std::istringstream words(line);
            unsigned start = 0, generation = 0, seed = 0;
            words >> start >> generation >> seed;
            logged += std::to_string(seed) + " ";
        }
        EXPECT_EQ(logged, seeds[i]);
    }
}

// Replicates of one configuration run at once, each its own project (-p):
// every run that ends with status 0 leaves every one of its lines in the
// configuration's shared log, whatever the others rewrite or append.
TEST(RunLog, ReplicatesRunAtOnceKeepEveryLine) {
    TestSupport::ScratchDir scratch("runlogreplicates");
    scratch.Write("p.cfg", TargetRun("LINEAR 2000 0 0", 0, 2, 2, 10));
    const unsigned replicates = 4;
    std::string command = "cd " + TestApp::Quote(scratch.Path()) + " && { ";
    for (unsigned r = 1; r <= replicates; ++r) {
        const std::string n = std::to_string(r);
        command += "( " + TestApp::Quote(RADODORUR_PATH) + " p.cfg -p rep" + n + " > out" + n +
                   " 2>&1; echo $? > status" + n + " ) & ";
    }
    command += "wait; }";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::map<std::string, std::vector<unsigned>> logged;
    for (const std::string& line : TestSupport::Lines(TestSupport::ReadFile(scratch.File("p.cfg.log")))) {
        const std::string::size_type quote = line.find('"');
        ASSERT_NE(quote, std::string::npos) << line;
        const std::string project = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        logged[project].push_back(LoggedGenerations(line + "\n").at(0));
    }
    for (unsigned r = 1; r <= replicates; ++r) {
        const std::string n = std::to_string(r);
        SCOPED_TRACE("rep" + n);
        EXPECT_EQ(TestSupport::ReadFile(scratch.File("status" + n)), "0\n") << TestSupport::ReadFile(scratch.File("out" + n));
        EXPECT_EQ(logged["rep" + n], (std::vector<unsigned>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    }
    EXPECT_EQ(logged.size(), replicates);
}

// The run log stays where and as the user put it: a log that is a symbolic
// link stays one, with the records in the file it leads to and its
// permission bits kept, through a fresh start of another project and a
// resumed run.
TEST(RunLog, ALinkedLogStaysALinkWithItsMode) {
    TestSupport::ScratchDir scratch("runloglinked");
    scratch.Write("p.cfg", TargetRun("LINEAR 1000 0 1", 0, 1, 1, 1));
    ASSERT_EQ(mkdir(scratch.File("elsewhere").c_str(), 0755), 0);
    const std::string real = scratch.Write("elsewhere/real.log", "");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("elsewhere/real.log", scratch.File("p.cfg.log").c_str()), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"p.cfg", "-p", "a"}, {"p.cfg", "-p", "b"}, {"p.cfg", "-p", "a", "-l", "1", "-d", "2", "1", "1"}};
    for (const std::vector<std::string>& arguments : runs) {
        const TestApp::Result run = RunProgram(scratch.Path(), arguments);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    struct stat link {}, file {};
    ASSERT_EQ(lstat(scratch.File("p.cfg.log").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(stat(real.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    std::string projects;
    for (const std::string& line : TestSupport::Lines(TestSupport::ReadFile(real)))
        projects += line.substr(line.find('"'), 3) + std::to_string(LoggedGenerations(line + "\n").at(0)) + " ";
    EXPECT_EQ(projects, "\"a\"1 \"b\"1 \"a\"2 ");
}

// A log shared with one more user through an access ACL keeps it through a
// fresh start of another project: the owning group may still only read it,
// and the user it names may still append.
TEST(RunLog, ALogSharedThroughAnAclKeepsIt) {
    TestSupport::ScratchDir scratch("runlogacl");
    scratch.Write("p.cfg", TargetRun("LINEAR 1000 0 1", 0, 1, 1, 1));
    const std::string log = scratch.Write("p.cfg.log", "0 1 42 1 1 0 1000 \"b\" 0 0 \n");
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);
    const std::string acl = TestSupport::AccessAcl(6, 4, 6, 4, true);
    if (!TestSupport::SetAcl(log, acl))
        GTEST_SKIP() << "no access ACLs here";
    const TestApp::Result run = RunProgram(scratch.Path(), {"p.cfg", "-p", "a"});
    ASSERT_EQ(run.status, 0) << run.output;
    struct stat after {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0664u);   // the mask, as before
    EXPECT_EQ(TestSupport::AclOf(log), acl);
    EXPECT_EQ(Shown(LoggedGenerations(TestSupport::ReadFile(log))), "1 1 ");
}

// A log the run cannot use is refused before anything is written, naming
// the log and why, with status 1; the log is left as it was. Another user's
// link in a folder others may write is not followed: nothing is made where
// it leads.
TEST(RunLog, ALogTheRunCannotUseIsRefusedAtTheStart) {
    // Users as the message names them.
    const auto who = [](uid_t uid) {
        const passwd* entry = getpwuid(uid);
        return entry ? std::string(entry->pw_name) : "uid " + std::to_string(uid);
    };
    const std::string stranger = who(65534);
    const std::string user = who(geteuid());
    struct Case {
        const char* setup;
        std::string why;   // <folder> stands for the configuration's folder
    } cases[] = {
        {"folder", "is a folder, not a file of records."},
        {"fifo", "is a FIFO, not a file of records."},
        {"append-only", "is append-only (chattr +a), so it cannot be replaced, which a run that starts the project "
                        "afresh must do."},
        {"immutable", "is immutable (chattr +i), so it cannot be replaced or appended to."},
        {"another user's link", "is a symbolic link owned by " + stranger + " in a folder others may write, <folder>, "
                                "and it belongs neither to this run's user (" + user + ") nor to the folder's owner (" +
                                user + "), so it is not followed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        TestSupport::ScratchDir scratch("runlogrefused");
        TestSupport::ScratchDir elsewhere("runlogelsewhere");
        scratch.Write("p.cfg", TargetRun("LINEAR 1000 0 1", 0, 1, 1, 1));
        const std::string log = scratch.File("p.cfg.log");
        const std::string setup = c.setup;
        std::string why = c.why;
        if (setup == "folder") {
            ASSERT_EQ(mkdir(log.c_str(), 0755), 0);
        }
        if (setup == "fifo") {
            ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
        }
        if (setup == "another user's link") {
            if (geteuid() != 0)
                continue;   // needs root to give the link to another user
            ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
            ASSERT_EQ(symlink(elsewhere.File("p.cfg.log").c_str(), log.c_str()), 0);
            ASSERT_EQ(lchown(log.c_str(), 65534, 65534), 0);
            why.replace(why.find("<folder>"), 8, std::filesystem::canonical(scratch.Path()).string());
        }
        std::unique_ptr<TestSupport::FlaggedFile> flagged;
        if (setup == "append-only" || setup == "immutable") {
            scratch.Write("p.cfg.log", "0 1 42 1 1 0 1000 \"p.cfg\" 0 0 \n");
            if (setup == "append-only")
                flagged.reset(new TestSupport::AppendOnlyFile(log));
            else
                flagged.reset(new TestSupport::ImmutableFile(log));
            if (!flagged->Set())
                continue;   // needs root and a file system that keeps the flag
        }
        const std::vector<std::string> before = scratch.Names();
        const TestApp::Result run = RunProgram(scratch.Path(), {"p.cfg"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("The run log, p.cfg.log, " + why +
                                  " The run is refused before writing anything, and the log is left as it was."),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(scratch.Names(), before);
        EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{});
        if (flagged) {
            EXPECT_EQ(TestSupport::ReadFile(log), "0 1 42 1 1 0 1000 \"p.cfg\" 0 0 \n");
        }
    }
}
