#ifndef CORVANTA_GENOME_DISEASEMODEL_H
#define CORVANTA_GENOME_DISEASEMODEL_H

#include "foundation/Exception.h"

#include <boost/dynamic_bitset.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace Simulation {
namespace StatusModel {

// One locus of a disease model: its pool, its index in that pool's loci, its
// allele frequencies and the label it was named by (empty when named by
// index).
struct DiseaseLocus {
    unsigned chromosome = 0;
    unsigned locus = 0;
    float freq1 = 0.0f;
    float freq2 = 0.0f;
    std::string label;

    DiseaseLocus() = default;
    DiseaseLocus(const char* label, unsigned chromosome, unsigned locus, float freq1)
        : chromosome(chromosome), locus(locus), freq1(freq1), freq2(1.0f - freq1), label(label ? label : "") {}
};

// What the rest of the system sees of a status model: the model loci, in the
// model's locus order, and the draw of a status from an individual's
// genotype codes at those loci. The pools and individuals know a model only
// through this interface; the kinds of models/ implement it.
class DiseaseModel {
public:
    virtual ~DiseaseModel() {}
    virtual float GetProbability() { return probability; }
    virtual unsigned GetModelID(unsigned n) { return n; }
    // The status for the genotype codes (copies of allele 2), one per model
    // locus in model order; writes the outcome.
    virtual int GetStatus(std::vector<unsigned>& genotypes, float& outcome) = 0;
    virtual unsigned GetModelSize() = 0;
    virtual void GenerateReport(std::ostream& os, unsigned width) = 0;
    virtual std::string Details() = 0;

    void AddDiseaseLoci(const char* label, unsigned chromosome, unsigned locus, float freq1) {
        loci.push_back(DiseaseLocus(label, chromosome, locus, freq1));
    }
    // The locus indices of the model loci on one pool, in model order.
    bool GetDiseaseLoci(int chromosome, std::vector<unsigned>& out) const {
        out.clear();
        for (const DiseaseLocus& l : loci)
            if (static_cast<long long>(l.chromosome) == chromosome)
                out.push_back(l.locus);
        return !out.empty();
    }
    boost::dynamic_bitset<> AssociatedChromosomes(unsigned width) const {
        boost::dynamic_bitset<> chromosomes(width);
        for (const DiseaseLocus& l : loci)
            if (l.chromosome < width)
                chromosomes.set(l.chromosome);
        return chromosomes;
    }
    // The model locus at position n of the model's order; a position the
    // model does not have throws Utility::Exception::General.
    DiseaseLocus GetLocus(unsigned n) const {
        if (n >= loci.size())
            throw Utility::Exception::General("The disease model has no locus " + std::to_string(n) + ": it has " +
                                              std::to_string(loci.size()) + " loci.");
        return loci[n];
    }

protected:
    unsigned id = 0;
    float probability = 0.0f;
    std::vector<DiseaseLocus> loci;
};

} // namespace StatusModel
} // namespace Simulation

#endif
