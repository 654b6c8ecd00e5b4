// Seed files: generation zero of a pool read from seed data. The first byte
// of the input chooses the number of loci (1 to 8) of a fixed locus file; the
// rest is the seed file, written to the scratch folder for the reader.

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
    if (size < 1)
        return 0;
    FuzzSupport::ResetRandom();
    const unsigned lociCount = 1 + data[0] % 8;
    const std::string seedFile = FuzzSupport::WriteScratch("seed.ped", data + 1, size - 1);

    ChromPool pool(0, seedFile.c_str(), "fuzz.loc", "PED", 6);
    pool.SetLabel("fuzz");
    std::map<std::string, Locus> labels;
    std::istringstream loci(FuzzSupport::LocusFileText(lociCount));
    try {
        pool.LoadLoci(loci, labels, true);
        pool.BuildPool(0);
        for (const Simulation::Chromosome& c : pool.GetPool())
            if (c.GetBitCount() != lociCount)
                FuzzSupport::Finding("a seeded chromosome has the wrong number of loci");
        if (pool.GetPoolSize() >= 2) {
            unsigned long events = 0;
            pool.GetPool()[0].CrossImmediate(pool.GetPool()[1], events);
        }
    } catch (const Utility::Exception::Base&) {
        // Refused seed data.
    }
    return 0;
}
