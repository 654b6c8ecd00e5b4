#include "genome/ChromPool.h"

#include "foundation/Checksum.h"
#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/Saturating.h"
#include "foundation/StrictNumber.h"
#include "genome/PoolManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Simulation {

const ChromPool::BlockDefinition ChromPool::builtInDefaultBlock = {5, 100, 0.0001f, 0.0005f, 0.00001f, 0.00005f, 0.0f, 0};

std::unique_ptr<DistMappingFn> ChromPool::mappingFn(new KosambiMapping());
float ChromPool::defFre1 = 0.5f;
float ChromPool::defFre2 = 0.5f;
bool ChromPool::randomizeAlleleFreq = true;
float ChromPool::errRate = 0.01f;
bool ChromPool::UseAdamEve = false;
bool ChromPool::UseEden = false;
int ChromPool::FounderCount = 25;
double ChromPool::FounderDistortion = 0.25;
int ChromPool::MaxRepeatCount = 5;
double ChromPool::ParentDistortion = 0.0;
double ChromPool::ChildDistortion = 0.0;
unsigned ChromPool::targetPop = 0;
bool ChromPool::continueRunning = true;
bool ChromPool::UseOriginalCrossing = false;
unsigned ChromPool::minOffspring = 1;
unsigned ChromPool::maxOffspring = 1;
bool ChromPool::fastLD = true;
unsigned ChromPool::maxLDIndividuals = 1500;
unsigned ChromPool::plotScanSize = 1000;
bool ChromPool::UseAltLD = true;
bool ChromPool::writeDPrimePlots = true;
bool ChromPool::writeRSquaredPlots = true;
bool ChromPool::writeLdTextReport = false;
unsigned ChromPool::numberOfBlocksToReport = 15;
unsigned ChromPool::highBufferSize = 50;
unsigned ChromPool::detailsBufferSize = 5;
unsigned ChromPool::reportWidth = 1250;
unsigned ChromPool::LdSpread = 250;
bool ChromPool::closePoolBetweenAdvances = false;
// A style sheet beside the reports; no remote address is built in.
std::string ChromPool::cssFilename = "halvex.css";
bool ChromPool::WritePhasedPools = false;
unsigned ChromPool::PhasedPoolWriteSize = 1500;
std::mutex ChromPool::poolLock;
std::mutex ChromPool::reportLock;

void ChromPool::Construct(unsigned index) {
    defaultBlock = builtInDefaultBlock;
    lociPending = true;
    lociFromFile = false;
    chromType = 0;
    chromIndex = index;
    generation = 0;
    locusCount = 0;
    blockCount = 0;
    positionsPresent = false;
    expectedXO = 0.0;
    closed = false;
    remaining = 0;
    headerColumns = 0;
}

ChromPool::ChromPool(unsigned index, const char* file) : rng(1371) {
    Construct(index);
    chromType = 1;
    locusFile = file ? file : "";
}

ChromPool::ChromPool(unsigned index, unsigned blocks) : rng(1371) {
    Construct(index);
    chromType = 0;
    blockCount = blocks;
}

ChromPool::ChromPool(unsigned index, const char* seed, const char* file, const char* format, unsigned columns)
    : rng(1371) {
    Construct(index);
    chromType = 1;
    locusFile = file ? file : "";
    seedFile = seed ? seed : "";
    seedFormat = format ? format : "";
    headerColumns = columns;
}

ChromPool::~ChromPool() {
    // Chromosomes point to the loci and the position index: drop them first.
    spareGeneration.clear();
    pool.clear();
    minimalPool.clear();
}

// ------------------------------------------------------------------ blocks

unsigned ChromPool::DefineBlock(unsigned minSnps, unsigned maxSnps, float blockRecombMin, float blockRecombMax,
                                float snpRecombMin, float snpRecombMax, float frequency) {
    BlockDefinition b = {minSnps,      maxSnps,      blockRecombMin, blockRecombMax,
                         snpRecombMin, snpRecombMax, frequency,      static_cast<unsigned>(blocks.size() + 1)};
    blocks.push_back(b);
    return static_cast<unsigned>(blocks.size());
}

void ChromPool::DefineDefaultBlock(BlockDefinition& block) { defaultBlock = block; }

void ChromPool::DefineDefaultBlock(unsigned minSnps, unsigned maxSnps, float blockRecombMin, float blockRecombMax,
                                   float snpRecombMin, float snpRecombMax) {
    defaultBlock = {minSnps, maxSnps, blockRecombMin, blockRecombMax, snpRecombMin, snpRecombMax, 100.0f, 0};
}

ChromPool::BlockDefinition& ChromPool::DrawBlockDefinition() {
    if (blocks.empty())
        return defaultBlock;
    float r = static_cast<float>(Utility::Random::globalGenerator.drand());
    float sum = 0.0f;
    for (const BlockDefinition& b : blocks) {
        sum += b.frequency;
        if (sum >= r) {
            defaultBlock = b;
            break;
        }
    }
    return defaultBlock;
}

namespace {
// A recombination bound must be a fraction strictly between 0 and one half:
// at one half and beyond the map functions have no distance.
bool ValidBound(float bound) { return bound > 1e-15f && bound < 0.5f; }

bool ValidBounds(const ChromPool::BlockDefinition& b) {
    return ValidBound(b.blockRecombMin) && ValidBound(b.blockRecombMax) && ValidBound(b.snpRecombMin) &&
           ValidBound(b.snpRecombMax);
}

// A fraction is drawn as min + (max - min) x u with the difference taken in
// single precision. Bounds given the wrong way round, with max so far below
// min that max - min rounds to -min, let a draw close to u = 1 give exactly
// 0: the locus file writes that locus's fraction as 0, and the locus is lost
// when the saved generation is read back. Describes such a pair (named by
// `name`, as the block line names its bounds), with the least max that
// keeps every draw above 0 for this min; empty for any other pair.
std::string ZeroDrawingBounds(const char* name, float min, float max) {
    if (max - min != -min)
        return "";
    // max - min rounds to -min while max lies below half the gap between
    // min and the float below it; at half the gap the tie may go either way.
    float least = (min - std::nextafter(min, 0.0f)) / 2.0f;
    if (least - min == -min)
        least = std::nextafter(least, 1.0f);
    std::ostringstream text;
    text << ": its " << name << "_max " << max << " lies so far below its " << name << "_min " << min
         << " that a recombination fraction drawn between them can be 0, which a locus file cannot hold (the "
            "locus would be lost when the saved generation is read back). "
         << name << "_max must be at least " << std::setprecision(9) << least << " (or not below " << name
         << "_min).";
    return text.str();
}

std::string ZeroDrawingBounds(const ChromPool::BlockDefinition& b) {
    const std::string block = ZeroDrawingBounds("block_recomb", b.blockRecombMin, b.blockRecombMax);
    return block.empty() ? ZeroDrawingBounds("snp_recomb", b.snpRecombMin, b.snpRecombMax) : block;
}
} // namespace

void ChromPool::ValidateBlocks() {
    if (!ValidBounds(defaultBlock))
        throw Utility::Exception::General("The default block has invalid recombination bounds. ");
    const std::string defaultZero = ZeroDrawingBounds(defaultBlock);
    if (!defaultZero.empty())
        throw Utility::Exception::General("The default block has invalid recombination bounds" + defaultZero);
    for (std::size_t i = blocks.size(); i-- > 0;) {
        if (!ValidBounds(blocks[i])) {
            std::ostringstream text;
            text << "Block " << blocks[i].index << " has invalid recombination bounds.";
            throw Utility::Exception::General(text.str());
        }
        const std::string zero = ZeroDrawingBounds(blocks[i]);
        if (!zero.empty()) {
            std::ostringstream text;
            text << "Block " << blocks[i].index << " has invalid recombination bounds" << zero;
            throw Utility::Exception::General(text.str());
        }
    }
}

void ChromPool::BlockDefinition::Randomize() {
    Utility::Random& g = Utility::Random::globalGenerator;
    minSnps = static_cast<unsigned>(g.lrand(2, 10));
    maxSnps = minSnps + static_cast<unsigned>(g.lrand(2, 45));
    blockRecombMax = static_cast<float>(g.lrand(1, 800)) / 100000.0f;
    blockRecombMin = blockRecombMax / static_cast<float>(g.lrand(10, 1000));
    if (blockRecombMin < 1e-8f)
        blockRecombMin = 1e-8f;
    snpRecombMax = blockRecombMax / static_cast<float>(g.lrand(1, 100));
    snpRecombMin = snpRecombMax / static_cast<float>(g.lrand(10, 10000));
    if (snpRecombMin < 1e-9f)
        snpRecombMin = 1e-9f;
    frequency = static_cast<float>(g.lrand(10, 35)) / 100.0f;
    std::cout << "ADD_BLOCK " << minSnps << " " << maxSnps << " " << blockRecombMin << " " << blockRecombMax << " "
              << snpRecombMin << " " << snpRecombMax << " " << frequency << "\n\n"
              << std::flush;
}

// -------------------------------------------------------------------- loci

void ChromPool::RebuildPositionIndex() {
    positionIndex.Clear();
    for (std::size_t i = 0; i < loci.size(); ++i)
        positionIndex.Insert(loci[i].GetLocation(), static_cast<int>(i));
}

void ChromPool::CheckExpectedCrossovers() const {
    if (std::exp(-expectedXO) == 0.0 || std::isnan(expectedXO)) {
        std::ostringstream text;
        text << "Chromosome " << label << ": the recombination fractions of its " << loci.size()
             << " loci add up to " << expectedXO
             << " expected crossovers per meiosis, too many to be drawn (the sum must stay below about 745, beyond "
                "which e^-m underflows to 0).";
        throw Utility::Exception::General(text.str());
    }
}

namespace {
// lo + (hi - lo) x u: the difference in single precision, the product in
// double precision, rounded to single precision and added in single.
float DrawBetween(float lo, float hi, double u) {
    float difference = hi - lo;
    float scaled = static_cast<float>(static_cast<double>(difference) * u);
    return lo + scaled;
}
} // namespace

namespace {
// The configuration line a block was drawn from.
std::string BlockSource(unsigned index) {
    if (index == 0)
        return "DEFAULT_BLOCK";
    return "the chromosome's ADD_BLOCK line " + std::to_string(index);
}
} // namespace

void ChromPool::RefuseLayoutMemory(unsigned block, unsigned count, unsigned before, const LayoutMemory& memory) const {
    const std::uint64_t drawn = static_cast<std::uint64_t>(before) + count;
    const std::uint64_t needed =
        Utility::SaturatingAdd(memory.otherBytes, PoolManager::LeastPoolBytes(drawn, memory.chromosomes, true));
    const std::string source = BlockSource(defaultBlock.index);
    std::ostringstream text;
    text << "Generation zero cannot fit in memory: block " << block << " of chromosome " << label << " (Blck" << block
         << "x" << defaultBlock.index << ", drawn from " << source << ") has " << count << " loci, so " << drawn
         << " loci of " << label << " are drawn so far. With them and " << memory.chromosomes
         << " chromosomes (GROWTH_RATE initial_size), generation zero takes at least " << needed << " bytes";
    if (memory.otherBytes != 0)
        text << " (" << memory.otherBytes << " of them for the chromosome pools set up before " << label << ")";
    text << ", more than the " << memory.usable
         << " bytes of memory this process can use. Please lower the max_loci_count of " << source
         << ", the ADD_CHROMOSOME block count or GROWTH_RATE initial_size.";
    throw Utility::Exception::General(text.str());
}

void ChromPool::RefuseLayoutPosition(unsigned block, unsigned number, std::uint64_t reached) const {
    std::ostringstream text;
    text << "Chromosome " << label << " cannot be laid out: block " << block << " (Blck" << block << "x"
         << defaultBlock.index << ", drawn from " << BlockSource(defaultBlock.index) << ") would put locus RL"
         << chromIndex << "-" << number << " at position " << reached << ", past " << DistMappingFn::LastPosition
         << ", the largest position a locus can have. Positions run on from locus to locus, and from one laid-out "
            "chromosome to the next, by the map distance of each recombination fraction: please lower the "
            "ADD_CHROMOSOME block counts or the recombination fractions (block_recomb_min, block_recomb_max, "
            "snp_recomb_min, snp_recomb_max) of DEFAULT_BLOCK or ADD_BLOCK.";
    throw Utility::Exception::General(text.str());
}

unsigned ChromPool::InitLoci(unsigned firstNumber, std::map<std::string, Locus>& labels) {
    return InitLoci(firstNumber, labels, LayoutMemory());
}

unsigned ChromPool::InitLoci(unsigned firstNumber, std::map<std::string, Locus>& labels,
                             const LayoutMemory& memory) {
    positionIndex.Clear();
    if (!locusFile.empty()) {
        Utility::RequireRegularFile(locusFile, "Locus file");
        std::ifstream file;
        if (!Utility::OpenForReading(file, locusFile)) {
            std::cout << "Unable to open locus file '" << locusFile << "'.\n" << std::flush;
            locusCount = 0;
            Utility::ThrowUnreadable(locusFile);
        }
        // Its checksum is kept for the record of generation zero, which is
        // built on the loci read now.
        Utility::ChecksummingReader in(file);
        ReadLoci(in, labels, true, locusFile, false);
        const Utility::Checksum& sum = in.Finish();
        sourceDigest.name = locusFile;
        sourceDigest.size = sum.Bytes();
        sourceDigest.hash = sum.Digest();
        sourceDigest.record.clear();
        return firstNumber;
    }

    ValidateBlocks();
    Utility::Random& g = Utility::Random::globalGenerator;
    DistMappingFn* const map = mappingFn.get();
    unsigned c = 0;
    loci.clear();
    for (unsigned b = 0; b < blockCount; ++b) {
        DrawBlockDefinition();
        int spread = static_cast<int>(defaultBlock.maxSnps - defaultBlock.minSnps);
        unsigned n = defaultBlock.minSnps + static_cast<unsigned>(g(spread));
        // A block is refused before any of its loci is made once the loci
        // drawn so far cannot fit in memory.
        if (static_cast<std::uint64_t>(c) + n >= memory.lociLimit)
            RefuseLayoutMemory(b, n, c, memory);
        float r = DrawBetween(defaultBlock.blockRecombMin, defaultBlock.blockRecombMax, g.drand());
        std::ostringstream description;
        description << "Blck" << b << "x" << defaultBlock.index;
        for (unsigned j = 0; j < n; ++j) {
            unsigned location = 0;
            if (map) {
                location = map->GetMapPosition(r);
                // A position past the largest one a locus holds has wrapped
                // round to a small one, out of order with the rest.
                if (map->GetReached() > DistMappingFn::LastPosition)
                    RefuseLayoutPosition(b, firstNumber + c + 1, map->GetReached());
            }
            Locus locus(c, chromIndex, 0.0f, 0.0f, r, errRate, "", location, j == 0 ? description.str() : "");
            locus.SetLabel(static_cast<int>(chromIndex), static_cast<int>(firstNumber + c + 1));
            if (randomizeAlleleFreq) {
                float u = static_cast<float>(g.drand());
                float f = defFre1 + u * (defFre2 - defFre1);
                if (defFre1 > 0.5f) {
                    locus.SetFreq1(f);
                    locus.SetFreq2(1.0f - f);
                } else {
                    locus.SetFreq2(f);
                    locus.SetFreq1(1.0f - f);
                }
            } else {
                locus.SetFreq1(defFre1);
                locus.SetFreq2(defFre2);
            }
            loci.push_back(locus);
            r = DrawBetween(defaultBlock.snpRecombMin, defaultBlock.snpRecombMax, g.drand());
            labels[locus.GetLabel()] = locus;
            ++c;
        }
    }
    locusCount = static_cast<unsigned>(loci.size());
    if (SortLoci())
        ReportReordered();
    RebuildPositionIndex();
    expectedXO = 0.0;
    for (const Locus& l : loci)
        expectedXO += static_cast<double>(l.GetRecombFraction());
    CheckExpectedCrossovers();
    return firstNumber + c;
}

std::uint64_t ChromPool::LeastBlockLoci(const BlockDefinition& block) {
    // InitLoci draws minSnps plus a number below the spread, in 32-bit
    // arithmetic: when that sum can pass the 32-bit range it can wrap round
    // to any count from 0.
    const int spread = static_cast<int>(block.maxSnps - block.minSnps);
    if (spread >= 2 && static_cast<std::uint64_t>(block.minSnps) + static_cast<std::uint64_t>(spread - 1) >
                           static_cast<std::uint64_t>(UINT32_MAX))
        return 0;
    return block.minSnps;
}

std::uint64_t ChromPool::LeastLociPerBlock() const {
    // A block is drawn from one of the kinds, or keeps the kind drawn before
    // (the default block first) when the draw passes all their weights,
    // which it cannot once the weights add up to 1.
    float weights = 0.0f;
    std::uint64_t fewest = UINT64_MAX;
    for (const BlockDefinition& b : blocks) {
        weights += b.frequency;
        fewest = std::min(fewest, LeastBlockLoci(b));
    }
    if (blocks.empty() || !(weights >= 1.0f))
        fewest = std::min(fewest, LeastBlockLoci(defaultBlock));
    return fewest;
}

std::uint64_t ChromPool::LeastLocusCount() const {
    // Loci set up are counted as they are (a layout draws the kinds anew).
    if (locusCount != 0 || !locusFile.empty() || blockCount == 0)
        return locusCount;
    return Utility::SaturatingMultiply(blockCount, LeastLociPerBlock());
}

void ChromPool::ReportReordered() const {
    std::cout << label
              << " was reordered. Please be sure that any locus references uses an updated locus report for "
                 "disease assignment or SNP id (RS Number) to ensure agreement on SNP selection for models. \n"
              << std::flush;
}

bool ChromPool::SortLoci(bool keepTies, std::vector<unsigned>* previousIDs) {
    std::vector<Locus> sorted(loci);
    const auto before = [](const Locus& a, const Locus& b) { return a < b; };
    if (keepTies)
        std::stable_sort(sorted.begin(), sorted.end(), before);
    else
        std::sort(sorted.begin(), sorted.end(), before);
    bool changed = false;
    if (previousIDs)
        previousIDs->clear();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (!changed && sorted[i].GetID() != loci[i].GetID())
            changed = true;
        if (previousIDs)
            previousIDs->push_back(sorted[i].GetID());
        sorted[i].SetID(static_cast<unsigned>(i));
        if (changed)
            std::cout << label << " " << i << " " << sorted[i].GetLabel() << " " << sorted[i].GetLocation()
                      << " :\t: " << loci[i].GetID() << " " << loci[i].GetLabel() << "  " << loci[i].GetLocation()
                      << "\n";
    }
    std::cout << std::flush;
    loci.swap(sorted);
    return changed;
}

bool ChromPool::ForceAlleleFrequency(unsigned locus, float freq1, float freq2,
                                     std::map<std::string, Locus>& labels) {
    if (locus >= locusCount || locus >= loci.size()) {
        std::cout << "Unable to set frequency for " << label << ":" << (locus + 1) << "\n"
                  << "There is no locus " << (locus + 1) << " (Total loci " << locusCount << ")\n"
                  << std::flush;
        return false;
    }
    Locus& l = loci[locus];
    l.SetFreq1(freq1);
    l.SetFreq2(freq2);
    labels[l.GetLabel()] = l;
    std::cout << "Setting allele frequency for " << label << ":" << l.GetLabel() << " = " << l.GetMinAlleleFreq()
              << "\n"
              << std::flush;
    return true;
}

void ChromPool::Clear() {
    usedIndividuals.clear();
    pool.clear();
    ReleaseSpareGeneration();
}

bool ChromPool::UseMapInfoFile() const { return positionsPresent || mappingFn != nullptr; }

void ChromPool::RequireLoci(const char* what) const {
    if (loci.empty()) {
        std::ostringstream text;
        text << "Chromosome " << label << " has no loci: unable to " << what << ".";
        throw Utility::Exception::General(text.str());
    }
}

unsigned ChromPool::LoadLoci(std::istream& in, std::map<std::string, Locus>& labels, bool force) {
    return ReadLoci(in, labels, force, locusFile.empty() ? label : locusFile, false);
}

namespace {
// The three head lines of a locus file (title, count and column header) are
// each at most this long.
const std::size_t kLocusHeadLineLength = 4096;

[[noreturn]] void RefuseLocusLine(const std::string& source, unsigned lineNumber, const std::string& problem) {
    std::ostringstream text;
    text << "Locus file " << source << ", line " << lineNumber << ": " << problem;
    throw Utility::Exception::General(text.str());
}
} // namespace

std::uint32_t ChromPool::SavedLocusCount(const std::string& source, bool headRead, const std::string& countLine) {
    if (!headRead)
        throw Utility::Exception::General("Locus file " + source + " cannot be read: it is empty.");
    std::istringstream words(countLine);
    std::string number, word, extra;
    std::uint32_t count = 0;
    if (!(words >> number >> word) || (words >> extra) || word != "Loci" || !Utility::ParseUnsigned(number, count))
        throw Utility::Exception::General("Locus file " + source + " cannot be read: its second line, \"" +
                                          countLine +
                                          "\", does not give its count of loci (for instance \"19 Loci\"). It "
                                          "was cut short or damaged.");
    return count;
}

unsigned ChromPool::ReadLoci(std::istream& in, std::map<std::string, Locus>& labels, bool force,
                             const std::string& source, bool keepOrder) {
    lociFromFile = true;
    if (!force && !lociPending && !loci.empty())
        return locusCount;
    locusCount = 0;
    std::string line;
    // A saved generation's file gives its count of loci on its second line
    // ("19 Loci"): the loci listed are checked against it, so that a file
    // emptied or cut short is named for what it is, not taken for a pool of
    // fewer loci than its archive's chromosomes.
    std::string countLine;
    bool headRead = false;
    unsigned lineNumber = 0;
    for (int i = 0; i < 3; ++i) {
        ++lineNumber;
        const Utility::LineRead got = Utility::ReadLine(in, line, kLocusHeadLineLength);
        if (got == Utility::LineRead::TooLong) {
            std::ostringstream problem;
            problem << "the line is longer than " << kLocusHeadLineLength << " characters.";
            RefuseLocusLine(source, lineNumber, problem.str());
        }
        if (got == Utility::LineRead::Failed)
            RefuseLocusLine(source, lineNumber, "the line cannot be read.");
        if (got == Utility::LineRead::End)
            break;
        headRead = true;
        if (i == 1)
            countLine = line;
    }
    std::uint32_t statedCount = 0;
    if (keepOrder)
        statedCount = SavedLocusCount(source, headRead, countLine);
    loci.clear();
    for (;;) {
        ++lineNumber;
        const Utility::LineRead got = Utility::ReadLine(in, line, Locus::MaxLineLength);
        if (got == Utility::LineRead::End)
            break;
        if (got == Utility::LineRead::TooLong) {
            std::ostringstream problem;
            problem << "the line is longer than " << Locus::MaxLineLength << " characters.";
            RefuseLocusLine(source, lineNumber, problem.str());
        }
        if (got == Utility::LineRead::Failed)
            RefuseLocusLine(source, lineNumber, "the line cannot be read.");
        if (line.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
            continue;   // a blank line
        Locus locus(static_cast<unsigned>(loci.size()), chromIndex);
        std::string problem;
        if (!locus.Parse(line, problem))
            RefuseLocusLine(source, lineNumber, problem);
        // A line that gives no valid locus (frequencies adding up to 0.9 or
        // less, no recombination) is left out.
        if (!locus.Valid())
            continue;
        if (keepOrder && !loci.empty() && locus < loci.back()) {
            std::ostringstream text;
            text << "the position " << locus.GetLocation() << " lies before " << loci.back().GetLocation()
                 << ", the position of the locus above it. The locus file of a saved generation lists its loci in "
                    "position order, the order of its archive's columns; this one is not in that order.";
            RefuseLocusLine(source, lineNumber, text.str());
        }
        loci.push_back(locus);
    }
    if (keepOrder && loci.size() != statedCount) {
        std::ostringstream text;
        text << "Locus file " << source << " cannot be read: it lists " << loci.size()
             << (loci.size() == 1 ? " locus" : " loci") << " where its second line gives " << statedCount
             << ". It was cut short or damaged: the archive of its generation holds chromosomes of the loci "
                "the file had when it was written.";
        throw Utility::Exception::General(text.str());
    }
    locusCount = static_cast<unsigned>(loci.size());
    if (locusCount != 0)
        positionsPresent = loci.back().GetLocation() != 0;
    // Crossing finds its loci by position: loci listed out of position order
    // are put in order, as generated loci are. Loci that share a position
    // keep the file's order, so a file in order is never changed. Each
    // locus's id is its place in the file until then: the seed data's
    // columns, which follow the file, are kept with their loci by it.
    seedColumns.clear();
    if (!keepOrder && !std::is_sorted(loci.begin(), loci.end()) && SortLoci(true, &seedColumns))
        ReportReordered();
    positionIndex.Clear();
    for (std::size_t i = 0; i < loci.size(); ++i) {
        positionIndex.Insert(loci[i].GetLocation(), static_cast<int>(i));
        const std::string name = loci[i].GetLabel();
        if (labels.find(name) != labels.end())
            std::cout << "We encountered multiple SNPs with the same label (" << name
                      << "\n. Please make sure your data doesn't have duplicate SNPs in it\n";
        labels[name] = loci[i];
    }
    std::cout << std::flush;
    expectedXO = 0.0;
    for (const Locus& l : loci)
        expectedXO += static_cast<double>(l.GetRecombFraction());
    CheckExpectedCrossovers();
    lociPending = false;
    return locusCount;
}

} // namespace Simulation
