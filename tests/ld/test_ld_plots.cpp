// The D' and r² plots: cell colours and values, block outlines, the plot
// drivers (ranges, names, captions, empty and unwritable plots) and the
// records streamed into a writer.

#include "ld_core_fixture.h"

#include "drawing/PngImage.h"
#include "ld/BlockList.h"
#include "ld/ImageParameters.h"
#include "ld/LdPngWriter.h"
#include "support/PngRead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Simulation::BlockListNode;
using Simulation::BlockListNodeFourGammetes;
using Simulation::Locus;
using Simulation::Visualization::ImageParameters;
using Simulation::Visualization::LdPlotter;
using Simulation::Visualization::LdPrimePngWriter;
using Simulation::Visualization::LdRecord;
using Simulation::Visualization::LdRSquaredPngWriter;
using Simulation::Visualization::LdWriter;
using TestLd::HaplotypePool;
using TestSupport::Capture;
using TestSupport::Decoded;
using TestSupport::ReadPng;
using TestSupport::Rgb;
using TestSupport::ScratchDir;

namespace {

// Plots that draw cell values need this font file; HasFont lets those tests skip when it is
// absent, while the outline tests point the font at a file that does not exist so that nothing but
// outlines is drawn.
const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";
// Used to check how non-numbers fall through the colour and text comparisons: each NaN case below
// expects a definite colour or an empty text.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The 8-bit pixel a colour component is drawn as.
int Level(double v) { return static_cast<int>(std::lround(v * 255.0)); }

// Rounds each component the way the image stores it. For example, a green of 0.4 * 446 *
// 0.003921569 ≈ 0.6996 becomes lround(178.4) = 178.
Rgb Pixel(const LdPrimePngWriter::Colour& c) { return {Level(c.red), Level(c.green), Level(c.blue)}; }

// Loci 1,000 bp apart whose chromosomes are mosaics of three founder
// haplotypes, switching founder only between segments of segmentLength
// loci: inside a segment at most three of the four two-locus haplotypes
// occur (D' = 1, a haplotype block), across segments the founders are
// independent (D' near 0).
HaplotypePool SegmentPool(unsigned lociCount, unsigned segmentLength, unsigned chromosomes, unsigned seed) {
    // Locations run 1000, 2000, …, so locus k lies at 1000 * (k + 1) bp.
    std::vector<unsigned> locations;
    for (unsigned k = 0; k < lociCount; ++k)
        locations.push_back(1000 + 1000 * k);
    HaplotypePool pool(locations);
    std::mt19937 rng(seed);
    // Founder 0 is all 0 and founder 1 is all 1, so they give the (0,0) and (1,1) haplotypes at
    // any pair. Founder 2 adds one more, which keeps at most three of the four inside a segment.
    std::vector<std::vector<bool> > founders(3, std::vector<bool>(lociCount));
    for (unsigned k = 0; k < lociCount; ++k) {
        founders[0][k] = false;
        founders[1][k] = true;
        founders[2][k] = rng() % 2 == 0;
    }
    for (unsigned c = 0; c < chromosomes; ++c) {
        std::vector<bool> bits(lociCount);
        unsigned founder = 0;
        for (unsigned k = 0; k < lociCount; ++k) {
            // The founder is redrawn only at multiples of segmentLength. With segmentLength 4,
            // loci 0–3, 4–7 and 8–11 each copy one founder.
            if (k % segmentLength == 0)
                founder = rng() % 3;
            bits[k] = founders[founder][k];
        }
        // Each pass adds one chromosome, so the pool ends with `chromosomes` entries;
        // SetFrequencies is given that same count once all are added.
        pool.Add(bits);
    }
    pool.SetFrequencies(chromosomes);
    return pool;
}

// Records what a writer is given.
class RecordingWriter : public LdWriter {
public:
    // A null locus is recorded as ":-", so a row that is announced without a locus (the empty-row
    // marker) shows up as, for example, "H5:-".
    void WriteHeader(unsigned index, Locus* locus) override {
        calls.push_back("H" + std::to_string(index) + (locus ? ":" + locus->GetLabel() : ":-"));
    }
    // Only the partner's label is kept; the D', LOD and r² values are ignored because these tests
    // check only the order of calls.
    void Write(Locus& partner, float&, float&, float&) override { calls.push_back("W" + partner.GetLabel()); }
    // Returns the name plus ".rec", so a test can see that WriteLdData hands back whatever its
    // writer's Open returned.
    std::string Open(const char* name, std::vector<Locus>&, unsigned first, unsigned last) override {
        calls.push_back("O" + std::to_string(first) + "-" + std::to_string(last));
        return std::string(name) + ".rec";
    }
    void Close() override { calls.push_back("C"); }
    void AddBlock(BlockListNode*, unsigned) override {}

    std::vector<std::string> calls;
};

// ImageParameters::font and maxSnpsPerRow are static and shared by every plot. SetUp saves them
// and TearDown restores them, so a test that changes them does not leak into the next one.
class LdPlots : public TestLd::LdSettings {
protected:
    void SetUp() override {
        LdSettings::SetUp();
        font = ImageParameters::font;
        perRow = ImageParameters::maxSnpsPerRow;
        ImageParameters::font = kFont;
    }
    void TearDown() override {
        ImageParameters::font = font;
        ImageParameters::maxSnpsPerRow = perRow;
        LdSettings::TearDown();
    }

    static bool HasFont() { return std::filesystem::exists(kFont); }

    // Pixels in the rectangle that are drawn in the colour.
    static int Count(const Decoded& d, int x1, int y1, int x2, int y2, const Rgb& colour) {
        int n = 0;
        for (int y = std::max(1, y1); y <= std::min(d.height, y2); ++y)
            for (int x = std::max(1, x1); x <= std::min(d.width, x2); ++x)
                n += d.At(x, y) == colour ? 1 : 0;
        return n;
    }
    // Same clamped, inclusive window as Count, but it counts pixels that Decoded::Dark accepts
    // instead of one exact colour.
    static int CountDark(const Decoded& d, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = std::max(1, y1); y <= std::min(d.height, y2); ++y)
            for (int x = std::max(1, x1); x <= std::min(d.width, x2); ++x)
                n += d.Dark(x, y) ? 1 : 0;
        return n;
    }

    ScratchDir scratch{"ldplots"};
    std::string font;
    unsigned perRow = 0;
};

// A block over the index range, as the plots read it.
std::unique_ptr<BlockListNodeFourGammetes> Block(unsigned first, unsigned last) {
    // Only the index bounds matter to the plots. The 0.999f given to the constructor is never read
    // by these tests.
    std::unique_ptr<BlockListNodeFourGammetes> block(new BlockListNodeFourGammetes(0.999f));
    block->SetIndexBounds(first, last);
    return block;
}

} // namespace

TEST(LdPlotColours, CellColoursByDPrimeAndLod) {
    // Every non-pale colour with strong D' sets green and blue to (1 - D') * 446 * 0.003921569. At
    // D' 0.9 this is 0.1 * 446 * 0.003921569 ≈ 0.1749, which the last check holds to 0.175.
    const double g09 = 0.1 * 446 * 0.003921569;   // about 0.175
    struct Case {
        const char* what;
        float dPrime, lod;
        double r, g, b;
    };
    // With LOD above 2 and D' of 0.5 or more, red is 1 and green equals blue; D' below 0.5 gives
    // the pale colour. With LOD 2 or less, D' above 0.99 gives blue-grey, and anything else gives
    // red 0.95. At D' 0.3 that last case would give 0.7 * 446 / 255 ≈ 1.22 for green, which is
    // held to 1.
    const std::vector<Case> cases = {
        {"strong D', strong LOD: pure red", 1.0f, 3.0f, 1, 0, 0},
        {"D' 0.6, strong LOD: pink", 0.6f, 3.0f, 1, 0.4 * 446 * 0.003921569, 0.4 * 446 * 0.003921569},
        {"weak D', strong LOD: the pale colour", 0.3f, 3.0f, 1, 224 / 255.0, 244 / 255.0},
        {"D' 0.5 counts as strong", 0.5f, 3.0f, 1, 0.5 * 446 * 0.003921569, 0.5 * 446 * 0.003921569},
        {"strong D', LOD 1: blue-grey", 0.995f, 1.0f, 0.75, 0.75, 224 / 255.0},
        {"LOD 2 is not above 2", 0.995f, 2.0f, 0.75, 0.75, 224 / 255.0},
        {"D' 0.9, LOD 1", 0.9f, 1.0f, 0.95, g09, g09},
        {"D' above 1 gives no negative green", 1.004f, 3.0f, 1, 0, 0},
        {"D' 0.3, LOD 1: green beyond full is full", 0.3f, 1.0f, 0.95, 1, 1},
        {"a NaN LOD counts as 2 or less", 0.995f, NaN, 0.75, 0.75, 224 / 255.0},
        {"a NaN D' counts as strong, without colour", NaN, 3.0f, 1, 0, 0},
        {"a NaN D' counts as 0.99 or less", NaN, 1.0f, 0.95, 0, 0},
    };
    for (const Case& c : cases) {
        const LdPrimePngWriter::Colour colour = LdPrimePngWriter::DPrimeColour(c.dPrime, c.lod);
        EXPECT_NEAR(colour.red, c.r, 1e-6) << c.what;
        EXPECT_NEAR(colour.green, c.g, 1e-6) << c.what;
        EXPECT_NEAR(colour.blue, c.b, 1e-6) << c.what;
    }
    EXPECT_NEAR(g09, 0.175, 0.001);
}

TEST(LdPlotColours, GreyByRSquaredAndCellValues) {
    struct Case { float rSquared; double grey; };
    // Grey is 1 - r², so 0.25 gives 0.75. An r² above 1 or a NaN r² gives black, never a negative
    // or undefined level.
    for (const Case& c : std::vector<Case>{{0.0f, 1.0}, {1.0f, 0.0}, {0.25f, 0.75}, {1.02f, 0.0}, {NaN, 0.0}}) {
        const LdPrimePngWriter::Colour colour = LdPrimePngWriter::RSquaredColour(c.rSquared);
        EXPECT_NEAR(colour.red, c.grey, 1e-6) << c.rSquared;
        EXPECT_EQ(colour.red, colour.green);
        EXPECT_EQ(colour.red, colour.blue);
    }
    struct Text { float value; const char* text; };
    // The text is the value times 100, truncated and not rounded (0.875 gives "87", 0.999 gives
    // "99"). A value of 1 or more, or NaN, gives an empty string, and 0 still shows "0".
    for (const Text& t : std::vector<Text>{{1.0f, ""}, {1.004f, ""}, {0.999f, "99"}, {0.875f, "87"},
                                           {0.29f, "29"}, {0.0f, "0"}, {NaN, ""}})
        EXPECT_EQ(LdPrimePngWriter::CellText(t.value), t.text) << t.value;
}

TEST_F(LdPlots, CellsOfTheFirstTierCarryTheirValuesInTheirColours) {
    if (!HasFont())
        GTEST_SKIP() << "font not installed: " << kFont;
    // Twelve loci in segments of four, so pairs such as (0, 2) lie in one segment and pairs such
    // as (0, 5) cross segments.
    HaplotypePool pool = SegmentPool(12, 4, 1500, 7);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    plotter.Init();
    plotter.SetLabel("Chr1");
    unsigned height = 0, width = 0;
    // The name handed back is the prefix followed by the suffix and "-dp.png". The height and
    // width out-parameters receive the image size.
    const std::string dp = plotter.WriteLdDPrime(scratch.File("pool").c_str(), nullptr, height, width, 0, "sum");
    unsigned rsHeight = 0, rsWidth = 0;
    const std::string rs = plotter.WriteLdRSquared(scratch.File("pool").c_str(), nullptr, rsHeight, rsWidth, 0, "sum");
    EXPECT_EQ(dp, scratch.File("poolsum-dp.png"));
    EXPECT_EQ(rs, scratch.File("poolsum-rs.png"));
    EXPECT_TRUE(plotter.GetFailedOutputs().empty());

    ImageParameters layout;
    // A 12 by 12 layout rebuilds the full plot's geometry, so cell positions can be looked up
    // independently of the plotter.
    layout.Init(12, 12);
    const Decoded d = ReadPng(dp);
    const Decoded r = ReadPng(rs);
    ASSERT_TRUE(d.ok && r.ok);
    EXPECT_EQ(d.width, layout.width);
    EXPECT_EQ(d.height, layout.height);
    EXPECT_EQ(static_cast<int>(width), layout.width);
    EXPECT_EQ(static_cast<int>(height), layout.height);
    EXPECT_EQ(rsWidth, width);
    EXPECT_EQ(rsHeight, height);

    // Every pair of the pass: the top of its diamond (clear of its text) in
    // its colour; text below the centre exactly when the value is below 1.
    unsigned weak = 0;
    const LdRecord* records = plotter.GetRecords();
    for (std::size_t k = 0; k < plotter.GetRecordCount(); ++k) {
        const LdRecord& rec = records[k];
        // Records without a first locus are not pairs and have no cell, so only pair records are
        // checked.
        if (!rec.locusA)
            continue;
        const unsigned i = rec.locusA->GetID(), j = rec.locusB->GetID();
        const ImageParameters::Point p = layout.GetBlockPosition(i, j);
        SCOPED_TRACE(std::to_string(i) + "x" + std::to_string(j));
        const Rgb dColour = Pixel(LdPrimePngWriter::DPrimeColour(rec.dPrime, rec.lod));
        const Rgb rColour = Pixel(LdPrimePngWriter::RSquaredColour(rec.rSquared));
        EXPECT_EQ(d.At(p.x, p.y + 10), dColour);
        EXPECT_EQ(r.At(p.x, p.y + 10), rColour);
        // The text stands 6 pixels below the centre, centred; the window
        // keeps clear of the outlines along the cell's lower sides.
        const int textArea = 13 * 9;
        const int dText = textArea - Count(d, p.x - 6, p.y - 9, p.x + 6, p.y - 1, dColour);
        const int rText = textArea - Count(r, p.x - 6, p.y - 9, p.x + 6, p.y - 1, rColour);
        EXPECT_EQ(dText > 0, rec.dPrime < 1.0f) << rec.dPrime;
        // A black r² cell is expected to show no pixel differing from its colour in the window, so
        // there text is expected only when r² is below 1 and the cell is not black.
        EXPECT_EQ(rText > 0, rec.rSquared < 1.0f && rColour != Rgb({0, 0, 0})) << rec.rSquared;
        weak += rec.dPrime < 0.5f ? 1 : 0;
    }
    // Cross-segment founders are independent, so many pairs fall below D' 0.5. Without them, the
    // pale colour and text cases would go unchecked.
    EXPECT_GT(weak, 10u);
    // Pairs inside a segment are red D' cells.
    const ImageParameters::Point inside = layout.GetBlockPosition(0, 2);
    EXPECT_EQ(d.At(inside.x, inside.y + 10), (Rgb{255, 0, 0}));
}

// The D' and r² plots of a pool, written with their data deflated in parts
// at once, decode to the very pixels of the plots written by libpng in one
// piece.
TEST_F(LdPlots, PlotsDeflatedInPartsHoldThePixelsOfOnePiece) {
    if (!HasFont())
        GTEST_SKIP() << "font not installed: " << kFont;
    // encodingThreads is static, so it is saved here and set back once both plots have been
    // written with one and with three threads.
    const unsigned saved = Drawing::PngImage::encodingThreads;
    HaplotypePool pool = SegmentPool(90, 6, 1500, 3);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    plotter.Init();
    plotter.SetLabel("Chr1");
    std::vector<Decoded> plots[2];
    for (unsigned threads : {1u, 3u}) {
        Drawing::PngImage::encodingThreads = threads;
        const std::string prefix = scratch.File("parts" + std::to_string(threads));
        unsigned height = 0, width = 0;
        const std::string dp = plotter.WriteLdDPrime(prefix.c_str(), nullptr, height, width, 0, "sum");
        const std::string rs = plotter.WriteLdRSquared(prefix.c_str(), nullptr, height, width, 0, "sum");
        // The raw RGB size, width * height * 3, must reach kSplitBytes. Otherwise the three-thread
        // run would not split the data and the comparison would prove nothing; 90 loci are used to
        // make the image that large.
        ASSERT_GE(static_cast<std::size_t>(width) * height * 3, Drawing::PngImage::kSplitBytes);
        for (const std::string& file : {dp, rs}) {
            // Slot 0 holds the one-thread images and slot 1 the three-thread ones, each in the
            // order D' then r².
            plots[threads == 1 ? 0 : 1].push_back(ReadPng(file));
            ASSERT_TRUE(plots[threads == 1 ? 0 : 1].back().ok) << file;
        }
    }
    Drawing::PngImage::encodingThreads = saved;
    EXPECT_TRUE(plotter.GetFailedOutputs().empty());
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(plots[1][k].width, plots[0][k].width);
        EXPECT_EQ(plots[1][k].height, plots[0][k].height);
        // Decoded pixel bytes must be identical, not merely close: splitting the deflate stream
        // must not change a single pixel.
        EXPECT_TRUE(plots[1][k].data == plots[0][k].data) << (k == 0 ? "D'" : "r²");
    }
}

TEST_F(LdPlots, CellsOfLargerTiersCarryNoText) {
    if (!HasFont())
        GTEST_SKIP() << "font not installed: " << kFont;
    HaplotypePool pool = SegmentPool(150, 10, 600, 11);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    plotter.Init();
    unsigned height = 0, width = 0;
    // An empty suffix still yields a named image; the name is taken as returned and only its
    // pixels are checked.
    const std::string dp = plotter.WriteLdDPrime(scratch.File("mid").c_str(), nullptr, height, width, 0, "");
    const Decoded d = ReadPng(dp);
    ASSERT_TRUE(d.ok);
    ImageParameters layout;
    unsigned long rows = 0, columns = 0;
    // CountRC gives the rows and columns of the 0..149 plot. Init takes columns first and rows
    // second, as the call below passes them.
    plotter.CountRC(0, 149, rows, columns);
    layout.Init(static_cast<int>(columns), static_cast<int>(rows));
    // At 150 loci the layout turns off cell values, so any pixel that differs inside a diamond
    // would have to come from an outline.
    ASSERT_FALSE(layout.drawCellValues);
    // Weak pairs far from the diagonal: every pixel of the diamond is the
    // cell colour (the outlines run only along blocks near the diagonal).
    unsigned checked = 0;
    const LdRecord* records = plotter.GetRecords();
    for (std::size_t k = 0; k < plotter.GetRecordCount(); ++k) {
        const LdRecord& rec = records[k];
        if (!rec.locusA || rec.dPrime >= 0.5f)
            continue;
        const unsigned i = rec.locusA->GetID(), j = rec.locusB->GetID();
        // Pairs fewer than 12 loci apart are skipped, because an outline near the diagonal could
        // cross their diamond.
        if (j - i < 12)
            continue;
        const ImageParameters::Point p = layout.GetBlockPosition(i, j);
        const Rgb colour = Pixel(LdPrimePngWriter::DPrimeColour(rec.dPrime, rec.lod));
        // |dx| + |dy| <= 4: 41 pixels.
        int same = 0;
        // The rows of the diamond are 1, 3, 5, 7, 9, 7, 5, 3 and 1 pixels wide, which sums to the
        // 41 pixels that the assertion expects.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -(4 - std::abs(dy)); dx <= 4 - std::abs(dy); ++dx)
                same += d.At(p.x + dx, p.y + dy) == colour ? 1 : 0;
        ASSERT_EQ(same, 41) << i << "x" << j;
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

// Outlines on an image without cells and without text (no font), so every
// dark pixel below the header line belongs to an outline.
class LdOutlines : public LdPlots {
protected:
    struct Drawn {
        Decoded image;
        ImageParameters::Point header;   // of the block's first column
        int halfBlock;
    };

    Drawn Outline(unsigned lociCount, unsigned first, unsigned last, unsigned style, bool rSquared,
                  unsigned plotFirst = 0) {
        // A font path that does not exist keeps all text off the image, so dark pixels above the
        // header line can come only from outlines.
        ImageParameters::font = scratch.File("no-font.ttf");
        std::vector<Locus> loci;
        // plotFirst extra loci come before the plotted ones, so a plot can start at plotFirst
        // while block indices stay absolute.
        for (unsigned k = 0; k < lociCount + plotFirst; ++k)
            loci.emplace_back(k, 0, 0.5f, 0.5f, 0.0f, 0.0f, "L" + std::to_string(k), 1000 * (k + 1));
        ImageParameters* layout = new ImageParameters();
        layout->Init(static_cast<int>(lociCount), static_cast<int>(lociCount));
        std::unique_ptr<LdPrimePngWriter> writer(
            rSquared ? new LdRSquaredPngWriter(layout, loci[plotFirst].GetLocation(), loci.back().GetLocation())
                     : new LdPrimePngWriter(layout, loci[plotFirst].GetLocation(), loci.back().GetLocation()));
        const std::string name = scratch.File("outline" + std::to_string(++images));
        const std::string file =
            writer->Open(name.c_str(), loci, plotFirst, plotFirst + lociCount - 1);
        writer->SetBlockDensity(100, 100);
        auto block = Block(first, last);
        writer->AddBlock(block.get(), style);
        // The header column is relative to the plot and clamped at 0. A block at 25 in a plot
        // starting at 10 uses column 15, while one starting at 8 uses column 0 instead of wrapping
        // below zero. The position is taken before Close.
        const Drawn drawn{Decoded(), layout->GetHeaderPosition(first - std::min(first, plotFirst)),
                          layout->halfBlock};
        writer->Close();
        EXPECT_TRUE(writer->Written());
        Drawn out = drawn;
        // The file is read only after Close, which is when Written() turns true.
        out.image = ReadPng(file);
        EXPECT_TRUE(out.image.ok);
        return out;
    }

    int images = 0;
};

TEST_F(LdOutlines, EdgesAreAsThickAsStyleAndTierSay) {
    struct Case {
        const char* what;
        unsigned loci, style;
        int lines;
    };
    const std::vector<Case> cases = {
        {"first tier, style 1", 20, 1, 4},   {"first tier, style 3", 20, 3, 10},
        {"middle tier, style 1", 150, 1, 3}, {"middle tier, style 3", 150, 3, 7},
        {"smallest tier, style 1", 600, 1, 2}, {"smallest tier, style 3", 600, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn o = Outline(c.loci, 2, 6, c.style, false);
        const int hb = o.halfBlock;
        // Two steps into the left edge, the lines cross the column at
        // header - 2 hb + 1 down to header - 2 hb - (t - 1).
        const int x = o.header.x - hb + 2 * hb;
        const int y0 = o.header.y - 2 * hb;
        EXPECT_EQ(CountDark(o.image, x, y0 - 25, x, o.header.y - 1), c.lines);
        // The lines start one pixel below y0 and reach c.lines - 2 pixels above it. Together with
        // the count, this pins both where the edge is and how thick it is.
        EXPECT_TRUE(o.image.Dark(x, y0 + 1));
        EXPECT_TRUE(o.image.Dark(x, y0 - (c.lines - 2)));
    }
}

TEST_F(LdOutlines, FiveLociMakeTwoEdgesOfFiveStepsMeetingUnderTheBlock) {
    const Drawn o = Outline(20, 2, 6, 1, false);
    const int hb = o.halfBlock;
    // On the 20-locus first tier a half-step is 18 pixels, so a column is 36 pixels wide.
    ASSERT_EQ(hb, 18);
    const ImageParameters::Point h = o.header;
    // Left edge from (hx - 18, hy) to (hx + 72, hy - 90); right edge from
    // (hx + 4 * 36 + 18, hy) to the same point.
    EXPECT_TRUE(o.image.Dark(h.x - 18, h.y));
    EXPECT_TRUE(o.image.Dark(h.x + 4 * 36 + 18, h.y));
    // The apex lies two columns (72 pixels) right of the first header and five half-steps (90
    // pixels) up, which is the midpoint of the five loci 2..6.
    EXPECT_TRUE(o.image.Dark(h.x + 72, h.y - 90));
    EXPECT_TRUE(o.image.Dark(h.x + 72, h.y - 92));
    // The style 1 line covers h.y - 90 through h.y - 92 and stops before h.y - 93.
    EXPECT_FALSE(o.image.Dark(h.x + 72, h.y - 93));
    EXPECT_FALSE(o.image.Dark(h.x - 19, h.y));
    // Inside the triangle nothing is drawn.
    EXPECT_EQ(CountDark(o.image, h.x + 50, h.y - 60, h.x + 90, h.y - 50), 0);
}

TEST_F(LdOutlines, RSquaredOutlinesAreRed) {
    const Drawn o = Outline(20, 2, 6, 1, true);
    // In the r² plot the outline colour is 255, 51, 51, and none of it counts as dark. Above the
    // header line there must be more than 2 * 4 * 80 = 640 such pixels and no dark pixel at all.
    const Rgb red{255, 51, 51};
    EXPECT_EQ(o.image.At(o.header.x + 72, o.header.y - 90), red);
    EXPECT_EQ(o.image.At(o.header.x - 18, o.header.y), red);
    EXPECT_GT(Count(o.image, 1, 1, o.image.width, o.header.y - 1, red), 2 * 4 * 80);
    EXPECT_EQ(CountDark(o.image, 1, 1, o.image.width, o.header.y - 1), 0);
}

TEST_F(LdOutlines, BlocksOutsideThePlotAreNotOutlined) {
    // Plot of loci 10 .. 29: blocks starting before it, ending after it, or
    // starting at its last locus draw nothing; one ending at its last locus
    // keeps both edges.
    const Drawn none = Outline(20, 8, 12, 1, false, 10);
    const int below = CountDark(none.image, 1, 1, none.image.width, none.header.y - 1);
    EXPECT_EQ(below, 0);
    // Block 25..30 ends past the last locus, 29, and block 29..29 starts at the last locus. Both
    // are measured against the first image's size and header line.
    EXPECT_EQ(CountDark(Outline(20, 25, 30, 1, false, 10).image, 1, 1, none.image.width, none.header.y - 1), 0);
    EXPECT_EQ(CountDark(Outline(20, 29, 29, 1, false, 10).image, 1, 1, none.image.width, none.header.y - 1), 0);

    const Drawn end = Outline(20, 25, 29, 1, false, 10);
    // Column 15 is 25 - 10, the block's first locus within the plot.
    const ImageParameters::Point h = end.header;   // column 15 of the plot
    EXPECT_TRUE(end.image.Dark(h.x - 18, h.y));
    EXPECT_TRUE(end.image.Dark(h.x + 4 * 36 + 18, h.y));
}

TEST_F(LdOutlines, AnEdgeGoesOnInTheImageRowWhereItsCellsAre) {
    // This is restored by TearDown. Ten columns per row split the 20 loci into two image rows.
    ImageParameters::maxSnpsPerRow = 10;
    // 20 loci in two rows of 10. The block 6 .. 14: the left edge's cells
    // (6, 6 + s) lie in the first row up to s = 7; the cell (6, 14) lies in
    // the second (its midpoint is column 10), and so does the whole right
    // edge.
    const Drawn o = Outline(20, 6, 14, 1, true);
    ImageParameters layout;
    layout.Init(20, 20);
    ASSERT_EQ(layout.rowCount, 2);
    const Rgb red{255, 51, 51};
    const ImageParameters::Point last = layout.GetBlockPosition(6, 14);
    const ImageParameters::Point before = layout.GetBlockPosition(6, 13);
    // The cell (6, 14) is looked up by its position in the second row; the outline passing through
    // it must be red there.
    EXPECT_EQ(o.image.At(last.x - 9, last.y - 9), red);       // the cell (6, 14) in the second row
    EXPECT_EQ(o.image.At(before.x - 9, before.y - 9), red);   // the cell (6, 13) in the first row
    const ImageParameters::Point right = layout.GetBlockPosition(14, 14);
    EXPECT_EQ(o.image.At(right.x + 18, right.y), red);
    // No line joins the rows: the second row's header strip holds none.
    const int secondHeader = layout.GetHeaderPosition(10).y;
    // The strip from two pixels below the second header line to the header's full height must hold
    // no red, so no segment joins the first row's edge to the second row's.
    EXPECT_EQ(Count(o.image, 1, secondHeader + 2, o.image.width, secondHeader + layout.headerHeight, red), 0);
}

TEST_F(LdOutlines, AClosedPlotIsWrittenOnceAndNotAgainWhenItGoes) {
    ImageParameters::font = scratch.File("no-font.ttf");
    std::vector<Locus> loci;
    for (unsigned k = 0; k < 4; ++k)
        loci.emplace_back(k, 0, 0.5f, 0.5f, 0.0f, 0.0f, "L" + std::to_string(k), 1000 * (k + 1));
    ImageParameters* layout = new ImageParameters();
    // Four columns and three rows, since four loci have three rows of pairs.
    layout->Init(4, 3);
    std::string file;
    {
        LdPrimePngWriter writer(layout, 1000, 4000);
        file = writer.Open(scratch.File("once").c_str(), loci, 0, 3);
        // Open alone does not count as written; only Close sets Written().
        EXPECT_FALSE(writer.Written());
        writer.Close();
        EXPECT_TRUE(writer.Written());
        ASSERT_TRUE(std::filesystem::exists(file));
        std::filesystem::remove(file);
    }
    // The file was removed after Close, so it staying absent after the writer is destroyed shows
    // that destruction does not write the image a second time.
    EXPECT_FALSE(std::filesystem::exists(file));
    // A writer that was never closed still writes its image when it goes.
    ImageParameters* unclosed = new ImageParameters();
    unclosed->Init(4, 3);
    {
        LdPrimePngWriter writer(unclosed, 1000, 4000);
        file = writer.Open(scratch.File("unclosed").c_str(), loci, 0, 3);
    }
    EXPECT_TRUE(ReadPng(file).ok);
}

TEST_F(LdPlots, RowsAndCellsFollowTheWritersCalls) {
    ImageParameters::font = scratch.File("no-font.ttf");
    std::vector<Locus> loci;
    for (unsigned k = 0; k < 4; ++k)
        loci.emplace_back(k, 0, 0.5f, 0.5f, 0.0f, 0.0f, "L" + std::to_string(k), 1000 * (k + 1));
    ImageParameters* layout = new ImageParameters();
    layout->Init(4, 3);
    LdPrimePngWriter writer(layout, 1000, 4000);
    const std::string file = writer.Open(scratch.File("calls").c_str(), loci, 0, 3);
    // D' 1 with LOD 5 is the strong, strong case, so the cell is pure red (255, 0, 0).
    float one = 1.0f, lod = 5.0f, r2 = 1.0f;
    // A Write before any row draws nothing; a second WriteHeader before any
    // Write leaves the first row empty: (1, 2) is the first cell drawn.
    writer.Write(loci[1], one, lod, r2);
    writer.WriteHeader(0, &loci[0]);
    // Moving to row 1 before any Write leaves row 0 with no cells, so (0, 1) is not red.
    writer.WriteHeader(1, &loci[1]);
    writer.Write(loci[2], one, lod, r2);
    writer.Close();
    const Decoded d = ReadPng(file);
    ASSERT_TRUE(d.ok);
    const Rgb red{255, 0, 0};
    const ImageParameters::Point drawn = writer.Layout().GetBlockPosition(1, 2);
    const ImageParameters::Point empty = writer.Layout().GetBlockPosition(0, 1);
    EXPECT_EQ(d.At(drawn.x, drawn.y), red);
    EXPECT_NE(d.At(empty.x, empty.y), red);
    // Exactly one red cell: a diamond |dx| + |dy| ≤ 16 has 2 * 16² + 2 * 16 + 1 = 545 pixels.
    EXPECT_EQ(Count(d, 1, 1, d.width, d.height, red), 16 * 16 * 2 + 2 * 16 + 1);
}

TEST(LdPlotRange, BlockWidenedByTheBuffer) {
    struct Case { unsigned first, last, buffer; std::size_t n; unsigned plotFirst, plotLast; };
    // The first index is lowered by the buffer but not below 0, and the last is raised by it but
    // held to n - 1. For example, 990..999 with 50 and n = 1000 gives 940..999.
    const std::vector<Case> cases = {
        {10, 20, 50, 1000, 0, 70},
        {10, 20, 5, 1000, 5, 25},
        {990, 999, 50, 1000, 940, 999},
        {10, 20, 10, 1000, 0, 30},                    // a buffer equal to the start reaches 0
        {10, 20, 0, 1000, 10, 20},
        {10, 20, 4294967295u, 1000, 0, 999},          // no overflow past the end
        {4294967290u, 4294967295u, 50, 4294967296ull, 4294967240u, 4294967295u},
    };
    for (const Case& c : cases) {
        // The outputs start at 1, which no case expects, so a case passes only if PlotRange sets
        // both.
        unsigned first = 1, last = 1;
        LdPlotter::PlotRange(c.first, c.last, c.buffer, c.n, first, last);
        EXPECT_EQ(first, c.plotFirst) << c.first << "-" << c.last << " +" << c.buffer;
        EXPECT_EQ(last, c.plotLast) << c.first << "-" << c.last << " +" << c.buffer;
    }
}

TEST_F(LdPlots, PlotNamesAndCaptions) {
    ImageParameters::font = scratch.File("no-font.ttf");
    HaplotypePool pool = SegmentPool(40, 8, 400, 3);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    // Init hands back the ranked block list, and its front is used as the block for the named
    // plots.
    std::vector<BlockListNode*>* ranked = plotter.Init();
    ASSERT_FALSE(ranked->empty());
    plotter.SetLabel("Chr1");
    BlockListNode* block = ranked->front();
    unsigned h = 0, w = 0;
    const std::string prefix = scratch.File("pool.ld");
    // The suffix is appended directly after the prefix, with no separator: "pool.ld" and "sum"
    // give "pool.ldsum-dp.png".
    EXPECT_EQ(plotter.WriteLdDPrime(prefix.c_str(), nullptr, h, w, 0, "sum"), prefix + "sum-dp.png");
    EXPECT_EQ(plotter.WriteLdRSquared(prefix.c_str(), nullptr, h, w, 0, "sum"), prefix + "sum-rs.png");
    const std::string blockName = prefix + ".3";
    EXPECT_EQ(plotter.WriteLdDPrime(blockName.c_str(), block, h, w, 50, "-ovr"), prefix + ".3-ovr-dp.png");
    // Buffers of 50 and 5 loci differ only in the range each plot spans; the detail plot's size is
    // checked against a range rebuilt with the same buffer.
    EXPECT_EQ(plotter.WriteLdRSquared(blockName.c_str(), block, h, w, 5, "-det"), prefix + ".3-det-rs.png");
    for (const char* file : {"pool.ldsum-dp.png", "pool.ldsum-rs.png", "pool.ld.3-ovr-dp.png", "pool.ld.3-det-rs.png"})
        EXPECT_TRUE(ReadPng(scratch.File(file)).ok) << file;
    // The detail plot spans the block and five loci on each side.
    unsigned first = 0, last = 0;
    // The detail range is rebuilt with the same buffer of 5 and the pool's 40 loci, so the
    // reported height and width can be compared with a freshly built layout.
    LdPlotter::PlotRange(block->GetFirstIndex(), block->GetLastIndex(), 5, 40, first, last);
    unsigned long rows = 0, columns = 0;
    plotter.CountRC(first, last, rows, columns);
    ImageParameters layout;
    layout.Init(static_cast<int>(columns), static_cast<int>(rows));
    EXPECT_EQ(static_cast<int>(w), layout.width);
    EXPECT_EQ(static_cast<int>(h), layout.height);
    EXPECT_EQ(ReadPng(scratch.File("pool.ld.3-det-rs.png")).width, layout.width);

    EXPECT_EQ(LdPlotter::PlotCaption("Chr1", nullptr, false), "Chr1: D'");
    EXPECT_EQ(LdPlotter::PlotCaption("Chr1", nullptr, true), "Chr1: R^2");
    std::vector<Locus> ab = {Locus(0, 0, 0.5f, 0.5f, 0, 0, "A", 100), Locus(1, 0, 0.5f, 0.5f, 0, 0, "B", 200)};
    BlockListNodeFourGammetes labelled(0.999f);
    labelled.SetIndexBounds(0, 1);
    // ValidateBlocks with the two loci gives the block the labels that the caption shows as "A_B"
    // between parentheses after the chromosome label.
    labelled.ValidateBlocks(ab, nullptr);
    EXPECT_EQ(LdPlotter::PlotCaption("Chr1", &labelled, false), "Chr1(A_B): D'");
    EXPECT_EQ(LdPlotter::PlotCaption("Chr1", &labelled, true), "Chr1(A_B): R^2");
}

TEST_F(LdPlots, BothPlotsGetTheBlockDensitiesOfAllCompletedBlocks) {
    ImageParameters::font = scratch.File("no-font.ttf");
    HaplotypePool pool = SegmentPool(40, 8, 400, 5);
    // Loci 20–39 are spaced 3000 bp apart, starting at 21000, against 1000 bp for the first 20.
    // This makes block densities differ, which the ASSERT_LT below requires.
    for (unsigned k = 20; k < 40; ++k)   // the later segments lie wider apart
        pool.loci[k].SetLocation(1000 + 1000 * 20 + 3000 * (k - 20));
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    plotter.Init();
    unsigned minDensity = ~0u, maxDensity = 0;
    for (const BlockListNode* b : plotter.GetBlocks().Completed()) {
        minDensity = std::min(minDensity, b->GetBlockDensity());
        maxDensity = std::max(maxDensity, b->GetBlockDensity());
    }
    ASSERT_LT(minDensity, maxDensity);
    unsigned h = 0, w = 0;
    plotter.WriteLdRSquared(scratch.File("p").c_str(), nullptr, h, w, 0, "");
    // Both the r² plot and the D' plot must leave the minimum and maximum density set to those of
    // the completed blocks.
    EXPECT_EQ(plotter.GetMinBlockDensity(), minDensity);
    EXPECT_EQ(plotter.GetMaxBlockDensity(), maxDensity);
    plotter.WriteLdDPrime(scratch.File("p").c_str(), nullptr, h, w, 0, "");
    EXPECT_EQ(plotter.GetMinBlockDensity(), minDensity);
    EXPECT_EQ(plotter.GetMaxBlockDensity(), maxDensity);
    // After Init, the ranked list is the block list's own validBlocks, not a copy.
    EXPECT_EQ(plotter.GetRankedBlocks(), &plotter.GetBlocks().validBlocks);
}

TEST_F(LdPlots, AnRSquaredPlotBeforeInitOutlinesTheValidBlocks) {
    ImageParameters::font = scratch.File("no-font.ttf");
    HaplotypePool pool = SegmentPool(16, 8, 400, 5);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    // Without Init there is no ranked list, yet the r² plot must still draw outlines: more than
    // 100 pixels in the red outline colour.
    ASSERT_EQ(plotter.GetRankedBlocks(), nullptr);
    unsigned h = 0, w = 0;
    const std::string rs = plotter.WriteLdRSquared(scratch.File("early").c_str(), nullptr, h, w, 0, "");
    const Decoded d = ReadPng(rs);
    ASSERT_TRUE(d.ok);
    EXPECT_GT(Count(d, 1, 1, d.width, d.height, Rgb{255, 51, 51}), 100);
}

TEST_F(LdPlots, AnEmptyPlotIsSkippedWithAMessageAndTheRunGoesOn) {
    // No locus qualifies (every minor-allele frequency is 0).
    HaplotypePool pool({1000, 2000, 3000});
    pool.Add({false, false, false}, 20);
    pool.SetFrequencies(20);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    plotter.Init();
    // Starting both at 7 shows that a skipped plot writes 0 to each out-parameter.
    unsigned h = 7, w = 7;
    std::string dp = "unset", rs = "unset";
    const std::string out = Capture([&] {
        dp = plotter.WriteLdDPrime(scratch.File("empty").c_str(), nullptr, h, w, 0, "sum");
        rs = plotter.WriteLdRSquared(scratch.File("empty").c_str(), nullptr, h, w, 0, "sum");
    });
    // The message is printed once per plot. A skipped empty plot returns an empty name and is not
    // counted as a failed output.
    EXPECT_EQ(out, "Unable to write an empty png!\nUnable to write an empty png!\n");
    EXPECT_EQ(dp, "");
    EXPECT_EQ(rs, "");
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(w, 0u);
    EXPECT_TRUE(plotter.GetFailedOutputs().empty());
    // No file of any kind may be left behind in the scratch directory.
    EXPECT_TRUE(scratch.Names().empty());
    std::string report = "unset";
    EXPECT_EQ(Capture([&] { report = plotter.WriteLdReport(scratch.File("empty").c_str(), nullptr); }), "");
    EXPECT_EQ(report, "");
}

TEST_F(LdPlots, PlotsAndReportsThatCannotBeWrittenAreNamedAndNotReturned) {
    ImageParameters::font = scratch.File("no-font.ttf");
    HaplotypePool pool = SegmentPool(12, 4, 200, 9);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);
    plotter.Init();
    // The directories do not exist, so every file write fails.
    const std::string prefix = scratch.File("missing/dir/pool");
    unsigned h = 0, w = 0;
    std::string dp = "unset", rs = "unset", ld = "unset";
    const std::string out = Capture([&] {
        dp = plotter.WriteLdDPrime(prefix.c_str(), nullptr, h, w, 0, "sum");
        rs = plotter.WriteLdRSquared(prefix.c_str(), nullptr, h, w, 0, "sum");
        ld = plotter.WriteLdReport(prefix.c_str(), nullptr);
    });
    EXPECT_EQ(dp, "");
    EXPECT_EQ(rs, "");
    EXPECT_EQ(ld, "");
    // Each failure prints "FileIOError: " and the path, in the order written. The report's path is
    // the prefix followed by ".ld".
    EXPECT_EQ(out, "FileIOError: " + prefix + "sum-dp.png\nFileIOError: " + prefix + "sum-rs.png\nFileIOError: " +
                       prefix + ".ld\n");
    // Failed paths are kept in order, and only those that failed are listed.
    EXPECT_EQ(plotter.GetFailedOutputs(),
              (std::vector<std::string>{prefix + "sum-dp.png", prefix + "sum-rs.png", prefix + ".ld"}));
    EXPECT_TRUE(scratch.Names().empty());
    // The same plotter goes on writing where it can.
    EXPECT_EQ(plotter.WriteLdDPrime(scratch.File("ok").c_str(), nullptr, h, w, 0, ""), scratch.File("ok-dp.png"));
    // The later successful plot adds nothing to the list, which stays at the three earlier
    // failures.
    EXPECT_EQ(plotter.GetFailedOutputs().size(), 3u);
}

TEST_F(LdPlots, RecordsStreamRowByRowUpToTheRangesLastLocus) {
    // Seven loci, all within reach except the last, 600 kb on.
    HaplotypePool pool({1000, 2000, 3000, 4000, 5000, 6000, 700000});
    std::mt19937 rng(1);
    for (unsigned c = 0; c < 100; ++c) {
        std::vector<bool> bits;
        for (int k = 0; k < 7; ++k)
            bits.push_back(rng() % 2 == 0);
        pool.Add(bits);
    }
    pool.SetFrequencies(100);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);

    RecordingWriter range;
    // For the range 2..5, each locus before the last gets a header followed by its later partners
    // up to 5. The last locus gets no row, and the expected calls hold no "C", so no Close is
    // seen.
    EXPECT_EQ(plotter.WriteLdData("r", 2, 5, &range, 0), "r.rec");
    EXPECT_EQ(range.calls, (std::vector<std::string>{"O2-5", "H2:SNP2", "WSNP3", "WSNP4", "WSNP5", "H3:SNP3",
                                                      "WSNP4", "WSNP5", "H4:SNP4", "WSNP5"}));

    // Locus 5 reaches nobody: its row is one empty-row marker.
    RecordingWriter tail;
    plotter.WriteLdData("t", 4, 6, &tail, 0);
    // Locus 6 lies beyond reach and is the range's last locus, so locus 5 has no partner in range
    // and gets the "H5:-" marker instead of being left out.
    EXPECT_EQ(tail.calls, (std::vector<std::string>{"O4-6", "H4:SNP4", "WSNP5", "H5:-"}));

    // The block form: the block's range, its last index held to the loci;
    // nothing at all for an empty range.
    auto block = Block(3, 40);
    RecordingWriter blockWriter;
    // The block 3..40 is held to the seven loci, so Open receives 3..6.
    EXPECT_EQ(plotter.WriteLdData("b", block.get(), &blockWriter, 0), "b.rec");
    EXPECT_EQ(blockWriter.calls.front(), "O3-6");
    auto beyond = Block(9, 12);
    RecordingWriter none;
    std::string result = "unset";
    // A block beyond the loci gives an empty range: nothing is opened, the result is empty, and
    // whatever is printed is discarded.
    Capture([&] { result = plotter.WriteLdData("n", beyond.get(), &none, 0); });
    EXPECT_EQ(result, "");
    EXPECT_TRUE(none.calls.empty());

    // The older pass leaves rows without partners out: no empty-row header.
    LdPlotter older(0.0001f, pool.chromosomes, pool.loci);
    // Passing false selects the older pass, whose output, checked below, has no "H5:-" row.
    TestLd::RunPass(older, false);
    RecordingWriter old;
    older.WriteLdData("o", 4, 6, &old, 0);
    EXPECT_EQ(old.calls, (std::vector<std::string>{"O4-6", "H4:SNP4", "WSNP5"}));
}

TEST_F(LdPlots, AWriterGivenARangeWithoutAPassRunsTheOlderPass) {
    HaplotypePool pool = SegmentPool(5, 5, 50, 2);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    RecordingWriter writer;
    const std::string out = Capture([&] { plotter.WriteLdData("w", 0, 4, &writer, 0); });
    EXPECT_NE(out.find("Attempting to write LD data for SNPs SNP0\tSNP4"), std::string::npos);
    // Five loci give one Open, headers for rows 0–3 and 5 * 4 / 2 = 10 pairs, which is 15 calls;
    // again none of them is a Close.
    EXPECT_EQ(writer.calls.size(), 1u + 4u + 10u);
}
