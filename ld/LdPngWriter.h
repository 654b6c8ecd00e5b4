#ifndef CORVANTA_LD_LDPNGWRITER_H
#define CORVANTA_LD_LDPNGWRITER_H

#include "ld/ImageParameters.h"
#include "ld/LdPngComponent.h"
#include "ld/LdWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace Simulation {

class BlockListNode;

namespace Visualization {

// The D' plot: an LD triangle image with one diamond per pair coloured by D'
// and LOD, the locus regions above the header line, black outlines round the
// haplotype blocks and the caption at the bottom.
//
// Use: SetLabel; Open; for each row of the range in order WriteHeader once
// and then Write once per partner, in increasing order from the next locus;
// SetBlockDensity, then AddBlock for each block to outline; Close. A row
// without its WriteHeader, or a skipped partner, shifts every later cell.
class LdPrimePngWriter : public LdWriter {
public:
    // A colour with each component from 0 to 1.
    struct Colour {
        double red;
        double green;
        double blue;
    };

    // Takes ownership of params, which must already be initialised
    // (ImageParameters::Init). startBp and endBp are the positions of the
    // plot's first and last loci, the ends of the location bar.
    LdPrimePngWriter(ImageParameters* params, unsigned startBp, unsigned endBp);
    // An image that was opened but not closed is written now.
    ~LdPrimePngWriter() override;

    // Starts the next row; rows are counted from the plot's first locus, the
    // arguments are not used.
    void WriteHeader(unsigned index, Locus* locus) override;
    // Draws the cell of the current row and partner, then moves to the next
    // partner.
    void Write(Locus& partner, float& dPrime, float& lod, float& rSquared) override;
    // Creates the image "<name>.png" and draws the regions of the loci
    // first .. last; returns the file name.
    std::string Open(const char* name, std::vector<Locus>& loci, unsigned first, unsigned last) override;
    // Draws the caption and writes the image to its file, once.
    void Close() override;
    // Outlines the block when it lies inside the plot; style multiplies the
    // line width (the driver passes 3 for the block a plot is about).
    void AddBlock(BlockListNode* block, unsigned style) override;
    // The caption.
    void SetLabel(const char* text) override;

    // Lays the regions out over loci first .. last and draws their loci.
    void Init(std::vector<Locus>& loci, unsigned first, unsigned last);
    // The smallest and largest block density of the plot, for the density
    // bars of the smallest size tier.
    void SetBlockDensity(unsigned min, unsigned max);

    // True once Close has written the image; false before, and when the
    // file could not be written (reported by name on standard output).
    bool Written() const { return written; }
    const ImageParameters& Layout() const { return *params; }

    // Cell colour of the D' plot: red by D' when the LOD is above 2, pale
    // for weak D', blue-grey for strong D' with a low LOD. A NaN LOD counts
    // as 2 or less, a NaN D' as at least 0.5 and at most 0.99.
    static Colour DPrimeColour(float dPrime, float lod);
    // Cell colour of the r² plot: white at 0, black at 1.
    static Colour RSquaredColour(float rSquared);
    // The value written into a cell: floor(100 x value) for a value below 1
    // (87 for 0.875); empty for 1 and more, and for NaN.
    static std::string CellText(float value);

protected:
    // Draws the cell of (currentRow, currentColumn) and moves on.
    void DrawCell(const Colour& colour, float value);
    // A line t pixels thick: t + 1 one-pixel lines shifted by +1, 0, -1, ..,
    // -(t - 1) pixels vertically.
    void ThickLine(int x1, int y1, int x2, int y2, int t);

    std::unique_ptr<ImageParameters> params;
    LdLabelRegion labelRegion;
    LdLocationBar locationBar;
    LdMAFRegion mafRegion;
    LdFooterRegion footer;
    int currentRow;
    int currentColumn;
    unsigned firstIndex;
    unsigned lastIndex;
    float outlineRed;
    float outlineGreen;
    float outlineBlue;
    bool written;
};

// The r² plot: grey cells by r², block outlines in red; everything else as
// the D' plot.
class LdRSquaredPngWriter : public LdPrimePngWriter {
public:
    LdRSquaredPngWriter(ImageParameters* params, unsigned startBp, unsigned endBp);

    void Write(Locus& partner, float& dPrime, float& lod, float& rSquared) override;
};

} // namespace Visualization
} // namespace Simulation

#endif
