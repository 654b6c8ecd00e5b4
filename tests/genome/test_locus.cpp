/*
 * Tests Locus: its construction defaults, the Valid and minor-allele rules, its three ways of
 * reading a locus line and its table and tab writers, and ordering by position. The stream
 * operator reads one line field by field and keeps whatever it could not parse. Parse takes a
 * whole line or nothing and reports the first damaged column in words. WriteHeader and
 * WriteFormatted lay out fixed-width table rows with the recombination fraction at 20 decimals.
 * The last test checks that any fraction Parse takes above 0 survives that row and reads back
 * above 0.
 */
#include "genome/Locus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using Simulation::Locus;

namespace {

// Pads with blanks on the right up to width. Longer text is returned whole, which matches table
// rows letting a long label overflow its column.
std::string Pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

} // namespace

TEST(Locus, ConstructionDefaultsAndGeneratedLabel) {
    Locus plain;
    EXPECT_EQ(plain.GetID(), 0u);
    EXPECT_EQ(plain.GetChromID(), 0u);
    EXPECT_EQ(plain.Freq1(), 0.0f);
    EXPECT_EQ(plain.Freq2(), 0.0f);
    EXPECT_EQ(plain.GetRecombFraction(), 0.0f);
    EXPECT_EQ(plain.GetErrorRate(), 0.0f);
    EXPECT_EQ(plain.GetLabel(), "");
    EXPECT_EQ(plain.GetLocation(), 0u);
    EXPECT_EQ(plain.GetDescription(), "");

    // The arguments, in order, are ID, chromosome ID, the two allele frequencies, recombination
    // fraction, error rate, label, location and description. The location 4000000000 is above 2^31
    // and is still kept unsigned.
    Locus full(4, 2, 0.25f, 0.75f, 0.001f, 0.01f, "rs7", 4000000000u, "exon");
    Locus copy = full;
    EXPECT_EQ(copy.GetID(), 4u);
    EXPECT_EQ(copy.GetChromID(), 2u);
    EXPECT_EQ(copy.Freq1(), 0.25f);
    EXPECT_EQ(copy.Freq2(), 0.75f);
    EXPECT_EQ(copy.GetRecombFraction(), 0.001f);
    EXPECT_EQ(copy.GetErrorRate(), 0.01f);
    EXPECT_EQ(copy.GetLabel(), "rs7");
    EXPECT_EQ(copy.GetLocation(), 4000000000u);
    EXPECT_EQ(copy.GetDescription(), "exon");

    // SetLabel joins RL, the first number, a dash and the second number, so a negative first
    // number gives two dashes, as in RL-1-0.
    copy.SetLabel(3, 17);
    EXPECT_EQ(copy.GetLabel(), "RL3-17");
    copy.SetLabel(-1, 0);
    EXPECT_EQ(copy.GetLabel(), "RL-1-0");
}

TEST(Locus, ValidAndMinorAlleleFrequency) {
    struct Case {
        float freq1, freq2, recomb;
        bool valid;
        float minor;
    };
    // Traced through the cases, Valid needs the frequency sum above 0.9 in single precision and a
    // fraction above 0. 0.46 + 0.45 passes, 0.45 + 0.45 equals 0.9f and fails, and a zero or
    // negative fraction fails. GetMinAlleleFreq returns the smaller frequency, and freq1 on a tie.
    const Case cases[] = {
        {0.45f, 0.45f, 0.1f, false, 0.45f},  // single-precision sum equals 0.9f: not above
        {0.5f, 0.5f, 1e-5f, true, 0.5f},     // equal frequencies: freq1 is the minor one
        {0.5f, 0.5f, 0.0f, false, 0.5f},     // no recombination fraction
        {0.5f, 0.5f, -0.1f, false, 0.5f},
        {0.3f, 0.7f, 0.01f, true, 0.3f},
        {0.7f, 0.3f, 0.01f, true, 0.3f},
        {0.46f, 0.45f, 0.01f, true, 0.45f},
        {0.0f, 0.0f, 0.0f, false, 0.0f},     // what an empty line leaves
    };
    for (const Case& c : cases) {
        Locus locus(0, 0, c.freq1, c.freq2, c.recomb);
        EXPECT_EQ(locus.Valid(), c.valid) << c.freq1 << " " << c.freq2 << " " << c.recomb;
        EXPECT_EQ(locus.GetMinAlleleFreq(), c.minor) << c.freq1 << " " << c.freq2;
    }
}

TEST(Locus, ReadsOneLineKeepingUnparsedFields) {
    struct Case {
        const char* line;
        const char* label;
        float freq1, freq2, recomb;
        unsigned location;
        const char* description;
    };
    // The caller's values before each read.
    const Locus before(9, 3, 0.125f, 0.875f, 0.5f, 0.01f, "RL3-9", 77u, "old");
    // The stream reader fills label, frequencies, fraction, position and description in that
    // order. It stops at the first field it cannot read, keeping that field and every later one.
    // In rs1 0.3 x 0.1 5 d the bad second frequency leaves the fraction at 0.5, although 0.1
    // follows. A blank line changes nothing, and only the first description word is taken.
    const Case cases[] = {
        {"rs1 0.3 0.7 0.0001 1200 intron", "rs1", 0.3f, 0.7f, 0.0001f, 1200u, "intron"},
        {"  rs1\t0.3  0.7 0.0001 1200 intron more words", "rs1", 0.3f, 0.7f, 0.0001f, 1200u, "intron"},
        {"rs1 0.3", "rs1", 0.3f, 0.875f, 0.5f, 77u, "old"},
        {"rs1 0.3 x 0.1 5 d", "rs1", 0.3f, 0.875f, 0.5f, 77u, "old"},
        {"rs1 0.3 0.7 0.1 pos d", "rs1", 0.3f, 0.7f, 0.1f, 77u, "old"},
        {"", "RL3-9", 0.125f, 0.875f, 0.5f, 77u, "old"},
        {"   ", "RL3-9", 0.125f, 0.875f, 0.5f, 77u, "old"},
        // Positions read as unsigned; a minus sign is taken modulo 2^32.
        {"rs2 0.5 0.5 0.01 -1 d", "rs2", 0.5f, 0.5f, 0.01f, 4294967295u, "d"},
        {"rs2 0.5 0.5 0.01 -2147483648 d", "rs2", 0.5f, 0.5f, 0.01f, 2147483648u, "d"},
        {"rs2 0.5 0.5 0.01 4294967295 d", "rs2", 0.5f, 0.5f, 0.01f, 4294967295u, "d"},
        {"rs2 0.5 0.5 0.01 3000000000 d", "rs2", 0.5f, 0.5f, 0.01f, 3000000000u, "d"},
        // Does not fit 32 bits: the position and everything after it stay.
        {"rs2 0.5 0.5 0.01 4294967296 d", "rs2", 0.5f, 0.5f, 0.01f, 77u, "old"},
        {"rs2 0.5 0.5 0.01 -4294967296 d", "rs2", 0.5f, 0.5f, 0.01f, 77u, "old"},
    };
    for (const Case& c : cases) {
        // Each case starts from a copy of before, so every field that is not read shows its value.
        Locus locus = before;
        std::istringstream in(std::string(c.line) + "\n");
        in >> locus;
        // A field that fails to parse never fails the stream. Only an overlong line does, as the
        // next test shows.
        EXPECT_FALSE(in.fail()) << c.line;
        EXPECT_EQ(locus.GetLabel(), c.label) << c.line;
        EXPECT_EQ(locus.Freq1(), c.freq1) << c.line;
        EXPECT_EQ(locus.Freq2(), c.freq2) << c.line;
        EXPECT_EQ(locus.GetRecombFraction(), c.recomb) << c.line;
        EXPECT_EQ(locus.GetLocation(), c.location) << c.line;
        EXPECT_EQ(locus.GetDescription(), c.description) << c.line;
        EXPECT_EQ(locus.GetID(), 9u) << c.line;
        EXPECT_EQ(locus.GetChromID(), 3u) << c.line;
        EXPECT_EQ(locus.GetErrorRate(), 0.01f) << c.line;
    }
}

TEST(Locus, OverlongLineFailsTheStreamAndIsSkippedWhole) {
    // longest is exactly MaxLineLength characters, all of it a label with no other fields. tooLong
    // passes the limit by thousands of characters.
    const std::string longest = "L" + std::string(Locus::MaxLineLength - 1, 'x');
    const std::string tooLong = "rs5 0.5 0.5 0.01 10 " + std::string(5000, 'y');
    std::istringstream in(longest + "\n" + tooLong + "\nrs9 0.5 0.5 0.01 20 next\n" + tooLong);

    Locus locus(0, 0, 0.2f, 0.8f, 0.3f, 0.0f, "init", 5u, "init");
    in >> locus; // exactly the longest accepted line
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(locus.GetLabel(), longest);

    in >> locus; // too long: nothing taken, stream failed
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(locus.GetLabel(), longest);
    EXPECT_EQ(locus.Freq1(), 0.2f);
    EXPECT_EQ(locus.GetLocation(), 5u);

    in >> locus; // a failed stream reads nothing
    EXPECT_EQ(locus.GetLabel(), longest);

    // After clearing, the next read is the next real line, not the long line's tail.
    in.clear();
    in >> locus;
    // The failed read took the rest of the long line up to its line end, so after clear the next
    // line is read whole.
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(locus.GetLabel(), "rs9");
    EXPECT_EQ(locus.GetLocation(), 20u);
    EXPECT_EQ(locus.GetDescription(), "next");

    // A too-long last line without a line end: failed, and a read loop ends.
    in >> locus;
    // A missing line end does not stop the failure. After clear the stream stands at its end, so
    // the loop reads nothing.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(locus.GetLabel(), "rs9");
    int reads = 0;
    in.clear();
    while (in >> locus)
        ++reads;
    EXPECT_EQ(reads, 0);
}

TEST(Locus, TableHeaderAndRowInFixedNotation) {
    std::ostringstream out;
    out << std::fixed;
    Locus locus(0, 0, 0.5f, 0.5f, 0.0001f, 0.01f, "rs1", 1200u, "intron");
    // Every column is padded to the width plus one blank, except the fraction column, whose header
    // is padded to 20. The fraction is written with 20 decimals, so the float nearest 0.0001 shows
    // its stored value and overflows the column.
    locus.WriteHeader(out, 16);
    locus.WriteFormatted(out, 16);
    // A label longer than the width is written whole and pushes the rest of the row to the right.
    // An empty description still fills its width with blanks.
    Locus far(1, 0, 0.25f, 0.75f, 0.1f, 0.0f, "a-label-longer-than-16", 3000000000u, "");
    far.WriteFormatted(out, 16);

    const std::string expected =
        Pad("Label", 16) + " " + Pad("Freq Al1", 16) + " " + Pad("Freq Al2", 16) + " " +
        Pad("Recomb. Fraction", 20) + " " + Pad("Position", 16) + " " + Pad("Description", 16) +
        "\n" +
        Pad("rs1", 16) + " " + Pad("0.500000", 16) + " " + Pad("0.500000", 16) + " " +
        "0.00009999999747378752" + " " + Pad("1200", 16) + " " + Pad("intron", 16) + "\n" +
        "a-label-longer-than-16" + " " + Pad("0.250000", 16) + " " + Pad("0.750000", 16) + " " +
        "0.10000000149011611938" + " " + Pad("3000000000", 16) + " " + Pad("", 16) + "\n";
    EXPECT_EQ(out.str(), expected);

    // The row leaves precision 20 behind and the caller's alignment untouched.
    EXPECT_EQ(out.precision(), 20);
    // copyfmt carries out's settings to tail. setw then right-aligns 7 in four places, which shows
    // that no left alignment was left on out.
    std::ostringstream tail;
    tail.copyfmt(out);
    tail << std::setw(4) << 7;
    EXPECT_EQ(tail.str(), "   7");
}

TEST(Locus, TabLineAndMarkerInfoRoundTrip) {
    Locus locus(2, 1, 0.25f, 0.75f, 0.125f, 0.0f, "rs3", 4294967295u, "promoter");
    std::ostringstream out;
    out << locus;
    // operator<< writes tab-separated fields in default float notation with no line end.
    // WriteMarkerInfo writes label, position and description with a line end.
    EXPECT_EQ(out.str(), "rs3\t0.25\t0.75\t0.125\t4294967295\tpromoter");

    std::ostringstream marker;
    locus.WriteMarkerInfo(marker, 99);
    EXPECT_EQ(marker.str(), "rs3\t4294967295\tpromoter\n");

    // Tabs count as whitespace for the stream reader, so the written line reads back with every
    // field equal, the largest position included.
    Locus back(2, 1);
    std::istringstream in(out.str());
    in >> back;
    EXPECT_EQ(back.GetLabel(), "rs3");
    EXPECT_EQ(back.Freq1(), 0.25f);
    EXPECT_EQ(back.Freq2(), 0.75f);
    EXPECT_EQ(back.GetRecombFraction(), 0.125f);
    EXPECT_EQ(back.GetLocation(), 4294967295u);
    EXPECT_EQ(back.GetDescription(), "promoter");
}

TEST(Locus, OrdersByUnsignedLocationPast2To31) {
    std::vector<Locus> loci;
    const unsigned positions[] = {3000000000u, 1u, 4294967295u, 2147483648u, 2147483647u, 0u};
    for (unsigned i = 0; i < 6; ++i)
        loci.emplace_back(i, 0, 0.5f, 0.5f, 0.01f, 0.0f, "", positions[i]);
    // Sorting compares locations as unsigned values, so 2147483648 follows 2147483647 instead of
    // going before 0.
    std::sort(loci.begin(), loci.end());

    std::vector<unsigned> sorted;
    for (const Locus& l : loci)
        sorted.push_back(l.GetLocation());
    EXPECT_EQ(sorted, (std::vector<unsigned>{0u, 1u, 2147483647u, 2147483648u, 3000000000u,
                                             4294967295u}));

    const Locus high(0, 0, 0, 0, 0, 0, "", 2147483648u);
    const Locus low(1, 0, 0, 0, 0, 0, "", 1u);
    // This locus has the same location as high but different other fields. Neither is less than
    // the other, and both <= and >= hold, so only the location orders loci.
    const Locus sameAsHigh(2, 0, 0.1f, 0.9f, 0, 0, "other", 2147483648u);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_TRUE(low <= high);
    EXPECT_TRUE(high >= low);
    EXPECT_FALSE(high <= low);
    EXPECT_TRUE(high <= sameAsHigh);
    EXPECT_TRUE(high >= sameAsHigh);
    EXPECT_FALSE(high < sameAsHigh);
}

// Locus-file lines are read field by field, as configuration values are: a
// damaged field is named and the locus left as it was.
TEST(Locus, ParsesALocusFileLineStrictly) {
    const Locus before(9, 3, 0.125f, 0.875f, 0.5f, 0.01f, "RL3-9", 77u, "old");
    struct Taken {
        const char* line;
        const char* label;
        float freq1, freq2, recomb;
        unsigned location;
        const char* description;
    };
    // Parse accepts the program's own padded rows, where trailing blanks give an empty
    // description. A carriage return at the end is dropped, and only the first description word is
    // kept. A missing description clears the old one, where the stream reader would keep it.
    const Taken taken[] = {
        {"rs1 0.3 0.7 0.0001 1200 intron", "rs1", 0.3f, 0.7f, 0.0001f, 1200u, "intron"},
        // As the program writes it: fixed notation, padded columns, an
        // empty description written as blanks.
        {"RL0-2            0.495700         0.504300         0.00076238735346123576 178547                           ",
         "RL0-2", 0.4957f, 0.5043f, 0.00076238735346123576f, 178547u, ""},
        {"rs1\t0.3\t0.7\t1e-4\t0\tfirst and more words\r", "rs1", 0.3f, 0.7f, 1e-4f, 0u, "first"},
        {"rs2 0.5 0.5 0.01 4294967295", "rs2", 0.5f, 0.5f, 0.01f, 4294967295u, ""},
        {"rs3 0.5 0.5 0.01 4294967294 d", "rs3", 0.5f, 0.5f, 0.01f, 4294967294u, "d"},
        // Well formed, though no valid locus: the reader skips it.
        {"rs4 0.3 0.3 0 10 d", "rs4", 0.3f, 0.3f, 0.0f, 10u, "d"},
    };
    for (const Taken& t : taken) {
        Locus locus = before;
        // problem is preset to a marker so the test can see that a successful Parse leaves it
        // untouched.
        std::string problem = "unchanged";
        ASSERT_TRUE(locus.Parse(t.line, problem)) << t.line << ": " << problem;
        EXPECT_EQ(problem, "unchanged");
        EXPECT_EQ(locus.GetLabel(), t.label) << t.line;
        EXPECT_EQ(locus.Freq1(), t.freq1) << t.line;
        EXPECT_EQ(locus.Freq2(), t.freq2) << t.line;
        EXPECT_EQ(locus.GetRecombFraction(), t.recomb) << t.line;
        EXPECT_EQ(locus.GetLocation(), t.location) << t.line;
        EXPECT_EQ(locus.GetDescription(), t.description) << t.line;
        EXPECT_EQ(locus.GetID(), 9u);
        EXPECT_EQ(locus.GetChromID(), 3u);
        EXPECT_EQ(locus.GetErrorRate(), 0.01f);
    }

    const std::string columns = "a locus line holds Label, Freq Al1, Freq Al2, Recomb. Fraction, Position and an "
                                "optional Description.";
    const std::string position = "where a whole number from 0 to 4294967295 is needed.";
    struct Refused {
        const char* line;
        std::string problem;
    };
    // Parse names the first missing column, so a line with only a label is reported for Freq Al1.
    // Numbers must be finite decimals: hex floats, nan and inf are refused, and sizes past the
    // float range are out of range whatever their sign. Positions must be plain whole numbers that
    // fit 32 bits, so -4000 is refused here, where the stream reader would wrap it.
    const Refused refused[] = {
        {"", "the column \"Label\" is missing: " + columns},
        {"rs1", "the column \"Freq Al1\" is missing: " + columns},
        {"rs1 0.5 0.5", "the column \"Recomb. Fraction\" is missing: " + columns},
        {"rs1 0.5 0.5 0.01", "the column \"Position\" is missing: " + columns},
        {"rs1 0.6x 0.4 0.01 10 d", "the column \"Freq Al1\" holds \"0.6x\", where a finite decimal number is needed."},
        {"rs1 0.6 nan 0.01 10 d", "the column \"Freq Al2\" holds \"nan\", where a finite decimal number is needed."},
        {"rs1 0.6 0.4 inf 10 d",
         "the column \"Recomb. Fraction\" holds \"inf\", where a finite decimal number is needed."},
        // A number too large for single precision is told as out of range.
        {"rs1 0.6 0.4 1e39 10 d",
         "the column \"Recomb. Fraction\" holds \"1e39\", a number out of range: it is too large for this column, "
         "which holds at most 3.402823e+38 in size."},
        {"rs1 -1e309 0.4 0.01 10 d",
         "the column \"Freq Al1\" holds \"-1e309\", a number out of range: it is too large for this column, which "
         "holds at most 3.402823e+38 in size."},
        {"rs1 0.6 0.4 -0.01 10 d",
         "the column \"Recomb. Fraction\" holds \"-0.01\", where a fraction from 0 up is needed."},
        {"rs1 0.6 0.4 0x1p-4 10 d",
         "the column \"Recomb. Fraction\" holds \"0x1p-4\", where a finite decimal number is needed."},
        {"rs1 0.6 0.4 0.01 -4000 d", "the column \"Position\" holds \"-4000\", " + position},
        {"rs1 0.6 0.4 0.01 40x00 d", "the column \"Position\" holds \"40x00\", " + position},
        {"rs1 0.6 0.4 0.01 4294967296 d", "the column \"Position\" holds \"4294967296\", " + position},
        {"rs1 0.6 0.4 0.01 99999999999999999999 d",
         "the column \"Position\" holds \"99999999999999999999\", " + position},
        {"rs1 0.6 0.4 0.01 1200.5 d", "the column \"Position\" holds \"1200.5\", " + position},
    };
    // No field changes on any refusal, unlike the stream reader, which keeps the fields it read
    // before the bad one.
    for (const Refused& r : refused) {
        Locus locus = before;
        std::string problem;
        EXPECT_FALSE(locus.Parse(r.line, problem)) << r.line;
        EXPECT_EQ(problem, r.problem) << r.line;
        EXPECT_EQ(locus.GetLabel(), "RL3-9") << r.line;
        EXPECT_EQ(locus.Freq1(), 0.125f) << r.line;
        EXPECT_EQ(locus.GetRecombFraction(), 0.5f) << r.line;
        EXPECT_EQ(locus.GetLocation(), 77u) << r.line;
        EXPECT_EQ(locus.GetDescription(), "old") << r.line;
    }
}

// A locus file writes recombination fractions with 20 decimals. The smallest
// fraction above 0 that a row writes as a number above 0 is where reading
// draws its line: any fraction above 0 below it (a denormal or one that
// underflows to 0 included) is refused, since the run would save it as 0 and
// its generation could not be read back; 0 itself still means no locus.
TEST(Locus, RecombinationFractionsTooSmallToBeSavedAreRefused) {
    const float least = Locus::SmallestRecombFraction;
    const float below = std::nextafter(least, 0.0f);
    // The writer's own rows at the boundary and just below it, read back.
    const auto written = [](float fraction) {
        std::ostringstream row;
        row << std::fixed;
        // Each call writes one row with the table writer and parses it back, so the boundary is
        // checked against what the writer produces.
        Locus(0, 0, 0.5f, 0.5f, fraction, 0.0f, "rs1", 100u, "d").WriteFormatted(row, 16);
        Locus back;
        std::string problem;
        EXPECT_TRUE(back.Parse(row.str(), problem)) << row.str() << problem;
        return back;
    };
    EXPECT_TRUE(written(least).Valid());
    EXPECT_GT(written(least).GetRecombFraction(), 0.0f);
    // The float just below the boundary prints as 0 at 20 decimals, so its row reads back as a
    // locus that is not valid.
    EXPECT_FALSE(written(below).Valid());
    EXPECT_EQ(written(below).GetRecombFraction(), 0.0f);

    std::ostringstream leastText, belowText;
    leastText << std::setprecision(9) << least;
    belowText << std::setprecision(9) << below;
    // Nine significant digits are enough to give back the same float, so leastText parses to
    // exactly least.
    ASSERT_EQ(leastText.str(), "5.00000025e-21");
    struct Case {
        std::string fraction;
        bool taken;
        float value;   // when taken
    };
    // 0 in any spelling, -0 included, is taken as no recombination. Any positive value whose float
    // lies below least is refused, whether it is a normal number, a denormal or a value that
    // underflows to 0.
    const Case cases[] = {
        {leastText.str(), true, least},
        {"1e-20", true, 1e-20f},
        {"0.00000000000000000001", true, 1e-20f},
        {"0", true, 0.0f},
        {"0.00000000000000000000", true, 0.0f},
        {"-0", true, 0.0f},
        {"0e-50", true, 0.0f},
        {belowText.str(), false, 0.0f},
        {"5e-21", false, 0.0f},   // the float nearest 5e-21 lies below the boundary
        {"1e-21", false, 0.0f},
        {"1.4e-45", false, 0.0f},   // the smallest denormal
        {"1e-39", false, 0.0f},     // a denormal
        {"1e-50", false, 0.0f},     // underflows to 0
        {"0.000000000000000000000000000000000000000000000000001", false, 0.0f},
    };
    const std::string smallest = "the locus files of a run write fractions with 20 decimals, and this one would be "
                                 "written as 0, which reads back as no valid locus. Give 0 (the line is then left "
                                 "out) or a fraction from 5.00000025e-21 up.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        Locus locus(0, 0, 0.1f, 0.2f, 0.3f);
        std::string problem;
        // The fraction sits as the fourth column of an otherwise well-formed line, so any refusal
        // names that column.
        const bool taken = locus.Parse("rs1 0.5 0.5 " + c.fraction + " 100 d", problem);
        EXPECT_EQ(taken, c.taken) << problem;
        if (c.taken) {
            EXPECT_EQ(locus.GetRecombFraction(), c.value);
            EXPECT_EQ(locus.Valid(), c.value > 0.0f);
        } else {
            EXPECT_EQ(problem, "the column \"Recomb. Fraction\" holds \"" + c.fraction +
                                   "\", a fraction too small to be saved: " + smallest);
            // A refused line keeps the earlier fraction 0.3.
            EXPECT_EQ(locus.GetRecombFraction(), 0.3f);
        }
    }
    // Below 0 stays a negative fraction, also when it underflows to -0.
    for (const char* negative : {"-1e-21", "-1e-50"}) {
        // These values fail the sign check, not the size check. This holds even for -1e-50, which
        // rounds to -0, although the literal -0 is taken.
        Locus locus;
        std::string problem;
        EXPECT_FALSE(locus.Parse(std::string("rs1 0.5 0.5 ") + negative + " 100 d", problem));
        EXPECT_EQ(problem, std::string("the column \"Recomb. Fraction\" holds \"") + negative +
                               "\", where a fraction from 0 up is needed.");
    }
}
