// Whole runs whose chart font, chart image or run log are not what they
// should be.

#include "run_program.h"
#include "support/PngRead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using TestApp::RunProgram;

namespace {

const char* kConfig =
    "SEED 42\n"
    "ADD_CHROMOSOME 1 chrA\n"
    "DEFAULT_BLOCK 20 30 0.001 0.002 0.0005 0.001\n"
    "MIN_POOL_SIZE 100\n"
    "GROWTH_RATE LINEAR 300 0 20\n"
    "FIRST_DROP_POINT 3\n"
    "DROP_FREQUENCY 2\n"
    "DROP_COUNT 2\n"
    "GENERATE_LD_PLOTS Off\n";

const char* const kInstalledFont = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";

// Dark pixels of the chart above its frame, where the title goes (800 x 400,
// margins 80 and 40).
int TitleInk(const std::string& path) {
    const TestSupport::Decoded d = TestSupport::ReadPng(path);
    if (!d.ok || d.width != 800 || d.height != 400)
        return -1;
    int n = 0;
    for (int y = 362; y <= 400; ++y)
        for (int x = 1; x <= 800; ++x)
            n += d.Dark(x, y) ? 1 : 0;
    return n;
}

} // namespace

// Without a FONT line the chart is labelled with the default font, found
// among the system's fonts; a font that is nowhere is said on a line of its
// own, and the run goes on with bare charts.
TEST(RunOutputs, ChartFontIsFoundOrItsAbsenceSaidOnItsOwnLine) {
    if (access(kInstalledFont, R_OK) != 0)
        GTEST_SKIP() << "font not installed: " << kInstalledFont;
    TestSupport::ScratchDir scratch("runfont");
    scratch.Write("sim.cfg", kConfig);
    TestApp::Result run = RunProgram(scratch.Path(), {"sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Unable to open file"), std::string::npos) << run.output;
    EXPECT_GT(TitleInk(scratch.File("sim.cfg.growth.png")), 100);

    scratch.Write("bare.cfg", std::string(kConfig) + "FONT corvanta-no-such-font.ttf\n");
    run = RunProgram(scratch.Path(), {"bare.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\nUnable to open file, 'corvanta-no-such-font.ttf' (FONT): it is neither in the "
                              "working directory nor among the system's fonts. Charts will not have labels\n"
                              "Intializing (this may take a few minutes)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(TitleInk(scratch.File("bare.cfg.growth.png")), 0);
}

// An output that cannot be written makes the exit status non-zero before any
// work is done: the chart image as it is drawn, the run log as it is checked
// at the start.
TEST(RunOutputs, UnwritableChartOrLogFailsTheRun) {
    struct Case {
        const char* blocked;   // a folder takes this output's place
        const char* message;
        bool runs;
    } cases[] = {
        {"sim.cfg.growth.png", "FileIOError: sim.cfg.growth.png", false},
        {"sim.cfg.log", "The run log, sim.cfg.log, is a folder, not a file of records.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        TestSupport::ScratchDir scratch("runblocked");
        scratch.Write("sim.cfg", kConfig);
        ASSERT_EQ(mkdir(scratch.File(c.blocked).c_str(), 0700), 0);
        const TestApp::Result run = RunProgram(scratch.Path(), {"sim.cfg"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("\nDone!\n") != std::string::npos, c.runs) << run.output;
        EXPECT_EQ(!TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased")).empty(), c.runs);
        EXPECT_EQ(TestSupport::ReadFile(scratch.File("sim.cfg.growth.html")).empty(), !c.runs);
    }
}
