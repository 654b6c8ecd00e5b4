/*
 * Computes the statistics that score a penetrance table: the cell-order genotype-frequency list,
 * sample variances, per-locus marginals, the mean penetrance, the heritability and an odds ratio.
 * The frequency list comes from an odometer walk over genotype codes. Marginals and heritability
 * come from recursive walks over the locus trees. In those walks each inner node multiplies the
 * sum over its children by its own genotype frequency, and each leaf reads the table cell named by
 * its node index. CalculateHeritability takes its mean from the marginals, so CalculateMarginals
 * must fill them for the same table first.
 */
#include "search/TableStatistics.h"

namespace Talvik {

double* set_genotype_freqs(int n, int levels, const genotype_freq_table& freqs, double* out) {
    // A negative n is clamped to 0, and the walk then writes the single entry out[0] = 1.0, which
    // matches levels^0 = 1.
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0u;
    // Every locus runs over codes 0 to levels - 1. A levels of 0 or less gives empty ranges, so
    // nothing is written when n >= 1.
    std::vector<unsigned> start(count, 0u), end(count, static_cast<unsigned>(levels > 0 ? levels : 0));
    genotype_freqs_nested_loops(start.data(), end.data(), n, out, freqs);
    return out;
}

void genotype_freqs_nested_loops(unsigned* start, unsigned* end, int n, double* out, const genotype_freq_table& freqs) {
    if (n < 1) {
        // With no loci there is one combination, and its product is empty.
        out[0] = 1.0;
        return;
    }
    // An empty range at any locus means there are no combinations, and out is left untouched.
    for (int i = 0; i < n; ++i)
        if (start[i] >= end[i])
            return;
    std::vector<unsigned> code(start, start + n);
    std::size_t next = 0;
    for (;;) {
        double product = 1.0;
        for (int i = 0; i < n; ++i)
            product *= freqs[static_cast<std::size_t>(i)][code[static_cast<std::size_t>(i)]];
        out[next++] = product;
        // Odometer, the last locus fastest.
        int d = n - 1;
        // Example with n = 2, start 0 and end 3: the code (0,2) advances its last digit to 3,
        // which wraps to 0, and the carry moves locus 0 to 1, giving (1,0). With zero starts the
        // entries come out in cell order.
        while (d >= 0 && ++code[static_cast<std::size_t>(d)] >= end[d]) {
            code[static_cast<std::size_t>(d)] = start[d];
            --d;
        }
        // Only when every digit has wrapped has the last combination been written. That makes the
        // product over i of (end[i] - start[i]) entries.
        if (d < 0)
            return;
    }
}

unsigned get_index_value(const unsigned* codes, const unsigned* multipliers, int last) {
    unsigned sum = 0;
    // Unsigned arithmetic, so a sum past 2^32 - 1 wraps around.
    for (int k = 0; k <= last; ++k)
        sum += codes[k] * multipliers[k];
    return sum;
}

double CalculateVariance(const double* values, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    const double mean = sum / count;
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        const double d = values[i] - mean;
        squares += d * d;
    }
    return squares / (count - 1);
}

void CalculateMarginals(const double* table, double* marginals, const genotype_freq_table& freqs,
                        const tree_list& trees) {
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const node_tree& t = trees[i];
        const node_tree::pre_order_iterator root = t.begin();
        // The root's children are the genotype nodes of locus i. At most three are taken, and a
        // tree with fewer leaves the remaining entries of marginals untouched.
        node_tree::sibling_iterator child = t.begin(root);
        const node_tree::sibling_iterator last = t.end(root);
        for (std::size_t g = 0; g < 3 && child != last; ++g, ++child)
            marginals[3 * i + g] = calculate_tree(child, t, freqs, table);
    }
}

namespace {

// The cell of a leaf times its genotype's frequency.
inline double LeafProb(const node* rec, const genotype_freq_table& freqs, const double* table) {
    return table[rec->index] * freqs[rec->locus][rec->genotype];
}

// The leaf's squared deviation from the mean times its genotype's frequency.
inline double LeafHerit(const node* rec, const genotype_freq_table& freqs, double mean, const double* table) {
    const double d = table[rec->index] - mean;
    return d * d * freqs[rec->locus][rec->genotype];
}

} // namespace

// The walks below take a child that is a leaf on the spot instead of
// recursing into it: the same sums in the same order, with a third of the
// calls.

double calculate_tree(node_tree::pre_order_iterator it, const node_tree& t, const genotype_freq_table& freqs,
                      const double* table) {
    // A model of one locus: its genotype nodes are the leaves, and the
    // marginal of a genotype is its own cell.
    if (!it.has_children())
        return table[(*it)->index];
    double sum = 0.0;
    for (node_tree::sibling_iterator c = t.begin(it); c != t.end(it); ++c)
        sum += c.has_children() ? calculate_prob(c, t, freqs, table) : LeafProb(*c, freqs, table);
    return sum;
}

double calculate_prob(node_tree::pre_order_iterator it, const node_tree& t, const genotype_freq_table& freqs,
                      const double* table) {
    const node* rec = *it;
    if (!it.has_children())
        return LeafProb(rec, freqs, table);
    double sum = 0.0;
    for (node_tree::sibling_iterator c = t.begin(it); c != t.end(it); ++c)
        sum += c.has_children() ? calculate_prob(c, t, freqs, table) : LeafProb(*c, freqs, table);
    // Example: a node of frequency 0.25 whose leaves hold cells 0.1, 0.2 and 0.3 with frequencies
    // 0.25, 0.5 and 0.25 gives 0.25 * (0.025 + 0.1 + 0.075) = 0.05.
    return freqs[rec->locus][rec->genotype] * sum;
}

double calculate_marginal_mean(const genotype_freq_table& freqs, const double* marginals, int n, int levels) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        for (int g = 0; g < levels; ++g)
            sum += freqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(g)] * marginals[i * levels + g];
    // The weighted sums of all loci are averaged. Example: two loci that each give 0.1 yield (0.1
    // + 0.1) / 2 = 0.1.
    return (1.0 / n) * sum;
}

double CalculateHeritability(const node_tree& first, const double* marginals, int n, int levels,
                             const genotype_freq_table& freqs, const double* table, double* mean) {
    // The mean comes from the marginals, so they must be current for this table.
    const double k = calculate_marginal_mean(freqs, marginals, n, levels);
    *mean = k;
    const node_tree::pre_order_iterator root = first.begin();
    double v = 0.0;
    for (node_tree::sibling_iterator c = first.begin(root); c != first.end(root); ++c)
        v += calculate_herit(c, first, freqs, k, table);
    // Example: V = 0.009 and K = 0.1 give 0.009 / 0.09 = 0.1.
    return v / (k * (1.0 - k));
}

double calculate_herit(node_tree::pre_order_iterator it, const node_tree& t, const genotype_freq_table& freqs,
                       double mean, const double* table) {
    const node* rec = *it;
    if (!it.has_children())
        return LeafHerit(rec, freqs, mean, table);
    double sum = 0.0;
    for (node_tree::sibling_iterator c = t.begin(it); c != t.end(it); ++c)
        sum += c.has_children() ? calculate_herit(c, t, freqs, mean, table) : LeafHerit(*c, freqs, mean, table);
    return freqs[rec->locus][rec->genotype] * sum;
}

double calculate_odds_ratio(const double* table, const double* genoFreqs, int m) {
    if (m < 1)
        return 100000.0;
    double cases = 0.0, controls = 0.0;
    for (int c = 0; c < m; ++c) {
        // cases is the frequency-weighted penetrance, and controls is the frequency-weighted
        // complement.
        cases += table[c] * genoFreqs[c];
        controls += (1.0 - table[c]) * genoFreqs[c];
    }
    double highCases = 0.0, highControls = 0.0, lowCases = 0.0, lowControls = 0.0;
    for (int c = 0; c < m; ++c) {
        const double caseShare = table[c] * genoFreqs[c] / cases;
        const double controlShare = (1.0 - table[c]) * genoFreqs[c] / controls;
        // A cell whose two shares are equal counts as low risk.
        if (caseShare > controlShare) {
            highCases += caseShare;
            highControls += controlShare;
        } else {
            lowCases += caseShare;
            lowControls += controlShare;
        }
    }
    if (highControls == 0.0 || lowCases == 0.0)
        return 100000.0;
    // Example: high cases 0.6, high controls 0.3, low cases 0.4 and low controls 0.7 give (0.7 *
    // 0.6) / (0.3 * 0.4) = 3.5.
    return (lowControls * highCases) / (highControls * lowCases);
}

} // namespace Talvik
