/*
 * Draws the header regions of an LD plot image: a bar of base-pair positions, locus labels with
 * block-density bars, a minor-allele-frequency trace and a footer caption. Each region's Init
 * takes the y coordinate of its top and returns a y coordinate for the following region; the
 * footer returns the image height. Open draws each region's per-row framing through RowPositions.
 * AddLocus is called once per plotted locus, and its running counter picks the locus's header
 * position. Each region skips drawing when there is no image or its draw flag is off, but it still
 * advances its counter.
 */
#include "ld/LdPngComponent.h"

#include "drawing/PngImage.h"
#include "genome/Locus.h"

#include <algorithm>
#include <cmath>

namespace Simulation {
namespace Visualization {

namespace {

// Text that runs upward: a quarter turn as the plots have always drawn it.
constexpr float Upright = 1.570795f;

} // namespace

// ------------------------------------------------------------ location bar

LdLocationBar::LdLocationBar(ImageParameters* params, unsigned long startBp, unsigned long endBp,
                             bool drawConnectors)
    : LdPngComponent(params), locusCount(0), barHeight(5), drawConnectors(drawConnectors),
      startBp(static_cast<unsigned>(startBp)), endBp(static_cast<unsigned>(endBp)), bpScale(0), barTop(0),
      barBottom(0), regionBottom(0) {}

int LdLocationBar::Init(int top, unsigned, unsigned) {
    barTop = top;
    // The bar is barHeight (5) pixels tall; connectors take another 50 pixels below it.
    barBottom = top - barHeight;
    regionBottom = drawConnectors ? barBottom - 50 : barBottom;
    const int hb = params->halfBlock;
    // The bar runs from leftMargin + 2·halfBlock to the mirror point on the right, which gives
    // this length.
    const int length = params->width - 4 * hb - 2 * params->leftMargin;
    // A plot whose loci all share one position has no span to spread them
    // over: they all stand at the bar's left end.
    const unsigned span = endBp > startBp ? endBp - startBp : 0;
    // For example, a length of 800 pixels over a 400000 bp span gives 0.002 pixels per base pair.
    bpScale = span > 0 ? static_cast<float>(length) / static_cast<float>(span) : 0.0f;
    return regionBottom;
}

void LdLocationBar::AddLocus(const Simulation::Locus& locus) {
    // The counter advances before the draw checks, so k stays in step with the locus's column even
    // when nothing is drawn.
    const unsigned k = locusCount++;
    if (!params->drawLocationBar || !params->png)
        return;
    const int hb = params->halfBlock;
    const ImageParameters::Point h = params->GetHeaderPosition(k);
    // The offset is signed, so a locus before startBp lands to the left of the bar's start.
    const long long offset = static_cast<long long>(locus.GetLocation()) - startBp;
    const int x = ImageParameters::Pixel(static_cast<float>(offset) * bpScale + params->leftMargin + 2 * hb);
    params->png->line(x, h.y + barTop, x, h.y + barBottom, 0, 0, 0);
    if (drawConnectors)
        params->png->line(x, h.y + barBottom, h.x, h.y + regionBottom, 0, 0, 0);
}

void LdLocationBar::Open(const char*) {
    if (!params->drawLocationBar || !params->png)
        return;
    const int inset = params->leftMargin + 2 * params->halfBlock;
    // Each row of the plot gets its own pair of horizontal bar edges.
    for (const ImageParameters::Point& row : params->RowPositions()) {
        params->png->line(inset, row.y + barTop, params->width - inset, row.y + barTop, 0, 0, 0);
        params->png->line(inset, row.y + barBottom, params->width - inset, row.y + barBottom, 0, 0, 0);
    }
}

// ------------------------------------------------------------ label region

LdLabelRegion::LdLabelRegion(ImageParameters* params)
    : LdPngComponent(params), locusCount(0), labelHeight(params->headerHeight), top(0), densityRange(0),
      firstIndex(0), lastIndex(0), minDensity(0) {}

int LdLabelRegion::Init(int regionTop, unsigned first, unsigned last) {
    top = regionTop;
    firstIndex = first;
    lastIndex = last;
    return top;
}

void LdLabelRegion::AddLocus(const Simulation::Locus& locus) {
    const unsigned k = locusCount++;
    if (!params->drawLabels || !params->png)
        return;
    const int hb = params->halfBlock;
    const ImageParameters::Point h = params->GetHeaderPosition(k);
    // Columns alternate between two shades by the parity of k.
    const double shade = k % 2 == 0 ? 0.85 : 0.95;
    params->png->filledsquare_blend(h.x - hb, h.y + top, h.x + hb, h.y - hb, 0.85, shade, shade, 0.95);
    const std::string text = locus.GetLabel();
    // The label sits half a font size right of the column centre and is turned to run upward.
    params->PlotText(text.c_str(), ImageParameters::Pixel(std::floor(h.x + params->fontSize * 0.5)), h.y, Upright,
                     0, 0, 0);
}

void LdLabelRegion::Open(const char*) {
    if (params->drawLabels || !params->png)
        return;
    const int middle = labelHeight / 2;
    for (const ImageParameters::Point& row : params->RowPositions())
        params->png->line(params->leftMargin, row.y + middle, params->width - params->leftMargin, row.y + middle,
                          0.0, 0.0, 0.25);
}

void LdLabelRegion::SetBlockDensityBounds(unsigned min, unsigned max) {
    minDensity = min;
    // A range of zero makes every density bar the minimum height.
    densityRange = static_cast<float>(max) - static_cast<float>(min);
}

void LdLabelRegion::AddDensityBar(unsigned long first, unsigned long last, unsigned density) {
    if (params->drawLabels || !params->png)
        return;
    // Columns relative to the plot's first locus; those before it are left
    // out and the bar never runs past the plot's last locus.
    const long long a = static_cast<long long>(first) - firstIndex;
    // Both ends are made relative to the plot's first locus, and b is clipped to its last.
    const long long b = std::min(static_cast<long long>(last), static_cast<long long>(lastIndex)) - firstIndex;
    const double f =
        densityRange > 0 ? (static_cast<double>(density) - static_cast<double>(minDensity)) / densityRange : 0.0;
    const int hb = params->halfBlock;
    const int h = labelHeight / 2;
    // The rise spans half to the whole label height. For labelHeight 40, h is 20; a density
    // halfway between min and max gives f = 0.5 and a rise of 30.
    const int rise = h + ImageParameters::Pixel(std::floor(h * f));
    for (long long k = std::max(0LL, a); k <= b; ++k) {
        const ImageParameters::Point p = params->GetHeaderPosition(static_cast<unsigned long>(k));
        params->png->filledsquare(p.x - hb, p.y + rise, p.x + hb, p.y, 0, 0, 0);
    }
}

// ------------------------------------------------------------ MAF region

LdMAFRegion::LdMAFRegion(ImageParameters* params)
    : LdPngComponent(params), locusCount(0), mafHeight(static_cast<int>(params->headerHeight * 0.4)),
      previousX(0), previousOffset(0), top(0), axisHeight(0) {}

int LdMAFRegion::Init(int regionTop, unsigned, unsigned) {
    top = regionTop;
    axisHeight = mafHeight;
    // The MAF trace occupies mafHeight pixels below its top.
    return top - mafHeight;
}

void LdMAFRegion::AddLocus(const Simulation::Locus& locus) {
    const unsigned k = locusCount++;
    if (!params->drawMaf || !params->png)
        return;
    const float m = locus.GetMinAlleleFreq();
    // A MAF m in [0, 0.5] maps to an offset from mafHeight down to 0; for mafHeight 40 and m =
    // 0.25, the offset is 20.
    const int offset = ImageParameters::Pixel(std::floor(mafHeight * (1.0f - 2.0f * m)));
    const ImageParameters::Point h = params->GetHeaderPosition(k);
    // Each locus is joined to the previous point; no segment is drawn into the first locus when
    // rows hold more than one SNP.
    if (!(k == 0 && params->snpsPerRow > 1))
        params->png->line(previousX, h.y + top - previousOffset, h.x, h.y + top - offset, 0.0, 0.0, 0.25);
    previousX = h.x;
    previousOffset = offset;
}

void LdMAFRegion::Open(const char*) {
    if (!params->drawMaf || !params->png)
        return;
    const int a = static_cast<int>(params->fontSize * 0.7);   // axis text size
    const int s = a / 2;
    const int xL = params->leftMargin + params->halfBlock;
    const int xR = params->width - xL;
    // Ticks 0.5 down to 0.1 sit one step (a fifth of the axis height) apart, and 0.0 sits at the
    // bottom edge.
    const int step = static_cast<int>(axisHeight * 0.2);
    const int tickX = params->leftMargin - params->TextWidth(a, "0.5") - 3;
    static const char* const ticks[] = {"0.5", "0.4", "0.3", "0.2", "0.1"};
    Drawing::PngImage& png = *params->png;
    for (const ImageParameters::Point& row : params->RowPositions()) {
        const int yT = row.y + top - s;
        const int yB = yT - axisHeight;
        png.line(xL, yT + s, xR, yT + s, 0, 0, 0);
        png.line(xL, yB + s, xR, yB + s, 0, 0, 0);
        params->PlotText("MAF", static_cast<int>(params->fontSize * 1.5 + 2),
                         ImageParameters::Pixel(std::floor(yB + mafHeight * 0.5)), Upright, 0, 0, 0);
        for (int k = 0; k < 5; ++k)
            params->PlotText(ticks[k], tickX, yT - k * step, 0.0f, 0, 0, 0);
        params->PlotText("0.0", tickX, yB, 0.0f, 0, 0, 0);
        // Two shaded bands, between the first and second and the third and fourth steps, mark
        // alternate tick intervals.
        png.filledsquare_blend(xL, yT - step + s, xR, yT - 2 * step + s, 0.45, 0.85, 0.85, 0.95);
        png.filledsquare_blend(xL, yT - 3 * step + s, xR, yT - 4 * step + s, 0.45, 0.85, 0.85, 0.95);
    }
}

// ------------------------------------------------------------ footer

LdFooterRegion::LdFooterRegion(ImageParameters* params)
    : LdPngComponent(params), label("Chromosome Z: No Label Given"), fontPath(ImageParameters::font) {}

int LdFooterRegion::Init(int, unsigned, unsigned) { return params->height; }

int LdFooterRegion::FitLabel(int width, int startSize, const std::function<int(int)>& textWidth, int& x) {
    int size = std::max(1, startSize);
    // x centres the label; a negative x means it is wider than the image.
    x = width / 2 - textWidth(size) / 2;
    // Each turn makes the size smaller until it reaches 1, so the loop ends
    // whatever the measure says (a missing font measures 0 and never enters).
    while (x < 0 && size > 1) {
        // Each turn shrinks the size by a tenth, truncated but never below 1; for example, 20
        // becomes 18, then 16.
        size = std::max(1, static_cast<int>(size * 0.9));
        x = width / 2 - textWidth(size) / 2;
    }
    return size;
}

void LdFooterRegion::Close() {
    if (!params->png)
        return;
    int x = 0;
    const int size = FitLabel(
        params->width, params->footerFontSize,
        [&](int s) { return params->TextWidth(fontPath.c_str(), s, label.c_str()); }, x);
    // The fitted size sets the baseline at half its value, with the label at the centring x that
    // FitLabel computed.
    params->PlotText(params->fontSize, label.c_str(), x, static_cast<int>(size * 0.5), 0.0f, 0, 0, 0);
}

} // namespace Visualization
} // namespace Simulation
