/*
 * Tests LdLinePlot, which groups pairs by distance into bins of 1,000 bp up to a limit and keeps
 * each bin's count, sum and pair texts. On Close it writes either a tab-separated .stat text file
 * or, when given ImageParameters, a PNG with one point per bin. Open names the output from a
 * prefix and the statistic name; values may be added before or after Open, and only Close puts the
 * file under its final name, so a plot never opened or never closed leaves nothing behind. A file
 * that cannot be opened is printed on standard output and thrown as FileNotWritable.
 */
#include "drawing/PngImage.h"
#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "genome/Locus.h"
#include "ld/ImageParameters.h"
#include "ld/LdLinePlot.h"
#include "support/PngRead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

namespace {

using Simulation::Locus;
using Simulation::Visualization::ImageParameters;
using Simulation::Visualization::LdLinePlot;
using TestSupport::Capture;
using TestSupport::ReadFile;
using TestSupport::Rgb;

// Each test gets its own scratch folder. Files lists it unsorted, which is enough because every
// comparison here is against at most one name.
class LinePlot : public testing::Test {
protected:
    // Names of the files in the scratch folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(scratch.Path().c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    TestSupport::ScratchDir scratch{"ldline"};
};

TEST_F(LinePlot, PairsFallIntoBinsOfAThousandBasePairs) {
    LdLinePlot plot(500000, "DPrime");
    struct Case { unsigned distance; bool taken; };
    // A pair goes into bin distance / 1000 and is kept while the distance is at most 500,000. So
    // 500,000 lands in bin 500, while 500,001 and the largest unsigned value are refused; AddValue
    // returns whether it kept the pair.
    const std::vector<Case> cases = {
        {0, true}, {999, true}, {1000, true}, {1999, true}, {499999, true}, {500000, true}, {500001, false},
        {4294967295u, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot.AddValue(c.distance, 0.5f, "p"), c.taken) << c.distance;

    const auto& bins = plot.GetBins();
    std::vector<unsigned> indices;
    for (const auto& b : bins)
        indices.push_back(b.first);
    EXPECT_EQ(indices, (std::vector<unsigned>{0, 1, 499, 500}));
    // Bin 0 holds 0 and 999; bin 1 holds 1000 and 1999.
    EXPECT_EQ(bins.at(0).count, 2u);
    EXPECT_EQ(bins.at(1).count, 2u);
    EXPECT_EQ(bins.at(500).count, 1u);
}

TEST_F(LinePlot, PairTextsAndMeans) {
    EXPECT_EQ(LdLinePlot::PairText("rs1", "rs2", 0.875f), "rs1xrs2(0.8750)");
    EXPECT_EQ(LdLinePlot::PairText("a", "b", 1.0f), "axb(1.0000)");

    LdLinePlot plot(500000, "DPrime");
    const Locus a(0, 1, 0.5f, 0.5f, 0.1f, 0.0f, "A", 100);
    const Locus b(1, 1, 0.5f, 0.5f, 0.1f, 0.0f, "B", 600);
    // The locus overload builds the pair text from the two names and the value, as PairText does.
    plot.AddValue(500, 1.0f, a, b);
    plot.AddValue(800, 0.5f, "AxC(0.5000)");
    const LdLinePlot::BinType& bin = plot.GetBins().at(0);
    EXPECT_EQ(bin.count, 2u);
    EXPECT_FLOAT_EQ(bin.sum, 1.5f);
    EXPECT_EQ(bin.pairs, (std::vector<std::string>{"AxB(1.0000)", "AxC(0.5000)"}));
}

TEST_F(LinePlot, StatFileText) {
    const std::string prefix = scratch.File("run");
    LdLinePlot plot;
    plot.Init(500000, "DPrime");
    EXPECT_EQ(plot.Open(prefix.c_str()), prefix + "-DPrime.stat");
    plot.AddValue(1500, 0.25f, "BxC(0.2500)");
    plot.AddValue(0, 1.0f, "AxB(1.0000)");
    plot.AddValue(999, 0.5f, "AxC(0.5000)");
    plot.AddValue(2000, 1.0f / 3.0f, "CxD(0.3333)");
    // Nothing under the file's own name before Close.
    EXPECT_FALSE(Utility::FileExists(prefix + "-DPrime.stat"));
    plot.Close();
    // Rows come in bin order, not in adding order. Bin 0 holds 0 and 999 with mean (1 + 0.5) / 2 =
    // 0.75, bin 1 holds 1500, and bin 2 holds 2000, whose 1/3 prints with six significant digits.
    // Each pair text is followed by a tab, and one more tab precedes the ].
    const std::string expected =
        "1\t0\t0.75\t[AxB(1.0000)\tAxC(0.5000)\t\t]\n"
        "1\t1\t0.25\t[BxC(0.2500)\t\t]\n"
        "1\t2\t0.333333\t[CxD(0.3333)\t\t]\n";
    EXPECT_EQ(ReadFile(prefix + "-DPrime.stat"), expected);
    // The temporary file is gone; a second Close changes nothing.
    EXPECT_EQ(Files(), (std::vector<std::string>{"run-DPrime.stat"}));
    plot.Close();
    EXPECT_EQ(ReadFile(prefix + "-DPrime.stat"), expected);
}

TEST_F(LinePlot, FilesWrittenOnlyWhenOpenedAndClosed) {
    {
        // Never opened: Close writes and reports nothing.
        LdLinePlot plot(500000, "RSquared");
        plot.AddValue(10, 0.5f, "x");
        EXPECT_EQ(Capture([&] { plot.Close(); }), "");
    }
    {
        // Opened but never closed: no half-written file is left.
        LdLinePlot plot(500000, "RSquared");
        plot.Open(scratch.File("unfinished").c_str());
        plot.AddValue(10, 0.5f, "x");
    }
    {
        // An empty plot gives an empty file.
        LdLinePlot plot(500000, "RSquared");
        plot.Open(scratch.File("empty").c_str());
        plot.Close();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"empty-RSquared.stat"}));
    EXPECT_EQ(ReadFile(scratch.File("empty-RSquared.stat")), "");
}

TEST_F(LinePlot, AFileThatCannotBeWrittenIsReportedByName) {
    const std::string prefix = scratch.File("no-such-folder/run");
    LdLinePlot plot(500000, "DPrime");
    std::string filename;
    const std::string said = Capture([&] {
        try {
            plot.Open(prefix.c_str());
        } catch (const Utility::Exception::FileNotWritable& e) {
            filename = e.GetFilename();
        }
    });
    EXPECT_EQ(filename, prefix + "-DPrime.stat");
    EXPECT_NE(said.find("FileIOError: " + prefix + "-DPrime.stat"), std::string::npos);
    // Nothing is open, so Close has nothing to write.
    EXPECT_NO_THROW(plot.Close());
}

TEST_F(LinePlot, ImageModePlotsOnePointPerBin) {
    // The smallest tier with 924 pair rows gives a plot area of exactly
    // 1000 pixels between the margins: one pixel per thousandth.
    ImageParameters image;
    image.Init(600, 924);
    ASSERT_EQ(image.height - 2 * image.topMargin, 1000);
    LdLinePlot plot(500000, "DPrime", &image);
    plot.AddValue(100, 1.0f, "a");
    plot.AddValue(5200, 0.75f, "b");
    plot.AddValue(5300, 0.25f, "c");
    plot.AddValue(10000, 0.0f, "d");
    const std::string prefix = scratch.File("img");
    EXPECT_EQ(plot.Open(prefix.c_str()), prefix + "-DPrime.stat.png");
    plot.Close();
    // The extreme bin means, 0 and 1 kept in thousandths, span the 1000-pixel area, so the scale
    // is 1.
    EXPECT_EQ(plot.GetMinMean(), 0u);
    EXPECT_EQ(plot.GetMaxMean(), 1000u);
    EXPECT_EQ(plot.GetScale(), 1.0f);

    const TestSupport::Decoded d = TestSupport::ReadPng(prefix + "-DPrime.stat.png");
    ASSERT_TRUE(d.ok);
    const Rgb black{0, 0, 0};
    // The probes show each point at x = 10 + bin and y = 30 + 1000 × mean. Distances 5200 and 5300
    // share bin 5, whose mean is (0.75 + 0.25) / 2 = 0.5.
    EXPECT_EQ(d.At(10, 1030), black);   // bin 0, mean 1
    EXPECT_EQ(d.At(15, 530), black);    // bin 5, mean 0.5
    EXPECT_EQ(d.At(20, 30), black);     // bin 10, mean 0
    // The neighbouring pixels are not black, so each point is a single pixel.
    EXPECT_NE(d.At(11, 1030), black);
    EXPECT_NE(d.At(15, 531), black);
    EXPECT_FALSE(Utility::FileExists(prefix + "-DPrime.stat"));
}

// Without Open, Close leaves the image's png unset and creates no file.
TEST_F(LinePlot, ImageModeWithoutOpenDrawsNothing) {
    ImageParameters image;
    image.Init(10, 2);
    LdLinePlot plot(500000, "DPrime", &image);
    plot.AddValue(100, 1.0f, "a");
    EXPECT_EQ(Capture([&] { plot.Close(); }), "");
    EXPECT_FALSE(image.png);
    EXPECT_TRUE(Files().empty());
}

} // namespace
