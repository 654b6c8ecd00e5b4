#ifndef CORVANTA_TESTS_GENOME_POOL_FIXTURE_H
#define CORVANTA_TESTS_GENOME_POOL_FIXTURE_H

// A chromosome pool of random chromosomes over loci read from a locus stream.

#include "chromosome_fixture.h"
#include "genome/ChromPool.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace TestGenome {

// A pool of index `index` over `count` loci ("<label>_<i>", 100 apart) from a
// locus stream, with `chromosomes` random chromosomes.
inline std::unique_ptr<Simulation::ChromPool> RandomPool(unsigned index, const std::string& label, unsigned count,
                                                         unsigned chromosomes, std::uint32_t seed = 1) {
    std::unique_ptr<Simulation::ChromPool> pool(new Simulation::ChromPool(index, "pool.loc"));
    pool->SetLabel(label);
    std::ostringstream lines;
    lines << "t\nc\nh\n";
    for (unsigned i = 0; i < count; ++i)
        lines << label << "_" << i << " 0.5 0.5 0.001 " << (i + 1) * 100 << " d\n";
    std::istringstream in(lines.str());
    std::map<std::string, Simulation::Locus> labels;
    Capture([&] { pool->LoadLoci(in, labels, true); });
    std::mt19937 rng(seed);
    for (unsigned k = 0; k < chromosomes; ++k) {
        Simulation::Chromosome c = pool->NewChromosome();
        for (unsigned l = 0; l < count; ++l)
            c[l] = (rng() & 1) != 0;
        std::vector<int> none;
        c.InitLoci(none);
        pool->GetPool().push_back(c);
    }
    return pool;
}

} // namespace TestGenome

#endif
