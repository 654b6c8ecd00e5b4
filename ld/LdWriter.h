#ifndef CORVANTA_LD_LDWRITER_H
#define CORVANTA_LD_LDWRITER_H

#include "genome/Locus.h"

#include <string>
#include <vector>

namespace Simulation {

class BlockListNode;

namespace Visualization {

// A sink for the LD values of a range of loci, streamed row by row: a row's
// header, then each pair of the row.
class LdWriter {
public:
    LdWriter() : currentHeaderLocus(nullptr) {}
    virtual ~LdWriter() {}
    LdWriter(const LdWriter&) = delete;
    LdWriter& operator=(const LdWriter&) = delete;

    // A row begins; locus is null for a row without pairs.
    virtual void WriteHeader(unsigned index, Locus* locus) = 0;
    // One pair of the current row.
    virtual void Write(Locus& partner, float& dPrime, float& lod, float& rSquared) = 0;
    // Starts the output for loci first .. last under the name prefix;
    // returns the main file's name (empty when it cannot be written).
    virtual std::string Open(const char* name, std::vector<Locus>& loci, unsigned first, unsigned last) = 0;
    virtual void Close() = 0;
    // Marks a haplotype block; style is the outline's line-width factor.
    virtual void AddBlock(BlockListNode* block, unsigned style) = 0;
    // Writers without a caption keep nothing.
    virtual void SetLabel(const char* text);

protected:
    Locus* currentHeaderLocus;
};

} // namespace Visualization
} // namespace Simulation

#endif
