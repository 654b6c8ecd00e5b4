#ifndef CORVANTA_LD_LDTEXTREPORT_H
#define CORVANTA_LD_LDTEXTREPORT_H

#include "foundation/SafeFile.h"
#include "ld/LdWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace Simulation {
namespace Visualization {

// The LD text report: the pair table "<name>.ld" (L1, L2, D', LOD, r2,
// tab-separated, values with 4 decimals) and the MAF file "<name>.maf".
// Both are written under temporary names and put in place by Close (or by
// destruction, for a report that was not closed).
class LdTextReport : public LdWriter {
public:
    LdTextReport();
    ~LdTextReport() override;

    void WriteHeader(unsigned index, Locus* locus) override;
    void Write(Locus& partner, float& dPrime, float& lod, float& rSquared) override;
    // Returns the ".ld" name, or an empty name (after "FileIOError: " and the
    // name on standard output) when either file cannot be created.
    std::string Open(const char* name, std::vector<Locus>& loci, unsigned first, unsigned last) override;
    // Puts both files in place. A file that cannot be completed is reported
    // by name and removed; Good() then tells false.
    void Close() override;
    void AddBlock(BlockListNode* block, unsigned style) override;

    // True while nothing has failed.
    bool Good() const { return good; }

private:
    void Commit(std::unique_ptr<Utility::SafeFile>& file);

    std::unique_ptr<Utility::SafeFile> ldFile;
    std::unique_ptr<Utility::SafeFile> mafFile;
    bool good;
};

} // namespace Visualization
} // namespace Simulation

#endif
