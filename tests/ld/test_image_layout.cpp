/*
 * Checks the layout arithmetic and the drawing of the LD plot regions. ImageParameters::Init
 * derives margins, cell sizes, which regions are drawn and the image size from the locus count and
 * plot depth, and wraps long plots into rows. GetHeaderPosition and GetBlockPosition then map loci
 * and locus pairs to pixels. The region classes each take a pointer to those parameters, are
 * initialised from the top that the location bar returns, fed loci, opened on the written file and
 * closed before the PNG itself; the images are read back and probed for dark pixels. The font and
 * the per-row limit are static settings shared by every test, so the fixture saves and restores
 * them.
 */
#include "drawing/PngImage.h"
#include "genome/Locus.h"
#include "ld/ImageParameters.h"
#include "ld/LdPngComponent.h"
#include "support/PngRead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Simulation::Locus;
using Simulation::Visualization::ImageParameters;
using Simulation::Visualization::LdFooterRegion;
using Simulation::Visualization::LdLabelRegion;
using Simulation::Visualization::LdLocationBar;
using Simulation::Visualization::LdMAFRegion;
using TestSupport::Decoded;
using TestSupport::ReadPng;
using TestSupport::Rgb;

// Text is drawn with this font; when the file is absent no text appears, as a later test checks.
const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";

// Puts the shared image settings back after each test.
class ImageLayout : public testing::Test {
protected:
    // Static settings outlive a test, so each test starts from the saved values, with the font
    // pointed at kFont.
    void SetUp() override {
        font = ImageParameters::font;
        perRow = ImageParameters::maxSnpsPerRow;
        ImageParameters::font = kFont;
    }
    void TearDown() override {
        ImageParameters::font = font;
        ImageParameters::maxSnpsPerRow = perRow;
    }

    // Counts dark pixels in the inclusive rectangle from (x1, y1) to (x2, y2).
    static int CountDark(const Decoded& d, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += d.Dark(x, y) ? 1 : 0;
        return n;
    }

    TestSupport::ScratchDir scratch{"ldlayout"};
    std::string font;
    unsigned perRow = 0;
};

// A block as the density bars read it.
struct FakeBlock {
    unsigned first, last, density;
    unsigned GetFirstIndex() const { return first; }
    unsigned GetLastIndex() const { return last; }
    unsigned GetBlockDensity() const { return density; }
};

// There are three tiers by locus count: up to 100, 101..500, and over 500, where every region and
// the cell values are dropped. Width is (2·loci + 2)·halfBlock + 2·leftMargin, and height is
// halfBlock + depth·halfBlock + headerHeight + 2·topMargin. For example, 501 loci at depth 10 give
// (1002 + 2)·1 + 20 = 1024 by 1 + 10 + 75 + 60 = 146.
TEST_F(ImageLayout, SizeTiers) {
    struct Case {
        int loci, depth;
        int leftMargin, cellGap, fontSize, cellFontSize, blockSize, halfBlock, headerHeight, footerFontSize,
            blockLineWidth;
        bool regions, cellValues;
        int width, height;
    };
    const std::vector<Case> cases = {
        // (2 * 100 + 2) * 18 + 2 * 65 = 3766; 18 + 20 * 18 + 300 + 2 * 30 = 738
        {100, 20, 65, 2, 12, 5, 32, 18, 300, 30, 3, true, true, 3766, 738},
        {1, 0, 65, 2, 12, 5, 32, 18, 300, 30, 3, true, true, 202, 378},
        {101, 10, 35, 1, 6, 3, 8, 5, 250, 20, 2, true, false, 1090, 365},
        {500, 10, 35, 1, 6, 3, 8, 5, 250, 20, 2, true, false, 5080, 365},
        {501, 10, 10, 0, 1, 1, 2, 1, 75, 12, 1, false, false, 1024, 146},
    };
    for (const Case& c : cases) {
        ImageParameters p;
        p.Init(c.loci, c.depth);
        SCOPED_TRACE(c.loci);
        EXPECT_EQ(p.leftMargin, c.leftMargin);
        EXPECT_EQ(p.topMargin, 30);
        EXPECT_EQ(p.cellGap, c.cellGap);
        EXPECT_EQ(p.fontSize, c.fontSize);
        EXPECT_EQ(p.cellFontSize, c.cellFontSize);
        EXPECT_EQ(p.blockSize, c.blockSize);
        EXPECT_EQ(p.halfBlock, c.halfBlock);
        EXPECT_EQ(p.headerHeight, c.headerHeight);
        EXPECT_EQ(p.footerFontSize, c.footerFontSize);
        EXPECT_EQ(p.blockLineWidth, c.blockLineWidth);
        EXPECT_EQ(p.drawMaf, c.regions);
        EXPECT_EQ(p.drawLabels, c.regions);
        EXPECT_EQ(p.drawLocationBar, c.regions);
        EXPECT_EQ(p.drawConnectors, c.regions);
        EXPECT_EQ(p.drawCellValues, c.cellValues);
        // At the per-row limit in force here, every one of these counts fits a single row.
        EXPECT_EQ(p.rowCount, 1);
        EXPECT_EQ(p.snpsPerRow, c.loci);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

// Columns are 2·halfBlock = 36 px apart, starting at leftMargin + 2·halfBlock = 101. The header
// line sits topMargin + headerHeight below the top edge, at y = 408, and y falls going down the
// image.
TEST_F(ImageLayout, HeaderAndCellPositionsInOneRow) {
    ImageParameters p;
    p.Init(100, 20);
    const ImageParameters::Point h0 = p.GetHeaderPosition(0);
    const ImageParameters::Point h1 = p.GetHeaderPosition(1);
    EXPECT_EQ(h0.x, 101);
    EXPECT_EQ(h0.y, 738 - 30 - 300);
    EXPECT_EQ(h1.x, 137);
    // A neighbour pair sits midway between its columns, half a cell down.
    const ImageParameters::Point c01 = p.GetBlockPosition(0, 1);
    // The x of a pair is leftMargin + (i + j + 2)·halfBlock, here 65 + 3·18 = 119, and y drops one
    // halfBlock per index of separation.
    EXPECT_EQ(c01.x, 119);
    EXPECT_EQ(c01.y, h0.y - 18);
    // The pair (2, 9) lies 7 half-cells below the header, under column 5.5.
    const ImageParameters::Point c29 = p.GetBlockPosition(2, 9);
    EXPECT_EQ(c29.x, (p.GetHeaderPosition(5).x + p.GetHeaderPosition(6).x) / 2);
    EXPECT_EQ(c29.y, h0.y - 7 * 18);
}

// A row holds up to the limit. A remainder of at least half the limit opens another row; a smaller
// one is spread over the rows already there. Loci are then shared out as loci / rows, e.g. 9000 /
// 3 = 3000 or 5250 / 2 = 2625.
TEST_F(ImageLayout, RowWrapping) {
    struct Case { int loci; unsigned perRowLimit; int rows; int perRow; };
    const std::vector<Case> cases = {
        {3500, 3500, 1, 3500},
        {7000, 3500, 2, 3500},
        {9000, 3500, 3, 3000},
        {7001, 3500, 2, 3500},   // the last locus lies past the last full row
        {5249, 3500, 1, 5249},   // a remainder below half a row is spread
        {5250, 3500, 2, 2625},   // half a row or more gets a row of its own
        {3, 1, 3, 1},
        {3, 0, 3, 1},            // a limit of 0 (refused by the keyword) counts as 1
    };
    for (const Case& c : cases) {
        ImageParameters::maxSnpsPerRow = c.perRowLimit;
        ImageParameters p;
        p.Init(c.loci, 4);
        SCOPED_TRACE(std::to_string(c.loci) + " loci, " + std::to_string(c.perRowLimit) + " per row");
        EXPECT_EQ(p.rowCount, c.rows);
        EXPECT_EQ(p.snpsPerRow, c.perRow);
        // Width and rowWidth follow the loci per row, not the total. rowHeight is one halfBlock
        // plus depth 4 halfBlocks plus the header, and the 60 is the two 30-pixel margins.
        EXPECT_EQ(p.width, (2 * c.perRow + 2) * p.halfBlock + 2 * p.leftMargin);
        EXPECT_EQ(p.rowWidth, 2 * c.perRow * p.halfBlock);
        EXPECT_EQ(p.rowHeight, p.halfBlock + 4 * p.halfBlock + p.headerHeight);
        EXPECT_EQ(p.height, p.rowHeight * c.rows + 60);
    }
}

TEST_F(ImageLayout, PositionsAcrossRows) {
    ImageParameters::maxSnpsPerRow = 3500;
    ImageParameters p;
    // 7001 loci at depth 30: two rows of 3500, with the last locus beyond them.
    p.Init(7001, 30);
    ASSERT_EQ(p.rowCount, 2);
    const ImageParameters::Point first = p.GetHeaderPosition(0);
    // Index 3500 opens the second row, at the same x as index 0 and one rowHeight lower.
    const ImageParameters::Point wrapped = p.GetHeaderPosition(3500);
    EXPECT_EQ(wrapped.x, first.x);
    EXPECT_EQ(wrapped.y, first.y - p.rowHeight);
    // Column 7000 lies past the last full row and stays in the last row.
    const ImageParameters::Point last = p.GetHeaderPosition(7000);
    EXPECT_EQ(last.y, wrapped.y);
    EXPECT_EQ(last.x, wrapped.x + 3500 * 2 * p.halfBlock);
    // A pair is drawn in the row of its midpoint: (3490, 3520) meets at 3505.
    const ImageParameters::Point cell = p.GetBlockPosition(3490, 3520);
    // The x is (i + j + 2)·halfBlock + leftMargin less one rowWidth, since the midpoint falls in
    // the second row. The y is the pair's separation, 30 half-cells, below that row's header.
    EXPECT_EQ(cell.x, (30 + 2 * 3490 + 2) * p.halfBlock + p.leftMargin - p.rowWidth);
    EXPECT_EQ(cell.y, first.y - 30 * p.halfBlock - p.rowHeight);
    // 6990 and 7000 are 10 apart, and their midpoint 6995 also lies in the second row.
    EXPECT_EQ(p.GetBlockPosition(6990, 7000).y, wrapped.y - 10 * p.halfBlock);
    // One strip position per image row.
    const std::vector<ImageParameters::Point> rows = p.RowPositions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].y, first.y);
    EXPECT_EQ(rows[1].y, wrapped.y);
}

// FitLabel measures from the start size until the text fits the width, lowering the size by 3 down
// to 18, by 2 down to 10, then by 1, never below 1. It sets x to (width − measured) / 2 for the
// last size; for instance, (3766 − 300) / 2 = 1733, and (10 − 1000) / 2 = −495 when nothing fits.
TEST_F(ImageLayout, FooterShrinkSequence) {
    struct Case {
        const char* what;
        int width;
        std::function<int(int)> measure;
        std::vector<int> sizes;   // sizes measured, in order
        int x;
    };
    const std::vector<Case> cases = {
        {"fits at once", 3766, [](int s) { return s * 10; }, {30}, 1883 - 150},
        {"a missing font measures 0", 10, [](int) { return 0; }, {30}, 5},
        {"shrinks until it fits", 200, [](int s) { return s * 10; }, {30, 27, 24, 21, 18}, 10},
        {"never fits: stops at size 1", 10, [](int) { return 1000; },
         {30, 27, 24, 21, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, -495},
    };
    for (const Case& c : cases) {
        std::vector<int> sizes;
        int x = 0;
        // The callback records each size asked for, so the exact shrink sequence is checked, not
        // just the final size.
        const int size = LdFooterRegion::FitLabel(c.width, 30, [&](int s) {
            sizes.push_back(s);
            return c.measure(s);
        }, x);
        EXPECT_EQ(sizes, c.sizes) << c.what;
        EXPECT_EQ(size, c.sizes.back()) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
    }
}

// Lays out and draws the four regions over loci at the positions, as the
// plot writers do, and returns the written image.
Decoded DrawRegions(ImageParameters& p, const std::string& name, const std::vector<unsigned>& positions,
                    unsigned startBp, unsigned endBp, const std::string& caption) {
    std::vector<Locus> loci;
    for (unsigned i = 0; i < positions.size(); ++i) {
        // Even-indexed loci have MAF 0.5 and odd ones 0.1, so neighbouring columns differ in the
        // MAF region.
        loci.emplace_back(i, 1, 0.5f, 0.5f, 0.1f, 0.0f, "rs" + std::to_string(i), positions[i]);
        if (i % 2)
            loci.back().SetFreq1(0.9f).SetFreq2(0.1f);
    }
    // The layout is computed at depth 3 from the locus count before any region is made from it.
    p.Init(static_cast<int>(loci.size()), 3);
    LdLocationBar bar(&p, startBp, endBp, true);
    LdLabelRegion labels(&p);
    LdMAFRegion maf(&p);
    LdFooterRegion footer(&p);
    footer.SetLabel(caption);
    // Open creates the PNG under the name plus ".png" and returns that file name, which the
    // regions are opened with below.
    const std::string file = p.Open(name.c_str());
    EXPECT_EQ(file, name + ".png");
    // The bar's connector switch follows this tier's setting.
    bar.drawConnectors = p.drawConnectors;
    // bar.Init returns the top that the remaining regions are placed against; every region covers
    // indices 0..n−1.
    const int top = bar.Init(p.headerHeight, 0, static_cast<unsigned>(loci.size() - 1));
    maf.Init(top, 0, static_cast<unsigned>(loci.size() - 1));
    labels.Init(top, 0, static_cast<unsigned>(loci.size() - 1));
    footer.Init(top, 0, static_cast<unsigned>(loci.size() - 1));
    // Each locus goes to the bar, the labels and the MAF region; the footer has only its caption.
    for (const Locus& l : loci) {
        bar.AddLocus(l);
        labels.AddLocus(l);
        maf.AddLocus(l);
    }
    // The regions are opened on the file and closed before the PNG itself is closed, which happens
    // last.
    labels.Open(file.c_str());
    bar.Open(file.c_str());
    maf.Open(file.c_str());
    labels.Close();
    bar.Close();
    maf.Close();
    footer.Close();
    EXPECT_TRUE(p.png->close());
    // With connectors drawn, the bar region ends 5 px for the bar plus a further 50 px below the
    // header height.
    EXPECT_EQ(bar.regionBottom, p.headerHeight - 5 - 50);
    return ReadPng(file);
}

TEST_F(ImageLayout, RegionsOfTheFirstTier) {
    ImageParameters p;
    // Four loci over 0..1080 bp: the bar is 310 - 72 - 130 = 108 pixels long,
    // 0.1 pixel per base pair, starting at x = 65 + 36 = 101.
    const Decoded d = DrawRegions(p, scratch.File("regions"), {0, 540, 700, 1080}, 0, 1080, "Chr1: D'");
    // Four loci in the first tier give (8 + 2)·18 + 130 = 310.
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 310);
    const int hy = p.GetHeaderPosition(0).y;
    const int barTop = p.headerHeight;
    // The bar's two lines, and the locus at 540 bp marked at x = 101 + 54.
    EXPECT_TRUE(d.Dark(110, hy + barTop));
    EXPECT_TRUE(d.Dark(110, hy + barTop - 5));
    EXPECT_TRUE(d.Dark(155, hy + barTop - 2));
    EXPECT_FALSE(d.Dark(150, hy + barTop - 2));
    // Label bands alternate in colour; columns 0 and 1 differ.
    const Rgb even = d.At(p.GetHeaderPosition(0).x - 16, hy - 16);
    const Rgb odd = d.At(p.GetHeaderPosition(1).x - 16, hy - 16);
    EXPECT_NE(even, odd);
    EXPECT_GT(even.b, even.r);
    // The MAF axis's 0.5 line at the region's top.
    const int mafTop = hy + barTop - 5 - 50;
    EXPECT_TRUE(d.Dark(p.leftMargin + p.halfBlock + 2, mafTop));
    // The caption stands at the bottom, centred.
    EXPECT_GT(CountDark(d, 1, 1, d.width, 29), 10);
}

// A font file that does not exist still yields a valid PNG, with the caption margin and the label
// area blank.
TEST_F(ImageLayout, WithoutTheFontThereIsNoTextButAnImage) {
    ImageParameters::font = scratch.File("missing.ttf");
    ImageParameters p;
    const Decoded d = DrawRegions(p, scratch.File("nofont"), {0, 540, 700, 1080}, 0, 1080, "Chr1: D'");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(CountDark(d, 1, 1, d.width, 29), 0);
    // No label text on the bands above the header line.
    const int hy = p.GetHeaderPosition(0).y;
    EXPECT_EQ(CountDark(d, p.GetHeaderPosition(0).x + 2, hy + 2, p.GetHeaderPosition(0).x + 10, hy + 100), 0);
}

TEST_F(ImageLayout, ACaptionWiderThanTheImageIsDrawnAndTheImageWritten) {
    ImageParameters p;
    // Two loci make a 238-pixel image, (4 + 2)·18 + 130; 3000 characters fit that at no size, so
    // FitLabel stops at 1 with a negative x, yet drawing still runs.
    const Decoded d = DrawRegions(p, scratch.File("long"), {100, 200}, 100, 200, std::string(3000, 'W'));
    ASSERT_TRUE(d.ok);
    EXPECT_GT(CountDark(d, 1, 1, d.width, 29), 0);
}

// Equal start and end positions give a zero base-pair scale, so every locus maps to the bar's left
// end at leftMargin + 2·halfBlock. Built without connectors, the region ends only the 5-pixel bar
// below the header height.
TEST_F(ImageLayout, LociAtOnePositionStandAtTheBarsLeftEnd) {
    ImageParameters p;
    p.Init(3, 2);
    LdLocationBar bar(&p, 5000, 5000, false);
    bar.Init(p.headerHeight, 0, 2);
    EXPECT_EQ(bar.bpScale, 0.0f);
    EXPECT_EQ(bar.regionBottom, p.headerHeight - 5);

    const Decoded d = DrawRegions(p, scratch.File("onepos"), {5000, 5000, 5000}, 5000, 5000, "same");
    ASSERT_TRUE(d.ok);
    const int y = p.GetHeaderPosition(0).y + p.headerHeight - 2;
    EXPECT_TRUE(d.Dark(p.leftMargin + 2 * p.halfBlock, y));
    EXPECT_FALSE(d.Dark(p.leftMargin + 2 * p.halfBlock + 5, y));
}

// With labels off, the 75-pixel label strip shows block density bars instead, with a middle line
// at 37.
TEST_F(ImageLayout, DensityBarsOfTheSmallestTier) {
    ImageParameters p;
    p.Init(600, 5);
    ASSERT_FALSE(p.drawLabels);
    LdLabelRegion labels(&p);
    ASSERT_EQ(labels.labelHeight, 75);
    p.Open(scratch.File("bars").c_str());
    // Init takes the top, then the first and last locus index the strip covers; block indices are
    // counted from that first index.
    labels.Init(40, 50, 649);
    labels.Open("bars");
    // Each bar rises to the middle line plus a share of 37 px scaled by where the density lies
    // between the two bounds.
    labels.SetBlockDensityBounds(100, 300);
    const FakeBlock densest{60, 62, 300};   // columns 10..12, full height 37 + 37
    const FakeBlock middle{70, 70, 200};    // column 20, 37 + 18
    const FakeBlock early{40, 52, 300};     // starts before the plot: columns 0..2
    labels.AddBlock(&densest, 1);
    labels.AddBlock(&middle, 3);
    labels.AddBlock(&early, 1);
    ASSERT_TRUE(p.png->close());
    const Decoded d = ReadPng(p.png->getfilename());
    ASSERT_TRUE(d.ok);
    const int hy = p.GetHeaderPosition(0).y;
    const int x11 = p.GetHeaderPosition(11).x;
    EXPECT_TRUE(d.Dark(x11, hy + 74));
    EXPECT_FALSE(d.Dark(x11, hy + 75));
    const int x20 = p.GetHeaderPosition(20).x;
    EXPECT_TRUE(d.Dark(x20, hy + 55));
    EXPECT_FALSE(d.Dark(x20, hy + 56));
    // The early block is clipped to begin at column 0.
    EXPECT_TRUE(d.Dark(p.GetHeaderPosition(0).x, hy + 74));
    // Between the bars only the dark-blue middle line.
    const int x15 = p.GetHeaderPosition(15).x;
    EXPECT_EQ(d.At(x15, hy + 37), (Rgb{0, 0, 64}));
    EXPECT_FALSE(d.Dark(x15, hy + 40));

    // With all blocks of one density, every bar has half the strip's height.
    ImageParameters q;
    q.Init(600, 5);
    LdLabelRegion flat(&q);
    q.Open(scratch.File("flat").c_str());
    flat.Init(40, 0, 599);
    flat.SetBlockDensityBounds(250, 250);
    flat.AddBlock(&densest, 1);
    ASSERT_TRUE(q.png->close());
    const Decoded f = ReadPng(q.png->getfilename());
    EXPECT_TRUE(f.Dark(q.GetHeaderPosition(61).x, hy + 37));
    EXPECT_FALSE(f.Dark(q.GetHeaderPosition(61).x, hy + 38));
}

// Without Open, p.png stays null. The regions still accept Init, loci and Open and Close calls and
// count the locus, but draw nothing.
TEST_F(ImageLayout, RegionsWithoutAnOpenImageDrawNothing) {
    ImageParameters p;
    p.Init(4, 2);
    LdLocationBar bar(&p, 0, 100, true);
    LdLabelRegion labels(&p);
    LdMAFRegion maf(&p);
    LdFooterRegion footer(&p);
    Locus l(0, 1, 0.5f, 0.5f, 0.1f, 0.0f, "rs0", 50);
    bar.Init(p.headerHeight, 0, 3);
    bar.AddLocus(l);
    labels.AddLocus(l);
    maf.AddLocus(l);
    bar.Open("x");
    labels.Open("x");
    maf.Open("x");
    footer.Close();
    EXPECT_EQ(bar.locusCount, 1u);
    EXPECT_FALSE(p.png);
}

} // namespace
