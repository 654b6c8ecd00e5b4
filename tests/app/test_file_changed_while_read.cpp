// A saved archive shortened while the program reads it, as copying a file
// over it does, ends the run with status 1 and a message naming the file, in
// every mode that loads it: no crash, no temporary file left, nothing
// written. The file is shortened right before the program's first read of
// it by a library preloaded into the program (tests/app/preload), so no
// timing decides where.

#include "model_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using TestApp::RunProgram;

// A library preloaded before a sanitizer's runtime is refused by it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANTA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANTA_SANITIZED 1
#endif
#endif

namespace {

// Two chromosomes of 1,000 loci and 100 chromosomes, saved at generations
// 0, 1 and 2; the model's locus is on c1.
const char* const kConfiguration = "SEED 7\n"
                                   "DEFAULT_BLOCK 1000 1001 0.001 0.002 0.0005 0.001\n"
                                   "ADD_CHROMOSOME 1 c1\n"
                                   "ADD_CHROMOSOME 1 c2\n"
                                   "GROWTH_RATE LINEAR 100 0 0\n"
                                   "FIRST_DROP_POINT 1\n"
                                   "DROP_FREQUENCY 1\n"
                                   "DROP_COUNT 2\n"
                                   "GENERATE_LD_PLOTS Off\n"
                                   "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n";

// Runs the program with `file` shortened at its first read.
TestApp::Result RunShortening(const std::string& dir, const std::string& file,
                              const std::vector<std::string>& arguments) {
    char resolved[PATH_MAX];
    if (!::realpath(file.c_str(), resolved))
        return TestApp::Result{-1, "cannot resolve " + file};
    ::setenv("CORVANTA_SHORTEN_ON_READ", resolved, 1);
    ::setenv("LD_PRELOAD", SHORTEN_ON_READ_PATH, 1);
    const TestApp::Result run = RunProgram(dir, arguments);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("CORVANTA_SHORTEN_ON_READ");
    return run;
}

} // namespace

TEST(FileChangedWhileRead, AnArchiveShortenedWhileItIsLoadedEndsTheRun) {
#ifdef CORVANTA_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime refuses a library preloaded before it";
#endif
    TestSupport::ScratchDir dir("changedwhileread");
    dir.Write("model.tmod", kModel);
    dir.Write("p.cfg", kConfiguration);
    ASSERT_EQ(RunProgram(dir.Path(), {"p.cfg"}).status, 0);
    const std::string archive = "p.cfg.2.c1.phased";
    const std::string bytes = TestSupport::ReadFile(dir.File(archive));
    const std::string message = "Pool archive, " + archive + ", changed while it was read (it was " +
                                std::to_string(bytes.size()) + " bytes long when opened and is " +
                                std::to_string(bytes.size() / 2) + " bytes long now)";
    const std::vector<std::vector<std::string>> modes = {
        {"p.cfg", "-l", "2", "-d", "3", "1", "1"},
        {"p.cfg", "ld", "-l", "2"},
        {"p.cfg", "datasets", "-l", "2"},
    };
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode[1]);
        dir.Write(archive, bytes);
        const std::vector<std::string> before = dir.Names();
        const TestApp::Result run = RunShortening(dir.Path(), dir.File(archive), mode);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        // The library did shorten it.
        EXPECT_EQ(TestSupport::ReadFile(dir.File(archive)).size(), bytes.size() / 2);
        // Nothing written but the run log and growth file, which a run
        // writes first; no temporary file left.
        for (const std::string& name : dir.Names()) {
            const bool early = name.find(".growth.") != std::string::npos ||
                               (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0);
            EXPECT_TRUE(early || std::find(before.begin(), before.end(), name) != before.end()) << name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}
