/*
 * Computes the statistics of every sub-model of a penetrance table, where a sub-model is the table
 * with one or more loci averaged out over their genotype frequencies. checkSubModels drops each
 * locus in turn through collapsePenTable, derives the smaller table's marginals, variances,
 * heritability and odds ratio, and stores them in the shared result_map under the key of the loci
 * left. It then recurses down to two-locus tables; the key doubles as a visited mark.
 */
#include "search/SubModels.h"

#include "search/Preferences.h"

#include <cstddef>
#include <utility>

namespace Talvik {

namespace {

// 3^e, which is 1 for e = 0: the cell count of a table of e three-genotype loci.
std::size_t PowerOfThree(std::size_t e) {
    std::size_t p = 1;
    while (e-- > 0)
        p *= 3;
    return p;
}

} // namespace

std::vector<double> collapsePenTable(const double* table, const genotype_freq_table& freqs,
                                     const std::vector<int>& list, int skip) {
    const std::size_t m = list.size();
    if (m == 0 || skip < 0 || static_cast<std::size_t>(skip) >= m)
        return std::vector<double>();
    const std::size_t s = static_cast<std::size_t>(skip);

    // The positions with their weights in the table index, the skipped one
    // moved to the end so that it runs fastest.
    std::vector<std::size_t> mult;
    mult.reserve(m);
    for (std::size_t p = 0; p < m; ++p)
        if (p != s)
            mult.push_back(PowerOfThree(m - 1 - p));
    // For m = 2 and skip = 0, mult is {1, 3}, so output j sums table[j + 3g] times the frequency
    // of genotype g.
    mult.push_back(PowerOfThree(m - 1 - s));

    const std::vector<double>& skipped = freqs[static_cast<std::size_t>(list[s])];
    std::vector<double> result(PowerOfThree(m - 1));
    std::vector<unsigned> code(m, 0u);
    std::size_t out = 0;
    double sum = 0.0;
    // code counts through all 3^m cells as an odometer, last digit fastest; that digit is the
    // skipped locus, so every three consecutive steps make one output entry, written when it
    // reaches 2.
    for (;;) {
        std::size_t cell = 0;
        for (std::size_t p = 0; p < m; ++p)
            cell += code[p] * mult[p];
        sum += table[cell] * skipped[code[m - 1]];
        if (code[m - 1] == 2) {
            result[out++] = sum;
            sum = 0.0;
        }
        std::size_t d = m;
        // A digit past 2 resets and carries leftward; d reaching 0 means every digit wrapped and
        // all cells are done.
        while (d > 0 && ++code[d - 1] > 2) {
            code[d - 1] = 0;
            --d;
        }
        if (d == 0)
            break;
    }
    return result;
}

void checkSubModels(const double* table, int n, std::vector<int> list, result_map& results,
                    const genotype_freq_table& freqs, const sub_tree_table& trees) {
    if (n < 3)
        return;
    const int k = n - 1;
    const std::size_t cells = PowerOfThree(static_cast<std::size_t>(k));
    const tree_list& subTrees = trees[static_cast<std::size_t>(k)];
    for (int skip = 0; skip < n; ++skip) {
        std::vector<int> subList;
        std::string key;
        for (int p = 0; p < n; ++p) {
            if (p == skip)
                continue;
            subList.push_back(list[static_cast<std::size_t>(p)]);
            key += itos(list[static_cast<std::size_t>(p)]) + ".";
        }
        // A held key means this subset, and every smaller subset reached from it on its first
        // visit, is already computed.
        if (results.count(key))
            continue;

        const std::vector<double> reduced = collapsePenTable(table, freqs, list, skip);
        genotype_freq_table subFreqs;
        // subFreqs follows subList's order so it matches the reduced table's index digits.
        for (int locus : subList)
            subFreqs.push_back(freqs[static_cast<std::size_t>(locus)]);
        std::vector<double> genoFreqList(cells);
        set_genotype_freqs(k, 3, subFreqs, genoFreqList.data());

        resultInfo info;
        info.loci = subList;
        info.marginals.assign(3 * static_cast<std::size_t>(k), 0.0);
        CalculateMarginals(reduced.data(), info.marginals.data(), subFreqs, subTrees);
        info.marg_var = CalculateVariance(info.marginals.data(), 3 * k);
        info.table_var = CalculateVariance(reduced.data(), static_cast<int>(cells));
        info.herit = CalculateHeritability(subTrees.front(), info.marginals.data(), k, 3, subFreqs, reduced.data(),
                                           &info.mean_penetrance);
        info.odds_ratio = calculate_odds_ratio(reduced.data(), genoFreqList.data(), static_cast<int>(cells));
        results[key] = std::move(info);

        // subList keeps locus numbers, so freqs stays indexed by locus at every depth.
        if (k > 2)
            checkSubModels(reduced.data(), k, subList, results, freqs, trees);
    }
}

} // namespace Talvik
