#include "genome/GrowthRate.h"

#include "drawing/FontFinder.h"
#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "genome/ChromPool.h"
#include "support/FileSizeLimit.h"
#include "support/PngRead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Simulation::PopulationGrowth::GrowthRate;
using Simulation::PopulationGrowth::LinearGrowth;
using TestSupport::Capture;
using TestSupport::Decoded;
using TestSupport::ReadFile;
using TestSupport::ReadPng;
using TestSupport::Rgb;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";
const Rgb kBackground{242, 242, 242};
// The axes' (0, 0, 128) is on the 0 to 65535 scale: 128 * 255 / 65535 rounds to 0.
const Rgb kAxis{0, 0, 0};
const Rgb kBlack{0, 0, 0};

// A model whose sizes are whatever the test says.
class SizedModel : public GrowthRate {
public:
    explicit SizedModel(std::function<unsigned(unsigned)> size) : GrowthRate(0.0f), size(std::move(size)) {}
    unsigned GetPopulationSize(unsigned generation) const override { return size(generation); }
    std::string GenerateCfgString() const override { return ""; }
    std::string GetHtmlReport() const override { return "<TABLE><TR><TD>a<b</TD></TR></TABLE>"; }
    std::string GetType() const override { return "Sized"; }

private:
    std::function<unsigned(unsigned)> size;
};

// The generations listed in a chart page, in order.
std::vector<long long> PageGenerations(const std::string& page) {
    std::vector<long long> out;
    const std::string row = "<TR               ><TD>";
    for (size_t at = page.find(row); at != std::string::npos; at = page.find(row, at + 1))
        out.push_back(std::stoll(page.substr(at + row.size())));
    return out;
}

// The points (x, y) of the image that differ from the background and lie
// outside the rectangle x1..x2 by y1..y2.
int DrawnOutside(const Decoded& d, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = 1; y <= d.height; ++y)
        for (int x = 1; x <= d.width; ++x)
            if ((x < x1 || x > x2 || y < y1 || y > y2) && d.At(x, y) != kBackground)
                ++n;
    return n;
}

// Files in the folder whose names mark them as written under a temporary name.
int TempFilesIn(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += std::string(e->d_name).find(".tmp") != std::string::npos ? 1 : 0;
        closedir(d);
    }
    return n;
}

class GrowthChart : public testing::Test {
protected:
    void SetUp() override {
        savedFont = Drawing::labelFont;
        Drawing::labelFont = kFont;
    }
    void TearDown() override { Drawing::labelFont = savedFont; }

    // Draws into the scratch directory; stdout receives what was printed.
    std::string Draw(const GrowthRate& model, const std::string& name, int first, int last, int step,
                     unsigned width, unsigned height, bool returnPage = true, std::string* stdoutText = nullptr) {
        std::string result;
        const std::string printed = Capture([&] {
            result = model.DrawGrowthChart(dir.File(name).c_str(), first, last, step, width, height, returnPage);
        });
        if (stdoutText)
            *stdoutText = printed;
        return result;
    }

    TestSupport::ScratchDir dir{"growthchart"};
    std::string savedFont;
};

} // namespace

TEST_F(GrowthChart, PageListsTheModelAndEverySizeAndReturnsTheChosenName) {
    SizedModel model([](unsigned g) { return 100 + 10 * g; });
    std::string printed;
    const std::string prefix = dir.File("run&'1");
    EXPECT_EQ(Draw(model, "run&'1", 1, 3, 1, 500, 300, true, &printed), prefix + ".growth.html");
    EXPECT_EQ(printed, "");
    const std::string css = Simulation::ChromPool::cssFilename;
    EXPECT_EQ(ReadFile(prefix + ".growth.html"),
              "<HTML><HEADER><TITLE>Population Growth Rate</TITLE></HEADER><BODY>\n"
              "<LINK REL='stylesheet' TYPE='text/css' HREF='" + css + "'>\n"
              "<CENTER><H2>Growth Rate Report</H2>\n"
              "<TABLE><TR><TD>a<b</TD></TR></TABLE>\n"
              "<DIV CLASS='spacer'></DIV>\n"
              "<IMG SRC='run&amp;&#39;1.growth.png'></IMG>\n<DIV CLASS='spacer'></DIV>\n"
              "<TABLE><TR><TH>Generation</TH><TH>PopuationSize</TH></TR>\n"
              "<TR               ><TD>1</TD><TD>110</TD></TR>\n"
              "<TR               ><TD>2</TD><TD>120</TD></TR>\n"
              "<TR               ><TD>3</TD><TD>130</TD></TR>\n"
              "\n</TABLE>\n");
    EXPECT_TRUE(ReadPng(prefix + ".growth.png").ok);

    EXPECT_EQ(Draw(model, "plain", 1, 3, 1, 500, 300, false), dir.File("plain.growth.png"));
    EXPECT_TRUE(ReadPng(dir.File("plain.growth.png")).ok);
    EXPECT_NE(ReadFile(dir.File("plain.growth.html")).find("<IMG SRC='plain.growth.png'>"), std::string::npos);
}

TEST_F(GrowthChart, StepsBelowOneCountAsOneAndTheLastGenerationNeverOverflows) {
    SizedModel model([](unsigned g) { return 1000 + g % 7; });
    struct Case {
        int first, last, step;
        std::vector<long long> generations;
    } cases[] = {
        {1, 4, 0, {1, 2, 3, 4}},
        {1, 4, -5, {1, 2, 3, 4}},
        {1, 61, 20, {1, 21, 41, 61}},
        {1, 70, 20, {1, 21, 41, 61}},
        {5, 5, 1, {5}},
        {6, 5, 1, {}},
        {INT_MAX - 4, INT_MAX, 2, {INT_MAX - 4, INT_MAX - 2, INT_MAX}},
        {INT_MAX - 1, INT_MAX, INT_MAX, {INT_MAX - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) + " by " + std::to_string(c.step));
        Draw(model, "steps", c.first, c.last, c.step, 500, 300);
        EXPECT_EQ(PageGenerations(ReadFile(dir.File("steps.growth.html"))), c.generations);
    }
}

TEST_F(GrowthChart, LargeChartHasItsBackgroundFrameCurveAndLabels) {
    if (!Utility::FileExists(kFont))
        GTEST_SKIP() << "font not installed: " << kFont;
    // Sizes 1000 + 10 g from 0 to 100: margins 80 and 40, 6.4 pixels per
    // generation and 320 / 1050 per individual.
    SizedModel model([](unsigned g) { return 1000 + 10 * g; });
    std::string printed;
    Draw(model, "large", 0, 100, 7, 800, 400, true, &printed);
    EXPECT_EQ(printed, "");
    const Decoded d = ReadPng(dir.File("large.growth.png"));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.rgb8);
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 400);
    EXPECT_EQ(d.At(1, 1), kBackground);
    EXPECT_EQ(d.At(800, 400), kBackground);
    EXPECT_EQ(d.At(720, 50), kAxis);     // right side of the frame
    EXPECT_EQ(d.At(300, 360), kAxis);    // top of the frame
    // Generation 7 at (80 + 44.8, 40 + 70 * 320 / 1050) = (124, 61): its marker.
    for (int x = 122; x <= 126; ++x)
        for (int y = 59; y <= 63; ++y)
            EXPECT_EQ(d.At(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(d.At(128, 61), kBackground);
    // Title and subtitle above the frame, the axis titles and the tick labels
    // beside it.
    int above = 0, left = 0;
    for (int x = 1; x <= 800; ++x)
        for (int y = 361; y <= 400; ++y)
            above += d.Dark(x, y) ? 1 : 0;
    for (int x = 1; x <= 78; ++x)
        for (int y = 1; y <= 400; ++y)
            left += d.Dark(x, y) ? 1 : 0;
    EXPECT_GT(above, 100);
    EXPECT_GT(left, 100);
}

TEST_F(GrowthChart, SmallChartHasNoTextAndNeedsNoFont) {
    SizedModel model([](unsigned g) { return 1000 + 10 * g; });
    Drawing::labelFont = dir.File("no-such-font.ttf");
    std::string printed;
    Draw(model, "small", 1, 5, 1, 500, 300, true, &printed);
    EXPECT_EQ(printed, "");
    const Decoded d = ReadPng(dir.File("small.growth.png"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 500);
    EXPECT_EQ(d.height, 300);
    // Margins 25 and 15: nothing but the markers reaches past the frame.
    EXPECT_EQ(DrawnOutside(d, 23, 13, 477, 287), 0);
    EXPECT_EQ(d.At(80, 15), kAxis);      // x axis, not covered by a grid line
    EXPECT_EQ(d.At(475, 200), kAxis);
}

// The default setting names the font without a folder; it is found among
// the system's fonts (the tests run where there is no such file).
TEST_F(GrowthChart, BareFontNameIsFoundAmongTheSystemFonts) {
    if (!Utility::FileExists(kFont))
        GTEST_SKIP() << "font not installed: " << kFont;
    Drawing::labelFont = Utility::ExtractFilename(kFont);
    ASSERT_FALSE(Utility::FileExists(Drawing::labelFont));
    SizedModel model([](unsigned g) { return 1000 + 10 * g; });
    std::string printed;
    Draw(model, "bare", 1, 5, 1, 800, 400, true, &printed);
    EXPECT_EQ(printed, "");
    const Decoded d = ReadPng(dir.File("bare.growth.png"));
    ASSERT_TRUE(d.ok);
    EXPECT_GT(DrawnOutside(d, 78, 38, 722, 362), 100);
}

// A missing font was reported when the configuration was loaded; the chart
// itself is drawn without any text.
TEST_F(GrowthChart, MissingFontLeavesTheLargeChartWithoutText) {
    SizedModel model([](unsigned g) { return 1000 + 10 * g; });
    Drawing::labelFont = dir.File("no-such-font.ttf");
    std::string printed;
    Draw(model, "nofont", 1, 5, 1, 800, 400, true, &printed);
    EXPECT_EQ(printed, "");
    const Decoded d = ReadPng(dir.File("nofont.growth.png"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(DrawnOutside(d, 78, 38, 722, 362), 0);
}

// Sizes below the first generation's, models that do not grow and a single
// generation: the chart stays inside its plot area, nothing wraps round.
TEST_F(GrowthChart, ShrinkingFlatAndSingleGenerationChartsStayInsideThePlot) {
    // Without a font nothing but the plot is drawn, at either size.
    Drawing::labelFont = dir.File("no-such-font.ttf");
    const std::shared_ptr<GrowthRate> shrinking(new SizedModel([](unsigned g) { return 5000 - 40 * g; }));
    const std::shared_ptr<GrowthRate> dipping(new SizedModel([](unsigned g) { return g == 3 ? 10 : 1000 + g; }));
    const std::shared_ptr<GrowthRate> soaring(new SizedModel([](unsigned g) { return g == 3 ? 4000000000u : 1000 + g; }));
    const std::shared_ptr<GrowthRate> empty(new SizedModel([](unsigned) { return 0; }));
    const std::shared_ptr<GrowthRate> flat(new LinearGrowth(1000, 0, 0));
    const std::shared_ptr<GrowthRate> varied(new LinearGrowth(1000, 0, 0.5f));
    struct Case {
        const char* name;
        std::shared_ptr<GrowthRate> model;
        int first, last;
        bool onAxis;   // every point lies on the x axis
    } cases[] = {
        {"shrinking", shrinking, 1, 100, true},
        {"dipping", dipping, 1, 10, false},
        {"soaring", soaring, 1, 10, false},
        {"empty", empty, 1, 10, true},
        {"flat", flat, 1, 50, true},
        {"varied", varied, 1, 50, false},
        {"single", shrinking, 7, 7, true},
        {"backwards", shrinking, 9, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned width : {500u, 800u}) {
            const unsigned height = width == 500 ? 300 : 400;
            ASSERT_NO_THROW(Draw(*c.model, c.name, c.first, c.last, 1, width, height));
            const Decoded d = ReadPng(dir.File(std::string(c.name) + ".growth.png"));
            ASSERT_TRUE(d.ok);
            const bool small = width == 500;
            const int xm = small ? 25 : 80, ym = small ? 15 : 40;
            const int top = static_cast<int>(height) - ym;
            EXPECT_EQ(DrawnOutside(d, xm - 2, ym - 2, width - xm + 2, top + 2), 0);
            if (c.onAxis && c.first <= c.last) {
                const int xLast = xm + (c.first == c.last ? 0 : static_cast<int>(width) - 2 * xm);
                EXPECT_EQ(d.At(xLast - 1, ym + 1), kBlack);
                EXPECT_EQ(d.At(xLast - 1, ym + 3), kBackground);
            }
        }
    }
    // The flat model lists its one size for every generation.
    const std::string page = ReadFile(dir.File("flat.growth.html"));
    EXPECT_NE(page.find("<TR               ><TD>50</TD><TD>1000</TD></TR>\n"), std::string::npos);
    EXPECT_EQ(PageGenerations(page).size(), 50u);
}

// An image that cannot be written, for want of room or of a place to go,
// ends the chart with FileNotWritable after naming the image; neither a part
// of the image nor a page showing a missing image is left behind.
TEST_F(GrowthChart, ImageThatCannotBeWrittenThrowsAndLeavesNothing) {
    SizedModel model([](unsigned g) { return 1000 + g; });
    ASSERT_EQ(mkdir(dir.File("blocked.growth.png").c_str(), 0700), 0);
    struct Case {
        const char* name;
        rlim_t sizeLimit;   // 0: none
    } cases[] = {{"blocked", 0}, {"full", 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir.File(std::string(c.name) + ".growth.png");
        std::string printed;
        {
            std::unique_ptr<TestSupport::FileSizeLimit> full;
            if (c.sizeLimit) {
                full.reset(new TestSupport::FileSizeLimit(c.sizeLimit));
                ASSERT_TRUE(full->Active());
            }
            testing::internal::CaptureStdout();
            EXPECT_THROW(model.DrawGrowthChart(dir.File(c.name).c_str(), 1, 5, 1, 500, 300, true),
                         Utility::Exception::FileNotWritable);
            printed = testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(printed, "FileIOError: " + image + "\n");
        EXPECT_EQ(ReadFile(dir.File(std::string(c.name) + ".growth.html")), "");
        EXPECT_EQ(TempFilesIn(dir.Path()), 0);
    }
    struct stat info;
    ASSERT_EQ(stat(dir.File("blocked.growth.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(ReadFile(dir.File("full.growth.png")), "");
    rmdir(dir.File("blocked.growth.png").c_str());
}

TEST_F(GrowthChart, UnwritablePageThrows) {
    SizedModel model([](unsigned g) { return 1000 + g; });
    // No folder for either file: the image is the first to fail.
    const std::string prefix = dir.File("missing/run");
    testing::internal::CaptureStdout();
    EXPECT_THROW(model.DrawGrowthChart(prefix.c_str(), 1, 5, 1, 500, 300, true),
                 Utility::Exception::FileNotWritable);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "FileIOError: " + prefix + ".growth.png\n");

    // A folder in the page's place: the image is written, the page is not.
    ASSERT_EQ(mkdir(dir.File("pageless.growth.html").c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    EXPECT_THROW(model.DrawGrowthChart(dir.File("pageless").c_str(), 1, 5, 1, 500, 300, true),
                 Utility::Exception::FileNotWritable);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "FileIOError: " + dir.File("pageless.growth.html") + "\n");
    EXPECT_TRUE(ReadPng(dir.File("pageless.growth.png")).ok);
    EXPECT_EQ(TempFilesIn(dir.Path()), 0);
    rmdir(dir.File("pageless.growth.html").c_str());
}
