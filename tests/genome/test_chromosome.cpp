/*
 * Tests Chromosome on loci laid out by PoolLoci: the binary record of 32-bit words with bits past
 * the locus count kept zero, its round trip through ReadBinary with model loci, how many draws
 * InitLoci and Distort take from the global generator, inversion, and the text and ped forms.
 * Every generator is seeded, so each expected value is fixed.
 */
#include "chromosome_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>

using Simulation::Chromosome;
using TestGenome::Bits;
using TestGenome::PoolLoci;

TEST(ChromosomeBinary, RecordLayoutAndRoundTrip) {
    struct Case { std::size_t loci; std::size_t bytes; };
    std::mt19937 rng(3);
    // The record is (loci / 32 + 1) words, so even a multiple of 32 gets one more: 0 loci take 4
    // bytes, 37 take 8, 64 take 12 and 100 take 16.
    for (Case c : {Case{0, 4}, Case{37, 8}, Case{64, 12}, Case{100, 16}}) {
        PoolLoci pool(c.loci, 10, 0.0);
        Chromosome chrom = pool.Random(rng);
        chrom.Invert();   // sets many bits; none may leak past the count
        std::ostringstream out;
        chrom.WriteBinary(out);
        std::string bytes = out.str();
        ASSERT_EQ(bytes.size(), c.bytes) << c.loci << " loci";
        for (std::size_t i = 0; i < c.loci; ++i) {
            // Bit i lies in word i / 32, byte (i % 32) / 8 of that word, bit i % 8 of that byte;
            // locus 37 is byte 4, bit 5.
            unsigned char byte = static_cast<unsigned char>(bytes[(i / 32) * 4 + (i % 32) / 8]);
            EXPECT_EQ((byte >> (i % 8)) & 1u, chrom.Allele(i) ? 1u : 0u) << "bit " << i;
        }
        for (std::size_t i = c.loci; i < bytes.size() * 8; ++i) {
            unsigned char byte = static_cast<unsigned char>(bytes[(i / 32) * 4 + (i % 32) / 8]);
            EXPECT_EQ((byte >> (i % 8)) & 1u, 0u) << "bit beyond the count " << i;
        }

        Chromosome back;
        std::istringstream in(bytes);
        // Model loci are listed out of order, so the check shows that key j holds model[j]'s
        // allele rather than a sorted position; they are used only where locus 5 exists.
        std::vector<unsigned> model = c.loci > 5 ? std::vector<unsigned>{5, 1} : std::vector<unsigned>{};
        back.ReadBinary(in, c.loci, &model, true);
        EXPECT_TRUE(back.IsResolved());
        EXPECT_EQ(Bits(back, c.loci), Bits(chrom, c.loci));
        for (std::size_t j = 0; j < model.size(); ++j)
            EXPECT_EQ(back.GetModelAlleles().at(static_cast<unsigned>(j)), chrom.Allele(model[j]));
    }
}

// A chromosome read with model loci holds model locus j's allele under key
// j, and nothing else, whatever chromosomes were read and let go of before
// it: runs of reads with the same model loci, with more, fewer or none, on
// records of other alleles, and over a chromosome read into again.
TEST(ChromosomeBinary, ModelAllelesAreThoseOfTheRecordReadLast) {
    const std::size_t loci = 70;
    std::mt19937 rng(11);
    const std::vector<std::vector<unsigned>> models = {{5, 1}, {5, 1}, {69, 0, 33}, {2}, {}, {1, 5}, {5, 1}, {40}};
    Chromosome reused;
    for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < models.size(); ++k) {
            std::vector<unsigned> model = models[k];
            // The same record size as WriteBinary produces: 70 loci give 12 bytes of random
            // content.
            std::string record((loci / 32 + 1) * 4, '\0');
            for (char& byte : record)
                byte = static_cast<char>(rng() & 0xff);
            std::vector<Chromosome> batch(4);
            for (int which = 0; which < 5; ++which) {
                // Four fresh chromosomes, then one reused across every round and model, so model
                // alleles left over from an earlier read would show as extra or wrong keys.
                Chromosome& c = which < 4 ? batch[static_cast<std::size_t>(which)] : reused;
                std::istringstream in(record);
                c.ReadBinary(in, loci, &model, true);
                std::map<unsigned, bool> expected;
                for (std::size_t j = 0; j < model.size(); ++j) {
                    const unsigned x = model[j];
                    expected[static_cast<unsigned>(j)] =
                        ((static_cast<unsigned char>(record[(x / 32) * 4 + (x % 32) / 8]) >> (x % 8)) & 1u) != 0;
                }
                ASSERT_EQ(c.GetModelAlleles(), expected) << "round " << round << " model " << k << " copy " << which;
            }
        }   // the batch goes, its maps with it
}

TEST(ChromosomeBinary, StrayBitsBeyondTheCountAreDropped) {
    // Every bit is set, but for 37 loci byte 4 holds bits 32 to 39, and only 32 to 36 survive,
    // giving 0x1f; later bytes must come out zero.
    std::string record(8, '\xff');
    std::istringstream in(record);
    Chromosome c;
    c.ReadBinary(in, 37, nullptr, true);
    std::ostringstream out;
    c.WriteBinary(out);
    EXPECT_EQ(out.str(), std::string("\xff\xff\xff\xff\x1f\x00\x00\x00", 8));
}

TEST(Chromosome, InitialisationDistortionAndInversion) {
    PoolLoci pool(10, 10, 0.0);
    pool.loci[2].SetFreq1(1.0f);   // always allele 1
    pool.loci[3].SetFreq1(0.0f);   // allele 2 unless the draw is exactly 0
    Utility::Random::globalGenerator.Seed(9);
    Chromosome c = pool.Make();
    c.InitLoci();
    EXPECT_TRUE(c.IsResolved());
    EXPECT_FALSE(c.Allele(2));
    EXPECT_TRUE(c.Allele(3));

    // One draw per locus: the next output after InitLoci is the 11th.
    Utility::Random twin(9);
    for (int i = 0; i < 10; ++i)
        twin.drand();
    EXPECT_EQ(Utility::Random::globalGenerator.drand(), twin.drand());

    // flipsAtMost also counts the lrand(0, 9) draws Distort is expected to take, since the probe
    // replays that many before comparing the next BRandom; a zero or negative rate takes none.
    struct Case { double rate; std::size_t flipsAtMost; };
    for (Case k : {Case{0.25, 2}, Case{0.05, 0}, Case{0.0, 0}, Case{-1.0, 0}}) {
        // A copy, so c stays the reference that each rate's changes are counted against.
        Chromosome d = c;
        Utility::Random::globalGenerator.Seed(4);
        Utility::Random probe(4);
        d.Distort(k.rate);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < 10; ++i)
            changed += d.Allele(i) != c.Allele(i);
        EXPECT_LE(changed, k.flipsAtMost);
        for (std::size_t i = 0; i < k.flipsAtMost; ++i)
            probe.lrand(0, 9);
        EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), probe.BRandom()) << "rate " << k.rate;
    }

    Chromosome e = c;
    e.Invert();
    // Invert flips every allele, and a second Invert restores the first exactly.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NE(e.Allele(i), c.Allele(i));
    e.Invert();
    EXPECT_EQ(Bits(e, 10), Bits(c, 10));
}

TEST(Chromosome, TextForms) {
    PoolLoci pool(3, 10, 0.0);
    pool.loci[1].SetFreq1(0.99f).SetFreq2(0.01f);
    Chromosome c = pool.Make();
    // Codes 0, 1, 1 resolve to alleles printed as 1, 2, 2.
    std::vector<int> codes = {0, 1, 1};
    c.InitLoci(codes);
    std::ostringstream all;
    all << c;
    EXPECT_EQ(all.str(), "1 2 2 \n");

    std::ostringstream ped;
    // Only loci 0 and 2 are printed, so the range 0, 0 narrows nothing here and the threshold
    // alone drops locus 1, whose frequency is 0.01.
    c.WritePedFormat(ped, 0.05f, 0, 0);   // locus 1 is below the threshold
    EXPECT_EQ(ped.str(), "1 2 \n");
    std::ostringstream part;
    c.WritePedFormat(part, 0.0f, 1, 2);
    EXPECT_EQ(part.str(), "2 \n");

    testing::internal::CaptureStdout();
    c.ShowGenotypes(1, 'X');
    // Compared character for character, spacing included.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " X 3  0 ...1 ");
}
