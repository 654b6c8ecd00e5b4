// D', LOD and r² of single pairs, the record layout of a pass, and the
// pass's diagnostics.

#include "ld_core_fixture.h"

#include "ld/LdStatistics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using Simulation::ChromPool;
using Simulation::Locus;
using Simulation::Probabilities;
using Simulation::Visualization::LdPlotter;
using Simulation::Visualization::LdRecord;
using Simulation::Visualization::LdValues;
using Simulation::Visualization::PairStatistics;
using TestLd::HaplotypePool;
using TestLd::LdSettings;
using TestLd::RunPass;

namespace {

// Prints with four decimals through a double, giving the same text the report shows, so
// expectations are exact strings. For example, 0.99996f becomes "1.0000".
std::string Fixed4(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
    return text;
}

// A pool of two loci 1,000 bp apart with the given haplotype counts
// (AB, Ab, aB, ab), its frequencies set from all chromosomes.
HaplotypePool TwoLoci(unsigned AB, unsigned Ab, unsigned aB, unsigned ab) {
    HaplotypePool pool({5000, 6000});
    pool.Add({false, false}, AB);
    pool.Add({false, true}, Ab);
    pool.Add({true, false}, aB);
    pool.Add({true, true}, ab);
    pool.SetFrequencies(pool.chromosomes.size());
    return pool;
}

// A piece of expected text: literal text, or a number with a given count
// of decimals.
struct Piece {
    // The two converting constructors let a brace list mix literal text and decimal counts, as in
    // {"(", 8, ")"}. A literal piece carries decimals -1, which is how Matches tells the kinds
    // apart.
    Piece(const char* text) : text(text), decimals(-1) {}
    Piece(int decimals) : decimals(decimals) {}
    std::string text;
    int decimals;
};

// Walks s with one cursor. A literal must sit exactly at the cursor; a number needs one or more
// digits, a '.', then the given count of digits; and the whole string must be used up. No sign is
// accepted, so "-0.5" fails a number piece.
bool Matches(const std::string& s, const std::vector<Piece>& pieces) {
    std::size_t at = 0;
    for (const Piece& p : pieces) {
        if (p.decimals < 0) {
            if (s.compare(at, p.text.size(), p.text) != 0)
                return false;
            at += p.text.size();
            continue;
        }
        const std::size_t start = at;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
            ++at;
        if (at == start || at >= s.size() || s[at] != '.')
            return false;
        ++at;
        // Exactly p.decimals digits are consumed, and a surplus digit is left for the next piece
        // or the end check. So "1.234" fails a two-decimal piece at the end of the text.
        for (int d = 0; d < p.decimals; ++d, ++at)
            if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at])))
                return false;
    }
    return at == s.size();
}

} // namespace

class LdStatistics : public LdSettings {};

TEST_F(LdStatistics, WorkedExamples) {
    struct Case {
        const char* name;
        unsigned AB, Ab, aB, ab;
        const char* dPrime;
        const char* lod;
        const char* rSquared;
    };
    // Anti-phase has a negative D yet the same D', LOD and r² as in-phase, so the reported D'
    // carries no sign. The last case has pA = 0.8, pB = 0.75 and pAB = 600 / 1000 = 0.6 = pA·pB,
    // so D is 0 even though the allele frequencies differ.
    const Case cases[] = {
        {"in phase", 750, 0, 0, 750, "1.0000", "451.5450", "1.0000"},
        {"anti-phase", 0, 750, 750, 0, "1.0000", "451.5450", "1.0000"},
        {"equilibrium", 375, 375, 375, 375, "0.0000", "0.0000", "0.0000"},
        {"equilibrium, unequal alleles", 600, 200, 150, 50, "0.0000", "0.0000", "0.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HaplotypePool pool = TwoLoci(c.AB, c.Ab, c.aB, c.ab);
        ChromPool::fastLD = true;   // 1500 counted, the default
        LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
        RunPass(plotter);
        ASSERT_EQ(plotter.GetRecordCount(), 1u);
        const LdRecord& r = plotter.GetRecords()[0];
        EXPECT_EQ(Fixed4(r.dPrime), c.dPrime);
        EXPECT_EQ(Fixed4(r.lod), c.lod);
        EXPECT_EQ(Fixed4(r.rSquared), c.rSquared);
        EXPECT_FALSE(std::signbit(r.dPrime));   // never -0
    }
}

TEST_F(LdStatistics, PartialDisequilibrium) {
    // pA = 0.6, pB = 0.5; D = 0.4 * 0.3 - 0.2 * 0.1 = 0.1, Dmax = min(0.3, 0.2).
    Locus a(0, 0, 0.6f, 0.4f), b(1, 0, 0.5f, 0.5f);
    Probabilities p;
    p.count[0] = 40;
    p.count[1] = 20;
    p.count[2] = 10;
    p.count[3] = 30;
    // The counts sum to 100, so the frequencies are 0.4, 0.2, 0.1 and 0.3 in AB, Ab, aB, ab order,
    // the order in which the LOD terms below pair them with their expected products.
    p.SetFrequencies();
    const LdValues v = PairStatistics(a, b, 0, 1, p);
    EXPECT_NEAR(v.dPrime, 0.5f, 1e-6);
    // r² = D² / (pA·pa·pB·pb) = 0.01 / (0.6·0.4·0.5·0.5) = 0.01 / 0.06.
    EXPECT_NEAR(v.rSquared, 0.01f / 0.06f, 1e-6);
    // Each count is multiplied by the log of its observed frequency over the product of its allele
    // frequencies; AB, for instance, gives 40·ln(0.4 / 0.3). The sum is turned into a base-10 log
    // by dividing by ln 10.
    const double lod = (40 * std::log(0.4 / 0.3) + 20 * std::log(0.2 / 0.3) + 10 * std::log(0.1 / 0.2) +
                        30 * std::log(0.3 / 0.2)) / std::log(10.0);
    EXPECT_NEAR(v.lod, lod, 1e-4);
}

TEST_F(LdStatistics, DistanceLimitAndRecordLayout) {
    struct Case {
        std::vector<unsigned> locations;
        bool current;                      // CalculateLD2, else CalculateLD
        std::vector<unsigned> firstRecord;
        std::vector<std::pair<int, int> > records;   // (-1, -1) for an empty-row marker
    };
    // A pair 499,999 bp apart is kept and one 500,000 apart is not. CalculateLD2 leaves a sentinel
    // with a null locusA for a non-last locus with an empty row. CalculateLD leaves nothing, so
    // that locus's first record equals the next one's, as {0, 1, 1, 2} shows. The last locus's
    // first record is the record count.
    const std::vector<Case> cases = {
        {{0, 499999}, true, {0, 1}, {{0, 1}}},
        {{0, 500000}, true, {0, 1}, {{-1, -1}}},
        {{0, 500000}, false, {0, 0}, {}},
        {{10, 20, 30}, true, {0, 2, 3}, {{0, 1}, {0, 2}, {1, 2}}},
        {{10, 20, 30}, false, {0, 2, 3}, {{0, 1}, {0, 2}, {1, 2}}},
        {{0, 100, 600000, 600001}, true, {0, 1, 2, 3}, {{0, 1}, {-1, -1}, {2, 3}}},
        {{0, 100, 600000, 600001}, false, {0, 1, 1, 2}, {{0, 1}, {2, 3}}},
        {{77}, true, {0}, {}},
        {{77}, false, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.locations) + (c.current ? " CalculateLD2" : " CalculateLD"));
        HaplotypePool pool(c.locations);
        // Odd loci get the true allele on the three "one" chromosomes and even loci on the two
        // "other" ones, while four chromosomes are all false. Every locus is therefore polymorphic
        // over the 9, and none is dropped as monomorphic loci are.
        std::vector<bool> one(c.locations.size(), true), other(c.locations.size(), false);
        for (std::size_t k = 0; k < one.size(); k += 2)
            other[k] = true, one[k] = false;
        pool.Add(one, 3);
        pool.Add(other, 2);
        pool.Add(std::vector<bool>(c.locations.size(), false), 4);
        pool.SetFrequencies(9);
        LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
        RunPass(plotter, c.current);
        ASSERT_EQ(plotter.GetLoci().size(), c.locations.size());
        EXPECT_EQ(std::vector<unsigned>(plotter.GetFirstRecordOfLocus(),
                                        plotter.GetFirstRecordOfLocus() + c.locations.size()),
                  c.firstRecord);
        ASSERT_EQ(plotter.GetRecordCount(), c.records.size());
        const Locus* base = plotter.GetLoci().data();
        for (std::size_t k = 0; k < c.records.size(); ++k) {
            const LdRecord& r = plotter.GetRecords()[k];
            if (c.records[k].first < 0) {
                EXPECT_TRUE(r.sentinel);
                EXPECT_EQ(r.locusA, nullptr);
            } else {
                EXPECT_FALSE(r.sentinel);
                EXPECT_EQ(r.locusA - base, c.records[k].first);
                EXPECT_EQ(r.locusB - base, c.records[k].second);
            }
        }
        // The entry after the last counted record is a sentinel end marker in every case here.
        EXPECT_TRUE(plotter.GetRecords()[c.records.size()].sentinel);   // the end marker
    }
}

// Monomorphic loci are dropped when the plotter is built. Even so, each pass kind, run in turn on
// the same plotter, leaves a non-null records array whose first entry is the end marker, with no
// blocks.
TEST_F(LdStatistics, PassWithoutQualifyingLociGivesEmptyResults) {
    HaplotypePool pool({100, 200, 300});
    pool.Add({false, false, false}, 10);
    pool.SetFrequencies(10);   // every locus monomorphic
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    ASSERT_TRUE(plotter.GetLoci().empty());
    for (bool current : {true, false}) {
        RunPass(plotter, current);
        EXPECT_EQ(plotter.GetRecordCount(), 0u);
        ASSERT_NE(plotter.GetRecords(), nullptr);
        EXPECT_TRUE(plotter.GetRecords()[0].sentinel);
        EXPECT_TRUE(plotter.Init()->empty());
        EXPECT_EQ(plotter.GetBlocks().NodeCount(), 0u);
    }
}

// The current pass prints only a timing line with two eight-decimal numbers. The older pass prints
// the SNP names tab-separated, then one row per locus with its index right-aligned in six columns
// and a six-decimal number.
TEST_F(LdStatistics, TimingLineAndOlderPassRows) {
    HaplotypePool pool = TwoLoci(5, 3, 2, 6);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    const std::string current = RunPass(plotter, true);
    EXPECT_TRUE(Matches(current, {"\nCalculating LD Took: ", 8, " (", 8, ")\n"})) << current;
    const std::string older = RunPass(plotter, false);
    EXPECT_TRUE(Matches(older, {"Attempting to write LD data for SNPs SNP0\tSNP1\n     0 ", 6, "\n     1 ", 6, "\n"}))
        << older;
    // The messages never change the format of standard output.
    EXPECT_EQ(std::cout.flags(), std::ios_base::dec | std::ios_base::skipws);
    EXPECT_EQ(std::cout.precision(), 6);
}

TEST_F(LdStatistics, StoppedPassKeepsTheRowsDone) {
    HaplotypePool pool = TwoLoci(5, 3, 2, 6);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    // Clearing the run flag before the pass stops it before any row is done, yet the timing line
    // is still printed.
    ChromPool::continueRunning = false;
    const std::string out = RunPass(plotter);
    EXPECT_EQ(plotter.GetRecordCount(), 0u);
    EXPECT_NE(out.find("Calculating LD Took: "), std::string::npos);
}

TEST_F(LdStatistics, DPrimeAboveOneIsReportedAndKept) {
    // Allele frequencies that the haplotypes miss by less than the tolerance.
    Locus a(0, 0, 0.00005f, 0.99995f, 0, 0, "A", 10), b(1, 0, 0.00005f, 0.99995f, 0, 0, "B", 20);
    Probabilities p;
    p.count[0] = 1;
    p.count[3] = 9999;
    p.SetFrequencies();
    LdValues v{};
    const std::string out = TestSupport::Capture([&] { v = PairStatistics(a, b, 0, 1, p); });
    EXPECT_GT(v.dPrime, 1.01f);
    // The warning row holds the two names, D', eight frequencies to three decimals, then the four
    // counts in AB, Ab, aB, ab order. D' itself is returned unclamped.
    EXPECT_EQ(out, "\tA\tB\t" + Fixed4(v.dPrime) + "\t0.000\t1.000\t0.000\t1.000\t0.000\t0.000\t0.000\t1.000\t1\t0\t0\t9999\n");
}

TEST_F(LdStatistics, MarginalsThatDoNotAddUpEndTheRun) {
    HaplotypePool pool = TwoLoci(500, 250, 250, 500);
    // Counts of 500, 250, 250 and 500 out of 1,500 give pAB = 0.3333 and pAb = 0.1667, which sum
    // to 0.5 and miss the locus's 0.45 by far more than the tolerance. CalculateLD2 then prints
    // the report below and exits with code 1.
    pool.loci[0].SetFreq1(0.45f).SetFreq2(0.55f);   // the haplotypes say 0.5
    // Death tests match standard error, so inside the child the report written to standard output
    // is redirected there; the pattern escapes its parentheses and plus signs.
    EXPECT_EXIT(TestSupport::StdoutToStderr([&] {
                    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
                    plotter.CalculateLD2("x");
                }),
                testing::ExitedWithCode(1),
                "Marginals aren't adding up for 0x1 0x1:\nP\\(A\\): 0.4500 != P\\(AB\\) 0.3333 \\+ P\\(Ab\\) 0.1667\n"
                "\nP\\(A\\): 0.4500 P\\(a\\): 0.5500, P\\(B\\) 0.5000 P\\(b\\) 0.5000\nSNP0\t5000\t\nSNP1\t6000\t\n"
                "Report For Probabilities \\(0x1\\)\nC\\(AB\\) 500 C\\(Ab\\) 250 C\\(aB\\) 250 C\\(ab\\) 500\n"
                "P\\(AB\\): 0.33 P\\(Ab\\) 0.17 P\\(aB\\) 0.17 P\\(ab\\) 0.33\n");
}
