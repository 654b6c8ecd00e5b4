#ifndef CORVANTA_TESTS_GENOME_CHROMOSOME_FIXTURE_H
#define CORVANTA_TESTS_GENOME_CHROMOSOME_FIXTURE_H

#include "genome/Chromosome.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <streambuf>
#include <random>
#include <string>
#include <vector>

namespace TestGenome {

// A small pool's worth of loci, indexed by position the way a pool indexes
// them (location to locus index, first indexed wins on a shared location).
struct PoolLoci {
    std::vector<Simulation::Locus> loci;
    Simulation::PositionIndex index;
    double expectedXO = 0.0;

    PoolLoci(std::size_t n, unsigned spacing, double expected, float freq1 = 0.5f, unsigned start = 1000) {
        for (std::size_t i = 0; i < n; ++i) {
            Simulation::Locus l(static_cast<unsigned>(i), 0, freq1, 1.0f - freq1, 0.001f, 0.0f, "",
                                start + static_cast<unsigned>(i) * spacing);
            loci.push_back(l);
        }
        Reindex();
        expectedXO = expected;
    }

    void Reindex() {
        index.Clear();
        for (std::size_t i = 0; i < loci.size(); ++i)
            index.Insert(loci[i].GetLocation(), static_cast<int>(i));
    }

    Simulation::Chromosome Make() { return Simulation::Chromosome(&loci, expectedXO, &index); }

    // A resolved chromosome with random alleles.
    Simulation::Chromosome Random(std::mt19937& rng) {
        Simulation::Chromosome c = Make();
        for (std::size_t i = 0; i < loci.size(); ++i)
            c[i] = (rng() & 1) != 0;
        std::vector<int> codes;   // marks it resolved without touching the bits
        c.InitLoci(codes);
        return c;
    }
};

// A resolved haplotype of the pool with allele 2 where `alleles2` is set.
inline Simulation::Chromosome Haplotype(PoolLoci& pool, const std::vector<bool>& alleles2) {
    Simulation::Chromosome c = pool.Make();
    for (std::size_t i = 0; i < alleles2.size(); ++i)
        c[i] = alleles2[i];
    std::vector<int> none;
    c.InitLoci(none);
    return c;
}

using TestSupport::Capture;

inline std::vector<bool> Bits(const Simulation::Chromosome& c, std::size_t n) {
    std::vector<bool> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = c.Allele(i);
    return out;
}

// Every allele over the chromosome's loci.
inline std::vector<bool> Bits(const Simulation::Chromosome& c) { return Bits(c, c.GetLocusCount()); }

// An input that never ends: a head, then one character over and over, like
// /dev/zero or a file without line breaks. It counts what it hands out and
// gives up (end of input) after `cap` characters, so a reader that does not
// bound its lines fails its test instead of taking the machine's memory.
class EndlessInput : public std::streambuf {
public:
    EndlessInput(const std::string& head, char fill, std::size_t cap = std::size_t(64) << 20)
        : head(head), fill(fill), cap(cap), given(0), inHead(!head.empty()) {
        if (inHead)
            setg(&this->head[0], &this->head[0], &this->head[0] + this->head.size());
        else
            setg(block, block, block);
    }
    // Characters handed out so far (whole buffers, whether read or not).
    std::size_t Given() const { return given; }

protected:
    int_type underflow() override {
        if (inHead) {
            given += head.size();
            inHead = false;
        }
        if (given >= cap)
            return traits_type::eof();
        std::fill(block, block + sizeof block, fill);
        given += sizeof block;
        setg(block, block, block + sizeof block);
        return traits_type::to_int_type(fill);
    }

private:
    std::string head;
    char fill;
    std::size_t cap;
    std::size_t given;
    bool inHead;
    char block[4096];
};

} // namespace TestGenome

#endif
