/*
 * Tests AllelicDecoder, which learns allele texts per locus from seed lines (SeedEncodings), ranks
 * them when Verify runs and then turns a line's texts into rank codes (ParseLine). The calls must
 * come in that order: ranking and locus flags change only in Verify, so texts learned after it
 * decode by the old ranking until Verify runs again. Ranked texts decode to their 1-based rank,
 * and unranked or empty texts decode to -1. A missing text at a ranked locus is decoded by a draw
 * from the global random generator, weighted over the locus total.
 */
#include "foundation/AllelicDecoder.h"
#include "foundation/Random.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Genetics::AllelicDecoder;

// Verify prints this, then the locus count, then "#with Missing Data: " and how many loci saw the
// missing text.
const char* const kSummary = "Verification of seed data has completed. Total SNPs: ";

// Learns one haplotype line per entry, the way the seed reader does: four
// leading columns, then one allele text per locus.
void Learn(AllelicDecoder& decoder, const std::vector<std::string>& alleleColumns) {
    // The four dummy columns are skipped by the skip count of 4, and a per-locus count of 1 makes
    // each remaining column its own locus.
    for (const auto& columns : alleleColumns)
        decoder.SeedEncodings(("id fam x y " + columns).c_str(), 1, 4);
}

// Lines for a single locus: each text repeated by its count.
std::vector<std::string> SingleLocus(const std::vector<std::pair<std::string, int>>& counts) {
    std::vector<std::string> lines;
    for (const auto& entry : counts)
        for (int i = 0; i < entry.second; ++i)
            lines.push_back(entry.first);
    return lines;
}

// Captures standard output so a test can compare the summary Verify prints, and also checks that
// Verify reports success.
std::string VerifyOutput(AllelicDecoder& decoder, unsigned limit) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decoder.Verify(limit));
    return testing::internal::GetCapturedStdout();
}

// ranked is the expected alleles list after Verify, decodes pairs a text with the code ParseLine
// should give it, and hasMissing is whether the locus saw the missing text "?".
struct RankingCase {
    const char* name;
    std::vector<std::pair<std::string, int>> counts;
    std::vector<std::string> ranked;
    std::vector<std::pair<std::string, int>> decodes;  // non-missing texts
    bool hasMissing;
};

// Worked case "beyond the limit": A 5, C 3, G 2, T 1 with a limit of 2 keeps all four texts in the
// ranking, but only A and C decode, to 1 and 2; G and T give -1. With A and G both at 10, only G
// is kept, so A gives -1.
TEST(AllelicDecoder, RanksTextsByCountLastTextWinsTiesMissingTextNeverRanked) {
    const std::vector<RankingCase> cases = {
        {"two alleles and missing", {{"A", 30}, {"G", 10}, {"?", 5}}, {"A", "G"},
         {{"A", 1}, {"G", 2}, {"C", -1}, {"", -1}}, true},
        {"tie keeps the text sorting last", {{"A", 10}, {"G", 10}}, {"G"},
         {{"G", 1}, {"A", -1}}, false},
        {"missing text most frequent", {{"?", 40}, {"A", 10}, {"G", 5}}, {"A", "G"},
         {{"A", 1}, {"G", 2}}, true},
        {"missing text never displaces a tied allele", {{"1", 10}, {"?", 10}, {"2", 3}}, {"1", "2"},
         {{"1", 1}, {"2", 2}}, true},
        {"beyond the limit", {{"A", 5}, {"C", 3}, {"G", 2}, {"T", 1}}, {"A", "C", "G", "T"},
         {{"A", 1}, {"C", 2}, {"G", -1}, {"T", -1}}, false},
        {"only missing data", {{"?", 7}}, {}, {{"A", -1}, {"", -1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AllelicDecoder decoder("?");
        Learn(decoder, SingleLocus(c.counts));
        EXPECT_EQ(VerifyOutput(decoder, 2),
                  std::string(kSummary) + "1 #with Missing Data: " + (c.hasMissing ? "1" : "0") + "\n");
        ASSERT_EQ(decoder.GetLoci().size(), 1u);
        const auto& parser = decoder.GetLoci()[0];
        EXPECT_EQ(parser.alleles, c.ranked);
        EXPECT_EQ(parser.alleleLimit, 2u);
        ASSERT_EQ(decoder.GetLocusFlags().size(), 1u);
        // A locus is flagged true exactly when no missing text was seen there.
        EXPECT_EQ(decoder.GetLocusFlags()[0], !c.hasMissing);
        for (const auto& d : c.decodes) {
            std::vector<int> codes;
            // The same four leading columns and a per-locus count of 1 give one code per locus,
            // starting at locus 0.
            EXPECT_TRUE(decoder.ParseLine(("id fam x y " + d.first).c_str(), codes, 1, 4, 0));
            EXPECT_EQ(codes, std::vector<int>{d.second}) << "text '" << d.first << "'";
        }
    }
}

// Locus 0 ranks A, G; locus 1 ranks A (12), G (8); locus 2 has nothing ranked.
TEST(AllelicDecoder, MissingTextDrawsFromGlobalGeneratorOverLocusTotal) {
    // Per locus: locus 0 A 30, G 10, ? 5; locus 1 ? 25, A 12, G 8; locus 2 only
    // missing texts. 45 lines, so every total is 45.
    std::vector<std::string> lines;
    for (int i = 0; i < 45; ++i) {
        std::string a = i < 30 ? "A" : i < 40 ? "G" : "?";
        std::string b = i < 25 ? "?" : i < 37 ? "A" : "G";
        lines.push_back(a + " " + b + " ?");
    }
    AllelicDecoder decoder("?");
    Learn(decoder, lines);
    EXPECT_EQ(VerifyOutput(decoder, 2), std::string(kSummary) + "3 #with Missing Data: 3\n");

    // The twin starts from the same seed, so it replays exactly the draws the decoder takes from
    // the global generator.
    const long seed = 90125;
    Utility::Random::globalGenerator.Seed(seed);
    Utility::Random twin;
    twin.Seed(seed);

    // Indexed by code, 1 or 2; index 0 stays unused.
    int seen[2][3] = {};
    for (int round = 0; round < 300; ++round) {
        std::vector<int> codes;
        ASSERT_TRUE(decoder.ParseLine("id fam x y ? ? ?", codes, 1, 4, 0));
        // One draw per ranked locus, in locus order; the locus without a
        // ranked text gives -1 and draws nothing.
        int expected0 = twin(45) < 30 ? 1 : 2;
        // Locus 1's draw covers its whole total of 45, including its 25 missing texts: only 0 to
        // 11 give A, and 12 to 44 give G. Computing expected0 first keeps the twin's draws in
        // locus order.
        int expected1 = twin(45) < 12 ? 1 : 2;
        ASSERT_EQ(codes, (std::vector<int>{expected0, expected1, -1})) << "round " << round;
        ++seen[0][codes[0]];
        ++seen[1][codes[1]];
    }
    // Both codes must turn up at each locus, so the draws are not stuck on one outcome.
    EXPECT_GT(seen[0][1], 0);
    EXPECT_GT(seen[0][2], 0);
    EXPECT_GT(seen[1][1], 0);
    EXPECT_GT(seen[1][2], 0);
    // The generators match after 300 rounds only if each line took exactly two draws and locus 2
    // took none.
    EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom());
}

TEST(AllelicDecoder, EmptyDecoderReportsZeroAndDecodesNothing) {
    AllelicDecoder decoder("?");
    // Blank lines and lines with no more columns than are skipped add no loci.
    decoder.SeedEncodings("", 1, 4);
    decoder.SeedEncodings("  \t ", 1, 4);
    decoder.SeedEncodings("id fam x", 1, 4);  // fewer columns than skipped
    EXPECT_EQ(VerifyOutput(decoder, 2), std::string(kSummary) + "0 #with Missing Data: 0\n");
    std::vector<int> codes = {7, 7};
    // With no loci, ParseLine fails and leaves codes empty, so the old 7s are cleared.
    EXPECT_FALSE(decoder.ParseLine("id fam x y A", codes, 1, 4, 0));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(AllelicDecoder::GetMissingValue(), -1);
}

// Only "A C T" reaches a third locus, so the locus count follows the longest line and locus 2's
// total is 1.
TEST(AllelicDecoder, LociFollowLongestLineAndShortLinesRepeatTheirLastText) {
    AllelicDecoder decoder("?");
    Learn(decoder, {"A C T", "A C", "G C"});
    VerifyOutput(decoder, 2);
    ASSERT_EQ(decoder.GetLoci().size(), 3u);
    EXPECT_EQ(decoder.GetLoci()[2].total, 1u);

    struct ParseCase {
        const char* line;
        int perLocus;
        int start;
        bool result;
        std::vector<int> codes;
    };
    // codes always has one entry per locus; in these cases, loci that the walk leaves unvisited
    // keep 0, and a start of 3 makes ParseLine return false.
    const std::vector<ParseCase> cases = {
        {"id fam x y G T", 1, 0, true, {2, -1, 1}},  // locus 2 decodes "T" again
        {"id fam x y A C T extra", 1, 0, true, {1, 1, 1}},
        {"", 1, 0, true, {-1, -1, -1}},  // the empty text at every locus
        {"id fam x y G T", 1, 2, true, {2, 0, 0}},
        {"id fam x y G T", 1, 3, false, {0, 0, 0}},
        {"id fam x y G T", 2, 0, true, {2, -1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int> codes;
        EXPECT_EQ(decoder.ParseLine(c.line, codes, c.perLocus, 4, c.start), c.result) << c.line;
        EXPECT_EQ(codes, c.codes) << c.line << " perLocus " << c.perLocus << " start " << c.start;
    }
}

TEST(AllelicDecoder, DegenerateArgumentsNeitherDivideByZeroNorRunPastTheLoci) {
    AllelicDecoder decoder("?");
    // A per-locus count of 0 adds no loci rather than dividing by zero.
    decoder.SeedEncodings("id fam x y A C", 0, 4);  // no texts per locus
    EXPECT_TRUE(decoder.GetLoci().empty());
    // The negative skip is treated as 0, so "A" and "C" become loci 0 and 1.
    decoder.SeedEncodings("A C", 1, -1);  // a negative skip skips nothing
    ASSERT_EQ(decoder.GetLoci().size(), 2u);
    EXPECT_EQ(decoder.GetLoci()[1].total, 1u);
    EXPECT_EQ(decoder.GetLoci()[1].counts.count("C"), 1u);
    VerifyOutput(decoder, 2);

    std::vector<int> codes;
    // Whether the per-locus count is zero or negative, or the start lies far below 0, both loci
    // still decode to 1, neither stopping early nor running past the second locus.
    EXPECT_TRUE(decoder.ParseLine("A C", codes, 0, 0, 0));  // counter never advances
    EXPECT_EQ(codes, (std::vector<int>{1, 1}));
    EXPECT_TRUE(decoder.ParseLine("A C", codes, 1, 0, -5));  // counter starts far below
    EXPECT_EQ(codes, (std::vector<int>{1, 1}));
    EXPECT_TRUE(decoder.ParseLine("A C", codes, -1, 0, 0));
    EXPECT_EQ(codes, (std::vector<int>{1, 1}));
}

TEST(AllelicDecoder, LearningAfterVerifyLeavesRankingUntilVerifiedAgain) {
    AllelicDecoder decoder("?");
    // Locus 0 now has A 2 and G 1; the next two lines add G twice more and create locus 1 with T 1
    // and ? 1.
    Learn(decoder, {"A", "A", "G"});
    VerifyOutput(decoder, 2);
    Learn(decoder, {"G T", "G ?"});  // a second locus appears, unranked

    Utility::Random::globalGenerator.Seed(7);
    Utility::Random twin;
    twin.Seed(7);
    std::vector<int> codes;
    EXPECT_TRUE(decoder.ParseLine("id fam x y A ?", codes, 1, 4, 0));
    // Before the second Verify, A still decodes as 1, and the unranked locus 1 gives -1 without
    // drawing, as the unchanged generator below shows.
    EXPECT_EQ(codes, (std::vector<int>{1, -1}));
    EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom());

    EXPECT_EQ(VerifyOutput(decoder, 2), std::string(kSummary) + "2 #with Missing Data: 1\n");
    // After the second Verify, G (3) outranks A (2).
    EXPECT_EQ(decoder.GetLoci()[0].alleles, (std::vector<std::string>{"G", "A"}));
    EXPECT_EQ(decoder.GetLoci()[1].alleles, (std::vector<std::string>{"T"}));
    EXPECT_EQ(decoder.GetLocusFlags().size(), 2u);
}

} // namespace
