#ifndef CORVANTA_SEARCH_SUBMODELS_H
#define CORVANTA_SEARCH_SUBMODELS_H

#include "search/ExpressionTrees.h"
#include "search/TableStatistics.h"

#include <map>
#include <string>
#include <vector>

namespace Talvik {

// The statistics of one sub-model: a table with some of its loci averaged
// out.
struct resultInfo {
    // The sub-model's loci, in the order of its table's index digits.
    std::vector<int> loci;
    // Its 3k marginal penetrances (k loci).
    std::vector<double> marginals;
    double marg_var = 0.0;
    double table_var = 0.0;
    double herit = 0.0;
    double mean_penetrance = 0.0;
    double odds_ratio = 0.0;
};

// Sub-models by key: each locus number of the sub-model, in list order,
// followed by "." ("0.2." for loci 0 and 2).
using result_map = std::map<std::string, resultInfo>;

// The table of the loci in `list` (first the most significant) with the
// locus at position `skip` averaged out over its genotype frequencies
// (freqs[list[skip]]): entry j belongs to combination j of the remaining
// loci in list order, the last fastest. 3^(m-1) entries for m listed loci.
std::vector<double> collapsePenTable(const double* table, const genotype_freq_table& freqs,
                                     const std::vector<int>& list, int skip);

// Fills `results` with the statistics of every sub-model of the table (n
// loci, `list` naming them as numbers into freqs) that it does not hold yet:
// every subset of the loci with 2 to n-1 members, each computed once.
// `trees` is the sub-model tree table of createTrees for a model of at least
// n loci. A table of fewer than three loci has no such sub-models and adds
// nothing.
void checkSubModels(const double* table, int n, std::vector<int> list, result_map& results,
                    const genotype_freq_table& freqs, const sub_tree_table& trees);

} // namespace Talvik

#endif
