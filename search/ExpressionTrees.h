#ifndef CORVANTA_SEARCH_EXPRESSIONTREES_H
#define CORVANTA_SEARCH_EXPRESSIONTREES_H

#include "search/Tree.h"

#include <vector>

namespace Talvik {

// The record at one position of a locus tree.
struct node {
    // The locus of this level, an index into the model's loci.
    unsigned locus = 0;
    // Its genotype code (0, 1, 2) on this path.
    unsigned genotype = 0;
    // At the last level, the table index of the whole genotype on the path
    // from the root; 0 elsewhere.
    unsigned index = 0;
};

using node_tree = tree<node*>;
using tree_list = std::vector<node_tree>;
using sub_tree_table = std::vector<tree_list>;

// The locus trees of an n-locus model, tree 0 first, appended to `trees`.
// Tree t has one root (an all-zero record) and below it one level per locus
// in the order t, t+1, ..., n-1, 0, ..., t-1, each position with three
// children for the codes 0, 1, 2 of the next locus; a leaf's index is the
// table index of its genotype combination (locus 0 the most significant
// digit), whatever the tree's order. n = 0 appends nothing.
//
// The records are allocated here and belong to whoever holds the trees:
// clear_tree releases them.
void construct_trees(tree_list& trees, unsigned n);

// Inserts a root with an all-zero record before the tree's first top-level
// position and builds the n levels below it: level d holds, under every
// position of level d-1, one child per code from start[d] up to end[d] - 1
// for the locus loci[d]; a leaf's index is the sum of its path's codes times
// mult. Fewer than one level builds the root alone.
void nested_tree_loops(int n, unsigned* start, unsigned* end, unsigned* loci, unsigned* mult, node_tree& t);

// The sub-model tree table of an n-locus model, appended to `all`: entries 0
// and 1 empty, entry k (2 <= k <= n-1) the locus trees of a k-locus model,
// entry n a copy of `full`, sharing full's records. n < 1 appends one copy
// of full. Release it with release_sub_trees.
void createTrees(sub_tree_table& all, int n, tree_list& full);

// Deletes the record of every position, then erases every position: the tree
// is empty afterwards. Its records must not be reached through any copy of
// the tree after this.
void clear_tree(node_tree& t);

// Releases a sub-model tree table made by createTrees and empties it: the
// records of every entry but the last are deleted; the last entry is the copy
// of the full model's trees, whose records belong to those trees, so it is
// only dropped.
void release_sub_trees(sub_tree_table& all);

} // namespace Talvik

#endif
