#include "foundation/Random.h"
#include "support/SimdPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Outputs of the standard MT19937 as a Random seeded with `seed` yields them.
std::vector<std::uint32_t> StandardOutputs(std::uint32_t seed, std::size_t count) {
    std::mt19937 reference(seed);
    reference.discard(37);
    std::vector<std::uint32_t> out(count);
    for (auto& v : out)
        v = reference();
    return out;
}

// Drawn during static initialisation of this file: the process-wide source
// must already be seeded whatever order the translation units start in.
const std::uint32_t firstDrawAtStartUp = Utility::Random::globalGenerator.BRandom();

} // namespace

TEST(Random, StartsAsStandardGeneratorAfterThirtySevenDiscards) {
    EXPECT_EQ(firstDrawAtStartUp, StandardOutputs(1371, 1)[0]);

    Utility::Random fresh;
    std::vector<std::uint32_t> expected = StandardOutputs(1371, 1000);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(fresh.BRandom(), expected[i]) << "output " << i;

    fresh.Seed(1371);
    EXPECT_EQ(fresh.BRandom(), expected[0]);
    fresh.Seed(42);
    EXPECT_EQ(fresh.BRandom(), StandardOutputs(42, 1)[0]);
}

TEST(Random, ResetAddsTheOffsetToTheStoredSeed) {
    Utility::Random r;
    r.Seed(1000);
    EXPECT_EQ(r.Reset(5), 1005);
    EXPECT_EQ(r.BRandom(), StandardOutputs(1005, 1)[0]);
}

TEST(Random, DrawRules) {
    // Each case: what the draw returns, checked against the raw outputs that
    // a twin source yields, and how many outputs it consumes.
    struct Case {
        const char* name;
        std::function<double(Utility::Random&)> draw;
        std::function<double(std::uint32_t)> expected;   // from the next raw output
        int consumed;
    };
    const double two32 = 4294967296.0;
    std::vector<Case> cases = {
        {"drand", [](Utility::Random& r) { return r.drand(); }, [&](std::uint32_t k) { return k / two32; }, 1},
        {"float()", [](Utility::Random& r) { return double(r()); },
         [&](std::uint32_t k) { return double(float(k / two32)); }, 1},
        {"float(max)", [](Utility::Random& r) { return double(r(2.5f)); },
         [&](std::uint32_t k) { return double(float(2.5 * (k / two32))); }, 1},
        {"double(max)", [](Utility::Random& r) { return r(3.0); },
         [&](std::uint32_t k) { return (k / two32) * 3.0; }, 1},
        {"lrand(0,9)", [](Utility::Random& r) { return r.lrand(0, 9); },
         [&](std::uint32_t k) { return std::floor(10.0 * k / two32); }, 1},
        {"int(2)", [](Utility::Random& r) { return r(2); },
         [&](std::uint32_t k) { return std::floor(2.0 * k / two32); }, 1},
        {"long(6)", [](Utility::Random& r) { return double(r(6L)); },
         [&](std::uint32_t k) { return std::floor(6.0 * k / two32); }, 1},
        {"lrand()", [](Utility::Random& r) { return r.lrand(); },
         [&](std::uint32_t k) { return std::floor(2147483648.0 * k / two32); }, 1},
        {"lrand(7,7)", [](Utility::Random& r) { return r.lrand(7, 7); }, [](std::uint32_t) { return 7.0; }, 0},
        {"lrand(5,3)", [](Utility::Random& r) { return r.lrand(5, 3); },
         [](std::uint32_t) { return double(INT_MIN); }, 0},
        {"int(1)", [](Utility::Random& r) { return r(1); }, [](std::uint32_t) { return 0.0; }, 0},
        {"int(0)", [](Utility::Random& r) { return r(0); }, [](std::uint32_t) { return 0.0; }, 0},
        {"int(-5)", [](Utility::Random& r) { return r(-5); }, [](std::uint32_t) { return 0.0; }, 0},
        {"long(1)", [](Utility::Random& r) { return double(r(1L)); }, [](std::uint32_t) { return 0.0; }, 0},
        {"long(0)", [](Utility::Random& r) { return double(r(0L)); }, [](std::uint32_t) { return 0.0; }, 0},
        {"float(0)", [](Utility::Random& r) { return double(r(0.0f)); }, [](std::uint32_t) { return 0.0; }, 0},
        {"float(nan)", [](Utility::Random& r) { return double(r(std::numeric_limits<float>::quiet_NaN())); },
         [](std::uint32_t) { return 0.0; }, 0},
        {"double(-1)", [](Utility::Random& r) { return r(-1.0); }, [](std::uint32_t) { return 0.0; }, 0},
        {"ulrand(9,9)", [](Utility::Random& r) { return double(r.ulrand(9u, 9u)); },
         [](std::uint32_t) { return 9.0; }, 0},
        {"ulrand(2^31,2^31+99)", [](Utility::Random& r) { return double(r.ulrand(2147483648u, 2147483747u)); },
         [&](std::uint32_t k) { return 2147483648.0 + std::floor(100.0 * k / two32); }, 1},
    };
    for (const Case& c : cases) {
        for (int trial = 0; trial < 50; ++trial) {
            Utility::Random source(trial + 17), twin(trial + 17);
            double got = c.draw(source);
            std::uint32_t k = twin.BRandom();
            EXPECT_EQ(got, c.expected(k)) << c.name << " trial " << trial;
            // After the draw both must stand at the same place.
            if (c.consumed == 0)
                EXPECT_EQ(source.BRandom(), k) << c.name;
            else
                EXPECT_EQ(source.BRandom(), twin.BRandom()) << c.name;
        }
    }
}

namespace {
// A source whose uniform draw is fixed, to reach the extreme outputs.
class FixedSource : public Utility::Random {
public:
    explicit FixedSource(double value) : value(value) {}
    double drand() override { return value; }
    double value;
};
} // namespace

TEST(Random, SinglePrecisionRoundingReachesTheUpperBound) {
    const double top = 1.0 - 1.0 / 4294967296.0;        // output 0xFFFFFFFF
    const double low = 4294967168.0 / 4294967296.0;     // output 2^32 - 128
    EXPECT_LT(top, 1.0);
    EXPECT_EQ(FixedSource(top)(), 1.0f);
    EXPECT_EQ(FixedSource(low)(), 1.0f);
    EXPECT_LT(FixedSource(4294967167.0 / 4294967296.0)(), 1.0f);
    EXPECT_EQ(FixedSource(top)(2.5f), 2.5f);
}

TEST(Random, ArraySeedingAndRejectionDraws) {
    CRandomMersenne a(1), b(1);
    a.RandomInitByArray(nullptr, 0);
    std::mt19937 reference(19650218u);
    EXPECT_EQ(a.BRandom(), reference());

    std::uint32_t seeds[4] = {0x123, 0x234, 0x345, 0x456};
    a.RandomInitByArray(seeds, 4);
    b.RandomInitByArray(seeds, 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.BRandom(), b.BRandom());

    // An interval dividing 2^32 never rejects: one output per draw.
    CRandomMersenne c(99), d(99);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(c.IRandomX(0, 3), static_cast<int>(d.BRandom() % 4));
    EXPECT_EQ(c.IRandomX(5, 5), 5);
    EXPECT_EQ(c.IRandomX(5, 3), INT_MIN);
    EXPECT_EQ(c.BRandom(), d.BRandom());
}

// Block draws through every machine-code path the processor has: for several
// seeds, starting anywhere in the state (fresh, mid-block, at a block's end)
// and with lengths around the vector widths and the 624-word regeneration,
// a block holds the outputs one-at-a-time draws give, and the generator is
// left where they leave it. Several regenerations are crossed per seed.
TEST(Random, BlockDrawsEqualOneAtATimeDrawsOnEveryPath) {
    using Kernel = Utility::SimdPath;
    const std::vector<Kernel> kernels = TestSupport::AvailableSimdPaths();
    EXPECT_TRUE(Utility::SimdPathAvailable(Utility::BestSimdPath()));
#if defined(__x86_64__)
    EXPECT_TRUE(Utility::SimdPathAvailable(Kernel::Sse2));
#endif
    const std::size_t lengths[] = {0, 1, 3, 4, 7, 8, 9, 17, 226, 227, 228, 396, 397, 623, 624, 625, 1248, 5000};
    const std::size_t starts[] = {0, 1, 5, 226, 227, 396, 397, 623, 624};
    for (std::uint32_t seed : {1371u, 0u, 42u, 2024u, 4294967295u}) {
        for (Kernel kernel : kernels) {
            for (std::size_t start : starts) {
                CRandomMersenne block(seed), single(seed);
                for (std::size_t i = 0; i < start; ++i)
                    ASSERT_EQ(block.BRandom(), single.BRandom());
                std::size_t drawn = start;
                for (std::size_t length : lengths) {
                    std::vector<std::uint32_t> out(length + 1, 0xA5A5A5A5u);
                    block.FillWith(kernel, out.data(), length);
                    for (std::size_t i = 0; i < length; ++i)
                        ASSERT_EQ(out[i], single.BRandom())
                            << "seed " << seed << " kernel " << int(kernel) << " start " << start << " output "
                            << drawn + i;
                    ASSERT_EQ(out[length], 0xA5A5A5A5u) << "written beyond the block";
                    drawn += length;
                }
                // Over 13 regenerations in all; the next single draw agrees.
                ASSERT_GT(drawn, 13u * 624u);
                ASSERT_EQ(block.BRandom(), single.BRandom());
            }
        }
    }
    // The default path against the standard generator.
    CRandomMersenne fresh(7);
    std::vector<std::uint32_t> out(3000);
    fresh.Fill(out.data(), out.size());
    EXPECT_EQ(out, StandardOutputs(7, 3000));
}

TEST(Random, SourceBlockDrawsConsumeExactlyTheirLength) {
    Utility::Random block(11), single(11);
    std::vector<std::uint32_t> out(1000);
    block.BRandomBlock(out.data(), out.size());
    for (std::uint32_t v : out)
        ASSERT_EQ(v, single.BRandom());
    EXPECT_EQ(block.drand(), single.drand());
    block.BRandomBlock(out.data(), 0);
    EXPECT_EQ(block.BRandom(), single.BRandom());
}

// Many threads drawing from the process-wide source at once: no output may be
// lost, repeated or corrupted.
TEST(RandomThreaded, GlobalSourceServesEveryThreadWholeOutputs) {
    Utility::Random& g = Utility::Random::globalGenerator;
    g.Seed(2024);
    const int threads = 4, perThread = 50000;
    std::vector<std::vector<std::uint32_t>> seen(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            seen[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i) {
                if (i % 3 == 0)
                    seen[t].push_back(static_cast<std::uint32_t>(g.drand() * 4294967296.0));
                else
                    seen[t].push_back(g.BRandom());
            }
        });
    }
    for (auto& th : pool)
        th.join();

    std::vector<std::uint32_t> all;
    for (auto& s : seen)
        all.insert(all.end(), s.begin(), s.end());
    std::vector<std::uint32_t> expected = StandardOutputs(2024, threads * perThread + 1);
    std::uint32_t next = g.BRandom();
    EXPECT_EQ(next, expected.back());
    expected.pop_back();
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(all == expected);
    g.Seed(1371);
}

// A caller holding the lock gets consecutive outputs, however busy the other
// threads are, and may draw again while holding it.
TEST(RandomThreaded, HeldLockKeepsOneCallersDrawsTogether) {
    Utility::Random& g = Utility::Random::globalGenerator;
    g.Seed(77);
    const int noiseDraws = 200000, rounds = 50, run = 20;
    std::atomic<bool> started(false);
    std::thread noise([&] {
        started = true;
        for (int i = 0; i < noiseDraws; ++i)
            g.drand();
    });
    while (!started.load()) {
    }
    std::vector<std::vector<std::uint32_t>> runs;
    for (int round = 0; round < rounds; ++round) {
        Utility::Random::Lock hold(g);
        Utility::Random::Lock nested(g);   // holds nest within a thread
        std::vector<std::uint32_t> mine;
        for (int i = 0; i < run; ++i)
            mine.push_back(g.BRandom());
        runs.push_back(mine);
    }
    noise.join();

    // Every run of 20 must stand whole, in order, somewhere in the sequence.
    std::vector<std::uint32_t> sequence = StandardOutputs(77, noiseDraws + rounds * run);
    for (const auto& mine : runs) {
        auto at = std::search(sequence.begin(), sequence.end(), mine.begin(), mine.end());
        EXPECT_NE(at, sequence.end());
    }
    EXPECT_EQ(g.BRandom(), StandardOutputs(77, noiseDraws + rounds * run + 1).back());

    Utility::Random privateSource(5);
    Utility::Random::Lock noLock(privateSource);   // does nothing for a private source
    EXPECT_EQ(privateSource.BRandom(), StandardOutputs(5, 1)[0]);
    g.Seed(1371);
}

// A block drawn from the process-wide source while another thread draws is
// one unbroken run of the sequence.
TEST(RandomThreaded, GlobalBlockDrawIsOneUnbrokenRun) {
    Utility::Random& g = Utility::Random::globalGenerator;
    g.Seed(78);
    const int noiseDraws = 100000, blocks = 20, length = 700;
    std::atomic<bool> started(false);
    std::thread noise([&] {
        started = true;
        for (int i = 0; i < noiseDraws; ++i)
            g.BRandom();
    });
    while (!started.load()) {
    }
    std::vector<std::vector<std::uint32_t>> runs(blocks, std::vector<std::uint32_t>(length));
    for (auto& run : runs)
        g.BRandomBlock(run.data(), run.size());
    noise.join();
    std::vector<std::uint32_t> sequence = StandardOutputs(78, noiseDraws + blocks * length);
    for (const auto& run : runs)
        EXPECT_NE(std::search(sequence.begin(), sequence.end(), run.begin(), run.end()), sequence.end());
    EXPECT_EQ(g.BRandom(), StandardOutputs(78, noiseDraws + blocks * length + 1).back());
    g.Seed(1371);
}
