/*
 * Writes the LD pair table and the MAF file through SafeFile. Open creates both files and writes
 * their header lines. Each Write then appends one row, pairing the partner with the locus given to
 * the latest WriteHeader. Close commits both files, and the destructor calls Close, so a report
 * that was never closed is still committed.
 */
#include "ld/LdTextReport.h"

#include "foundation/Exception.h"
#include "ld/LdFileNames.h"

#include <cstdio>
#include <iostream>

namespace Simulation {
namespace Visualization {

namespace {

// Four decimals in fixed notation, as the pair table writes its values.
std::string Fixed4(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
    return text;
}

} // namespace

LdTextReport::LdTextReport() : good(true) {}

LdTextReport::~LdTextReport() { Close(); }

void LdTextReport::WriteHeader(unsigned, Locus* locus) { currentHeaderLocus = locus; }

void LdTextReport::Write(Locus& partner, float& dPrime, float& lod, float& rSquared) {
    // Nothing is written after a failed Open or before the first WriteHeader.
    if (!ldFile || !currentHeaderLocus)
        return;
    ldFile->Stream() << currentHeaderLocus->GetLabel() << "\t" << partner.GetLabel() << "\t" << Fixed4(dPrime) << "\t"
                     << Fixed4(lod) << "\t" << Fixed4(rSquared) << "\n";
}

std::string LdTextReport::Open(const char* name, std::vector<Locus>&, unsigned, unsigned) {
    const std::string prefix = name ? name : "";
    const std::string ldName = LdTextReportName(prefix);
    const std::string mafName = LdFrequencyReportName(prefix);
    ldFile.reset(new Utility::SafeFile(ldName));
    mafFile.reset(new Utility::SafeFile(mafName));
    // The ".ld" file is checked first, so only one failed name is reported.
    const std::string* failed = !ldFile->IsOpen() ? &ldName : (!mafFile->IsOpen() ? &mafName : nullptr);
    if (failed) {
        std::cout << "FileIOError: " + *failed + "\n" << std::flush;
        // Releasing both files makes later Write and Close calls do nothing.
        ldFile.reset();
        mafFile.reset();
        good = false;
        return std::string();
    }
    mafFile->Stream() << "SNP\tMAF\t0.0\t0.5\n";
    ldFile->Stream() << "L1\tL2\tD'\tLOD\tr2\n";
    return ldName;
}

void LdTextReport::Commit(std::unique_ptr<Utility::SafeFile>& file) {
    if (!file)
        return;
    try {
        file->Commit();   // reports a failure by name itself
    } catch (const Utility::Exception::Base&) {
        good = false;
    }
    // After the reset, a second Close, such as the one in the destructor, finds no file and
    // returns at once.
    file.reset();
}

void LdTextReport::Close() {
    Commit(ldFile);
    Commit(mafFile);
}

void LdTextReport::AddBlock(BlockListNode*, unsigned) {}

} // namespace Visualization
} // namespace Simulation
