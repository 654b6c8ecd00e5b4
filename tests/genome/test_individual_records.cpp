/*
 * Checks how an Individual writes its genotypes as text rows, phased lines, pedigree lines and
 * binary records, and how ReadBinaryVexa reads binary records back. Each test builds individuals
 * from PoolLoci pools. Install turns genotype codes 0, 1 and 2 into a pair of haplotypes, and
 * ClearLocus marks a locus missing. The written bytes are then compared with exact expected
 * strings. The two static settings minAlFreqThreshold and StandardPedigreeHeader are shared by
 * every Individual, so tests that change them hold a SettingsGuard that puts the earlier values
 * back when the test ends.
 */
#include "individual_fixture.h"

#include "foundation/Exception.h"
#include "genome/Individual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Simulation::Chromosome;
using Simulation::Individual;
using TestGenome::Bits;
using TestGenome::Haplotype;
using TestGenome::PoolLoci;

namespace {

// Genotype 1 carries allele 2 on the paternal haplotype (hapA).
void Install(Individual& ind, unsigned c, PoolLoci& pool, const std::vector<int>& genotypes) {
    // a marks allele 2 for genotypes 1 and 2, and b only for genotype 2. For {0, 1, 2} this gives
    // a = 0, 1, 1 and b = 0, 0, 1, so in a heterozygote the two haplotypes differ only in a.
    std::vector<bool> a(genotypes.size()), b(genotypes.size());
    for (std::size_t i = 0; i < genotypes.size(); ++i) {
        a[i] = genotypes[i] >= 1;
        b[i] = genotypes[i] == 2;
    }
    // b goes in first: the binary layout test shows that the first haplotype given here is the one
    // written ahead of the other in the record.
    ind.SetChromosomalData(c, Haplotype(pool, b), Haplotype(pool, a));
}

// Restores the writers' static settings when a test ends.
struct SettingsGuard {
    // Both fields copy the settings when the guard is built, so the guard must be declared before
    // the test changes either setting. The destructor also runs when a failed ASSERT returns from
    // the test early.
    float threshold = Individual::minAlFreqThreshold;
    bool header = Individual::StandardPedigreeHeader;
    ~SettingsGuard() {
        Individual::minAlFreqThreshold = threshold;
        Individual::StandardPedigreeHeader = header;
    }
};

// One file in a scratch folder of its own.
struct TempFile {
    // scratch must stay declared before path, since members are built in declaration order and
    // path's initializer asks scratch for the file name.
    TestSupport::ScratchDir scratch{"individual"};
    std::string path;
    explicit TempFile(const std::string& name) : path(scratch.File(name)) {}
    void Write(const std::string& bytes) const { TestSupport::WriteFile(path, bytes); }
};

// Status 1, one chromosome of four loci: genotypes 0, 1, missing (alleles of
// a heterozygote), 2.
struct RowFixture {
    PoolLoci pool{4, 10, 0.0};
    // The pedigree lines start with the second constructor value and then the first. The third
    // value matches the number of chromosomes installed: lone in PedigreeLines is built with 0 and
    // writes no genotypes.
    Individual ind{1, 7, 1};
    RowFixture() {
        // Locus 2 is installed as a heterozygote before ClearLocus marks it missing, so writers
        // that show alleles rather than missing marks still see one allele of each kind there.
        Install(ind, 0, pool, {0, 1, 1, 2});
        ind.ClearLocus(0, 2);
        ind.SetStatus(1);
    }
};

} // namespace

TEST(IndividualRecords, TextRowsAndPhasedLines) {
    SettingsGuard guard;
    RowFixture f;
    float outcome = 1.5f;
    f.ind.SetOutcome(outcome);
    Individual empty(1, 1, 0);
    empty.SetStatus(1);
    empty.SetOutcome(outcome);

    struct Case { const char* name; std::function<void(std::ostream&)> write; const char* row; };
    // A row starts with the status or outcome and one blank when asked for. Each chromosome then
    // adds two blanks before its blank-separated genotypes, with -1 for missing. So one chromosome
    // gives "1 " + "  0 1 -1 2", and an individual with no chromosomes gives only "1 " and the
    // line end.
    std::vector<Case> cases = {
        {"matrix with status", [&](std::ostream& os) { f.ind.WriteVEXA(os, nullptr, true); }, "1   0 1 -1 2\n"},
        {"matrix without status", [&](std::ostream& os) { f.ind.WriteVEXA(os, nullptr, false); }, "  0 1 -1 2\n"},
        {"continuous", [&](std::ostream& os) { f.ind.WriteContinuous(os, nullptr, true); }, "1.5   0 1 -1 2\n"},
        {"continuous without outcome", [&](std::ostream& os) { f.ind.WriteContinuous(os, nullptr, false); },
         "  0 1 -1 2\n"},
        {"no chromosomes with status", [&](std::ostream& os) { empty.WriteVEXA(os, nullptr, true); }, "1 \n"},
        {"no chromosomes", [&](std::ostream& os) { empty.WriteVEXA(os, nullptr, false); }, "\n"},
        {"phased", [&](std::ostream& os) { f.ind.WritePhased(os, 5, true); }, " 5 1 1 1 2 \n5 1 2 2 2 \n"},
    };
    // In the phased case the first line holds the alleles of b and the second those of a, coded 1
    // and 2. {0, 1, 1, 2} gives 1 1 1 2 and 1 2 2 2, and the cleared locus 2 still shows its
    // alleles. Only the first line starts with a blank.
    for (const Case& c : cases) {
        std::ostringstream os;
        c.write(os);
        EXPECT_EQ(os.str(), c.row) << c.name;
    }
}

TEST(IndividualRecords, PedigreeLines) {
    SettingsGuard guard;
    PoolLoci pool(2, 10, 0.0);
    Individual father(1, 7, 1), mother(2, 7, 1);
    Install(father, 0, pool, {0, 2});
    Install(mother, 0, pool, {2, 0});
    father.SetStatus(1);
    std::unique_ptr<Individual> child(father.DLCross(&mother, 3));   // genotypes 1, 1
    Individual lone(2, 5, 0);

    struct Case { Individual* who; int status; bool header; bool outcome; const char* line; };
    // Traced from the cases: the father and mother ids follow the two leading values, 0 0 for
    // founders. The next two columns read 1 2 for the father with status 1, 2 1 for the
    // individuals with id 2 and status 0, and 0 0 for the child at every status. With the header
    // setting these two columns become six. The outcome, when asked for, follows them. Each
    // genotype is written as two alleles: 0 as 1 1 and 2 as 2 2.
    for (Case c : {Case{&father, 1, false, false, "7 1 0 0 1 2  1 1 2 2 \n"},
                   Case{&father, 1, true, false, "7 1 0 0 0 0 0 1 0 2  1 1 2 2 \n"},
                   Case{&father, 1, false, true, "7 1 0 0 1 2 0.25  1 1 2 2 \n"},
                   Case{&mother, 0, false, false, "7 2 0 0 2 1  2 2 1 1 \n"},
                   Case{child.get(), 2, false, false, "7 3 1 2 0 0  1 2 1 2 \n"},
                   Case{child.get(), 3, false, false, "7 3 1 2 0 0  1 2 1 2 \n"},
                   Case{child.get(), -1, true, false, "7 3 1 2 0 0 0 0 0 0  1 2 1 2 \n"},
                   Case{&lone, 0, false, false, "5 2 0 0 2 1 \n"}}) {
        Individual::StandardPedigreeHeader = c.header;
        c.who->SetStatus(c.status);
        float outcome = 0.25f;
        c.who->SetOutcome(outcome);
        std::ostringstream os;
        c.who->WritePedigree(os, nullptr, c.outcome);
        EXPECT_EQ(os.str(), c.line);
    }

    // The binary form's columns: one run of blank-separated numbers.
    father.SetStatus(1);
    mother.SetStatus(0);
    for (bool header : {false, true}) {
        Individual::StandardPedigreeHeader = header;
        std::ostringstream meta, bin;
        // The four-argument form sends the text columns to meta, with no line end and one trailing
        // blank per individual, and sends the haplotypes to bin. No genotype text is written to
        // meta.
        father.WritePedigree(meta, bin, false, true);
        mother.WritePedigree(meta, bin, false, true);
        EXPECT_EQ(meta.str(), header ? "7 1 0 0 0 0 0 1 0 2 7 2 0 0 0 0 0 2 0 1 " : "7 1 0 0 1 2 7 2 0 0 2 1 ");
        EXPECT_EQ(bin.str().size(), 16u);   // two haplotypes of one word each, per individual
    }

    RowFixture f;   // a missing genotype is "0 0 "
    Individual::StandardPedigreeHeader = false;
    std::ostringstream os;
    f.ind.WritePedigree(os, nullptr, false);
    EXPECT_EQ(os.str(), "7 1 0 0 1 2  1 1 1 2 0 0 2 2 \n");
}

TEST(IndividualRecords, FrequencyFilterBoundaryAndTallyIndices) {
    SettingsGuard guard;
    PoolLoci pool0(4, 10, 0.0), pool1(2, 10, 0.0);
    // Minor-allele frequencies 0.5, 0.19995 (within 0.0001 of 0.2), 0.1998
    // (further below), 0.5.
    pool0.loci[1].SetFreq1(0.80005f).SetFreq2(0.19995f);
    pool0.loci[2].SetFreq1(0.1998f).SetFreq2(0.8002f);
    Individual ind(1, 7, 2);
    Install(ind, 0, pool0, {0, 1, 1, 2});
    Install(ind, 1, pool1, {1, 0});
    ind.ClearLocus(0, 1);
    ind.SetStatus(1);

    // The tally has four slots per written locus, at locus * 4 + slot. Slot 0 counts missing, and
    // slots 1 to 3 count genotypes 0 to 2. Locus 0 with genotype 0 lands at 1, missing locus 1 at
    // 4, and the second chromosome's first locus, genotype 1, at 4 * 4 + 2.
    std::vector<unsigned> counts(4 * 6, 0);
    std::ostringstream os;
    // Stdout is captured to check that the matrix writer prints nothing here, while the pedigree
    // writer below prints a notice for each skipped locus.
    testing::internal::CaptureStdout();
    ind.WriteVEXA(os, counts.data(), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");   // the matrix skips silently
    EXPECT_EQ(os.str(), "1   0 -1 1 2  1 0\n");   // default threshold: all written
    std::vector<unsigned> expected(24, 0);
    for (unsigned at : {0 * 4 + 1, 1 * 4 + 0, 2 * 4 + 2, 3 * 4 + 3, 4 * 4 + 2, 5 * 4 + 1})
        expected[at] = 1;
    EXPECT_EQ(counts, expected);

    // Raising the threshold drops only locus 2 from the row. Locus 1, just under 0.2, is still
    // written.
    Individual::minAlFreqThreshold = 0.2f;
    std::fill(counts.begin(), counts.end(), 0u);
    os.str("");
    ind.WriteVEXA(os, counts.data(), true);
    EXPECT_EQ(os.str(), "1   0 -1 2  1 0\n");
    // Written loci are numbered without gaps: 0, 1 (missing), 2, then the
    // second chromosome's 3 and 4.
    expected.assign(24, 0);
    for (unsigned at : {0 * 4 + 1, 1 * 4 + 0, 2 * 4 + 3, 3 * 4 + 2, 4 * 4 + 1})
        expected[at] = 1;
    EXPECT_EQ(counts, expected);

    std::fill(counts.begin(), counts.end(), 0u);
    std::ostringstream ped;
    testing::internal::CaptureStdout();
    // Two calls into the same tally show that counts add to what is already there rather than
    // being reset. Each call prints its own notice.
    ind.WritePedigree(ped, counts.data(), false);
    ind.WritePedigree(ped, counts.data(), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Skipping locus 3 frequency 0.1998\nSkipping locus 3 frequency 0.1998\n");
    // Chromosome 0 gives 1 1, then 0 0 for the missing locus, nothing for the skipped one, then 2
    // 2. Chromosome 1, with genotypes {1, 0}, gives 1 2 1 1 after two blanks.
    EXPECT_EQ(ped.str(), "7 1 0 0 1 2  1 1 0 0 2 2  1 2 1 1 \n7 1 0 0 1 2  1 1 0 0 2 2  1 2 1 1 \n");
    for (unsigned& e : expected)
        e *= 2;
    EXPECT_EQ(counts, expected);
}

TEST(IndividualRecords, BinaryRecordLayoutAndSize) {
    PoolLoci pool0(40, 10, 0.0), pool1(64, 10, 0.0);
    Individual ind(1, 7, 2);
    std::vector<bool> b1(64, false);
    b1[63] = true;
    // The expected bytes below are all 0 except two. So the haplotypes from Make are expected to
    // carry no set bits, and only locus 63 of chromosome 1 and the missing mark of locus 33 show.
    ind.SetChromosomalData(0, pool0.Make(), pool0.Make());
    ind.SetChromosomalData(1, Haplotype(pool1, b1), pool1.Make());
    ind.ClearLocus(0, 33);
    ind.SetStatus(1);
    float outcome = 1.5f;
    ind.SetOutcome(outcome);

    for (bool withMissing : {false, true}) {
        std::ostringstream first, second, meta, bin, contFirst, contSecond;
        ind.WriteVEXA(first, second, withMissing, true);
        ind.WriteContinuous(contFirst, contSecond, withMissing, false);
        ind.WritePedigree(meta, bin, withMissing, true);
        std::string rec = second.str(), cont = contSecond.str();
        // The record is a 4-byte status plus two sets of haplotype words, 2 words for 40 loci and
        // 3 for 64: 4 + 2 * (2 + 3) * 4 = 44 bytes. Missing marks add one more set of 2 + 3 words,
        // 20 bytes, for 64 in all.
        ASSERT_EQ(rec.size(), withMissing ? 64u : 44u);
        EXPECT_EQ(first.str(), "");
        EXPECT_EQ(contFirst.str(), "");
        EXPECT_EQ(rec.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
        // The continuous record puts four bytes of the outcome where the status was and is
        // otherwise the same.
        EXPECT_EQ(cont.substr(0, 4), std::string("\x00\x00\xc0\x3f", 4));
        EXPECT_EQ(cont.substr(4), rec.substr(4));
        // The pedigree binary output is the same record without its leading four bytes, since
        // WritePedigree writes its text columns to meta instead.
        EXPECT_EQ(bin.str(), rec.substr(4));
        // hapB of chromosome 0 (2 words), hapB of 1 (3 words), then hapA.
        for (std::size_t i = 4; i < rec.size(); ++i) {
            unsigned char expected = 0;
            if (i == 4 + 8 + 7)
                expected = 0x80;   // locus 63: word 1, bit 31
            if (withMissing && i == 44 + 4)
                expected = 0x02;   // missing locus 33: word 1, bit 1
            EXPECT_EQ(static_cast<unsigned char>(rec[i]), expected) << "byte " << i;
        }
    }
}

TEST(IndividualRecords, BinaryRoundTripAndPendingCrossings) {
    PoolLoci pool0(40, 100, 2.0), pool1(64, 100, 2.0);
    PoolLoci* pools[2] = {&pool0, &pool1};
    std::mt19937 rng(5);
    Individual father(1, 3, 2), mother(2, 3, 2);
    TestGenome::RandomParents(father, mother, pools, 2, rng);
    father.ClearLocus(0, 0);
    father.ClearLocus(0, 39);
    father.ClearLocus(1, 32);
    father.SetStatus(1);

    // A child with pending crossings writes its own alleles, not the
    // provisional copy of a parent.
    std::unique_ptr<Individual> child(father.DLCross(&mother, 3));
    std::ostringstream pending, unused;
    child->WriteVEXA(unused, pending, true, true);
    std::vector<unsigned> noLoci;
    // An empty locus list only settles the pending crossings, and the written record must come out
    // byte for byte the same.
    child->ResolveGenotypes(noLoci);
    std::ostringstream resolved;
    child->WriteVEXA(unused, resolved, true, true);
    EXPECT_EQ(pending.str(), resolved.str());

    // These are the locus counts per chromosome, which the reader needs to know each haplotype's
    // width.
    std::vector<unsigned> counts{40, 64};
    for (bool withMissing : {false, true}) {
        std::ostringstream data;
        // Both records share one stream and one file, so each read below must take exactly one
        // record. The peek at the end confirms that no bytes are left over.
        father.WriteVEXA(unused, data, withMissing, true);
        child->WriteVEXA(unused, data, withMissing, true);
        TempFile file(withMissing ? "roundtrip_missing.bin" : "roundtrip.bin");
        file.Write(data.str());
        std::ifstream in(file.path, std::ios::binary);
        Individual first(0, 1000, 2), second(1, 1000, 2);
        first.ReadBinaryVexa(&in, withMissing, true, counts, file.path);
        second.ReadBinaryVexa(&in, withMissing, true, counts, file.path);
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
        EXPECT_EQ(first.GetStatus(), 1);
        // The child's record carries status 0, and its status is never set in this test.
        EXPECT_EQ(second.GetStatus(), 0);
        for (unsigned c = 0; c < 2; ++c) {
            EXPECT_EQ(Bits(first.GetHaplotypeA(c), counts[c]), Bits(father.GetHaplotypeA(c), counts[c]));
            EXPECT_EQ(Bits(first.GetHaplotypeB(c), counts[c]), Bits(father.GetHaplotypeB(c), counts[c]));
            EXPECT_EQ(Bits(second.GetHaplotypeA(c), counts[c]), Bits(child->GetHaplotypeA(c), counts[c]));
            // The reader sizes each haplotype to its locus count and leaves it with no pending
            // crossing.
            EXPECT_EQ(first.GetHaplotypeA(c).GetBitCount(), counts[c]);
            EXPECT_TRUE(first.GetHaplotypeA(c).IsResolved());
            // Without missing data the marks come back empty rather than as all-clear marks.
            if (withMissing)
                EXPECT_EQ(first.GetMissingMarks(c), father.GetMissingMarks(c));
            else
                EXPECT_EQ(first.GetMissingMarks(c).size(), 0u);
        }
    }
}

TEST(IndividualRecords, TruncatedRecordThrowsFileIO) {
    PoolLoci pool0(40, 10, 0.0), pool1(64, 10, 0.0);
    Individual ind(1, 7, 2);
    ind.SetChromosomalData(0, pool0.Make(), pool0.Make());
    ind.SetChromosomalData(1, pool1.Make(), pool1.Make());
    std::ostringstream data, unused;
    ind.WriteVEXA(unused, data, true, true);
    std::string record = data.str();
    std::vector<unsigned> counts{40, 64};
    TempFile file("truncated.bin");

    // Each length cuts the 64-byte record that has missing marks. Lengths 0 and 3 end inside the
    // status, and 10 ends inside bytes 4 to 11. Length 43 is one byte short of the 44 needed
    // without marks, and 44 and 63 end at or inside the marks. The message must name both the file
    // and the part that ran short.
    struct Case { std::size_t length; bool withMissing; const char* part; };
    for (Case c : {Case{0, false, "status"}, Case{3, false, "status"}, Case{10, false, "second haplotype of chromosome 0"},
                   Case{43, false, "first haplotype of chromosome 1"},
                   Case{44, true, "missing-data marks of chromosome 0"},
                   Case{63, true, "missing-data marks of chromosome 1"}}) {
        file.Write(record.substr(0, c.length));
        std::ifstream in(file.path, std::ios::binary);
        Individual target(0, 1000, 2);
        try {
            target.ReadBinaryVexa(&in, c.withMissing, true, counts, file.path);
            ADD_FAILURE() << "no exception for a record of " << c.length << " bytes";
        } catch (const Utility::Exception::FileIO& e) {
            EXPECT_EQ(e.GetFilename(), file.path);
            EXPECT_NE(e.GetErrorMessage().find(file.path), std::string::npos) << e.GetErrorMessage();
            EXPECT_NE(e.GetErrorMessage().find(c.part), std::string::npos) << e.GetErrorMessage();
        }
    }

    // Too few locus counts for the chromosomes, and no stream at all.
    file.Write(record);
    std::ifstream in(file.path, std::ios::binary);
    Individual target(0, 1000, 2);
    std::vector<unsigned> oneCount{40};
    // This gives one locus count for an individual with two chromosomes.
    EXPECT_THROW(target.ReadBinaryVexa(&in, false, true, oneCount, file.path), Utility::Exception::FileIO);
    // A null stream throws FileIO, here without a file name.
    EXPECT_THROW(target.ReadBinaryVexa(nullptr, false, true, counts), Utility::Exception::FileIO);
}
