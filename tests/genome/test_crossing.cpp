/*
 * Checks chromosome crossing against a reference built from a standard Mersenne Twister. Replay
 * rebuilds one meiosis's crossover events and phase draw from a seed, and ReferenceChild turns
 * them into the child's alleles locus by locus. Each test reseeds the global generator with the
 * seed given to Replay before it crosses, so the immediate, into-storage and delayed crossings
 * must take their draws in the replayed order. Further tests cover the phase map of delayed
 * children, cancelling events, zero and huge means, locations past 2^31, the older per-locus
 * crossing, chains of delayed children and writes to them.
 */
#include "chromosome_fixture.h"

#include "foundation/Exception.h"
#include "genome/BitWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Simulation::Chromosome;
using TestGenome::Bits;
using TestGenome::PoolLoci;

namespace {

// The draws of one meiosis replayed from the standard MT19937, independently
// of the generator classes: the sorted events and the phase draw.
struct Meiosis {
    // Locus indices of the crossovers, sorted ascending, after coinciding events have cancelled.
    std::vector<unsigned long> events;
    // The uniform taken after every event's draws; below one half, the first segment comes from
    // p2.
    double phaseDraw;
};

// Draws come in a fixed order: first the event count, then one position per event when the loci
// span more than one location, then the phase draw.
Meiosis Replay(std::uint32_t seed, const PoolLoci& pool) {
    std::mt19937 mt(seed);
    mt.discard(37);
    // Dividing a 32-bit output by 2^32 gives a value in [0, 1), never 1.
    auto uniform = [&] { return mt() / 4294967296.0; };
    // L is the probability of no crossover for a Poisson count with mean m.
    double m = pool.expectedXO, L = std::exp(-m);
    double u = uniform();
    unsigned long k = 0;
    // Inversion: k becomes the smallest count whose cumulative probability reaches u. With m = 1,
    // L ≈ 0.368; for u = 0.5, k becomes 1 and c ≈ 0.736, which covers u.
    if (u > L) {
        double p = L, c = L;
        do {
            ++k;
            p = p * m / k;
            c += p;
        } while (u > c);
    }
    unsigned first = pool.loci.front().GetLocation(), last = pool.loci.back().GetLocation();
    std::vector<unsigned long> events;
    for (unsigned long j = 0; j < k; ++j) {
        unsigned position = first;
        // When every locus sits at one location, no position is drawn, so such an event uses no
        // uniform.
        if (last > first) {
            // The width is formed in double, so a span covering the whole unsigned range cannot
            // wrap. For example, first 100, last 109 and u 0.55 give trunc(5.5) + 100 = 105; the
            // clamp keeps the result at or below last.
            double r = std::trunc((double(last - first) + 1.0) * uniform()) + first;
            position = r > last ? last : unsigned(r);
        }
        // First locus at the greatest location not above the position.
        unsigned long e = 0;
        // e starts at locus 0, which always qualifies because the position never falls below its
        // location. The strict comparison keeps the lowest index among loci that share a location.
        for (std::size_t i = 0; i < pool.loci.size(); ++i)
            if (pool.loci[i].GetLocation() <= position &&
                pool.loci[i].GetLocation() > pool.loci[e].GetLocation())
                e = i;
        // A second event at the same locus removes the first, so events at one locus cancel in
        // pairs and the list never holds duplicates.
        auto at = std::find(events.begin(), events.end(), e);
        if (at != events.end())
            events.erase(at);
        else
            events.push_back(e);
    }
    // Sorting after the toggling makes the result independent of the order of the draws.
    std::sort(events.begin(), events.end());
    return {events, uniform()};
}

// The child locus by locus: segments alternate between the parents, the first
// from p2 when the phase draw is below one half.
std::vector<bool> ReferenceChild(const Meiosis& m, const std::vector<bool>& p1, const std::vector<bool>& p2) {
    std::vector<bool> child(p1.size());
    bool fromSecond = m.phaseDraw < 0.5;
    std::size_t next = 0;
    for (std::size_t i = 0; i < child.size(); ++i) {
        child[i] = fromSecond ? p2[i] : p1[i];
        // The switch happens after locus i is copied, so an event's locus belongs to the segment
        // before it. Events {3} with a phase draw of 0.7 give loci 0–3 from p1 and the rest from
        // p2; sorted, unique events let next advance one step at a time.
        if (next < m.events.size() && m.events[next] == i) {
            fromSecond = !fromSecond;
            ++next;
        }
    }
    return child;
}

} // namespace

TEST(Crossing, WordRangeCopyMatchesBitByBitCopy) {
    std::mt19937 rng(1);
    std::vector<std::uint32_t> src(4), base(4);
    for (auto& w : src) w = rng();
    for (auto& w : base) w = rng();
    // Every inclusive range over four 32-bit words is checked, including single bits and ranges
    // that start or end mid-word; bits outside the range must keep base's values.
    for (std::size_t a = 0; a < 128; ++a) {
        for (std::size_t b = a; b < 128; ++b) {
            std::vector<std::uint32_t> dst = base;
            Simulation::CopyBitRange(dst.data(), src.data(), a, b);
            for (std::size_t i = 0; i < 128; ++i) {
                const std::vector<std::uint32_t>& from = (i >= a && i <= b) ? src : base;
                ASSERT_EQ((dst[i / 32] >> (i % 32)) & 1u, (from[i / 32] >> (i % 32)) & 1u)
                    << "range " << a << ".." << b << " bit " << i;
            }
        }
    }
}

TEST(Crossing, ImmediateAndDelayedChildrenMatchTheLocusByLocusReference) {
    PoolLoci pool(150, 10, 6.0);
    std::mt19937 rng(5);
    // These record whether the seeds reach the cases where word-wise copying can go wrong; they
    // are checked after the loop.
    bool eventOnWordEdge = false, twoEventsInOneWord = false, eventAtLastLocus = false;
    // Kept across seeds, so CrossInto writes over the previous seed's child each time.
    Chromosome reused = pool.Make();   // storage crossed into again and again
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
        Meiosis m = Replay(seed, pool);
        std::vector<bool> expected = ReferenceChild(m, Bits(p1, 150), Bits(p2, 150));
        for (std::size_t j = 0; j < m.events.size(); ++j) {
            // An event at bit 31 or bit 0 of a 32-bit word.
            eventOnWordEdge |= (m.events[j] % 32 == 31) || (m.events[j] % 32 == 0);
            eventAtLastLocus |= m.events[j] == 149;
            if (j > 0)
                twoEventsInOneWord |= m.events[j] / 32 == m.events[j - 1] / 32;
        }

        unsigned long events = 0;
        // Each of the three crossings starts from the same seed, so each must draw the replayed
        // events and phase.
        Utility::Random::globalGenerator.Seed(seed);
        Chromosome child = p1.CrossImmediate(p2, events);
        ASSERT_TRUE(child.IsResolved());
        ASSERT_EQ(events, m.events.size()) << "seed " << seed;
        ASSERT_EQ(Bits(child, 150), expected) << "seed " << seed;

        Utility::Random::globalGenerator.Seed(seed);
        p1.CrossInto(p2, reused, events);
        ASSERT_TRUE(reused.IsResolved());
        ASSERT_EQ(Bits(reused, 150), expected) << "into reused storage, seed " << seed;

        Utility::Random::globalGenerator.Seed(seed);
        Chromosome delayed = p1.DLCross(p2, events);
        ASSERT_FALSE(delayed.IsResolved());
        ASSERT_EQ(*delayed.GetEvents(), m.events);
        ASSERT_EQ(Bits(delayed, 150), expected) << "read through the parents, seed " << seed;
        // The copy is taken while still delayed and resolved on its own, so resolving one delayed
        // child must not change another that reads the same parents.
        Chromosome copy = delayed;
        delayed.ResolveGenotypes();
        ASSERT_TRUE(delayed.IsResolved());
        // Resolving drops the event list and the link to the other parent.
        ASSERT_EQ(delayed.GetEvents(), nullptr);
        ASSERT_EQ(delayed.GetOtherParent(), nullptr);
        ASSERT_EQ(Bits(delayed, 150), expected) << "resolved, seed " << seed;
        ASSERT_EQ(Bits(copy.ResolveGenotypes(), 150), expected);
    }
    EXPECT_TRUE(eventOnWordEdge && twoEventsInOneWord && eventAtLastLocus)
        << "the seeds no longer reach the word-boundary cases";
}

TEST(Crossing, FixedSeedGivesAFixedEventList) {
    PoolLoci pool(1000, 100, 4.0);
    Utility::Random::globalGenerator.Seed(1371);
    // The caller owns the returned event list, held here by unique_ptr.
    std::unique_ptr<Chromosome::EventList> events(pool.Make().BuildXOEvents());
    EXPECT_EQ(*events, Replay(1371, pool).events);
    EXPECT_FALSE(events->empty());
}

TEST(Crossing, PhaseMapOfADelayedChild) {
    PoolLoci pool(10, 10, 1.0);
    std::mt19937 rng(2);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long count;
        Chromosome child = p1.DLCross(p2, count);
        const Chromosome::EventList& e = *child.GetEvents();
        // One entry per segment, ending with the locus count; values alternate.
        ASSERT_EQ(child.GetPhaseMap().GetCount(), static_cast<int>(e.size() + 1));
        bool phase = child.GetStartPhase();
        std::size_t j = 0;
        for (auto* n = child.GetPhaseMap().GetFirst(); n; n = n->GetNext(), ++j) {
            // The keys are the event loci, then 10, the locus count, which closes the last
            // segment.
            EXPECT_EQ(n->key, j < e.size() ? e[j] : 10ul);
            EXPECT_EQ(n->value, phase);
            phase = !phase;
        }
        // The base parent is the one supplying more loci when each event
        // locus is counted with the stretch after it.
        unsigned long stretch[2] = {0, 0}, previous = 0;
        // Stretch k runs from the previous event locus up to, but not including, e[k]; even
        // stretches belong to the first segment's parent. Events {3, 7} over 10 loci give
        // stretch[0] = 3 + 3 = 6 and stretch[1] = 4.
        for (std::size_t k = 0; k < e.size(); ++k) {
            stretch[k & 1] += e[k] - previous;
            previous = e[k];
        }
        // The tail after the last event goes to whichever parent holds the final segment.
        stretch[e.size() & 1] += 10 - previous;
        bool firstFromBase = !child.GetStartPhase();
        // A tie counts for the first segment's parent, and its start phase is then false.
        EXPECT_EQ(firstFromBase, stretch[0] >= stretch[1]) << "seed " << seed;
    }
}

TEST(Crossing, CoincidingEventsCancel) {
    // Every locus at one location: each event snaps to locus 0 without a
    // position draw, so the events cancel in pairs.
    PoolLoci pool(40, 0, 3.0);
    std::mt19937 rng(8);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    for (std::uint32_t seed = 1; seed < 100; ++seed) {
        Meiosis m = Replay(seed, pool);
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long events;
        Chromosome child = p1.CrossImmediate(p2, events);
        // Toggling at locus 0 leaves either no event or one.
        EXPECT_LE(events, 1u);
        EXPECT_EQ(events, m.events.size());
        EXPECT_EQ(Bits(child, 40), ReferenceChild(m, Bits(p1, 40), Bits(p2, 40)));
    }
}

TEST(Crossing, NoExpectedCrossoverCopiesOneParent) {
    PoolLoci pool(70, 10, 0.0);
    std::mt19937 rng(4);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    for (std::uint32_t seed = 1; seed < 50; ++seed) {
        // A second generator with the same seed repeats the global generator's draws.
        Utility::Random twin(seed);
        // With a mean of zero, L is 1 and no uniform exceeds it, so there are no events, yet the
        // count still takes one draw.
        twin.drand();   // the event count
        bool fromSecond = twin.drand() < 0.5;
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long events;
        Chromosome child = p1.CrossImmediate(p2, events);
        EXPECT_EQ(events, 0u);
        EXPECT_EQ(Bits(child, 70), Bits(fromSecond ? p2 : p1, 70));
    }
}

TEST(Crossing, HugeExpectedCrossoverCountIsRefused) {
    // e^-800 lies below the smallest positive double and becomes zero, so no Poisson count can be
    // drawn; the message names pool 0 and the limit.
    PoolLoci pool(10, 10, 800.0);
    std::mt19937 rng(4);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    unsigned long events;
    try {
        p1.CrossImmediate(p2, events);
        FAIL() << "no exception";
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("chromosome pool 0"), std::string::npos) << e.GetErrorMessage();
        EXPECT_NE(e.GetErrorMessage().find("must stay below about 745,"), std::string::npos) << e.GetErrorMessage();
    }
    // Large but drawable means are still drawn, up to where e^-m underflows.
    PoolLoci busy(2000, 10, 740.0);
    Chromosome b1 = busy.Random(rng), b2 = busy.Random(rng);
    Utility::Random::globalGenerator.Seed(3);
    b1.CrossImmediate(b2, events);
    // e^-740 is still a nonzero subnormal double, so a count is drawn, here well above 100.
    EXPECT_GT(events, 100u);
}

TEST(Crossing, PositionsBeyondTheSignedRange) {
    PoolLoci pool(64, 10000000, 3.0, 0.5f, 2100000000u);   // spans 2^31
    ASSERT_GT(pool.loci.back().GetLocation(), 2147483648u);
    std::mt19937 rng(6);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    for (std::uint32_t seed = 1; seed < 100; ++seed) {
        Meiosis m = Replay(seed, pool);
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long events;
        Chromosome child = p1.CrossImmediate(p2, events);
        EXPECT_EQ(Bits(child, 64), ReferenceChild(m, Bits(p1, 64), Bits(p2, 64))) << "seed " << seed;
    }
}

TEST(Crossing, OlderPerLocusCrossing) {
    PoolLoci pool(30, 10, 0.0);
    // With a mean of zero, the per-locus fraction alone decides where the expected child switches
    // parents.
    for (std::size_t i = 0; i < 30; ++i)
        pool.loci[i].SetRecombFraction(0.2f);
    std::mt19937 rng(12);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    for (std::uint32_t seed = 1; seed < 30; ++seed) {
        Utility::Random twin(seed);
        bool second = twin.drand() < 0.5;
        std::vector<bool> expected(30);
        unsigned long expectedSwitches = 0;
        for (std::size_t i = 0; i < 30; ++i) {
            expected[i] = second ? p2.Allele(i) : p1.Allele(i);
            // The i + 1 < 30 test comes first, so no draw follows the last locus. That makes one
            // source draw plus 29 switch draws.
            if (i + 1 < 30 && static_cast<double>(0.2f) > twin.drand()) {
                second = !second;
                ++expectedSwitches;
            }
        }
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long switches;
        Chromosome child = p1.Cross(p2, switches);
        EXPECT_TRUE(child.IsResolved());
        EXPECT_EQ(switches, expectedSwitches);
        EXPECT_EQ(Bits(child, 30), expected);
        // Equal next outputs show that both generators consumed the same number of draws.
        EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom()) << "30 draws for 30 loci";
    }
    // One locus: the source draw only.
    PoolLoci single(1, 10, 0.0);
    Chromosome s1 = single.Random(rng), s2 = single.Random(rng);
    Utility::Random::globalGenerator.Seed(5);
    unsigned long switches;
    Chromosome child = s1.Cross(s2, switches);
    Utility::Random twin(5);
    EXPECT_EQ(child.Allele(0), twin.drand() < 0.5 ? s2.Allele(0) : s1.Allele(0));
    EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom());
}

// Pedigrees chain delayed children: a grandchild must read and resolve to the
// same alleles whether or not its parents were resolved first, and reading it
// never changes them.
TEST(Crossing, ChainsOfDelayedChildren) {
    PoolLoci pool(100, 10, 5.0);
    std::mt19937 rng(21);
    for (std::uint32_t seed = 1; seed < 60; ++seed) {
        Chromosome a = pool.Random(rng), b = pool.Random(rng), c = pool.Random(rng), d = pool.Random(rng);
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long n;
        Chromosome left = a.DLCross(b, n), right = c.DLCross(d, n);
        // Both parents of the grandchild are themselves still delayed.
        Chromosome grandchild = left.DLCross(right, n);
        Chromosome later = grandchild;

        std::vector<bool> read = Bits(grandchild, 100);
        grandchild.ResolveGenotypes();
        EXPECT_EQ(Bits(grandchild, 100), read) << "seed " << seed;
        // Reading and resolving the grandchild leaves its delayed parents unresolved.
        EXPECT_FALSE(left.IsResolved());
        EXPECT_FALSE(right.IsResolved());

        Chromosome leftResolved = left, rightResolved = right;
        leftResolved.ResolveGenotypes();
        rightResolved.ResolveGenotypes();
        left.ResolveGenotypes();
        right.ResolveGenotypes();
        EXPECT_EQ(Bits(later.ResolveGenotypes(), 100), read) << "parents resolved first, seed " << seed;

        // Immediate crossing of unresolved parents reads through them too.
        Chromosome l2 = a.DLCross(b, n), r2 = c.DLCross(d, n);
        Chromosome l2r = l2, r2r = r2;
        l2r.ResolveGenotypes();
        r2r.ResolveGenotypes();
        // Both crossings use the same seed, so any difference would come from reading through
        // unresolved parents.
        Utility::Random::globalGenerator.Seed(seed + 1000);
        Chromosome x = l2.CrossImmediate(r2, n);
        Utility::Random::globalGenerator.Seed(seed + 1000);
        Chromosome y = l2r.CrossImmediate(r2r, n);
        EXPECT_EQ(Bits(x, 100), Bits(y, 100));
    }
}

TEST(Crossing, WritingToADelayedChildResolvesItFirst) {
    PoolLoci pool(40, 10, 4.0);
    std::mt19937 rng(30);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    std::vector<bool> before1 = Bits(p1, 40), before2 = Bits(p2, 40);
    Utility::Random::globalGenerator.Seed(77);
    unsigned long n;
    Chromosome child = p1.DLCross(p2, n);
    std::vector<bool> alleles = Bits(child, 40);
    for (std::size_t i = 0; i < 40; ++i) {
        // Writing through operator[] must resolve the child first while leaving both parents'
        // alleles as they were.
        child[i] = !child.Allele(i);
        alleles[i] = !alleles[i];
    }
    EXPECT_TRUE(child.IsResolved());
    EXPECT_EQ(Bits(child, 40), alleles);
    EXPECT_EQ(Bits(p1, 40), before1);
    EXPECT_EQ(Bits(p2, 40), before2);
}
