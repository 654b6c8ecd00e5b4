#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using TestApp::RunProgram;

namespace {

const char* kTinyConfig =
    "# two small chromosomes\n"
    "SEED 42\n"
    "ADD_CHROMOSOME 1 chrA\n"
    "DEFAULT_BLOCK 20 30 0.001 0.002 0.0005 0.001\n"
    "ADD_CHROMOSOME 1 chrB\n"
    "MIN_POOL_SIZE 100\n"
    "GROWTH_RATE LINEAR 300 0 20\n"
    "FIRST_DROP_POINT 3\n"
    "DROP_FREQUENCY 2\n"
    "DROP_COUNT 2\n"
    "GENERATE_LD_PLOTS Off\n";

class CommandLine : public testing::Test {
protected:
    void SetUp() override { scratch.Write("sim.cfg", kTinyConfig); }
    TestSupport::ScratchDir scratch{"cmdline"};
};

} // namespace

TEST_F(CommandLine, ArgumentTable) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;   // must appear in the output
        bool runs;             // the run reached its end
    };
    std::vector<Case> cases = {
        {{}, 0, "usage: Radodorur <configuration file> [datasets] [ld] <project name> options\n", false},
        {{"sim.cfg", "-p"}, 1, "-p (project name) must be followed by a string value\n", false},
        {{"sim.cfg", "-l"}, 1, "-l (load generation) must be followed by an integer value\n", false},
        {{"sim.cfg", "-d", "5", "2"}, 1,
         "-d (--drop-points) must be followed by 3 values: first_drop drop_frequency drop_count\n", false},
        {{"sim.cfg", "-x"}, 1, "Unknown argument: -x\n", false},
        {{"sim.cfg", "-s"}, 1, "-s (seed) must be followed by an integer value\n", false},
        {{"sim.cfg", "-i"}, 1, "-i (init) must be followed by ADAMEVE or EDEN\n", false},
        {{"sim.cfg", "datasets"}, 1,
         "There was no model specified. Please set up a disease model in the configuration file\n", false},
        // The complete LD of generation 0, advancing nothing.
        {{"sim.cfg", "ld"}, 0, "\tNumber of generational drops performed: 0\n", true},
        {{"sim.cfg", "-i", "FOO"}, 0, "Running from generation 0 to generation 3\n", true},
        {{"sim.cfg", "-p", "first", "-p", "second", "-d", "2", "1", "1"}, 0,
         "Running from generation 0 to generation 2\n", true},
        {{"missing.cfg"}, 1, "Unhandled exception: \nThe file, missing.cfg, couldn't be found. \n", false},
        // Only a bare command shows the help: these are configuration names.
        {{"-h"}, 1, "Unhandled exception: \nThe file, -h, couldn't be found. \n", false},
        {{"--help"}, 1, "Unhandled exception: \nThe file, --help, couldn't be found. \n", false},
        // A folder is there: it is said to be one.
        {{"conf"}, 1, "Unhandled exception: \nThe file, conf, cannot be read: it is a folder.\n", false},
        {{"include.cfg"}, 1, "Unhandled exception: \nThe file, conf, cannot be read: it is a folder.\n", false},
        {{"load.cfg"}, 1, "Unhandled exception: \nThe file, conf, cannot be read: it is a folder.\n", false},
    };
    ASSERT_EQ(mkdir(scratch.File("conf").c_str(), 0700), 0);
    scratch.Write("include.cfg", "INCLUDE conf\n");
    scratch.Write("load.cfg", "LOAD_CHROMOSOME conf chrL\nGENERATE_LD_PLOTS Off\n");
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        TestApp::Result result = RunProgram(scratch.Path(), c.arguments);
        EXPECT_EQ(result.status, c.status) << shown << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << shown << "\n" << result.output;
        EXPECT_EQ(result.output.find("\nDone!\n") != std::string::npos, c.runs) << shown;
        EXPECT_NE(result.output.find("-----------------------------------Corvanta---"), std::string::npos);
    }
    // The later -p won.
    EXPECT_FALSE(TestSupport::ReadFile(scratch.File("second.2.chrA.phased")).empty());
    EXPECT_TRUE(TestSupport::ReadFile(scratch.File("first.2.chrA.phased")).empty());
    // The plain help shows the banner line with the version.
    EXPECT_NE(RunProgram(scratch.Path(), {}).output.find("Corvanta - Forward time simulation for SNP data: 1.0.5 \n"),
              std::string::npos);
}

TEST_F(CommandLine, ConfigurationWithoutKeywordLines) {
    scratch.Write("empty.cfg", "# nothing here\n  indented lines do not count\n1 2 3\n");
    TestApp::Result result = RunProgram(scratch.Path(), {"empty.cfg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("The configuration file empty.cfg holds no configuration (no keyword line).\n"),
              std::string::npos)
        << result.output;
}

TEST_F(CommandLine, RunsThroughDropPointsReproduciblyAndResumes) {
    TestApp::Result first = RunProgram(scratch.Path(), {"sim.cfg"});
    ASSERT_EQ(first.status, 0) << first.output;
    for (const char* name : {"sim.cfg.0.chrA.phased", "sim.cfg.0.chrB.loc", "sim.cfg.3.chrA.phased",
                             "sim.cfg.3.chrB.loc", "sim.cfg.5.chrA.phased", "sim.cfg.5.chrB.phased",
                             "sim.cfg.growth.png", "sim.cfg.growth.html", "sim.cfg.log"})
        EXPECT_FALSE(TestSupport::ReadFile(scratch.File(name)).empty()) << name;
    const std::string archive5 = TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased"));
    const std::string log = TestSupport::ReadFile(scratch.File("sim.cfg.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("0 3 42 "), std::string::npos) << log;
    EXPECT_NE(log.find("0 5 42 "), std::string::npos) << log;

    // Same seed, one worker, one filler: byte-identical archives.
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased")), archive5);

    // Resume at the first drop: load generation 3, continue to 5.
    std::remove(scratch.File("sim.cfg.5.chrA.phased").c_str());
    TestApp::Result resumed = RunProgram(scratch.Path(), {"sim.cfg", "-l", "3"});
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("chrA advanced 2 (pop. 400)."), std::string::npos) << resumed.output;
    const std::string archive = TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased"));
    ASSERT_GE(archive.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(archive[4]), 5);   // generation
    EXPECT_EQ(static_cast<unsigned char>(archive[8]) | static_cast<unsigned char>(archive[9]) << 8, 400);
    // The resumed run's log line records the generation it really reached.
    EXPECT_NE(TestSupport::ReadFile(scratch.File("sim.cfg.log")).find("3 5 42 "), std::string::npos);

    // A generation that was never saved cannot be loaded: its first locus
    // file is named, last.
    TestApp::Result missing = RunProgram(scratch.Path(), {"sim.cfg", "-l", "4"});
    EXPECT_EQ(missing.status, 1);
    const std::string reason = "\nLocus file sim.cfg.4.chrA.loc cannot be read: there is no such file.\n";
    ASSERT_GE(missing.output.size(), reason.size()) << missing.output;
    EXPECT_EQ(missing.output.substr(missing.output.size() - reason.size()), reason) << missing.output;
}

// The run log, and without -p every output, is written beside the
// configuration file: a configuration whose folder (its links followed) is
// /dev or /proc, or under them, is refused before anything is read or
// written, naming the path and the INCLUDE line that reads it instead. A
// configuration anywhere else runs, whatever the path that leads to it; a
// link to /dev/stdin in an ordinary folder is read from standard input.
TEST_F(CommandLine, ConfigurationInTheFoldersOfDevicesOrProcessesIsRefused) {
    ASSERT_EQ(mkdir(scratch.File("real").c_str(), 0700), 0);
    scratch.Write("real/sim.cfg", kTinyConfig);
    ASSERT_EQ(symlink(scratch.File("real").c_str(), scratch.File("linked").c_str()), 0);
    ASSERT_EQ(symlink("/dev/stdin", scratch.File("piped.cfg").c_str()), 0);
    scratch.Write("run.cfg", "INCLUDE /dev/stdin\n");
    scratch.Write("part.cfg", kTinyConfig);
    const std::string why = " is refused: the run log, and without -p every output, is written beside the "
                            "configuration file, here in ";
    const std::string where = ", and nothing of a run may be written under /dev or /proc. To read it, put the line "
                              "\"INCLUDE ";
    struct Case {
        std::vector<std::string> arguments;
        std::string refusal;   // empty: the run goes through
        std::string log;       // the run log of an accepted run, in the scratch folder
    };
    const std::vector<Case> cases = {
        {{"/dev/stdin"}, "The configuration file /dev/stdin" + why + "/dev" + where + "/dev/stdin\"", ""},
        {{"/dev/stdin", "-p", "proj"}, "The configuration file /dev/stdin" + why + "/dev" + where + "/dev/stdin\"",
         ""},
        {{"/dev/fd/0", "datasets"}, "The configuration file /dev/fd/0" + why + "/proc/", ""},
        {{"/proc/self/fd/0", "ld"}, "The configuration file /proc/self/fd/0" + why + "/proc/", ""},
        {{"/dev/../dev/./stdin"}, "The configuration file /dev/../dev/./stdin" + why + "/dev" + where + "/dev/stdin\"",
         ""},
        {{"real/sim.cfg", "-d", "1", "1", "1"}, "", "real/sim.cfg.log"},
        {{scratch.File("linked/sim.cfg"), "-d", "1", "1", "1"}, "", "real/sim.cfg.log"},
        {{"./linked/../real/sim.cfg", "-d", "1", "1", "1"}, "", "real/sim.cfg.log"},
        {{"piped.cfg", "-d", "1", "1", "1"}, "", "piped.cfg.log"},
        {{"run.cfg", "-d", "1", "1", "1"}, "", "run.cfg.log"},
    };
    // What a run of a configuration in /dev would have written there.
    const char* const inDev[] = {"/dev/stdin.log", "/dev/stdin.growth.html", "/dev/stdin.growth.png",
                                 "/dev/stdin.0.chrA.phased", "/dev/stdin.0.chrA.loc", "/dev/halvex.css",
                                 "/dev/0.log", "/dev/fd.log"};
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const std::vector<std::string> before = scratch.Names();
        const TestApp::Result run = RunProgram(scratch.Path(), c.arguments, "part.cfg");
        if (!c.refusal.empty()) {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(" in a configuration file of its own and run that file.\n"), std::string::npos)
                << run.output;
            EXPECT_EQ(run.output.find("Intializing"), std::string::npos) << run.output;
            EXPECT_EQ(scratch.Names(), before);
        } else {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("\nDone!\n"), std::string::npos) << run.output;
            EXPECT_FALSE(TestSupport::ReadFile(scratch.File(c.log)).empty()) << c.log;
        }
        for (const char* path : inDev) {
            struct stat info;
            EXPECT_NE(lstat(path, &info), 0) << path << " was written";
        }
    }
}

// Every output is named by the project prefix: -p naming a folder of the
// system's devices or processes (its links followed) is refused before
// anything is read or written, like a configuration file there; an ordinary
// folder, also reached through /dev's parent, is taken.
TEST_F(CommandLine, ProjectPrefixInTheFoldersOfDevicesOrProcessesIsRefused) {
    ASSERT_EQ(mkdir(scratch.File("out").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/shm", scratch.File("shm").c_str()), 0);
    const std::string stem = "corvanta-refused-" + std::to_string(getpid());
    const std::string why = " (-p) is refused: every output of the run is written under it, here in ";
    const std::string rule = ", and nothing of a run may be written under /dev or /proc. Give -p a name in another "
                             "folder.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string refusal;   // empty: the run goes through
    };
    const std::vector<Case> cases = {
        {{"sim.cfg", "-p", "/dev/shm/" + stem}, "The project name /dev/shm/" + stem + why + "/dev/shm" + rule},
        {{"sim.cfg", "datasets", "-p", "/dev/" + stem}, "The project name /dev/" + stem + why + "/dev" + rule},
        {{"sim.cfg", "ld", "--project", "/dev/../dev/shm/" + stem},
         "The project name /dev/../dev/shm/" + stem + why + "/dev/shm" + rule},
        {{"sim.cfg", "-p", "shm/" + stem}, "The project name shm/" + stem + why + "/dev/shm" + rule},
        {{"sim.cfg", "-p", "/proc/self/" + stem}, "The project name /proc/self/" + stem + why + "/proc/"},
        {{"sim.cfg", "-p", "out/run", "-d", "1", "1", "1"}, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const TestApp::Result run = RunProgram(scratch.Path(), c.arguments);
        if (c.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_FALSE(TestSupport::ReadFile(scratch.File("out/run.1.chrA.phased")).empty());
        } else {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("Intializing"), std::string::npos) << run.output;
        }
    }
    for (const std::string& folder : {std::string("/dev/shm"), std::string("/dev")})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(stem), std::string::npos) << entry.path();
}

// A project prefix whose last part is empty, "." or ".." names a folder, and
// every output named by adding to it would be a hidden file: it is refused
// before anything is written, naming -p, the value and what to give instead.
TEST_F(CommandLine, ProjectPrefixNamingAFolderIsRefused) {
    ASSERT_EQ(mkdir(scratch.File("out").c_str(), 0700), 0);
    struct Case {
        std::string prefix;
        std::vector<std::string> arguments;   // the configuration, the mode and -p (or --project) before it
    };
    const std::vector<Case> cases = {
        {"", {"sim.cfg", "-p"}},
        {"out/", {"sim.cfg", "-p"}},
        {".", {"sim.cfg", "datasets", "--project"}},
        {"out/..", {"sim.cfg", "-p"}},
        {"out/.", {"sim.cfg", "ld", "-d", "1", "1", "1", "-p"}},
        {"out//", {"sim.cfg", "-p"}},
    };
    for (const Case& c : cases) {
        const std::string& prefix = c.prefix;
        SCOPED_TRACE("-p '" + prefix + "'");
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(prefix);
        const TestApp::Result run = RunProgram(scratch.Path(), arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("The project name \"" + prefix + "\" (-p) is refused: it names a folder, not "
                                  "files."),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Give -p a name of files, such as out/run.\n"), std::string::npos) << run.output;
        EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"out", "sim.cfg"}));
        EXPECT_TRUE(std::filesystem::is_empty(scratch.File("out")));
    }
}

// A seed file that cannot be opened and a bare INCLUDE line are named for
// what they are, on lines of their own: a folder as a seed file as every
// input file that is a folder, a missing one as a seed file, an INCLUDE
// without a file by the keyword and its correct form. Nothing runs on after
// the progress dots.
TEST_F(CommandLine, UnopenedSeedFilesAndBareIncludeLinesAreNamed) {
    ASSERT_EQ(mkdir(scratch.File("seed.d").c_str(), 0700), 0);
    scratch.Write("s.loc", "Locus Log for s\n2 Loci\nLabel Freq1 Freq2 Recomb Position Description\n"
                           "r1 0.5 0.5 0.01 100 d\nr2 0.5 0.5 0.01 200 d\n");
    const std::string run = "GROWTH_RATE LINEAR 100 0 0\nFIRST_DROP_POINT 1\nDROP_COUNT 1\nGENERATE_LD_PLOTS Off\n";
    const std::string include = "Missing value for INCLUDE. The name of a configuration file to read is needed.\n"
                                "Correct syntax: \n\tINCLUDE filename\n";
    struct Case {
        const char* what;
        std::string configuration;
        std::string message;   // the run's last words
    };
    const Case cases[] = {
        {"a folder as seed file", "SEED_CHROMOSOME PED 6 seed.d s.loc s\n" + run,
         "\nUnhandled exception: \nThe file, seed.d, cannot be read: it is a folder.\n"},
        {"a missing seed file", "SEED_CHROMOSOME PED 6 none.ped s.loc s\n" + run,
         "\nUnable to open seed datafile: none.ped\n"},
        {"a bare INCLUDE", "SEED 1\nINCLUDE\nADD_CHROMOSOME 1 c\n" + run, "\n" + include},
        {"INCLUDE and blanks", "INCLUDE   \t\n" + run, "\n" + include},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.Write("run.cfg", c.configuration);
        const TestApp::Result result = RunProgram(scratch.Path(), {"run.cfg"});
        EXPECT_EQ(result.status, 1) << result.output;
        ASSERT_GE(result.output.size(), c.message.size()) << result.output;
        EXPECT_EQ(result.output.substr(result.output.size() - c.message.size()), c.message) << result.output;
        for (const std::string& line : TestSupport::Lines(result.output)) {
            if (line.compare(0, 12, "Intializing ") == 0) {
                EXPECT_EQ(line.find_first_not_of('.', line.find(')') + 1), std::string::npos) << line;
            }
        }
    }
}
