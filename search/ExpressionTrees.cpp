/*
 * Builds the trees that walk every genotype combination of an n-locus table, one level per locus
 * in a rotated order, with each leaf holding its table index. createTrees gathers such tree sets
 * for every smaller model size beside the full one. The trees hold raw node pointers, so copies
 * share records and only one holder may release them.
 */
#include "search/ExpressionTrees.h"

#include <algorithm>
#include <cmath>

namespace Talvik {

void construct_trees(tree_list& trees, unsigned n) {
    std::vector<unsigned> start(n, 0u), end(n, 3u), loci(n), mult(n);
    for (unsigned i = 0; i < n; ++i) {
        loci[i] = i;
        mult[i] = static_cast<unsigned>(std::pow(3.0, static_cast<double>(n - 1 - i)));
    }
    for (unsigned t = 0; t < n; ++t) {
        // The rotations add up, so tree t is tree 0 shifted by t. For n = 2, tree 1 pairs loci 1,
        // 0 with multipliers 1, 3, and codes 2, 1 give 2*1 + 1*3 = 5, the index of codes 1, 2 in
        // tree 0.
        if (t > 0) {
            // Tree t starts with locus t; every locus keeps its multiplier.
            std::rotate(loci.begin(), loci.begin() + 1, loci.end());
            std::rotate(mult.begin(), mult.begin() + 1, mult.end());
        }
        node_tree local;
        // On any exception, the records this tree has allocated so far, which nothing else holds
        // yet, are freed before rethrowing.
        try {
            nested_tree_loops(static_cast<int>(n), start.data(), end.data(), loci.data(), mult.data(), local);
            // The copy takes over the records; the local tree goes without
            // touching them.
            trees.push_back(local);
        } catch (...) {
            clear_tree(local);
            throw;
        }
    }
}

void nested_tree_loops(int n, unsigned* start, unsigned* end, unsigned* loci, unsigned* mult, node_tree& t) {
    node_tree::pre_order_iterator parent = t.insert(t.begin(), new node());
    if (n < 1)
        return;
    std::vector<unsigned> code(static_cast<std::size_t>(n));
    // This is an iterative depth-first walk: d is the current level, code[d] is its next code, and
    // parent is the position that new children go under.
    int d = 0;
    code[0] = start[0];
    for (;;) {
        while (code[d] < end[d]) {
            if (d < n - 1) {
                parent = t.append_child(parent, new node{loci[d], code[d], 0u});
                ++d;
                code[d] = start[d];
            } else {
                unsigned index = 0;
                for (int k = 0; k <= d; ++k)
                    index += code[k] * mult[k];
                t.append_child(parent, new node{loci[d], code[d], index});
                ++code[d];
            }
        }
        if (d == 0)
            return;
        --d;
        parent = node_tree::pre_order_iterator(parent.node->parent);
        ++code[d];
    }
}

void createTrees(sub_tree_table& all, int n, tree_list& full) {
    if (n < 1) {
        all.push_back(full);
        return;
    }
    const std::size_t first = all.size();
    all.resize(first + static_cast<std::size_t>(n));
    all.push_back(full);
    for (int k = n - 1; k >= 2; --k)
        construct_trees(all[first + static_cast<std::size_t>(k)], static_cast<unsigned>(k));
}

void clear_tree(node_tree& t) {
    for (node_tree::pre_order_iterator it = t.begin(); it != t.end(); ++it) {
        delete *it;
        *it = nullptr;
    }
    t.clear();
}

void release_sub_trees(sub_tree_table& all) {
    if (all.empty())
        return;
    for (std::size_t k = 0; k + 1 < all.size(); ++k)
        for (node_tree& t : all[k])
            clear_tree(t);
    all.clear();
}

} // namespace Talvik
