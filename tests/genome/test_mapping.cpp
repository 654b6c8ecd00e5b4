#include "genome/DistMappingFn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>

using Simulation::DistMappingFn;
using Simulation::HaldaneMapping;
using Simulation::KosambiMapping;

namespace {

// Reference steps, worked in the same precision at each stage as the map
// functions (single precision where the map works in single precision).
unsigned HaldaneStep(float r) {
    const float argument = static_cast<float>(1.0 - 2.0 * static_cast<double>(r));
    const float logarithm = std::log(argument);
    return static_cast<unsigned>(static_cast<double>(logarithm) * -0.5 * 100000000.0);
}

unsigned KosambiStep(float r) {
    const float twoR = 2.0f * r;
    const float quotient = static_cast<float>((1.0 + twoR) / (1.0 - twoR));
    const float morgans = std::log(quotient) * 0.25f;
    return static_cast<unsigned>(static_cast<double>(morgans) * 100000000.0);
}

unsigned FirstStep(DistMappingFn& fn, float r) { return fn.GetMapPosition(r); }

} // namespace

TEST(MapFunction, StepsForOneFraction) {
    const float fractions[] = {0.0f, 1e-6f, 1e-4f, 0.001f, 0.01f, 0.1f, 0.25f, 0.3f, 0.49f, 0.4999f};
    for (float r : fractions) {
        HaldaneMapping haldane;
        KosambiMapping kosambi;
        EXPECT_EQ(FirstStep(haldane, r), HaldaneStep(r)) << r;
        EXPECT_EQ(FirstStep(kosambi, r), KosambiStep(r)) << r;
    }

    // Values worked out independently; where noted, a double-precision
    // logarithm would give a different number.
    struct Exact {
        float r;
        unsigned haldane, kosambi;
    };
    const Exact exact[] = {
        {0.0f, 0u, 0u},
        {0.001f, 100098u, 100001u},        // double: 100100, 100000
        {0.01f, 1010134u, 1000132u},       // double Haldane: 1010135
        {0.1f, 11157176u, 10136627u},      // double Haldane: 11157177
        {0.25f, 34657359u, 27465307u},
    };
    for (const Exact& e : exact) {
        HaldaneMapping haldane;
        KosambiMapping kosambi;
        EXPECT_EQ(FirstStep(haldane, e.r), e.haldane) << e.r;
        EXPECT_EQ(FirstStep(kosambi, e.r), e.kosambi) << e.r;
    }

    // Small fractions give about r x 1e8 bp with both functions.
    HaldaneMapping haldane;
    KosambiMapping kosambi;
    EXPECT_NEAR(FirstStep(haldane, 1e-4f), 10000.0, 10.0);
    EXPECT_NEAR(FirstStep(kosambi, 1e-4f), 10000.0, 10.0);
}

TEST(MapFunction, RunningPositionAccumulatesAndWraps) {
    const float fractions[] = {0.1f, 0.0f, 0.01f, 0.25f, 0.0f, 0.001f};
    HaldaneMapping haldane;
    KosambiMapping kosambi;
    std::uint32_t expectedH = 0, expectedK = 0;
    for (float r : fractions) {
        expectedH += HaldaneStep(r);
        expectedK += KosambiStep(r);
        EXPECT_EQ(haldane.GetMapPosition(r), expectedH) << r;
        EXPECT_EQ(kosambi.GetMapPosition(r), expectedK) << r;
    }

    // About 196 Mbp a step: the position passes 2^32 and wraps.
    HaldaneMapping wrapping;
    const std::uint32_t step = HaldaneStep(0.49f);
    std::uint32_t expected = 0;
    std::uint64_t unwrapped = 0;
    for (int i = 0; i < 30; ++i) {
        expected += step;
        unwrapped += step;
        ASSERT_EQ(wrapping.GetMapPosition(0.49f), expected) << i;
    }
    EXPECT_GT(unwrapped, std::uint64_t{1} << 32);
}

TEST(MapFunction, UnlinkedNanAndNegativeFractionsStaySound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float r;
        std::uint32_t step;
    };
    const Case cases[] = {
        {0.5f, 4294967295u}, {0.75f, 4294967295u}, {1.0f, 4294967295u}, {inf, 4294967295u},
        {nan, 0u},           {-0.1f, 0u},          {-0.5f, 0u},         {-1.0f, 0u},
        {-inf, 0u},
    };
    for (const Case& c : cases) {
        HaldaneMapping haldane;
        KosambiMapping kosambi;
        const std::uint32_t start = haldane.GetMapPosition(0.1f);
        kosambi.GetMapPosition(0.1f);
        const std::uint32_t startK = KosambiStep(0.1f);
        EXPECT_EQ(haldane.GetMapPosition(c.r), static_cast<std::uint32_t>(start + c.step)) << c.r;
        EXPECT_EQ(kosambi.GetMapPosition(c.r), static_cast<std::uint32_t>(startK + c.step)) << c.r;
    }
}

TEST(MapFunction, TypeWordsAndReports) {
    std::unique_ptr<DistMappingFn> haldane(new HaldaneMapping);
    std::unique_ptr<DistMappingFn> kosambi(new KosambiMapping);
    EXPECT_EQ(haldane->GetType(), "HALDANE");
    EXPECT_EQ(kosambi->GetType(), "KOSAMBI");
    std::ostringstream out;
    haldane->Report(out);
    kosambi->Report(out);
    EXPECT_EQ(out.str(), "Haldane Mapping\nKosambi Mapping\n");
}

namespace {

// A map function whose steps are given in base pairs, taken through the
// same conversion and running position as the real ones.
class GivenSteps : public DistMappingFn {
public:
    std::string GetType() const override { return "GIVEN"; }
    unsigned GetMapPosition(float) override { return Advance(0.0); }
    void Report(std::ostream&) override {}
    unsigned Step(double basePairs) { return Advance(basePairs); }
};

} // namespace

TEST(MapFunction, ReachedPositionShowsAStepPastTheLargestPosition) {
    // The distance is a double; it is truncated to a 32-bit step, and the
    // step added to the 32-bit position is where the position wraps.
    const std::uint64_t last = DistMappingFn::LastPosition;
    ASSERT_EQ(last, 4294967295u);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start, step;
        std::uint64_t reached;
        std::uint32_t position;
    };
    const Case cases[] = {
        {4294967000.0, 294.9, last - 1, 4294967294u},   // truncated: just below
        {4294967000.0, 295.0, last, 4294967295u},       // at the largest position
        {4294967000.0, 295.999, last, 4294967295u},
        {4294967000.0, 296.0, last + 1, 0u},            // past it: wraps to 0
        {4294967295.0, 0.0, last, 4294967295u},
        {4294967295.0, 1.0, last + 1, 0u},
        {0.0, 4294967295.0, last, 4294967295u},         // the largest step from 0
        {1.0, inf, last + 1, 0u},                       // an unlimited step is the largest
        {4294967295.0, 4294967295.0, 2 * last, 4294967294u},
    };
    for (const Case& c : cases) {
        GivenSteps map;
        map.Step(c.start);
        ASSERT_LE(map.GetReached(), last);
        EXPECT_EQ(map.Step(c.step), c.position) << c.start << " + " << c.step;
        EXPECT_EQ(map.GetReached(), c.reached) << c.start << " + " << c.step;
    }

    // The real functions report the same: about 196 Mbp a step passes the
    // largest position at the 22nd step.
    HaldaneMapping haldane;
    const std::uint64_t step = HaldaneStep(0.49f);
    for (std::uint64_t i = 1; i <= 30; ++i) {
        const std::uint32_t position = haldane.GetMapPosition(0.49f);
        const std::uint64_t unwrapped = i * step;
        if (unwrapped <= last) {
            EXPECT_EQ(haldane.GetReached(), unwrapped) << i;
            continue;
        }
        EXPECT_EQ(i, 22u);
        EXPECT_EQ(haldane.GetReached(), unwrapped);
        EXPECT_EQ(position, static_cast<std::uint32_t>(unwrapped));
        break;
    }
}
