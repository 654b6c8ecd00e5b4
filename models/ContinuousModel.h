#ifndef CORVANTA_MODELS_CONTINUOUSMODEL_H
#define CORVANTA_MODELS_CONTINUOUSMODEL_H

#include "models/PenFileModel.h"

#include "foundation/Random.h"

#include <memory>
#include <string>
#include <vector>

namespace Simulation {
namespace StatusModel {

// A normal distribution drawn by the Box-Muller transform in single
// precision. Draws come in pairs from one pair of uniform numbers: the first
// gives cos(2 pi u1) * r * sd + mean, the second sin(2 pi u1) * r * sd +
// mean, with r = sqrt(-2 ln(1 - u2)).
class NormalDistribution {
public:
    // Index of the grand distribution.
    static constexpr unsigned Grand = static_cast<unsigned>(-1);
    // 2 pi in single precision.
    static constexpr float TwoPi = 6.2831855f;

    NormalDistribution() = default;
    NormalDistribution(unsigned index, float mean, float sd) : index(index), mean(mean), sd(sd) {}

    // The next value, from the given source (the global generator unless a
    // test gives another). A uniform u2 that rounds to 1 would make the
    // radius the logarithm of 0: it is drawn again.
    float Draw(Utility::Random& source = Utility::Random::globalGenerator);

    unsigned GetIndex() const { return index; }
    float GetMean() const { return mean; }
    float GetSd() const { return sd; }
    bool HasCached() const { return hasCached; }

private:
    unsigned index = Grand;
    float mean = 0.0f;
    float sd = 0.0f;
    float u1 = 0.0f;
    float u2 = 0.0f;
    float r = 0.0f;
    bool hasCached = false;
};

// The model of the CONTINUOUS kind: every multi-locus genotype has a normal
// distribution (mean and standard deviation) read from a mean table, and an
// outcome drawn from it falls into one of four classes:
//   1  the lower tail (below `lower`), also every outcome when both tail
//      thresholds are 0
//   0  the upper tail (above `upper`)
//   2  the middle section, from `lower` to `upper`
//   3  outside the accepted range (MIN_THRESHOLD, MAX_THRESHOLD)
// The thresholds lie sdMultiple / 2 grand standard deviations either side of
// the grand mean.
//
// The mean table follows the penetrance-table file (see PenFileModel) with
// these lines added or changed:
//   GRAND_MEAN <mean> <sd>    the population's distribution (not counted)
//   MIN_THRESHOLD <value>     lowest accepted outcome (not counted)
//   MAX_THRESHOLD <value>     highest accepted outcome (not counted)
//   <cell label> <mean> <sd>  the distribution of one cell
// Numbers are read strictly: a line whose numbers do not read ends the
// process with a message naming the file and the line. Every cell of the
// table must be given.
class ContinuousModel : public PenFileModel {
public:
    ContinuousModel();
    ~ContinuousModel() override;

    // Reads "<mode> <file> <multiple> <loci>"; false for a mode other than
    // INDEX and LABEL. A multiple that is not a number, or is below 0, ends
    // the process, and so does a mean table whose first cell label is one of
    // another number of loci (before the table and its distributions are
    // made).
    bool Init(std::istream& definition, PoolManager* pools) override;
    // Reads, checks and prints the mean table and sets the thresholds. Ends
    // the process on a table with too few lines or without a distribution
    // for every cell; throws Utility::Exception::General on missing or extra
    // FREQ letters and on frequencies that disagree with the pools.
    void Load(const char* file) override;
    using PenFileModel::Load;
    bool ParseLine(const char* line, unsigned lineNo) override;

    // Puts a new distribution into a cell (an index beyond the table is
    // ignored).
    void AddCell(unsigned index, double mean, double sd);
    // Draws the outcome of the codes' cell and returns its class. Codes that
    // name no cell, or a cell without a distribution, throw
    // Utility::Exception::General.
    int GetStatus(std::vector<unsigned>& codes, float& outcome) override;
    // Draws an outcome from the grand distribution and returns its class.
    int DrawPopulationStatus(float& outcome);
    // The class of an outcome.
    int DetermineStatus(float value) const;
    // The chance of each class, 0 to 3, of an outcome drawn for the cell:
    // the mass of the cell's normal distribution in each class's range
    // (DetermineStatus); a standard deviation of 0 puts it all in the
    // mean's class. False for a cell without a distribution.
    bool StatusChances(unsigned cell, double chances[4]) const override;
    // The same for an outcome of the grand distribution
    // (DrawPopulationStatus).
    void PopulationStatusChances(double chances[4]) const;
    // False when both thresholds are 0: every outcome is then class 1.
    bool HasThresholds() const { return !(lower == 0.0f && upper == 0.0f); }
    // Sets the thresholds to multiple / 2 grand standard deviations either
    // side of the grand mean.
    void StdDeviationsFromMean(float& multiple);
    bool IsContinuous() override;

    void GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& loci) override;
    // The mean table as HTML.
    void ReportTable(std::ostream& os);
    std::string Details() override;
    std::string GetModelConfiguration() override;

    // Values the continuous samples read directly.
    float lower;
    float upper;

    const NormalDistribution& GetGrand() const { return grand; }
    // The distribution of a cell, or null.
    std::shared_ptr<NormalDistribution> GetCell(unsigned index) const;
    float GetSdMultiple() const { return sdMultiple; }
    int GetThresholdFlags() const { return thresholdFlags; }
    float GetMinThreshold() const { return minThreshold; }
    float GetMaxThreshold() const { return maxThreshold; }
    // Outcomes drawn for individuals (GetStatus).
    unsigned long long GetOutcomeCount() const { return outcomeCount; }

private:
    // The chance of each class of an outcome normally distributed with the
    // mean and standard deviation.
    void NormalChances(float mean, float sd, double chances[4]) const;
    // Reads the numbers that follow a line's first word; ends the process
    // with a message naming the file and line when they do not read.
    void ReadNumbers(std::istringstream& in, const char* line, unsigned lineNo, const char* syntax, float* values,
                     unsigned count);

    std::vector<std::shared_ptr<NormalDistribution>> cells;
    NormalDistribution grand;
    float sdMultiple;
    int thresholdFlags;
    float minThreshold;
    float maxThreshold;
    unsigned long long outcomeCount;
};

} // namespace StatusModel
} // namespace Simulation

#endif
