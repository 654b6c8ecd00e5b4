// Locus files: the input is read as a pool's locus file. Loci that were read
// are then used as a pool would: generation zero of a few chromosomes, a
// crossing of two of them, the allele frequencies and the locus file written
// back and read again.

#include "foundation/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "genome/ChromPool.h"

#include <map>
#include <sstream>
#include <string>

using Simulation::ChromPool;
using Simulation::Locus;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::ResetRandom();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::ResetRandom();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ChromPool pool(0, "fuzz.loc");
    pool.SetLabel("fuzz");
    std::map<std::string, Locus> labels;
    try {
        const unsigned count = pool.LoadLoci(in, labels, true);
        if (count != pool.GetLoci().size() || count != pool.GetLocusCount())
            FuzzSupport::Finding("the locus count differs from the loci read");
        if (count == 0)
            return 0;

        pool.BuildPool(4);
        unsigned long events = 0;
        Simulation::Chromosome child = pool.GetPool()[0].CrossImmediate(pool.GetPool()[1], events);
        if (child.GetBitCount() != count)
            FuzzSupport::Finding("a child of the pool has the wrong number of loci");
        pool.GetPool().push_back(child);
        pool.CalculateAlleleFrequencies(0);

        std::ostringstream out;
        pool.SaveLoci(out, 0.0f);
        std::istringstream back(out.str());
        ChromPool again(1, "fuzz-again.loc");
        again.SetLabel("again");
        std::map<std::string, Locus> againLabels;
        again.LoadLoci(back, againLabels, true);
    } catch (const Utility::Exception::Base&) {
        // A refused locus file.
    }
    return 0;
}
