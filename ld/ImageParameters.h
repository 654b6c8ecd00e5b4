#ifndef CORVANTA_LD_IMAGEPARAMETERS_H
#define CORVANTA_LD_IMAGEPARAMETERS_H

#include "drawing/FontFinder.h"

#include <memory>
#include <string>
#include <vector>

namespace Drawing {
class PngImage;
}

namespace Simulation {
namespace Visualization {

// The geometry of one LD triangle image and its drawing.
//
// One column per locus runs along a header line near the top; the cell of
// the pair (i, j) lies (j - i) half-cells below the header, midway between
// the two columns. Sizes come in three tiers by the number of loci (at most
// 100, 101 to 500, more than 500); long ranges wrap into several image rows
// of at most maxSnpsPerRow loci each, stacked downwards.
//
// Coordinates are those of the drawing: x grows to the right and y upward
// from the bottom edge; whatever falls outside the image is not drawn.
class ImageParameters {
public:
    struct Point {
        int x;
        int y;
    };

    // zlib level of the written PNG files.
    static inline int imageCompressionLevel = 3;
    // Loci per row of an LD image (MAX_SNPS_PER_ROW). Values below 1 are
    // refused where the keyword is read; Init takes them as 1.
    static inline unsigned maxSnpsPerRow = 3500;
    // Cell sizes of the three tiers.
    static inline unsigned standardBlockSize = 32;
    static inline unsigned medBlockSize = 8;
    static inline unsigned tinyBlockSize = 2;
    // TrueType font of every label drawn into the plots and charts (FONT):
    // the drawing layer's setting, which the growth chart reads too.
    static inline std::string& font = Drawing::labelFont;

    ImageParameters();
    // Writes the drawing once more (when one was opened) and frees it.
    ~ImageParameters();
    ImageParameters(const ImageParameters&) = delete;
    ImageParameters& operator=(const ImageParameters&) = delete;

    // Chooses the tier for snpCount loci and computes the geometry for a
    // triangle of depth pair rows. Negative counts are taken as 0. Call once,
    // before Open.
    void Init(int snpCount, int depth);

    // Where column i meets the header line (in its image row).
    Point GetHeaderPosition(unsigned long i) const;
    // Centre of the cell of the pair (i, j), i < j; the image row is the one
    // of the pair's midpoint.
    Point GetBlockPosition(unsigned long i, unsigned long j) const;
    // The header positions of the columns r * snpsPerRow + 1, one per image
    // row r, top row first: the regions repeat their strips at these.
    std::vector<Point> RowPositions() const;

    // Draws text in the font when the font file exists and a drawing is
    // open; otherwise draws nothing and reports nothing. Colours 0..65535,
    // angle in radians counter-clockwise. The second form uses fontSize.
    void PlotText(int size, const char* text, int x, int y, float angle, int r, int g, int b);
    void PlotText(const char* text, int x, int y, float angle, int r, int g, int b);
    // Advance width of the text at the size in pixels; 0 when the font file
    // does not exist or no drawing is open.
    int TextWidth(const char* fontFile, int size, const char* text);
    int TextWidth(int size, const char* text) { return TextWidth(font.c_str(), size, text); }

    // Creates the drawing (width x height, grey 0.65) for the file name + ".png"
    // and returns that file name. A drawing opened before is written and
    // replaced.
    std::string Open(const char* name);

    // A coordinate computed in floating point or wide integers, truncated
    // toward zero and held inside the int range (NaN gives 0).
    static int Pixel(double value);

    int leftMargin;
    int topMargin;
    int depth;
    int snpCount;
    int width;
    int height;
    int cellGap;
    int fontSize;
    int cellFontSize;
    int cellTextDrop;
    int blockSize;
    int halfBlock;
    int headerHeight;
    int snpsPerRow;
    int rowCount;
    int rowWidth;
    int rowHeight;
    std::unique_ptr<Drawing::PngImage> png;
    bool drawMaf;
    bool drawLabels;
    bool drawLocationBar;
    bool drawCellValues;
    bool drawConnectors;
    int footerFontSize;
    int blockLineWidth;

private:
    // The image row of a column (or of a pair's midpoint).
    long long RowOf(long long column) const;
};

} // namespace Visualization
} // namespace Simulation

#endif
