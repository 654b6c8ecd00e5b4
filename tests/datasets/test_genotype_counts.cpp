// Genotype-count tables and the case and control genotype frequencies that
// the drawing gives.

#include "dataset_fixture.h"

#include <cmath>
#include <numeric>

using namespace TestDatasets;
using Simulation::Sample;
using Simulation::StatusModel::DiseaseLocus;

TEST(GenotypeIndex, IndicesMultipliersAndLabels) {
    std::vector<unsigned> codes{2, 0, 1};
    EXPECT_EQ(Sample::BuildGenotypeIndex(codes), 19u);
    std::vector<unsigned> none;
    EXPECT_EQ(Sample::BuildGenotypeIndex(none), 0u);
    EXPECT_EQ(Sample::GetMultiplier(2, 0, 3), 18u);
    EXPECT_EQ(Sample::GetMultiplier(1, 2, 3), 1u);

    std::vector<std::string> labels{"stale"};
    Sample::BuildGenotypeLabels(labels, 2);
    EXPECT_EQ(labels, (std::vector<std::string>{"AABB", "AABb", "AAbb", "AaBB", "AaBb", "Aabb", "aaBB", "aaBb",
                                                "aabb"}));
    unsigned three[3] = {0, 1, 2};
    EXPECT_EQ(Sample::BuildGenotypeLabel(three, 3), "AABbcc");
    // Every label sits at its own index.
    Sample::BuildGenotypeLabels(labels, 4);
    ASSERT_EQ(labels.size(), 81u);
    for (unsigned i = 0; i < 81; ++i) {
        std::vector<unsigned> digits{i / 27, i / 9 % 3, i / 3 % 3, i % 3};
        EXPECT_EQ(labels[Sample::BuildGenotypeIndex(digits)], Sample::BuildGenotypeLabel(digits.data(), 4));
    }
}

namespace {

class Counts : public DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        LocusFilePools({6});
    }
    // An individual with the given genotype codes at loci 0, 1, ... of pool
    // 1, the rest 0.
    Individual* WithCodes(unsigned id, std::vector<int> codes, int status) {
        std::vector<unsigned> first, second;
        for (unsigned l = 0; l < codes.size(); ++l) {
            if (codes[l] >= 1)
                first.push_back(l);
            if (codes[l] == 2)
                second.push_back(l);
        }
        Individual* individual = new Individual(id, id, 1);
        individual->SetChromosomalData(0, Haplotype(0, first), Haplotype(0, second));
        individual->SetStatus(status);
        return individual;
    }
    static std::vector<DiseaseLocus> Loci(unsigned n) {
        std::vector<DiseaseLocus> loci;
        for (unsigned i = 0; i < n; ++i)
            loci.push_back(DiseaseLocus("", 0, i, 0.5f));
        return loci;
    }
};

} // namespace

// Tallies add up over the datasets of a sample, by status, and the report
// frees them: the next tally starts from zero.
TEST_F(Counts, TablesSumOverDatasetsAndStartAgainAfterTheReport) {
    std::unique_ptr<BasicSample> sample = CaseControl(2, 2);
    for (int dataset = 0; dataset < 3; ++dataset) {
        sample->Add(WithCodes(0, {0}, 1));
        sample->Add(WithCodes(1, {2}, 1));
        sample->Add(WithCodes(2, {1}, 0));
        sample->Add(WithCodes(3, {1}, 0));
        sample->AppendGenotypeCountsToReport(Loci(1));
        sample->Purge();
    }
    EXPECT_EQ(sample->GetFirstRowCounts(), (std::vector<unsigned>{3, 0, 3}));
    EXPECT_EQ(sample->GetSecondRowCounts(), (std::vector<unsigned>{0, 6, 0}));
    std::ostringstream report;
    report << std::left;   // the table sets its own adjustment
    sample->ReportGenotypeCounts(Loci(1), report);
    EXPECT_EQ(report.str(), "     Status |      AA      Aa      aa\n"
                            "   Affected |       3       0       3\n"
                            " Unaffected |       0       6       0\n");
    EXPECT_TRUE(sample->GetFirstRowCounts().empty());

    sample->Add(WithCodes(0, {1, 2}, 1));
    sample->AppendGenotypeCountsToReport(Loci(2));
    std::vector<unsigned> expected(9, 0);
    expected[5] = 1;   // Aabb
    EXPECT_EQ(sample->GetFirstRowCounts(), expected);
}

// A sample never tallied (no dataset drawn) reports rows of zeros; from
// five loci on the columns widen to the labels.
TEST_F(Counts, UntalliedReportsAndWideLabels) {
    std::unique_ptr<BasicSample> sample = CaseControl(1, 1);
    std::ostringstream empty;
    sample->ReportGenotypeCounts(Loci(1), empty);
    EXPECT_EQ(empty.str(), "     Status |      AA      Aa      aa\n"
                           "   Affected |       0       0       0\n"
                           " Unaffected |       0       0       0\n");

    sample->Add(WithCodes(0, {2, 2, 2, 2, 2}, 0));
    sample->AppendGenotypeCountsToReport(Loci(5));
    std::ostringstream wide;
    sample->ReportGenotypeCounts(Loci(5), wide);
    const std::string text = wide.str();
    EXPECT_EQ(text.substr(0, 13 + 12), "     Status |  AABBCCDDEE");
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.size(), 13 + 243 * 12 + 1u);
    EXPECT_EQ(last.substr(last.size() - 13), std::string(11, ' ') + "1\n");
}

namespace {

// Chi-square of observed counts against expected shares.
double ChiSquare(const std::vector<unsigned>& observed, const std::vector<double>& shares) {
    const double total = std::accumulate(observed.begin(), observed.end(), 0.0);
    const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
    double chi = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double expected = total * shares[i] / sum;
        chi += (observed[i] - expected) * (observed[i] - expected) / expected;
    }
    return chi;
}

class StatusFrequencies : public DatasetTest {};

} // namespace

// Over a large draw, the model-locus genotypes of cases and of controls
// follow what the penetrance table and the pool's allele frequency predict:
// P(g | affected) is proportional to P(g) f(g) and P(g | unaffected) to
// P(g) (1 - f(g)), with P(g) from the random pairing of the pool's
// chromosomes. Drawing and resolving from the archives work from the
// reduced pools after the first dataset, so two datasets are drawn.
TEST_F(StatusFrequencies, CaseAndControlGenotypesMatchThePenetranceTable) {
    GeneratedPools({8, 5}, 30000, 0.25f, 0.45f);
    const unsigned locus = 4;
    const std::vector<Simulation::Chromosome>& chromosomes = pools->GetChromosome(0)->GetPool();
    double carriers = 0;
    for (const Simulation::Chromosome& c : chromosomes)
        carriers += c.Allele(locus);
    const double p = carriers / chromosomes.size();
    ASSERT_GT(p, 0.1);
    ASSERT_LT(p, 0.6);

    const std::vector<double> penetrance{0.02, 0.1, 0.4};
    TableModel model({{0, locus}}, penetrance);
    Capture([&] { ASSERT_TRUE(pools->PrepForSampling(Prefix().c_str(), 0, &model)); });
    std::unique_ptr<BasicSample> sample = CaseControl(1500, 1500);
    for (int dataset = 0; dataset < 2; ++dataset) {
        sample->BuildSample(*pools, &model);
        sample->AppendGenotypeCountsToReport(model.Loci());
        std::vector<int> drawn;
        for (const Individual* individual : sample->GetIndividuals())
            drawn.push_back(individual->GetGenotype(0, locus));
        Capture([&] { ASSERT_TRUE(pools->ResolveGenotypes(Prefix().c_str(), 0, sample.get(), &model)); });
        // Resolved genotypes at the model locus are the ones drawn with.
        unsigned cases = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const Individual* individual = sample->GetIndividuals()[i];
            cases += individual->IsAffected();
            ASSERT_EQ(individual->GetGenotype(0, locus), drawn[i]);
            ASSERT_EQ(individual->GetSnpCount(), 13u);
        }
        EXPECT_EQ(cases, 1500u);
        sample->Purge();
    }
    const std::vector<double> hwe{(1 - p) * (1 - p), 2 * p * (1 - p), p * p};
    std::vector<double> affected(3), unaffected(3);
    for (int g = 0; g < 3; ++g) {
        affected[g] = hwe[g] * penetrance[g];
        unaffected[g] = hwe[g] * (1 - penetrance[g]);
    }
    // 2 degrees of freedom: 13.8 is the 0.999 quantile.
    EXPECT_LT(ChiSquare(sample->GetFirstRowCounts(), affected), 13.8);
    EXPECT_LT(ChiSquare(sample->GetSecondRowCounts(), unaffected), 13.8);
    // The two tables differ plainly: cases carry more copies of allele 2.
    EXPECT_GT(ChiSquare(sample->GetFirstRowCounts(), unaffected), 100.0);
}
