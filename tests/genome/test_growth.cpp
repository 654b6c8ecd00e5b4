/*
 * Tests the population growth models (linear, exponential, logistic, Richards) built from
 * GROWTH_RATE configuration lines by GrowthRate::LoadModel. Models are loaded through Load, which
 * captures standard output so refusal and status messages can be compared exactly. The Growth
 * fixture pins the static pool limits minPoolSize and maxPoolSize, which every model shares, to
 * 500 and 100000 and restores them afterwards. The tests compare GetPopulationSize with
 * operator(), which the cases show applies those limits. They also cover per-model variation
 * factor tables, refusal texts, reports, configuration round trips, degenerate inputs and
 * concurrent reads.
 */
#include "genome/GrowthRate.h"

#include "foundation/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Simulation::PopulationGrowth::ExponentialGrowth;
using Simulation::PopulationGrowth::GrowthRate;
using Simulation::PopulationGrowth::LinearGrowth;
using Simulation::PopulationGrowth::LogisticGrowth;
using Simulation::PopulationGrowth::RichardsLogistic;

namespace {

using Model = std::unique_ptr<GrowthRate>;

// Reads a GROWTH_RATE line (without the keyword); out receives what was printed.
Model Load(const std::string& line, std::string* out = nullptr) {
    // The stream holds only the words after the GROWTH_RATE keyword, which is how LoadModel is fed
    // here and in the round trip of ReportsAndTexts.
    std::istringstream in(line);
    // Capture is started and always ended, even when out is null, so that a capture is never left
    // open for a later test.
    testing::internal::CaptureStdout();
    Model model(GrowthRate::LoadModel(in));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out)
        *out = printed;
    return model;
}

// The factor table a variation must give: drawn from a generator seeded
// with 1371, one draw per entry.
std::vector<float> ReferenceFactors(float variation) {
    // Each factor is d + (1 - v/2), so for v = 0.2 a draw of 0.05 gives 0.95. SizesWithVariation
    // checks that every factor lies in [0.9, 1.1). The sum is formed in double and rounded once to
    // float, because the tests compare with exact equality.
    Utility::Random rng(1371);
    // The tests index this table by the integer part of a value modulo 2048.
    std::vector<float> factors(2048);
    for (float& factor : factors) {
        const float d = rng(variation);
        factor = static_cast<float>(static_cast<double>(d) + (1.0 - 0.5 * static_cast<double>(variation)));
    }
    return factors;
}

// Gives the expected varied size of a base value x. The factor is picked by the integer part of x
// modulo 2048, so 1637.5 uses factors[1637]. The product is taken in float and truncated.
unsigned Varied(double x, const std::vector<float>& factors) {
    // Values at or above the unsigned maximum are saturated before conversion, since converting an
    // out-of-range double to unsigned is undefined.
    const unsigned index = x >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(x);
    const float product = static_cast<float>(x) * factors[index % 2048];
    // 4294967295 is not exact in float and rounds up to 2^32, so the comparison is >= and the
    // result saturates instead of converting out of range.
    return product >= 4294967295.0f ? 4294967295u : static_cast<unsigned>(product);
}

// A model that keeps the base class's fixed-size behaviour.
class FixedModel : public GrowthRate {
public:
    // Only GenerateCfgString is supplied. The tests show the base reporting maxPoolSize for every
    // generation and reading the limit at call time: 100000 here, 5000 in BoundsComeFromTheLimits.
    FixedModel() : GrowthRate(0.0f) {}
    std::string GenerateCfgString() const override { return ""; }
};

class Growth : public testing::Test {
protected:
    // The limits are static and shared by every model, so each test starts from known bounds of
    // 500 and 100000. The previous values are kept so that later tests see them unchanged.
    void SetUp() override {
        savedMin = GrowthRate::minPoolSize;
        savedMax = GrowthRate::maxPoolSize;
        GrowthRate::minPoolSize = 500;
        GrowthRate::maxPoolSize = 100000;
    }
    void TearDown() override {
        GrowthRate::minPoolSize = savedMin;
        GrowthRate::maxPoolSize = savedMax;
    }

private:
    // Hold the limits as they stood before SetUp until TearDown puts them back.
    std::uint32_t savedMin = 0, savedMax = 0;
};

} // namespace

TEST_F(Growth, SizesWithoutVariation) {
    const unsigned saturated = std::numeric_limits<unsigned>::max();
    // With no variation the two results differ only where the limits apply. For example, LINEAR
    // 1000 0 10 at generation 200000 reports 1000 + 2000000 = 2001000 but breeds 100000.
    // EXPONENTIAL 1000 0 0.1 at generation 10 gives 1000·1.1^10 ≈ 2593.7, which is truncated to
    // 2593.
    struct Case {
        const char* line;
        unsigned generation;
        unsigned size;  // GetPopulationSize
        // The non-normal cases follow AdjustedGrowth: a base of 0, or 3e38·10 overflowing float to
        // infinity, gives maxPoolSize. A base of 1e30 saturates the reported size to the unsigned
        // maximum, and a negative base reports 0 while breeding at 500.
        unsigned bred;  // operator()
    } cases[] = {
        {"LINEAR 1000 0 10", 0, 1000, 1000},
        {"LINEAR 1000 0 10", 5, 1050, 1050},
        {"LINEAR 1000 0 10", 200000, 2001000, 100000},  // reported above the limit, bred at it
        {"LINEAR 1000 0 -10", 150, 0, 500},              // a negative value
        {"LINEAR 1000 0 -10", 90, 100, 500},
        {"LINEAR 0 0 0", 7, 100000, 100000},             // a value of 0 is not a normal number
        {"LINEAR 1000 0 1e30", 1, saturated, 100000},
        {"LINEAR 1000 0 3e38", 10, 100000, 100000},      // overflows to infinity
        {"EXPONENTIAL 1000 0 0.1", 0, 1000, 1000},
        {"EXPONENTIAL 1000 0 0.1", 10, 2593, 2593},
        {"EXPONENTIAL 1000 0 0.1", 50, 100000, 100000},
        {"EXPONENTIAL 1000 0 0.1", 200, 100000, 100000},
        {"EXPONENTIAL 1000 0 0.1", 4000000000u, 100000, 100000},
        {"EXPONENTIAL 100 0 0.1", 0, 500, 500},
        {"EXPONENTIAL 0 0 0.1", 3, 100000, 100000},
        {"LOGISTIC 1000 0 0.5 10000", 0, 1000, 1000},
        {"LOGISTIC 1000 0 0.5 10000", 1, 1548, 1548},
        {"LOGISTIC 1000 0 0.5 10000", 4, 4508, 4508},
        {"LOGISTIC 1000 0 0.5 10000", 100, 10000, 10000},
        {"LOGISTIC 1000 0 0.5 400000", 100, 100000, 100000},
        {"LOGISTIC 0 0 0.5 10000", 0, 100000, 100000},    // no start population
        {"LOGISTIC 0 0 0.5 10000", 100, 100000, 100000},
        {"LOGISTIC 1000 0 0.5 0", 0, 100000, 100000},     // no capacity
        {"LOGISTIC 1000 0 0.5 0", 9, 100000, 100000},
        {"RICHARDS 1000 0 0.5 10000 10 1", 0, 1066, 1066},
        {"RICHARDS 1000 0 0.5 10000 10 1", 10, 6000, 6000},
        {"RICHARDS 1000 0 0.5 10000 10 1", 15, 10241, 10241},
        {"RICHARDS 1000 0 0.5 10000 10 1", 100, 11000, 11000},
        {"RICHARDS 1000 0 0.5 10000 10 2", 10, 6773, 6773},
        {"RICHARDS 1000 0 0.5 10000 10 0", 10, 4678, 4678},  // polarity 0: the Gompertz limit
        {"RICHARDS 1000 0 0.5 10000 10 0", 100, 11000, 11000},
        {"RICHARDS 1000 0 0.5 200000 10 1", 100, 100000, 100000},
        {"RICHARDS 100 0 0.5 100 10 1", 0, 500, 500},
    };
    // The logistic values agree with K/(1 + ((K-N0)/N0)·e^(-rt)): at t=1 this is 10000/(1 +
    // 9·e^-0.5) ≈ 1548. The Richards values agree with N0 + K/(1 + Q·e^(-r(t-M)))^(1/Q): at t=M=10
    // with Q=1 this is 1000 + 10000/2 = 6000, and with Q=2 it is 1000 + 10000/√3 ≈ 6773.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " generation " + std::to_string(c.generation));
        Model model = Load(c.line);
        ASSERT_TRUE(model);
        EXPECT_EQ(c.size, model->GetPopulationSize(c.generation));
        EXPECT_EQ(c.bred, (*model)(c.generation));
    }
}

TEST_F(Growth, InitialSizeAndLowering) {
    // Linear, logistic and Richards start sizes above maxPoolSize are lowered when the line is
    // read. An exponential start size is kept as read but is bounded from generation 1 on.
    struct Case {
        const char* line;
        unsigned initial;
        unsigned firstBred;  // operator()(1)
    } cases[] = {
        {"LINEAR 250000 0 0", 100000, 100000},
        {"LOGISTIC 250000 0 0.5 400000", 100000, 100000},
        {"RICHARDS 250000 0 0.5 400000 10 1", 100000, 100000},
        {"EXPONENTIAL 250000 0 0.1", 250000, 100000},  // not lowered, bounded from generation 1
        {"EXPONENTIAL 100 0 0.1", 100, 500},           // no limits on generation 0
        {"LINEAR 100 0.5 0", 100, 500},                // nor variation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Model model = Load(c.line);
        ASSERT_TRUE(model);
        EXPECT_EQ(c.initial, model->GetInitialPopulationSize());
        EXPECT_EQ(c.firstBred, (*model)(1));
    }
    // The lowered start size is what the configuration text writes back, so saving and reloading
    // keeps 100000.
    EXPECT_EQ("GROWTH_RATE LINEAR 100000 0 0", Load("LINEAR 250000 0 0")->GenerateCfgString());
    // A fixed model's start size is the current maxPoolSize.
    EXPECT_EQ(100000u, FixedModel().GetInitialPopulationSize());
}

TEST_F(Growth, SizesWithVariation) {
    const float v = 0.2f;
    const std::vector<float> factors = ReferenceFactors(v);
    // These bounds confirm the table that all later expectations in this test rely on.
    for (float factor : factors) {
        EXPECT_GE(factor, 0.9f);
        EXPECT_LT(factor, 1.1f);
    }

    Model linear = Load("LINEAR 1000 0.2 37.5");
    Model exponential = Load("EXPONENTIAL 1000 0.2 0.01");
    Model logistic = Load("LOGISTIC 1000 0.2 0.05 90000");
    Model richards = Load("RICHARDS 1000 0.2 0.05 90000 100 1.5");
    ASSERT_TRUE(linear && exponential && logistic && richards);
    // The rate is widened from the float sum 1.0f + 0.01f so that exp(g·lnRate) = 1.01^g matches
    // the model's float rate exactly.
    const double lnRate = std::log(static_cast<double>(1.0f + 0.01f));
    // Applies the fixture limits of [500, 100000].
    auto bounded = [](unsigned s) { return s > 100000u ? 100000u : (s < 500u ? 500u : s); };

    for (unsigned g : {0u, 1u, 17u, 100u, 999u, 2048u, 5000u}) {
        SCOPED_TRACE(g);
        // The linear base is formed in float. At g = 17 it is 637.5 + 1000 = 1637.5, so
        // factors[1637] applies. The reported size is unbounded and the bred size is bounded.
        const unsigned lin = Varied(static_cast<float>(g) * 37.5f + 1000.0f, factors);
        EXPECT_EQ(lin, linear->GetPopulationSize(g));
        EXPECT_EQ(bounded(lin), (*linear)(g));

        // Unlike linear, the exponential GetPopulationSize already comes back within the limits.
        const unsigned expo = Varied(1000.0 * std::exp(g * lnRate), factors);
        EXPECT_EQ(bounded(expo), exponential->GetPopulationSize(g));

        // Richards is read through LogisticGrowth, which the static_cast requires to be a base of
        // RichardsLogistic. For both models, both accessors return the bounded, varied base
        // population.
        for (const Model* m : {&logistic, &richards}) {
            const auto* model = static_cast<const LogisticGrowth*>(m->get());
            const unsigned base = model->GetBasePopulation(g);
            EXPECT_EQ(bounded(Varied(base, factors)), model->GetPopulationSize(g));
            EXPECT_EQ(model->GetPopulationSize(g), (*model)(g));
        }
    }
    // The base formulas themselves carry no variation.
    EXPECT_EQ(1000u, static_cast<const LogisticGrowth*>(logistic.get())->GetBasePopulation(0));
}

TEST_F(Growth, FactorTableIsTheModelsOwn) {
    // Seeding the shared generator with 5 and comparing its next draw with a fresh generator
    // seeded with 5 shows that loading a model with variation 0.3 took no draws from it.
    Utility::Random::globalGenerator.Seed(5);
    Model first = Load("LINEAR 1000 0.3 0");
    // Building a model draws nothing from the process-wide generator.
    Utility::Random fresh(5);
    EXPECT_EQ(fresh.drand(), Utility::Random::globalGenerator.drand());

    // The second model is built after the shared generator was reseeded and advanced, yet its
    // table equals the first model's. The factors therefore depend only on the model's own
    // generator.
    Utility::Random::globalGenerator.Seed(987654);
    Utility::Random::globalGenerator.drand();
    Model second = Load("LINEAR 1000 0.3 0");
    Utility::Random::globalGenerator.Seed(1371);

    const std::vector<float> factors = ReferenceFactors(0.3f);
    // x runs from 2048 to 4095, so x modulo 2048 equals i. For example, x = 2050 uses factors[2].
    // The float product is widened to double before comparing.
    for (unsigned i = 0; i < 2048; ++i) {
        const double x = 2048.0 + i;
        const double expected = static_cast<double>(static_cast<float>(x) * factors[i]);
        ASSERT_EQ(expected, first->AdjustedGrowth(x)) << i;
        ASSERT_EQ(expected, second->AdjustedGrowth(x)) << i;
        // Integer parts 2048 apart share the factor.
        ASSERT_EQ(static_cast<double>(static_cast<float>(x + 2048.5) * factors[i]),
                  first->AdjustedGrowth(x + 2048.5)) << i;
    }

    // No variation: every factor is 1; a negative one: every factor 1 - v/2.
    Model none = Load("LINEAR 1000 0 0");
    // With v = -0.5, each factor is 1 - (-0.5)/2 = 1.25, so 777 becomes 971.25.
    Model negative = Load("LINEAR 1000 -0.5 0");
    for (double x : {1.0, 777.0, 123456.0}) {
        EXPECT_EQ(x, none->AdjustedGrowth(x));
        EXPECT_EQ(x * 1.25, negative->AdjustedGrowth(x));
    }
    // Zero, NaN, infinity and the subnormal 1e-310 are not normal numbers, and each yields
    // maxPoolSize.
    for (double x : {0.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-310})
        EXPECT_EQ(100000.0, none->AdjustedGrowth(x));

    // SetVariation refills the table, drawing on where the model's generator
    // stands: a model built without variation has drawn nothing yet.
    none->SetVariation(0.3f);
    EXPECT_EQ(0.3f, none->GetVariation());
    // The first model already drew 2048 values when it was built, so its refill continues from the
    // 2049th draw of a generator seeded with 1371. The loop below skips those 2048 draws to match.
    first->SetVariation(0.3f);
    Utility::Random continued(1371);
    for (int i = 0; i < 2048; ++i)
        continued.drand();
    for (unsigned i = 0; i < 2048; ++i) {
        const double x = 2048.0 + i;
        const float later = static_cast<float>(static_cast<double>(continued(0.3f)) + (1.0 - 0.5 * static_cast<double>(0.3f)));
        // The model built without variation refills from its first draw, so it matches
        // ReferenceFactors exactly.
        ASSERT_EQ(static_cast<double>(static_cast<float>(x) * factors[i]), none->AdjustedGrowth(x)) << i;
        ASSERT_EQ(static_cast<double>(static_cast<float>(x) * later), first->AdjustedGrowth(x)) << i;
    }
}

TEST_F(Growth, LoadRefusals) {
    // Printed when an exponential, logistic or Richards growth rate is zero or negative. Lines
    // with a lowercase or unknown keyword, and the empty line, are refused without printing
    // anything.
    const std::string noGrowth =
        "Unable to create an exponential growth model with a growth rate of 0.0. Please use linear if you want no growth\n";
    // The refusal names the number that stopped the reading.
    auto refused = [](const std::string& kind, const std::string& value, const std::string& form) {
        return "Misconfigured growth rate (GROWTH_RATE " + kind + "): a number is missing or cannot be read (" +
               value + ")\nCorrect syntax: \n\tGROWTH_RATE " + kind + " " + form + "\n";
    };
    auto linear = [&](const std::string& value) {
        return refused("LINEAR", value, "initial_size variation slope");
    };
    auto logistic = [&](const std::string& value) {
        return refused("LOGISTIC", value, "initial_size variation growth_rate carrying_capacity");
    };
    auto richards = [&](const std::string& value) {
        return refused("RICHARDS", value,
                       "initial_size variation growth_rate carrying_capacity max_growth_time polarity");
    };
    auto exponential = [&](const std::string& value) {
        return refused("EXPONENTIAL", value, "initial_size variation growth_rate");
    };
    struct Case {
        const char* line;
        std::string printed;
    } cases[] = {
        {"EXPONENTIAL 1000 0 0", noGrowth},
        {"EXPONENTIAL 1000 0 -0.1", noGrowth},
        {"LOGISTIC 1000 0 0 5000", noGrowth},
        {"RICHARDS 1000 0 -1 5000 10 1", noGrowth},
        {"linear 1000 0 1", ""},
        {"GOMPERTZ 1000 0 1", ""},
        {"", ""},
        {"LINEAR 1000 0", linear("slope: missing")},
        {"LINEAR 1000 x 1", linear("variation: x")},
        {"LINEAR", linear("initial_size: missing")},
        {"EXPONENTIAL 1000 0.1", exponential("growth_rate: missing")},
        {"EXPONENTIAL 99999999999 0 0.1", exponential("initial_size: 99999999999")},  // beyond 32 bits
        {"EXPONENTIAL -5 0 0.1", exponential("initial_size: -5")},  // never a wrapped huge size
        {"LINEAR -1000 0 1", linear("initial_size: -1000")},
        {"LOGISTIC 1000 0.1 0.5 -5000", logistic("carrying_capacity: -5000")},
        {"RICHARDS 1000 0.1 0.5 5000 -10 1", richards("max_growth_time: -10")},
        {"LOGISTIC 1000 0.1 0.5", logistic("carrying_capacity: missing")},
        {"LOGISTIC 1000 0.1 0.5 lots", logistic("carrying_capacity: lots")},
        {"RICHARDS 1000 0.1 0.5 5000 10", richards("polarity: missing")},
        {"RICHARDS 1000 0.1 abc 5000 10 1", richards("growth_rate: abc")},
        // Every number is a whole word: junk after a number, a fraction for a
        // count, and forms that stream extraction or strtod would half-read.
        {"LINEAR 300 0 20abc", linear("slope: 20abc")},
        {"LINEAR 300.5 0 20", linear("initial_size: 300.5")},
        {"LINEAR 300 0.5x 20", linear("variation: 0.5x")},
        {"EXPONENTIAL 1000 0 0.1e", exponential("growth_rate: 0.1e")},
        {"EXPONENTIAL 1000 0 inf", exponential("growth_rate: inf")},
        {"EXPONENTIAL 1000 nan 0.1", exponential("variation: nan")},
        {"EXPONENTIAL 1000 0 0x1p-3", exponential("growth_rate: 0x1p-3")},
        // Beyond the float range: a number, but out of range.
        {"EXPONENTIAL 1000 0 1e39",
         "Misconfigured growth rate (GROWTH_RATE EXPONENTIAL): a number is out of range (growth_rate: 1e39): it is "
         "too large for this setting, which holds at most 3.402823e+38 in size.\nCorrect syntax: \n\tGROWTH_RATE "
         "EXPONENTIAL initial_size variation growth_rate\n"},
        {"LOGISTIC 1000 0.1 0.5 5000x", logistic("carrying_capacity: 5000x")},
    };
    // Each refused line must give a null model and exactly the expected output, or nothing at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string printed;
        EXPECT_FALSE(Load(c.line, &printed));
        EXPECT_EQ(c.printed, printed);
    }

    // Accepted lines: any slope, numbers at the very end of the stream.
    std::string printed;
    // A negative linear slope is accepted and prints nothing.
    EXPECT_TRUE(Load("LINEAR 1000 0 -5", &printed));
    EXPECT_EQ("", printed);
    EXPECT_TRUE(Load("RICHARDS 1000 0.1 0.5 5000 10 1", &printed));
    EXPECT_TRUE(Load("EXPONENTIAL 1000 0.1 0.05", &printed));
    // The value printed for a rate of 0.05 equals ln(1.05) ≈ 0.0487901.
    EXPECT_EQ("Expontial R0: 0.0487901\n", printed);
    // A leading plus sign and an exponent read as stream extraction reads
    // them; words after the model's numbers are left unread, as before.
    Model plain(Load("LINEAR +1000 5e-1 2.5E1 trailing words", &printed));
    ASSERT_TRUE(plain);
    // The numbers are written back in plain form, so +1000, 5e-1 and 2.5E1 become 1000, 0.5 and
    // 25.
    EXPECT_EQ("GROWTH_RATE LINEAR 1000 0.5 25", plain->GenerateCfgString());
}

TEST_F(Growth, ReportsAndTexts) {
    // Right-aligns each label in a field of 28, the width passed to GenerateReport below.
    auto pad = [](const std::string& label) { return std::string(28 - label.size(), ' ') + label; };
    // Every HTML table ends with the fixture limits of 500 and 100000.
    const std::string tail = "<TD>500</TD><TD>100000</TD></TR></TABLE>\n";
    const std::string shortHeader =
        "<TABLE><TR><TH>Initial Population</TH><TH>Growth Rate</TH><TH>Variation</TH><TH>Min. Population</TH>"
        "<TH>Max. Population</TH></TR>\n";
    struct Case {
        const char* line;
        // The Richards text report shows a carrying capacity of 52000, the configured 50000 plus
        // the initial 2000, and a polarity of 1.235 at precision 4. Its HTML and configuration
        // text keep 50000 and 1.23456.
        std::string type, report, html, cfg;
    } cases[] = {
        {"LINEAR 1000 0.25 12.5", "Linear",
         pad("Population Growth Model: ") + "Linear Growth\n" + pad("Initial Population Size: ") + "1000\n" +
             pad("Growth Rate: ") + "12.5\n" + pad("Variation: ") + "0.25\n",
         shortHeader + "\t<TR><TD>1000</TD><TD>12.5</TD><TD>0.25</TD>" + tail,
         "GROWTH_RATE LINEAR 1000 0.25 12.5"},
        {"EXPONENTIAL 250000 0.1 0.05", "Exponential",
         pad("Population Growth Model: ") + "Exponential Growth\n" + pad("Initial Population Size: ") +
             "250000\n" + pad("Growth Rate: ") + "0.05\n" + pad("Variation: ") + "0.1\n",
         shortHeader + "\t<TR><TD>250000</TD><TD>0.05</TD><TD>0.1</TD>" + tail,
         "GROWTH_RATE EXPONENTIAL 250000 0.1 0.05"},
        {"LOGISTIC 2000 0.3 0.125 50000", "Logistic",
         pad("Population Growth Model: ") + "Logistic Growth\n" + pad("Initial Population Size: ") + "2000\n" +
             pad("Growth Rate: ") + "0.125\n" + pad("Carrying Capacity: ") + "50000\n" + pad("Variation: ") +
             "0.3\n",
         "<TABLE><TR><TH>Initial Population</TH><TH>Growth Rate</TH><TH>Carrying Capacity</TH><TH>Variation</TH>"
         "<TH>Min. Population</TH><TH>Max. Population</TH></TR>\n"
         "\t<TR><TD>2000</TD><TD>0.125</TD><TD>50000</TD><TD>0.3</TD>" + tail,
         "GROWTH_RATE LOGISTIC 2000 0.3 0.125 50000"},
        {"RICHARDS 2000 0.3 0.125 50000 150 1.23456", "Richard's Logistic",
         pad("Population Growth Model: ") + "Richard's Logistic Growth\n" + pad("Initial Population Size: ") +
             "2000\n" + pad("Growth Rate: ") + "0.125\n" + pad("Carrying Capacity: ") + "52000\n" +
             pad("Time of Max Growth: ") + "150\n" + pad("Polarity: ") + "1.235\n" + pad("Variation: ") + "0.3\n",
         "<TABLE><TR><TH>Initial Population</TH><TH>Growth Rate</TH><TH>Carrying Capacity</TH>"
         "<TH>Time of Max. Growth</TH><TH>Polarity</TH><TH>Variation</TH><TH>Min. Population</TH>"
         "<TH>Max. Population</TH></TR>\n"
         "\t<TR><TD>2000</TD><TD>0.125</TD><TD>50000</TD><TD>150</TD><TD>1.23456</TD><TD>0.3</TD>" + tail,
         "GROWTH_RATE RICHARDS 2000 0.3 0.125 50000 150 1.23456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Model model = Load(c.line);
        ASSERT_TRUE(model);
        std::ostringstream report;
        model->GenerateReport(report, 28);
        EXPECT_EQ(c.report, report.str());
        // The report leaves the stream's precision at 4 rather than restoring it.
        EXPECT_EQ(4, report.precision());  // left set for what follows
        EXPECT_EQ(c.html, model->GetHtmlReport());
        EXPECT_EQ(c.cfg, model->GenerateCfgString());
        EXPECT_EQ(c.type, model->GetType());
        // The configuration text makes the same model.
        std::istringstream again(c.cfg);
        std::string keyword;
        // The keyword is consumed first because LoadModel expects only the words after it. The
        // captured output, such as the exponential status line, is discarded.
        again >> keyword;
        testing::internal::CaptureStdout();
        Model copy(GrowthRate::LoadModel(again));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(copy);
        // Loading the configuration text again must give the same text back.
        EXPECT_EQ(c.cfg, copy->GenerateCfgString());
    }

    FixedModel fixed;
    std::ostringstream report;
    fixed.GenerateReport(report, 0);
    // The fixed model's report, HTML, type and sizes all use the current maxPoolSize.
    EXPECT_EQ("Fixed Population Size: 100000\n", report.str());
    EXPECT_EQ("<CENTER>Fixed population: 100000</CENTER>\n", fixed.GetHtmlReport());
    EXPECT_EQ("Fixed", fixed.GetType());
    EXPECT_EQ(100000u, fixed.GetPopulationSize(3));
    EXPECT_EQ(100000u, fixed(3));
}

TEST_F(Growth, BoundsComeFromTheLimits) {
    // These limits override the fixture's values for this test only, and TearDown restores them.
    GrowthRate::minPoolSize = 2000;
    GrowthRate::maxPoolSize = 5000;
    Model linear = Load("LINEAR 1000 0 100");
    Model exponential = Load("EXPONENTIAL 1000 0 0.3");
    Model logistic = Load("LOGISTIC 1000 0 0.5 10000");
    ASSERT_TRUE(linear && exponential && logistic);
    struct Case {
        const GrowthRate* model;
        unsigned generation, size, bred;
    } cases[] = {
        {linear.get(), 0, 1000, 2000},   {linear.get(), 25, 3500, 3500}, {linear.get(), 90, 10000, 5000},
        {exponential.get(), 0, 2000, 2000}, {exponential.get(), 3, 2196, 2196},
        {exponential.get(), 9, 5000, 5000}, {logistic.get(), 0, 2000, 2000},
        {logistic.get(), 4, 4508, 4508}, {logistic.get(), 10, 5000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model->GetType() + " " + std::to_string(c.generation));
        EXPECT_EQ(c.size, c.model->GetPopulationSize(c.generation));
        EXPECT_EQ(c.bred, (*c.model)(c.generation));
    }
    FixedModel fixed;
    // The fixed size follows the new maxPoolSize at call time.
    EXPECT_EQ(5000u, fixed(0));
    // Linear start sizes are lowered to the limit in force when the line is read.
    EXPECT_EQ(5000u, Load("LINEAR 9000 0 0")->GetInitialPopulationSize());
}

TEST_F(Growth, DegenerateInputsStayDefined) {
    // FindInflection: no slope from a point to itself, no steps, a plateau.
    Model model = Load("LOGISTIC 1000 0 0.5 10000");
    const auto* logistic = static_cast<const LogisticGrowth*>(model.get());
    // Both starting points give 24 for this curve. A call with a second argument of 0 returns the
    // first argument unchanged, so 7 gives 7.
    EXPECT_EQ(24u, logistic->FindInflection(0, 1000));
    EXPECT_EQ(24u, logistic->FindInflection(1, 1000));
    EXPECT_EQ(1u, logistic->FindInflection(1, 1));
    EXPECT_EQ(10u, logistic->FindInflection(1, 10));
    EXPECT_EQ(7u, logistic->FindInflection(7, 0));
    Model huge = Load("LOGISTIC 4294967295 0 0.5 4294967295");
    // Values beyond the int range saturate: the plateau starts at 23.
    EXPECT_EQ(23u, static_cast<const LogisticGrowth*>(huge.get())->FindInflection(0, 50));

    // A factor table that is not a number: sizes stay within range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With NaN passed to the constructor, the reported size falls to 0 and operator() raises it to
    // minPoolSize.
    LinearGrowth linear(1000.0f, 0.0f, nan);
    EXPECT_EQ(0u, linear.GetPopulationSize(3));
    EXPECT_EQ(500u, linear(3));
    testing::internal::CaptureStdout();
    // The exponential constructor prints a status line, which is captured so it does not reach the
    // test output.
    ExponentialGrowth exponential(1000, 0.1f, nan);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(100000u, exponential(3));

    // DiagramGrowth: a step below 1 counts as 1; no overflow at the int limit.
    Model flat = Load("LINEAR 1000 0 0");
    std::ostringstream steps, edge, empty;
    // A step of 0 is treated as 1, so generations 1 to 3 each get a row.
    flat->DiagramGrowth(steps, 1, 3, 0);
    EXPECT_EQ("Generation,Population Size\n1,1000\n2,1000\n3,1000\n", steps.str());
    // Stepping by 5 from INT_MAX - 1 must stop after one row instead of wrapping around to
    // negative generations.
    flat->DiagramGrowth(edge, INT_MAX - 1, INT_MAX, 5);
    EXPECT_EQ("Generation,Population Size\n" + std::to_string(INT_MAX - 1) + ",1000\n", edge.str());
    // A start after the end gives only the header.
    flat->DiagramGrowth(empty, 5, 4, -3);
    EXPECT_EQ("Generation,Population Size\n", empty.str());
}

// Without the fixture, the pool limits are whatever the statics hold at this point.
TEST(GrowthThreaded, ConcurrentReads) {
    std::vector<Model> models;
    for (const char* line : {"LINEAR 1000 0.2 15", "EXPONENTIAL 1000 0.2 0.002", "LOGISTIC 1000 0.2 0.01 90000",
                             "RICHARDS 1000 0.2 0.01 90000 500 1.5"}) {
        models.push_back(Load(line));
        ASSERT_TRUE(models.back());
    }
    const unsigned generations = 3000;
    // Records both accessors for every model over 3000 generations, in a fixed order.
    auto readAll = [&](std::vector<unsigned>& out) {
        out.clear();
        for (const Model& model : models)
            for (unsigned g = 0; g < generations; ++g) {
                out.push_back(model->GetPopulationSize(g));
                out.push_back((*model)(g));
            }
    };
    std::vector<unsigned> expected;
    // A single-threaded pass gives the reference results.
    readAll(expected);

    std::vector<std::vector<unsigned>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back(readAll, std::ref(result));
    for (auto& thread : threads)
        thread.join();
    // Four threads reading the same models at once must each reproduce the single-threaded results
    // exactly.
    for (const auto& result : results)
        EXPECT_EQ(expected, result);
}
