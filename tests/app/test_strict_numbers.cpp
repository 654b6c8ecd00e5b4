// Numbers of configuration lines and options are read strictly, and a
// configuration that cannot be run is refused before any work.

#include "app/Config.h"

#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"
#include "ld/LocusSelection.h"
#include "run_program.h"
#include "search/GAModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using Halvex::Config;
using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::PopulationGrowth::GrowthRate;
using TestApp::RunProgram;
using TestSupport::StdoutToStderr;

namespace {

// The text as a POSIX extended regular expression that matches only it.
std::string Literal(const std::string& text) {
    // Builds the result by putting a backslash before each POSIX extended metacharacter, so
    // "a.b(c)" becomes "a\.b\(c\)". EXPECT_EXIT reads its message argument as a regular
    // expression, and the refusals are full of dots, parentheses and colons. Newlines and tabs
    // pass unchanged and still match themselves.
    std::string quoted;
    for (char ch : text) {
        // The backslash is in the set too, so a backslash in the text is doubled rather than left
        // to escape the next character.
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos)
            quoted += '\\';
        quoted += ch;
    }
    return quoted;
}

// Chooses which wrong values the test tries. Whole slots also get their tooLarge value, "-5" and
// "1.0". Fraction slots get tooLarge, "-0.5", "inf", "nan" and "0x1p-3". Decimal slots get the
// last three, and their tooLarge is checked separately as out of range.
enum class Kind {
    Whole,     // a whole number; negative values are refused
    Decimal,   // any finite decimal number, negative ones included
    Fraction,  // a decimal number from 0 to 1 (or to less, as tooLarge shows)
};

// One number of one keyword line.
struct Slot {
    // The value under test is spliced between before and after, so a slot can aim at any position
    // on a line of several numbers.
    std::string before;    // the line up to the number
    std::string after;     // the rest of the line
    std::string name;      // how the refusal names the number
    std::string form;      // the correct form the refusal shows
    Kind kind;
    // The valid value is usually the largest the type holds, such as 4294967295 or 2147483647, so
    // the boundary is shown to be accepted and not only refused.
    std::string valid;     // a value that is taken...
    // Runs in the child process after LoadSettings. It reads the stored setting, often a static of
    // another class, and must return true for the child to exit with 0.
    std::function<bool(Config&)> took;   // ...and reaches its setting
    // For Whole slots this is the first value past the field's type: 2^32 for an unsigned 32-bit
    // field, 2^31 for a signed one. For Fraction slots it lies past the range. For Decimal slots
    // it is too large for a float.
    std::string tooLarge;  // beyond the type or the range
    // For example, the ADD_BLOCK and ALLELE_FREQ_RANGE slots put addChrom first, so that a
    // chromosome is defined before their line.
    std::string prelude = std::string();   // lines the line needs before it
};

// What a decimal number too large for single precision is told.
const std::string kTooLargeForFloat = "it is too large for this setting, which holds at most 3.402823e+38 in size.";

// The start of the refusal of a value; one out of range is told as such.
std::string Refusal(const Slot& slot, const std::string& value, bool outOfRange = false) {
    // "GROWTH_RATE " is 12 characters, so this tests for that prefix; growth-rate lines word their
    // refusals differently from every other keyword. Otherwise the result for POOL_SIZE and "abc"
    // is "Invalid value for POOL_SIZE: abc. ". The text that follows is not pinned here, because
    // the test puts ".*" between this and the form.
    if (slot.before.compare(0, 12, "GROWTH_RATE ") == 0)
        return outOfRange ? "a number is out of range (" + slot.name + ": " + value + "): " + kTooLargeForFloat + "\n"
                          : "a number is missing or cannot be read (" + slot.name + ": " + value + ")\n";
    return "Invalid value for " + slot.name + ": " + value + ". " +
           (outOfRange ? "The value is out of range: " + kTooLargeForFloat + "\n" : "");
}

// Returns one field of the only forced allele frequency: 0 is the chromosome, 1 the locus, 2
// freq1, and any other value freq2. When there is not exactly one record, it returns -1. Every
// check compares against a value of 0 or more, so a line that added no record, or several, fails.
// The slots expect the stored chromosome and locus to be one less than the numbers written on the
// line.
float Forced(Config& c, int field) {
    const std::vector<PoolManager::ForcedAF>& forced = c.pools.GetForcedFrequencies();
    if (forced.size() != 1)
        return -1.0f;
    return field == 0 ? static_cast<float>(forced[0].chromosome)
                      : field == 1 ? static_cast<float>(forced[0].locus)
                                   : field == 2 ? forced[0].freq1 : forced[0].freq2;
}

// Gives the configuration text the single pool writes for itself. With no pool or several pools
// the result is empty, so any find() on it fails.
std::string Written(Config& c) {
    std::ostringstream os;
    if (c.pools.GetPoolCount() == 1)
        c.pools.GetChromosome(0)->WriteConfiguration(os);
    return os.str();
}

// Builds the table of every numeric position that LoadSettings reads. A form beginning with
// "Correct" is used as given; any other form gets "Correct syntax: \n\t" prepended by the test.
// The message is searched for each form as a prefix, so a form may stop after its first argument.
std::vector<Slot> Slots() {
    using namespace Simulation::StatusModel;
    using Simulation::Individual;
    using Simulation::Visualization::ImageParameters;
    using Simulation::Visualization::LdPlotter;
    using Simulation::Visualization::LocusSelection;
    // These are 2^32 and 2^31, the first values past unsigned and signed 32-bit fields.
    const std::string big = "4294967296", bigInt = "2147483648";
    // This is the prelude for lines that attach to an existing chromosome. The single pool it
    // creates is also what Written and the ADD_BLOCK checks read.
    const std::string addChrom = "ADD_CHROMOSOME 1 c1\n";
    // These are only the start of each line's correct form. The regular expression matches
    // anywhere in the output, so the rest of the form need not be spelt out.
    const std::string block = "Correct syntax: \n\tADD_BLOCK min_loci_count";
    const std::string defBlock = "Correct syntax: \n\tDEFAULT_BLOCK min_loci_count";
    const std::string alleleFreq = "Correct syntax: \n\tALLELE_FREQ chromosome";
    const std::string alleleRange = "Correct syntax: \n\tALLELE_FREQ_RANGE chromosome";
    const std::string linear = "Correct syntax: \n\tGROWTH_RATE LINEAR initial_size variation slope";
    const std::string richards = "Correct syntax: \n\tGROWTH_RATE RICHARDS initial_size";
    return {
        // Single-value keywords: the form is the keyword's own.
        {"POOL_SIZE ", "", "POOL_SIZE", "POOL_SIZE size", Kind::Whole, "4294967295",
         [](Config& c) { return c.general.poolSize == 4294967295u; }, big},
        {"SEED ", "", "SEED", "SEED number", Kind::Whole, "4294967295",
         [](Config& c) { return c.general.randomSeed == 4294967295u && GAModel::seed == 4294967295u; }, big},
        {"FIRST_DROP_POINT ", "", "FIRST_DROP_POINT", "FIRST_DROP_POINT generation", Kind::Whole, "7",
         [](Config& c) { return c.general.firstDropPoint == 7u; }, big},
        {"DROP_FREQUENCY ", "", "DROP_FREQUENCY", "DROP_FREQUENCY generations", Kind::Whole, "0",
         [](Config& c) { return c.general.dropFrequency == 0u; }, big},
        {"DROP_COUNT ", "", "DROP_COUNT", "DROP_COUNT count", Kind::Whole, "2147483647",
         [](Config& c) { return c.general.dropCount == 2147483647u; }, bigInt},
        {"DATASET_COUNT ", "", "DATASET_COUNT", "DATASET_COUNT count", Kind::Whole, "12",
         [](Config& c) { return c.datasetCount == 12u; }, big},
        {"FAMILY_COUNT ", "", "FAMILY_COUNT", "FAMILY_COUNT count", Kind::Whole, "13",
         [](Config& c) { return c.familyCount == 13u; }, big},
        {"INDIVIDUAL_COUNT ", "", "INDIVIDUAL_COUNT", "INDIVIDUAL_COUNT count", Kind::Whole, "14",
         [](Config& c) { return c.familyCount == 14u; }, big},
        {"TARGET_POP_SIZE ", "", "TARGET_POP_SIZE", "TARGET_POP_SIZE size", Kind::Whole, "5000",
         [](Config&) { return ChromPool::targetPop == 5000u; }, big},
        {"MAX_POOL_SIZE ", "", "MAX_POOL_SIZE", "MAX_POOL_SIZE size", Kind::Whole, "50000",
         [](Config&) { return GrowthRate::maxPoolSize == 50000u; }, big},
        {"MIN_POOL_SIZE ", "", "MIN_POOL_SIZE", "MIN_POOL_SIZE size", Kind::Whole, "100",
         [](Config&) { return GrowthRate::minPoolSize == 100u; }, big},
        {"SIMULTANEOUS_CHROM ", "", "SIMULTANEOUS_CHROM", "SIMULTANEOUS_CHROM count", Kind::Whole, "3",
         [](Config&) { return PoolManager::simultaneousChrom == 3u; }, "99999999999"},
        {"THREADS_PER_CHROM ", "", "THREADS_PER_CHROM", "THREADS_PER_CHROM count", Kind::Whole, "4294967295",
         [](Config&) { return PoolManager::threadsPerChrom == 4294967295u; }, big},
        {"FOUNDER_COUNT ", "", "FOUNDER_COUNT", "FOUNDER_COUNT count", Kind::Whole, "2147483647",
         [](Config&) { return ChromPool::FounderCount == 2147483647; }, bigInt},
        {"MAX_REPEAT_COUNT ", "", "MAX_REPEAT_COUNT", "MAX_REPEAT_COUNT count", Kind::Whole, "9",
         [](Config&) { return ChromPool::MaxRepeatCount == 9; }, bigInt},
        {"FOUNDER_DISTORTION ", "", "FOUNDER_DISTORTION", "FOUNDER_DISTORTION rate", Kind::Fraction, "1",
         [](Config&) { return ChromPool::FounderDistortion == 1.0; }, "1.5"},
        {"PARENT_DISTORTION ", "", "PARENT_DISTORTION", "PARENT_DISTORTION rate", Kind::Fraction, "0",
         [](Config&) { return ChromPool::ParentDistortion == 0.0; }, "1e12"},
        {"CHILD_DISTORTION ", "", "CHILD_DISTORTION", "CHILD_DISTORTION rate", Kind::Fraction, "0.125",
         [](Config&) { return ChromPool::ChildDistortion == 0.125; }, "1e309"},
        {"MIN_ALLELE_FREQ_THRESH ", "", "MIN_ALLELE_FREQ_THRESH", "MIN_ALLELE_FREQ_THRESH frequency", Kind::Fraction,
         "0.05", [](Config&) { return Individual::minAlFreqThreshold == static_cast<float>(0.05); }, "0.51"},
        {"FAST_LD_POOL_SIZE ", "", "FAST_LD_POOL_SIZE", "FAST_LD_POOL_SIZE size", Kind::Whole, "1600",
         [](Config&) { return ChromPool::maxLDIndividuals == 1600u; }, big},
        {"FAST_LD_PLOT_SIZE ", "", "FAST_LD_PLOT_SIZE", "FAST_LD_PLOT_SIZE size", Kind::Whole, "900",
         [](Config&) { return ChromPool::plotScanSize == 900u; }, big},
        {"MAX_SNP_DISTANCE ", "", "MAX_SNP_DISTANCE", "MAX_SNP_DISTANCE base_pairs", Kind::Whole, "250000",
         [](Config&) { return LdPlotter::maxSnpDistance == 250000u; }, big},
        {"MAX_SNPS_PER_ROW ", "", "MAX_SNPS_PER_ROW", "MAX_SNPS_PER_ROW count", Kind::Whole, "3000",
         [](Config&) { return ImageParameters::maxSnpsPerRow == 3000u; }, big},
        {"BLOCK_REPORT_SIZE ", "", "BLOCK_REPORT_SIZE", "BLOCK_REPORT_SIZE count", Kind::Whole, "16",
         [](Config&) { return ChromPool::numberOfBlocksToReport == 16u; }, big},
        {"LD_REPORT_BUFFER_SIZE ", "", "LD_REPORT_BUFFER_SIZE", "LD_REPORT_BUFFER_SIZE size", Kind::Whole, "51",
         [](Config&) { return ChromPool::highBufferSize == 51u; }, big},
        {"MAX_LOCI_PER_CHROM_REPORTED ", "", "MAX_LOCI_PER_CHROM_REPORTED", "MAX_LOCI_PER_CHROM_REPORTED count",
         Kind::Whole, "151", [](Config&) { return LocusSelection::maxReportedEntries == 151u; }, big},
        {"GA_ITERATIONS ", "", "GA_ITERATIONS", "GA_ITERATIONS count", Kind::Whole, "6",
         [](Config&) { return GAModel::tries == 6u; }, "1001"},
        {"GA_FITNESS_THRESHOLD ", "", "GA_FITNESS_THRESHOLD", "GA_FITNESS_THRESHOLD threshold", Kind::Decimal,
         "0.9", [](Config&) { return GAModel::fitnessThreshold == static_cast<float>(0.9); }, "1e39"},

        // Lines of several values: each number in its place, the line's own
        // message and form.
        {"ADD_CHROMOSOME ", " c1", "ADD_CHROMOSOME block_count", "Correct syntax: \n\tADD_CHROMOSOME block_count",
         Kind::Whole, "4294967295", [](Config& c) { return Written(c) == "ADD_CHROMOSOME 4294967295 c1\n"; }, big},
        {"SEED_CHROMOSOME PED ", " s.ped s.loc", "SEED_CHROMOSOME NumHeaderCols",
         "Correct Syntax: \n\tSEED_CHROMOSOME PED/CC NumHeaderCols", Kind::Whole, "6",
         [](Config& c) { return c.pools.GetPoolCount() == 1 && c.pools.GetChromosome(0)->GetLabel() == "s"; },
         bigInt},
        {"ADD_BLOCK ", " 9 0.001 0.002 0.0001 0.0002 0.5", "ADD_BLOCK min_loci_count", block, Kind::Whole, "3",
         [](Config& c) {
             // The block is stored on the prelude's chromosome, so the check finds the whole block
             // line in that pool's written configuration rather than reading a field.
             return Written(c).find("ADD_BLOCK 3 9 0.001 0.002 0.0001 0.0002 0.5\n") != std::string::npos;
         },
         big, addChrom},
        {"ADD_BLOCK 3 ", " 0.001 0.002 0.0001 0.0002 0.5", "ADD_BLOCK max_loci_count", block, Kind::Whole, "9",
         [](Config& c) { return Written(c).find("ADD_BLOCK 3 9 ") != std::string::npos; }, big, addChrom},
        {"ADD_BLOCK 3 9 ", " 0.002 0.0001 0.0002 0.5", "ADD_BLOCK block_recomb_min", block, Kind::Decimal, "1e-3",
         [](Config& c) { return Written(c).find("ADD_BLOCK 3 9 0.001 0.002") != std::string::npos; }, "1e39",
         addChrom},
        {"ADD_BLOCK 3 9 0.001 ", " 0.0001 0.0002 0.5", "ADD_BLOCK block_recomb_max", block, Kind::Decimal, "0.002",
         [](Config& c) { return Written(c).find(" 0.001 0.002 0.0001") != std::string::npos; }, "1e39", addChrom},
        {"ADD_BLOCK 3 9 0.001 0.002 ", " 0.0002 0.5", "ADD_BLOCK snp_recomb_min", block, Kind::Decimal, "0.0001",
         [](Config& c) { return Written(c).find(" 0.002 0.0001 0.0002") != std::string::npos; }, "1e39", addChrom},
        {"ADD_BLOCK 3 9 0.001 0.002 0.0001 ", " 0.5", "ADD_BLOCK snp_recomb_max", block, Kind::Decimal, "0.0002",
         [](Config& c) { return Written(c).find(" 0.0001 0.0002 0.5") != std::string::npos; }, "1e39", addChrom},
        {"ADD_BLOCK 3 9 0.001 0.002 0.0001 0.0002 ", "", "ADD_BLOCK probability", block, Kind::Decimal, "0.25",
         [](Config& c) { return Written(c).find(" 0.0002 0.25\n") != std::string::npos; }, "1e39", addChrom},
        {"DEFAULT_BLOCK ", " 9 0.001 0.002 0.0001 0.0002", "DEFAULT_BLOCK min_loci_count", defBlock, Kind::Whole, "3",
         [](Config& c) { return c.defaultBlock.minSnps == 3u && c.defaultBlock.frequency == 1.0f; }, big},
        {"DEFAULT_BLOCK 3 ", " 0.001 0.002 0.0001 0.0002", "DEFAULT_BLOCK max_loci_count", defBlock, Kind::Whole, "9",
         [](Config& c) { return c.defaultBlock.maxSnps == 9u; }, big},
        {"DEFAULT_BLOCK 3 9 ", " 0.002 0.0001 0.0002", "DEFAULT_BLOCK block_recomb_min", defBlock, Kind::Decimal,
         "0.001", [](Config& c) { return c.defaultBlock.blockRecombMin == 0.001f; }, "1e39"},
        {"DEFAULT_BLOCK 3 9 0.001 ", " 0.0001 0.0002", "DEFAULT_BLOCK block_recomb_max", defBlock, Kind::Decimal,
         "0.002", [](Config& c) { return c.defaultBlock.blockRecombMax == 0.002f; }, "1e39"},
        {"DEFAULT_BLOCK 3 9 0.001 0.002 ", " 0.0002", "DEFAULT_BLOCK snp_recomb_min", defBlock, Kind::Decimal,
         "0.0001", [](Config& c) { return c.defaultBlock.snpRecombMin == 0.0001f; }, "1e39"},
        {"DEFAULT_BLOCK 3 9 0.001 0.002 0.0001 ", "", "DEFAULT_BLOCK snp_recomb_max", defBlock, Kind::Decimal,
         "0.0002", [](Config& c) { return c.defaultBlock.snpRecombMax == 0.0002f; }, "1e39"},
        {"DEFAULT_ALLELE_FREQ ", " 0.5", "DEFAULT_ALLELE_FREQ min_freq",
         "Correct syntax: \n\tDEFAULT_ALLELE_FREQ min_freq max_freq", Kind::Decimal, "0.1",
         [](Config&) { return ChromPool::defFre1 == 0.1f && ChromPool::defFre2 == 0.5f; }, "1e39"},
        {"DEFAULT_ALLELE_FREQ 0.1 ", "", "DEFAULT_ALLELE_FREQ max_freq",
         "Correct syntax: \n\tDEFAULT_ALLELE_FREQ min_freq max_freq", Kind::Decimal, "0.4",
         [](Config&) { return ChromPool::defFre2 == 0.4f; }, "1e39"},
        {"ALLELE_FREQUENCY ", " 2 0.3 0.7", "ALLELE_FREQUENCY chromosome", alleleFreq, Kind::Whole, "1",
         [](Config& c) { return Forced(c, 0) == 0.0f; }, big},
        {"ALLELE_FREQUENCY 1 ", " 0.3 0.7", "ALLELE_FREQUENCY locus", alleleFreq, Kind::Whole, "2",
         [](Config& c) { return Forced(c, 1) == 1.0f; }, big},
        {"ALLELE_FREQUENCY 1 2 ", " 0.7", "ALLELE_FREQUENCY freq(A)", alleleFreq, Kind::Decimal, "0.3",
         [](Config& c) { return Forced(c, 2) == 0.3f; }, "1e39"},
        {"ALLELE_FREQUENCY 1 2 0.3 ", "", "ALLELE_FREQUENCY freq(a)", alleleFreq, Kind::Decimal, "0.7",
         [](Config& c) { return Forced(c, 3) == 0.7f; }, "1e39"},
        {"ALLELE_FREQ_RANGE ", " 2 0.3 0.3", "ALLELE_FREQ_RANGE chromosome", alleleRange, Kind::Whole, "1",
         [](Config& c) { return Forced(c, 0) == 0.0f; }, big, addChrom},
        {"ALLELE_FREQ_RANGE 1 ", " 0.3 0.3", "ALLELE_FREQ_RANGE locus", alleleRange, Kind::Whole, "2",
         [](Config& c) { return Forced(c, 1) == 1.0f; }, big, addChrom},
        {"ALLELE_FREQ_RANGE 1 2 ", " 0.5", "ALLELE_FREQ_RANGE al1_min_freq", alleleRange, Kind::Decimal, "0.5",
         [](Config& c) { return Forced(c, 2) == 0.5f; }, "1e39", addChrom},
        {"ALLELE_FREQ_RANGE 1 2 -1 ", "", "ALLELE_FREQ_RANGE al2_max_freq", alleleRange, Kind::Decimal, "0.25",
         [](Config& c) { return Forced(c, 2) >= -1.0f && Forced(c, 2) <= 0.25f; }, "1e39", addChrom},
        {"OFFSPRING_PER_MATING ", " 3", "OFFSPRING_PER_MATING min", "Correct syntax: \n\tOFFSPRING_PER_MATING min max",
         Kind::Whole, "2", [](Config&) { return ChromPool::minOffspring == 2u && ChromPool::maxOffspring == 3u; },
         big},
        {"OFFSPRING_PER_MATING 0 ", "", "OFFSPRING_PER_MATING max", "Correct syntax: \n\tOFFSPRING_PER_MATING min max",
         Kind::Whole, "4294967295", [](Config&) { return ChromPool::maxOffspring == 4294967295u; }, big},
        {"GROWTH_RATE LINEAR ", " 0 20", "initial_size", linear, Kind::Whole, "300",
         [](Config& c) { return c.growthRate->GetInitialPopulationSize() == 300u; }, big},
        {"GROWTH_RATE LINEAR 300 0 ", "", "slope", linear, Kind::Decimal, "20",
         [](Config& c) { return c.growthRate->GenerateCfgString() == "GROWTH_RATE LINEAR 300 0 20"; }, "1e39"},
        {"GROWTH_RATE RICHARDS 1000 0.1 0.5 5000 ", " 1", "max_growth_time", richards, Kind::Whole, "10",
         [](Config& c) {
             // The whole generated string is compared, so the value must land in its own place
             // between the fixed numbers around it, not only be stored somewhere.
             return c.growthRate->GenerateCfgString() == "GROWTH_RATE RICHARDS 1000 0.1 0.5 5000 10 1";
         },
         big},
    };
}

// Each line is tried in a death-test child. Settings stored in statics, such as
// ChromPool::targetPop, and the exit caused by a refused line therefore cannot leak into the
// parent or into later slots.
class StrictNumbers : public testing::Test {
protected:
    // Applies the lines to a new configuration in a child process; the child
    // ends with `check`'s verdict (0 when true) unless a line ends it first.
    void Apply(const std::string& lines, const std::function<bool(Config&)>& check, int status,
               const std::string& message, const std::string& trace) {
        // The counter gives each call a new file name (c0.cfg, c1.cfg, and so on), so one case
        // never reads the lines of another.
        const std::string path = scratch.Write("c" + std::to_string(files++) + ".cfg", lines);
        // EXPECT_EXIT searches the child's standard error for `message` as a regular expression,
        // so an empty message matches any output. `trace` is printed only when the expectation
        // fails.
        EXPECT_EXIT(StdoutToStderr([&] {
                        Config config;
                        config.LoadSettings(path.c_str());
                        // _Exit skips the stream flushing that exit performs, so all streams are
                        // flushed here first. Otherwise buffered output could be lost before the
                        // parent reads it.
                        std::fflush(nullptr);
                        // A failed check exits with 3, which is distinct from 0 for success and 1
                        // for a refused line.
                        std::_Exit(check(config) ? 0 : 3);
                    }),
                    testing::ExitedWithCode(status), message)
            << trace;
    }

    // Every configuration file of this fixture is written to this scratch directory.
    TestSupport::ScratchDir scratch{"strict"};
    int files = 0;
};

} // namespace

// Each slot runs one accepting case, then each refusal, and for decimals the out-of-range and
// negative cases.
TEST_F(StrictNumbers, EveryNumericKeyword) {
    for (const Slot& slot : Slots()) {
        // For example, the ADD_BLOCK probability slot with "0.25" yields "ADD_CHROMOSOME 1
        // c1\nADD_BLOCK 3 9 0.001 0.002 0.0001 0.0002 0.25\n".
        auto line = [&](const std::string& value) { return slot.prelude + slot.before + value + slot.after + "\n"; };
        // A valid value reaches its setting.
        Apply(line(slot.valid), slot.took, 0, "", line(slot.valid));
        // Refused values end the run with status 1, the value named and the
        // correct form shown.
        std::vector<std::string> refused = {"abc", slot.valid + "x"};
        // Decimal slots are skipped here because their tooLarge is refused with the out-of-range
        // text below, and their negative values are accepted.
        if (slot.kind != Kind::Decimal) {
            refused.push_back(slot.tooLarge);
            refused.push_back(slot.kind == Kind::Whole ? "-5" : "-0.5");
        }
        if (slot.kind != Kind::Whole) {
            // strtod accepts "inf", "nan" and hexadecimal floats such as "0x1p-3", so these show
            // that decimals are read more strictly than that.
            refused.push_back("inf");
            refused.push_back("nan");
            refused.push_back("0x1p-3");
        } else {
            // A whole-number slot refuses a decimal point even when the value is integral.
            refused.push_back("1.0");
        }
        // Slots whose form already begins "Correct" are kept whole; for example, the
        // SEED_CHROMOSOME form keeps its own capital "S" in "Syntax".
        const std::string form =
            slot.form.compare(0, 7, "Correct") == 0 ? slot.form : "Correct syntax: \n\t" + slot.form;
        // The check always returns true, so only the exit status and the message decide. An
        // accepted line would make the child exit 0 instead of 1, and the expectation would fail.
        for (const std::string& value : refused)
            Apply(line(value), [](Config&) { return true; }, 1,
                  Literal(Refusal(slot, value)) + ".*" + Literal(form), line(value));
        // Decimal numbers too large in size for single precision, whichever
        // their sign, or beyond double precision too, are told as out of
        // range, not as no number.
        if (slot.kind == Kind::Decimal)
            for (const std::string& value : {slot.tooLarge, "-" + slot.tooLarge, std::string("4e38"),
                                             std::string("1e309")})
                Apply(line(value), [](Config&) { return true; }, 1,
                      Literal(Refusal(slot, value, true)) + ".*" + Literal(form), line(value));
        // Decimal settings without a range take negative numbers as before.
        if (slot.kind == Kind::Decimal) {
            // For example, "-0.9" for GA_FITNESS_THRESHOLD or "-1e-3" for block_recomb_min. Only
            // acceptance is checked, not the stored value.
            const std::string negative = "-" + slot.valid;
            Apply(line(negative), [](Config&) { return true; }, 0, "", line(negative));
        }
    }
}

// A keyword line with too few numbers must be refused and name the first missing one.
TEST_F(StrictNumbers, MissingValuesAndNoticesOfTheOldReading) {
    // A keyword without its number is refused rather than read as 0.
    Apply("DROP_COUNT\n", [](Config&) { return true; }, 1,
          Literal("Missing value for DROP_COUNT. A whole number from 0 to 2147483647 is needed.\nCorrect syntax: "
                  "\n\tDROP_COUNT count\n"),
          "DROP_COUNT");
    // The first number is present, so the refusal names the second number, max.
    Apply("OFFSPRING_PER_MATING 2\n", [](Config&) { return true; }, 1,
          Literal("Missing value for OFFSPRING_PER_MATING max."), "OFFSPRING_PER_MATING 2");
    // The existing thread-count message stays for counts below 1.
    Apply("THREADS_PER_CHROM -3\n", [](Config&) { return true; }, 1,
          Literal("Invalid value for THREADS_PER_CHROM: -3. At least 1 thread is needed.\nCorrect syntax: "
                  "\n\tTHREADS_PER_CHROM count\n"),
          "THREADS_PER_CHROM -3");
    // The whole message of a chromosome line: its head, the value, its form.
    Apply("ADD_CHROMOSOME -3 c1\n", [](Config&) { return true; }, 1,
          Literal("Misconfigured Chromosome: \n\tADD_CHROMOSOME -3 c1\nInvalid value for ADD_CHROMOSOME "
                  "block_count: -3. A whole number from 0 to 4294967295 is needed.\nCorrect syntax: "
                  "\n\tADD_CHROMOSOME block_count [label]\n"),
          "ADD_CHROMOSOME -3 c1");
}

// The search compares its threshold in single precision: a value other than
// 0 that becomes 0 there is refused as the line is read, as it would stop
// every search as a threshold of 0 does; the smallest it holds is taken.
TEST_F(StrictNumbers, FitnessThresholdSinglePrecisionHoldsAsZeroIsRefused) {
    using Simulation::StatusModel::GAModel;
    // This is the whole reason and form shown after "Invalid value for GA_FITNESS_THRESHOLD:
    // <value>. ".
    const std::string needed = "The search holds the threshold in single precision, where this value is 0: a "
                               "threshold other than 0 must be at least 1.401298e-45 in size, the smallest it can "
                               "hold.\nCorrect syntax: \n\tGA_FITNESS_THRESHOLD threshold\n";
    // Values that are 0 in double precision as well, though written with a
    // digit other than 0, are refused the same way.
    for (const std::string value : {"1e-50", "-1e-50", "7e-46", "1e-330", "-1e-330", "0.00012e-400"}) {
        const std::string line = "GA_FITNESS_THRESHOLD " + value + "\n";
        Apply(line, [](Config&) { return true; }, 1,
              Literal("Invalid value for GA_FITNESS_THRESHOLD: " + value + ". " + needed), line);
    }
    // The printed smallest value rounds exactly to denorm_min, so the bound named in the message
    // is itself accepted.
    Apply("GA_FITNESS_THRESHOLD 1.401298e-45\n",
          [](Config&) { return GAModel::fitnessThreshold == std::numeric_limits<float>::denorm_min(); }, 0, "",
          "smallest");
    // Zeros however written are taken.
    for (const std::string value : {"0", "-0.000", "0e-999", "00.0E400"})
        Apply("GA_FITNESS_THRESHOLD " + value + "\n", [](Config&) { return GAModel::fitnessThreshold == 0.0f; }, 0,
              "", value);
}

// No minor-allele frequency is above 0.5: a threshold from 0 to 0.5 is
// taken (above 0 with the warning), any other is refused as the line is read,
// naming the keyword, the range and the correct form.
TEST_F(StrictNumbers, MinorAlleleThresholdLiesFrom0ToHalf) {
    using Simulation::Individual;
    // The message regex for accepted cases. "0" has an empty message, which matches anything, so
    // the warning is required only for values above 0.
    const std::string warning = "This is currently not recommended when generating datasets.";
    struct Case {
        std::string value;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"0", 0, ""},
        {"0.5", 0, warning},
        {"5e-1", 0, warning},
        {"0.25", 0, warning},
        {"0.50001", 1, ""},
        {"0.75", 1, ""},
        {"1", 1, ""},
        {"-0.01", 1, ""},
    };
    for (const Case& c : cases) {
        const std::string line = "MIN_ALLELE_FREQ_THRESH " + c.value + "\n";
        // The value goes through strtod and a float cast, the same rounding the stored threshold
        // gets. For refused cases the check is never reached, because the line ends the child
        // first.
        const float taken = static_cast<float>(std::strtod(c.value.c_str(), nullptr));
        const std::string message =
            c.status == 0 ? Literal(c.message)
                          : Literal("Invalid value for MIN_ALLELE_FREQ_THRESH: " + c.value +
                                    ". A decimal number from 0 to 0.5 is needed: no minor-allele frequency is above "
                                    "0.5.\nCorrect syntax: \n\tMIN_ALLELE_FREQ_THRESH frequency\n");
        // `taken` is captured by value because the check runs inside the child after this loop
        // iteration's locals are copied into it.
        Apply(line, [taken](Config&) { return Individual::minAlFreqThreshold == taken; }, c.status, message, line);
    }
}

namespace {

// A minimal configuration that runs to the end. After one run it leaves sim.cfg.5.chrA.phased, the
// archive of generation 5, which is the second of the two drops starting at 3, 2 generations
// apart.
const char* kRunnable =
    "ADD_CHROMOSOME 1 chrA\n"
    "MIN_POOL_SIZE 100\n"
    "GROWTH_RATE LINEAR 300 0 20\n"
    "FIRST_DROP_POINT 3\n"
    "DROP_FREQUENCY 2\n"
    "DROP_COUNT 2\n"
    "GENERATE_LD_PLOTS Off\n";

// Runs the built program in its own scratch directory, so each test's outputs and listings are
// kept apart.
class Program : public testing::Test {
protected:
    TestSupport::ScratchDir scratch{"strictrun"};
};

} // namespace

// The first run, with SEED 42 and no options, gives the baseline archive. The seed test at the end
// compares against it.
TEST_F(Program, EveryNumericOption) {
    scratch.Write("sim.cfg", std::string("SEED 42\n") + kRunnable);
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    const std::string archive5 = TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased"));
    ASSERT_FALSE(archive5.empty());

    const std::string load = "-l (load generation) must be followed by an integer value\n";
    const std::string seed = "-s (seed) must be followed by an integer value\n";
    const std::string drops =
        "-d (--drop-points) must be followed by 3 values: first_drop drop_frequency drop_count\n";
    // before and after let each of the three -d values be tested in its own position, with the
    // other two valid.
    struct Option {
        std::vector<std::string> before, after;   // the arguments around the value
        std::string name;                        // how the refusal names it
        std::string message;                     // the option's own message
        std::string valid;
        std::string tooLarge;
        std::string needed;
    };
    // The shared reason for options held in unsigned 32 bits. The drop count has its own signed
    // 32-bit reason.
    const std::string all = "A whole number from 0 to 4294967295 is needed.\n";
    // "--seed" uses 2^64 + 1, so a value too large even for 64 bits is still reported as out of
    // range, not as unreadable.
    const Option options[] = {
        {{"-l"}, {}, "-l", load, "3", "4294967296", all},
        {{"--load-generation"}, {}, "-l", load, "3", "99999999999", all},
        {{"-s"}, {}, "-s", seed, "7", "4294967297", all},
        {{"--seed"}, {}, "-s", seed, "4294967295", "18446744073709551617", all},
        {{"-d"}, {"2", "1"}, "-d first_drop", drops, "4", "4294967296", all},
        {{"-d", "4"}, {"1"}, "-d drop_frequency", drops, "2", "4294967296", all},
        {{"--drop-points", "4", "2"}, {}, "-d drop_count", drops, "1", "2147483648",
         "A whole number from 0 to 2147483647 is needed.\n"},
    };
    for (const Option& o : options) {
        // For example, the -d drop_frequency option with "abc" gives the arguments sim.cfg -d 4
        // abc 1.
        auto arguments = [&](const std::string& value) {
            std::vector<std::string> a = {"sim.cfg"};
            a.insert(a.end(), o.before.begin(), o.before.end());
            a.push_back(value);
            a.insert(a.end(), o.after.begin(), o.after.end());
            return a;
        };
        // The valid run rewrites the archive. The copy taken after it is what every refused run
        // must leave untouched.
        TestApp::Result good = RunProgram(scratch.Path(), arguments(o.valid));
        EXPECT_EQ(good.status, 0) << o.name << " " << o.valid << "\n" << good.output;
        const std::string saved = TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased"));
        // The empty string tests an option given an empty argument, which must be refused rather
        // than read as 0.
        for (const std::string& value : {std::string("abc"), o.valid + "x", std::string("-1"), o.tooLarge,
                                         std::string("1.5"), std::string("")}) {
            TestApp::Result bad = RunProgram(scratch.Path(), arguments(value));
            // A whole number out of range is told as only that.
            const bool outOfRange = value == "-1" || value == o.tooLarge;
            // For example, "A whole number from 0 to 4294967295 is needed.\n" becomes "The value
            // is out of range: a whole number from 0 to 4294967295 is needed.\n". substr(1) drops
            // the capital A.
            const std::string needed =
                outOfRange ? "The value is out of range: a" + o.needed.substr(1) : o.needed;
            // The option's own usage message comes first only for values that cannot be read.
            const std::string expected =
                (outOfRange ? "" : o.message) + "Invalid value for " + o.name + ": " + value + ". " + needed;
            EXPECT_EQ(bad.status, 1) << o.name << " " << value;
            EXPECT_NE(bad.output.find(expected), std::string::npos) << o.name << " " << value << "\n" << bad.output;
            if (outOfRange) {
                // An out-of-range value must not also show the usage message, since the value
                // itself was read correctly.
                EXPECT_EQ(bad.output.find(o.message), std::string::npos) << o.name << " " << value;
            }
            // Refused before any work: nothing initialised, nothing written.
            EXPECT_EQ(bad.output.find("Intializing"), std::string::npos) << o.name << " " << value;
        }
        // -l abc used to reload generation 0 and overwrite the later archives.
        EXPECT_EQ(TestSupport::ReadFile(scratch.File("sim.cfg.5.chrA.phased")), saved) << o.name;
    }

    // The seed is one unsigned 32-bit value for SEED and -s alike.
    scratch.Write("top.cfg", std::string("SEED 4294967295\n") + kRunnable);
    // The same seed is given in a file, so the option run below has something to match.
    ASSERT_EQ(RunProgram(scratch.Path(), {"top.cfg"}).status, 0);
    // This run uses sim.cfg, which has SEED 42, so only -s can give it the other seed. As the file
    // read below shows, -p viaoption names its outputs viaoption.*.
    TestApp::Result option = RunProgram(scratch.Path(), {"sim.cfg", "-s", "4294967295", "-p", "viaoption"});
    ASSERT_EQ(option.status, 0);
    EXPECT_NE(option.output.find("Random Seed: 4294967295\n"), std::string::npos);
    // Identical archives show that -s overrides the file's SEED and holds the full unsigned 32-bit
    // value.
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("viaoption.5.chrA.phased")),
              TestSupport::ReadFile(scratch.File("top.cfg.5.chrA.phased")));
    // The top seed's archive differs from the seed-42 archive, so the comparison above is not
    // passing for runs that ignore the seed.
    EXPECT_NE(TestSupport::ReadFile(scratch.File("top.cfg.5.chrA.phased")), archive5);
}

// Every case must exit with 1 before initialising and before writing its growth chart.
TEST_F(Program, ConfigurationsThatCannotRunAreRefusedBeforeAnyWork) {
    const std::string growth = "MIN_POOL_SIZE 100\nGROWTH_RATE LINEAR 300 0 20\nFIRST_DROP_POINT 3\nDROP_COUNT 1\n";
    std::string chain;
    // Files chain0 to chain<maxIncludeDepth> each include the next file. The last file,
    // chain<maxIncludeDepth+1>, holds a runnable configuration. Read from bad.cfg,
    // chain<maxIncludeDepth-1> sits inside maxIncludeDepth other files (bad.cfg and chain0
    // onward), which the message names. Started from chain2, the chain is maxIncludeDepth files
    // deep and runs.
    for (unsigned i = 0; i <= Config::maxIncludeDepth; ++i)
        scratch.Write("chain" + std::to_string(i) + ".cfg", "INCLUDE chain" + std::to_string(i + 1) + ".cfg\n");
    scratch.Write("chain" + std::to_string(Config::maxIncludeDepth + 1) + ".cfg", "ADD_CHROMOSOME 1 a\n" + growth);
    struct Case {
        std::string lines;
        std::string message;
    };
    const Case cases[] = {
        // A mistyped chromosome keyword leaves no chromosome.
        {"ADD_CHROMSOME 1 chrA\n" + growth,
         "!! Unhandled line: ADD_CHROMSOME 1 chrA\nThe configuration defines no chromosome: add at least one "
         "ADD_CHROMOSOME, LOAD_CHROMOSOME or SEED_CHROMOSOME line.\n"},
        // Two pools of one label would write the same files.
        {"ADD_CHROMOSOME 1 chrA\nADD_CHROMOSOME 2 chrA\n" + growth,
         "The chromosome label \"chrA\" is already used by another chromosome: both would write the same archive "
         "and locus files."},
        {"ADD_CHROMOSOME 1 chr22\nLOAD_CHROMOSOME dir/chr22.loc\n" + growth,
         "The chromosome label \"chr22\" is already used by another chromosome"},
        {"LOAD_CHROMOSOME a/x.loc\nSEED_CHROMOSOME PED 6 x.ped b/x.loc\n" + growth,
         "The chromosome label \"x\" is already used by another chromosome"},
        {"ADD_CHROMOSOME 1 x.dataset\nADD_CHROMOSOME 1 x\n" + growth,
         "The chromosome labels \"x.dataset\" and \"x\" lead to the same file names"},
        // INCLUDE nesting is bounded.
        {"INCLUDE chain0.cfg\n",
         "The configuration file chain" + std::to_string(Config::maxIncludeDepth - 1) + ".cfg would be read inside " +
             std::to_string(Config::maxIncludeDepth) + " other configuration files: INCLUDE lines may nest at most " +
             std::to_string(Config::maxIncludeDepth) + " files deep. Refusing to continue\n"},
    };
    // bad.cfg is rewritten for each case, so a growth chart left by one case would also fail the
    // check for every later case.
    for (const Case& c : cases) {
        scratch.Write("bad.cfg", c.lines);
        TestApp::Result result = RunProgram(scratch.Path(), {"bad.cfg"});
        EXPECT_EQ(result.status, 1) << c.lines;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.lines << "\n" << result.output;
        EXPECT_EQ(result.output.find("Intializing"), std::string::npos) << c.lines;
        // The growth chart of bad.cfg must be empty, which shows that refusal comes before even
        // that first output.
        EXPECT_TRUE(TestSupport::ReadFile(scratch.File("bad.cfg.growth.html")).empty()) << c.lines;
    }
    // Distinct labels, and a chain of maxIncludeDepth files (chain2 to the
    // last), run.
    scratch.Write("two.cfg", "ADD_CHROMOSOME 1 chrA\nADD_CHROMOSOME 1 chrA.1\n" + growth);
    // "chrA.1" and "chrA" give different file names, so they are not taken as the same label.
    EXPECT_EQ(RunProgram(scratch.Path(), {"two.cfg"}).status, 0);
    EXPECT_EQ(RunProgram(scratch.Path(), {"chain2.cfg"}).status, 0);
}

namespace {
// Runs the program with its address space limited to `kilobytes`, so that
// an oversized allocation fails at once whatever the machine's overcommit
// policy. Sanitizer builds reserve far more address space than any such
// limit, so they run without it.
TestApp::Result RunLimited(const std::string& dir, const std::vector<std::string>& arguments, long kilobytes,
                           bool* limited) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)kilobytes;
    *limited = false;
    // Under a sanitizer, the run has no limit; callers see this through *limited and skip the
    // checks that need one.
    return RunProgram(dir, arguments);
#else
    *limited = true;
    // ulimit -v takes kilobytes, so 4000000 limits the shell and the program it starts to
    // 4,096,000,000 bytes of address space. That is the figure the program's messages name. The
    // directory and the program path are quoted, so spaces in them are kept.
    std::string command = "ulimit -v " + std::to_string(kilobytes) + " && cd " + TestApp::Quote(dir) + " && " +
                          TestApp::Quote(RADODORUR_PATH);
    for (const std::string& a : arguments)
        command += " " + TestApp::Quote(a);
    const std::string outputFile = dir + "/.limited-output";
    // sh -c with both streams sent to one file captures the program's standard output and standard
    // error together, as RunProgram's result does.
    command = "sh -c " + TestApp::Quote(command + " > " + TestApp::Quote(outputFile) + " 2>&1");
    const int raw = std::system(command.c_str());
    TestApp::Result result;
    // std::system returns a wait status. A normal exit gives its code; a death by signal is
    // reported as 128 plus the signal number, as shells do.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.output = TestSupport::ReadFile(outputFile);
    // The capture file is removed, so listings of the directory taken later hold only what the
    // program wrote.
    std::remove(outputFile.c_str());
    return result;
#endif
}
} // namespace

TEST_F(Program, ThreadCountsAreCappedAtWhatCanBeUsed) {
    // One pool of at most 32 children a generation: one worker and one
    // filler can be used, so asking for billions gives the one-thread run.
    const std::string lines = "SEED 9\nADD_CHROMOSOME 2 chrA\nMIN_POOL_SIZE 10\nMAX_POOL_SIZE 32\n"
                              "GROWTH_RATE LINEAR 20 0 5\nFIRST_DROP_POINT 4\nDROP_COUNT 1\nGENERATE_LD_PLOTS Off\n";
    // The one-thread run is the reference for the archive comparison below.
    scratch.Write("one.cfg", lines + "SIMULTANEOUS_CHROM 1\nTHREADS_PER_CHROM 1\n");
    // 4000000000 still fits SIMULTANEOUS_CHROM, and 4294967295 is the largest THREADS_PER_CHROM,
    // so both lines are accepted and only the cap is tested.
    scratch.Write("many.cfg", lines + "SIMULTANEOUS_CHROM 4000000000\nTHREADS_PER_CHROM 4294967295\n");
    ASSERT_EQ(RunProgram(scratch.Path(), {"one.cfg"}).status, 0);
    bool limited = false;
    // Under a 4,096,000,000-byte address space, the run must still exit 0 and report no failure to
    // start threads. Threads are started only as far as the one pool can use them.
    TestApp::Result many = RunLimited(scratch.Path(), {"many.cfg"}, 4000000, &limited);
    ASSERT_EQ(many.status, 0) << many.output;
    EXPECT_EQ(many.output.find("could be started"), std::string::npos) << many.output;
    const std::string archive = TestSupport::ReadFile(scratch.File("one.cfg.4.chrA.phased"));
    ASSERT_FALSE(archive.empty());
    // Equal archives show that the capped run draws exactly what the one-thread run draws with the
    // same seed.
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("many.cfg.4.chrA.phased")), archive);
}

TEST_F(Program, AllocationFailureIsReportedWithStatus1) {
    // Generation 1 asks for two billion chromosomes.
    scratch.Write("huge.cfg",
                  "ADD_CHROMOSOME 1 chrA\nMIN_POOL_SIZE 2000000000\nMAX_POOL_SIZE 2000000000\n"
                  "GROWTH_RATE LINEAR 100 0 0\nFIRST_DROP_POINT 1\nDROP_COUNT 1\nGENERATE_LD_PLOTS Off\n");
    bool limited = false;
    TestApp::Result result = RunLimited(scratch.Path(), {"huge.cfg"}, 4000000, &limited);
    // Without the limit, the allocation might succeed or be overcommitted, so the check would
    // prove nothing.
    if (!limited)
        GTEST_SKIP() << "needs an address-space limit, which sanitizer builds cannot run under";
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("Unhandled exception: \nOut of memory: the run asked for more memory than the "
                                 "machine could give (std::bad_alloc).\n"),
              std::string::npos)
        << result.output;
    // libstdc++ prints "terminate called" for an uncaught exception. Its absence shows the
    // bad_alloc was caught and reported.
    EXPECT_EQ(result.output.find("terminate called"), std::string::npos);
}

TEST_F(Program, GenerationZeroThatCannotFitInMemoryIsRefusedBeforeItIsBuilt) {
    // FIRST_DROP_POINT 2 and DROP_COUNT 1 make each run short. The refused runs below must never
    // get as far as generation zero.
    const std::string growth = "MIN_POOL_SIZE 10\nGROWTH_RATE LINEAR 300 0 0\nFIRST_DROP_POINT 2\nDROP_COUNT 1\n"
                               "GENERATE_LD_PLOTS Off\n";
    // A locus file written by the program.
    scratch.Write("small.cfg", "SEED 3\nADD_CHROMOSOME 3 chrA\n" + growth);
    // This run writes small.cfg.0.chrA.loc, the locus file loaded by the last case.
    ASSERT_EQ(RunProgram(scratch.Path(), {"small.cfg"}).status, 0);
    ASSERT_FALSE(TestSupport::ReadFile(scratch.File("small.cfg.0.chrA.loc")).empty());
    // min_loci_count and max_loci_count are both 4294967295, so each block has at least that many
    // loci.
    const std::string largest = " 4294967295 4294967295 0.0001 0.0005 0.00001 0.00005";
    struct Case {
        std::string lines;
        std::vector<std::string> named;   // in the message
    };
    // In the second case, chrB alone takes 40 × 4294967295 = 171798691800 loci. The fourth case
    // names a locus file that has not been read yet, so the message gives no count of its loci.
    const Case cases[] = {
        {"DEFAULT_BLOCK" + largest + "\nADD_CHROMOSOME 1 chrA\n" + growth,
         {"its 1 chromosome pool takes at least ",
          "1 block (ADD_CHROMOSOME block_count) of at least 4294967295 loci each (the least min_loci_count of "
          "its DEFAULT_BLOCK and ADD_BLOCK kinds), so at least 4294967295 loci",
          "and 300 chromosomes (GROWTH_RATE initial_size)"}},
        {"ADD_CHROMOSOME 2 chrA\nADD_CHROMOSOME 40 chrB\nADD_BLOCK" + largest + " 1\n" + growth,
         {"its 2 chromosome pools take at least ", "Chromosome chrB alone",
          "40 blocks (ADD_CHROMOSOME block_count) of at least 4294967295 loci each",
          "at least 171798691800 loci"}},
        {"ADD_CHROMOSOME 1 chrA\nGROWTH_RATE EXPONENTIAL 4294967295 0 0.01\nFIRST_DROP_POINT 2\nDROP_COUNT 1\n",
         {"and 4294967295 chromosomes (GROWTH_RATE initial_size)"}},
        {"LOAD_CHROMOSOME small.cfg.0.chrA.loc chrL\nGROWTH_RATE EXPONENTIAL 4294967295 0 0.01\n"
         "FIRST_DROP_POINT 2\nDROP_COUNT 1\n",
         {"Chromosome chrL alone", "the loci of locus file small.cfg.0.chrA.loc (not read yet)",
          "and 4294967295 chromosomes (GROWTH_RATE initial_size)",
          "Please lower the number of loci in the locus file or GROWTH_RATE initial_size."}},
    };
    // big.cfg is written before the listing, so each case's rewrite of it adds no name. Any other
    // new file makes the listings differ.
    scratch.Write("big.cfg", "");
    const std::vector<std::string> before = scratch.Names();
    for (const Case& c : cases) {
        scratch.Write("big.cfg", c.lines);
        const TestApp::Result result = RunProgram(scratch.Path(), {"big.cfg"});
        EXPECT_EQ(result.status, 1) << c.lines << result.output;
        EXPECT_NE(result.output.find("\nGeneration zero cannot fit in memory: its "), std::string::npos)
            << c.lines << result.output;
        EXPECT_NE(result.output.find(" bytes of memory this process can use."), std::string::npos) << result.output;
        for (const std::string& part : c.named)
            EXPECT_NE(result.output.find(part), std::string::npos) << part << "\n" << result.output;
        // Refused before anything is laid out or written.
        EXPECT_EQ(result.output.find("Intializing"), std::string::npos) << result.output;
        // Equal listings prove that no locus file, archive or chart was written by the refused
        // run.
        EXPECT_EQ(scratch.Names(), before) << c.lines;
    }
}

TEST_F(Program, GenerationZeroIsMeasuredAgainstWhatTheProcessMayUse) {
    // FIRST_DROP_POINT 0 makes generation zero's archive the one written, so its presence shows
    // the large run was built.
    const std::string growth = "MIN_POOL_SIZE 10\nMAX_POOL_SIZE 1000\nGROWTH_RATE LINEAR 1000 0 0\n"
                               "FIRST_DROP_POINT 0\nDROP_COUNT 1\nGENERATE_LD_PLOTS Off\n";
    // 200,000 loci and 1,000 chromosomes of them: well within 4,096,000,000
    // bytes, and laid out and built.
    scratch.Write("large.cfg", "DEFAULT_BLOCK 200000 200001 0.0000001 0.0000002 0.0000001 0.0000002\n"
                               "ADD_CHROMOSOME 1 chrA\n" + growth);
    bool limited = false;
    // The first run needs no limit to pass, so it runs before the skip under sanitizers. The later
    // cases need the limit.
    const TestApp::Result large = RunLimited(scratch.Path(), {"large.cfg"}, 4000000, &limited);
    ASSERT_EQ(large.status, 0) << large.output;
    EXPECT_NE(large.output.find("\nDone!\n"), std::string::npos);
    EXPECT_FALSE(TestSupport::ReadFile(scratch.File("large.cfg.0.chrA.phased")).empty());
    // The large run has passed by here; only the cases that need the limit are skipped.
    if (!limited)
        GTEST_SKIP() << "needs an address-space limit, which sanitizer builds cannot run under";
    // 20,000,000 loci take at least 20,000,000 x 224 bytes: more than the
    // limit, though far below the machine's memory.
    scratch.Write("over.cfg", "DEFAULT_BLOCK 20000000 20000001 0.0000001 0.0000002 0.0000001 0.0000002\n"
                              "ADD_CHROMOSOME 1 chrA\n" + growth);
    // At least 20,000,000 × 224 = 4,480,000,000 bytes, which is above the 4,096,000,000-byte
    // limit.
    const TestApp::Result over = RunLimited(scratch.Path(), {"over.cfg"}, 4000000, &limited);
    EXPECT_EQ(over.status, 1) << over.output;
    EXPECT_NE(over.output.find(" bytes, more than the 4096000000 bytes of memory this process can use."),
              std::string::npos)
        << over.output;
    EXPECT_NE(over.output.find("of at least 20000000 loci each"), std::string::npos) << over.output;
    // The refusal comes before layout, so generation zero's locus file must not exist with
    // content.
    EXPECT_TRUE(TestSupport::ReadFile(scratch.File("over.cfg.0.chrA.loc")).empty());

    // 20,000,000 chromosome records fit; with the alleles of the loci of a
    // locus file the program wrote they do not, which is known once it is
    // read.
    scratch.Write("small.cfg", "SEED 3\nADD_CHROMOSOME 40 chrA\n" + growth);
    // 40 blocks give a locus file whose loci, times 20,000,000 chromosomes, pass the limit.
    ASSERT_EQ(RunProgram(scratch.Path(), {"small.cfg"}).status, 0);
    scratch.Write("read.cfg", "LOAD_CHROMOSOME small.cfg.0.chrA.loc chrL\nGROWTH_RATE EXPONENTIAL 20000000 0 0.01\n"
                              "FIRST_DROP_POINT 0\nDROP_COUNT 1\nGENERATE_LD_PLOTS Off\n");
    const TestApp::Result read = RunLimited(scratch.Path(), {"read.cfg"}, 4000000, &limited);
    EXPECT_EQ(read.status, 1) << read.output;
    // Unlike the earlier refusals, this one follows initialisation. The locus count is known only
    // once the file is read.
    EXPECT_NE(read.output.find("Intializing"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find(" loci (locus file small.cfg.0.chrA.loc) of at least "), std::string::npos)
        << read.output;
    EXPECT_NE(read.output.find("and 20000000 chromosomes (GROWTH_RATE initial_size)"), std::string::npos)
        << read.output;
    EXPECT_TRUE(TestSupport::ReadFile(scratch.File("read.cfg.0.chrL.phased")).empty());
    // A refusal after reading must leave no temporary file behind.
    for (const std::string& name : scratch.Names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(Program, BlocksThatCannotFitInMemoryAreRefusedAsTheyAreDrawn) {
    // One locus a block at least passes the check before layout; the first
    // block then draws about a billion loci, refused before any is made.
    const std::string lines = "SEED 3\nDEFAULT_BLOCK 1 2000000000 0.0001 0.0005 0.00001 0.00005\n"
                              "ADD_CHROMOSOME 3 c\nMIN_POOL_SIZE 10\nGROWTH_RATE LINEAR 300 0 0\n"
                              "FIRST_DROP_POINT 2\nDROP_COUNT 1\nGENERATE_LD_PLOTS Off\nDUMP_GENERATION_ZERO On\n";
    // DUMP_GENERATION_ZERO On means a successful layout would write the locus file and archive
    // whose absence is checked at the end.
    scratch.Write("blocks.cfg", lines);
    bool limited = false;
    const TestApp::Result result = RunLimited(scratch.Path(), {"blocks.cfg"}, 4000000, &limited);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("Intializing"), std::string::npos) << result.output;
    // The message names the block by index, label and the keyword it was drawn from, so the line
    // to lower can be found.
    EXPECT_NE(result.output.find("\nGeneration zero cannot fit in memory: block 0 of chromosome c (Blck0x0, drawn "
                                 "from DEFAULT_BLOCK) has "),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(" loci of c are drawn so far. With them and 300 chromosomes (GROWTH_RATE "
                                 "initial_size), generation zero takes at least "),
              std::string::npos)
        << result.output;
    // The 4096000000 figure comes from the address-space limit, so it is expected only when the
    // run was limited.
    if (limited) {
        EXPECT_NE(result.output.find(" bytes, more than the 4096000000 bytes of memory this process can use. "
                                     "Please lower the max_loci_count of DEFAULT_BLOCK"),
                  std::string::npos)
            << result.output;
    }
    // The absence of "Out of memory" shows the block was refused by the program's own check, not
    // by a failed allocation.
    EXPECT_EQ(result.output.find("Out of memory"), std::string::npos) << result.output;
    // Neither generation zero file may exist with content, since the block was refused before any
    // locus was made.
    EXPECT_TRUE(TestSupport::ReadFile(scratch.File("blocks.cfg.0.c.loc")).empty());
    EXPECT_TRUE(TestSupport::ReadFile(scratch.File("blocks.cfg.0.c.phased")).empty());
}

TEST_F(Program, LociLaidOutPastTheLargestPositionAreRefused) {
    // Blocks about 3 Mbp apart: 1,300 of them end below 4294967295, past
    // 2^31; 4,000 would pass it near block 1,430 and wrap round.
    const std::string block = "SEED 5\nDEFAULT_BLOCK 5 100 0.01 0.05 0.000001 0.000005\n";
    const std::string growth = "MIN_POOL_SIZE 10\nGROWTH_RATE LINEAR 100 0 0\nFIRST_DROP_POINT 1\nDROP_COUNT 1\n"
                               "GENERATE_LD_PLOTS Off\nDUMP_GENERATION_ZERO On\n";
    // 1,300 blocks end below 4294967295, so this layout must succeed with positions past 2^31.
    scratch.Write("fits.cfg", block + "ADD_CHROMOSOME 1300 chr1\n" + growth);
    const TestApp::Result fits = RunProgram(scratch.Path(), {"fits.cfg"});
    ASSERT_EQ(fits.status, 0) << fits.output.substr(0, 2000);
    // The output must not say "was reordered", so the loci keep the order they were laid out in.
    EXPECT_EQ(fits.output.find("was reordered"), std::string::npos);
    const std::vector<std::string> rows =
        TestSupport::Lines(TestSupport::ReadFile(scratch.File("fits.cfg.0.chr1.loc")));
    ASSERT_GT(rows.size(), 3u);
    // The fifth whitespace-separated field of the last row is read as the position; the first four
    // fields are skipped by reading them into strings.
    std::istringstream lastRow(rows.back());
    std::string label, f1, f2, r;
    unsigned long long position = 0;
    lastRow >> label >> f1 >> f2 >> r >> position;
    // The position is above 2^31, which shows positions past the signed 32-bit range are kept in
    // the locus file.
    EXPECT_GT(position, 2147483648ull) << rows.back();
    EXPECT_LE(position, 4294967295ull) << rows.back();

    // 4,000 blocks would carry positions past 4294967295, so layout must refuse instead of
    // wrapping.
    scratch.Write("wrap.cfg", block + "ADD_CHROMOSOME 4000 chr1\n" + growth);
    // The listing is taken before the run, so any file the run adds can be found afterwards.
    const std::vector<std::string> before = scratch.Names();
    const TestApp::Result wrap = RunProgram(scratch.Path(), {"wrap.cfg"});
    EXPECT_EQ(wrap.status, 1) << wrap.output.substr(0, 2000);
    EXPECT_NE(wrap.output.find("\nChromosome chr1 cannot be laid out: block "), std::string::npos)
        << wrap.output.substr(0, 2000);
    EXPECT_NE(wrap.output.find(", drawn from DEFAULT_BLOCK) would put locus RL0-"), std::string::npos);
    EXPECT_NE(wrap.output.find(", past 4294967295, the largest position a locus can have."), std::string::npos);
    EXPECT_EQ(wrap.output.find("was reordered"), std::string::npos);
    // Only the growth chart is written before the layout: no locus file or
    // archive of generation zero.
    for (const std::string& name : scratch.Names()) {
        // Every file added by the refused run must be a growth chart of wrap.cfg; rfind with 0
        // tests that the name begins with that prefix.
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            EXPECT_EQ(name.rfind("wrap.cfg.growth.", 0), 0u) << name;
        }
    }
}
