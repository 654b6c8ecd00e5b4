/*
 * Works out the geometry of an LD triangle plot from the locus count and the depth of pair rows,
 * picking one of three size tiers and splitting the loci over several rows. It maps header columns
 * and pair cells to pixel points and draws text into the PNG it holds. Init must run before Open,
 * because the image is created with the width and height Init computed; the position methods also
 * read what Init set. Open closes any earlier image before starting a new one.
 */
#include "ld/ImageParameters.h"

#include "drawing/FontFinder.h"
#include "drawing/PngImage.h"
#include "ld/LdFileNames.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Simulation {
namespace Visualization {

namespace {

// Values set by Init for each size tier.
struct Tier {
    int leftMargin;
    int cellGap;
    int fontSize;
    int cellFontSize;
    unsigned blockSize;
    int headerHeight;
    int footerFontSize;
    int blockLineWidth;
    bool drawRegions;     // MAF region, labels, location bar, connectors
    bool drawCellValues;
};

// Holds a wide value at the int limits instead of letting it wrap.
int Clamp(long long value) {
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

} // namespace

ImageParameters::ImageParameters()
    : leftMargin(65), topMargin(30), depth(0), snpCount(0), width(0), height(0), cellGap(2),
      fontSize(10), cellFontSize(5), cellTextDrop(6), blockSize(static_cast<int>(standardBlockSize)),
      halfBlock(static_cast<int>(standardBlockSize / 2 + 2)), headerHeight(0), snpsPerRow(0),
      rowCount(1), rowWidth(0), rowHeight(0), drawMaf(true), drawLabels(true), drawLocationBar(true),
      drawCellValues(true), drawConnectors(true), footerFontSize(0), blockLineWidth(3) {}

ImageParameters::~ImageParameters() {
    if (png)
        static_cast<void>(png->close()); // a failed write has been reported by close
}

// NaN gives 0; any other value is clamped and then truncated toward zero.
int ImageParameters::Pixel(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, value)));
}

void ImageParameters::Init(int loci, int pairRows) {
    // Negative counts are treated as zero.
    const long long n = std::max(0, loci);
    snpCount = static_cast<int>(n);
    depth = std::max(0, pairRows);

    // More than 500 loci gives the smallest tier, 101 to 500 the medium one, and 100 or fewer the
    // standard one. For example, 300 loci draw the MAF region, labels and connectors but no cell
    // values.
    const Tier tier = n > 500   ? Tier{10, 0, 1, 1, tinyBlockSize, 75, 12, 1, false, false}
                      : n > 100 ? Tier{35, 1, 6, 3, medBlockSize, 250, 20, 2, true, false}
                                : Tier{65, 2, 12, 5, standardBlockSize, 300, 30, 3, true, true};
    leftMargin = tier.leftMargin;
    topMargin = 30;
    cellGap = tier.cellGap;
    fontSize = tier.fontSize;
    cellFontSize = tier.cellFontSize;
    cellTextDrop = 6;
    blockSize = static_cast<int>(tier.blockSize);
    headerHeight = tier.headerHeight;
    footerFontSize = tier.footerFontSize;
    blockLineWidth = tier.blockLineWidth;
    drawMaf = drawLabels = drawLocationBar = drawConnectors = tier.drawRegions;
    drawCellValues = tier.drawCellValues;
    // Half the tier's block size plus the cell gap, rounded down, is the step between neighbouring
    // columns.
    halfBlock = Pixel(std::floor(tier.blockSize * 0.5 + cellGap));

    // Rows: a remainder of less than half a row is spread over the full
    // rows, a larger one gets a row of its own.
    const long long perRowLimit = std::max(1u, maxSnpsPerRow);
    long long perRow = n;
    long long rows = 1;
    if (n > perRowLimit) {
        const long long q = n / perRowLimit;
        // With a limit of 100 and n = 230: q = 2 and the remainder 30 is below 50, so there are 2
        // rows of 115. With n = 260 the remainder 60 gives 3 rows of 86.
        if (static_cast<double>(n % perRowLimit) < perRowLimit * 0.5) {
            rows = q;
        } else {
            rows = q + 1;
        }
        perRow = n / rows;
    }
    snpsPerRow = Clamp(perRow);
    rowCount = Clamp(rows);

    // Wide arithmetic: sizes that do not fit an int are held at its limit
    // (the drawing refuses what it cannot hold).
    const long long hb = halfBlock;
    // Each column spans two half-blocks, with one extra column's worth and the left margin on both
    // sides.
    width = Clamp((2 * perRow + 2) * hb + 2LL * leftMargin);
    rowWidth = Clamp(2 * perRow * hb);
    const long long oneRow = hb + static_cast<long long>(depth) * hb + headerHeight;
    rowHeight = Clamp(oneRow);
    height = Clamp(oneRow * rows + 2LL * topMargin);
}

// Columns past rows × perRow, such as 258 and 259 in the 3 × 86 example, stay in the last row
// because of the cap.
long long ImageParameters::RowOf(long long column) const {
    if (rowCount < 2 || snpsPerRow < 1 || column < 0)
        return 0;
    return std::min<long long>(column / snpsPerRow, rowCount - 1);
}

ImageParameters::Point ImageParameters::GetHeaderPosition(unsigned long i) const {
    const long long column = static_cast<long long>(i);
    const long long r = RowOf(column);
    // Each later row is shifted back left by r row widths and up by r row heights, counted from
    // the bottom margin.
    const long long x = (2 * column + 2) * halfBlock + leftMargin - r * rowWidth;
    const long long y = static_cast<long long>(height) - topMargin - headerHeight - r * rowHeight;
    return {Clamp(x), Clamp(y)};
}

ImageParameters::Point ImageParameters::GetBlockPosition(unsigned long i, unsigned long j) const {
    const long long first = static_cast<long long>(i);
    const long long d = static_cast<long long>(j) - first;
    // The row is decided by the cell's middle column, first + d/2. The cell rises d half-blocks
    // above its row's header line.
    const long long r = RowOf(first + d / 2);
    const long long x = (d + 2 * first + 2) * halfBlock + leftMargin - r * rowWidth;
    const long long y = static_cast<long long>(height) - topMargin - headerHeight - d * halfBlock - r * rowHeight;
    return {Clamp(x), Clamp(y)};
}

std::vector<ImageParameters::Point> ImageParameters::RowPositions() const {
    std::vector<Point> rows;
    for (int r = 0; r < rowCount; ++r)
        rows.push_back(GetHeaderPosition(static_cast<unsigned long>(r) * std::max(0, snpsPerRow) + 1));
    return rows;
}

void ImageParameters::PlotText(int size, const char* text, int x, int y, float angle, int r, int g, int b) {
    // Draws nothing without an open image or text, nor when the font cannot be located.
    if (!png || !text)
        return;
    const std::string path = Drawing::FontPath(font);
    if (path.empty())
        return;
    png->plot_text(path.c_str(), size, x, y, angle, text, r, g, b);
}

void ImageParameters::PlotText(const char* text, int x, int y, float angle, int r, int g, int b) {
    PlotText(fontSize, text, x, y, angle, r, g, b);
}

int ImageParameters::TextWidth(const char* fontFile, int size, const char* text) {
    if (!png || !text || !fontFile)
        return 0;
    const std::string path = Drawing::FontPath(fontFile);
    if (path.empty())
        return 0;
    return png->get_text_width(path.c_str(), size, text);
}

std::string ImageParameters::Open(const char* name) {
    const std::string filename = ImageFileName(name ? name : "");
    if (png)
        static_cast<void>(png->close()); // a failed write has been reported by close
    // The image takes the width and height from the last Init.
    png = std::make_unique<Drawing::PngImage>(width, height, 0.65, filename.c_str());
    png->setcompressionlevel(imageCompressionLevel);
    return filename;
}

} // namespace Visualization
} // namespace Simulation
