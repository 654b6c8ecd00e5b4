// Dataset files of case-control samples: the text matrix and its map, the
// binary dataset and its loader, names and descriptive texts.

#include "dataset_fixture.h"

#include "foundation/Exception.h"

#include <cstdint>
#include <fstream>
#include <sys/stat.h>

using namespace TestDatasets;

namespace {

// Reads four bytes from at onward as one little-endian 32-bit word, so bytes 01 00 00 00 give 1;
// at + 3 must lie inside bytes. The top byte is widened to uint32 before the shift by 24, because
// a promoted int shifted into its sign bit would overflow for a byte of 0x80 or more.
std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
           static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(
                                                                 static_cast<unsigned char>(bytes[at + 3]))
                                                                 << 24;
}

// Adds nothing to DatasetTest; the tests below use its scratch directory, its locus pools and
// Capture of printed output.
class Files : public DatasetTest {};

} // namespace

TEST(SampleTexts, DescriptorsDetailsAndReportLines) {
    // Each descriptor shows every nonzero rate as a percentage with its tag (GE, PE, M) before the
    // label and leaves zero rates out. The expectations also fix the number format: 12.5% prints
    // as 12 and 100% as 1e+02.
    struct Case {
        float ge, pe, md;
        const char* label;
        const char* descriptor;
    } cases[] = {
        {0.01f, 0.0f, 0.05f, "cc1", "-1GE-5M-cc1.vexa"},
        {0.0f, 0.0f, 0.0f, "x", "-x.vexa"},
        {0.125f, 0.2f, 0.0f, "t", "-12GE-20PE-t.vexa"},
        {0.001f, 0.0f, 1.0f, "y", "-0.1GE-1e+02M-y.vexa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaseControl(1, 1, c.ge, c.pe, c.md, c.label)->GetDescriptor(), c.descriptor);

    std::unique_ptr<BasicSample> sample = CaseControl(500, 400, 0.01f, 0.0f, 0.0f);
    // The details line is the configuration form: DATASET CC, the label, the affected and
    // unaffected counts, then genotype error, phenocopy error and missing data as given.
    EXPECT_EQ(sample->GetDetails(), "DATASET CC cc 500 400 0.01 0 0");
    EXPECT_EQ(sample->Details(), "Case/Control: cc");
    EXPECT_EQ(sample->GetType(), "C/C");
    EXPECT_EQ(sample->GetLabel(), "cc");
    EXPECT_FALSE(sample->UsesMeta());
    std::ostringstream config;
    sample->WriteConfiguration(config);
    // WriteConfiguration writes the same details line followed by a newline.
    EXPECT_EQ(config.str(), "DATASET CC cc 500 400 0.01 0 0\n");

    std::ostringstream report;
    // Alignment and precision are set beforehand so the check after the report can show that
    // GenerateReport leaves precision as it found it.
    report << std::right;
    report.precision(6);
    // Unlike the descriptor, the report keeps a line for a zero rate (0% Missing Data).
    CaseControl(500, 400, 0.01f, 0.125f, 0.0f)->GenerateReport(report, 45);
    EXPECT_EQ(report.str(), std::string(30, ' ') + "       1% Genotype Error \n" + std::string(30, ' ') +
                                "      12% Phenocopy Error \n" + std::string(30, ' ') + "       0% Missing Data \n" +
                                std::string(18, ' ') + "Case Control Sample : 500A/400U\n");
    EXPECT_EQ(report.precision(), 6);
}

// The matrix row: the status (when the sample has affected individuals), a
// blank per chromosome, then a blank and the genotype or " -1" per locus.
// The map lists exactly the loci of the row, under the same minor-allele
// frequency filter, so columns line up.
TEST_F(Files, GoldenMatrixRowsAndTheMapThatLinesUpWithThem) {
    // Allele-2 frequencies: chr1 0.3, 0.02, 0.3; chr2 0.3, 0.02.
    LocusFilePools({3, 2}, {0.3f, 0.02f, 0.3f});
    std::unique_ptr<BasicSample> sample = CaseControl(1, 1);
    Individual* first = new Individual(0, 0, 2);
    // Each Haplotype lists the loci that carry allele 2, so a genotype counts how many of the two
    // lists hold the locus. Loci 0 and 2 in the first list and 2 in the second give 1 0 2.
    first->SetChromosomalData(0, Haplotype(0, {0, 2}), Haplotype(0, {2}));   // 1 0 2
    first->SetChromosomalData(1, Haplotype(1, {}), Haplotype(1, {1}));        // 0 1
    first->SetStatus(1);
    // Marks locus 0 of chromosome 2 as missing, and the row writes it as -1.
    first->ClearLocus(1, 0);
    // second never gets SetStatus, and its row starts with 0.
    Individual* second = new Individual(1, 1, 2);
    second->SetChromosomalData(0, Haplotype(0, {1}), Haplotype(0, {0, 1}));   // 1 2 0
    second->SetChromosomalData(1, Haplotype(1, {0, 1}), Haplotype(1, {0}));   // 2 1
    sample->Add(first);
    sample->Add(second);

    // There are four tallies per locus. The check on locus 3 (offset 12) fits slot = genotype + 1
    // with slot 0 for missing: first is missing there and second has genotype 2, which gives {1,
    // 0, 0, 1}.
    std::vector<unsigned> counts(4 * sample->GetSnpCount());
    ASSERT_EQ(counts.size(), 20u);
    const std::string base = scratch.File("d");
    // The return value is the number of individuals written.
    EXPECT_EQ(sample->WriteDataset(base.c_str(), counts.data()), 2u);
    sample->WriteSnpDetails(base.c_str(), pools.get());
    EXPECT_EQ(TestSupport::ReadFile(base), "1   1 0 2  -1 1\n0   1 2 0  2 1\n");
    EXPECT_EQ(TestSupport::ReadFile(base + ".map"),
              "chr1 chr1-0 1000\nchr1 chr1-1 2000\nchr1 chr1-2 3000\nchr2 chr2-0 1000\nchr2 chr2-1 2000\n");
    EXPECT_EQ(sample->SnpDetailFiles(base), std::vector<std::string>{base + ".map"});
    // Locus 3 (the first of chr2): one missing, one of genotype 2.
    EXPECT_EQ(std::vector<unsigned>(counts.begin() + 12, counts.begin() + 16), (std::vector<unsigned>{1, 0, 0, 1}));

    // A threshold of 0.05 leaves out chr1-1 and chr2-1 in the rows and in
    // the map alike.
    Individual::minAlFreqThreshold = 0.05f;
    // A null counts pointer is accepted, and nothing is tallied.
    sample->WriteDataset(base.c_str(), nullptr);
    sample->WriteSnpDetails(base.c_str(), pools.get());
    EXPECT_EQ(TestSupport::ReadFile(base), "1   1 2  -1\n0   1 0  2\n");
    EXPECT_EQ(TestSupport::ReadFile(base + ".map"), "chr1 chr1-0 1000\nchr1 chr1-2 3000\nchr2 chr2-0 1000\n");

    // Without affected individuals wanted, no status column.
    Individual::minAlFreqThreshold = 0.0f;
    std::unique_ptr<BasicSample> controls = CaseControl(0, 1);
    // Uniform(0, 2) gives genotype 2 at every locus, so the row is all 2s. CaseControl(0, 1) asks
    // for no affected individuals, so the row has no status column.
    controls->Add(Uniform(0, 2));
    std::ostringstream row;
    controls->WriteDataset(row, nullptr);
    EXPECT_EQ(row.str(), "  2 2 2  2 2\n");
}

// A file that cannot be written is reported and raises; nothing is left
// under its name or a temporary one.
TEST_F(Files, UnwritableDatasetFilesAreReported) {
    LocusFilePools({3});
    std::unique_ptr<BasicSample> sample = CaseControl(1, 0);
    sample->Add(Uniform(0, 1));
    const std::string blocked = scratch.File("blocked");
    // A directory under the dataset's name makes opening that name for writing fail.
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    std::string out = Capture([&] {
        EXPECT_THROW(sample->WriteDataset(blocked.c_str(), nullptr), Utility::Exception::FileNotWritable);
    });
    EXPECT_NE(out.find("FileIOError: " + blocked), std::string::npos);
    // The same is done for the map file.
    ASSERT_EQ(mkdir((blocked + ".map").c_str(), 0700), 0);
    out = Capture([&] {
        EXPECT_THROW(sample->WriteSnpDetails(blocked.c_str(), pools.get()), Utility::Exception::FileNotWritable);
    });
    EXPECT_NE(out.find("FileIOError: " + blocked + ".map"), std::string::npos);
    // Only the two directories and the locus file remain, so neither a partial file nor a
    // temporary one is left behind.
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"blocked", "blocked.map", "chr1.loc"}));
}

// Two chromosomes of 100 and 40 loci, 3 individuals: a 34-byte header and
// records of 4 + 8 * (4 + 2) bytes, 24 more with the missing-data words.
// Read back, the individuals carry their pools' loci, so their genotypes,
// missing marks and rows are the written ones.
TEST_F(Files, BinaryHeaderRecordSizesAndTheLoaderRoundTrip) {
    LocusFilePools({100, 40});
    // Each pass writes and reloads once without missing data and once with it, because the
    // missing-data flag changes the record size.
    for (float missing : {0.0f, 0.05f}) {
        std::unique_ptr<BasicSample> sample = CaseControl(2, 1, 0.0f, 0.0f, missing);
        for (unsigned i = 0; i < 3; ++i) {
            Individual* individual = new Individual(i, i, 2);
            // The loci chosen straddle word boundaries: 31 and 32 fall in words 0 and 1, 64 starts
            // word 2, and 99 sits in the last word of the 100-locus chromosome.
            individual->SetChromosomalData(0, Haplotype(0, {i, 31, 32, 99}), Haplotype(0, {i + 5, 64}));
            individual->SetChromosomalData(1, Haplotype(1, {39}), Haplotype(1, {i}));
            individual->SetStatus(i == 2 ? 0 : 1);
            if (missing > 0)
                individual->ClearLocus(0, 50 + i);
            sample->Add(individual);
        }
        std::ostringstream data, meta;
        EXPECT_EQ(sample->WriteBinaryDataset(meta, data), 3u);
        EXPECT_TRUE(meta.str().empty());
        const std::string bytes = data.str();
        // 100 loci need 4 words and 40 loci need 2, so a haplotype takes 6 words. That gives 4
        // status bytes + 2 x 6 x 4 = 52 bytes, and the missing marks add 6 more words (24 bytes)
        // for 76.
        const std::size_t record = missing > 0 ? 76 : 52;
        ASSERT_EQ(bytes.size(), 34 + 3 * record);
        // After the 6-byte tag come little-endian words at offsets 6, 10, 14, 18 and 22: version
        // 1, the value 32, the missing-data flag, the individual count and the chromosome count.
        // One locus count per chromosome follows, so the header is 26 + 4 x 2 = 34 bytes.
        EXPECT_EQ(bytes.substr(0, 6), "CC  LE");
        EXPECT_EQ(WordAt(bytes, 6), 1u);
        EXPECT_EQ(WordAt(bytes, 10), 32u);
        EXPECT_EQ(WordAt(bytes, 14), missing > 0 ? 1u : 0u);
        EXPECT_EQ(WordAt(bytes, 18), 3u);
        EXPECT_EQ(WordAt(bytes, 22), 2u);
        EXPECT_EQ(WordAt(bytes, 26), 100u);
        EXPECT_EQ(WordAt(bytes, 30), 40u);
        EXPECT_EQ(WordAt(bytes, 34), 1u);   // the first record's status
        // For record 0 (i = 0), bits 0 and 31 of this word are loci 0 and 31 of the list {0, 31,
        // 32, 99}; locus 32 belongs to the next word.
        EXPECT_EQ(WordAt(bytes, 38), 1u << 0 | 1u << 31);   // its second haplotype, word 0

        const std::string file = scratch.File("set.bin");
        TestSupport::WriteFile(file, bytes);
        std::unique_ptr<Simulation::Sample> loaded;
        const std::string out = Capture([&] {
            // The loader returns a new sample or null and prints its progress, hence Capture; the
            // unique_ptr owns whatever it returns.
            loaded.reset(Simulation::Sample::ParseBinaryFile(file.c_str(), nullptr, 0, pools.get()));
        });
        ASSERT_TRUE(loaded) << out;
        EXPECT_NE(out.find("Loading Binary Case Control Data\n"), std::string::npos);
        EXPECT_EQ(out.find("Missing data flag") != std::string::npos, missing > 0);
        // The label frombin and family id 1000 differ from the written sample, while the ids and
        // statuses checked below match it.
        EXPECT_EQ(loaded->GetLabel(), "frombin");
        ASSERT_EQ(loaded->GetIndividuals().size(), 3u);
        // 140 = 100 + 40 loci.
        EXPECT_EQ(loaded->GetSnpCount(), 140u);
        for (unsigned i = 0; i < 3; ++i) {
            Individual* back = loaded->GetIndividuals()[i];
            EXPECT_EQ(back->GetID(), i);
            EXPECT_EQ(back->GetFamilyID(), 1000u);
            EXPECT_EQ(back->GetStatus(), i == 2 ? 0 : 1);
            std::ostringstream written, read;
            // The rows are compared as whole VEXA text, so genotypes and missing marks must
            // round-trip at every locus.
            sample->GetIndividuals()[i]->WriteVEXA(written, nullptr, true);
            back->WriteVEXA(read, nullptr, true);
            EXPECT_EQ(read.str(), written.str());
        }
        EXPECT_EQ(loaded->GetIndividuals()[1]->MissingGenotype(0, 51), missing > 0);
        // Locus 64 appears only in the second list, so the genotype is 1.
        EXPECT_EQ(loaded->GetIndividuals()[1]->GetGenotype(0, 64), 1);
    }
}

TEST_F(Files, EmptySampleWritesAHeaderOfNoIndividualsAndNoChromosomes) {
    std::unique_ptr<BasicSample> sample = CaseControl(0, 0);
    std::ostringstream data, meta, text;
    EXPECT_EQ(sample->WriteBinaryDataset(meta, data), 0u);
    const std::string bytes = data.str();
    // With no chromosomes, the header ends after its fixed 26 bytes and no record follows.
    ASSERT_EQ(bytes.size(), 26u);
    EXPECT_EQ(WordAt(bytes, 18), 0u);
    EXPECT_EQ(WordAt(bytes, 22), 0u);
    EXPECT_EQ(sample->WriteDataset(text, nullptr), 0u);
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(sample->GetSnpCount(), 0u);

    // The pools exist only for reading back: a file with no individuals and no chromosomes loads
    // into an empty sample against a one-chromosome pool.
    LocusFilePools({3});
    const std::string file = scratch.File("empty.bin");
    TestSupport::WriteFile(file, bytes);
    std::unique_ptr<Simulation::Sample> loaded;
    Capture([&] { loaded.reset(Simulation::Sample::ParseBinaryFile(file.c_str(), nullptr, 0, pools.get())); });
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->GetIndividuals().empty());
}

// Files the loader refuses: another type, a header that is not this
// program's, counts that are not the pools', a record cut short.
TEST_F(Files, LoaderRefusals) {
    LocusFilePools({40});
    std::unique_ptr<BasicSample> sample = CaseControl(1, 0);
    sample->Add(Uniform(0, 1));
    std::ostringstream data, meta;
    sample->WriteBinaryDataset(meta, data);
    const std::string good = data.str();
    // The file has one chromosome of 40 loci. Its header is 26 + 4 bytes, and its record is 4
    // status bytes + 2 haplotypes x 2 words x 4 bytes.
    ASSERT_EQ(good.size(), 30u + 4 + 8 * 2);

    // Each case alters the good file: the 4-byte type tag, the 2-byte order mark at offset 4, a
    // header cut at 20 bytes, the locus count at offset 26 set to 0x29 = 41 in little-endian
    // order, and a PED tag. Each case must return null and print its message.
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"ABCD" + good.substr(4), "Unrecognized file type: ABCD. Unable to continue\n"},
        {good.substr(0, 4) + "BE" + good.substr(6), "is not one this program writes (byte order \"BE\", version 1"},
        {good.substr(0, 20), "ends inside its header"},
        {good.substr(0, 26) + std::string("\x29\0\0\0", 4) + good.substr(30),
         "holds 41 loci on chromosome 1, but pool chr1 has 40"},
        {"PED " + good.substr(4), "Loading Binary Pedigree Data\nWe haven't done binary pedigree loading yet!\n"},
    };
    for (const Case& c : cases) {
        const std::string file = scratch.Write("bad.bin", c.bytes);
        Simulation::Sample* loaded = nullptr;
        const std::string out =
            Capture([&] { loaded = Simulation::Sample::ParseBinaryFile(file.c_str(), nullptr, 0, pools.get()); });
        EXPECT_EQ(loaded, nullptr) << c.message;
        // Deletes whatever was returned, so an unexpected non-null result does not leak.
        delete loaded;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }

    // This file is cut three bytes short, so it ends inside its only record. Unlike a cut header,
    // this throws FileIO instead of returning null.
    const std::string shortFile = scratch.Write("short.bin", good.substr(0, good.size() - 3));
    try {
        Capture([&] { delete Simulation::Sample::ParseBinaryFile(shortFile.c_str(), nullptr, 0, pools.get()); });
        ADD_FAILURE() << "a record cut short was read";
    } catch (const Utility::Exception::FileIO& e) {
        EXPECT_NE(e.GetErrorMessage().find("The binary dataset " + shortFile + " cannot be read"), std::string::npos)
            << e.GetErrorMessage();
    }

    // A file that cannot be opened ends the process with code 1, so the call runs in a death-test
    // child. StdoutToStderr sends the printed message to stderr, where EXPECT_EXIT matches it, and
    // the exit(0) after the call turns a normal return into a failure.
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] {
                Simulation::Sample::ParseBinaryFile(scratch.File("none.bin").c_str(), nullptr, 0, pools.get());
            });
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Unable to open file: .*none.bin. Unable to continue");
}
