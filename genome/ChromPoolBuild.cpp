#include "genome/ChromPool.h"

#include "foundation/AllelicDecoder.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace Simulation {

void ChromPool::BuildPool(unsigned count) {
    RequireLoci("build generation zero");
    if (UseAdamEve) {
        BuildPool_AdamEve(count);
    } else if (UseEden) {
        BuildPool_Eden(count);
    } else if (!seedFile.empty()) {
        LoadSeedData(count);
    } else {
        pool.reserve(pool.size() + count);
        const StartCutoffs cutoffs(loci);
        for (unsigned i = 0; i < count; ++i) {
            pool.push_back(NewChromosome());
            pool.back().InitLoci(cutoffs);
        }
    }
}

void ChromPool::WriteFounderSettings(const char* title, bool eden) const {
    std::cout << title << "Founder Count:            " << FounderCount << "\n"
              << "Founder Distortion Level: " << FounderDistortion << "\n"
              << "Max Repeats:\t             " << MaxRepeatCount << "\n";
    if (eden)
        std::cout << "Parent Distortion:        " << ParentDistortion << "\n";
    std::cout << "Child Distortion:         " << ChildDistortion << "\n" << std::flush;
}

bool ChromPool::ChildrenFromFounders(const std::vector<Chromosome>& founders, unsigned count) {
    std::cout << "Total Founder Count:       " << founders.size() << "\n" << std::flush;
    if (!seedFile.empty()) {
        // Seed data takes the children's place; the founders go unused.
        LoadSeedData(count);
        return false;
    }
    if (count > 0)
        RequireFounders(founders);
    return true;
}

void ChromPool::RequireFounders(const std::vector<Chromosome>& founders) const {
    if (!founders.empty())
        return;
    std::ostringstream text;
    text << "Chromosome " << label << ": the founder settings yield no founders (FOUNDER_COUNT " << FounderCount
         << ", MAX_REPEAT_COUNT " << MaxRepeatCount
         << "); FOUNDER_COUNT must be at least 1 and MAX_REPEAT_COUNT at least 2.";
    throw Utility::Exception::General(text.str());
}

namespace {
void AppendCopies(std::vector<Chromosome>& founders, const Chromosome& c, int copies) {
    for (int k = 0; k < copies; ++k)
        founders.push_back(c);
}
} // namespace

void ChromPool::BuildPool_AdamEve(unsigned count) {
    Chromosome adam = NewChromosome();
    adam.InitLoci();
    WriteFounderSettings("** Adam/Eve Based Pool Initialization\n", false);
    std::vector<Chromosome> founders;
    for (int f = 0; f < FounderCount; ++f) {
        Chromosome c = adam;
        c.Distort(FounderDistortion);
        AppendCopies(founders, c, rng.lrand(1, MaxRepeatCount - 1));
        c.Invert();
        c.Distort(FounderDistortion);
        AppendCopies(founders, c, rng.lrand(1, MaxRepeatCount - 1));
    }
    if (!ChildrenFromFounders(founders, count))
        return;
    const int last = static_cast<int>(founders.size()) - 1;
    pool.reserve(pool.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        Chromosome child = founders[static_cast<std::size_t>(rng.lrand(0, last))];
        child.Distort(ChildDistortion);
        pool.push_back(std::move(child));
    }
}

void ChromPool::BuildPool_Eden(unsigned count) {
    Chromosome adam = NewChromosome();
    adam.InitLoci();
    Chromosome eve = NewChromosome();
    WriteFounderSettings("** Eden Based Pool Initialization\n", true);
    std::vector<Chromosome> founders;
    for (int f = 0; f < FounderCount; ++f) {
        adam.Distort(FounderDistortion);
        AppendCopies(founders, adam, rng.lrand(1, MaxRepeatCount - 1));
        eve = adam;
        eve.Invert();
        AppendCopies(founders, eve, rng.lrand(1, MaxRepeatCount - 1));
    }
    if (!ChildrenFromFounders(founders, count))
        return;
    const int last = static_cast<int>(founders.size()) - 1;
    pool.reserve(pool.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        int a = rng.lrand(0, last);
        int b = rng.lrand(0, last);
        Chromosome p1 = founders[static_cast<std::size_t>(a)];
        Chromosome p2 = founders[static_cast<std::size_t>(b)];
        p1.Distort(ParentDistortion);
        p2.Distort(ParentDistortion);
        unsigned long events;
        Chromosome child = p1.CrossImmediate(p2, events);
        child.Distort(ChildDistortion);
        pool.push_back(std::move(child));
    }
}

namespace {
// Longest line of a seed data file, its header line included.
const std::size_t kSeedLineLength = 1048575;

// Reads the next line of a seed data file into `line`; false at the end of
// the file. A line that is too long or cannot be read is refused with the
// file and the line.
bool NextSeedLine(std::istream& in, std::string& line, const std::string& name, unsigned lineNumber) {
    const Utility::LineRead got = Utility::ReadLine(in, line, kSeedLineLength);
    if (got == Utility::LineRead::Line)
        return true;
    if (got == Utility::LineRead::End)
        return false;
    std::ostringstream text;
    text << "Seed data file " << name << ", line " << lineNumber << ": ";
    if (got == Utility::LineRead::TooLong)
        text << "the line is longer than " << kSeedLineLength << " characters.";
    else
        text << "the line cannot be read.";
    throw Utility::Exception::General(text.str());
}

// Opens the seed file and skips its header line; false when it cannot be
// opened or read.
bool OpenSeedFile(std::ifstream& in, const std::string& name) {
    Utility::RequireRegularFile(name, "Seed data file");
    if (!Utility::OpenForReading(in, name))
        return false;
    std::string header;
    NextSeedLine(in, header, name, 1);
    return true;
}

// Ends the run for a seed file that could not be opened, on a line of its
// own after the progress dots: a missing one is named as such, one that is
// there (a folder) with the reason, as every input file.
[[noreturn]] void RefuseUnopenedSeedFile(const std::string& name) {
    if (Utility::UnreadableReason(name) == Utility::kNoSuchFile)
        Utility::Abort("\nUnable to open seed datafile: " + name + "\n");
    std::cout << "\n" << std::flush;
    Utility::ThrowUnreadable(name);
}

// A seed file without a haplotype would give a generation zero of no
// chromosomes, which can be neither advanced nor read back.
[[noreturn]] void RefuseEmptySeedFile(const std::string& name, const std::string& pool) {
    throw Utility::Exception::General("Seed data file " + name + " holds no haplotype: it has no line with columns "
                                      "after its header line, and chromosome " + pool +
                                      " needs at least one haplotype for generation zero.");
}
} // namespace

void ChromPool::RequireSeedHaplotype() const {
    if (seedFile.empty())
        return;
    std::ifstream in;
    if (!OpenSeedFile(in, seedFile))
        RefuseUnopenedSeedFile(seedFile);
    std::string line;
    for (unsigned lineNumber = 2; NextSeedLine(in, line, seedFile, lineNumber); ++lineNumber)
        if (Utility::CountColumns(line) != 0)
            return;
    RefuseEmptySeedFile(seedFile, label);
}

void ChromPool::LoadSeedData(unsigned /*count*/) {
    std::ifstream in;
    if (!OpenSeedFile(in, seedFile))
        RefuseUnopenedSeedFile(seedFile);

    Genetics::AllelicDecoder decoder("?");
    const unsigned expectedColumns = 4 + static_cast<unsigned>(loci.size());
    std::string line;
    unsigned lineNumber = 1;
    unsigned haplotypes = 0;
    while (NextSeedLine(in, line, seedFile, ++lineNumber)) {
        unsigned columns = Utility::CountColumns(line);
        if (columns == 0)
            continue;
        ++haplotypes;
        if (columns != expectedColumns) {
            std::ostringstream text;
            text << "Seed data file " << seedFile << ", line " << lineNumber << ": " << columns
                 << " columns where chromosome " << label << " needs " << expectedColumns << " (4 leading columns and "
                 << loci.size() << " loci).";
            throw Utility::Exception::General(text.str());
        }
        decoder.SeedEncodings(line.c_str(), 1, 4);
    }
    if (haplotypes == 0)
        RefuseEmptySeedFile(seedFile, label);
    decoder.Verify(2);
    in.close();

    std::ifstream again;
    if (!OpenSeedFile(again, seedFile))
        RefuseUnopenedSeedFile(seedFile);
    std::vector<int> codes;
    std::vector<int> ordered(seedColumns.size());
    lineNumber = 1;
    while (NextSeedLine(again, line, seedFile, ++lineNumber)) {
        // Lines without columns were not learned; they hold no haplotype.
        if (Utility::CountColumns(line) == 0)
            continue;
        codes.clear();
        if (decoder.ParseLine(line.c_str(), codes, 1, 4, 0)) {
            pool.push_back(NewChromosome());
            // The columns follow the locus file; the loci are in position
            // order.
            if (!seedColumns.empty()) {
                for (std::size_t i = 0; i < seedColumns.size(); ++i)
                    ordered[i] = codes[seedColumns[i]];
                codes.swap(ordered);
            }
            pool.back().InitLoci(codes);
        }
    }
    std::cout << "Seed Data Contained: " << pool.size() << " individuals.\n" << std::flush;
    CalculateAlleleFrequencies(0);
}

} // namespace Simulation
