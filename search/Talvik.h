#ifndef CORVANTA_SEARCH_TALVIK_H
#define CORVANTA_SEARCH_TALVIK_H

// The penetrance-table search: a deme genetic algorithm (GAlib) over
// penetrance tables, its fitness, and its outputs (the score report ".out"
// and the penetrance-table files ".tmod").

#include "search/ExpressionTrees.h"
#include "search/GAFloat.h"
#include "search/Preferences.h"
#include "search/TableStatistics.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace Talvik {

using Genome = GA1DArrayAlleleGenome<float>;

// Gene grid: 0, 0.001, ..., 1.000, 1.001.
constexpr double MIN_GENE_VALUE = 0.0;
constexpr double MAX_GENE_VALUE = 1.001;
constexpr double INCREMENT = 0.001;
// A best score at which evolution stops early.
constexpr double STOPPING_VALUE = 1.0;
// Tolerance of the mean penetrance around its target.
constexpr double TARGET_PEN_DIFF = 0.003;

// The search state: set by run_talvik at the start of every search, read by
// the objective, the statistics and the outputs.
extern std::uint32_t lociCount;
extern genotype_freq_table geno_freqs;
extern double* GENO_FREQUENCY_LIST;
extern tree_list locus_trees;
extern double MARGINS_VAR_THRESHOLD;
extern double TABLE_VAR_THRESHOLD;
extern double HERITABILITY_THRESHOLD;
extern double TARGET_PEN;
extern double ODDS_TARGET;
extern double ODDS_WEIGHT;
extern int MARGIN_WEIGHT;
extern int HERIT_WEIGHT;
extern bool CALCHERIT;
extern bool CALCODDS;
// Tables scored by the objective since the current search started.
extern std::uint64_t evaluations;

// Resets GAlib's generator for a search with the seed `searchSeed` (taken
// as unsigned). GAlib takes a seed of 0 to mean "leave the generator as it
// is", and, while nothing has seeded it yet in this process, "pick a seed
// from the clock", which no run could repeat: a search with seed 0 before
// any other is given SeedZeroStandIn instead. A search with seed 0 after
// another goes on from where that search left the generator, as it always
// has: the search after seed 4294967295 of a TALVIK model, which repeats.
constexpr unsigned SeedZeroStandIn = 2654435769u;
void SeedSearch(int searchSeed);

// Runs one search with the preferences file and writes outBase.out and
// outBase.1.tmod. The table's loci are modelLoci (their labels and allele
// frequencies go into the table file); useModelLoci replaces the
// preferences' own loci with them. GAlib's generator is reset first
// (SeedSearch), so a seed always gives the same table. Returns the fitness of the
// table written, or 0 when the preferences can't be read, no locus is given,
// no table was fit to save or the table file could not be written.
// Standard output's number format is the same afterwards as before.
// `tableText` (if given) receives the text this run wrote to outBase.1.tmod,
// the table file the TALVIK model reads, or is left empty when the run wrote
// none. Every run of one preferences file writes the same names, so the file
// itself may hold another run's table by the time it is read.
float run_talvik(const char* configFile, const char* outBase,
                 std::vector<Simulation::StatusModel::DiseaseLocus>& modelLoci, int searchSeed, bool useModelLoci,
                 std::string* tableText = nullptr);

// ---- fitness

// GAlib's objective: the fitness of the genome's table.
float Objective(GAGenome& g);

// The statistics of the genome's table. Outputs not asked for (and the mean
// penetrance when neither the heritability nor a target penetrance asks for
// it) keep their content.
void calc_score(Genome& genome, double* marginals, double& mean_penetrance, double& heritability,
                double& table_var, double& marg_var, double& odds_ratio, bool calc_odds, bool calc_herit);

// The fitness rule over the statistics and the search state: 1.0 when every
// target is met, less a penalty per missed target; -1.0 for a heritability
// that is not a number when it counts.
double calc_fitness(double table_var, double mean_penetrance, double marg_var, double heritability,
                    double odds_ratio);

// True when a run's best score cannot come from the fitness rule (above 1 or
// not a number): the run is skipped and its table is not saved.
bool RejectsBestScore(float score);

// The verbose columns of a progress line.
void show_score_update(Genome& genome);

// The tool's banner.
void header(std::string name, std::string date);

// ---- outputs

// Appends the 3^n cell labels of n loci (AABB, AABb, ...) in cell order.
void CreateLabels(int n, std::vector<std::string>& labels);

// Appends, for every index combination start[j] <= k_j < end[j] (last
// position fastest), the concatenation of texts[j][k_j].
void header_nested_loops(int* start, int* end, int n, std::vector<std::string>& out,
                         std::vector<std::vector<std::string>>& texts);

// The cell lines of the genome's table and an empty line. Leaves the stream
// left-justified with the decimal point shown.
void AddModelToBest(std::ostream& out, Genome& genome, int n, std::vector<std::string>& labels);

// Writes the penetrance-table file outBase.m.tmod (under a temporary name,
// renamed once complete) and returns its name; an empty name when it could
// not be written. When it was written, `written` (if given) receives the
// exact text of the file.
std::string CreateModelFile(std::string outBase, int n, Genome& genome, std::vector<std::string>& labels, int m,
                            std::vector<Simulation::StatusModel::DiseaseLocus>& loci, std::string* written = nullptr);

// The score summary of the genome (VERBOSE / SUBMODELS).
void summarize_scores(Genome& genome, std::ostream& out, SimPreferences& prefs, sub_tree_table& subTrees);

// The rows of every sub-model of the table (size cells).
void SubModelCheck(double* table, int size, std::ostream& out, SimPreferences& prefs, sub_tree_table& subTrees);

// The companion dataset description outBase.m.datasim; returns its name.
std::string CreateDatasimFile(std::string outBase, Genome& genome, int n, std::vector<std::vector<double>>& freqs,
                              SimPreferences& prefs, int m);

} // namespace Talvik

#endif
