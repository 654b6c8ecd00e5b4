#include "datasets/ClassChances.h"

#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "models/ContinuousModel.h"
#include "models/PenetranceModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Simulation {

namespace {

// Pairs of different model-locus haplotypes of one pool weighed one by one,
// and cells of the whole model listed, before the work is given up as too
// large for a check (the drawing's own bounds then stay the only check).
const std::uint64_t maxHaplotypePairs = 1ull << 22;
const std::uint64_t maxCells = 1ull << 24;

typedef std::vector<std::pair<std::uint64_t, double>> CellShares;

} // namespace

ClassChances ClassChances::Of(PoolManager& pools, StatusModel::PenetranceModel& model) {
    ClassChances result;
    const unsigned n = model.GetModelSize();
    if (n > StatusModel::PenetranceModel::MaxModelLoci)
        return result;
    std::vector<StatusModel::DiseaseLocus> loci;
    std::vector<std::uint64_t> weight(n, 1);   // 3^(n-1-j): locus j's share of a cell index
    for (unsigned j = 0; j < n; ++j) {
        loci.push_back(model.GetLocus(j));
        for (unsigned k = j + 1; k < n; ++k)
            weight[j] *= 3;
    }

    // Which alleles the pools hold at each model locus (allele 1, allele 2),
    // and for every pool the genotypes of a random pair of its chromosomes,
    // as shares of the cell index.
    std::vector<bool> hasFirst(n, false), hasSecond(n, false), found(n, false);
    std::vector<CellShares> perPool;
    bool exact = true;
    for (unsigned p = 0; p < pools.GetPoolCount(); ++p) {
        const ChromPool* pool = pools.GetChromosome(p);
        if (!pool)
            break;
        std::vector<unsigned> positions;
        for (unsigned j = 0; j < n; ++j)
            if (loci[j].chromosome == p)
                positions.push_back(j);
        if (positions.empty())
            continue;
        const std::size_t size = pool->GetDrawSize();
        if (size == 0 || positions.size() > 32)
            return result;
        std::unordered_map<std::uint32_t, std::uint64_t> haplotypes;
        for (std::size_t c = 0; c < size; ++c) {
            std::uint32_t pattern = 0;
            for (std::size_t i = 0; i < positions.size(); ++i)
                if (pool->DrawnAllele(c, loci[positions[i]].locus))
                    pattern |= 1u << i;
            ++haplotypes[pattern];
        }
        std::vector<std::pair<std::uint64_t, double>> shares;   // haplotype's share of the cell index, frequency
        for (const auto& h : haplotypes) {
            std::uint64_t share = 0;
            for (std::size_t i = 0; i < positions.size(); ++i) {
                const unsigned j = positions[i];
                found[j] = true;
                if (h.first & (1u << i)) {
                    share += weight[j];
                    hasSecond[j] = true;
                } else {
                    hasFirst[j] = true;
                }
            }
            shares.emplace_back(share, static_cast<double>(h.second) / static_cast<double>(size));
        }
        if (!exact || static_cast<std::uint64_t>(shares.size()) * shares.size() > maxHaplotypePairs) {
            exact = false;
            continue;
        }
        // The two chromosomes of a pair are drawn independently.
        std::map<std::uint64_t, double> genotypes;
        for (const auto& a : shares)
            for (const auto& b : shares)
                genotypes[a.first + b.first] += a.second * b.second;
        perPool.emplace_back(genotypes.begin(), genotypes.end());
    }
    // A model locus of no pool: nothing can be said.
    for (unsigned j = 0; j < n; ++j)
        if (!found[j])
            return result;

    double chances[4];
    // Individuals drawn from the pools: pools are drawn independently, and
    // their shares of the cell index add up.
    if (exact) {
        CellShares cells{{0, 1.0}};
        for (const CellShares& pool : perPool) {
            if (static_cast<std::uint64_t>(cells.size()) * pool.size() > maxCells) {
                exact = false;
                break;
            }
            CellShares next;
            next.reserve(cells.size() * pool.size());
            for (const auto& a : cells)
                for (const auto& b : pool)
                    next.emplace_back(a.first + b.first, a.second * b.second);
            cells.swap(next);
        }
        if (exact) {
            for (const auto& cell : cells) {
                if (!model.StatusChances(static_cast<unsigned>(cell.first), chances))
                    return result;
                for (int c = 0; c < 4; ++c)
                    result.drawn[c] += cell.second * chances[c];
            }
        }
    }

    // Bred children: every cell whose genotypes the alleles present allow.
    std::uint64_t cellCount = 1;
    std::vector<std::vector<unsigned>> codes(n);
    for (unsigned j = 0; j < n; ++j) {
        if (hasFirst[j])
            codes[j].push_back(0);
        if (hasFirst[j] && hasSecond[j])
            codes[j].push_back(1);
        if (hasSecond[j])
            codes[j].push_back(2);
        cellCount *= codes[j].size();
        if (cellCount > maxCells)
            return result;
    }
    result.bredLeastOutOfRange = 1.0;
    std::vector<std::size_t> digit(n, 0);
    for (std::uint64_t k = 0; k < cellCount; ++k) {
        std::uint64_t cell = 0;
        for (unsigned j = 0; j < n; ++j)
            cell += codes[j][digit[j]] * weight[j];
        if (!model.StatusChances(static_cast<unsigned>(cell), chances))
            return result;
        for (int c = 0; c < 4; ++c)
            result.bredMost[c] = std::max(result.bredMost[c], chances[c]);
        if (chances[3] < 1.0)
            for (int c = 0; c < 3; ++c)
                result.bredPlacedMost[c] = std::max(result.bredPlacedMost[c], chances[c] / (1.0 - chances[3]));
        result.bredLeastOutOfRange = std::min(result.bredLeastOutOfRange, chances[3]);
        // Next cell, the last locus turning fastest.
        for (unsigned j = n; j-- > 0;) {
            if (++digit[j] < codes[j].size())
                break;
            digit[j] = 0;
        }
    }
    result.drawnExact = exact;
    if (!exact)
        std::copy(result.bredMost, result.bredMost + 4, result.drawn);

    if (const auto* continuous = dynamic_cast<const StatusModel::ContinuousModel*>(&model)) {
        continuous->PopulationStatusChances(result.population);
        result.hasPopulation = true;
    }
    result.known = true;
    return result;
}

double ClassChances::LogFillChance(std::uint64_t quota, std::uint64_t otherKeeps, double chance, unsigned long bound) {
    if (quota == 0 || chance >= 1.0)
        return 0.0;
    if (!(chance > 0.0))
        return -std::numeric_limits<double>::infinity();
    // s: the chance that a block of `bound` candidates holds one of the class.
    const double logMiss = static_cast<double>(bound) * std::log1p(-chance);
    const double s = -std::expm1(logMiss);
    const double blocks = static_cast<double>(quota) + static_cast<double>(otherKeeps);
    const double share = static_cast<double>(quota) / blocks;
    if (share <= s)
        return 0.0;
    // Relative entropy of the share against s.
    double divergence = share * (std::log(share) - std::log(s));
    if (share < 1.0)
        divergence += (1.0 - share) * (std::log1p(-share) - logMiss);
    return std::min(0.0, -blocks * divergence);
}

double ClassChances::LogAtLeast(std::uint64_t n, std::uint64_t k, double chance) {
    if (k == 0)
        return 0.0;
    if (k > n || !(chance > 0.0))
        return -std::numeric_limits<double>::infinity();
    const double nn = static_cast<double>(n), kk = static_cast<double>(k);
    const double logChoose = std::lgamma(nn + 1.0) - std::lgamma(kk + 1.0) - std::lgamma(nn - kk + 1.0);
    return std::min(0.0, logChoose + kk * std::log(std::min(chance, 1.0)));
}

double ClassChances::HitWithin(double miss, unsigned long tries) {
    if (miss >= 1.0)
        return 0.0;
    return -std::expm1(static_cast<double>(tries) * std::log(miss));
}

std::string ClassChances::NoPhenocopyMessage(const std::string& who, double outside) {
    std::ostringstream message;
    message << who << ": phenocopy error draws outcomes from the grand distribution of the model (GRAND_MEAN), and "
            << "these lie outside its accepted range (MIN_THRESHOLD, MAX_THRESHOLD) with a chance of " << outside
            << ", so no phenocopy can be drawn. Please check the grand mean and the thresholds of the mean table, or "
               "set the phenocopy error of the DATASET line to 0.\n";
    return message.str();
}

double ClassChances::LogFamiliesFound(std::uint64_t families, unsigned long attempts, double logAttempt) {
    if (families == 0)
        return 0.0;
    const double perFamily = std::min(0.0, std::log(static_cast<double>(attempts)) + logAttempt);
    if (perFamily == 0.0)
        return 0.0;
    return static_cast<double>(families) * perFamily;
}

} // namespace Simulation
