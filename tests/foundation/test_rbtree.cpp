/*
 * Tests RBTree as an ordered multimap that keeps equal keys in insertion order. Walk collects
 * key/value pairs along GetFirst/GetNext, ReverseWalkMatches checks that GetLast/GetPrev visits
 * the same pairs backwards, and BlackHeight checks the red-black colouring through IsSentinel. The
 * results are compared with std::multimap and with LowerBound for both an ascending and a
 * descending comparator, as well as copies, moves and Clear.
 */
#include "foundation/RBTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// The key type comes from the node's key member, so one helper serves trees of both key types.
template <class Tree>
std::vector<std::pair<typename std::remove_reference<decltype(std::declval<Tree>().GetFirst()->key)>::type, int>>
Walk(const Tree& t) {
    std::vector<std::pair<typename std::remove_reference<decltype(t.GetFirst()->key)>::type, int>> out;
    for (auto* n = t.GetFirst(); n; n = n->GetNext())
        out.emplace_back(n->key, n->value);
    return out;
}

// i counts back through the forward walk. The check fails if the reverse walk has more nodes (i
// reaches 0 early), a pair differs, or it has fewer nodes (i is not 0 at the end).
template <class Tree>
bool ReverseWalkMatches(const Tree& t) {
    auto forward = Walk(t);
    std::size_t i = forward.size();
    for (auto* n = t.GetLast(); n; n = n->GetPrev()) {
        if (i == 0 || forward[--i] != std::make_pair(n->key, n->value))
            return false;
    }
    return i == 0;
}

// Black height of a subtree, or -1 when a red-black rule is broken.
template <class Tree, class Node>
int BlackHeight(const Tree& t, const Node* n, int& depth, int level) {
    // A sentinel counts as one black level and records the deepest level reached.
    if (t.IsSentinel(n)) {
        depth = std::max(depth, level);
        return 1;
    }
    // A red node with a red child breaks the colouring.
    if (n->colour == Tree::RED &&
        ((!t.IsSentinel(n->left) && n->left->colour == Tree::RED) ||
         (!t.IsSentinel(n->right) && n->right->colour == Tree::RED)))
        return -1;
    // A node coloured DUPLICATE on this path is also counted as broken.
    if (n->colour == Tree::DUPLICATE)
        return -1;
    int l = BlackHeight(t, n->left, depth, level + 1);
    int r = BlackHeight(t, n->right, depth, level + 1);
    // Both subtrees must have the same black height.
    if (l < 0 || r < 0 || l != r)
        return -1;
    // Only black nodes add to the height above the sentinel.
    return l + (n->colour == Tree::BLACK ? 1 : 0);
}

typedef Utility::RBTree<unsigned long, int, Utility::rbLT<unsigned long>> Ascending;
// With uintLT the tree runs greatest key first, as the test of GetFirst below shows.
typedef Utility::RBTree<unsigned int, int, Utility::uintLT> Descending;

} // namespace

// Keys 5 inserted with values 0, 2 and 4 walk in that order, and LowerBound(5) returns the first
// one inserted.
TEST(RBTree, DuplicatesKeepInsertionOrderAndLowerBoundFindsTheFirst) {
    Ascending t;
    int order = 0;
    for (unsigned long k : {5ul, 3ul, 5ul, 8ul, 5ul})
        t.Insert(k, order++);
    std::vector<std::pair<unsigned long, int>> expected = {{3, 1}, {5, 0}, {5, 2}, {5, 4}, {8, 3}};
    EXPECT_EQ(Walk(t), expected);
    EXPECT_TRUE(ReverseWalkMatches(t));
    EXPECT_EQ(t.LowerBound(5)->value, 0);
    EXPECT_EQ(t.GetCount(), 5);
}

TEST(RBTree, LowerBoundInBothOrders) {
    Ascending phase;
    for (unsigned long k : {4ul, 9ul, 20ul})
        phase.Insert(k, static_cast<int>(k));
    Descending positions;
    for (unsigned k : {100u, 250u, 900u})
        positions.Insert(k, static_cast<int>(k));

    // -1 stands for a LowerBound that returns null.
    struct Case { unsigned long key; int expected; };   // -1: none
    // In ascending order LowerBound finds the first key not less than the query: 0 gives 4, 5
    // gives 9, and 21 is past every key.
    for (Case c : std::vector<Case>{{0, 4}, {4, 4}, {5, 9}, {21, -1}}) {
        auto* n = phase.LowerBound(c.key);
        EXPECT_EQ(n ? n->value : -1, c.expected) << "ascending " << c.key;
    }
    // In descending order it finds the first key not greater than the query: 260 gives 250, 5000
    // and 4000000000 give 900, and 99 is below every key.
    for (Case c : std::vector<Case>{{260, 250}, {250, 250}, {99, -1}, {5000, 900}, {4000000000ul, 900}}) {
        auto* n = positions.LowerBound(static_cast<unsigned>(c.key));
        EXPECT_EQ(n ? n->value : -1, c.expected) << "descending " << c.key;
    }
}

TEST(RBTree, MatchesMultimapOnRandomInputAndStaysBalanced) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        Ascending t;
        std::multimap<unsigned long, int> reference;
        int n = 1 + static_cast<int>(rng() % 2000);
        // A small range forces many equal keys, which std::multimap also keeps in insertion order,
        // so the walks must match exactly.
        unsigned long range = 1 + rng() % 500;   // small ranges give many duplicates
        for (int i = 0; i < n; ++i) {
            unsigned long k = rng() % range;
            t.Insert(k, i);
            reference.emplace(k, i);
        }
        std::vector<std::pair<unsigned long, int>> expected(reference.begin(), reference.end());
        ASSERT_EQ(Walk(t), expected);
        ASSERT_TRUE(ReverseWalkMatches(t));
        ASSERT_EQ(t.GetCount(), n);
        // The loop goes up to range itself, past every key, so the null case is also compared.
        for (unsigned long q = 0; q <= range; ++q) {
            auto it = reference.lower_bound(q);
            auto* node = t.LowerBound(q);
            ASSERT_EQ(node == nullptr, it == reference.end());
            if (node) {
                ASSERT_EQ(node->value, it->second);
            }
        }
        int depth = 0;
        // A positive result means no colouring rule was broken anywhere.
        ASSERT_GT(BlackHeight(t, t.GetRoot(), depth, 0), 0);

        Ascending copy(t);
        EXPECT_EQ(Walk(copy), expected);
        Ascending moved(std::move(copy));
        EXPECT_EQ(Walk(moved), expected);
        // A tree that has been moved from reports a count of 0.
        EXPECT_EQ(copy.GetCount(), 0);
    }
}

TEST(RBTree, IncreasingKeysKeepLogarithmicHeight) {
    Descending t;
    for (unsigned k = 0; k < 1000; ++k)
        t.Insert(k, static_cast<int>(k));
    int depth = 0;
    EXPECT_GT(BlackHeight(t, t.GetRoot(), depth, 0), 0);
    // A red-black tree of n nodes is at most 2·log2(n+1) nodes deep, and depth also counts the
    // sentinel level, hence the extra 1.
    EXPECT_LE(depth, 2 * std::log2(1001.0) + 1);
    // Descending order: the head holds the greatest key.
    EXPECT_EQ(t.GetFirst()->key, 999u);
    // After Clear the tree is empty, and it must still take new inserts; LowerBound(8) then finds
    // 7, because the order is descending.
    t.Clear();
    EXPECT_EQ(t.GetFirst(), nullptr);
    EXPECT_EQ(t.LowerBound(5), nullptr);
    t.Insert(7, 7);
    EXPECT_EQ(t.LowerBound(8)->value, 7);
}
