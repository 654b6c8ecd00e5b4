#ifndef CORVANTA_GENOME_POSITIONINDEX_H
#define CORVANTA_GENOME_POSITIONINDEX_H

#include "foundation/RBTree.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Simulation {

// A pool's position index: base-pair location to locus index, ordered from
// the greatest location down, so that its lower bound of a position is the
// locus at or before it (the first one indexed where several share a
// location).
//
// Crossing looks positions up on every meiosis, so besides the tree the index
// keeps a flat, bucketed copy of its lower-bound answers, rebuilt on first use
// after a change. Lookups may run on many threads at once; changes may not.
class PositionIndex : public Utility::RBTree<unsigned int, int, Utility::uintLT> {
public:
    typedef Utility::RBTree<unsigned int, int, Utility::uintLT> Tree;

    PositionIndex() : flatReady(false) {}
    PositionIndex(const PositionIndex& other) : Tree(other), flatReady(false) {}
    PositionIndex& operator=(const PositionIndex& other) {
        Tree::operator=(other);
        flatReady.store(false);
        return *this;
    }

    Node* Insert(const unsigned int& key, const int& value) {
        flatReady.store(false);
        return Tree::Insert(key, value);
    }

    void Clear() {
        flatReady.store(false);
        Tree::Clear();
    }

    // The locus at the greatest location not above `position`, the same answer
    // as the tree's lower bound; -1 when every location lies above it.
    int Find(unsigned int position) const {
        if (!flatReady.load(std::memory_order_acquire))
            BuildFlat();
        if (entries.empty() || position < entries.front().key)
            return -1;
        if (position >= entries.back().key)
            return entries.back().value;
        std::size_t b = static_cast<std::size_t>((position - entries.front().key) >> shift);
        std::size_t lo = buckets[b], hi = buckets[b + 1];
        // First key above the position within the bucket.
        while (lo < hi) {
            std::size_t mid = (lo + hi) >> 1;
            if (entries[mid].key <= position)
                lo = mid + 1;
            else
                hi = mid;
        }
        return entries[lo - 1].value;
    }

private:
    void BuildFlat() const {
        std::lock_guard<std::mutex> guard(flatLock);
        if (flatReady.load(std::memory_order_relaxed))
            return;
        entries.clear();
        // The list runs from the greatest key down; the tree node of a key
        // comes before its duplicates.
        for (Node* n = GetLast(); n; n = n->GetPrev()) {
            if (n->colour == DUPLICATE)
                continue;
            entries.push_back(Entry{n->key, n->value});
        }
        buckets.clear();
        shift = 0;
        if (!entries.empty()) {
            const std::uint32_t low = entries.front().key;
            std::uint32_t span = entries.back().key - low;
            std::size_t target = entries.size() / 2 + 1;
            while ((static_cast<std::uint64_t>(span) >> shift) >= target)
                ++shift;
            std::size_t count = static_cast<std::size_t>(static_cast<std::uint64_t>(span) >> shift) + 1;
            buckets.assign(count + 1, static_cast<std::uint32_t>(entries.size()));
            std::size_t k = 0;
            for (std::size_t b = 0; b < count; ++b) {
                while (k < entries.size() && ((entries[k].key - low) >> shift) < b)
                    ++k;
                buckets[b] = static_cast<std::uint32_t>(k);
            }
        }
        flatReady.store(true, std::memory_order_release);
    }

    mutable std::mutex flatLock;
    mutable std::atomic<bool> flatReady;
    struct Entry {
        unsigned int key;
        int value;
    };
    mutable std::vector<Entry> entries;   // ascending distinct keys
    mutable std::vector<std::uint32_t> buckets;
    mutable unsigned shift = 0;
};

} // namespace Simulation

#endif
