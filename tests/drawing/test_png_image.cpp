#include "drawing/PngImage.h"
#include "support/PngRead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Drawing::PngImage;

const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";

using TestSupport::Decoded;
using TestSupport::ReadPng;
using TestSupport::Rgb;

class PngImageTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return scratch_.File(name); }

    // Writes the image and decodes the file again.
    static Decoded Written(PngImage& image) {
        EXPECT_TRUE(image.close());
        Decoded d = ReadPng(image.getfilename());
        EXPECT_TRUE(d.ok);
        return d;
    }

    static int CountDark(const Decoded& d, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += d.Dark(x, y) ? 1 : 0;
        return n;
    }

    TestSupport::ScratchDir scratch_{"drawing"};
};

TEST_F(PngImageTest, WritesEightBitRgbOfTheSizeFilledWithTheBackground) {
    PngImage image(20, 10, 0.65, Path("bg.png").c_str());
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.rgb8);
    EXPECT_EQ(d.width, 20);
    EXPECT_EQ(d.height, 10);
    EXPECT_EQ(d.At(1, 1), (Rgb{166, 166, 166}));
    EXPECT_EQ(d.At(20, 10), (Rgb{166, 166, 166}));
}

TEST_F(PngImageTest, OriginIsBottomLeftAndColoursScaleAndClamp) {
    PngImage image(6, 4, 0.0, Path("plot.png").c_str());
    image.plot(1, 1, 65535, 0, 32768);        // bottom-left
    image.plot(6, 4, 70000, -5, 257);         // top-right, clamped
    image.plot(1, 4, 0.5, 1.5, -0.2);         // top-left, doubles clamped
    image.plot(6, 1, 0.2, 0.0, 1.0);          // bottom-right
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    // The last row of the file is y = 1.
    EXPECT_EQ(d.data[(3 * 6 + 0) * 3], 255);
    EXPECT_EQ(d.At(1, 1), (Rgb{255, 0, 128}));
    EXPECT_EQ(d.At(6, 4), (Rgb{255, 0, 1}));
    EXPECT_EQ(d.At(1, 4), (Rgb{128, 255, 0}));
    EXPECT_EQ(d.At(6, 1), (Rgb{51, 0, 255}));
    EXPECT_EQ(d.At(2, 2), (Rgb{0, 0, 0}));
}

TEST_F(PngImageTest, LinesIncludeBothEndsInEitherColourForm) {
    PngImage image(12, 12, 1.0, Path("line.png").c_str());
    image.line(2, 3, 9, 3, 0, 0, 65535);             // horizontal, integer colour
    image.line(6, 11, 4, 1, 1.0, 0.0, 0.0);          // steep, reversed, double colour
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    const Rgb blue{0, 0, 255}, red{255, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(d.At(2, 3), blue);
    EXPECT_EQ(d.At(9, 3), blue);
    EXPECT_EQ(d.At(1, 3), white);
    EXPECT_EQ(d.At(10, 3), white);
    EXPECT_EQ(d.At(6, 11), red);
    EXPECT_EQ(d.At(4, 1), red);
    // The steep line has exactly one pixel on every row it spans, and only
    // between its ends.
    for (int y = 1; y <= 11; ++y) {
        int count = 0;
        for (int x = 1; x <= 12; ++x)
            count += d.At(x, y) == red ? 1 : 0;
        EXPECT_EQ(count, 1) << "row " << y;
        for (int x = 1; x <= 12; ++x)
            if (d.At(x, y) == red) {
                EXPECT_GE(x, 4);
                EXPECT_LE(x, 6);
            }
    }
    EXPECT_EQ(d.At(6, 12), white);
}

TEST_F(PngImageTest, DrawingOutsideTheImageChangesNothing) {
    PngImage image(10, 8, 0.5, Path("clip.png").c_str());
    image.plot(0, 1, 0, 0, 0);
    image.plot(11, 1, 0, 0, 0);
    image.plot(1, 0, 0.0, 0.0, 0.0);
    image.plot(1, 9, 0.0, 0.0, 0.0);
    image.line(-500, -400, -2, -1, 0, 0, 0);
    image.line(11, 9, 300, 900, 0.0, 0.0, 0.0);
    image.filledsquare(-50, -50, 0, 0, 0, 0, 0);
    image.filledsquare(11, 1, 40, 8, 0, 0, 0);
    image.filledsquare_blend(-9, 9, 20, 30, 1.0, 0.0, 0.0, 0.0);
    image.filleddiamond(-20, 4, 10, 10, 0.0, 0.0, 0.0);
    image.filleddiamond(5, 100, 10, 10, 0.0, 0.0, 0.0);
    image.plot_text(kFont, 20, -200, -200, 0.0, "Hello", 0, 0, 0);
    image.plot_text(kFont, 20, 500, 4, 0.0, "Hello", 0, 0, 0);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    for (int y = 1; y <= 8; ++y)
        for (int x = 1; x <= 10; ++x)
            ASSERT_EQ(d.At(x, y), (Rgb{128, 128, 128})) << x << "," << y;
}

TEST_F(PngImageTest, ShapesCrossingTheEdgeKeepOnlyTheirInsidePart) {
    PngImage image(10, 8, 1.0, Path("cross.png").c_str());
    image.line(-100, 5, 100, 5, 0, 0, 0);          // no wrap into rows 4 or 6
    image.filledsquare(8, -3, 30, 2, 0, 0, 0);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    for (int x = 1; x <= 10; ++x) {
        EXPECT_TRUE(d.Dark(x, 5));
        EXPECT_FALSE(d.Dark(x, 4));
        EXPECT_FALSE(d.Dark(x, 6));
    }
    EXPECT_EQ(CountDark(d, 1, 1, 10, 3), 6);      // x 8..10, y 1..2
    EXPECT_TRUE(d.Dark(10, 1));
    EXPECT_FALSE(d.Dark(7, 1));
}

TEST_F(PngImageTest, FilledSquareTakesCornersInEitherOrder) {
    PngImage image(12, 10, 1.0, Path("square.png").c_str());
    image.filledsquare(8, 7, 3, 2, 0, 65535, 0);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    const Rgb green{0, 255, 0}, white{255, 255, 255};
    EXPECT_EQ(d.At(3, 2), green);
    EXPECT_EQ(d.At(8, 7), green);
    EXPECT_EQ(d.At(3, 7), green);
    EXPECT_EQ(d.At(8, 2), green);
    EXPECT_EQ(d.At(2, 2), white);
    EXPECT_EQ(d.At(9, 7), white);
    EXPECT_EQ(d.At(3, 1), white);
    EXPECT_EQ(d.At(3, 8), white);
}

TEST_F(PngImageTest, BlendMixesColourWithWhatIsThere) {
    PngImage image(10, 10, 0.4, Path("blend.png").c_str());   // background 102
    image.filledsquare_blend(7, 6, 2, 3, 0.5, 0.0, 0.8, 0.4);
    image.filledsquare_blend(9, 9, 9, 9, 0.5, 0.0, 0.8, 0.4);
    image.filledsquare_blend(9, 9, 9, 9, 0.5, 0.0, 0.8, 0.4);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.At(2, 3), (Rgb{51, 153, 102}));
    EXPECT_EQ(d.At(7, 6), (Rgb{51, 153, 102}));
    EXPECT_EQ(d.At(8, 6), (Rgb{102, 102, 102}));
    // A second blend starts from the first one's result.
    Rgb twice = d.At(9, 9);
    EXPECT_NEAR(twice.r, 26, 1);
    EXPECT_NEAR(twice.g, 178, 1);
    EXPECT_NEAR(twice.b, 102, 1);
}

// Each channel of a blended pixel is round((opacity * colour + (1 - opacity)
// * old / 255) * 255), rounded half away from zero, worked out per pixel as
// the plain formula gives it, for every old value 0..255 of every channel
// (several pixels of a rectangle share old values, and a rectangle's pixels
// differ in them), opacities and colours at rounding edges, and out-of-range
// ones clamped. Plotted doubles round the same way, halves included.
TEST_F(PngImageTest, BlendAndDoubleColoursRoundEveryValueAsTheFormula) {
    auto expected = [](double opacity, double colour, int old) {
        auto clamp = [](double v) { return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v); };
        const double a = clamp(opacity), c = clamp(colour);
        const double v = a * c + (1.0 - a) * (old / 255.0);
        if (!(v > 0.0))
            return 0;
        return v >= 1.0 ? 255 : static_cast<int>(std::lround(v * 255.0));
    };
    struct Blend {
        double opacity, r, g, b;
    };
    const Blend blends[] = {{0.5, 0.0, 0.8, 0.4},  {0.85, 0.85, 0.95, 0.95}, {0.45, 0.85, 0.85, 0.95},
                            {1.0 / 3, 0.5, 1.0 / 255, 2.5 / 255}, {0.0, 1.0, 0.0, 0.3}, {1.0, 0.2, 0.7, 1.0},
                            {1.7, -0.5, 2.0, std::nan("")}, {-1.0, 0.5, 0.5, 0.5}};
    const int rows = static_cast<int>(sizeof blends / sizeof blends[0]);
    // Column x holds old values x - 1, 255 - (x - 1) and 7 (x - 1) mod 256;
    // the rows repeat them twice over, so each rectangle meets every value.
    PngImage image(512, 2 * rows, 0.5, Path("blend_all.png").c_str());
    auto old = [](int x, int c) {
        const int v = (x - 1) % 256;
        return c == 0 ? v : (c == 1 ? 255 - v : (7 * v) % 256);
    };
    for (int y = 1; y <= 2 * rows; ++y)
        for (int x = 1; x <= 512; ++x)
            image.plot(x, y, old(x, 0) * 257, old(x, 1) * 257, old(x, 2) * 257);
    for (int k = 0; k < rows; ++k)
        image.filledsquare_blend(512, 2 * k + 2, 1, 2 * k + 1, blends[k].opacity, blends[k].r, blends[k].g,
                                 blends[k].b);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    for (int k = 0; k < rows; ++k)
        for (int y = 2 * k + 1; y <= 2 * k + 2; ++y)
            for (int x = 1; x <= 512; ++x) {
                const Rgb got = d.At(x, y);
                ASSERT_EQ(got.r, expected(blends[k].opacity, blends[k].r, old(x, 0))) << "blend " << k << " x " << x;
                ASSERT_EQ(got.g, expected(blends[k].opacity, blends[k].g, old(x, 1))) << "blend " << k << " x " << x;
                ASSERT_EQ(got.b, expected(blends[k].opacity, blends[k].b, old(x, 2))) << "blend " << k << " x " << x;
            }

    // Doubles k / 510 land on every half-way point between two levels.
    PngImage plotted(511, 1, 0.0, Path("double_all.png").c_str());
    for (int k = 0; k <= 510; ++k)
        plotted.plot(k + 1, 1, k / 510.0, 1.0 - k / 510.0, k / 509.0);
    Decoded p = Written(plotted);
    ASSERT_TRUE(p.ok);
    for (int k = 0; k <= 510; ++k) {
        const Rgb got = p.At(k + 1, 1);
        EXPECT_EQ(got.r, expected(1.0, k / 510.0, 0)) << k;
        EXPECT_EQ(got.g, expected(1.0, 1.0 - k / 510.0, 0)) << k;
        EXPECT_EQ(got.b, expected(1.0, k / 509.0, 0)) << k;
    }
}

TEST_F(PngImageTest, DiamondFillsAroundItsCentre) {
    PngImage image(20, 20, 1.0, Path("diamond.png").c_str());
    image.filleddiamond(10, 10, 8, 8, 0.0, 0.0, 0.0);
    image.filleddiamond(3, 3, 0, 0, 0.0, 0.0, 0.0);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.Dark(10, 10));
    EXPECT_TRUE(d.Dark(14, 10));     // tips
    EXPECT_TRUE(d.Dark(6, 10));
    EXPECT_TRUE(d.Dark(10, 14));
    EXPECT_TRUE(d.Dark(10, 6));
    EXPECT_TRUE(d.Dark(12, 12));     // on the edge
    EXPECT_FALSE(d.Dark(13, 12));
    EXPECT_FALSE(d.Dark(14, 14));    // bounding-box corner
    EXPECT_FALSE(d.Dark(15, 10));
    EXPECT_EQ(CountDark(d, 1, 1, 20, 20), 41 + 1);
    EXPECT_TRUE(d.Dark(3, 3));
}

TEST_F(PngImageTest, DiamondRowsAreExactlyThePixelsOfItsShape) {
    // Sizes odd and even, flat and thin, and centres near the edges: every
    // pixel is set exactly when |dx| / (w / 2) + |dy| / (h / 2) <= 1 with
    // the integer halves as bounds.
    struct Case { int x, y, w, h; };
    const std::vector<Case> cases = {{15, 15, 8, 8}, {15, 15, 7, 5},  {15, 15, 13, 2}, {15, 15, 2, 13},
                                     {15, 15, 9, 0}, {15, 15, 0, 9},  {15, 15, 1, 1},  {15, 15, -6, 10},
                                     {2, 3, 12, 9},  {29, 28, 11, 14}, {15, 15, 2, 2}, {15, 15, 32, 32}};
    for (const Case& c : cases) {
        PngImage image(30, 30, 1.0, Path("shape.png").c_str());
        image.filleddiamond(c.x, c.y, c.w, c.h, 0.0, 0.0, 0.0);
        Decoded d = Written(image);
        ASSERT_TRUE(d.ok);
        const long long w = std::abs(c.w), h = std::abs(c.h);
        for (int py = 1; py <= 30; ++py)
            for (int px = 1; px <= 30; ++px) {
                const long long dx = std::abs(px - c.x), dy = std::abs(py - c.y);
                const bool inside = dx <= w / 2 && dy <= h / 2 && 2 * dx * h + 2 * dy * w <= w * h;
                ASSERT_EQ(d.Dark(px, py), inside) << "diamond " << c.w << "x" << c.h << " at " << c.x << ","
                                                  << c.y << ": pixel " << px << "," << py;
            }
    }
}

TEST_F(PngImageTest, TextDrawnAgainIsTheSameBitmapAsTheFirstTime) {
    if (!std::filesystem::exists(kFont))
        GTEST_SKIP() << "font not installed: " << kFont;
    // The first image draws each text once. The second first draws the same
    // characters in reverse order further right (so the pen meets them at
    // other sub-pixel positions), then the text at the same place as the
    // first image and once more 200 pixels to the right: all three copies of
    // the text must be the same pixels. Turned text puts the pen between
    // pixels.
    struct Case { int size; double angle; const char* text; };
    const std::vector<Case> cases = {{12, 0.0, "rs1234 Wq"}, {5, 0.0, "87"}, {9, 1.570795, "SNP_12"},
                                     {17, 0.3, "Hello, 0.5"}, {11, -0.7, "MAF 0.4"}};
    for (const Case& c : cases) {
        const std::string text = c.text;
        const std::string reversed(text.rbegin(), text.rend());
        PngImage once(200, 80, 1.0, Path("once.png").c_str());
        PngImage twice(600, 80, 1.0, Path("twice.png").c_str());
        once.plot_text(kFont, c.size, 20, 40, c.angle, c.text, 0, 0, 0);
        twice.plot_text(kFont, c.size, 420, 40, c.angle, reversed.c_str(), 0, 0, 0);
        twice.plot_text(kFont, c.size, 20, 40, c.angle, c.text, 0, 0, 0);
        twice.plot_text(kFont, c.size, 220, 40, c.angle, c.text, 0, 0, 0);
        Decoded a = Written(once);
        Decoded b = Written(twice);
        ASSERT_TRUE(a.ok && b.ok);
        int ink = 0;
        for (int y = 1; y <= 80; ++y)
            for (int x = 1; x <= 200; ++x) {
                ASSERT_EQ(a.At(x, y), b.At(x, y)) << c.text << " at " << x << "," << y;
                ASSERT_EQ(a.At(x, y), b.At(x + 200, y)) << c.text << " at " << x << "," << y;
                ink += a.At(x, y) != Rgb{255, 255, 255} ? 1 : 0;
            }
        EXPECT_GT(ink, 10) << c.text;
    }
}

TEST_F(PngImageTest, TextIsDrawnWithTheFontAndTurnedByTheAngle) {
    if (!std::filesystem::exists(kFont))
        GTEST_SKIP() << "font not installed: " << kFont;
    PngImage image(120, 120, 1.0, Path("text.png").c_str());
    image.plot_text(kFont, 20, 50, 90, 0.0, "Hello", 0, 0, 0);
    image.plot_text(kFont, 20, 30, 10, 1.570795, "Hello", 0, 0, 0);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    // Left to right from (50, 90): ink above the baseline, right of x = 50.
    EXPECT_GT(CountDark(d, 50, 91, 120, 110), 50);
    EXPECT_EQ(CountDark(d, 41, 84, 48, 120), 0);
    EXPECT_EQ(CountDark(d, 41, 70, 120, 87), 0);
    // A quarter turn runs upward from (30, 10), the glyphs' tops to the left.
    EXPECT_GT(CountDark(d, 11, 10, 29, 80), 50);
    EXPECT_EQ(CountDark(d, 33, 1, 120, 70), 0);
    EXPECT_EQ(CountDark(d, 1, 1, 120, 7), 0);
}

TEST_F(PngImageTest, TextWithAMissingFontDrawsNothing) {
    const std::string notAFont = Path("not-a-font.ttf");
    std::ofstream(notAFont) << "plain text, no glyphs\n";
    PngImage image(60, 30, 1.0, Path("nofont.png").c_str());
    image.plot_text("/no/such/font.ttf", 20, 5, 10, 0.0, "Hello", 0, 0, 0);
    image.plot_text(notAFont.c_str(), 20, 5, 10, 0.0, "Hello", 0, 0, 0);
    EXPECT_EQ(image.get_text_width(notAFont.c_str(), 20, "Hello"), 0);
    Decoded d = Written(image);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(CountDark(d, 1, 1, 60, 30), 0);
}

TEST_F(PngImageTest, TextWidthIsTheAdvanceOrZeroWithoutAFont) {
    PngImage image(10, 10, 1.0, Path("width.png").c_str());
    EXPECT_EQ(image.get_text_width("/no/such/font.ttf", 12, "Hello"), 0);
    if (!std::filesystem::exists(kFont))
        GTEST_SKIP() << "font not installed: " << kFont;
    int hello = image.get_text_width(kFont, 12, "Hello");
    EXPECT_GT(hello, 0);
    EXPECT_EQ(image.get_text_width(kFont, 12, ""), 0);
    // A monospaced font: twice the text, twice the width; a larger size is wider.
    EXPECT_EQ(image.get_text_width(kFont, 12, "HelloHello"), 2 * hello);
    EXPECT_GT(image.get_text_width(kFont, 24, "Hello"), hello);
}

TEST_F(PngImageTest, EachCloseRewritesTheFileWithTheCurrentPixels) {
    PngImage image(5, 5, 1.0, Path("twice.png").c_str());
    Decoded first = Written(image);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.At(3, 3), (Rgb{255, 255, 255}));
    image.plot(3, 3, 0, 0, 0);
    Decoded second = Written(image);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.At(3, 3), (Rgb{0, 0, 0}));
}

TEST_F(PngImageTest, CompressionLevelChangesTheFileNotThePixels) {
    PngImage stored(200, 200, 0.3, Path("level0.png").c_str());
    PngImage packed(200, 200, 0.3, Path("level9.png").c_str());
    stored.setcompressionlevel(0);
    packed.setcompressionlevel(9);
    for (PngImage* image : {&stored, &packed})
        image->line(1, 1, 200, 200, 65535, 0, 0);
    Decoded a = Written(stored);
    Decoded b = Written(packed);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.data, b.data);
    EXPECT_GT(std::filesystem::file_size(Path("level0.png")),
              4 * std::filesystem::file_size(Path("level9.png")));
}

// A large image is deflated in parts at once. Whatever the number of parts,
// the file decodes (with libpng) to the very pixels that the one-piece
// libpng encoder writes: for plot-like drawings at the default, stored and
// best levels, and for images a single row or column wide.
TEST_F(PngImageTest, ImagesWrittenInPartsDecodeToThePixelsOfOnePiece) {
    struct Case {
        const char* name;
        int width, height, level;
    };
    const Case cases[] = {{"plot", 900, 500, 3}, {"default", 700, 600, -1}, {"stored", 620, 580, 0},
                          {"best", 640, 560, 9}, {"row", 400000, 1, 3}, {"column", 1, 400000, 6}};
    const unsigned saved = PngImage::encodingThreads;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(static_cast<std::size_t>(c.width) * c.height * 3, PngImage::kSplitBytes);
        std::vector<Decoded> decoded;
        std::vector<std::uintmax_t> sizes;
        for (unsigned threads : {1u, 2u, 3u, 4u}) {
            PngImage::encodingThreads = threads;
            PngImage image(c.width, c.height, 0.65, Path(std::string(c.name) + std::to_string(threads) + ".png").c_str());
            image.setcompressionlevel(c.level);
            // Diamonds, lines, blended bands and noise, as a plot has.
            for (int k = 0; k < 400; ++k)
                image.filleddiamond((k * 37) % c.width + 1, (k * 53) % c.height + 1, 12, 12, (k % 7) / 6.0,
                                    (k % 5) / 4.0, (k % 3) / 2.0);
            image.line(1, 1, c.width, c.height, 0, 0, 65535);
            image.filledsquare_blend(1, c.height / 3, c.width, c.height / 2, 0.45, 0.85, 0.85, 0.95);
            std::mt19937 rng(5);
            for (int k = 0; k < 2000; ++k)
                image.plot(static_cast<int>(rng() % c.width) + 1, static_cast<int>(rng() % c.height) + 1,
                           static_cast<int>(rng() % 65536), static_cast<int>(rng() % 65536), 0);
            decoded.push_back(Written(image));
            sizes.push_back(std::filesystem::file_size(image.getfilename()));
        }
        ASSERT_TRUE(decoded[0].ok);
        for (std::size_t k = 1; k < decoded.size(); ++k) {
            ASSERT_TRUE(decoded[k].ok) << k + 1 << " parts";
            EXPECT_TRUE(decoded[k].rgb8);
            EXPECT_EQ(decoded[k].width, c.width);
            EXPECT_EQ(decoded[k].height, c.height);
            EXPECT_TRUE(decoded[k].data == decoded[0].data) << k + 1 << " parts";
            // Parts compress about as well as the whole.
            EXPECT_LT(static_cast<double>(sizes[k]), sizes[0] * 1.05 + 1024) << k + 1 << " parts";
        }
    }
    PngImage::encodingThreads = saved;
}

TEST_F(PngImageTest, UnwritableFileIsReportedByName) {
    const std::string path = Path("missing-dir/out.png");
    PngImage image(5, 5, 1.0, path.c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image.close());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(path), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
