#ifndef CORVANTA_LD_BLOCKLIST_H
#define CORVANTA_LD_BLOCKLIST_H

#include "genome/Locus.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Simulation {

class BlockListNode;

// A list of nodes that does not own them.
typedef std::vector<BlockListNode*> BlockNodeList;
// The nodes of one block list, owned: every node that a list creates lives
// here until the list is purged or destroyed.
typedef std::vector<std::unique_ptr<BlockListNode> > BlockNodeStore;

// An optional judge of completed blocks. Nothing in the system provides one.
class BlockFilter {
public:
    virtual ~BlockFilter() {}
    virtual bool IsValid() = 0;
    virtual int GetScore() = 0;
    // Called before a block's loci are shown.
    virtual void BeginBlock() = 0;
    // Called once per locus of the block, in index order.
    virtual void ObserveLocus(Locus& locus) = 0;
};

// A candidate haplotype block over locus indices [firstIndex, lastIndex] of
// an LD pass, fed with the pass's D' values pair by pair. Candidates live in a
// chain; they split where a pair falls below the D' threshold and complete
// once the rows have moved past them.
class BlockListNode {
public:
    explicit BlockListNode(float threshold);
    BlockListNode(float threshold, BlockListNode* prev, BlockNodeList* completed, BlockNodeList* dead,
                  BlockNodeStore* store);
    BlockListNode(const BlockListNode& other);
    BlockListNode& operator=(const BlockListNode&) = delete;
    virtual ~BlockListNode();

    // Feeds the pair (i, j) with its D' to this node and, as the rules say,
    // on down the chain. The result carries no meaning.
    virtual bool Append(unsigned i, unsigned j, std::vector<Locus>& loci, float dPrime);
    // Row i stops at partner j, which lies beyond the distance limit.
    virtual bool TruncateBlock(unsigned i, unsigned j);
    // Computes the block's statistics (and asks the filter, when given);
    // true when the block is valid.
    virtual bool ValidateBlocks(std::vector<Locus>& loci, BlockFilter* filter) = 0;
    // A copy on the heap, owned by the caller; null for a list head.
    virtual std::unique_ptr<BlockListNode> Clone() const = 0;
    // A new candidate [first, last] after prev, owned by the list's store.
    virtual BlockListNode* NewNode(BlockListNode* prev, unsigned first, unsigned last) = 0;

    // The block's parts of the HTML block report: the opening of the summary
    // table, one summary row (linking to the anchor of its detailed section
    // when one is given, else naming itself), the table's end, and the
    // detailed section, whose anchor name is returned. An empty or null
    // link or image name means that plot was not drawn.
    virtual void HtmlSummaryBegin(std::ostream& os) = 0;
    virtual void HtmlSummary(std::ostream& os, const char* anchor) = 0;
    virtual void HtmlSummaryEnd(std::ostream& os) = 0;
    virtual std::string HtmlDetailed(std::ostream& os, unsigned width, const char* dPrimeLink,
                                     const char* rSquaredLink, const char* dPrimeImage,
                                     const char* rSquaredImage) = 0;

    void SetIndexBounds(unsigned first, unsigned last) {
        firstIndex = first;
        lastIndex = last;
    }
    unsigned GetFirstIndex() const { return firstIndex; }
    unsigned GetLastIndex() const { return lastIndex; }
    unsigned GetFirstLocation() const { return firstLocation; }
    unsigned GetLastLocation() const { return lastLocation; }
    float GetAverageMAF() const { return averageMAF; }
    unsigned GetSpan() const { return spanBp; }
    float GetDensity() const { return density; }
    // Base pairs per SNP, truncated toward zero (0 for a negative value).
    unsigned GetBlockDensity() const;
    // Loci stored in the block: last - first + 1 once it completed, else 0.
    unsigned BlockCount() const { return static_cast<unsigned>(loci.size()); }
    unsigned GetBlockSize() const { return BlockCount(); }
    const std::vector<Locus>& GetLoci() const { return loci; }
    const Locus* GetMinMafLocus() const { return minMafLocus; }
    const Locus* GetMaxMafLocus() const { return maxMafLocus; }
    int GetFilterScore() const { return filterScore; }
    unsigned GetCoveredTo() const { return coveredTo; }
    float GetThreshold() const { return dPrimeThreshold; }
    BlockListNode* GetNext() const { return next; }
    BlockListNode* GetPrev() const { return prev; }
    // "<first label>_<last label>"; empty for a node without stored loci.
    std::string GetLabel() const;

    // Takes the node out of the chain and files it as a block (or as dead
    // when it is no block).
    void CompleteNode(std::vector<Locus>& loci);
    // Takes the node out of the chain and files it as dead.
    void DeleteNode(std::vector<Locus>& loci);

protected:
    // One rule of Append on this node alone; returns the node the pair goes
    // on to, or null.
    BlockListNode* AppendHere(unsigned i, unsigned j, std::vector<Locus>& loci, float dPrime);
    void Unlink();
    // The successor's coveredTo becomes at least this node's.
    void PassCoverage();
    void Bury();
    static void SetPrevOf(BlockListNode* node, BlockListNode* prev) { node->prev = prev; }

    std::vector<Locus> loci;
    BlockListNode* prev;
    BlockListNode* next;
    BlockNodeList* completed;
    BlockNodeList* dead;
    BlockNodeStore* store;
    unsigned firstIndex;
    unsigned lastIndex;
    float dPrimeThreshold;
    float averageMAF;
    unsigned spanBp;
    float density;
    Locus* minMafLocus;
    Locus* maxMafLocus;
    int filterScore;
    unsigned firstLocation;
    unsigned lastLocation;
    unsigned coveredTo;
};

// The node kind in use. Despite its name it applies no four-gamete test:
// blocks are found by the D' threshold alone.
class BlockListNodeFourGammetes : public BlockListNode {
public:
    explicit BlockListNodeFourGammetes(float threshold);
    BlockListNodeFourGammetes(float threshold, BlockListNode* prev, BlockNodeList* completed, BlockNodeList* dead,
                              BlockNodeStore* store);

    bool ValidateBlocks(std::vector<Locus>& loci, BlockFilter* filter) override;
    std::unique_ptr<BlockListNode> Clone() const override;
    // Reuses the last dead node when there is one (its other state kept),
    // else makes a fresh one.
    BlockListNode* NewNode(BlockListNode* prev, unsigned first, unsigned last) override;

    // By filter score, ties by the number of stored loci, both ascending.
    bool operator<(const BlockListNodeFourGammetes& other) const;

    // Summary rows alternate between a plain and an inverted style, counted
    // per block. Labels and file names are escaped for HTML.
    void HtmlSummaryBegin(std::ostream& os) override;
    void HtmlSummary(std::ostream& os, const char* anchor) override;
    void HtmlSummaryEnd(std::ostream& os) override;
    // Leaves the stream right-aligned, fixed, with the point shown and 5
    // decimals. Images are written at most maxImageWidth wide.
    std::string HtmlDetailed(std::ostream& os, unsigned width, const char* dPrimeLink, const char* rSquaredLink,
                             const char* dPrimeImage, const char* rSquaredImage) override;
    // Plain-text forms: one line, and a table of the block's loci.
    void Report(std::ostream& os) const;
    void DetailedReport(std::ostream& os) const;

    unsigned GetSummaryRowCount() const { return summaryRowCount; }
    unsigned GetMaxImageWidth() const { return maxImageWidth; }

protected:
    unsigned summaryRowCount;
    unsigned maxImageWidth;
};

// The head of one block list: a sentinel node whose range is the whole locus
// range of the pass and whose successor is always the first live candidate.
// It owns every node of its list.
template <class Node>
class BlockListHead : public BlockListNode {
public:
    explicit BlockListHead(float threshold)
        : BlockListNode(threshold, nullptr, &completedList, &deadList, &nodes), filter(nullptr) {}
    ~BlockListHead() override { Purge(); }
    BlockListHead(const BlockListHead&) = delete;

    bool Append(unsigned i, unsigned j, std::vector<Locus>& loci, float dPrime) override {
        if (!next)
            next = NewNode(this, firstIndex, lastIndex);
        return next->Append(i, j, loci, dPrime);
    }
    bool TruncateBlock(unsigned i, unsigned j) override {
        if (!next)
            next = NewNode(this, firstIndex, lastIndex);
        return next->TruncateBlock(i, j);
    }
    // Sorts the completed blocks, in completion order, into the valid and
    // rejected lists; true when at least one is valid.
    bool ValidateBlocks(std::vector<Locus>& loci, BlockFilter*) override {
        validBlocks.clear();
        rejectedBlocks.clear();
        for (BlockListNode* node : completedList) {
            if (node->ValidateBlocks(loci, filter))
                validBlocks.push_back(node);
            else
                rejectedBlocks.push_back(node);
        }
        return !validBlocks.empty();
    }
    std::unique_ptr<BlockListNode> Clone() const override { return nullptr; }
    // The head is no block: it reports nothing.
    void HtmlSummaryBegin(std::ostream&) override {}
    void HtmlSummary(std::ostream&, const char*) override {}
    void HtmlSummaryEnd(std::ostream&) override {}
    std::string HtmlDetailed(std::ostream&, unsigned, const char*, const char*, const char*, const char*) override {
        return "error";
    }
    BlockListNode* NewNode(BlockListNode* prev, unsigned first, unsigned last) override {
        nodes.emplace_back(new Node(dPrimeThreshold, prev, &completedList, &deadList, &nodes));
        BlockListNode* node = nodes.back().get();
        node->SetIndexBounds(first, last);
        return node;
    }

    // Frees every node of the list (blocks, dead nodes and any candidates
    // still in the chain) and empties all lists. The range stays.
    void Purge() {
        next = nullptr;
        deadList.clear();
        completedList.clear();
        validBlocks.clear();
        rejectedBlocks.clear();
        nodes.clear();
    }

    const BlockNodeList& Completed() const { return completedList; }
    const BlockNodeList& Dead() const { return deadList; }
    // Nodes alive in the list's store.
    std::size_t NodeCount() const { return nodes.size(); }

    std::vector<BlockListNode*> validBlocks;
    std::vector<BlockListNode*> rejectedBlocks;
    BlockFilter* filter;

private:
    BlockNodeList completedList;
    BlockNodeList deadList;
    BlockNodeStore nodes;
};

// Larger blocks first.
struct BlockSizeEval {
    bool operator()(const BlockListNode* a, const BlockListNode* b) const { return a->BlockCount() > b->BlockCount(); }
};

} // namespace Simulation

#endif
