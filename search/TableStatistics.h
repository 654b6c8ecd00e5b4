#ifndef CORVANTA_SEARCH_TABLESTATISTICS_H
#define CORVANTA_SEARCH_TABLESTATISTICS_H

#include "search/ExpressionTrees.h"

#include <vector>

namespace Talvik {

// Statistics of a penetrance table under the genotype frequencies of its
// loci.
//
// A table of n loci has 3^n cells; the cell of genotype codes g_0 ... g_n-1
// is sum g_i * 3^(n-1-i), locus 0 the most significant digit. Per-locus
// genotype frequencies hold three values per locus (p*p, 2pq, q*q); the
// genotype-frequency list holds the frequency of every cell, in cell order.
// Marginals hold three values per locus: entry 3i + g is the table averaged
// over every other locus's genotypes, weighted by their frequencies.
//
// None of these allocates: a table can be scored as often as needed with the
// caller's arrays.

using genotype_freq_table = std::vector<std::vector<double>>;

// Fills out (levels^n entries) with the genotype-frequency list of the first
// n loci of freqs; returns out.
double* set_genotype_freqs(int n, int levels, const genotype_freq_table& freqs, double* out);

// Visits every code combination start[i] <= code_i < end[i], the last locus
// fastest, writing the product of freqs[i][code_i] to the next entry of out.
void genotype_freqs_nested_loops(unsigned* start, unsigned* end, int n, double* out, const genotype_freq_table& freqs);

// Sum of codes[k] * multipliers[k] for k = 0 ... last; 0 when last < 0.
unsigned get_index_value(const unsigned* codes, const unsigned* multipliers, int last);

// Sample variance (divisor count - 1).
double CalculateVariance(const double* values, int count);

// Marginals of the table from the locus trees: entry 3i + g is
// calculate_tree of the node of genotype g at the top of tree i.
void CalculateMarginals(const double* table, double* marginals, const genotype_freq_table& freqs,
                        const tree_list& trees);

// The sum of calculate_prob over the node's children: the table summed over
// the genotypes below the node, weighted by their frequencies (not by the
// node's own). A leaf (a model of one locus) gives its own cell.
double calculate_tree(node_tree::pre_order_iterator it, const node_tree& t, const genotype_freq_table& freqs,
                      const double* table);

// A leaf: its cell times its genotype's frequency; any other node: its
// genotype's frequency times the sum over its children.
double calculate_prob(node_tree::pre_order_iterator it, const node_tree& t, const genotype_freq_table& freqs,
                      const double* table);

// The mean penetrance: (1/n) times the sum over loci i < n and codes g of
// freqs[i][g] * marginals[i*levels + g].
double calculate_marginal_mean(const genotype_freq_table& freqs, const double* marginals, int n, int levels);

// Writes the mean penetrance K to *mean and returns the heritability
// V / (K (1 - K)), V the frequency-weighted sum of (cell - K)^2 walked over
// the first locus tree. K of 0 or 1 gives an infinite or not-a-number result.
double CalculateHeritability(const node_tree& first, const double* marginals, int n, int levels,
                             const genotype_freq_table& freqs, const double* table, double* mean);

// A leaf: (cell - mean)^2 times its genotype's frequency; any other node:
// its genotype's frequency times the sum over its children.
double calculate_herit(node_tree::pre_order_iterator it, const node_tree& t, const genotype_freq_table& freqs,
                       double mean, const double* table);

// Odds ratio of the high-risk cells (whose share of all cases is above their
// share of all controls) against the others; 100000.0 when it is undefined
// (no cells, no high-risk controls or no low-risk cases).
double calculate_odds_ratio(const double* table, const double* genoFreqs, int m);

} // namespace Talvik

#endif
