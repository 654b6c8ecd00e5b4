#include "search/ExpressionTrees.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using Talvik::node;
using Talvik::node_tree;
using Talvik::sub_tree_table;
using Talvik::tree_list;

namespace {

using Iter = node_tree::pre_order_iterator;
using Sib = node_tree::sibling_iterator;

std::vector<Iter> Children(const node_tree& t, Iter at) {
    std::vector<Iter> out;
    for (Sib s = t.begin(at); s != t.end(at); ++s)
        out.push_back(s);
    return out;
}

// Walks every path of a locus tree of an n-locus model: each level holds the
// tree's locus for that depth with codes 0, 1, 2 in order, and each leaf's
// index is the table index of its path. Returns the leaf indices in walk
// order.
std::vector<unsigned> CheckLocusTree(const node_tree& t, unsigned n, unsigned first) {
    std::vector<unsigned> leaves;
    EXPECT_NE(t.begin(), t.end());
    const Iter root = t.begin();
    EXPECT_EQ((*root)->locus, 0u);
    EXPECT_EQ((*root)->genotype, 0u);
    EXPECT_EQ((*root)->index, 0u);
    Iter after = root;
    after.skip_children();
    ++after;
    EXPECT_EQ(after, t.end()) << "more than one top-level position";

    struct Frame {
        Iter at;
        unsigned depth;
        unsigned index;
    };
    std::vector<Frame> stack{{root, 0, 0}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const std::vector<Iter> kids = Children(t, f.at);
        if (f.depth == n) {
            EXPECT_TRUE(kids.empty());
            EXPECT_EQ((*f.at)->index, f.index);
            leaves.push_back((*f.at)->index);
            continue;
        }
        EXPECT_EQ(kids.size(), 3u);
        const unsigned locus = (first + f.depth) % n;
        for (unsigned g = 0; g < kids.size(); ++g) {
            const node* rec = *kids[g];
            EXPECT_EQ(rec->locus, locus);
            EXPECT_EQ(rec->genotype, g);
            if (f.depth + 1 < n) {
                EXPECT_EQ(rec->index, 0u);
            }
            unsigned weight = 1;
            for (unsigned k = locus + 1; k < n; ++k)
                weight *= 3;
            stack.push_back({kids[g], f.depth + 1, f.index + g * weight});
        }
    }
    return leaves;
}

void ClearAll(tree_list& trees) {
    for (node_tree& t : trees)
        Talvik::clear_tree(t);
    trees.clear();
}

TEST(ExpressionTrees, TwoLocusTreesFindTheSameCellFromEitherLocus) {
    tree_list trees;
    Talvik::construct_trees(trees, 2);
    ASSERT_EQ(trees.size(), 2u);
    for (unsigned t = 0; t < 2; ++t) {
        const Iter root = trees[t].begin();
        const std::vector<Iter> top = Children(trees[t], root);
        ASSERT_EQ(top.size(), 3u);
        for (const Iter& k : top)
            EXPECT_EQ(Children(trees[t], k).size(), 3u);
    }
    // Tree 0: (locus 0, code 2) then (locus 1, code 1).
    const Iter a = Children(trees[0], Children(trees[0], trees[0].begin())[2])[1];
    EXPECT_EQ((*a)->locus, 1u);
    EXPECT_EQ((*a)->index, 7u);
    // Tree 1: (locus 1, code 1) then (locus 0, code 2).
    const Iter b = Children(trees[1], Children(trees[1], trees[1].begin())[1])[2];
    EXPECT_EQ((*b)->locus, 0u);
    EXPECT_EQ((*b)->index, 7u);
    ClearAll(trees);
}

TEST(ExpressionTrees, EveryTreeEnumeratesEveryCellOnce) {
    for (unsigned n = 1; n <= 5; ++n) {
        tree_list trees;
        Talvik::construct_trees(trees, n);
        ASSERT_EQ(trees.size(), n);
        unsigned cells = 1;
        for (unsigned i = 0; i < n; ++i)
            cells *= 3;
        for (unsigned t = 0; t < n; ++t) {
            const std::vector<unsigned> leaves = CheckLocusTree(trees[t], n, t);
            ASSERT_EQ(leaves.size(), cells) << "n " << n << " tree " << t;
            EXPECT_EQ(std::set<unsigned>(leaves.begin(), leaves.end()).size(), cells);
            // Every position has its own record.
            std::set<const node*> records;
            std::size_t positions = 0;
            for (Iter it = trees[t].begin(); it != trees[t].end(); ++it, ++positions)
                records.insert(*it);
            EXPECT_EQ(records.size(), positions);
            EXPECT_EQ(positions, (3 * cells - 1) / 2);
        }
        if (n == 1) {
            const std::vector<Iter> leaves = Children(trees[0], trees[0].begin());
            ASSERT_EQ(leaves.size(), 3u);
            for (unsigned g = 0; g < 3; ++g)
                EXPECT_EQ((*leaves[g])->index, g);
        }
        ClearAll(trees);
    }
    tree_list none;
    Talvik::construct_trees(none, 0);
    EXPECT_TRUE(none.empty());
}

TEST(ExpressionTrees, SubModelTableHoldsEverySmallerModelAndSharesTheFullTrees) {
    tree_list full;
    Talvik::construct_trees(full, 4);
    sub_tree_table table;
    Talvik::createTrees(table, 4, full);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_TRUE(table[0].empty());
    EXPECT_TRUE(table[1].empty());
    for (unsigned k = 2; k <= 3; ++k) {
        ASSERT_EQ(table[k].size(), k);
        for (unsigned t = 0; t < k; ++t)
            CheckLocusTree(table[k][t], k, t);
    }
    ASSERT_EQ(table[4].size(), 4u);
    for (unsigned t = 0; t < 4; ++t) {
        Iter a = full[t].begin(), b = table[4][t].begin();
        for (; a != full[t].end() && b != table[4][t].end(); ++a, ++b)
            ASSERT_EQ(*a, *b) << "the copy has records of its own";
        EXPECT_EQ(a, full[t].end());
        EXPECT_EQ(b, table[4][t].end());
    }

    // The table's own records go; the full trees stay whole (a sanitizer
    // build catches a record read after being freed, freed twice or never).
    Talvik::release_sub_trees(table);
    EXPECT_TRUE(table.empty());
    for (unsigned t = 0; t < 4; ++t)
        CheckLocusTree(full[t], 4, t);
    ClearAll(full);

    sub_tree_table small;
    tree_list three;
    Talvik::construct_trees(three, 3);
    Talvik::createTrees(small, 3, three);
    ASSERT_EQ(small.size(), 4u);
    EXPECT_TRUE(small[0].empty());
    EXPECT_TRUE(small[1].empty());
    EXPECT_EQ(small[2].size(), 2u);
    EXPECT_EQ(small[3].size(), 3u);
    Talvik::release_sub_trees(small);
    ClearAll(three);

    sub_tree_table degenerate;
    Talvik::createTrees(degenerate, 0, three);
    EXPECT_EQ(degenerate.size(), 1u);
    Talvik::release_sub_trees(degenerate);
}

TEST(ExpressionTrees, ClearTreeEmptiesTheTree) {
    tree_list trees;
    Talvik::construct_trees(trees, 3);
    node_tree copy(trees[0]);
    EXPECT_EQ(*copy.begin(), *trees[0].begin());
    Talvik::clear_tree(trees[0]);
    EXPECT_TRUE(trees[0].empty());
    EXPECT_EQ(trees[0].begin(), trees[0].end());
    // The copy's records are gone with the original's; only its positions
    // remain, which its destructor frees without touching the records.
    for (std::size_t t = 1; t < trees.size(); ++t)
        Talvik::clear_tree(trees[t]);
}

// The container's own operations, on a small tree of its own records.
class TreeContainer : public testing::Test {
protected:
    // r0 (a (a1 a2) b c) and r1 (d)
    void SetUp() override {
        r0 = t.insert(t.end(), Rec(100));
        r1 = t.insert(t.end(), Rec(200));
        a = t.append_child(r0, Rec(1));
        t.append_child(a, Rec(11));
        t.append_child(a, Rec(12));
        b = t.append_child(r0, Rec(2));
        c = t.append_child(r0, Rec(3));
        d = t.append_child(r1, Rec(4));
    }
    void TearDown() override { Talvik::clear_tree(t); }

    node* Rec(unsigned i) { return new node{i, 0, 0}; }
    std::vector<unsigned> Walk(const node_tree& tr) const {
        std::vector<unsigned> out;
        for (Iter it = tr.begin(); it != tr.end(); ++it)
            out.push_back((*it)->locus);
        return out;
    }

    node_tree t;
    Iter r0, r1, a, b, c, d;
};

TEST_F(TreeContainer, PreOrderAndCopies) {
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100, 1, 11, 12, 2, 3, 200, 4}));
    node_tree copy(t);
    EXPECT_EQ(Walk(copy), Walk(t));
    EXPECT_EQ(*copy.begin(), *t.begin());
    EXPECT_NE(copy.begin().node, t.begin().node);

    // The step from the end of a sibling chain goes past the parent's
    // subtree.
    EXPECT_EQ(Iter(t.end(a)), b);
    EXPECT_EQ(Iter(t.end(r0)), r1);
    EXPECT_EQ(Iter(t.end(r1)), t.end());
    EXPECT_EQ(Iter(t.begin(r0)), a);
}

TEST_F(TreeContainer, EraseMendsTheLinks) {
    std::vector<node*> gone;
    // A middle child.
    gone.push_back(*b);
    EXPECT_EQ(t.erase(b), c);
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100, 1, 11, 12, 3, 200, 4}));
    // A first child with children: its subtree goes with it.
    gone.push_back(*a);
    for (Sib s = t.begin(a); s != t.end(a); ++s)
        gone.push_back(*s);
    EXPECT_EQ(t.erase(a), c);
    EXPECT_EQ(Iter(t.begin(r0)), c);
    EXPECT_EQ(r0.node->last_child, c.node);
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100, 3, 200, 4}));
    // The last top-level position: the end comes next.
    gone.push_back(*r1);
    gone.push_back(*d);
    EXPECT_EQ(t.erase(r1), t.end());
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100, 3}));
    gone.push_back(*c);
    t.erase_children(r0);
    EXPECT_EQ(t.begin(r0), t.end(r0));
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100}));
    for (node* n : gone)
        delete n;
}

TEST_F(TreeContainer, ReplaceCopiesTheSourceSubtree) {
    node_tree other;
    const Iter root = other.insert(other.end(), Rec(7));
    const Iter leaf = other.append_child(root, Rec(8));
    node* const oldB = *b;
    const Iter placed = t.replace(b, a);
    delete oldB;
    EXPECT_EQ(*placed, *a);
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100, 1, 11, 12, 1, 11, 12, 3, 200, 4}));
    EXPECT_EQ(placed.node->parent, r0.node);
    EXPECT_EQ(Children(t, r0).size(), 3u);

    // Replacing the last top-level subtree by another tree's subtree.
    node* const oldR1 = *r1;
    node* const oldD = *d;
    const Iter moved = t.replace(r1, root);
    delete oldR1;
    delete oldD;
    EXPECT_EQ(Walk(t), (std::vector<unsigned>{100, 1, 11, 12, 1, 11, 12, 3, 7, 8}));
    EXPECT_EQ(*Iter(t.begin(moved)), *leaf);
    // The copies share their records with their sources: forget them here.
    *placed = nullptr;
    for (Sib s = t.begin(placed); s != t.end(placed); ++s)
        *s = nullptr;
    *moved = nullptr;
    *Iter(t.begin(moved)) = nullptr;
    Talvik::clear_tree(other);
}

} // namespace
