#ifndef CORVANTA_GENOME_GROWTHRATE_H
#define CORVANTA_GENOME_GROWTHRATE_H

#include "foundation/Random.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Simulation {
namespace PopulationGrowth {

// How many chromosomes a pool holds in each generation.
//
// Every kind computes a formula value for the generation, multiplies it by a
// variation factor picked deterministically from that value, and bounds the
// result by minPoolSize and maxPoolSize. The base class's own operations
// describe a fixed-size model whose every size is maxPoolSize.
//
// The variation factors are drawn once, at construction, from the model's own
// generator (seeded with randomSeed, never by the run's seed), so a given
// variation always yields the same factor table. After construction the size
// operations only read the model: the pool workers call them concurrently
// without a lock. SetVariation is the one operation that writes, and must not
// run while another thread reads the model.
class GrowthRate {
public:
    explicit GrowthRate(float variation);
    virtual ~GrowthRate();

    GrowthRate(const GrowthRate&) = delete;
    GrowthRate& operator=(const GrowthRate&) = delete;

    // Size of generation 0: neither variation nor limits apply.
    virtual unsigned GetInitialPopulationSize() const;
    // The size shown in reports and charts.
    virtual unsigned GetPopulationSize(unsigned generation) const;
    // The size a generation is bred to.
    virtual unsigned operator()(unsigned generation) const;
    // The model's lines of the settings report; width is the label width.
    virtual void GenerateReport(std::ostream& os, unsigned width) const;
    // The configuration line (without line end) that makes the same model.
    virtual std::string GenerateCfgString() const = 0;
    // The model's parameter table for the HTML reports.
    virtual std::string GetHtmlReport() const;
    virtual std::string GetType() const;

    // x times the variation factor that x selects; maxPoolSize when x is not
    // a normal number.
    double AdjustedGrowth(double x) const;
    float GetVariation() const { return variation; }
    // Stores v and refills the factor table, drawing on from where the
    // model's generator stands.
    void SetVariation(float v);
    // Writes "Generation,Population Size" and one line per generation from
    // first to last by step (a step below 1 counts as 1).
    void DiagramGrowth(std::ostream& os, int first, int last, int step) const;
    // Charts the sizes from first to last by step (a step below 1 counts as
    // 1): draws prefix + ".growth.png" and writes the page prefix +
    // ".growth.html" that shows it with the model's table and the sizes.
    // Returns the page's name when returnPage is true, the image's otherwise.
    // Large charts (over 599 x 349 pixels) are labelled with the font that
    // Drawing::FontPath finds for Drawing::labelFont, and drawn without
    // any text when there is none. Both files are written under temporary
    // names and put in place when complete; an image or a page that cannot
    // be written is reported on standard output ("FileIOError: " and its
    // name) and Utility::Exception::FileNotWritable is thrown; the page is
    // not put in place when the image failed.
    std::string DrawGrowthChart(const char* prefix, int first, int last, int step, unsigned width,
                                unsigned height, bool returnPage) const;
    // The chart's image, prefix + ".growth.png", and its page, prefix +
    // ".growth.html".
    static std::string ChartImageName(const std::string& prefix) { return prefix + ".growth.png"; }
    static std::string ChartPageName(const std::string& prefix) { return prefix + ".growth.html"; }

    // Reads a kind word and its numbers from in, which stands after the
    // GROWTH_RATE keyword. Returns a new model owned by the caller, or null
    // (unknown word, a rate not above 0, a missing or unreadable number).
    // Each number must be a whole word: "20abc" or "300.5" for a count is
    // refused, and so is a negative count or one beyond 32 bits.
    static GrowthRate* LoadModel(std::istream& in);

    static std::uint32_t minPoolSize;
    static std::uint32_t maxPoolSize;
    static constexpr std::uint32_t adjustmentPeriod = 2048;
    static constexpr std::uint32_t randomSeed = 1371;

protected:
    // Truncates toward zero into 0..4294967295: below 0 (and NaN) gives 0,
    // above the range gives 4294967295.
    static std::uint32_t ToUnsigned(double value);
    // Bounds a size into minPoolSize..maxPoolSize (maxPoolSize wins).
    static std::uint32_t Bounded(std::uint32_t size);

    Utility::Random rng;
    float variation;
    std::vector<float> adjustments;
    int typeCode;

private:
    void FillAdjustments();
};

class LinearGrowth : public GrowthRate {
public:
    // N0 is used as given; LoadModel lowers it to maxPoolSize first.
    LinearGrowth(float initialSize, float slope, float variation);
    ~LinearGrowth() override {}

    unsigned GetInitialPopulationSize() const override;
    // Varied, not bounded.
    unsigned GetPopulationSize(unsigned generation) const override;
    // GetPopulationSize, bounded.
    unsigned operator()(unsigned generation) const override;
    void GenerateReport(std::ostream& os, unsigned width) const override;
    std::string GenerateCfgString() const override;
    std::string GetHtmlReport() const override;
    std::string GetType() const override;

protected:
    float initialSize;
    float slope;
};

class ExponentialGrowth : public GrowthRate {
public:
    // Writes "Expontial R0: " and ln(1 + rate) to standard output.
    ExponentialGrowth(unsigned initialSize, float rate, float variation);
    ~ExponentialGrowth() override {}

    unsigned GetInitialPopulationSize() const override;
    // N0 (1 + r)^g, varied and bounded.
    unsigned GetPopulationSize(unsigned generation) const override;
    unsigned operator()(unsigned generation) const override;
    void GenerateReport(std::ostream& os, unsigned width) const override;
    std::string GenerateCfgString() const override;
    std::string GetHtmlReport() const override;
    std::string GetType() const override;

protected:
    std::uint32_t initialSize;
    float rate;
    double lnRate;
};

class LogisticGrowth : public GrowthRate {
public:
    // N0 is used as given; LoadModel lowers it to maxPoolSize first.
    LogisticGrowth(float initialSize, float rate, float capacity, float variation);
    ~LogisticGrowth() override {}

    unsigned GetInitialPopulationSize() const override;
    // GetBasePopulation, varied and bounded.
    unsigned GetPopulationSize(unsigned generation) const override;
    unsigned operator()(unsigned generation) const override;
    void GenerateReport(std::ostream& os, unsigned width) const override;
    std::string GenerateCfgString() const override;
    std::string GetHtmlReport() const override;
    std::string GetType() const override;

    // K / (Q e^(-r g) + 1), without variation or limits.
    virtual unsigned GetBasePopulation(unsigned generation) const;

    // The first generation from 1 on where the logistic curve's slope from
    // the previous point is no longer above 0.000001, or maxSteps; start
    // when maxSteps < 1.
    unsigned FindInflection(unsigned start, int maxSteps) const;

protected:
    // The logistic formula value in double.
    double LogisticValue(unsigned generation) const;

    float initialSize;
    float rate;
    float capacity;
    float capacityRatio;
};

class RichardsLogistic : public LogisticGrowth {
public:
    // rate is the positive rate of the configuration line; the model stores
    // it negated. N0 is used as given; LoadModel lowers it to maxPoolSize.
    RichardsLogistic(float initialSize, float rate, float capacity, float maxGrowthTime,
                     float polarity, float variation);
    ~RichardsLogistic() override {}

    void GenerateReport(std::ostream& os, unsigned width) const override;
    std::string GenerateCfgString() const override;
    std::string GetHtmlReport() const override;
    std::string GetType() const override;

    // N0 + K / (1 + nu e^(-r (g - M)))^(1/nu); a polarity of 0 takes the
    // curve's limit, N0 + K e^(-e^(-r (g - M))).
    unsigned GetBasePopulation(unsigned generation) const override;

protected:
    float maxGrowthTime;
    float polarity;
};

} // namespace PopulationGrowth
} // namespace Simulation

#endif
