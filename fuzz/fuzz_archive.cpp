// Pool archives, in both forms: the file reader (the input written to the
// scratch folder) and the stream reader. The pool has as many loci as the
// archive header claims (when that is at most 512), so that the readers get
// past the locus-count check. The file reader takes only the archives of its
// pool's index, 0; the stream reader takes any index.
//
// An archive the file reader takes must be taken by the stream reader with
// the same chromosomes, and writing the pool back must give the archive again
// (with the spare bits of each record's last word clear).

#include "foundation/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "genome/ChromPool.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using Simulation::ChromPool;
using Simulation::Chromosome;
using Simulation::Locus;

namespace {

const std::uint32_t kMostLoci = 512;

std::uint32_t Word(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void MakeLoci(ChromPool& pool, std::uint32_t count) {
    static std::map<std::uint32_t, std::string> texts;
    std::string& text = texts[count];
    if (text.empty())
        text = FuzzSupport::LocusFileText(count);
    std::istringstream in(text);
    std::map<std::string, Locus> labels;
    pool.LoadLoci(in, labels, true);
}

bool SamePools(const ChromPool& a, const ChromPool& b, std::uint32_t lociCount) {
    if (a.GetPoolSize() != b.GetPoolSize())
        return false;
    for (std::size_t c = 0; c < a.GetPoolSize(); ++c) {
        const Chromosome& x = a.GetPool()[c];
        const Chromosome& y = b.GetPool()[c];
        if (x.GetBitCount() != lociCount || y.GetBitCount() != lociCount)
            return false;
        for (std::uint32_t l = 0; l < lociCount; ++l)
            if (x.Allele(l) != y.Allele(l))
                return false;
    }
    return true;
}

// The archive as the writer gives it back: the spare bits of every record
// cleared.
std::string Canonical(const std::uint8_t* data, std::size_t size, std::uint32_t count, std::uint32_t lociCount) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t words = Chromosome::BinaryWordCount(lociCount);
    const std::uint32_t last = lociCount / 32;   // the record word that holds bit lociCount
    for (std::uint32_t c = 0; c < count; ++c) {
        const std::size_t at = 16 + (static_cast<std::size_t>(c) * words + last) * 4;
        std::uint32_t w = Word(reinterpret_cast<const std::uint8_t*>(&bytes[at]));
        const std::uint32_t keep = lociCount % 32 == 0 ? 0u : (~0u >> (32 - lociCount % 32));
        w &= keep;
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<char>((w >> (8 * b)) & 0xFF);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::ResetRandom();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::ResetRandom();
    const std::uint32_t claimed = size >= 16 ? Word(data + 12) : 0;
    const std::uint32_t claimedCount = size >= 16 ? Word(data + 8) : 0;
    const std::uint32_t lociCount = claimed <= kMostLoci ? claimed : claimed % (kMostLoci + 1);
    const std::string file = FuzzSupport::WriteScratch("archive.phased", data, size);

    bool fileRead = false;
    ChromPool fromFile(0, "fuzz.loc");
    fromFile.SetLabel("file");
    // The file reader also keeps the alleles of the model loci (one beyond
    // the loci among them).
    std::vector<unsigned> modelLoci = {0, lociCount / 2, lociCount};
    try {
        MakeLoci(fromFile, lociCount);
        fromFile.SetModelLoci(&modelLoci);
        fromFile.ReadBinaryPhased(file.c_str(), true);
        fileRead = true;
    } catch (const Utility::Exception::Base&) {
        // A refused archive.
    }

    // Only archives whose count fits the bytes that follow go to the stream
    // reader: it reserves room for the header's count before it reads, so a
    // larger count asks for any amount of memory. Drop this once the reader
    // checks the count against the stream first.
    const unsigned long long record = 4ull * Chromosome::BinaryWordCount(claimed);
    const bool streamable = size >= 16 && static_cast<unsigned long long>(claimedCount) * record <= size - 16;
    if (!streamable && size >= 16)
        return 0;

    bool streamRead = false;
    ChromPool fromStream(1, "fuzz.loc");
    fromStream.SetLabel("stream");
    try {
        MakeLoci(fromStream, lociCount);
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        fromStream.ReadBinaryPhased(in);
        streamRead = true;
    } catch (const Utility::Exception::Base&) {
        // A refused archive.
    }

    // An empty archive is not compared: the file reader takes it with any
    // locus count.
    if (!fileRead || claimedCount == 0)
        return 0;
    if (!streamRead)
        FuzzSupport::Finding("the stream reader refuses an archive the file reader takes");
    if (!SamePools(fromFile, fromStream, lociCount))
        FuzzSupport::Finding("the two readers give different chromosomes");
    if (fromFile.GetGeneration() != Word(data + 4) || fromFile.GetChromIndex() != Word(data))
        FuzzSupport::Finding("the file reader lost the header's generation or index");
    for (const Chromosome& c : fromFile.GetPool())
        for (std::size_t j = 0; j < modelLoci.size(); ++j) {
            const auto kept = c.GetModelAlleles().find(static_cast<unsigned>(j));
            const bool expected = modelLoci[j] < lociCount && c.Allele(modelLoci[j]);
            if (kept == c.GetModelAlleles().end() || kept->second != expected)
                FuzzSupport::Finding("a model allele differs from the chromosome's allele");
        }

    std::ostringstream out;
    fromFile.WriteBinaryPhased(out);
    if (out.str() != Canonical(data, size, claimedCount, lociCount))
        FuzzSupport::Finding("the archive written back differs from the archive read");
    return 0;
}
