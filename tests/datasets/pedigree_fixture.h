#ifndef CORVANTA_TESTS_DATASETS_PEDIGREE_FIXTURE_H
#define CORVANTA_TESTS_DATASETS_PEDIGREE_FIXTURE_H

#include "dataset_fixture.h"

#include "datasets/PedigreeSample.h"
#include "models/ContinuousModel.h"

#include <sstream>
#include <string>
#include <vector>

namespace TestDatasets {

using Simulation::PedigreeContinuousSample;
using Simulation::PedigreeMixedSample;
using Simulation::PedigreeSample;

// A pedigree sample whose families a test puts together by hand.
template <typename Kind>
class FamilyBook : public Kind {
public:
    FamilyBook(float ge = 0.0f, float pe = 0.0f, float md = 0.0f, const char* label = "fam")
        : Kind(ge, pe, md, label) {}
    // Appends a family (father, mother, children) as an accepted one.
    void AddFamily(PoolManager& pools, Individual* father, Individual* mother, std::vector<Individual*> children) {
        this->AcceptFamily(pools, father, mother, children);
    }
};

// A continuous model over one locus of the pools: every genotype's outcome
// is normal with mean 0 and standard deviation 1, as is the population's;
// the classes split at `lower` and `upper`, and the optional minimum and
// maximum thresholds make class 3.
inline std::unique_ptr<Simulation::StatusModel::ContinuousModel>
NormalModel(PoolManager* pools, float lower, float upper, const std::vector<std::string>& extra = {}) {
    std::unique_ptr<Simulation::StatusModel::ContinuousModel> model(new Simulation::StatusModel::ContinuousModel());
    std::istringstream definition("INDEX means.txt 1 1 4");
    TestSupport::Capture([&] { EXPECT_TRUE(model->Init(definition, pools)); });
    unsigned line = 0;
    for (const std::string& text : extra)
        model->ParseLine(text.c_str(), line++);
    for (const char* text : {"GRAND_MEAN 0 1", "AA 0 1", "Aa 0 1", "aa 0 1"})
        model->ParseLine(text, line++);
    model->lower = lower;
    model->upper = upper;
    return model;
}

// Every child's paternal allele is one of its father's and its maternal
// allele one of its mother's, at every locus of every pool; returns the
// number of loci checked (0 when a child has no parents linked).
inline unsigned CheckMendelian(const Individual& child, const std::string& where) {
    const Individual* father = child.GetFather();
    const Individual* mother = child.GetMother();
    if (!father || !mother)
        return 0;
    unsigned checked = 0;
    for (unsigned p = 0; p < child.GetChromosomeCount(); ++p) {
        const Simulation::Chromosome& paternal = child.GetHaplotypeA(p);
        const Simulation::Chromosome& maternal = child.GetHaplotypeB(p);
        const std::size_t loci = maternal.GetLocusCount();
        EXPECT_EQ(paternal.GetLocusCount(), loci) << where;
        EXPECT_EQ(father->GetHaplotypeA(p).GetLocusCount(), loci) << where;
        for (std::size_t l = 0; l < loci; ++l) {
            const bool a = paternal.Allele(l);
            const bool b = maternal.Allele(l);
            EXPECT_TRUE(father->GetHaplotypeA(p).Allele(l) == a || father->GetHaplotypeB(p).Allele(l) == a)
                << where << " pool " << p << " locus " << l << ": paternal allele not the father's";
            EXPECT_TRUE(mother->GetHaplotypeA(p).Allele(l) == b || mother->GetHaplotypeB(p).Allele(l) == b)
                << where << " pool " << p << " locus " << l << ": maternal allele not the mother's";
            ++checked;
        }
    }
    return checked;
}

} // namespace TestDatasets

#endif
