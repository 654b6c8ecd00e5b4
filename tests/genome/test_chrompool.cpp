/*
 * Tests ChromPool, which builds a chromosome's loci either by laying out randomly drawn blocks or
 * by reading a locus file. The tests cover the seeded block layout, block validation,
 * allele-frequency defaults, the locus-file reader (long lines, duplicates, sorting),
 * configuration output, offspring limits, least-locus counts and positions past the largest. The
 * PoolSettings fixture resets the static ChromPool settings and reseeds the global generator
 * around each test, so no test sees another's settings. A pool is used in a fixed order: set its
 * label, define its blocks, then lay out loci with InitLoci or LoadLoci, which also fill a shared
 * label map.
 */
#include "genome/ChromPool.h"

#include "chromosome_fixture.h"

#include "foundation/Exception.h"
#include "genome/GrowthRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

using Simulation::ChromPool;
using TestGenome::Capture;
using Simulation::Chromosome;
using Simulation::Locus;

namespace {

// Maps each locus label to a copy of its locus; one map passed to several pools gathers all their
// labels.
typedef std::map<std::string, Locus> Labels;

// Restores the class settings a test changes.
class PoolSettings : public testing::Test {
protected:
    // Every ChromPool setting here is static and shared by all pools, so each test starts from
    // these values; the fixed seed makes every draw repeatable.
    void SetUp() override {
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        ChromPool::defFre1 = 0.5f;
        ChromPool::defFre2 = 0.5f;
        ChromPool::randomizeAlleleFreq = true;
        ChromPool::UseAdamEve = ChromPool::UseEden = false;
        ChromPool::FounderCount = 25;
        ChromPool::FounderDistortion = 0.25;
        ChromPool::MaxRepeatCount = 5;
        ChromPool::ParentDistortion = ChromPool::ChildDistortion = 0.0;
        ChromPool::targetPop = 0;
        ChromPool::continueRunning = true;
        // The pool-size minimum is saved before being lowered to 1, so TearDown can put back the
        // value the rest of the program expects.
        savedMin = Simulation::PopulationGrowth::GrowthRate::minPoolSize;
        Simulation::PopulationGrowth::GrowthRate::minPoolSize = 1;
        Utility::Random::globalGenerator.Seed(1371);
    }
    // Calling SetUp resets the statics for whatever runs next, but SetUp also re-saves the
    // just-restored minimum and lowers it to 1 again, which is why the minimum is restored a
    // second time afterwards.
    void TearDown() override {
        Simulation::PopulationGrowth::GrowthRate::minPoolSize = savedMin;
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        SetUp();
        Simulation::PopulationGrowth::GrowthRate::minPoolSize = savedMin;
    }

    // A generated pool of `blocks` default blocks of 40 to 60 loci.
    std::unique_ptr<ChromPool> Generated(unsigned index, unsigned blocks, Labels& labels, unsigned first = 0) {
        // `first` is the running locus number the pool's labels continue from; InitLoci returns it
        // advanced by the loci laid out.
        std::unique_ptr<ChromPool> pool(new ChromPool(index, blocks));
        pool->SetLabel("chr" + std::to_string(index));
        // Fields in order: fewest and most loci, block recombination bounds, per-SNP recombination
        // bounds, draw weight, kind index; 0 marks the default block.
        ChromPool::BlockDefinition b = {40, 60, 0.0001f, 0.0005f, 0.001f, 0.002f, 1.0f, 0};
        pool->DefineDefaultBlock(b);
        pool->InitLoci(first, labels);
        return pool;
    }

    // Holds the pool-size minimum seen at SetUp.
    std::uint32_t savedMin = 0;
};

} // namespace

// Rows are compared with exact float equality, so any change to the number or order of random
// draws changes every row. A description marks the first locus of each block as
// Blck<block>x<kind>, kind 0 being the default and 1 and 2 the ADD_BLOCK kinds; that first locus
// takes a block recombination fraction, the rest per-SNP ones (row 1: 0.00175 in 0.001–0.002; row
// 2: 0.000125 in 0.0001–0.0002). With defaults 0.2 and 0.4, each Freq2 lies between them and Freq1
// makes up the rest.
TEST_F(PoolSettings, BlockLayoutWithAFixedSeed) {
    struct Row { const char* label; const char* description; unsigned location; float f1, f2, r; };
    const Row golden[] = {
        {"RL0-1", "Blck0x1", 175076u, 0.679890215f, 0.320109785f, 0.00175076281f},
        {"RL0-2", "", 187625u, 0.609974086f, 0.390025914f, 0.000125489401f},
        {"RL0-3", "Blck1x1", 342474u, 0.641847312f, 0.358152688f, 0.00154849002f},
        {"RL0-4", "", 361564u, 0.612474144f, 0.387525856f, 0.000190912833f},
        {"RL0-5", "Blck2x2", 713910u, 0.723070085f, 0.276929915f, 0.00352341263f},
        {"RL0-6", "", 751414u, 0.728504956f, 0.271495044f, 0.000375040981f},
        {"RL0-7", "", 788103u, 0.761328876f, 0.238671124f, 0.000366901339f},
        {"RL0-8", "Blck3x1", 936367u, 0.701846838f, 0.298153192f, 0.00148263702f},
        {"RL0-9", "", 952502u, 0.725523055f, 0.274476945f, 0.00016137035f},
    };
    ChromPool::defFre1 = 0.2f;
    ChromPool::defFre2 = 0.4f;
    Utility::Random::globalGenerator.Seed(7);
    ChromPool pool(0, 4u);
    pool.SetLabel("chr");
    // DefineBlock returns the new kind's index, counting from 1, since 0 is the default block.
    EXPECT_EQ(pool.DefineBlock(2, 4, 0.001f, 0.002f, 0.0001f, 0.0002f, 0.3f), 1u);
    EXPECT_EQ(pool.DefineBlock(3, 4, 0.003f, 0.004f, 0.0003f, 0.0004f, 0.7f), 2u);
    Labels labels;
    // Four blocks give nine loci; starting from running number 0, InitLoci returns 9.
    EXPECT_EQ(pool.InitLoci(0, labels), 9u);
    ASSERT_EQ(pool.GetLoci().size(), 9u);
    double sum = 0.0;
    for (std::size_t i = 0; i < 9; ++i) {
        const Locus& l = pool.GetLoci()[i];
        EXPECT_EQ(l.GetLabel(), golden[i].label);
        EXPECT_EQ(l.GetDescription(), golden[i].description);
        EXPECT_EQ(l.GetLocation(), golden[i].location) << i;
        EXPECT_EQ(l.Freq1(), golden[i].f1) << i;
        EXPECT_EQ(l.Freq2(), golden[i].f2) << i;
        EXPECT_EQ(l.GetRecombFraction(), golden[i].r) << i;
        // IDs count from 0 within the pool, and every generated locus gets the error rate 0.01.
        EXPECT_EQ(l.GetID(), i);
        EXPECT_EQ(l.GetErrorRate(), 0.01f);
        EXPECT_EQ(labels.at(golden[i].label).GetLocation(), golden[i].location);
        // The position index maps a locus's location back to its index in the pool.
        EXPECT_EQ(pool.GetPositionIndex().Find(l.GetLocation()), static_cast<int>(i));
        sum += l.GetRecombFraction();
    }
    // The expected crossover count is the plain sum of the pool's fractions; exact equality holds
    // because it is summed here in the same order in double.
    EXPECT_EQ(pool.GetExpectedXO(), sum);
}

// Labels carry the running number plus one, and IDs restart at 0 in each pool. Positions run on
// from the first pool into the second.
TEST_F(PoolSettings, LabelsContinueAcrossPoolsAndPositionsKeepRunning) {
    Labels labels;
    auto first = Generated(0, 2, labels);
    unsigned count = static_cast<unsigned>(first->GetLoci().size());
    std::unique_ptr<ChromPool> second(new ChromPool(1, 1u));
    second->SetLabel("chr1");
    ChromPool::BlockDefinition b = {10, 11, 0.0001f, 0.0005f, 0.001f, 0.002f, 1.0f, 0};
    second->DefineDefaultBlock(b);
    // A kind of 10 to 11 loci always gives exactly 10, because the number added to the minimum
    // stays below max - min, so the running number advances by 10.
    EXPECT_EQ(second->InitLoci(count, labels), count + 10);
    EXPECT_EQ(second->GetLoci().front().GetLabel(), "RL1-" + std::to_string(count + 1));
    EXPECT_EQ(second->GetLoci().front().GetID(), 0u);
    EXPECT_EQ(second->GetLoci().front().GetChromID(), 1u);
    EXPECT_GT(second->GetLoci().front().GetLocation(), first->GetLoci().back().GetLocation());
    // Only the default block is defined, so the first block is kind 0.
    EXPECT_EQ(second->GetLoci().front().GetDescription(), "Blck0x0");
    // A pool of no blocks has no loci and leaves the running number alone.
    ChromPool empty(2, 0u);
    EXPECT_EQ(empty.InitLoci(77, labels), 77u);
    EXPECT_EQ(empty.GetLocusCount(), 0u);
    EXPECT_EQ(empty.GetExpectedXO(), 0.0);
}

// A local generator seeded like the global one predicts the first value the draw uses. A value up
// to 0.3 picks kind 1, up to 0.6 kind 2, and above that the kind current before the draw.
TEST_F(PoolSettings, BlockDrawFallsBackWhenWeightsFallShort) {
    // Weights 0.3 + 0.3: draws above 0.6 keep the block drawn before.
    ChromPool pool(0, 1u);
    pool.DefineBlock(2, 3, 0.001f, 0.002f, 0.0001f, 0.0002f, 0.3f);
    pool.DefineBlock(2, 3, 0.001f, 0.002f, 0.0001f, 0.0002f, 0.3f);
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        Utility::Random::globalGenerator.Seed(seed);
        // Read before the draw, since the fallback case expects this kind back.
        unsigned before = pool.GetDefaultBlock().index;
        float r = static_cast<float>(Utility::Random(seed).drand());
        unsigned drawn = pool.DrawBlockDefinition().index;
        if (r <= 0.3f)
            EXPECT_EQ(drawn, 1u);
        else if (r <= 0.6f)
            EXPECT_EQ(drawn, 2u);
        else
            EXPECT_EQ(drawn, before);
    }
}

// ValidateBlocks throws a General exception naming the first kind found with bounds at 0, below 0,
// NaN, or at 0.5. An empty message means it did not throw. The default block's message ends in ".
// ", a numbered block's in "." only. With blocks 1 and 3 both out of bounds, the message names
// block 3.
TEST_F(PoolSettings, BlockValidation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { ChromPool::BlockDefinition defaultBlock; std::vector<ChromPool::BlockDefinition> blocks; const char* message; };
    const ChromPool::BlockDefinition ok = {5, 10, 0.001f, 0.002f, 0.0001f, 0.0002f, 1.0f, 0};
    ChromPool::BlockDefinition zero = ok, half = ok, notANumber = ok, negative = ok;
    zero.blockRecombMin = 0.0f;
    half.snpRecombMax = 0.5f;
    notANumber.blockRecombMax = nan;
    negative.snpRecombMin = -0.1f;
    std::vector<Case> cases = {
        {ok, {}, nullptr},
        {ok, {ok, ok}, nullptr},
        {zero, {ok}, "The default block has invalid recombination bounds. "},
        {notANumber, {}, "The default block has invalid recombination bounds. "},
        {half, {}, "The default block has invalid recombination bounds. "},
        {ok, {ok, zero, ok}, "Block 2 has invalid recombination bounds."},
        {ok, {zero, ok, negative}, "Block 3 has invalid recombination bounds."},
        {ok, {notANumber}, "Block 1 has invalid recombination bounds."},
        {ok, {ok, half}, "Block 2 has invalid recombination bounds."},
    };
    // A fresh pool for each case, so kinds defined for one case never reach the next.
    for (const Case& c : cases) {
        ChromPool pool(0, 1u);
        ChromPool::BlockDefinition d = c.defaultBlock;
        pool.DefineDefaultBlock(d);
        for (const auto& b : c.blocks)
            pool.DefineBlock(b.minSnps, b.maxSnps, b.blockRecombMin, b.blockRecombMax, b.snpRecombMin,
                             b.snpRecombMax, b.frequency);
        std::string message;
        try {
            pool.ValidateBlocks();
        } catch (const Utility::Exception::General& e) {
            message = e.GetErrorMessage();
        }
        EXPECT_EQ(message, c.message ? c.message : "");
    }
}

// A fraction is drawn between a block's bounds as min + (max - min) x u. With
// the bounds the wrong way round and max so far below min that max - min
// rounds to -min, a draw can give exactly 0, which the saved locus file
// cannot hold: such bounds are refused, naming the block, the bound and the
// least value of it that keeps every draw above 0. Reversed bounds of any
// other kind draw between them as before.
TEST_F(PoolSettings, BoundsThatCanDrawAFractionOfZeroAreRefused) {
    // Each case is tried on the block bounds and on the per-SNP bounds, each both as the default
    // block and as the middle of three ADD_BLOCK kinds. The message must name that block and the
    // pair.
    const ChromPool::BlockDefinition ok = {5, 10, 0.001f, 0.002f, 0.0001f, 0.0002f, 1.0f, 0};
    struct Case {
        const char* what;
        float min, max;
        // Held as text because the message prints it with nine significant digits, unlike min and
        // max.
        const char* least;   // the least max accepted, when the pair is refused
    };
    const Case cases[] = {
        {"in order", 0.001f, 0.002f, nullptr},
        {"reversed, close", 0.002f, 0.001f, nullptr},
        {"reversed, at the least max", 0.001f, 0x1p-34f, nullptr},
        {"reversed, below the least max", 0.001f, std::nextafter(0x1p-34f, 0.0f), "5.82076609e-11"},
        {"reversed, far below", 0.001f, 1e-12f, "5.82076609e-11"},
        {"reversed, 0.4", 0.4f, 1e-9f, "1.49011612e-08"},
        // min a power of two: half the gap below it rounds to -min, the
        // float above it does not.
        {"reversed, half the gap below a power of two", 0.25f, 0x1p-27f, "7.45058149e-09"},
        {"reversed, just above half that gap", 0.25f, std::nextafter(0x1p-27f, 1.0f), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool snp : {false, true}) {
            // Only one of the two bound pairs is changed; the other keeps the valid `ok` values,
            // so any refusal comes from the pair under test.
            ChromPool::BlockDefinition pair = ok;
            (snp ? pair.snpRecombMin : pair.blockRecombMin) = c.min;
            (snp ? pair.snpRecombMax : pair.blockRecombMax) = c.max;
            const std::string name = snp ? "snp_recomb" : "block_recomb";
            std::ostringstream bounds;
            // min and max are written with the stream's default six-digit precision, the same
            // formatting the message is expected to use.
            bounds << ": its " << name << "_max " << c.max << " lies so far below its " << name << "_min " << c.min
                   << " that a recombination fraction drawn between them can be 0, which a locus file cannot hold "
                      "(the locus would be lost when the saved generation is read back). "
                   << name << "_max must be at least " << (c.least ? c.least : "") << " (or not below " << name
                   << "_min).";
            // As the default block, and as the second of three kinds.
            for (bool asDefault : {true, false}) {
                ChromPool pool(0, 1u);
                ChromPool::BlockDefinition d = asDefault ? pair : ok;
                pool.DefineDefaultBlock(d);
                if (!asDefault)
                    for (const ChromPool::BlockDefinition& b : {ok, pair, ok})
                        pool.DefineBlock(b.minSnps, b.maxSnps, b.blockRecombMin, b.blockRecombMax,
                                         b.snpRecombMin, b.snpRecombMax, b.frequency);
                std::string message;
                try {
                    pool.ValidateBlocks();
                } catch (const Utility::Exception::General& e) {
                    message = e.GetErrorMessage();
                }
                const std::string expected = (asDefault ? "The default block" : "Block 2") +
                                             std::string(" has invalid recombination bounds") + bounds.str();
                // Pairs with no least value, including reversed ones, must validate without an
                // exception.
                EXPECT_EQ(message, c.least ? expected : "") << name << (asDefault ? ", default block" : ", block 2");
            }
        }
    }
}

// When randomizing with a first default above 0.5, Freq1 falls between the two defaults and Freq2
// is exactly 1 - Freq1. The 0.5/0.5 defaults give exactly 0.5 for both even when randomized, and
// without randomizing both frequencies equal the defaults as given, here 0.3 and 0.3.
TEST_F(PoolSettings, AlleleFrequencyDefaults) {
    struct Case { float fre1, fre2; bool randomize; };
    for (Case c : {Case{0.5f, 0.5f, true}, Case{0.6f, 0.9f, true}, Case{0.3f, 0.3f, false}}) {
        ChromPool::defFre1 = c.fre1;
        ChromPool::defFre2 = c.fre2;
        ChromPool::randomizeAlleleFreq = c.randomize;
        Labels labels;
        auto pool = Generated(0, 1, labels);
        for (const Locus& l : pool->GetLoci()) {
            if (!c.randomize) {
                EXPECT_EQ(l.Freq1(), 0.3f);
                EXPECT_EQ(l.Freq2(), 0.3f);
            } else if (c.fre1 > 0.5f) {
                EXPECT_GE(l.Freq1(), 0.6f);
                EXPECT_LE(l.Freq1(), 0.9f);
                EXPECT_EQ(l.Freq2(), 1.0f - l.Freq1());
            } else {
                EXPECT_EQ(l.Freq2(), 0.5f);
                EXPECT_EQ(l.Freq1(), 0.5f);
            }
        }
    }
}

// ForceAlleleFrequency takes a 0-based index but reports loci 1-based. Index 10 in a pool of 10
// loci is refused as "locus 11" and returns false; index 2 is RL0-3.
TEST_F(PoolSettings, ForcingAnAlleleFrequency) {
    Labels labels;
    ChromPool::BlockDefinition b = {10, 11, 0.0001f, 0.0005f, 0.001f, 0.002f, 1.0f, 0};
    ChromPool pool(0, 1u);
    pool.SetLabel("chrA");
    pool.DefineDefaultBlock(b);
    pool.InitLoci(0, labels);
    bool result = true;
    EXPECT_EQ(Capture([&] { result = pool.ForceAlleleFrequency(10, 0.1f, 0.9f, labels); }),
              "Unable to set frequency for chrA:11\nThere is no locus 11 (Total loci 10)\n");
    EXPECT_FALSE(result);
    // The message prints the second frequency, and the change reaches both the pool's locus and
    // the label map's copy.
    EXPECT_EQ(Capture([&] { result = pool.ForceAlleleFrequency(2, 0.9f, 0.1f, labels); }),
              "Setting allele frequency for chrA:RL0-3 = 0.1\n");
    EXPECT_TRUE(result);
    EXPECT_EQ(labels.at("RL0-3").Freq1(), 0.9f);
    EXPECT_EQ(pool.GetLoci()[2].Freq2(), 0.1f);
}

// LoadLoci skips three head lines and the blank line, and drops rsB, whose frequencies add up to
// 0.8. The duplicate rsA is warned about but kept as its own locus, so three loci remain. The
// label map's entry for rsA ends up at the later one, 4000, and a position of 4294967295 is
// accepted.
TEST_F(PoolSettings, ReadingLociFromAStream) {
    ChromPool pool(3, "unused.loc");
    pool.SetLabel("chr3");
    Labels labels;
    std::istringstream in("Locus Log for chr3\n3 Loci\nheader\n"
                          "rsA 0.3 0.7 0.001 2000 first\n"
                          "\n"
                          "rsB 0.3 0.5 0.001 3000 dropped\n"      // frequencies add up to 0.8
                          "rsA 0.4 0.6 0.002 4000 again\n"
                          "rsC 0.4 0.6 0.003 4294967295\n");      // the last position, no description
    std::string out = Capture([&] { EXPECT_EQ(pool.LoadLoci(in, labels, true), 3u); });
    EXPECT_EQ(out, "We encountered multiple SNPs with the same label (rsA\n. Please make sure your data doesn't "
                   "have duplicate SNPs in it\n");
    ASSERT_EQ(pool.GetLoci().size(), 3u);
    EXPECT_EQ(pool.GetLoci()[2].GetLocation(), 4294967295u);
    EXPECT_EQ(pool.GetLoci()[1].GetID(), 1u);
    EXPECT_EQ(pool.GetLoci()[1].GetChromID(), 3u);
    EXPECT_EQ(labels.at("rsA").GetLocation(), 4000u);
    EXPECT_TRUE(pool.PositionsPresent());
    EXPECT_FALSE(pool.LociPending());
    EXPECT_DOUBLE_EQ(pool.GetExpectedXO(), double(0.001f) + double(0.002f) + double(0.003f));
    // A location between loci maps to the locus at or before it: 3999 lies between 2000 and 4000,
    // giving index 0.
    EXPECT_EQ(pool.GetPositionIndex().Find(3999u), 0);

    // Without force, a pool with loci reads nothing.
    std::istringstream more("a\nb\nc\nrsZ 0.5 0.5 0.1 5 z\n");
    // Without force, a pool that already holds loci returns its count of 3 and adds nothing.
    EXPECT_EQ(pool.LoadLoci(more, labels, false), 3u);

    // An overlong line stops the reader with the file and the line.
    std::string longLine(5000, 'x');
    std::istringstream bad("t\nc\nh\nrsA 0.3 0.7 0.001 2000 a\n" + longLine + "\nrsB 0.5 0.5 0.1 9 b\n");
    ChromPool other(0, "pool.loc");
    try {
        other.LoadLoci(bad, labels, true);
        FAIL() << "no exception";
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("pool.loc, line 5"), std::string::npos) << e.GetErrorMessage();
    }

    // Recombination fractions adding up past what the crossover draw can take.
    std::ostringstream many;
    many << "t\nc\nh\n";
    // 2000 fractions of 0.45 add up to 900, past the limit of about 745, so the whole load is
    // refused with the chromosome's label in the message.
    for (int i = 0; i < 2000; ++i)
        many << "rs" << i << " 0.5 0.5 0.45 " << (i + 1) * 10 << " d\n";
    std::istringstream manyIn(many.str());
    ChromPool heavy(0, "heavy.loc");
    heavy.SetLabel("heavy");
    try {
        Capture([&] { heavy.LoadLoci(manyIn, labels, true); });
        FAIL() << "no exception";
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("Chromosome heavy"), std::string::npos) << e.GetErrorMessage();
        // The limit named is where e^-m underflows.
        EXPECT_NE(e.GetErrorMessage().find("must stay below about 745"), std::string::npos) << e.GetErrorMessage();
    }
}

// EndlessInput hands out the head, then the fill character with no line break, up to 1 MiB.
// Given() counts what it handed out, so the check shows the reader stops within three
// 4096-character lines of the head. The cases are the first head line, the third head line, and
// the second locus line.
TEST_F(PoolSettings, OverlongLocusFileLinesAreRefusedWithoutReadingOn) {
    // Head lines may take 4,096 characters, locus lines 4,095; an input
    // without line breaks is refused after little more than that.
    struct Case { std::string head; char fill; unsigned line; const char* limit; };
    const Case cases[] = {
        {"", '\0', 1, "4096"},
        {"Locus Log for c\n3 Loci\n", 'x', 3, "4096"},
        {"t\nc\nh\nrs1 0.5 0.5 0.01 10 d\n", 'y', 5, "4095"},
    };
    for (const Case& c : cases) {
        TestGenome::EndlessInput endless(c.head, c.fill, std::size_t(1) << 20);
        std::istream in(&endless);
        ChromPool pool(0, "zero.loc");
        pool.SetLabel("c");
        Labels labels;
        try {
            pool.LoadLoci(in, labels, true);
            ADD_FAILURE() << "no exception at line " << c.line;
        } catch (const Utility::Exception::General& e) {
            EXPECT_EQ(e.GetErrorMessage(), "Locus file zero.loc, line " + std::to_string(c.line) +
                                               ": the line is longer than " + c.limit + " characters.");
        }
        EXPECT_LT(endless.Given(), c.head.size() + 3 * 4096u) << c.line;
    }

    // Lines at the limits are read.
    {
        // The third head line is exactly 4096 characters. "rs1 0.5 0.5 0.01 10 " takes 20
        // characters, so 4075 d's make a locus line of exactly 4095.
        std::istringstream in("t\nc\n" + std::string(4096, 'h') + "\nrs1 0.5 0.5 0.01 10 " +
                              std::string(4095 - 20, 'd') + "\n");
        ChromPool pool(0, "edge.loc");
        Labels labels;
        EXPECT_EQ(pool.LoadLoci(in, labels, true), 1u);
        EXPECT_EQ(pool.GetLoci()[0].GetDescription(), std::string(4095 - 20, 'd'));
    }

    // The file form names the file.
    TestSupport::ScratchDir dir("longloc");
    const std::string file = dir.Write("flat.loc", std::string(100000, 'z'));
    ChromPool flat(0, file.c_str());
    Labels labels;
    try {
        flat.InitLoci(0, labels);
        FAIL() << "no exception";
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage(), "Locus file " + file + ", line 1: the line is longer than 4096 characters.");
    }
}

// An open failure prints a message and throws FileNotFound, and a directory given as the locus
// file fails the same way.
TEST_F(PoolSettings, LocusFileThatCannotBeOpened) {
    ChromPool pool(0, "/nonexistent/dir/x.loc");
    Labels labels;
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_THROW(pool.InitLoci(0, labels), Utility::Exception::FileNotFound);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Unable to open locus file '/nonexistent/dir/x.loc'.\n");
    TestSupport::ScratchDir scratch("chrompool");
    ChromPool directory(0, scratch.Path().c_str());
    Capture([&] { EXPECT_THROW(directory.InitLoci(0, labels), Utility::Exception::FileNotFound); });
}

TEST_F(PoolSettings, SortingListsEveryPositionAfterTheFirstChange) {
    // A locus file out of position order is sorted as it is read, with the
    // listing and the reorder message.
    ChromPool pool(0, "x.loc");
    pool.SetLabel("c");
    Labels labels;
    std::istringstream in("t\nc\nh\na 0.5 0.5 0.1 10 x\nb 0.5 0.5 0.1 30 x\nc 0.5 0.5 0.1 20 x\n");
    // From the first index whose locus changed, each sorted position is listed as the pool label,
    // index, new locus and position, then the locus that stood there before. Here that is index 1
    // (c at 20, was b at 30) and index 2.
    EXPECT_EQ(Capture([&] { pool.LoadLoci(in, labels, true); }),
              "c 1 c 20 :\t: 1 b  30\nc 2 b 30 :\t: 2 c  20\n"
              "c was reordered. Please be sure that any locus references uses an updated locus report for disease "
              "assignment or SNP id (RS Number) to ensure agreement on SNP selection for models. \n");
    // After sorting, IDs are renumbered by position and the label map's copies follow.
    EXPECT_EQ(pool.GetLoci()[1].GetLabel(), "c");
    EXPECT_EQ(pool.GetLoci()[1].GetID(), 1u);
    EXPECT_EQ(labels.at("c").GetID(), 1u);
    EXPECT_EQ(pool.GetPositionIndex().Find(25u), 1);
    bool changed = true;
    // Sorting an already sorted pool prints nothing and reports no change.
    EXPECT_EQ(Capture([&] { changed = pool.SortLoci(); }), "");
    EXPECT_FALSE(changed);

    // Loci that share a location keep the file's order; a file in order,
    // ties included, is read as it stands and without a message.
    struct Case { const char* lines; std::vector<std::string> order; bool reordered; };
    // The sort is stable. In the first case q, r and s share location 20 and keep their file order
    // behind p, while the other two cases are already in order, so no reorder message appears.
    const Case cases[] = {
        {"q 0.5 0.5 0.1 20 x\np 0.5 0.5 0.1 10 x\nr 0.5 0.5 0.1 20 x\ns 0.5 0.5 0.1 20 x\n", {"p", "q", "r", "s"}, true},
        {"s 0.5 0.5 0.1 20 x\nr 0.5 0.5 0.1 20 x\nq 0.5 0.5 0.1 20 x\n", {"s", "r", "q"}, false},
        {"s 0.5 0.5 0.1 0 x\nr 0.5 0.5 0.1 0 x\nq 0.5 0.5 0.1 0 x\n", {"s", "r", "q"}, false},
    };
    for (const Case& c : cases) {
        ChromPool tied(0, "t.loc");
        tied.SetLabel("t");
        std::istringstream lines(std::string("t\nc\nh\n") + c.lines);
        Labels tiedLabels;
        std::string out = Capture([&] { tied.LoadLoci(lines, tiedLabels, true); });
        EXPECT_EQ(out.find("t was reordered.") != std::string::npos, c.reordered) << out;
        std::vector<std::string> order;
        for (const Locus& l : tied.GetLoci())
            order.push_back(l.GetLabel());
        EXPECT_EQ(order, c.order) << c.lines;
    }
}

// Positions are (i+1) × 1000, so after sorting rs<i> sits at index i.
TEST_F(PoolSettings, LociReadOutOfOrderStillCrossOver) {
    // 200 loci listed from the last position to the first.
    TestSupport::ScratchDir dir("reversed");
    std::ostringstream text;
    text << "Locus Log for rev\n200 Loci\nheader\n";
    for (int i = 199; i >= 0; --i)
        text << "rs" << i << " 0.5 0.5 0.01 " << (i + 1) * 1000 << " d\n";
    const std::string file = dir.Write("rev.loc", text.str());
    ChromPool pool(0, file.c_str());
    pool.SetLabel("rev");
    Labels labels;
    std::string out = Capture([&] { pool.InitLoci(0, labels); });
    EXPECT_NE(out.find("rev was reordered."), std::string::npos);
    ASSERT_EQ(pool.GetLocusCount(), 200u);
    for (unsigned i = 0; i < 200; ++i) {
        EXPECT_EQ(pool.GetLoci()[i].GetLabel(), "rs" + std::to_string(i));
        EXPECT_EQ(pool.GetLoci()[i].GetID(), i);
    }
    EXPECT_EQ(labels.at("rs10").GetID(), 10u);

    // Children of an all-allele-1 and an all-allele-2 parent switch parent at
    // crossovers spread over the whole chromosome (out of order, every
    // crossover fell on locus 0 and no child was ever mixed).
    Chromosome ones = pool.NewChromosome();
    Chromosome twos = pool.NewChromosome();
    for (unsigned l = 0; l < 200; ++l)
        twos[l] = true;
    std::vector<int> none;
    ones.InitLoci(none);
    twos.InitLoci(none);
    std::set<unsigned> switches;
    int mixed = 0;
    // Each child is checked for whether it holds both alleles and at which loci the allele
    // changes. The 200 fractions of 0.01 add up to 2, so most of the 400 children should be mixed,
    // and the switch points should spread over more than 100 loci.
    for (int k = 0; k < 400; ++k) {
        unsigned long events = 0;
        Chromosome child = ones.CrossImmediate(twos, events);
        bool both[2] = {false, false};
        for (unsigned l = 0; l < 200; ++l) {
            both[child.Allele(l)] = true;
            if (l > 0 && child.Allele(l) != child.Allele(l - 1))
                switches.insert(l);
        }
        mixed += both[0] && both[1];
    }
    EXPECT_GT(mixed, 200);   // two expected crossovers per meiosis
    EXPECT_GT(switches.size(), 100u);
}

// A generated pool writes ADD_CHROMOSOME with its block count and label, then one ADD_BLOCK line
// per defined kind; the default block is not written. A file pool writes LOAD_CHROMOSOME with the
// file name quoted.
TEST_F(PoolSettings, ConfigurationLinesAndOffspringLimits) {
    ChromPool generated(0, 3u);
    generated.SetLabel("chrX");
    generated.DefineBlock(2, 5, 0.001f, 0.002f, 0.0001f, 0.0002f, 0.25f);
    std::ostringstream cfg;
    generated.WriteConfiguration(cfg);
    EXPECT_EQ(cfg.str(), "ADD_CHROMOSOME 3 chrX\nADD_BLOCK 2 5 0.001 0.002 0.0001 0.0002 0.25\n");
    ChromPool loaded(1, "my file.loc");
    loaded.SetLabel("chrY");
    std::ostringstream cfg2;
    loaded.WriteConfiguration(cfg2);
    EXPECT_EQ(cfg2.str(), "LOAD_CHROMOSOME \"my file.loc\" chrY\n");

    EXPECT_EQ(Capture([] { ChromPool::SetOffspringLimits(2, 2); }),
              "Setting generational advancement to produce between 2 and 2 offspring per coupling. This does "
              "not strictly follow hardy-weinburg pricipals\n");
    // A minimum above the maximum throws, yet minOffspring already reads 3 afterwards.
    try {
        ChromPool::SetOffspringLimits(3, 2);
        FAIL();
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage(), "Offsprint limits for max and min don't make sense.");
    }
    EXPECT_EQ(ChromPool::minOffspring, 3u);
    // The offspring limits are static and the fixture does not reset them, so the test sets them
    // back itself.
    ChromPool::SetOffspringLimits(1, 1);
}

TEST_F(PoolSettings, LeastLociOfABlockKind) {
    // The draw adds a number below max - min (taken as a signed 32-bit
    // spread) to min in 32-bit arithmetic; only a sum that can pass the
    // 32-bit range can wrap round below min.
    struct Case { unsigned min, max; std::uint64_t least; };
    // Reversed bounds such as 10 and 5 give the minimum. Only when the minimum plus the spread can
    // pass 4294967295, as with 4000000000 and 1, does the least count fall to 0.
    for (Case c : {Case{5, 100, 5}, Case{5, 6, 5}, Case{5, 5, 5}, Case{0, 0, 0}, Case{10, 5, 10},
                   Case{4294967295u, 4294967295u, 4294967295u}, Case{4294967294u, 4294967295u, 4294967294u},
                   Case{4000000000u, 0, 4000000000u},   // the largest sum is exactly 4294967295
                   Case{4000000000u, 1, 0},             // one more: it can wrap to 0
                   Case{3, 2147483650u, 3}, Case{0, 2147483649u, 0}}) {
        const ChromPool::BlockDefinition b = {c.min, c.max, 0.001f, 0.002f, 0.0001f, 0.0002f, 1.0f, 0};
        EXPECT_EQ(ChromPool::LeastBlockLoci(b), c.least) << c.min << " " << c.max;
    }
}

// LeastLocusCount is the block count times the fewest loci of any kind that can be drawn. With no
// kinds or weights of 0.3 + 0.3, the default block can be drawn: 20 × 3. Weights adding up to 1
// shut it out: 20 × 40. A defined kind of weight 0 still counts: 20 × 2.
TEST_F(PoolSettings, LeastLocusCountNeverExceedsTheLayout) {
    // The default block of 3 to 5 loci is drawn only while the weights of the
    // ADD_BLOCK kinds fall short of 1.
    const ChromPool::BlockDefinition small = {3, 5, 0.0001f, 0.0005f, 0.001f, 0.002f, 1.0f, 0};
    struct Kind { unsigned min, max; float weight; };
    struct Case { std::vector<Kind> kinds; std::uint64_t least; };
    const Case cases[] = {
        {{}, 20 * 3},
        {{{40, 60, 0.3f}, {50, 51, 0.3f}}, 20 * 3},
        {{{40, 60, 0.5f}, {50, 51, 0.5f}}, 20 * 40},
        {{{40, 60, 0.25f}, {50, 51, 0.75f}}, 20 * 40},
        {{{40, 60, 1.0f}, {2, 4, 0.0f}}, 20 * 2},   // a kind never drawn still lowers the bound
    };
    for (const Case& c : cases) {
        for (std::uint32_t seed : {1u, 7u, 19u}) {
            ChromPool pool(0, 20u);
            pool.SetLabel("chr");
            ChromPool::BlockDefinition d = small;
            pool.DefineDefaultBlock(d);
            for (const Kind& k : c.kinds)
                pool.DefineBlock(k.min, k.max, 0.001f, 0.002f, 0.0001f, 0.0002f, k.weight);
            // The bound is checked before layout and must hold for each of the three seeds.
            ASSERT_EQ(pool.LeastLocusCount(), c.least) << c.kinds.size() << " kinds";
            Utility::Random::globalGenerator.Seed(seed);
            Labels labels;
            Capture([&] { pool.InitLoci(0, labels); });
            EXPECT_GE(pool.GetLoci().size(), c.least) << c.kinds.size() << " kinds, seed " << seed;
            // Once laid out, the pool counts what it holds.
            EXPECT_EQ(pool.LeastLocusCount(), pool.GetLoci().size());
        }
    }
    // A pool of no blocks and a pool of a locus file not yet read count none;
    // the most blocks of the largest kind are counted in full.
    ChromPool none(0, 0u);
    EXPECT_EQ(none.LeastLocusCount(), 0u);
    ChromPool file(0, "unread.loc");
    EXPECT_EQ(file.LeastLocusCount(), 0u);
    // The product of 4294967295 blocks and 4294967295 loci is computed in 64 bits.
    ChromPool huge(0, 4294967295u);
    ChromPool::BlockDefinition largest = {4294967295u, 4294967295u, 0.001f, 0.002f, 0.0001f, 0.0002f, 1.0f, 0};
    huge.DefineDefaultBlock(largest);
    EXPECT_EQ(huge.LeastLocusCount(), std::uint64_t(4294967295u) * 4294967295u);
    EXPECT_EQ(huge.LeastLociPerBlock(), 4294967295u);
}

namespace {

// A map function that starts at a given position and steps by a given
// number of base pairs, through the real running position.
class EvenSteps : public Simulation::DistMappingFn {
public:
    // Ignores the recombination fraction it is given and always steps by the same distance, so
    // each locus position is known in advance.
    EvenSteps(double start, double step) : step(step) { Advance(start); }
    std::string GetType() const override { return "EVEN"; }
    unsigned GetMapPosition(float) override { return Advance(step); }
    void Report(std::ostream&) override {}

private:
    double step;
};

} // namespace

// Locus k lies at start + 1000k. For a last locus at the largest position plus 5001, start is that
// minus 20000, so locus 15 is the first past. At plus 5000 it is locus 16.
TEST_F(PoolSettings, LayoutPastTheLargestPositionIsRefused) {
    // Two pools of two blocks of 5 loci, 1,000 bp apart: the 20 loci lie at
    // start + 1,000 to start + 20,000. chr0 draws DEFAULT_BLOCK, chr1 its
    // only ADD_BLOCK line. The layout is placed so that its last locus lies
    // just below, at or past the largest position, or an earlier one passes.
    const std::uint64_t last = Simulation::DistMappingFn::LastPosition;
    struct Case {
        std::uint64_t lastLocus;   // where the 20th locus would lie
        unsigned locus;            // the first locus (1 to 20) past the largest position; 0: none
    };
    const Case cases[] = {
        {last - 1, 0}, {last, 0}, {last + 1, 20}, {last + 5001, 15}, {last + 5000, 16}, {last + 15001, 5},
        {last + 19001, 1},
    };
    for (const Case& c : cases) {
        // Chosen so that the 20th locus would lie exactly at lastLocus.
        const std::uint64_t start = c.lastLocus - 20000;
        ChromPool::mappingFn.reset(new EvenSteps(static_cast<double>(start), 1000.0));
        // With 5 to 6 loci, every block has exactly 5, giving each pool 10 loci in two blocks.
        ChromPool::BlockDefinition five = {5, 6, 0.001f, 0.002f, 0.0001f, 0.0002f, 1.0f, 0};
        ChromPool first(0, 2u), second(1, 2u);
        first.SetLabel("chr0");
        second.SetLabel("chr1");
        first.DefineDefaultBlock(five);
        second.DefineDefaultBlock(five);
        second.DefineBlock(5, 6, 0.001f, 0.002f, 0.0001f, 0.0002f, 1.0f);
        Labels labels;
        std::string message;
        const std::string out = Capture([&] {
            try {
                // The first pool's returned running number starts the second, so positions and
                // labels run on from chr0 into chr1.
                second.InitLoci(first.InitLoci(0, labels), labels);
            } catch (const Utility::Exception::General& e) {
                message = e.GetErrorMessage();
            }
        });
        // Nothing is reordered: no locus was placed at a wrapped position.
        EXPECT_EQ(out, "") << c.lastLocus;
        std::vector<Locus> made = first.GetLoci();
        made.insert(made.end(), second.GetLoci().begin(), second.GetLoci().end());
        for (std::size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i].GetLocation(), start + 1000 * (i + 1)) << c.lastLocus << " locus " << i;
        if (c.locus == 0) {
            EXPECT_EQ(message, "") << c.lastLocus;
            ASSERT_EQ(made.size(), 20u);
            EXPECT_EQ(made.back().GetLocation(), c.lastLocus);
            continue;
        }
        // Loci 11 to 20 belong to chr1, whose single ADD_BLOCK kind of weight 1 is always drawn.
        // Within a pool, loci 1–5 are block 0 and loci 6–10 block 1.
        const bool inSecond = c.locus > 10;
        const unsigned block = (c.locus - 1) % 10 / 5;
        const std::string source = inSecond ? "the chromosome's ADD_BLOCK line 1" : "DEFAULT_BLOCK";
        const std::string expected =
            std::string("Chromosome ") + (inSecond ? "chr1" : "chr0") + " cannot be laid out: block " +
            std::to_string(block) + " (Blck" + std::to_string(block) + "x" + (inSecond ? "1" : "0") +
            ", drawn from " + source + ") would put locus RL" + (inSecond ? "1" : "0") + "-" +
            std::to_string(c.locus) + " at position " + std::to_string(start + 1000 * c.locus) +
            ", past 4294967295, the largest position a locus can have. Positions run on from locus to locus, and "
            "from one laid-out chromosome to the next, by the map distance of each recombination fraction: please "
            "lower the ADD_CHROMOSOME block counts or the recombination fractions (block_recomb_min, "
            "block_recomb_max, snp_recomb_min, snp_recomb_max) of DEFAULT_BLOCK or ADD_BLOCK.";
        EXPECT_EQ(message, expected);
        // The loci before it are kept as made; it is not.
        EXPECT_EQ(made.size(), c.locus - 1) << c.lastLocus;
    }
}
