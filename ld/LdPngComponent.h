#ifndef CORVANTA_LD_LDPNGCOMPONENT_H
#define CORVANTA_LD_LDPNGCOMPONENT_H

#include "ld/ImageParameters.h"

#include <functional>
#include <string>

namespace Simulation {

class Locus;

namespace Visualization {

// One strip of an LD image above the header line. A region draws into the
// image it was constructed with (not owned) and repeats its strip in every
// image row; it is used for exactly one image.
//
// Order of calls: Init (the location bar's result is the top of the other
// regions), AddLocus once per locus of the plot in column order, Open, the
// blocks, Close. Regions draw nothing while the image has no open drawing.
class LdPngComponent {
public:
    explicit LdPngComponent(ImageParameters* params) : params(params) {}
    virtual ~LdPngComponent() = default;
    LdPngComponent(const LdPngComponent&) = delete;
    LdPngComponent& operator=(const LdPngComponent&) = delete;

    virtual void Open(const char* name) = 0;
    virtual void Close() = 0;
    // Lays the region out from `top` (an offset above the header line) for
    // the plot's loci first..last; returns the offset below the region.
    virtual int Init(int top, unsigned first, unsigned last) = 0;

protected:
    ImageParameters* params;
};

// A bar that maps the plot's loci onto their base-pair positions, with a
// connector line from each locus's place on the bar down to its column.
class LdLocationBar : public LdPngComponent {
public:
    LdLocationBar(ImageParameters* params, unsigned long startBp, unsigned long endBp, bool drawConnectors);

    void Open(const char* name) override;
    void Close() override {}
    int Init(int top, unsigned first, unsigned last) override;
    void AddLocus(const Simulation::Locus& locus);

    unsigned locusCount;
    int barHeight;
    bool drawConnectors;
    unsigned startBp;
    unsigned endBp;
    // Pixels per base pair; 0 when all loci share one position (span 0),
    // which puts every locus at the bar's left end.
    float bpScale;
    int barTop;
    int barBottom;
    int regionBottom;
};

// Locus labels on alternating bands (up to 500 loci); beyond that a dark
// middle line and one bar per haplotype block, its height telling the
// block's density relative to the plot's sparsest and densest blocks.
class LdLabelRegion : public LdPngComponent {
public:
    explicit LdLabelRegion(ImageParameters* params);

    void Open(const char* name) override;
    void Close() override {}
    int Init(int top, unsigned first, unsigned last) override;
    void AddLocus(const Simulation::Locus& locus);
    void SetBlockDensityBounds(unsigned min, unsigned max);

    // The density bar of one haplotype block (style is not used here). Any
    // block type giving GetFirstIndex(), GetLastIndex() and
    // GetBlockDensity() will do.
    template <class Block>
    void AddBlock(const Block* block, unsigned style) {
        (void)style;
        if (block)
            AddDensityBar(block->GetFirstIndex(), block->GetLastIndex(), block->GetBlockDensity());
    }
    // The bar over the loci first..last (indices into the pass's loci).
    void AddDensityBar(unsigned long first, unsigned long last, unsigned density);

    unsigned locusCount;
    int labelHeight;
    int top;
    float densityRange;
    unsigned firstIndex;
    unsigned lastIndex;
    unsigned minDensity;
};

// The minor-allele-frequency curve of the plot's loci with its axis: MAF 0.5
// at the region's top, 0 at mafHeight below it.
class LdMAFRegion : public LdPngComponent {
public:
    explicit LdMAFRegion(ImageParameters* params);

    void Open(const char* name) override;
    void Close() override {}
    int Init(int top, unsigned first, unsigned last) override;
    void AddLocus(const Simulation::Locus& locus);

    unsigned locusCount;
    int mafHeight;
    int previousX;
    int previousOffset;
    int top;
    int axisHeight;
};

// The plot's caption, centred at the bottom of the image.
class LdFooterRegion : public LdPngComponent {
public:
    explicit LdFooterRegion(ImageParameters* params);

    void Open(const char*) override {}
    // Draws the label.
    void Close() override;
    int Init(int top, unsigned first, unsigned last) override;
    void SetLabel(const std::string& text) { label = text; }

    // Fits a label into an image `width` pixels wide: from startSize the size
    // shrinks by a factor 0.9 (30, 27, 24, 21, ...) while the centred start
    // x = width / 2 - textWidth(size) / 2 is negative, and never below 1.
    // Returns the size and sets x for it.
    static int FitLabel(int width, int startSize, const std::function<int(int size)>& textWidth, int& x);

    std::string label;
    std::string fontPath;
};

} // namespace Visualization
} // namespace Simulation

#endif
