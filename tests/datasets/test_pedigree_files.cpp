// Pedigree dataset files: the ".ped" records, the family shuffle, the map
// and data description, the binary dataset with its meta file, the texts
// and the continuous count table.

#include "pedigree_fixture.h"

#include "foundation/Exception.h"

#include <cstdint>
#include <fstream>
#include <sys/stat.h>

using namespace TestDatasets;

namespace {

std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
           static_cast<unsigned char>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class PedigreeFiles : public DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        header = Individual::StandardPedigreeHeader;
        // Allele-2 frequencies: chr1 0.3, 0.02, 0.3; chr2 0.3, 0.02.
        LocusFilePools({3, 2}, {0.3f, 0.02f, 0.3f});
    }
    void TearDown() override {
        Individual::StandardPedigreeHeader = header;
        DatasetTest::TearDown();
    }
    // An individual of both pools with one genotype code at every locus.
    Individual* Person(unsigned id, unsigned family, int code) {
        Individual* person = Uniform(id, code);
        Individual* renumbered = new Individual(id, family, 2);
        for (unsigned p = 0; p < 2; ++p)
            renumbered->SetChromosomalData(p, person->GetHaplotypeB(p), person->GetHaplotypeA(p));
        delete person;
        return renumbered;
    }
    // Family `id`: a father of genotype 0, a mother of genotype 2 and
    // `children` children (genotype 1 everywhere), with the given statuses
    // (father, mother, children...).
    template <typename Kind>
    void AddFamily(FamilyBook<Kind>& book, unsigned id, unsigned children, std::vector<int> statuses) {
        Individual* father = Person(1, id, 0);
        Individual* mother = Person(2, id, 2);
        std::vector<Individual*> kids;
        for (unsigned k = 0; k < children; ++k)
            kids.push_back(father->Cross(mother, k + 3));
        std::vector<Individual*> all{father, mother};
        all.insert(all.end(), kids.begin(), kids.end());
        for (std::size_t i = 0; i < all.size() && i < statuses.size(); ++i)
            all[i]->SetStatus(statuses[i]);
        book.AddFamily(*pools, father, mother, kids);
    }
    bool header = false;
};

} // namespace

// The record: family, individual, father, mother, (three "0" with the
// standard header), sex from the id, ("0" with the standard header),
// affection 1/2/0 for status 0/1/2 and 0 for any other status, (the outcome
// for PED_CONT), then a blank per chromosome and an allele pair per written
// locus ("0 0" when missing). Loci under the frequency threshold are left
// out with a notice; the counts follow the written loci.
TEST_F(PedigreeFiles, GoldenRecordsWithAndWithoutTheStandardHeader) {
    FamilyBook<PedigreeSample> book;
    book.AddFamilyType(1, 0, 1, 0);
    AddFamily(book, 7, 3, {0, 1, 2, 3, -1});
    book.GetIndividuals()[2]->ClearLocus(1, 1);
    const std::vector<std::string> plain = {
        "7 1 0 0 1 1  1 1 1 1 1 1  1 1 1 1 \n", "7 2 0 0 2 2  2 2 2 2 2 2  2 2 2 2 \n",
        "7 3 1 2 0 0  1 2 1 2 1 2  1 2 0 0 \n", "7 4 1 2 0 0  1 2 1 2 1 2  1 2 1 2 \n",
        "7 5 1 2 0 0  1 2 1 2 1 2  1 2 1 2 \n"};
    std::vector<unsigned> counts(4 * book.GetSnpCount());
    std::ostringstream text;
    EXPECT_EQ(book.WriteDataset(text, counts.data()), 5u);
    std::string all;
    for (const std::string& line : plain)
        all += line;
    EXPECT_EQ(text.str(), all);
    // Locus 0 of chr2: two 0 genotypes... one per individual: father 0,
    // mother 2, children 1.
    EXPECT_EQ(counts[12], 0u);
    EXPECT_EQ(counts[13], 1u);
    EXPECT_EQ(counts[14], 3u);
    EXPECT_EQ(counts[15], 1u);
    EXPECT_EQ(counts[16], 1u);   // the missing one
    EXPECT_EQ(counts[18], 2u);

    Individual::StandardPedigreeHeader = true;
    std::ostringstream standard;
    book.WriteDataset(standard, nullptr);
    EXPECT_EQ(standard.str(), "7 1 0 0 0 0 0 1 0 1  1 1 1 1 1 1  1 1 1 1 \n"
                              "7 2 0 0 0 0 0 2 0 2  2 2 2 2 2 2  2 2 2 2 \n"
                              "7 3 1 2 0 0 0 0 0 0  1 2 1 2 1 2  1 2 0 0 \n"
                              "7 4 1 2 0 0 0 0 0 0  1 2 1 2 1 2  1 2 1 2 \n"
                              "7 5 1 2 0 0 0 0 0 0  1 2 1 2 1 2  1 2 1 2 \n");
    Individual::StandardPedigreeHeader = false;

    // The continuous kind writes the outcome after the affection.
    FamilyBook<PedigreeContinuousSample> cont;
    AddFamily(cont, 2, 1, {3, 0, 2});
    float outcome = 1.5f;
    cont.GetIndividuals()[2]->SetOutcome(outcome);
    std::ostringstream withOutcome;
    EXPECT_EQ(cont.WriteDataset(withOutcome, nullptr), 3u);
    EXPECT_EQ(withOutcome.str(), "2 1 0 0 1 0 0  1 1 1 1 1 1  1 1 1 1 \n"
                                 "2 2 0 0 2 1 0  2 2 2 2 2 2  2 2 2 2 \n"
                                 "2 3 1 2 0 0 1.5  1 2 1 2 1 2  1 2 1 2 \n");

    // Under a frequency threshold the rare loci are left out, with notices.
    Individual::minAlFreqThreshold = 0.05f;
    std::ostringstream filtered;
    const std::string notices = Capture([&] { cont.WriteDataset(filtered, nullptr); });
    EXPECT_EQ(filtered.str().substr(0, 32), "2 1 0 0 1 0 0  1 1 1 1  1 1 \n2 2");
    EXPECT_EQ(notices.substr(0, 47), "Skipping locus 2 frequency 0.02\nSkipping locus ");
}

// Families are written whole, in an order drawn by the shuffle: for a
// dataset of 3 families the draws are generator(2), then generator(3), each
// swapping entry i with the drawn one; the binary writer shuffles the same
// way. The build order itself stays.
TEST_F(PedigreeFiles, FamiliesAreShuffledWholeWithOneDrawPerFamilyAfterTheFirst) {
    FamilyBook<PedigreeSample> book;
    book.AddFamilyType(1, 0, 3, 0);
    AddFamily(book, 1, 1, {});
    AddFamily(book, 2, 2, {});
    AddFamily(book, 3, 3, {});
    for (long seed : {1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L}) {
        Utility::Random::globalGenerator.Seed(seed);
        std::vector<unsigned> order = {1, 2, 3};
        std::swap(order[1], order[Utility::Random::globalGenerator(2)]);
        std::swap(order[2], order[Utility::Random::globalGenerator(3)]);
        const double next = Utility::Random::globalGenerator.drand();

        Utility::Random::globalGenerator.Seed(seed);
        std::ostringstream text;
        EXPECT_EQ(book.WriteDataset(text, nullptr), 12u);
        EXPECT_EQ(Utility::Random::globalGenerator.drand(), next);
        std::istringstream lines(text.str());
        std::string line;
        std::vector<std::string> expected;
        for (unsigned family : order)
            for (unsigned m = 1; m <= family + 2; ++m)
                expected.push_back(std::to_string(family) + " " + std::to_string(m) + " ");
        for (const std::string& start : expected) {
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(line.substr(0, start.size()), start) << "seed " << seed;
        }

        Utility::Random::globalGenerator.Seed(seed);
        std::ostringstream meta, data;
        EXPECT_EQ(book.WriteBinaryDataset(meta, data), 12u);
        EXPECT_EQ(Utility::Random::globalGenerator.drand(), next);
        EXPECT_EQ(meta.str().substr(0, 2), std::to_string(order[0]) + " ");
    }
    EXPECT_EQ(book.GetFamilyPositions()[1].firstIndex, 3u);

    // The per-makeup form writes every individual in list order.
    std::ostringstream listOrder;
    PedigreeSample::FamilyMakeup any{1, 1, 0, 0};
    EXPECT_EQ(book.WriteDataset(listOrder, nullptr, any), 12u);
    EXPECT_EQ(listOrder.str().substr(0, 4), "1 1 ");
}

// The map lists pool label, locus label and location; the data description
// "A Disease" and an "M" line per locus (PED_CONT adds "T Outcome" and
// writes no map). Both list exactly the loci the records hold.
TEST_F(PedigreeFiles, MapAndDataDescription) {
    PedigreeSample ped(0.0f, 0.0f, 0.0f, "fam");
    const std::string base = scratch.File("p.1.1-fam.ped");
    ped.WriteSnpDetails(base.c_str(), pools.get());
    EXPECT_EQ(TestSupport::ReadFile(base + ".map"), "chr1 chr1-0 1000\nchr1 chr1-1 2000\nchr1 chr1-2 3000\n"
                                                    "chr2 chr2-0 1000\nchr2 chr2-1 2000\n");
    EXPECT_EQ(TestSupport::ReadFile(base + ".dat"), "A Disease\nM chr1-0\nM chr1-1\nM chr1-2\nM chr2-0\nM chr2-1\n");

    Individual::minAlFreqThreshold = 0.05f;
    ped.WriteSnpDetails(base.c_str(), pools.get());
    EXPECT_EQ(TestSupport::ReadFile(base + ".map"), "chr1 chr1-0 1000\nchr1 chr1-2 3000\nchr2 chr2-0 1000\n");
    EXPECT_EQ(TestSupport::ReadFile(base + ".dat"), "A Disease\nM chr1-0\nM chr1-2\nM chr2-0\n");
    Individual::minAlFreqThreshold = 0.0f;

    PedigreeContinuousSample cont(0.0f, 0.0f, 0.0f, "c");
    const std::string contBase = scratch.File("p.1.1-c.ped");
    cont.WriteSnpDetails(contBase.c_str(), pools.get());
    EXPECT_EQ(TestSupport::ReadFile(contBase + ".dat"),
              "A Disease\nT Outcome\nM chr1-0\nM chr1-1\nM chr1-2\nM chr2-0\nM chr2-1\n");
    EXPECT_FALSE(Exists(contBase + ".map"));
    // The files each kind lists as its own are those it writes.
    EXPECT_EQ(ped.SnpDetailFiles(base), (std::vector<std::string>{base + ".map", base + ".dat"}));
    EXPECT_EQ(cont.SnpDetailFiles(contBase), std::vector<std::string>{contBase + ".dat"});
    std::ostringstream ids;
    cont.WriteDatFile(pools.get(), ids);
    EXPECT_EQ(ids.str(), "A Disease\nT outcome\nM 0\nM 1\nM 2\nM 0\nM 1\n");

    // Files that cannot be written are reported and leave nothing behind.
    const std::string missingFolder = scratch.File("gone/p.ped");
    std::string said;
    EXPECT_THROW(said = Capture([&] { ped.WriteSnpDetails(missingFolder.c_str(), pools.get()); }),
                 Utility::Exception::FileNotWritable);
    std::vector<unsigned> counts(20);
    EXPECT_THROW(Capture([&] { ped.WriteDataset(missingFolder.c_str(), counts.data()); }),
                 Utility::Exception::FileNotWritable);

    // The text dataset goes through a temporary name: only the final file
    // remains.
    FamilyBook<PedigreeSample> book;
    book.AddFamilyType(1, 0, 1, 0);
    AddFamily(book, 1, 2, {});
    EXPECT_EQ(book.WriteDataset(base.c_str(), counts.data()), 4u);
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"chr1.loc", "chr2.loc", "p.1.1-c.ped.dat", "p.1.1-fam.ped",
                                                         "p.1.1-fam.ped.dat", "p.1.1-fam.ped.map"}));
}

// One header ("PED ", "LE", version 1, 32, the missing flag, the number of
// individuals, 2 chromosomes of 3 and 2 loci) whatever the number of
// makeups, then per individual the second haplotype's words of both
// chromosomes, the first haplotype's and, with missing data, the missing
// marks: 16 or 24 bytes. The meta file holds the pedigree columns of all
// records on one line. A sample without makeups writes nothing at all.
TEST_F(PedigreeFiles, BinaryDatasetAndItsMeta) {
    for (float missing : {0.0f, 0.05f}) {
        FamilyBook<PedigreeSample> book(0.0f, 0.0f, missing);
        book.AddFamilyType(1, 0, 1, 0);
        book.AddFamilyType(2, 0, 1, 0);
        AddFamily(book, 4, 1, {0, 1, 1});
        book.GetIndividuals()[2]->ClearLocus(0, 1);
        std::ostringstream meta, data;
        EXPECT_EQ(book.WriteBinaryDataset(meta, data), 3u);
        const std::string bytes = data.str();
        const std::size_t record = missing > 0.0f ? 24 : 16;
        ASSERT_EQ(bytes.size(), 34u + 3 * record);
        EXPECT_EQ(bytes.substr(0, 6), "PED LE");
        EXPECT_EQ(WordAt(bytes, 6), 1u);
        EXPECT_EQ(WordAt(bytes, 10), 32u);
        EXPECT_EQ(WordAt(bytes, 14), missing > 0.0f ? 1u : 0u);
        EXPECT_EQ(WordAt(bytes, 18), 3u);
        EXPECT_EQ(WordAt(bytes, 22), 2u);
        EXPECT_EQ(WordAt(bytes, 26), 3u);
        EXPECT_EQ(WordAt(bytes, 30), 2u);
        // The mother (genotype 2 everywhere): all loci set on both haplotypes.
        const std::size_t mother = 34 + record;
        EXPECT_EQ(WordAt(bytes, mother), 7u);
        EXPECT_EQ(WordAt(bytes, mother + 4), 3u);
        EXPECT_EQ(WordAt(bytes, mother + 8), 7u);
        if (missing > 0.0f) {
            EXPECT_EQ(WordAt(bytes, 34 + 2 * record + 16), 2u);   // the child's missing mark
        }
        EXPECT_EQ(meta.str(), "4 1 0 0 1 1 4 2 0 0 2 2 4 3 1 2 0 2 ");
    }

    PedigreeSample empty(0.0f, 0.0f, 0.0f, "empty");
    std::ostringstream meta, data;
    EXPECT_EQ(empty.WriteBinaryDataset(meta, data), 0u);
    EXPECT_TRUE(data.str().empty());
    EXPECT_TRUE(meta.str().empty());
    // An empty makeup: a header of no individuals and no chromosomes.
    empty.AddFamilyType(1, 0, 0, 0);
    EXPECT_EQ(empty.WriteBinaryDataset(meta, data), 0u);
    EXPECT_EQ(data.str().size(), 26u);
    EXPECT_EQ(WordAt(data.str(), 18), 0u);
    std::ostringstream text;
    EXPECT_EQ(empty.WriteDataset(text, nullptr), 0u);
    EXPECT_TRUE(text.str().empty());
    EXPECT_TRUE(empty.UsesMeta());

    // Binary pedigrees are not read back.
    std::ifstream none;
    std::vector<unsigned> loci;
    EXPECT_EQ(Capture([&] { empty.LoadBinarySample(&none, &none, 3, 2, loci); }),
              "We haven't done binary pedigree loading yet!\n");
    EXPECT_TRUE(empty.GetIndividuals().empty());
}

TEST(PedigreeTexts, DescriptorsDetailsSummaryAndReportLines) {
    PedigreeSample sample(0.01f, 0.0f, 0.05f, "fam");
    EXPECT_EQ(sample.Details(), "Pedigree Sample: fam");
    EXPECT_EQ(sample.GetDescriptor(), "-fam.ped");
    EXPECT_EQ(sample.GetType(), "PED");
    EXPECT_EQ(sample.GetLabel(), "fam");
    EXPECT_EQ(PedigreeMixedSample(0.0f, 0.0f, 0.0f, "fam").Details(), "Mixed Pedigree Sample: fam");

    std::ostringstream bare;
    bare << std::right;
    sample.GenerateReport(bare, 45);
    EXPECT_EQ(bare.str(), std::string(30, ' ') + "       1% Genotype Error \n" + std::string(30, ' ') +
                              "       0% Phenocopy Error \n" + std::string(30, ' ') + "       5% Missing Data \n");

    sample.AddFamilyType(2, 1, 10, 0);
    sample.AddFamilyType(1, 1, 5, 3);
    EXPECT_EQ(sample.GetDetails(), "DATASET PED fam 0.01 0 0.05\nDATASET FAMTYPE 2 1 0 10\nDATASET FAMTYPE 1 1 3 5\n");
    EXPECT_EQ(sample.GetSummary(), "2 Family Types\t~75 Individuals");
    std::ostringstream report;
    report << std::right;
    report.precision(6);
    sample.GenerateReport(report, 45);
    EXPECT_EQ(report.str(), bare.str() + std::string(29, ' ') + "Pedigree Sample 1(10) : 2A/1U \n" +
                                std::string(29, ' ') + "Pedigree Sample 2(5) : 1A/1U \n");
    EXPECT_EQ(report.precision(), 6);

    PedigreeContinuousSample cont(0.0f, 0.0f, 0.0f, "c");
    EXPECT_EQ(cont.GetDetails(), "DATASET PED c 0 0 0\n");
    EXPECT_EQ(cont.Details(), "Pedigree Sample: c");
}

// The continuous tally counts every member by class, founders included:
// class 0, class 1, and any other class (2, and 3 for a founder outside the
// model's range) in the "Mid Section " row. The table names the lower tail
// (class 1) "Left Tail " and the upper tail (class 0) "Right Tail ".
TEST_F(PedigreeFiles, ContinuousCountTable) {
    FamilyBook<PedigreeContinuousSample> book;
    book.AddFamilyType(1, 1, 1, 0);
    AddFamily(book, 1, 4, {3, 0, 1, 1, 2, 0});
    TableModel model({{0, 0}}, {0.1, 0.1, 0.1});
    book.AppendGenotypeCountsToReport(model.Loci());
    book.AppendGenotypeCountsToReport(model.Loci());
    std::ostringstream table;
    book.ReportGenotypeCounts(model.Loci(), table);
    EXPECT_EQ(table.str(), "     Status |      AA      Aa      aa\n"
                           "  Left Tail |       0       4       0\n"
                           " Right Tail |       0       2       2\n"
                           "Mid Section |       2       2       0\n");
    EXPECT_TRUE(book.GetFirstRowCounts().empty());
}
