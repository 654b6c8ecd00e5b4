#ifndef CORVANTA_MODELS_PENFILEMODEL_H
#define CORVANTA_MODELS_PENFILEMODEL_H

#include "models/PenetranceModel.h"

#include "foundation/LineParser.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Simulation {
namespace StatusModel {

// A status model whose penetrance table is read from a penetrance-table file
// and whose allele frequencies are checked against the pools before use.
//
// The file is read line by line, without a comment character. A line whose
// first byte lies outside 'A' .. 'z' is ignored (so '#' lines are comments).
// Otherwise its first word decides:
//   DISEASELOCI ...          skipped, not counted
//   PENTABLE ...             counted, nothing else
//   FREQ_THRESHOLD <float>   the largest allowed distance between a file
//                            frequency and the pool's (0 ends the process)
//   FREQ <letter> <number>   the frequency of one allele: 'A' + i is
//                            allele 1 of model locus i, 'a' + i allele 2
//   <cell label> <number>    the penetrance of one cell, e.g. "AaBB 0.05"
// A file for n loci gives 2n FREQ letters, names every one of the 3^n cells
// (a cell named again takes the later value) and needs at least 3^n + 1
// accepted lines. The table is the disease model, so a damaged one is
// refused, naming the file and line: a FREQ line or cell value that does
// not read as a number, a penetrance below 0 or above 1, a cell label that
// names no cell of this table (no A or a, another number of loci, a letter
// of no locus), a cell not named. A table whose cells are labelled for
// another number of loci than its model line names is refused as soon as
// the line is read, before the table is made.
class PenFileModel : public PenetranceModel, public Utility::AsciiParser {
public:
    // The address named by the broken-table message for reporting a problem.
    static std::string supportAddress;

    // No loci, an empty table and file name, a threshold of 0.0001 and no
    // file frequencies.
    PenFileModel();
    ~PenFileModel() override;

    // Reads "<mode> <file> <loci>" of a definition, mode INDEX (pairs of
    // chromosome and locus numbers, counted from 1) or LABEL (SNP labels).
    // False for any other mode. An INDEX pair the pools cannot give ends the
    // process; an unknown label is reported and skipped. A table file whose
    // first cell label is one of another number of loci ends the process
    // (RefuseTableOfOtherLoci) before the table is sized.
    bool Init(std::istream& definition, PoolManager* pools) override;
    // Takes both allele frequencies of every model locus from the pools.
    void Refresh(PoolManager* pools) override;
    // Load(filename).
    void Load() override;
    // Reads, checks and prints the table file. Ends the process on a file
    // with too few lines, a broken table or a zero threshold; throws
    // Utility::Exception::General on missing or extra FREQ letters and on a
    // frequency that disagrees with the pool's. A table that cannot give both
    // statuses ends the process too (CheckBothStatuses), unless the caller
    // has taken that check over (DeferStatusCheck).
    virtual void Load(const char* file);
    // Load, with the table read from `text`, the file's content as it was
    // written under the name `file`: the model, its printout and any refusal
    // name that file, whatever it holds now.
    void LoadText(const char* file, const std::string& text);
    // Leaves the check that the table can give both statuses to a later
    // CheckBothStatuses call: the dataset mode first checks each sample's
    // quotas against the table, which names the sample, the class and its
    // chance.
    void DeferStatusCheck() { statusCheckDeferred = true; }
    // Ends the process with the broken-table message when every cell's
    // penetrance is below 1e-8 or above 0.99999999: no cell can give an
    // affected individual, or none an unaffected one.
    void CheckBothStatuses() const;
    // The line sink of the table file; true for an accepted line.
    bool ParseLine(const char* line, unsigned lineNo) override;

    // Compares the file's frequency for the letter (0 when the file gave
    // none) with the pool's; throws Utility::Exception::General with the
    // inconsistency report when they are farther apart than the threshold.
    void VerifyAlleleFreq(char letter, float observed);

    void GenerateReport(std::ostream& os, unsigned width) override;
    void GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& loci) override;
    std::string Details() override;
    // The definition line of this model (LABEL mode, quoted file name, the
    // labels the loci were added with); also printed after "Model: ".
    std::string GetModelConfiguration() override;

    void SetFilename(const char* name) { filename = name ? name : ""; }
    const std::string& GetFilename() const { return filename; }
    unsigned GetLocusCount() const { return locusCount; }
    float GetFreqThreshold() const { return freqThreshold; }
    const std::map<char, float>& GetAlleleFreqs() const { return alleleFreqs; }

protected:
    // Reads the loci of a definition in the given mode (INDEX or LABEL) and
    // appends them; false for any other mode. An INDEX pair the pools cannot
    // give ends the process with BadLocusMessage, a label no pool knows
    // with its own message.
    bool ReadLoci(const std::string& mode, std::istream& definition, PoolManager* pools);
    // Reads "<mode> <file> <loci>" into the file name, the loci and
    // locusCount; false for a mode other than INDEX and LABEL.
    bool ReadDefinition(std::istream& definition, PoolManager* pools);
    // Ends the process when the table file of the definition (`table` names
    // its kind, e.g. "penetrance table") is labelled for another number of
    // loci than the definition names: its first cell label is read from the
    // head of the file, nothing else. Says nothing when the file cannot be
    // read yet or its head tells no number (Load then reads it line by
    // line), for a model of no loci (refused by Load) and one of more than
    // MaxModelLoci (refused by SetModelSize).
    void RefuseTableOfOtherLoci(std::istream& definition, const char* table);
    // The lines every table file shares: the first-byte rule, DISEASELOCI,
    // PENTABLE, FREQ_THRESHOLD and FREQ. Returns 1 for an accepted line, 0
    // for one not accepted, and -1 for any other line, with its first word
    // in `word` and `in` standing after it.
    int ParseSharedLine(const char* line, unsigned lineNo, std::istringstream& in, std::string& word);
    // The cell index of a cell label (the first word of the table line
    // `line`). False, after saying why, for a model without loci. A label
    // that names no cell of this table (no A or a, another number of loci,
    // a letter of no locus) ends the process naming the file and line.
    bool ParseCellLabel(const std::string& word, const char* line, unsigned lineNo, unsigned& index);
    // Records that the file gave the cell a value.
    void MarkCellNamed(unsigned index);
    // Ends the process: "<problem>, line N of <file>: <line>", what is
    // needed, "Unable to load the model."
    [[noreturn]] void RefuseLine(unsigned lineNo, const std::string& problem, const std::string& line,
                                 const std::string& what) const;
    // The form of this table's cell labels, for a refusal.
    std::string CellLabelForm();
    // The letters of the model's cell labels, locus by locus, and the label
    // of the cell of all heterozygotes: "A or a, then B or b (for instance
    // AaBb)". Built for locusCount loci without listing the cells.
    std::string CellLabelLetters();
    // Reads the table file and checks it: the accepted-line count, that
    // every cell was named (the refusal continues "The " + cellsMissing and
    // the missing labels), the FREQ letters (the refusal names `tables`),
    // then prints the loci, the heading and each locus's checked frequency.
    // With `text`, the lines are read from it instead of from the file,
    // which is only named.
    void ReadTableFile(const char* file, const char* tables, const char* heading, const char* cellsMissing,
                       const std::string* text = nullptr);
    // Load from the file, or from `text` standing for it.
    void LoadTable(const char* file, const std::string* text);
    // "Problems were encountered attempting to load the model file: ..."
    std::string LoadProblemMessage() const;
    // Which FREQ lines the file lacks, or has for no allele of the model.
    std::string FreqLinesProblem() const;

    unsigned locusCount;
    std::string filename;
    float freqThreshold;
    std::map<char, float> alleleFreqs;
    // The cells the table file being read has named so far.
    std::vector<bool> namedCells;
    // Load leaves CheckBothStatuses to its caller.
    bool statusCheckDeferred = false;
};

} // namespace StatusModel
} // namespace Simulation

#endif
