/*
 * Tests the genotype lookups by sending genotype strings through GetValue and checking both the
 * code returned and the exact text printed to standard output. They then check the reverse mapping
 * from codes back to spellings, the skipped list, the report written by operator>> and the header.
 * RunSteps drives every input through the base TypeLookup reference, so GenoLookup and
 * GenoBPLookup share the same checks.
 */
#include "foundation/GenoLookup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One input, the code it must map to, and the exact standard output it must produce; an empty
// printed string means the call must print nothing.
struct Step {
    const char* text;
    int code;
    const char* printed;
};

// Output is captured separately for each step, so a message is matched to the input that caused it
// and a silent step is checked to stay silent.
void RunSteps(Utility::TypeLookup& lookup, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(lookup.GetValue(step.text), step.code) << step.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), step.printed) << step.text;
    }
}

// Trace: the first homozygote 1/1 gets 1, the next homozygote 2/2 gets 3, and 1/2 gets 2, as does
// its reversal 2/1. A third allele (3/3, 1/3) gets 0 with a skip message, 0/1 and x/1 get 0
// silently, and 12 without the delimiter reports an unbalance.
TEST(GenoLookup, DelimitedGenotypesLearnSpellingsInOrder) {
    Utility::GenoLookup lookup('/', "Marker 1");
    RunSteps(lookup, {
                         {"1/1", 1, ""},
                         {"2/2", 3, ""},
                         {"1/2", 2, ""},
                         {"2/1", 2, ""},
                         {"1/2", 2, ""},
                         {"3/3", 0, "Skipping genotype: 3/3\n"},
                         {"1/3", 0, "Skipping genotype: 1/3\n"},
                         {"0/1", 0, ""},
                         {"x/1", 0, ""},
                         {"12", 0, "Unbalanced Genotype: 12. Expected delimeter: /.\n"},
                     });
    // Only the inputs that printed a skip message are listed, in the order they came.
    EXPECT_EQ(lookup.GetSkipped(), (std::vector<std::string>{"3/3", "1/3"}));

    // Codes 1 to 3 give back the first spelling learned for each, and 0, 4 and -1 all give M.
    const char* expected[] = {"M", "1/1", "1/2", "2/2", "M", "M"};
    for (int code = 0; code <= 4; ++code)
        EXPECT_EQ(lookup.GetValue(code), expected[code]);
    EXPECT_EQ(lookup.GetValue(-1), "M");

    std::ostringstream os;
    // In the report, the heterozygote line lists every spelling seen for it, in the order seen,
    // followed by its code.
    lookup >> os;
    EXPECT_EQ(os.str(), "\n***** Marker 1 *****\n"
                        "\t1/1 -> Homozygote 1(1)\n"
                        "\t2/2 -> Homozygote 2(3)\n"
                        "\t1/2, 2/1 -> Heterozygotes(2)\n"
                        "\n");
    EXPECT_EQ(lookup.GetHeader(), "Marker 1");
}

TEST(GenoLookup, LargeAllelesAreNotMissing) {
    // 65536 * 65536 wraps to 0 in 32 bits; the genotype is still present.
    Utility::GenoLookup lookup('-', "big");
    // A first allele too large to hold still counts as present, so the pair with 1 is a
    // heterozygote and gets 2.
    RunSteps(lookup, {{"65536-65536", 1, ""}, {"99999999999999999999-1", 2, ""}});
}

TEST(GenoBPLookup, BasePairGenotypes) {
    Utility::GenoBPLookup lookup("bp");
    // GG takes slot 1 although AA came first, and AA takes 3. TT and CT are skipped once both
    // homozygotes are known, AAx maps like AA, and the empty input prints an empty skipped
    // spelling.
    RunSteps(lookup, {
                         {"AA", 3, ""},
                         {"GG", 1, ""},
                         {"TT", 0, "Skipping genotype: TT\n"},
                         {"AG", 2, ""},
                         {"GA", 2, ""},
                         {"AAx", 3, ""},
                         {"CT", 0, "Skipping genotype: CT\n"},
                         {"", 0, "Skipping genotype: \n"},
                     });
    EXPECT_EQ(lookup.GetValue(1), "GG");
    EXPECT_EQ(lookup.GetValue(3), "AA");

    // A first homozygote of T or G fills the first slot.
    Utility::GenoBPLookup other("bp");
    // TT takes slot 1 and CC takes 3, so GG is then a third homozygote and is skipped.
    RunSteps(other, {{"TT", 1, ""}, {"CC", 3, ""}, {"GG", 0, "Skipping genotype: GG\n"}});

    // Without a T or G homozygote the second slot fills first, then the first.
    Utility::GenoBPLookup third("bp");
    // CC takes 3 because no T or G homozygote has appeared, and the later AA falls back to 1.
    RunSteps(third, {{"CC", 3, ""}, {"AA", 1, ""}});
}

} // namespace
