// The search driver over GAlib and the fitness of a penetrance table.

#include "search/Talvik.h"

#include "search/SubModels.h"

#include "foundation/Exception.h"
#include "foundation/SafeFile.h"

#include <ga/GADemeGA.h>
#include <ga/GAScaling.h>
#include <ga/GASelector.h>
#include <ga/garandom.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>

namespace Talvik {

// Set by run_talvik before the trees and the frequency list are built. It sizes every marginals
// array as 3 * lociCount.
std::uint32_t lociCount = 0;
genotype_freq_table geno_freqs;
// Points into genotypeFrequencyStore while a search runs, and is null once ReleaseSearchState has
// run.
double* GENO_FREQUENCY_LIST = nullptr;
tree_list locus_trees;
double MARGINS_VAR_THRESHOLD = 0.0;
double TABLE_VAR_THRESHOLD = 0.0;
double HERITABILITY_THRESHOLD = 0.0;
double TARGET_PEN = 0.0;
double ODDS_TARGET = 0.0;
double ODDS_WEIGHT = 0.0;
// These weights are integers, so the preference values are converted when they are assigned.
int MARGIN_WEIGHT = 0;
int HERIT_WEIGHT = 0;
bool CALCHERIT = false;
bool CALCODDS = false;
// Incremented by Objective and reset to 0 in run_talvik before the genome is made.
std::uint64_t evaluations = 0;

namespace {

// The storage behind GENO_FREQUENCY_LIST during a search.
std::vector<double> genotypeFrequencyStore;

// Keeps a stream's number format and puts it back when it goes.
class FormatGuard {
public:
    // Captures the flags, precision and fill at construction. The destructor restores them, so
    // each early return from run_talvik also leaves std::cout's format as it was.
    explicit FormatGuard(std::ostream& os) : os(os), flags(os.flags()), precision(os.precision()), fill(os.fill()) {}
    ~FormatGuard() {
        os.flags(flags);
        os.precision(precision);
        os.fill(fill);
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

private:
    std::ostream& os;
    std::ios::fmtflags flags;
    std::streamsize precision;
    char fill;
};

// Computes 3^n through floating-point pow, so n = 2 gives 9.
unsigned CellCount(unsigned n) { return static_cast<unsigned>(std::pow(3.0, static_cast<double>(n))); }

// Releases the search state that belongs to one search only.
void ReleaseSearchState() {
    // Each tree is cleared through clear_tree before the list itself is emptied.
    for (node_tree& t : locus_trees)
        clear_tree(t);
    locus_trees.clear();
    genotypeFrequencyStore.clear();
    // Frees the capacity as well, and the pointer is nulled so nothing keeps addressing the freed
    // storage.
    genotypeFrequencyStore.shrink_to_fit();
    GENO_FREQUENCY_LIST = nullptr;
}

// Cleans up the search state and the sub-model trees however a search ends.
struct SearchStateCleanup {
    sub_tree_table& subTrees;
    // Runs on every exit from run_talvik after the cleanup object exists, including exceptions.
    // The sub-model trees are released before the search state.
    ~SearchStateCleanup() {
        release_sub_trees(subTrees);
        ReleaseSearchState();
    }
};

// The highest-scoring genome over every deme (the first of equals).
const Genome& BestOfDemes(const GADemeGA& ga) {
    const GAGenome* best = nullptr;
    for (int i = 0; i < ga.nPopulations(); ++i) {
        const GAGenome& candidate = ga.population(static_cast<unsigned>(i)).best();
        // The strict comparison keeps the first deme's genome among equal scores.
        if (!best || candidate.score() > best->score())
            best = &candidate;
    }
    return dynamic_cast<const Genome&>(*best);
}

// GAlib makes a deme GA with gaDefNPop demes (ten). Growing it afterwards
// through nPopulations() loses the array of replacement counts its
// constructor allocated (four bytes a deme), which the leak checker reports;
// shrinking it does not. A search with more demes therefore has them made by
// the constructor, and then takes the steps the growth would have taken, so
// that a seed gives the same search either way: the main population, which
// holds the best of each deme, is sized to the number of demes, and one
// random number is drawn for each added deme (growth copies a randomly
// chosen one; before the first initialisation they are all alike).
std::unique_ptr<GADemeGA> MakeDemeGA(const Genome& genome, unsigned demes) {
    const int made = gaDefNPop;
    // With the default number of demes or fewer, plain construction is used, and nPopulations
    // later shrinks the count if needed.
    if (made < 1 || demes <= static_cast<unsigned>(made))
        return std::unique_ptr<GADemeGA>(new GADemeGA(genome));
    // Puts gaDefNPop back when this function returns or throws, so the default is changed only for
    // the constructor call below.
    struct Restore {
        int value;
        ~Restore() { gaDefNPop = value; }
    } restore{made};
    gaDefNPop = static_cast<int>(demes);
    std::unique_ptr<GADemeGA> ga(new GADemeGA(genome));
    // The qualified call bypasses GADemeGA's own populationSize and applies only the base class's
    // setting.
    ga->GAGeneticAlgorithm::populationSize(demes);
    for (unsigned d = static_cast<unsigned>(made); d < demes; ++d)
        GARandomInt(0, made - 1);
    return ga;
}

} // namespace

void calc_score(Genome& genome, double* marginals, double& mean_penetrance, double& heritability,
                double& table_var, double& marg_var, double& odds_ratio, bool calc_odds, bool calc_herit) {
    const int size = genome.length();
    std::vector<double> table(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        table[static_cast<size_t>(i)] = genome.gene(static_cast<unsigned>(i));

    if (calc_odds)
        odds_ratio = calculate_odds_ratio(table.data(), GENO_FREQUENCY_LIST, size);
    CalculateMarginals(table.data(), marginals, geno_freqs, locus_trees);
    const int n = static_cast<int>(lociCount);
    marg_var = CalculateVariance(marginals, 3 * n);
    table_var = CalculateVariance(table.data(), size);
    // The heritability path also writes mean_penetrance. Otherwise the mean is computed only when
    // a target penetrance is set, and is left as it was when neither applies.
    if (calc_herit && !locus_trees.empty())
        heritability = CalculateHeritability(locus_trees[0], marginals, n, 3, geno_freqs, table.data(), &mean_penetrance);
    else if (TARGET_PEN > 0)
        mean_penetrance = calculate_marginal_mean(geno_freqs, marginals, n, 3);
}

double calc_fitness(double table_var, double mean_penetrance, double marg_var, double heritability,
                    double odds_ratio) {
    if (CALCHERIT && std::isnan(heritability))
        return -1.0;
    double f = 1.0;
    // Example: a threshold of 0.05 and a variance of 0.03 give f = 0.98.
    if (TABLE_VAR_THRESHOLD > 0 && TABLE_VAR_THRESHOLD > table_var)
        f = 1.0 - (TABLE_VAR_THRESHOLD - table_var);
    // Within 0.003 of the target there is no penalty. Beyond it the whole distance is subtracted,
    // so a target of 0.1 and a mean of 0.11 take off 0.01.
    if (TARGET_PEN > 0 && std::fabs(mean_penetrance - TARGET_PEN) > TARGET_PEN_DIFF)
        f -= std::fabs(mean_penetrance - TARGET_PEN);
    // The excess marginal variance is scaled by the integer weight.
    if (marg_var > MARGINS_VAR_THRESHOLD)
        f -= (marg_var - MARGINS_VAR_THRESHOLD) * MARGIN_WEIGHT;
    if (CALCHERIT && std::fabs(heritability - HERITABILITY_THRESHOLD) > 0.002)
        f -= std::fabs(heritability - HERITABILITY_THRESHOLD) * HERIT_WEIGHT;
    if (CALCODDS && std::fabs(odds_ratio - ODDS_TARGET) > 0.05)
        f -= std::fabs(odds_ratio - ODDS_TARGET) * ODDS_WEIGHT;
    return f;
}

// The NaN test is needed because a comparison with NaN is false.
bool RejectsBestScore(float score) { return score > 1.0f || std::isnan(score); }

float Objective(GAGenome& g) {
    Genome& genome = dynamic_cast<Genome&>(g);
    ++evaluations;
    // Fresh, zeroed statistics on each call, so statistics that are not computed reach
    // calc_fitness as 0.
    std::vector<double> marginals(3 * static_cast<size_t>(lociCount));
    double mean = 0.0, herit = 0.0, tableVar = 0.0, margVar = 0.0, odds = 0.0;
    // The search's own flags decide which statistics are computed.
    calc_score(genome, marginals.data(), mean, herit, tableVar, margVar, odds, CALCODDS, CALCHERIT);
    return static_cast<float>(calc_fitness(tableVar, mean, margVar, herit, odds));
}

void show_score_update(Genome& genome) {
    std::vector<double> marginals(3 * static_cast<size_t>(lociCount));
    double mean = 0.0, herit = 0.0, tableVar = 0.0, margVar = 0.0, odds = 0.0;
    // Both statistics are forced on for display, whatever the search's flags are.
    calc_score(genome, marginals.data(), mean, herit, tableVar, margVar, odds, true, true);
    std::cout << std::right << std::fixed << std::showpoint << std::setprecision(6) << std::setw(14) << margVar
              << std::setw(14) << tableVar << std::setw(14) << herit << std::setw(12) << mean;
    // The odds ratio is printed in scientific notation, and fixed notation is set back for the
    // fitness column printed after it.
    std::cout << std::scientific << std::setw(12) << odds << std::fixed;
}

void header(std::string name, std::string date) {
    const std::string rule(51, '-');
    const std::string indent(7, ' ');
    std::cout << "\n"
              << rule << "\n"
              << indent << "Name:    " << name << "\n"
              << indent << "Date:    " << date << "\n"
              << indent << "Usage:   " << name << " <config file> [output name]\n\n"
              << indent << "Example: " << name << " sample.talvik 2locus\n"
              << rule << "\n\n";
}

void SeedSearch(int searchSeed) {
    // A negative seed maps to a large unsigned value, so -1 becomes 4294967295.
    const unsigned seed = static_cast<unsigned>(searchSeed);
    // GARandomSeed leaves the generator alone when given the seed it already
    // has; a reset makes every search with a seed start from the same state.
    GAResetRNG(seed == 0 && GAGetRandomSeed() == 0 ? SeedZeroStandIn : seed);
}

float run_talvik(const char* configFile, const char* outBase,
                 std::vector<Simulation::StatusModel::DiseaseLocus>& modelLoci, int searchSeed, bool useModelLoci,
                 std::string* tableText) {
    FormatGuard coutFormat(std::cout);
    // Cleared first, so every early return leaves it empty.
    if (tableText)
        tableText->clear();
    const std::string reportName = std::string(outBase) + ".out";
    SimPreferences prefs;
    std::cout << "Attempting to read model configuration file: " << configFile << "\n";
    try {
        prefs.read_config(configFile);
    } catch (const PrefExcept& e) {
        std::cout << std::flush;
        std::cerr << e << "\n\n" << std::flush;
        // A preferences error goes to standard error and the search returns 0.
        return 0.0f;
    }

    // A table needs at least one locus: without one there is no cell label
    // and no statistic to score.
    if (modelLoci.empty()) {
        std::cout << "The penetrance-table search in " << configFile << " has no disease loci: nothing to search.\n"
                  << std::flush;
        return 0.0f;
    }
    // When the preferences keep their own loci, their count must equal modelLoci's, whose labels
    // and frequencies go into the table file.
    if (!useModelLoci && prefs.GetLociCount() != static_cast<int>(modelLoci.size())) {
        std::cout << "The penetrance-table search in " << configFile << " names " << prefs.GetLociCount()
                  << " disease loci, but the model has " << modelLoci.size() << ".\n"
                  << std::flush;
        return 0.0f;
    }

    // The tables the GA will hold, checked before any is made.
    try {
        // The table size 3^loci is checked as a 64-bit count before any genome exists, so five
        // loci give 243 cells.
        prefs.check_table_cells(static_cast<std::uint64_t>(std::pow(3.0, static_cast<double>(modelLoci.size()))));
    } catch (const PrefExcept& e) {
        std::cout << std::flush;
        std::cerr << e << "\n\n" << std::flush;
        return 0.0f;
    }

    lociCount = static_cast<std::uint32_t>(modelLoci.size());
    // An interval of zero or less becomes 1, which prints every generation and keeps the modulo at
    // the progress check from dividing by zero.
    const int updateInterval = prefs.get_update_interval() > 0 ? prefs.get_update_interval() : 1;

    // Seeding comes before MakeDemeGA and every other GAlib draw, so all of them follow the seed.
    SeedSearch(searchSeed);

    GAAlleleSet<float> alleles(static_cast<float>(MIN_GENE_VALUE), static_cast<float>(MAX_GENE_VALUE),
                               static_cast<float>(INCREMENT));
    const unsigned length = CellCount(lociCount);

    if (useModelLoci) {
        // Replaces the preferences' loci so that GetDiseaseLocus below reads modelLoci.
        prefs.ResetModel();
        for (const Simulation::StatusModel::DiseaseLocus& locus : modelLoci)
            prefs.AddDiseaseLocus(locus);
    }

    sub_tree_table subTrees;
    SearchStateCleanup cleanup{subTrees};
    // Clears whatever an earlier search left. From here on, every exit goes through the cleanup's
    // destructor.
    ReleaseSearchState();

    geno_freqs.clear();
    std::cout << "\n\nGenotype Frequencies: \n"
              << "\t" << std::right << std::setw(5) << "loc"
              << " " << std::setw(22) << "Allele Freq.      " << std::setw(25) << "Genotype Freq.\n";
    std::cout << std::fixed << std::showpoint << std::setprecision(6);
    for (std::uint32_t i = 0; i < lociCount; ++i) {
        const Simulation::StatusModel::DiseaseLocus* locus = prefs.GetDiseaseLocus(static_cast<int>(i));
        const float f1 = locus->freq1;
        const float f2 = locus->freq2;
        const float aa = f1 * f1;
        const float ab = 2.0f * f1 * f2;
        const float bb = f2 * f2;
        // These are the genotype frequencies from the two allele frequencies, computed in float
        // and then widened. For example, 0.3 and 0.7 give 0.09, 0.42 and 0.49.
        geno_freqs.push_back({static_cast<double>(aa), static_cast<double>(ab), static_cast<double>(bb)});
        std::cout << "\t" << std::setw(5) << i << " " << std::setw(10) << f1 << " " << std::setw(10) << f2 << " : "
                  << std::setw(10) << geno_freqs.back()[0] << " " << std::setw(10) << geno_freqs.back()[1] << " "
                  << std::setw(10) << geno_freqs.back()[2] << "\n";
    }

    // Sized to 3^n before set_genotype_freqs writes every entry.
    genotypeFrequencyStore.assign(length, 0.0);
    GENO_FREQUENCY_LIST = genotypeFrequencyStore.data();
    set_genotype_freqs(static_cast<int>(lociCount), 3, geno_freqs, GENO_FREQUENCY_LIST);

    MARGINS_VAR_THRESHOLD = prefs.marg_var;
    TABLE_VAR_THRESHOLD = prefs.use_table_var ? prefs.table_var : 0.0;
    HERITABILITY_THRESHOLD = prefs.herit;
    TARGET_PEN = prefs.target_penetrance;
    ODDS_TARGET = prefs.odds_ratio;
    ODDS_WEIGHT = prefs.odds_weight;
    MARGIN_WEIGHT = prefs.marg_weight;
    HERIT_WEIGHT = prefs.herit_weight;
    // Each search's own targets decide which terms count.
    CALCHERIT = prefs.herit > 0;
    CALCODDS = prefs.odds_ratio > 0;
    evaluations = 0;

    Genome genome(length, alleles, Objective);
    std::unique_ptr<GADemeGA> demeGA = MakeDemeGA(genome, prefs.demes);
    GADemeGA& ga = *demeGA;
    // The GA maximises, so the best genome is the one with the highest fitness.
    ga.minimaxi(1);
    ga.scaling(GANoScaling());
    ga.selector(GAUniformSelector());
    // Applied after MakeDemeGA, so this either keeps the deme count or shrinks it.
    ga.nPopulations(prefs.demes);
    ga.populationSize(prefs.pop_size);
    ga.set("number_of_generations", static_cast<int>(prefs.gen));
    ga.set("mutation_probability", static_cast<double>(static_cast<float>(prefs.mutate)));
    ga.set("crossover_probability", static_cast<double>(static_cast<float>(prefs.cross)));
    ga.set("select_scores", static_cast<int>(GAStatistics::AllScores));

    construct_trees(locus_trees, lociCount);
    // The sub-model trees are built from the locus trees, so those trees must exist first.
    createTrees(subTrees, static_cast<int>(lociCount), locus_trees);

    std::vector<std::string> labels;
    CreateLabels(static_cast<int>(lociCount), labels);

    std::unique_ptr<Utility::SafeFile> report(new Utility::SafeFile(reportName));
    // A report that fails to open only prints a warning: the search still runs and still writes
    // the table files.
    if (!report->IsOpen())
        std::cout << "The score report " << reportName << " could not be created.\n";

    float result = 0.0f;
    const int models = prefs.get_num_models();
    for (int m = 1; m <= models; ++m) {
        std::cout << std::flush;
        std::printf("Model: %5d of %5d ...Starting evolution...\n\n", m, models);
        std::fflush(stdout);
        if (prefs.verbose)
            std::cout << std::right << std::setw(10) << "Count" << std::setw(14) << "MarginalVar" << std::setw(14)
                      << "TableVar" << std::setw(14) << "Heritability" << std::setw(12) << "MarginAvg"
                      << std::setw(12) << "Odds Ratio" << std::setw(10) << "Fitness"
                      << "\n"
                      << std::string(93, '-') << "\n";
        else
            std::cout << std::right << std::setw(10) << "Count" << std::setw(10) << "Fitness"
                      << "\n"
                      << std::string(21, '-') << "\n";

        // A seed of 0 leaves the generator where SeedSearch and earlier models left it, so each
        // model continues one sequence.
        ga.initialize(0);
        // The best table is taken from the demes themselves: GAlib's own
        // statistics also see the deme GA's migration population, whose
        // members are copies of the template genome that never evolve.
        std::unique_ptr<Genome> runBest;
        for (unsigned g = 0; !ga.done(); ++g) {
            ga.step();
            Genome current(BestOfDemes(ga));
            const float score = current.evaluate();
            // The strict comparison keeps the earliest generation's genome among equal scores.
            if (!runBest || score > runBest->score())
                runBest.reset(new Genome(current));
            // Generation 0 is always printed.
            if (g % static_cast<unsigned>(updateInterval) == 0) {
                std::cout << std::right << std::setw(10) << ("[" + std::to_string(g) + "]");
                if (prefs.verbose)
                    show_score_update(current);
                std::cout << std::fixed << std::showpoint << std::setprecision(6) << std::setw(10) << score << "\n";
            }
            // A score of 1.0 means every target is met, so the model stops early.
            if (score >= STOPPING_VALUE)
                break;
        }

        Genome best(runBest ? *runBest : BestOfDemes(ga));
        const float bestScore = best.evaluate();
        // A skipped model leaves result at whatever an earlier model set.
        if (RejectsBestScore(bestScore)) {
            std::cout << "[" << std::setw(5) << m << "/" << std::setw(5) << models << "] Best-of-run score["
                      << bestScore << "] above threshold [1].\n";
            continue;
        }

        std::cout << "\nModel: " << std::setw(5) << m << " of " << std::setw(5) << models
                  << " ...Model with best fit being saved...\n\n";
        if (report->IsOpen()) {
            std::ostream& out = report->Stream();
            out << std::string(35, '-') << "\nModel #" << m << "\n" << std::string(35, '-') << "\n";
            AddModelToBest(out, best, static_cast<int>(lociCount), labels);
            if (prefs.verbose || prefs.sub_models)
                summarize_scores(best, out, prefs, subTrees);
        }
        // The first model's table is the one the TALVIK model takes.
        const std::string tableFile = CreateModelFile(outBase, static_cast<int>(lociCount), best, labels, m, modelLoci,
                                                      m == 1 ? tableText : nullptr);
        if (tableFile.empty()) {
            std::cout << "The penetrance table of model " << m << " could not be written to " << outBase << "."
                      << m << ".tmod: the search failed.\n";
            // A failed write sets result to 0, so the run returns 0 unless a later model succeeds.
            result = 0.0f;
            continue;
        }
        // result ends as the score of the last model whose table file was written.
        result = bestScore;
    }

    if (report->IsOpen()) {
        try {
            // A failed commit only prints a message, and the run still returns its result.
            report->Commit();
        } catch (const Utility::Exception::Base&) {
            std::cout << "The score report " << reportName << " could not be written.\n";
        }
    }
    report.reset();

    std::cout << "\nOutput files: " << outBase << ".out " << outBase << ".datasim " << outBase << ".tmod\n\n"
              << std::flush;
    return result;
}

} // namespace Talvik
