// The haplotype block list: scripted streams of pairs and the blocks they
// give, densities, validation with a filter, clones and purging.

#include "ld/BlockList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using Simulation::BlockFilter;
using Simulation::BlockListHead;
using Simulation::BlockListNode;
using Simulation::BlockListNodeFourGammetes;
using Simulation::Locus;

namespace {

// Every test in this file drives the four-gamete block head; Head names that type, and Pair holds
// a block's (first, last) locus indices or a pair's (i, j).
typedef BlockListHead<BlockListNodeFourGammetes> Head;
typedef std::pair<unsigned, unsigned> Pair;

// Loci 0..n-1 with id k at location k * spacing and label L<k>; freq1 steps through 0.5, 0.45,
// 0.4, 0.35 as k % 4 runs 0..3, and freq2 is its mirror above 0.5, so the MAF tests can pick known
// minimum and maximum loci.
std::vector<Locus> Loci(unsigned n, unsigned spacing = 1000) {
    std::vector<Locus> loci;
    for (unsigned k = 0; k < n; ++k)
        loci.emplace_back(k, 0, 0.5f - 0.05f * static_cast<float>(k % 4), 0.5f + 0.05f * static_cast<float>(k % 4),
                          0.001f, 0.0f, "L" + std::to_string(k), k * spacing);
    return loci;
}

// Feeds the head as an LD pass does: every pair (i, j) of row i in
// increasing j, until a partner lies beyond the limit, which truncates the
// row. Then validates.
void Feed(Head& head, std::vector<Locus>& loci, const std::set<Pair>& weak, const std::set<Pair>& beyond,
          const std::set<Pair>& notANumber = {}) {
    const unsigned n = static_cast<unsigned>(loci.size());
    // Purging first lets a test feed the same head twice, as ScriptedPairStreams does, and get
    // blocks from the second stream only.
    head.Purge();
    head.SetIndexBounds(0, n - 1);
    for (unsigned i = 0; i + 1 < n; ++i)
        for (unsigned j = i + 1; j < n; ++j) {
            // A pair in `beyond` truncates row i and ends it, so later partners in that row are
            // never appended; with beyond {0,3} over four loci the expected blocks are {0,2} and
            // {2,3}.
            if (beyond.count({i, j})) {
                head.TruncateBlock(i, j);
                break;
            }
            // Weak pairs carry D' 0.5 and all others 1.0, on either side of the 0.999f that every
            // head in these tests is built with.
            float d = weak.count({i, j}) ? 0.5f : 1.0f;
            if (notANumber.count({i, j}))
                d = std::numeric_limits<float>::quiet_NaN();
            head.Append(i, j, loci, d);
        }
    head.ValidateBlocks(loci, nullptr);
}

// Reduces a block list to (first, last) index pairs, keeping list order, so whole lists compare
// with one EXPECT_EQ.
std::vector<Pair> Blocks(const std::vector<BlockListNode*>& list) {
    std::vector<Pair> out;
    for (const BlockListNode* b : list)
        out.push_back({b->GetFirstIndex(), b->GetLastIndex()});
    return out;
}

// A filter whose verdict comes from a callback over the ids of the loci seen since BeginBlock;
// IsValid holds exactly when that score is not negative.
class ScoreFilter : public BlockFilter {
public:
    explicit ScoreFilter(std::function<int(const std::vector<unsigned>&)> score) : score(score) {}
    bool IsValid() override { return score(seen) >= 0; }
    int GetScore() override { return score(seen); }
    void BeginBlock() override { seen.clear(); }
    void ObserveLocus(Locus& locus) override { seen.push_back(locus.GetID()); }

private:
    std::function<int(const std::vector<unsigned>&)> score;
    std::vector<unsigned> seen;
};

} // namespace

TEST(BlockList, ScriptedPairStreams) {
    // One scripted stream: the loci count, the weak, beyond and NaN pairs, and the valid blocks
    // expected in order; notANumber is defaulted so most rows can leave it out.
    struct Case {
        const char* name;
        unsigned loci;
        std::set<Pair> weak;
        std::set<Pair> beyond;
        std::vector<Pair> blocks;
        std::set<Pair> notANumber = {};
    };
    // Neighbouring blocks share a locus: one weak pair (1,3) among six loci yields {0,2} and
    // {2,5}, both holding locus 2.
    const std::vector<Case> cases = {
        {"all strong", 5, {}, {}, {{0, 4}}},
        {"one weak pair in six loci", 6, {{1, 3}}, {}, {{0, 2}, {2, 5}}},
        {"truncation at the window", 4, {}, {{0, 3}}, {{0, 2}, {2, 3}}},
        {"weak first pair moves the start", 4, {{0, 1}}, {}, {{1, 3}}},
        {"weak neighbours end a candidate", 5, {{2, 3}}, {}, {{0, 2}, {3, 4}}},
        {"candidate inside coveredTo discarded", 6, {{0, 4}, {2, 4}}, {}, {{0, 3}, {3, 5}}},
        {"a D' that is not a number is not weak", 5, {}, {}, {{0, 4}}, {{1, 2}}},
        {"every neighbour out of reach", 4, {}, {{0, 1}, {1, 2}, {2, 3}}, {}},
        {"all weak", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, {}, {}},
        {"two loci", 2, {}, {}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Locus> loci = Loci(c.loci);
        Head head(0.999f);
        Feed(head, loci, c.weak, c.beyond, c.notANumber);
        EXPECT_EQ(Blocks(head.validBlocks), c.blocks);
        EXPECT_TRUE(head.rejectedBlocks.empty());
        // Each valid block counts every locus from first to last inclusive, and its label joins
        // the first and last locus labels, such as L0_L4.
        for (const BlockListNode* b : head.validBlocks) {
            EXPECT_EQ(b->BlockCount(), b->GetLastIndex() - b->GetFirstIndex() + 1);
            EXPECT_EQ(b->GetLabel(), "L" + std::to_string(b->GetFirstIndex()) + "_L" + std::to_string(b->GetLastIndex()));
        }
        // Running the same stream again gives the same blocks.
        Feed(head, loci, c.weak, c.beyond, c.notANumber);
        EXPECT_EQ(Blocks(head.validBlocks), c.blocks);
    }
}

// With weak pairs (0,4) and (2,4) the expected blocks are {0,3} and {3,5}; the candidate discarded
// inside coveredTo is the one dead node, its count 0.
TEST(BlockList, DiscardedCandidateGoesToTheDeadList) {
    std::vector<Locus> loci = Loci(6);
    Head head(0.999f);
    Feed(head, loci, {{0, 4}, {2, 4}}, {});
    ASSERT_EQ(head.Dead().size(), 1u);
    EXPECT_EQ(head.Dead()[0]->BlockCount(), 0u);
    EXPECT_EQ(head.validBlocks[1]->GetCoveredTo(), 3u);
}

// Two loci 1000 apart: density is the span per gap (1000 / 1) as appended, then the span per SNP
// (1000 / 2 = 500) once validated.
TEST(BlockList, DensitiesPerGapThenPerSnp) {
    std::vector<Locus> loci = Loci(2);
    Head head(0.999f);
    head.SetIndexBounds(0, 1);
    head.Append(0, 1, loci, 1.0f);
    ASSERT_EQ(head.Completed().size(), 1u);
    const BlockListNode* block = head.Completed()[0];
    EXPECT_FLOAT_EQ(block->GetDensity(), 1000.0f);   // span per gap
    EXPECT_TRUE(head.ValidateBlocks(loci, nullptr));
    EXPECT_FLOAT_EQ(block->GetDensity(), 500.0f);    // span per SNP
    EXPECT_EQ(block->GetSpan(), 1000u);
    EXPECT_EQ(block->GetFirstLocation(), 0u);
    EXPECT_EQ(block->GetLastLocation(), 1000u);

    // Three loci 1220 apart span 2440, so 2440 / 3 = 813.33 per SNP, which GetBlockDensity gives
    // as 813.
    std::vector<Locus> wide = Loci(3, 1220);   // span 2440 over 3 SNPs: 813.33
    Feed(head, wide, {}, {});
    ASSERT_EQ(head.validBlocks.size(), 1u);
    EXPECT_EQ(head.validBlocks[0]->GetBlockDensity(), 813u);
    // MAF here is freq1, which lies below freq2: 0.5, 0.45 and 0.4 for ids 0-2, so id 2 has the
    // lowest and id 0 the highest.
    EXPECT_FLOAT_EQ(head.validBlocks[0]->GetAverageMAF(), (0.5f + 0.45f + 0.4f) / 3.0f);
    EXPECT_EQ(head.validBlocks[0]->GetMinMafLocus()->GetID(), 2u);
    EXPECT_EQ(head.validBlocks[0]->GetMaxMafLocus()->GetID(), 0u);
}

TEST(BlockList, ValidationWithAndWithoutFilter) {
    std::vector<Locus> loci = Loci(6);
    Head head(0.999f);
    EXPECT_TRUE(head.Completed().empty());   // the lists start empty
    EXPECT_TRUE(head.Dead().empty());
    // An empty head validates to false, with nothing to report.
    EXPECT_FALSE(head.ValidateBlocks(loci, nullptr));

    Feed(head, loci, {{1, 3}}, {});
    // A filter that rejects the block starting at locus 0 and scores the
    // others by their first id.
    ScoreFilter filter([](const std::vector<unsigned>& ids) { return ids.front() == 0 ? -1 : static_cast<int>(ids.front()); });
    // The stream gives {0,2} and {2,5}; the filter scores {0,2} at -1, so it is rejected, and
    // {2,5} at 2, so it stays valid.
    head.filter = &filter;
    EXPECT_TRUE(head.ValidateBlocks(loci, nullptr));
    EXPECT_EQ(Blocks(head.validBlocks), (std::vector<Pair>{{2, 5}}));
    EXPECT_EQ(Blocks(head.rejectedBlocks), (std::vector<Pair>{{0, 2}}));
    const auto& rejected = static_cast<const BlockListNodeFourGammetes&>(*head.rejectedBlocks[0]);
    const auto& valid = static_cast<const BlockListNodeFourGammetes&>(*head.validBlocks[0]);
    EXPECT_EQ(rejected.GetFilterScore(), -1);
    EXPECT_EQ(valid.GetFilterScore(), 2);
    // Blocks order by filter score, so the rejected -1 block sorts before the valid one scored 2.
    EXPECT_TRUE(rejected < valid);
    EXPECT_FALSE(valid < rejected);

    // A filter that rejects every block makes validation report false.
    ScoreFilter none([](const std::vector<unsigned>&) { return -5; });
    head.filter = &none;
    EXPECT_FALSE(head.ValidateBlocks(loci, nullptr));
    // Reset so the head does not keep a pointer to a filter that is about to go out of scope.
    head.filter = nullptr;
}

TEST(BlockList, CloneCopiesTheBlock) {
    std::vector<Locus> loci = Loci(6);
    Head head(0.999f);
    Feed(head, loci, {{1, 3}}, {});
    const BlockListNode* block = head.validBlocks[1];
    // Block {2,5} from the stream with weak pair (1,3).
    std::unique_ptr<BlockListNode> copy = block->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFirstIndex(), 2u);
    EXPECT_EQ(copy->GetLastIndex(), 5u);
    EXPECT_EQ(copy->BlockCount(), 4u);
    EXPECT_EQ(copy->GetLabel(), "L2_L5");
    EXPECT_EQ(copy->GetFirstLocation(), block->GetFirstLocation());
    EXPECT_EQ(copy->GetLastLocation(), block->GetLastLocation());
    EXPECT_FLOAT_EQ(copy->GetDensity(), block->GetDensity());
    EXPECT_FLOAT_EQ(copy->GetAverageMAF(), block->GetAverageMAF());
    EXPECT_EQ(copy->GetMinMafLocus(), block->GetMinMafLocus());
    // The clone keeps the block's data but not its place in the chain: coveredTo is 0 and next is
    // null.
    EXPECT_EQ(copy->GetCoveredTo(), 0u);
    EXPECT_EQ(copy->GetNext(), nullptr);
    // The head itself is not a block, so its Clone gives null.
    EXPECT_EQ(head.Clone(), nullptr);
}

TEST(BlockList, PurgeFreesEveryNode) {
    std::vector<Locus> loci = Loci(40);
    Head head(0.999f);
    std::set<Pair> weak;
    // Weak pairs (i, i+2) every third locus split the forty loci into several blocks, hence more
    // than three nodes.
    for (unsigned i = 0; i < 40; i += 3)
        weak.insert({i, i + 2});
    Feed(head, loci, weak, {});
    EXPECT_GT(head.NodeCount(), 3u);
    // A stream cut short leaves candidates in the chain; they are freed too.
    head.Purge();
    head.SetIndexBounds(0, 39);
    head.Append(0, 1, loci, 1.0f);
    // A weak pair after a strong one leaves unfinished candidates linked from the head until
    // Purge.
    head.Append(0, 5, loci, 0.1f);
    EXPECT_NE(head.GetNext(), nullptr);
    head.Purge();
    EXPECT_EQ(head.NodeCount(), 0u);
    EXPECT_EQ(head.GetNext(), nullptr);
    EXPECT_TRUE(head.validBlocks.empty());
    EXPECT_TRUE(head.Completed().empty());
}

TEST(BlockList, LongChainsNeedNoDeepStack) {
    // Every other pair weak splits candidates over and over; forwarding runs
    // down a long chain without recursion.
    const unsigned n = 3000;
    std::vector<Locus> loci = Loci(n);
    Head head(0.999f);
    head.SetIndexBounds(0, n - 1);
    // Partners reach at most 39 loci ahead, and a pair is weak when i + j is a multiple of 7.
    for (unsigned i = 0; i + 1 < n; ++i)
        for (unsigned j = i + 1; j < n && j < i + 40; ++j)
            head.Append(i, j, loci, ((i + j) % 7 == 0) ? 0.2f : 1.0f);
    head.ValidateBlocks(loci, nullptr);
    EXPECT_FALSE(head.validBlocks.empty());
    for (const BlockListNode* b : head.validBlocks)
        EXPECT_LT(b->GetFirstIndex(), b->GetLastIndex());
}
