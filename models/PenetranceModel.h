#ifndef CORVANTA_MODELS_PENETRANCEMODEL_H
#define CORVANTA_MODELS_PENETRANCEMODEL_H

#include "genome/DiseaseModel.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Simulation {

class Locus;
class PoolManager;

namespace StatusModel {

// Table-based base of the status models: one value per multi-locus genotype
// (3^n cells for n model loci), the discrete status draw from that table, and
// the cell indexing, genotype labels, HTML tables and penetrance-file writer
// that every model kind shares.
//
// Cell index: for genotype codes g0 .. g(n-1) in model order the index is the
// sum of gi * 3^(n-1-i), so the first model locus is the most significant
// base-3 digit. Locus i carries the letter 'A' + i in cell labels: code 0 is
// "AA", 1 is "Aa", 2 is "aa".
//
// The model counts its discrete draws and, when destroyed after at least one,
// prints the observed prevalence to standard output.
class PenetranceModel : public DiseaseModel {
public:
    // Largest number of model loci. A table of 3^16 cells takes 344 MB (a
    // mean table twice that again) and a table file of 43 million lines;
    // each locus more triples both (3^20 cells would be 28 GB, allocated
    // when the model line is read).
    static constexpr unsigned MaxModelLoci = 16;

    PenetranceModel();
    // Prints "Disease model - Observed Prevalence: <affected/draws>\n" to
    // standard output when at least one discrete draw was made.
    ~PenetranceModel() override;

    // A model owns its table and counters; copies would report twice.
    PenetranceModel(const PenetranceModel&) = delete;
    PenetranceModel& operator=(const PenetranceModel&) = delete;

    // Discrete draw: counts the draw, reads the penetrance p of the codes'
    // cell, draws d from the global generator and returns 1 (outcome 1.0)
    // when p > d, else 0 (outcome 0.0). A vector whose length differs from
    // the number of model loci, a code above 2, or a cell beyond the table is
    // treated as a penetrance of 0: the draw is still made and counted (so
    // the generator sequence does not depend on it) and the result is
    // unaffected with outcome 0.
    int GetStatus(std::vector<unsigned>& genotypes, float& outcome) override;
    // Number of model loci.
    unsigned GetModelSize() override;

    virtual void Load() = 0;
    virtual void Refresh(PoolManager* pools) = 0;
    virtual void GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& loci) = 0;
    // False: a discrete model. Says nothing itself: a sample that cannot be
    // served by the model says why, and only then.
    virtual bool IsContinuous();
    // The note, for the error stream, that goes with a continuous-outcome
    // sample given a discrete model.
    static const char* const discreteModelNote;
    virtual bool Init(std::istream& definition, PoolManager* pools) = 0;
    virtual std::string GetModelConfiguration() = 0;
    // The chance of each status, 0 to 3, that a draw for the cell gives
    // (GetStatus): for a table, the cell's penetrance held to 0..1 for
    // status 1 (not a number counts as 0) and the rest for status 0. False
    // for a cell the table does not have. Draws nothing.
    virtual bool StatusChances(unsigned cell, double chances[4]) const;
    // Stores the value in the cell; an index at or beyond the cell count is
    // ignored.
    virtual void AddPenetrance(unsigned index, double value);
    // The genotype code unchanged.
    virtual int ConvertGenotype(int locus, int genotype);

    // The static definition-line readers of the model kinds hide the name;
    // keep the locus accessor of the interface reachable.
    using DiseaseModel::GetLocus;

    // ---- the model factory and the definition-line readers

    // Kind words of a DEFINE_MODEL line, compared exactly (case-sensitive,
    // whole word) in this order: "PENTABLE", "TALVIK", "OSTREL",
    // "CONTINUOUS".
    static std::string PenTable;
    static std::string Talvik;
    static std::string Ostrel;
    static std::string Continuous;

    // Reads the kind word of a model definition (the line after its
    // DEFINE_MODEL keyword), creates a model of that kind and lets it read
    // the rest of the definition. Returns the model, owned by the caller, or
    // null for a kind word this build cannot make (an empty word included)
    // or a definition the model rejects. Prints nothing itself; exceptions
    // of the model's reader pass through.
    static PenetranceModel* GetModel(std::istream& definition, PoolManager* pools);

    // Index of the locus pair reader that marks the end of the pairs.
    static constexpr unsigned NoLocus = static_cast<unsigned>(-1);

    // Reads one "chromosome locus" pair, both counted from 1, and returns
    // them counted from 0 (frequencies 0, empty label). Both indices are
    // NoLocus when the definition holds no further pair: an empty word, a
    // failed stream, or a chromosome number that ends the stream. A word
    // that is not wholly a whole number from 1 (trailing characters, a sign
    // of minus, a value beyond 32 bits) prints "Invalid Chromosome ID, ..."
    // or "Invalid Locus ID, ..." with the correct forms of the model lines
    // and aborts the process.
    static DiseaseLocus GetLocus(std::istream& definition);

    // Reads one file name, plain or in double quotes (which may hold
    // blanks), and returns it without the quotes. Throws
    // Utility::Exception::General on an unterminated quote.
    static std::string ParseFilename(std::istream& definition);

    // The refusal of a model locus that no pool has: the message naming the
    // chromosome and locus, both counted from 0, and what to check.
    static std::string BadLocusMessage(unsigned chromosome, unsigned locus);

    // True when the word is one of the kind words; `built` tells whether
    // this build can make a model of that kind.
    static bool IsModelKind(const std::string& word, bool& built);
    // The kind words this build can make, separated by ", ".
    static std::string BuiltKinds();
    // Gives a kind word the creator of its models: GetModel makes models of
    // that kind from then on. False for a word that is not a kind word. The
    // kinds of this library come with their creators; TALVIK, whose model
    // lives in search/, is plugged in by the program at start-up
    // (GAModel::AddKind).
    static bool PlugInKind(const std::string& word, PenetranceModel* (*create)());

    // Discards the table and makes a new one of 3^n cells, every cell 0.0.
    // More than MaxModelLoci loci throws Utility::Exception::General.
    void SetModelSize(unsigned long n);

    // Cell index of the codes, with the number of model loci in the
    // exponents. Codes at positions beyond the model loci contribute nothing.
    // The result is only a number; callers that read the table check it
    // against the cell count (see FindCell).
    unsigned BuildGenotypeIndex(std::vector<unsigned>& codes);
    // As above for count codes; a count below 1 gives 0.
    unsigned BuildGenotypeIndex(int* codes, int count);
    // code * 3^(n-1-position) for n model loci; 0 for a position at or
    // beyond the number of model loci.
    unsigned GetMultiplier(unsigned code, unsigned position);

    // True, with the cell index, when the vector holds one code of 0..2 per
    // model locus and the cell lies in the table.
    bool FindCell(const std::vector<unsigned>& codes, unsigned& index) const;

    // Two-letter label of one locus ("AA", "Aa", "aa" for locus 0). A code
    // above 2 or a locus beyond 'Z' gives an empty label.
    std::string BuildGenotypeLabel(unsigned code, unsigned locus);
    // Labels of loci 0 .. count-1 joined without separator (a null array
    // gives an empty label).
    std::string BuildGenotypeLabel(unsigned* codes, unsigned count);
    // Replaces the contents of labels with the labels of all 3^count cells in
    // cell-index order (AABB, AABb, AAbb, AaBB, ... for two loci). A count of
    // 0 gives one empty label, the single cell of a model without loci.
    void BuildGenotypeLabels(std::vector<std::string>& labels, unsigned count);

    // Cell index named by a cell label such as "AaBb" (or "aAbB"): from the
    // first 'A' or 'a' in the label, two characters per locus for count loci;
    // a character other than the locus's capital letter counts as allele 2.
    // Returns -1, reading nothing beyond the end of the text, when the label
    // is null, holds no 'A' or 'a', holds fewer than 2 * count characters
    // from that position, or count exceeds the number of model loci. The
    // file readers report a refusal with the line they were reading.
    long long GetGenotypeIdx(const char* label, unsigned count);

    // HTML table of the given loci (letter, label, both frequencies). Labels
    // are HTML-escaped.
    void ReportDiseaseLoci(std::ostream& os, std::vector<Locus*>& loci);
    // HTML table of the cells: label and penetrance, in cell-index order.
    void ReportPenetranceTable(std::ostream& os);

    // Writes the model as a penetrance-table file: written under a temporary
    // name beside the file and renamed into place once complete. On failure
    // prints "FileIOError: " and the file name to standard output and throws
    // Utility::Exception::FileNotWritable; the old file is left as it was.
    void WritePenetranceFile(const char* filename, std::vector<Locus*>& loci, float threshold);

    // Number of table cells and the value of one cell (0.0 beyond the table).
    unsigned GetCellCount() const { return cellCount; }
    double GetPenetrance(unsigned index) const;

    // The text with &, <, >, " and ' replaced by their HTML references.
    static std::string EscapeHtml(const std::string& text);

protected:
    // Takes both allele frequencies of every model locus from the pools
    // (a locus the pools cannot give keeps its own); nothing without pools.
    void RefreshLocusFrequencies(PoolManager* pools);
    // The same for one model locus; false when the pools cannot give it.
    static bool RefreshLocusFrequency(DiseaseLocus& locus, PoolManager& pools);

    unsigned cellCount;
    std::vector<double> penetrances;
    unsigned affectedCount;
    unsigned drawCount;
};

} // namespace StatusModel
} // namespace Simulation

#endif
