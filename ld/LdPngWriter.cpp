#include "ld/LdPngWriter.h"

#include "drawing/PngImage.h"
#include "ld/BlockList.h"

#include <cmath>

namespace Simulation {
namespace Visualization {

namespace {

double Clamp01(double v) {
    if (!(v > 0.0))   // NaN counts as 0
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

LdPrimePngWriter::Colour Clamped(double r, double g, double b) { return {Clamp01(r), Clamp01(g), Clamp01(b)}; }

} // namespace

LdPrimePngWriter::LdPrimePngWriter(ImageParameters* layout, unsigned startBp, unsigned endBp)
    : params(layout), labelRegion(layout), locationBar(layout, startBp, endBp, true), mafRegion(layout),
      footer(layout), currentRow(-1), currentColumn(-1), firstIndex(0), lastIndex(0), outlineRed(0.0f),
      outlineGreen(0.0f), outlineBlue(0.0f), written(false) {}

LdPrimePngWriter::~LdPrimePngWriter() {}

LdPrimePngWriter::Colour LdPrimePngWriter::DPrimeColour(float dPrime, float lod) {
    const double g = (1.0 - static_cast<double>(dPrime)) * 446 * 0.003921569;
    if (lod > 2.0f) {
        if (dPrime < 0.5f)
            return Clamped(1.0, 224.0 / 255.0, 244.0 / 255.0);
        return Clamped(1.0, g, g);
    }
    if (dPrime > 0.99f)
        return Clamped(0.75, 0.75, 224.0 / 255.0);
    return Clamped(0.95, g, g);
}

LdPrimePngWriter::Colour LdPrimePngWriter::RSquaredColour(float rSquared) {
    const double grey = 1.0 - static_cast<double>(rSquared);
    return Clamped(grey, grey, grey);
}

std::string LdPrimePngWriter::CellText(float value) {
    if (!(value < 1.0f))
        return std::string();
    return std::to_string(static_cast<long long>(std::floor(value * 100.0f)));
}

void LdPrimePngWriter::WriteHeader(unsigned, Locus* locus) {
    currentHeaderLocus = locus;
    ++currentRow;
    currentColumn = currentRow + 1;
}

void LdPrimePngWriter::Write(Locus&, float& dPrime, float& lod, float&) { DrawCell(DPrimeColour(dPrime, lod), dPrime); }

void LdPrimePngWriter::DrawCell(const Colour& colour, float value) {
    if (currentRow >= 0 && params->png) {
        const ImageParameters::Point p = params->GetBlockPosition(static_cast<unsigned long>(currentRow),
                                                                  static_cast<unsigned long>(currentColumn));
        params->png->filleddiamond(p.x, p.y, params->blockSize, params->blockSize, colour.red, colour.green,
                                   colour.blue);
        if (params->drawCellValues) {
            const std::string text = CellText(value);
            if (!text.empty()) {
                const int w = params->TextWidth(params->cellFontSize, text.c_str());
                params->PlotText(params->cellFontSize, text.c_str(), p.x - w / 2, p.y - params->cellTextDrop, 0.0f,
                                 0, 0, 0);
            }
        }
    }
    ++currentColumn;
}

std::string LdPrimePngWriter::Open(const char* name, std::vector<Locus>& loci, unsigned first, unsigned last) {
    const std::string filename = params->Open(name);
    written = false;
    Init(loci, first, last);
    labelRegion.Open(filename.c_str());
    locationBar.Open(filename.c_str());
    mafRegion.Open(filename.c_str());
    return filename;
}

void LdPrimePngWriter::Init(std::vector<Locus>& loci, unsigned first, unsigned last) {
    locationBar.drawConnectors = params->drawConnectors;
    const int top = locationBar.Init(params->headerHeight, first, last);
    mafRegion.Init(top, first, last);
    labelRegion.Init(top, first, last);
    footer.Init(top, first, last);
    for (std::size_t k = first; k <= last && k < loci.size(); ++k) {
        locationBar.AddLocus(loci[k]);
        labelRegion.AddLocus(loci[k]);
        mafRegion.AddLocus(loci[k]);
    }
    currentRow = currentColumn = -1;
    firstIndex = first;
    lastIndex = last;
}

void LdPrimePngWriter::SetLabel(const char* text) { footer.SetLabel(text ? text : ""); }

void LdPrimePngWriter::SetBlockDensity(unsigned min, unsigned max) { labelRegion.SetBlockDensityBounds(min, max); }

void LdPrimePngWriter::Close() {
    labelRegion.Close();
    locationBar.Close();
    mafRegion.Close();
    footer.Close();
    if (params->png) {
        // Written here, once: the drawing is released, so the layout has
        // nothing left to write when it goes.
        written = params->png->close();
        params->png.reset();
    }
}

void LdPrimePngWriter::ThickLine(int x1, int y1, int x2, int y2, int t) {
    for (int k = 0; k <= t; ++k) {
        const int dy = 1 - k;
        params->png->line(x1, y1 + dy, x2, y2 + dy, static_cast<double>(outlineRed),
                          static_cast<double>(outlineGreen), static_cast<double>(outlineBlue));
    }
}

void LdPrimePngWriter::AddBlock(BlockListNode* block, unsigned style) {
    if (!block || !params->png)
        return;
    const unsigned blockFirst = block->GetFirstIndex(), blockLast = block->GetLastIndex();
    if (blockFirst < firstIndex || blockLast > lastIndex || blockFirst >= lastIndex || blockLast < blockFirst)
        return;
    labelRegion.AddBlock(block, style);

    const unsigned long a = blockFirst - firstIndex;
    const unsigned long n = static_cast<unsigned long>(blockLast) - blockFirst + 1;
    const unsigned long b = a + n;
    const int hb = params->halfBlock;
    const int t = static_cast<int>(style) * params->blockLineWidth;

    // Each edge runs along one side of the cells at the block's border, one
    // cell (one step of half a cell down and across) per locus: the left
    // edge down the lower-left sides of the cells (a, a + s), the right edge
    // down the lower-right sides of the cells (b - 1 - s, b - 1), meeting
    // under the cell of the block's first and last loci. Cells wrap into
    // the image row of their midpoint; where a step does not join the one
    // before, the edge drawn so far is one line and the edge goes on from
    // that cell in its own row.
    for (int side = 0; side < 2; ++side) {
        bool open = false;
        ImageParameters::Point start{0, 0}, end{0, 0};
        for (unsigned long s = 0; s < n; ++s) {
            const ImageParameters::Point cell =
                side == 0 ? params->GetBlockPosition(a, a + s) : params->GetBlockPosition(b - 1 - s, b - 1);
            const ImageParameters::Point from{side == 0 ? cell.x - hb : cell.x + hb, cell.y};
            const ImageParameters::Point to{cell.x, cell.y - hb};
            if (open && (from.x != end.x || from.y != end.y)) {
                ThickLine(start.x, start.y, end.x, end.y, t);
                open = false;
            }
            if (!open) {
                start = from;
                open = true;
            }
            end = to;
        }
        if (open)
            ThickLine(start.x, start.y, end.x, end.y, t);
    }
}

LdRSquaredPngWriter::LdRSquaredPngWriter(ImageParameters* layout, unsigned startBp, unsigned endBp)
    : LdPrimePngWriter(layout, startBp, endBp) {
    outlineRed = 1.0f;
    outlineGreen = 0.2f;
    outlineBlue = 0.2f;
}

void LdRSquaredPngWriter::Write(Locus&, float&, float&, float& rSquared) {
    DrawCell(RSquaredColour(rSquared), rSquared);
}

} // namespace Visualization
} // namespace Simulation
