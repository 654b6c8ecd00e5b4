/*
 * Tests of SimPreferences reading a preferences file: each test writes text into a scratch
 * directory, reads it with read_config and compares the getters and fields, or the message of the
 * PrefExcept thrown, with fixed expectations. The fixture's Read starts from a default-constructed
 * object, while ReadAgain reads into the current one, so tests can show which settings a second
 * reading resets and which it appends to. Cases cover key and value parsing, defaults, range
 * checks and their order, what MODELFILES relaxes, search size limits, line and file bounds,
 * unreadable values, files that cannot be opened, and the static helpers.
 */
#include "search/Preferences.h"

#include "support/TestSupport.h"
#include "support/WatchedFifo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

using Talvik::PrefExcept;
using Talvik::SimPreferences;

namespace {

// Owns one scratch directory and one SimPreferences for the whole test; the counter gives every
// read a file of its own, so earlier files stay on disk and a test can rebuild the name of the
// last one.
class Preferences : public testing::Test {
protected:
    // Reads the text as a preferences file into fresh preferences; the
    // message of the PrefExcept it throws, or "" when it reads cleanly.
    std::string Read(const std::string& text) {
        // Assigning a fresh object clears everything from earlier reads, including the locus,
        // position and limit lists, which a plain re-read keeps and appends to.
        prefs = SimPreferences();
        return ReadAgain(text);
    }
    // The same into the preferences as they are.
    std::string ReadAgain(const std::string& text) {
        // Names run prefs0.txt, prefs1.txt and so on; the counter is bumped after use, so the last
        // file written is always number files - 1.
        const std::string file = dir.Write("prefs" + std::to_string(files++) + ".txt", text);
        // Only PrefExcept is caught: any other exception escapes and fails the test. The default
        // PrefExcept message is not empty, so "" marks a clean read without ambiguity.
        try {
            prefs.read_config(file);
        } catch (const PrefExcept& e) {
            return e.get_error();
        }
        return "";
    }

    TestSupport::ScratchDir dir{"search-prefs"};
    SimPreferences prefs;
    int files = 0;
};

// The default seed comes from the clock at construction, so it must lie between two time readings
// taken around the constructor; reading an empty file must not change it.
TEST_F(Preferences, EmptyFileGivesEveryDefault) {
    // Cast to 32 bits to compare with the seed, whose readable range is 0 to 4294967295.
    const std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
    SimPreferences fresh;
    const std::uint32_t after = static_cast<std::uint32_t>(std::time(nullptr));
    const std::string file = dir.Write("empty.txt", "");
    fresh.read_config(file);

    EXPECT_GE(fresh.get_seed(), before);
    EXPECT_LE(fresh.get_seed(), after);
    EXPECT_EQ(fresh.get_seed(), fresh.default_seed);
    EXPECT_EQ(fresh.get_gen(), 5000u);
    EXPECT_EQ(fresh.get_pop_size(), 100u);
    EXPECT_EQ(fresh.get_demes(), 10u);
    EXPECT_DOUBLE_EQ(fresh.get_mutate(), 0.001);
    EXPECT_DOUBLE_EQ(fresh.get_cross(), 0.9);
    EXPECT_DOUBLE_EQ(fresh.get_table_var(), 0.1);
    EXPECT_DOUBLE_EQ(fresh.get_marg_var(), 0.00001);
    EXPECT_EQ(fresh.get_herit(), 0.0);
    EXPECT_EQ(fresh.get_update_interval(), 100);
    EXPECT_EQ(fresh.get_target_penetrance(), 0.0);
    EXPECT_EQ(fresh.get_num_models(), 1);
    EXPECT_EQ(fresh.marg_weight, 5);
    EXPECT_EQ(fresh.herit_weight, 5);
    EXPECT_EQ(fresh.odds_weight, 5.0);
    EXPECT_EQ(fresh.odds_ratio, 0.0);
    // 1 is the pop simulation type: "SIMTYPE pop" sets 1 and "simtype prob" sets 0 further down.
    EXPECT_EQ(fresh.sim_type, 1);
    EXPECT_EQ(fresh.affected, 200);
    EXPECT_EQ(fresh.unaffected, 200);
    EXPECT_EQ(fresh.sim_loci, 20);
    EXPECT_EQ(fresh.sim_pop_size, 200);
    EXPECT_EQ(fresh.num_gens, 10);
    EXPECT_EQ(fresh.genes, 10);
    EXPECT_EQ(fresh.min_snp, 5);
    EXPECT_EQ(fresh.max_snp, 5);
    EXPECT_DOUBLE_EQ(fresh.min_recomb, 0.005);
    EXPECT_DOUBLE_EQ(fresh.max_recomb, 0.005);
    EXPECT_EQ(fresh.num_sim_sets, 0);
    EXPECT_EQ(fresh.phenocopy, 0.0);
    EXPECT_EQ(fresh.geno_error, 0.0);
    EXPECT_FALSE(fresh.verbose);
    EXPECT_FALSE(fresh.use_table_var);
    EXPECT_FALSE(fresh.sub_models);
    EXPECT_TRUE(fresh.datasim_file.empty());
    EXPECT_FALSE(fresh.datasimfile_set());
    EXPECT_EQ(fresh.GetLociCount(), 0);
    EXPECT_TRUE(fresh.loci_positions.empty());
    EXPECT_TRUE(fresh.allele_limits.empty());
}

TEST_F(Preferences, KeysAreCaseBlindValuesAreNot) {
    // POPSIZE and DEMES are both 7 because POPSIZE must be at least DEMES; equal values pass.
    EXPECT_EQ(Read("gen 250\nPopSize 7\ndemes 7\nverbose On\nsubmodels on\nUseTableVar ON\nModels 5\n"), "");
    EXPECT_EQ(prefs.get_gen(), 250u);
    EXPECT_EQ(prefs.get_pop_size(), 7u);
    EXPECT_TRUE(prefs.verbose);
    EXPECT_TRUE(prefs.sub_models);
    EXPECT_TRUE(prefs.use_table_var);
    // MODELS is taken but a search always looks for one table.
    EXPECT_EQ(prefs.get_num_models(), 1);

    // The key matches despite its case, but the value "Pop" does not: pop and prob are compared
    // exactly, in lower case.
    EXPECT_EQ(Read("SIMTYPE Pop\n"), "SIMTYPE must be either pop or prob");
    EXPECT_EQ(Read("simtype prob\n"), "");
    EXPECT_EQ(prefs.sim_type, 0);
}

// Only the three listed spellings count as on; "oN" and "ON " fail, so values are neither
// case-folded nor trimmed.
TEST_F(Preferences, OnlyOnOnAndOnAreOn) {
    for (const char* on : {"ON", "on", "On"})
        EXPECT_TRUE(SimPreferences::check_on_off(on)) << on;
    for (const char* off : {"oN", "OFF", "YES", "1", "true", "", "ON "})
        EXPECT_FALSE(SimPreferences::check_on_off(off)) << off;
    // An unrecognised on/off value is not an error; it simply reads as off.
    EXPECT_EQ(Read("VERBOSE YES\n"), "");
    EXPECT_FALSE(prefs.verbose);
}

TEST_F(Preferences, KeyAloneTakesTheFirstWordOfTheNextLine) {
    // The value's line is used up: its GEN is lost.
    EXPECT_EQ(Read("VERBOSE\nOn GEN 7\nPOPSIZE 3\nDEMES 3\n"), "");
    // "On" was taken from the second line as VERBOSE's value and the rest of that line skipped, so
    // GEN stays at its default 5000; POPSIZE 3 with DEMES 3 satisfies POPSIZE at least DEMES.
    EXPECT_TRUE(prefs.verbose);
    EXPECT_EQ(prefs.get_gen(), 5000u);
    EXPECT_EQ(prefs.get_pop_size(), 3u);

    // A one-word comment swallows the next line the same way; a comment
    // with more words is only itself.
    EXPECT_EQ(Read("#\nGEN 7\n# a comment GEN 8\nDEMES 4\n\n\n"), "");
    // Both GEN lines were swallowed: the first as the lone "#"'s value, the second as the rest of
    // the comment's line.
    EXPECT_EQ(prefs.get_gen(), 5000u);
    EXPECT_EQ(prefs.get_demes(), 4u);
}

TEST_F(Preferences, LaterLinesWinAndAffectedPicksTheSimulationType) {
    // The second GEN overrides the first, and the trailing carriage return does not spoil the
    // number 20.
    EXPECT_EQ(Read("GEN 10\nGEN 20\r\nAFFECTED 100\n"), "");
    EXPECT_EQ(prefs.get_gen(), 20u);
    EXPECT_EQ(prefs.affected, 100);
    // AFFECTED switches the simulation type to prob (0); a SIMTYPE later in the file switches it
    // back, so the order of lines decides.
    EXPECT_EQ(prefs.sim_type, 0);
    EXPECT_EQ(Read("AFFECTED 100\nSIMTYPE pop\n"), "");
    EXPECT_EQ(prefs.sim_type, 1);
}

TEST_F(Preferences, DiseaseLociAndTheirPositions) {
    // ADD_LOCUS takes chromosome, locus and two allele frequencies; words after the fourth value
    // are ignored, and keys match in any case here too.
    EXPECT_EQ(Read("ADD_LOCUS 1 2 0.3 0.7 trailing words\nadd_locus 3 14 0.5 0.5\nGEN 9\n"), "");
    ASSERT_EQ(prefs.GetLociCount(), 2);
    const Simulation::StatusModel::DiseaseLocus* first = prefs.GetDiseaseLocus(0);
    ASSERT_NE(first, nullptr);
    // The label is built as chromosome:locus.
    EXPECT_EQ(first->label, "1:2");
    EXPECT_EQ(first->chromosome, 1u);
    EXPECT_EQ(first->locus, 2u);
    EXPECT_EQ(first->freq1, 0.3f);
    EXPECT_EQ(first->freq2, 0.7f);
    EXPECT_EQ(prefs.GetDiseaseLocus(1)->label, "3:14");
    // Indexes past either end give null rather than throwing.
    EXPECT_EQ(prefs.GetDiseaseLocus(2), nullptr);
    EXPECT_EQ(prefs.GetDiseaseLocus(-1), nullptr);
    // No LOCIPOS was given, so these positions are filled in by the reader for the two loci.
    EXPECT_EQ(prefs.loci_positions, (std::vector<int>{4, 9}));
    EXPECT_EQ(prefs.get_gen(), 9u);

    // Given positions are kept; the blanks after them are cut off and the
    // next line is a line of its own.
    SimPreferences other;
    const std::string file =
        dir.Write("pos.txt", "ADD_LOCUS 1 2 0.3 0.7\nLOCIPOS 3 8   \t\nGEN 11\nALLELELIMITS 0.1 0.4\nDEMES 2\n");
    other.read_config(file);
    EXPECT_EQ(other.loci_positions, (std::vector<int>{3, 8}));
    EXPECT_EQ(other.allele_limits, (std::vector<double>{0.1, 0.4}));
    EXPECT_EQ(other.get_gen(), 11u);
    EXPECT_EQ(other.get_demes(), 2u);

    // The caller's loci replace the file's.
    other.ResetModel();
    Simulation::StatusModel::DiseaseLocus given("rs7", 0, 4, 0.25f);
    other.AddDiseaseLocus(given);
    ASSERT_EQ(other.GetLociCount(), 1);
    EXPECT_EQ(other.GetDiseaseLocus(0)->label, "rs7");
    // Only the first allele frequency was given; the second comes out as 1 - 0.25 = 0.75.
    EXPECT_EQ(other.GetDiseaseLocus(0)->freq2, 0.75f);
}

TEST_F(Preferences, ReadingAgainStartsFromTheDefaultsButAppendsTheLists) {
    EXPECT_EQ(Read("GEN 10\nADD_LOCUS 1 1 0.5 0.5\nALLELELIMITS 0.1 0.2\n"), "");
    EXPECT_EQ(ReadAgain("ADD_LOCUS 1 2 0.5 0.5\nLOCIPOS 1 2 3\n"), "");
    // Scalars go back to their defaults on each reading: the first reading's GEN 10 is gone.
    EXPECT_EQ(prefs.get_gen(), 5000u);
    EXPECT_EQ(prefs.GetLociCount(), 2);
    // The first reading filled in position 4 for its one locus; the second appended its three
    // given positions after it.
    EXPECT_EQ(prefs.loci_positions, (std::vector<int>{4, 1, 2, 3}));
    // The limits were read once: a third reading would hold four values.
    EXPECT_EQ(prefs.allele_limits.size(), 2u);
    EXPECT_EQ(ReadAgain("ALLELELIMITS 0.1 0.2\n"), "ALLELELIMITS must have 2 frequencies listed");
}

TEST_F(Preferences, LongValuesAreReadWhole) {
    // A position list far past 511 characters: every position counts, and
    // the line after it is still a line of its own.
    std::string positions;
    // 300 positions of 0 to 19, all below the default SIMLOCI of 20; the line stays well under the
    // 4096-character limit.
    for (int i = 0; i < 300; ++i)
        positions += " " + std::to_string(i % 20);
    EXPECT_EQ(Read("LOCIPOS" + positions + "\nGEN 12\n"), "");
    ASSERT_EQ(prefs.loci_positions.size(), 300u);
    // The last position is 299 % 20 = 19.
    EXPECT_EQ(prefs.loci_positions[299], 299 % 20);
    EXPECT_EQ(prefs.get_gen(), 12u);

    const std::string name(3000, 'm');
    const std::string zeros(700, '0');
    // The 3000-character name fits within the line limit, and 700 leading zeros still read as 42;
    // POPSIZE 42 is at least the default DEMES of 10.
    EXPECT_EQ(Read("MODELFILES " + name + "\nPOPSIZE " + zeros + "42\n"), "");
    EXPECT_EQ(prefs.datasim_file, name);
    EXPECT_EQ(prefs.get_pop_size(), 42u);
}

// Each range check with a file that fails only it, in the order they run.
TEST_F(Preferences, EachCheckFailsWithItsMessage) {
    struct Case {
        std::string text;
        std::string message;
    };
    // SEED 2147483648 is readable as a whole number (up to 4294967295) and fails only the range
    // check; HERITWEIGHT and MARGWEIGHT are whole numbers while ODDSWEIGHT takes fractions.
    const std::vector<Case> cases = {
        {"SEED -1\n", "SEED must be greater than 0 and less than 2147483647"},
        {"SEED 2147483648\n", "SEED must be greater than 0 and less than 2147483647"},
        {"TABLEVAR 0\n", "TABLEVAR must be greater than 0 and less than 1"},
        {"TABLEVAR 1.01\n", "TABLEVAR must be greater than 0 and less than 1"},
        {"MARGVAR 0\n", "MARGVAR must be greater than 0 and less than 1"},
        {"MARGVAR 2\n", "MARGVAR must be greater than 0 and less than 1"},
        {"HERIT -0.1\n", "HERIT must be greater than or equal to 0 and less than 1"},
        {"HERIT 1.5\n", "HERIT must be greater than or equal to 0 and less than 1"},
        {"CROSS 1.2\n", "CROSS must be greater than 0 and less than 1"},
        {"CROSS -0.2\n", "CROSS must be greater than 0 and less than 1"},
        {"MUTATE -0.5\n", "MUTATE must be greater than or equal to 0 and less than 1"},
        {"MUTATE 1.5\n", "MUTATE must be greater than or equal to 0 and less than 1"},
        {"ODDSRATIO -1\n", "ODDSRATIO must be greater than 0"},
        {"HERITWEIGHT 0\n", "HERITWEIGHT must be between 1 and 1000000"},
        {"HERITWEIGHT 1000001\n", "HERITWEIGHT must be between 1 and 1000000"},
        {"MARGWEIGHT 0\n", "MARGWEIGHT must be between 1 and 1000000"},
        {"MARGWEIGHT -4\n", "MARGWEIGHT must be between 1 and 1000000"},
        {"ODDSWEIGHT -1\n", "ODDSWEIGHT must be between 0 and 1000000"},
        {"ODDSWEIGHT 1000000.5\n", "ODDSWEIGHT must be between 0 and 1000000"},
        {"DEMES 0\n", "DEMES must be greater than 0"},
        {"GEN 0\n", "GEN must be greater than 0"},
        {"POPSIZE 0\n", "POPSIZE must be greater than 0"},
        {"UPDATE 0\n", "UPDATE must be greater than 0"},
        {"UPDATE -3\n", "UPDATE must be greater than 0"},
        {"ADD_LOCUS 1 2 0.3 0.6\n", "Allele Frequency for Loci must be equal to one"},
        {"LOCIPOS 25\n", "LOCIPOS must have all positions within range of simulated number of loci 20"},
        {"SIMLOCI 7\nADD_LOCUS 1 2 0.5 0.5\nADD_LOCUS 1 3 0.5 0.5\n",
         "LOCIPOS must have all positions within range of simulated number of loci 7"},
        {"SIMSETS 3\n", "LOCIPOS must be set for simulated data to be created"},
        {"ALLELELIMITS 0.1\n", "ALLELELIMITS must have 2 frequencies listed"},
        {"ALLELELIMITS 0.1 0.2 0.3\n", "ALLELELIMITS must have 2 frequencies listed"},
        {"ALLELELIMITS -0.1 0.2\n",
         "ALLELELIMITS must be between 0 and 0.5 and the first frequency must be smaller than the second"},
        {"ALLELELIMITS 0.1 0.6\n",
         "ALLELELIMITS must be between 0 and 0.5 and the first frequency must be smaller than the second"},
        {"ALLELELIMITS 0.3 0.2\n",
         "ALLELELIMITS must be between 0 and 0.5 and the first frequency must be smaller than the second"},
        // The first failing check in order names the value.
        {"POPSIZE 0\nTABLEVAR 0\nGEN 0\n", "TABLEVAR must be greater than 0 and less than 1"},
        {"UPDATE 0\nDEMES 0\n", "DEMES must be greater than 0"},
    };
    for (const Case& c : cases) {
        std::string message;
        // Capture keeps what the reader prints, such as the unbalanced locus line, out of the test
        // log.
        TestSupport::Capture([&] { message = Read(c.text); });
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST_F(Preferences, BoundsThatPass) {
    // The bounds named in the messages are inclusive: SEED 0, TABLEVAR 1 and CROSS 0 and 1 pass.
    // Allele frequencies summing to 0.9995 pass where 0.9 fails, and SIMSETS passes once LOCIPOS
    // is set.
    for (const char* text :
         {"SEED 0\n", "SEED 2147483647\n", "TABLEVAR 1\n", "MARGVAR 1\n", "HERIT 0\n", "HERIT 1\n", "CROSS 0\n",
          "CROSS 1\n", "MUTATE 0\n", "MUTATE 1\n", "ODDSRATIO 0\n", "ODDSWEIGHT 0\n", "ODDSWEIGHT 1000000\n",
          "HERITWEIGHT 1\nMARGWEIGHT 1000000\n", "ADD_LOCUS 1 2 0.3 0.6995\n", "LOCIPOS 20\n",
          "ALLELELIMITS 0.2 0.2\n", "ALLELELIMITS 0 0.5\n", "SIMSETS 3\nLOCIPOS 2\n"})
        EXPECT_EQ(Read(text), "") << text;
}

TEST_F(Preferences, UnbalancedAlleleFrequenciesAreShownBeforeTheFailure) {
    std::string message;
    const std::string out = TestSupport::Capture([&] { message = Read("ADD_LOCUS 1 2 0.3 0.6\n"); });
    EXPECT_EQ(message, "Allele Frequency for Loci must be equal to one");
    // The line holds the label, both frequencies and 0.1, which equals 1 - 0.3 - 0.6.
    EXPECT_EQ(out, "\t1:2 0.3 0.6 0.1\n");
}

// With MODELFILES set the range checks are skipped, except those a search
// cannot run without.
TEST_F(Preferences, ModelFilesSkipsRangeChecksButNotTheSearchLimits) {
    // With MODELFILES set, SIMSETS without positions, TABLEVAR 0, HERITWEIGHT 0 and a position
    // past SIMLOCI all pass.
    EXPECT_EQ(Read("MODELFILES sim.datasim\nSIMSETS 3\nTABLEVAR 0\nHERITWEIGHT 0\nLOCIPOS 99\n"), "");
    EXPECT_TRUE(prefs.datasimfile_set());
    EXPECT_EQ(prefs.datasim_file, "sim.datasim");

    struct Case {
        std::string text;
        std::string message;
    };
    // The weights keep only a sign check, with a message of its own; MUTATE keeps its full range.
    const std::vector<Case> cases = {
        {"DEMES 0\n", "DEMES must be greater than 0"},
        {"GEN 0\n", "GEN must be greater than 0"},
        {"POPSIZE 0\n", "POPSIZE must be greater than 0"},
        {"UPDATE 0\n", "UPDATE must be greater than 0"},
        {"UPDATE -2\n", "UPDATE must be greater than 0"},
        {"HERITWEIGHT -1\n", "HERITWEIGHT must not be negative"},
        {"MARGWEIGHT -1\n", "MARGWEIGHT must not be negative"},
        {"ODDSWEIGHT -0.5\n", "ODDSWEIGHT must not be negative"},
        // GAlib would mutate a million genes of every new table.
        {"MUTATE 1e6\n", "MUTATE must be greater than or equal to 0 and less than 1"},
    };
    // Each case is prefixed with the MODELFILES line so only the relaxed checks apply.
    for (const Case& c : cases)
        EXPECT_EQ(Read("MODELFILES sim.datasim\n" + c.text), c.message) << c.text;
}

// The search sizes have limits, alone and together, checked with or
// without MODELFILES: beyond them GAlib loops for hours, fills the memory or
// overruns its populations.
TEST_F(Preferences, SearchSizesHaveLimits) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Limits: POPSIZE up to 10000, DEMES up to 1000, GEN up to 10000000, POPSIZE at least DEMES,
    // POPSIZE x DEMES up to 1000000 and their product with GEN up to 1000000000; for example 10000
    // x 101 = 1010000 tables exceeds the limit.
    const std::vector<Case> cases = {
        {"POPSIZE 4294967295\n", "POPSIZE 4294967295 is above its limit of 10000"},
        {"POPSIZE 10001\n", "POPSIZE 10001 is above its limit of 10000"},
        {"DEMES 100000000\n", "DEMES 100000000 is above its limit of 1000"},
        {"GEN 4294967295\n", "GEN 4294967295 is above its limit of 10000000"},
        {"POPSIZE 5\nDEMES 6\n",
         "POPSIZE 5 must be at least DEMES 6 (the best of every deme is gathered into one population of that size)"},
        {"POPSIZE 10000\nDEMES 101\n",
         "POPSIZE x DEMES = 10000 x 101 = 1010000 tables is above the limit of 1000000"},
        {"POPSIZE 10000\nDEMES 100\nGEN 1001\n",
         "GEN x POPSIZE x DEMES = 1001 x 10000 x 100 = 1001000000 table generations is above the limit of "
         "1000000000"},
    };
    for (const Case& c : cases) {
        // The same message with and without MODELFILES: these limits are never relaxed.
        EXPECT_EQ(Read(c.text), c.message) << c.text;
        EXPECT_EQ(Read("MODELFILES sim.datasim\n" + c.text), c.message) << c.text;
    }
    // Each product here lands exactly on its limit, 10000 x 100 = 1000000 and 10000 x 100 x 1000 =
    // 1000000000, so the limits are inclusive.
    for (const char* text : {"POPSIZE 1\nDEMES 1\nGEN 1\n", "POPSIZE 10000\nDEMES 100\nGEN 1000\n",
                             "POPSIZE 10\nDEMES 10\nGEN 10000000\n", "POPSIZE 1000\nDEMES 1000\nGEN 1000\n"})
        EXPECT_EQ(Read(text), "") << text;

    // The tables held at once: POPSIZE x DEMES tables of 3^loci cells.
    ASSERT_EQ(Read("POPSIZE 10000\nDEMES 100\nGEN 10\n"), "");
    // check_table_cells is given a cell count per table: 1000000 tables of 9 cells is 9000000
    // cells, under 134217728, while 729 cells gives 729000000, over it.
    EXPECT_NO_THROW(prefs.check_table_cells(9));
    try {
        prefs.check_table_cells(729);
        FAIL() << "a million six-locus tables were allowed";
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(), "POPSIZE x DEMES = 10000 x 100 tables of 729 cells each hold more than 134217728 "
                                 "cells, the limit; ask for fewer tables or fewer loci");
    }
    ASSERT_EQ(Read("POPSIZE 1\nDEMES 1\n"), "");
    // A single table may hold 3^16 = 43046721 cells but not 3^20 = 3486784401, a count too large
    // for 32 bits.
    EXPECT_NO_THROW(prefs.check_table_cells(43046721));   // 16 loci
    EXPECT_THROW(prefs.check_table_cells(3486784401ull), PrefExcept);   // 20 loci
}

// A file without line breaks or of too many lines is refused at once,
// before it fills the memory; a device without end is not read at all.
TEST_F(Preferences, FilesBeyondTheLineBoundsAreRefused) {
    const std::string longLine = ", line 1: the line is longer than 4096 characters; a preferences file holds one "
                                 "key and its value per line";
    try {
        // The device is refused by its file type before any reading.
        prefs.read_config("/dev/zero");
        FAIL() << "/dev/zero was read";
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(),
                  "/dev/zero is not a regular file (it is a character device): input files must be regular files.");
    }
    // The file Read wrote last.
    const auto last = [&] { return dir.File("prefs" + std::to_string(files - 1) + ".txt"); };
    std::string message = Read(std::string(SimPreferences::MaxLineLength + 1, 'x'));
    EXPECT_EQ(message, last() + longLine);
    message = Read("GEN 7\nMODELFILES " + std::string(SimPreferences::MaxLineLength, 'm') + "\n");
    EXPECT_EQ(message, last() + ", line 2: the line is longer than 4096 characters; a preferences file holds one key "
                                "and its value per line");
    // MaxLines - 1 empty lines put GEN on line MaxLines, which is still accepted; one more line is
    // refused.
    EXPECT_EQ(Read(std::string(SimPreferences::MaxLines - 1, '\n') + "GEN 7\n"), "");
    EXPECT_EQ(prefs.get_gen(), 7u);
    message = Read(std::string(SimPreferences::MaxLines, '\n') + "GEN 7\n");
    EXPECT_EQ(message, last() + ": more than 1048576 lines; a preferences file holds one key and its value per line");
}

TEST_F(Preferences, UnreadableValuesNameTheirKey) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"GEN 12abc\n", "GEN must be a whole number from 0 to 4294967295, not \"12abc\""},
        {"GEN -1\n", "GEN must be a whole number from 0 to 4294967295, not \"-1\""},
        {"DEMES 2.5\n", "DEMES must be a whole number from 0 to 4294967295, not \"2.5\""},
        {"POPSIZE 4294967296\n", "POPSIZE must be a whole number from 0 to 4294967295, not \"4294967296\""},
        {"SEED 4294967296\n", "SEED must be a whole number from 0 to 4294967295, not \"4294967296\""},
        {"UPDATE 1e3\n", "UPDATE must be a whole number from -2147483648 to 2147483647, not \"1e3\""},
        {"HERITWEIGHT 5.0\n", "HERITWEIGHT must be a whole number from -2147483648 to 2147483647, not \"5.0\""},
        {"SIMLOCI 2147483648\n",
         "SIMLOCI must be a whole number from -2147483648 to 2147483647, not \"2147483648\""},
        {"TABLEVAR 0.1x\n", "TABLEVAR must be a number, not \"0.1x\""},
        {"MARGVAR nan\n", "MARGVAR must be a number, not \"nan\""},
        {"ODDSRATIO inf\n", "ODDSRATIO must be a number, not \"inf\""},
        {"MUTATE 0x1p-3\n", "MUTATE must be a number, not \"0x1p-3\""},
        {"CROSS 1e999\n",
         "The value of CROSS, \"1e999\", is out of range: it is too large for this setting, which holds at most "
         "1.797693e+308 in size"},
        // A key alone at the end of the file has no value.
        {"GEN 5\nGEN", "GEN must be a whole number from 0 to 4294967295, not \"\""},
        {"LOCIPOS 3 x 8\n", "LOCIPOS must list whole numbers, not \"x\""},
        {"LOCIPOS 3 4.5\n", "LOCIPOS must list whole numbers, not \"4.5\""},
        {"ALLELELIMITS 0.1 abc 0.2\n", "ALLELELIMITS must list numbers, not \"abc\""},
        {"ADD_LOCUS 1 2 0.5\n",
         "ADD_LOCUS must be followed by a chromosome and a locus (whole numbers from 0) and the frequencies of "
         "both alleles, not \"1 2 0.5 \""},
        {"ADD_LOCUS 1 -2 0.5 0.5\n",
         "ADD_LOCUS must be followed by a chromosome and a locus (whole numbers from 0) and the frequencies of "
         "both alleles, not \"1 -2 0.5 0.5\""},
        {"ADD_LOCUS a 2 0.5 0.5\n",
         "ADD_LOCUS must be followed by a chromosome and a locus (whole numbers from 0) and the frequencies of "
         "both alleles, not \"a 2 0.5 0.5\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text), c.message) << c.text;

    // The fields are read in a fixed order: the first unreadable one names
    // the failure.
    EXPECT_EQ(Read("POPSIZE x\nTABLEVAR y\n"), "TABLEVAR must be a number, not \"y\"");
}

TEST_F(Preferences, FilesThatCannotBeOpened) {
    const std::string missing = dir.File("no-such-file");
    EXPECT_EQ(Read("GEN 7\n"), "");
    try {
        // The failed open leaves the values of the previous reading, GEN 7, untouched.
        prefs.read_config(missing);
        FAIL() << "a missing file was read";
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(), missing + ":  cannot open!");
    }
    EXPECT_EQ(prefs.get_gen(), 7u);
    // A folder opens like a file but cannot be read as one.
    try {
        prefs.read_config(dir.Path());
        FAIL() << "a folder was read";
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(), dir.Path() + ":  cannot open!");
    }
    // The constructor taking a path reads it and lets the same exception through.
    EXPECT_THROW(SimPreferences constructed(missing), PrefExcept);
}

// A FIFO is refused before it is opened: opening it would wait for a
// writer.
TEST_F(Preferences, FifosAreRefusedUnopened) {
    TestSupport::WatchedFifo fifo(dir.File("prefs.fifo"));
    try {
        prefs.read_config(fifo.Path());
        FAIL() << "a FIFO was read";
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(), fifo.Path() + " is not a regular file (it is a FIFO): input files must be regular "
                                               "files.");
    }
    // The reader checked the file type without opening the FIFO, which would otherwise wait for a
    // writer.
    EXPECT_FALSE(fifo.OpenedMeanwhile());
}

TEST(PrefExceptTest, MessageAndStreaming) {
    EXPECT_EQ(PrefExcept().get_error(), "No message set by code.");
    std::ostringstream os;
    // The stream gets the message alone, with nothing added before the next character.
    os << PrefExcept("GEN must be greater than 0") << '|';
    EXPECT_EQ(os.str(), "GEN must be greater than 0|");
}

TEST(PreferenceParams, MissingKeyAndSkippingRest) {
    SimPreferences prefs;
    std::map<std::string, std::string> params;
    try {
        // SEED is the first key set_params asks for, so it names an empty map's failure.
        prefs.set_params(params);
        FAIL() << "an empty map was taken";
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(), "Missing parameter SEED");
    }
    try {
        prefs.get_param("GEN", params);
        FAIL();
    } catch (const PrefExcept& e) {
        EXPECT_EQ(e.get_error(), "Missing parameter GEN");
    }

    std::istringstream in("rest of line\nnext\nlast");
    // skip_rest discards through the end of the current line; on a last line with no line break it
    // leaves the stream at end of file.
    SimPreferences::skip_rest(in);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "next");
    SimPreferences::skip_rest(in);
    in >> word;
    EXPECT_EQ(word, "last");
    SimPreferences::skip_rest(in);
    EXPECT_TRUE(in.eof());
}

TEST(PreferenceParams, NumbersAsDefaultStreamsWriteThem) {
    // itos writes as a default stream does, six significant digits: 1234567 becomes 1.23457e+06
    // and the float 0.9 prints as 0.9, while whole types print in full.
    EXPECT_EQ(SimPreferences::itos(0.1), "0.1");
    EXPECT_EQ(SimPreferences::itos(0.00001), "1e-05");
    EXPECT_EQ(SimPreferences::itos(0.0), "0");
    EXPECT_EQ(SimPreferences::itos(1234567.0), "1.23457e+06");
    EXPECT_EQ(SimPreferences::itos(0.9f), "0.9");
    EXPECT_EQ(SimPreferences::itos(-3), "-3");
    EXPECT_EQ(SimPreferences::itos(5000000000L), "5000000000");
    EXPECT_EQ(SimPreferences::itos(4294967295u), "4294967295");
    EXPECT_EQ(Talvik::itos(12), "12");
}

} // namespace
