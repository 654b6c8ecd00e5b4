/*
 * Holds the candidate-block nodes of an LD pass and the rules that split, complete and recycle
 * them. Append walks one pair (i, j) and its D' down the chain, each node applying AppendHere and
 * handing the pair to the node it returns. CompleteNode unlinks a node and either copies its loci
 * in as a block or buries it when its range is empty or already covered, coveredTo carrying the
 * end of the last block forward. NewNode reuses buried nodes first, and ValidateBlocks later fills
 * in block statistics.
 */
#include "ld/BlockList.h"

#include <algorithm>

namespace Simulation {

BlockListNode::BlockListNode(float threshold) : BlockListNode(threshold, nullptr, nullptr, nullptr, nullptr) {}

BlockListNode::BlockListNode(float threshold, BlockListNode* prev, BlockNodeList* completed, BlockNodeList* dead,
                             BlockNodeStore* store)
    : prev(prev), next(nullptr), completed(completed), dead(dead), store(store), firstIndex(0), lastIndex(0),
      dPrimeThreshold(threshold), averageMAF(0.0f), spanBp(0), density(0.0f), minMafLocus(nullptr),
      maxMafLocus(nullptr), filterScore(0), firstLocation(0), lastLocation(0), coveredTo(0) {}

// The copy keeps links and lists but starts with score and locations at zero; ValidateBlocks sets
// them again.
BlockListNode::BlockListNode(const BlockListNode& other)
    : loci(other.loci), prev(other.prev), next(other.next), completed(other.completed), dead(other.dead),
      store(other.store), firstIndex(other.firstIndex), lastIndex(other.lastIndex),
      dPrimeThreshold(other.dPrimeThreshold), averageMAF(other.averageMAF), spanBp(other.spanBp),
      density(other.density), minMafLocus(other.minMafLocus), maxMafLocus(other.maxMafLocus), filterScore(0),
      firstLocation(0), lastLocation(0), coveredTo(other.coveredTo) {}

BlockListNode::~BlockListNode() {}

unsigned BlockListNode::GetBlockDensity() const {
    if (!(density > 0.0f))
        return 0;
    return static_cast<unsigned>(density);
}

std::string BlockListNode::GetLabel() const {
    if (loci.empty())
        return std::string();
    return loci.front().GetLabel() + "_" + loci.back().GetLabel();
}

void BlockListNode::Unlink() {
    if (prev)
        prev->next = next;
    if (next)
        next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

// Must run before Unlink, which clears next; DeleteNode keeps that order.
void BlockListNode::PassCoverage() {
    if (next)
        next->coveredTo = std::max(next->coveredTo, coveredTo);
}

void BlockListNode::Bury() {
    if (dead)
        dead->push_back(this);
}

bool BlockListNode::Append(unsigned i, unsigned j, std::vector<Locus>& loci, float dPrime) {
    // Forwarding walks down the chain; a loop instead of recursion keeps the
    // stack flat however long the chain grows.
    for (BlockListNode* node = this; node;)
        node = node->AppendHere(i, j, loci, dPrime);
    return true;
}

BlockListNode* BlockListNode::AppendHere(unsigned i, unsigned j, std::vector<Locus>& loci, float dPrime) {
    BlockListNode* successor = next;
    const bool below = dPrime < dPrimeThreshold;   // NaN is not below

    // A one-locus candidate holds no block: it leaves the chain, hands on its coverage, and the
    // pair goes no further.
    if (firstIndex == lastIndex) {   // a candidate of one locus
        PassCoverage();
        Unlink();
        Bury();
        return nullptr;
    }
    if (firstIndex > i)
        return nullptr;
    // Row i is the candidate's last-but-one locus: a pair below the threshold drops the last
    // locus, and the candidate completes either way.
    if (i + 1 == lastIndex) {
        if (below)
            lastIndex = i;
        CompleteNode(loci);
        return successor;
    }
    if (lastIndex <= i) {
        CompleteNode(loci);
        return successor;
    }
    // Partner beyond the candidate, or D' not below the threshold: nothing changes here.
    if (lastIndex < j || !below)
        return successor;

    // The pair breaks this candidate.
    if (firstIndex < i) {
        if (!next)
            next = NewNode(this, i + 1, lastIndex);
        successor = next;
        lastIndex = j - 1;
        if (i + 1 >= j)
            CompleteNode(loci);
        return successor;
    }
    // firstIndex == i
    if (j == i + 1) {
        ++firstIndex;
        if (!next)
            return nullptr;
        ++next->firstIndex;
        return next;
    }
    if (!next)
        next = NewNode(this, i + 1, lastIndex);
    successor = next;
    lastIndex = j - 1;
    // Example: candidate [5, 20], weak pair (5, 9): this node becomes [5, 8] and the successor
    // starts at 6; with j = i + 2 the node is [i, i + 1] and completes.
    successor->firstIndex = i + 1;
    if (i + 2 >= j)
        CompleteNode(loci);
    return successor;
}

bool BlockListNode::TruncateBlock(unsigned i, unsigned j) {
    // Only a candidate reaching j is cut back to j - 1; lacking a successor and reaching past i +
    // 1, it gets a new one over [i + 2, old last]. The pair is not passed on.
    if (lastIndex >= j) {
        if (!next && lastIndex > i + 1)
            next = NewNode(this, i + 2, lastIndex);
        lastIndex = j - 1;
    }
    return true;
}

void BlockListNode::CompleteNode(std::vector<Locus>& source) {
    BlockListNode* successor = next;
    Unlink();
    // Nothing to file when the range is empty or ends at or before coveredTo; coverage moves by
    // hand because Unlink has already cleared next.
    if (firstIndex >= lastIndex || lastIndex <= coveredTo) {
        firstIndex = lastIndex = 0;
        if (successor)
            successor->coveredTo = std::max(successor->coveredTo, coveredTo);
        Bury();
        return;
    }
    const unsigned span = source[lastIndex].GetLocation() - source[firstIndex].GetLocation();
    // Integer base pairs per gap: span 1000 over [0, 3] gives 333.
    density = static_cast<float>(span / (lastIndex - firstIndex));
    if (successor)
        successor->coveredTo = lastIndex;
    loci.insert(loci.end(), source.begin() + firstIndex, source.begin() + lastIndex + 1);
    if (completed)
        completed->push_back(this);
}

void BlockListNode::DeleteNode(std::vector<Locus>&) {
    PassCoverage();
    Unlink();
    Bury();
}

BlockListNodeFourGammetes::BlockListNodeFourGammetes(float threshold)
    : BlockListNode(threshold), summaryRowCount(0), maxImageWidth(1024) {}

BlockListNodeFourGammetes::BlockListNodeFourGammetes(float threshold, BlockListNode* prev, BlockNodeList* completed,
                                                     BlockNodeList* dead, BlockNodeStore* store)
    : BlockListNode(threshold, prev, completed, dead, store), summaryRowCount(0), maxImageWidth(1024) {}

bool BlockListNodeFourGammetes::ValidateBlocks(std::vector<Locus>& source, BlockFilter* filter) {
    firstLocation = source[firstIndex].GetLocation();
    lastLocation = source[lastIndex].GetLocation();
    spanBp = lastLocation - firstLocation;

    loci.clear();
    if (filter)
        filter->BeginBlock();
    float sum = 0.0f;
    // MAF is min(Freq1, Freq2); with starting extremes 0.6 and 0, a pointer keeps its old value
    // when no MAF falls below 0.6 or rises above 0.
    float smallest = 0.6f;
    float largest = 0.0f;
    for (unsigned k = firstIndex; k <= lastIndex; ++k) {
        const float maf = std::min(source[k].Freq1(), source[k].Freq2());
        sum += maf;
        if (maf < smallest) {
            smallest = maf;
            minMafLocus = &source[k];
        }
        if (maf > largest) {
            largest = maf;
            maxMafLocus = &source[k];
        }
        loci.push_back(source[k]);
        if (filter)
            filter->ObserveLocus(source[k]);
    }
    const unsigned count = static_cast<unsigned>(loci.size());
    averageMAF = sum / static_cast<float>(count);
    // Per locus, not per gap as in CompleteNode: span 1000 over four loci gives 250 here, 333
    // there.
    density = static_cast<float>(spanBp / count);

    // Without a filter every block is valid and filterScore stays as it was.
    if (!filter)
        return true;
    filterScore = filter->GetScore();
    return filter->IsValid();
}

// The copy keeps prev but starts with no successor and coveredTo 0.
std::unique_ptr<BlockListNode> BlockListNodeFourGammetes::Clone() const {
    std::unique_ptr<BlockListNodeFourGammetes> copy(
        new BlockListNodeFourGammetes(dPrimeThreshold, prev, completed, dead, store));
    copy->firstIndex = firstIndex;
    copy->lastIndex = lastIndex;
    copy->firstLocation = firstLocation;
    copy->lastLocation = lastLocation;
    copy->loci = loci;
    copy->averageMAF = averageMAF;
    copy->spanBp = spanBp;
    copy->density = density;
    copy->minMafLocus = minMafLocus;
    copy->maxMafLocus = maxMafLocus;
    copy->filterScore = filterScore;
    copy->summaryRowCount = summaryRowCount;
    copy->maxImageWidth = maxImageWidth;
    return copy;
}

BlockListNode* BlockListNodeFourGammetes::NewNode(BlockListNode* prev, unsigned first, unsigned last) {
    BlockListNode* node = nullptr;
    // Dead nodes come back last in, first out.
    if (dead && !dead->empty()) {
        node = dead->back();
        dead->pop_back();
        SetPrevOf(node, prev);
    } else {
        std::unique_ptr<BlockListNode> fresh(
            new BlockListNodeFourGammetes(dPrimeThreshold, prev, completed, dead, store));
        node = fresh.get();
        if (store)
            store->push_back(std::move(fresh));
        else
            fresh.release();   // a detached node's caller owns what it makes
    }
    node->SetIndexBounds(first, last);
    return node;
}

bool BlockListNodeFourGammetes::operator<(const BlockListNodeFourGammetes& other) const {
    if (filterScore != other.filterScore)
        return filterScore < other.filterScore;
    return loci.size() < other.loci.size();
}

} // namespace Simulation
