/*
 * Collects one LD statistic by pair distance into a map of bins keyed by bin index. Pairs arrive
 * either through AddValue, each with its text, or as ready totals through AddBinTotals. Close then
 * either writes a tab-separated text file or plots one pixel per bin into a borrowed image. Open
 * must come before Close for anything to be written, and Close computes the scaling through Prep
 * itself.
 */
#include "ld/LdLinePlot.h"

#include "drawing/PngImage.h"
#include "foundation/Exception.h"
#include "foundation/SafeFile.h"
#include "genome/Locus.h"
#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Simulation {
namespace Visualization {

// The distance limit is read from LdPlotter::maxSnpDistance when the plot is constructed, so a
// later change to that setting needs Init.
LdLinePlot::LdLinePlot() : LdLinePlot(LdPlotter::maxSnpDistance, "") {}

LdLinePlot::LdLinePlot(unsigned maxDistance, const char* statName, ImageParameters* image)
    : maxDistance(maxDistance), statName(statName ? statName : ""), image(image), binSize(DefaultBinSize),
      minMean(0), maxMean(0), scale(0), imageOpened(false) {}

LdLinePlot::~LdLinePlot() = default;

void LdLinePlot::Init(unsigned newMaxDistance, const char* newStatName, ImageParameters* newImage) {
    maxDistance = newMaxDistance;
    bins.clear();
    statName = newStatName ? newStatName : "";
    image = newImage;
    minMean = maxMean = 0;
    scale = 0;
    // Resetting out destroys an unfinished SafeFile, so a file opened before Init is never put in
    // place.
    out.reset();
    imageOpened = false;
}

std::string LdLinePlot::PairText(const std::string& labelA, const std::string& labelB, float value) {
    char number[64];
    std::snprintf(number, sizeof number, "(%.4f)", static_cast<double>(value));
    return labelA + "x" + labelB + number;
}

bool LdLinePlot::AddValue(unsigned distance, float value, const std::string& pairText) {
    if (distance > maxDistance)
        return false;
    // Only bins that receive a pair exist in the map; for example, distance 2500 goes to bin 2.
    BinType& bin = bins[distance / binSize];
    ++bin.count;
    bin.sum += value;
    bin.pairs.push_back(pairText);
    return true;
}

void LdLinePlot::AddBinTotals(unsigned bin, float sum, unsigned count) {
    // The largest bin AddValue can reach is maxDistance / binSize; with maxDistance 5000, bins 0
    // to 5 are accepted.
    if (count == 0 || bin > maxDistance / binSize)
        return;
    BinType& target = bins[bin];
    target.count += count;
    target.sum += sum;
}

bool LdLinePlot::AddValue(unsigned distance, float value, const Simulation::Locus& a, const Simulation::Locus& b) {
    if (distance > maxDistance)
        return false;
    return AddValue(distance, value, PairText(a.GetLabel(), b.GetLabel(), value));
}

std::string LdLinePlot::Open(const char* prefix) {
    // For example, prefix "run" and statName "DPrime" give "run-DPrime.stat".
    const std::string name = std::string(prefix ? prefix : "") + "-" + statName + ".stat";
    if (image) {
        imageOpened = true;
        return image->Open(name.c_str());
    }
    out = std::make_unique<Utility::SafeFile>(name);
    if (!out->IsOpen()) {
        out.reset();
        Utility::SafeFile::ReportUnwritable(name);
    }
    return name;
}

unsigned LdLinePlot::Level(const BinType& bin) {
    // An empty bin, or a zero, negative or NaN mean, gives level 0. Otherwise the level is the
    // mean times 1000, floored and capped at the unsigned range; for example, 0.8756 gives 875.
    const double mean = bin.count ? static_cast<double>(bin.sum / static_cast<float>(bin.count)) : 0.0;
    if (!(mean > 0.0))
        return 0;
    return static_cast<unsigned>(std::min(std::floor(mean * 1000.0), 4294967295.0));
}

void LdLinePlot::Prep() {
    minMean = maxMean = 0;
    bool first = true;
    for (const auto& entry : bins) {
        const unsigned level = Level(entry.second);
        minMean = first ? level : std::min(minMean, level);
        maxMean = first ? level : std::max(maxMean, level);
        first = false;
    }
    scale = 0;
    if (image) {
        const int area = std::max(0, image->height - 2 * image->topMargin);
        // max(1u, maxMean) avoids a division by zero when every level is 0; for example, an area
        // of 400 with maxMean 800 gives scale 0.5.
        scale = static_cast<float>(area) / static_cast<float>(std::max(1u, maxMean));
    }
}

void LdLinePlot::PlotPoint(unsigned x, unsigned value) {
    if (!image || !image->png)
        return;
    const int px = ImageParameters::Pixel(static_cast<double>(image->leftMargin) + x);
    // In the drawing y grows upward from the bottom edge, so larger means are plotted higher.
    const int py = ImageParameters::Pixel(image->topMargin + std::floor(static_cast<double>(value) * scale));
    image->png->plot(px, py, 0, 0, 0);
}

void LdLinePlot::Close() {
    Prep();
    if (image) {
        if (!imageOpened || !image->png)
            return;
        for (const auto& entry : bins)
            PlotPoint(entry.first, Level(entry.second));
        // A failed write is not ignored; it is raised again from the failure the image stored.
        if (!image->png->close())
            image->png->rethrowFailure();
        return;
    }
    if (!out)
        return;
    std::ostream& os = out->Stream();
    for (const auto& entry : bins) {
        const BinType& bin = entry.second;
        // Each stored bin has a count of at least 1, because AddValue increments it and
        // AddBinTotals skips a count of 0, so this division never divides by zero.
        os << "1\t" << entry.first << "\t" << bin.sum / static_cast<float>(bin.count) << "\t[";
        for (const std::string& pair : bin.pairs)
            os << pair << "\t";
        os << "\t]\n";
    }
    // Committed once: a later Close has no file left to write.
    std::unique_ptr<Utility::SafeFile> file = std::move(out);
    file->Commit();
}

} // namespace Visualization
} // namespace Simulation
