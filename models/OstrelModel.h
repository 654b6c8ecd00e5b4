#ifndef CORVANTA_MODELS_OSTRELMODEL_H
#define CORVANTA_MODELS_OSTRELMODEL_H

#include "models/Ostrel.h"
#include "models/PenetranceModel.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Simulation {

class Individual;

namespace StatusModel {

// The logistic status model (kind OSTREL). Each model locus has a risk
// allele (the pool's more or less frequent allele), a main-effect beta and a
// heterozygote code; an optional interaction file adds betas for sets of
// loci; the baseline is fitted by the logistic engine so that the mean
// penetrance over a large sample drawn from the pools equals the prevalence.
// Once loaded it is an ordinary table model.
//
// Definition, after DEFINE_MODEL OSTREL:
//   <mode> <interactions> <prevalence> <largest-interaction> <locus lines>
// with mode INDEX (locus line: chromosome locus MAJ|MIN beta code, counted
// from 1) or LABEL (label MAJ|MIN beta code), and interactions a file name or
// NO_INTERACTIONS. The interaction file holds pairs of words: a term such as
// 2x3 (1-based positions of the loci in the definition, joined by x) and its
// beta.
class OstrelModel : public PenetranceModel {
public:
    // How the risk allele of a locus was chosen: by the definition's allele
    // word (MAJ, the more frequent allele; MIN, the less frequent one), or
    // given outright to ConfigureLocus.
    enum class RiskChoice { Given, Major, Minor };

    // What the definition says of one locus.
    struct ModelDetails {
        float beta = 0.0f;
        float heteroCode = 0.0f;
        float freq = 0.0f;   // of the risk allele
        std::string key;     // "chromosome:locus", both counted from 1
        unsigned index = 0;  // 1-based position in the definition
        bool firstAllele = false;   // the risk allele is the pool's allele 1
        RiskChoice choice = RiskChoice::Given;

        ModelDetails() = default;
        ModelDetails(float beta, float heteroCode, float freq, const std::string& key, unsigned index,
                     bool firstAllele)
            : beta(beta), heteroCode(heteroCode), freq(freq), key(key), index(index), firstAllele(firstAllele) {}
        // Copying a record writes "Ostrel Model Details: " and its values on
        // standard output.
        ModelDetails(const ModelDetails& other);
        ModelDetails& operator=(const ModelDetails& other);
        void Announce() const;
    };

    // The text of the interactions word that names no file.
    static const char* const NoInteractions;
    // Longest line, and most lines, of an interaction file: a longer or
    // larger file is refused before it fills the memory.
    static constexpr std::size_t MaxInteractionLineLength = 65536;
    static constexpr unsigned MaxInteractionLines = 1u << 20;

    OstrelModel();
    ~OstrelModel() override;

    // Reads the definition after the kind word. False for a mode other than
    // INDEX and LABEL, for a LABEL locus whose allele word is neither MAJ nor
    // MIN, and for an INDEX definition whose loci end before the first one.
    // Ends the process on a prevalence not above 0, a largest interaction
    // size below 1, a number that does not read, and a locus that no pool
    // has or that is named twice.
    bool Init(std::istream& definition, PoolManager* pools) override;
    // Records a locus: 0-based indices, the locus line's numbers, the risk
    // allele's frequency and whether it is the pool's allele 1. Always true.
    bool ConfigureLocus(unsigned chromosome, unsigned locus, float beta, float freq, float heteroCode,
                        bool firstAllele);
    // Whether allele 1 is the risk allele that MAJ or MIN names, from the
    // locus's two frequencies: MAJ the larger, MIN the smaller; allele 1 when
    // they are equal.
    static bool RiskIsFirstAllele(RiskChoice choice, float freq1, float freq2);
    // Takes both allele frequencies of every model locus from the pools. Until
    // the table is loaded, a locus named MAJ or MIN then has its risk allele
    // and risk frequency chosen again from them, so that the table is built
    // for the frequencies of the chromosomes it is drawn from.
    void Refresh(PoolManager* pools) override;
    // Builds the engine, draws the seed sample from the pools, fits the
    // baseline and fills the table. A second call prints a refusal.
    void Load() override;
    // Gives the engine the main effects and the interaction file's terms.
    void SetupInteractions();
    // Draws the seed sample (count engine genotype identifiers into ids),
    // fits the baseline and fills the table.
    void GenerateSeedData(int count, int* ids);
    // The seed sample alone: for each individual one pair per pool, drawn as
    // ChromPool::DrawIndividual draws it, reduced to the engine identifier of
    // its genotype at the model loci. The alleles are read straight from the
    // pools' chromosomes.
    void DrawSeedSample(int count, int* ids);
    // The same sample drawn through whole individuals
    // (ChromPool::DrawIndividual and Individual::GetGenotype): the same draws
    // and identifiers, far slower.
    void DrawSeedSampleLiteral(int count, int* ids);
    // Fits the baseline to the sample and fills the table from the engine.
    void FitTable(int count, int* ids);

    // Pool genotype code to risk-allele count and back.
    int ConvertGenotype(int locus, int genotype) override;
    // Engine genotype identifier to table cell index.
    int ConvertOstrelGenotype(int g);
    // Engine identifier of pool genotype codes in model order.
    unsigned BuildConvertedGenotypeIndex(std::vector<unsigned>& codes);
    void DrawIndividual(Individual& individual);
    void ReserveIndividual(Individual& individual);

    void GenerateReport(std::ostream& os, unsigned width) override;
    std::string Details() override;
    void GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& loci) override;
    std::string GetModelConfiguration() override;

    bool IsLoaded() const { return loaded; }
    float GetPrevalence() const { return prevalence; }
    int GetMaxInteraction() const { return maxInteraction; }
    const std::string& GetInteractionFile() const { return interactionFile; }
    const std::map<std::string, ModelDetails>& GetDetails() const { return details; }
    const std::vector<std::string>& GetLociKeys() const { return lociKeys; }
    Ostrel::Penetrance& GetEngine() { return engine; }

private:
    // The record of the j-th locus of the definition.
    const ModelDetails* Record(int j) const;
    // Ends the process: the interaction file holds a pair that does not read.
    [[noreturn]] void RefuseInteraction(const std::string& term, const std::string& why) const;
    // Gives the engine one term of the interaction file and its beta.
    void AddInteraction(const std::string& term, const std::string& betaWord);

    bool loaded;
    Ostrel::Penetrance engine;
    float prevalence;
    std::map<std::string, ModelDetails> details;
    std::vector<std::string> lociKeys;
    int maxInteraction;
    std::string interactionFile;
    unsigned poolCount;
    PoolManager* poolManager;
};

} // namespace StatusModel
} // namespace Simulation

#endif
