// The random start by whole words against the one-draw-per-locus rule
// !(double(freq1) >= k / 2^32), on every machine-code path the processor has.
#include "chromosome_fixture.h"

#include "genome/RandomStart.h"
#include "support/SimdPaths.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Simulation;
using namespace TestGenome;

namespace {

const double kTwo32 = 4294967296.0;

// The rule as one draw at a time applies it.
bool ReferenceAllele2(float freq1, std::uint32_t k) {
    const double u = static_cast<double>(k) * (1.0 / kTwo32);
    return !(static_cast<double>(freq1) >= u);
}

// Frequencies at the edges of the rule: 0 and -0, 1 and above, denormals,
// negative values and NaN, values exactly at k / 2^32 and one float step to
// either side, and ordinary ones.
std::vector<float> EdgeFrequencies() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> f = {0.0f, -0.0f, 1.0f, 2.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(), 1e-40f, -1.0f, 0.5f, 0.1f, 0.3f, 0.9f,
                            std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)};
    for (double k : {1.0, 2.0, 3.0, 255.0, 65537.0, 2147483648.0, 4294967040.0}) {
        const float at = static_cast<float>(k / kTwo32);
        f.push_back(at);
        f.push_back(std::nextafter(at, 0.0f));
        f.push_back(std::nextafter(at, 1.0f));
    }
    f.push_back(static_cast<float>(0.5 / kTwo32));   // 2^-33: between draws 0 and 1
    f.push_back(static_cast<float>(1.5 / kTwo32));
    return f;
}

// Draws that test a frequency's cut-off: the ends of the range and the
// outputs around floor(freq1 * 2^32).
std::vector<std::uint32_t> ProbeDraws(float freq1) {
    std::vector<std::uint32_t> k = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const double scaled = static_cast<double>(freq1) * kTwo32;
    if (scaled >= 0.0 && scaled < kTwo32) {
        const double t = std::floor(scaled);
        for (double d : {-1.0, 0.0, 1.0, 2.0})
            if (t + d >= 0.0 && t + d < kTwo32)
                k.push_back(static_cast<std::uint32_t>(t + d));
    }
    return k;
}

} // namespace

TEST(RandomStart, CutoffsFollowTheOneDrawRuleExactly) {
    const std::vector<float> edges = EdgeFrequencies();
    // Loci over several whole words and a partial one (not a multiple of 64
    // nor of 32), the edge frequencies repeated along them.
    const std::size_t n = 3 * 64 + 45;
    std::vector<Locus> loci;
    for (std::size_t i = 0; i < n; ++i)
        loci.emplace_back(static_cast<unsigned>(i), 0, edges[i % edges.size()], 0.0f, 0.001f, 0.0f, "",
                          1000 + static_cast<unsigned>(i));
    const StartCutoffs cutoffs(loci);
    ASSERT_EQ(cutoffs.Size(), n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t k : ProbeDraws(loci[i].Freq1()))
            ASSERT_EQ(cutoffs.Always(i) || k > cutoffs.Cutoff(i), ReferenceAllele2(loci[i].Freq1(), k))
                << "freq1 " << loci[i].Freq1() << " draw " << k;

    // Every path, every probe draw, every length: bits 0 .. len - 1 follow
    // the rule, the bits beyond stay as they were.
    const std::size_t rounds = 11;
    for (Utility::SimdPath path : TestSupport::AvailableSimdPaths()) {
        for (std::size_t round = 0; round < rounds; ++round) {
            std::vector<std::uint32_t> draws(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::vector<std::uint32_t> probes = ProbeDraws(loci[i].Freq1());
                draws[i] = probes[(i + round) % probes.size()];
            }
            for (std::size_t len : {n, std::size_t(0), std::size_t(1), std::size_t(31), std::size_t(32),
                                    std::size_t(33), std::size_t(63), std::size_t(64), std::size_t(65),
                                    std::size_t(128), std::size_t(200)}) {
                std::vector<std::uint32_t> blocks((n + 31) / 32, 0x5A5A5A5Au ^ static_cast<std::uint32_t>(round));
                const std::vector<std::uint32_t> before = blocks;
                cutoffs.Apply(path, draws.data(), len, blocks.data());
                for (std::size_t i = 0; i < blocks.size() * 32; ++i) {
                    const bool got = (blocks[i / 32] >> (i % 32)) & 1u;
                    const bool want = i < len ? ReferenceAllele2(loci[i].Freq1(), draws[i])
                                              : ((before[i / 32] >> (i % 32)) & 1u) != 0;
                    ASSERT_EQ(got, want) << "path " << int(path) << " length " << len << " bit " << i << " freq1 "
                                         << (i < n ? loci[i].Freq1() : 0.0f);
                }
            }
        }
    }
}

// A chromosome's random start draws one output per locus, in locus order,
// and gives each locus what the one-draw rule gives it; a pool's start
// (cut-offs worked out once) gives what chromosome-by-chromosome starts give.
TEST(RandomStart, ChromosomeStartMatchesDrawByDraw) {
    for (std::size_t n : {std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(1000), std::size_t(1349)}) {
        PoolLoci pool(n, 10, 0.0);
        std::mt19937 pick(static_cast<unsigned>(n));
        const std::vector<float> edges = EdgeFrequencies();
        for (std::size_t i = 0; i < n; ++i)
            pool.loci[i].SetFreq1(i % 3 == 0 ? edges[pick() % edges.size()]
                                             : static_cast<float>(pick() % 1000) / 1000.0f);
        Utility::Random::globalGenerator.Seed(31);
        Utility::Random twin(31);
        for (int c = 0; c < 3; ++c) {
            Chromosome chrom = pool.Make();
            chrom.InitLoci();
            EXPECT_TRUE(chrom.IsResolved());
            for (std::size_t i = 0; i < n; ++i) {
                const double u = twin.drand();
                ASSERT_EQ(chrom.Allele(i), !(static_cast<double>(pool.loci[i].Freq1()) >= u))
                    << "loci " << n << " chromosome " << c << " locus " << i;
            }
            ASSERT_EQ(chrom.GetBitCount(), n);
        }
        EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom());
    }
    Utility::Random::globalGenerator.Seed(1371);
}
