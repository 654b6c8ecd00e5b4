#ifndef CORVANTA_LD_LDLINEPLOT_H
#define CORVANTA_LD_LDLINEPLOT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Utility {
class SafeFile;
}

namespace Simulation {

class Locus;

namespace Visualization {

class ImageParameters;

// One pairwise LD statistic (D' or r²) collected by the base-pair distance
// between the two loci of each pair, in bins of binSize (1000) bp: a pair at
// distance d lies in bin d / binSize.
//
// Text mode (no image): once opened, Close writes the mean of every bin with
// the pairs that fell into it to "<prefix>-<statName>.stat", one line per
// bin in increasing bin index:
//     "1\t" bin "\t" mean "\t[" (pair "\t")... "\t]\n"
// The file is written under a temporary name and put in place by Close once
// it was written completely; a file that cannot be created or written is
// reported by name (Utility::Exception::FileNotWritable). A plot that was
// never opened writes nothing and reports nothing.
//
// Image mode: Open opens the image (not owned) and Close plots one black
// point per bin, x being the bin index and y the bin's mean, and writes the
// image.
class LdLinePlot {
public:
    struct BinType {
        float sum = 0.0f;
        unsigned count = 0;
        std::vector<std::string> pairs;   // one text per pair, in the order added
    };

    static constexpr unsigned DefaultBinSize = 1000;

    // A plot named "" collecting pairs up to LdPlotter::maxSnpDistance bp,
    // in text mode.
    LdLinePlot();
    // A plot of the statistic statName ("DPrime", "RSquared"; part of the
    // file name) collecting pairs up to maxDistance bp; with an image it
    // plots into it instead of writing text.
    LdLinePlot(unsigned maxDistance, const char* statName, ImageParameters* image = nullptr);
    // Drops an unfinished file (nothing is put in place) and the bins.
    ~LdLinePlot();
    LdLinePlot(const LdLinePlot&) = delete;
    LdLinePlot& operator=(const LdLinePlot&) = delete;

    // Starts over with new settings: empty bins, not open.
    void Init(unsigned maxDistance, const char* statName, ImageParameters* image = nullptr);

    // Adds one pair at `distance` bp with its value and its text; false (and
    // nothing added) for a distance beyond maxDistance.
    bool AddValue(unsigned distance, float value, const std::string& pairText);
    // The same with the text PairText(a's label, b's label, value).
    bool AddValue(unsigned distance, float value, const Simulation::Locus& a, const Simulation::Locus& b);
    // Adds `count` pairs, their values summed in the order they were found
    // to `sum`, to the empty bin `bin`, without pair texts: the same bin as
    // `count` AddValue calls give, but for the texts, which only an open
    // text plot writes. Nothing for a count of 0 or a bin beyond
    // maxDistance.
    void AddBinTotals(unsigned bin, float sum, unsigned count);
    // "%sx%s(%.4f)": e.g. "rs1xrs2(0.8750)".
    static std::string PairText(const std::string& labelA, const std::string& labelB, float value);

    // The file name prefix "-" statName ".stat". Text mode opens it for
    // writing (under its temporary name) and returns it; image mode opens the
    // image under that name and returns the image's file name
    // (name + ".png").
    std::string Open(const char* prefix);
    // Writes the plot (see above) and ends the file; a second Close writes
    // nothing more.
    void Close();

    // Scaling of the image mode: minMean and maxMean are the smallest and
    // largest bin means in thousandths (truncated, negative means as 0);
    // scale puts maxMean at the top of the image's area between its top and
    // bottom margins, 0 without an image.
    void Prep();
    // One black pixel at (leftMargin + x, topMargin + value * scale) of the
    // image, value in thousandths; nothing without an open image.
    void PlotPoint(unsigned x, unsigned value);

    bool IsOpen() const { return out != nullptr || imageOpened; }
    const std::map<unsigned, BinType>& GetBins() const { return bins; }
    unsigned GetMaxDistance() const { return maxDistance; }
    const std::string& GetStatName() const { return statName; }
    unsigned GetMinMean() const { return minMean; }
    unsigned GetMaxMean() const { return maxMean; }
    float GetScale() const { return scale; }

private:
    // A bin's mean in thousandths, as plotted.
    static unsigned Level(const BinType& bin);

    unsigned maxDistance;
    std::map<unsigned, BinType> bins;
    std::string statName;
    ImageParameters* image;
    unsigned binSize;
    unsigned minMean;
    unsigned maxMean;
    float scale;
    std::unique_ptr<Utility::SafeFile> out;
    bool imageOpened;
};

} // namespace Visualization
} // namespace Simulation

#endif
