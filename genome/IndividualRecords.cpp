// The record forms of an individual: text genotype matrix rows, continuous
// rows, pedigree lines, phased lines and binary records, and the reader of
// binary records.

#include "genome/Individual.h"

#include "foundation/Exception.h"
#include "foundation/LittleEndian.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace Simulation {

namespace {

// Pedigree affection codes of the status codes 0, 1 and 2. Any other status
// has no affection code and is written 0.
int PedigreeAffection(int status) {
    static const int statusConvertor[3] = {1, 2, 0};
    return (status >= 0 && status < 3) ? statusConvertor[status] : 0;
}

// floor(n / 32) + 1 little-endian words of a bit set of n bits.
void WriteBitWords(std::ostream& os, const AlleleBits& bits) {
    std::size_t words = Chromosome::BinaryWordCount(bits.size());
    const std::uint32_t* w = Words(bits);
    std::size_t held = WordCount(bits);
    // All words in one write.
    static thread_local std::vector<unsigned char> bytes;
    bytes.resize(4 * words);
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t word = i < held ? w[i] : 0u;
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(word >> (8 * b));
    }
    os.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The words of one haplotype over its loci. A chromosome whose own bits are
// final and cover its loci exactly writes them directly; otherwise (pending
// crossings, bits held short of the loci) its alleles are read locus by locus
// so that the record length always follows the locus count.
void WriteHaplotypeWords(std::ostream& os, const Chromosome& chrom) {
    std::size_t n = chrom.GetLoci() ? chrom.GetLocusCount() : chrom.GetBitCount();
    if (chrom.HasOwnAlleles() && chrom.GetBitCount() == n) {
        chrom.WriteBinary(os);
        return;
    }
    AlleleBits bits(n);
    for (std::size_t i = 0; i < n; ++i)
        if (chrom.Allele(i))
            bits.set(i);
    WriteBitWords(os, bits);
}

// A binary record that cannot be read in full.
class TruncatedRecord : public Utility::Exception::FileIO {
public:
    TruncatedRecord(const std::string& file, const std::string& what) : FileIO(file) {
        std::ostringstream msg;
        msg << "The binary dataset " << (file.empty() ? std::string("(unnamed stream)") : file)
            << " ends inside a record: " << what << " could not be read. ";
        message = msg.str();
    }
};

class BadRecordRequest : public Utility::Exception::FileIO {
public:
    BadRecordRequest(const std::string& file, const std::string& what) : FileIO(file) {
        message = "Unable to read a record of the binary dataset " +
                  (file.empty() ? std::string("(unnamed stream)") : file) + ": " + what + ". ";
    }
};

} // namespace

bool Individual::WritesLocus(float minorAlleleFreq) {
    return static_cast<double>(minorAlleleFreq) >= static_cast<double>(minAlFreqThreshold) - 0.0001;
}

bool Individual::PassesFrequencyFilter(unsigned chromosome, unsigned locus) const {
    return WritesLocus(MinorAlleleFreq(chromosome, locus));
}

// ------------------------------------------------------------- text records

void Individual::WriteTextRow(std::ostream& os, unsigned* counts) {
    // The row is put together in memory and written at once: datasets hold
    // thousands of rows of many thousand genotypes. The buffer is kept.
    static thread_local std::string row;
    row.clear();
    unsigned k = 0;
    for (unsigned c = 0; c < chromCount; ++c) {
        row += ' ';
        const Chromosome& a = hapA[c];
        const Chromosome& b = hapB[c];
        const unsigned loci = static_cast<unsigned>(b.GetLocusCount());
        const std::vector<Locus>* records = b.GetLoci();
        const MissingMarks& marks = missing[c];
        // Haplotypes that hold their own alleles over every locus are read
        // bit by bit; any other goes through GetGenotype.
        const bool direct = a.HasOwnAlleles() && b.HasOwnAlleles() && a.GetLocusCount() >= loci;
        const AlleleBits& bitsA = a.GetAlleles();
        const AlleleBits& bitsB = b.GetAlleles();
        row.reserve(row.size() + 2 * static_cast<std::size_t>(loci) + 1);
        for (unsigned l = 0; l < loci; ++l) {
            if (!WritesLocus((*records)[l].GetMinAlleleFreq()))
                continue;
            if (l < marks.size() && marks[l]) {
                row += " -1";
                if (counts)
                    ++counts[4 * k];
            } else {
                int genotype;
                if (direct)
                    genotype = (l < bitsA.size() && bitsA[l] ? 1 : 0) + (l < bitsB.size() && bitsB[l] ? 1 : 0);
                else
                    genotype = GetGenotype(c, l);
                row += ' ';
                row += static_cast<char>('0' + genotype);
                if (counts)
                    ++counts[4 * k + 1 + genotype];
            }
            ++k;
        }
    }
    row += '\n';
    os.write(row.data(), static_cast<std::streamsize>(row.size()));
}

void Individual::WriteVEXA(std::ostream& os, unsigned* counts, bool withStatus) {
    if (withStatus)
        os << status << " ";
    WriteTextRow(os, counts);
}

void Individual::WriteContinuous(std::ostream& os, unsigned* counts, bool withOutcome) {
    if (withOutcome)
        os << outcome << " ";
    WriteTextRow(os, counts);
}

void Individual::WritePedigreeColumns(std::ostream& os) const {
    os << familyID << " " << id << " " << fatherID << " " << motherID << " ";
    if (StandardPedigreeHeader)
        os << "0 0 0 ";
    if (id <= 2)
        os << id << " ";
    else
        os << "0 ";
    if (StandardPedigreeHeader)
        os << "0 ";
    os << PedigreeAffection(status) << " ";
}

void Individual::WritePedigree(std::ostream& os, unsigned* counts, bool withOutcome) {
    WritePedigreeColumns(os);
    if (withOutcome)
        os << outcome << " ";
    // The allele pairs are put together in memory and written at once, as
    // the matrix rows are. The buffer is kept.
    static thread_local std::string row;
    row.clear();
    static const char* const pairs[3] = {"1 1 ", "1 2 ", "2 2 "};
    unsigned k = 0;
    bool announced = false;
    for (unsigned c = 0; c < chromCount; ++c) {
        row += ' ';
        const Chromosome& a = hapA[c];
        const Chromosome& b = hapB[c];
        const unsigned loci = static_cast<unsigned>(b.GetLocusCount());
        const MissingMarks& marks = missing[c];
        // Haplotypes that hold their own alleles over every locus are read
        // bit by bit; any other goes through GetGenotype.
        const bool direct = a.HasOwnAlleles() && b.HasOwnAlleles() && a.GetLocusCount() >= loci;
        const AlleleBits& bitsA = a.GetAlleles();
        const AlleleBits& bitsB = b.GetAlleles();
        row.reserve(row.size() + 4 * static_cast<std::size_t>(loci) + 1);
        for (unsigned l = 0; l < loci; ++l) {
            if (!PassesFrequencyFilter(c, l)) {
                std::cout << "Skipping locus " << l + 1 << " frequency " << MinorAlleleFreq(c, l) << "\n";
                announced = true;
                continue;
            }
            if (l < marks.size() && marks[l]) {
                row += "0 0 ";
                if (counts)
                    ++counts[4 * k];
            } else {
                int genotype;
                if (direct)
                    genotype = (l < bitsA.size() && bitsA[l] ? 1 : 0) + (l < bitsB.size() && bitsB[l] ? 1 : 0);
                else
                    genotype = GetGenotype(c, l);
                row += pairs[genotype];
                if (counts)
                    ++counts[4 * k + 1 + genotype];
            }
            ++k;
        }
    }
    row += '\n';
    os.write(row.data(), static_cast<std::streamsize>(row.size()));
    if (announced)
        std::cout << std::flush;
}

void Individual::WritePhased(std::ostream& os, unsigned label, bool /*flag*/) {
    for (unsigned c = 0; c < chromCount; ++c)
        os << " ";
    for (int line = 0; line < 2; ++line) {
        const std::vector<Chromosome>& haplotypes = (line == 0) ? hapB : hapA;
        os << label << " ";
        for (unsigned c = 0; c < chromCount; ++c) {
            unsigned loci = static_cast<unsigned>(haplotypes[c].GetLocusCount());
            for (unsigned l = 0; l < loci; ++l)
                if (PassesFrequencyFilter(c, l))
                    os << (haplotypes[c].Allele(l) ? "2 " : "1 ");
        }
        os << '\n';
    }
}

// ----------------------------------------------------------- binary records

void Individual::WriteRecordWords(std::ostream& os, bool withMissing) const {
    for (unsigned c = 0; c < chromCount; ++c)
        WriteHaplotypeWords(os, hapB[c]);
    for (unsigned c = 0; c < chromCount; ++c)
        WriteHaplotypeWords(os, hapA[c]);
    if (withMissing)
        for (unsigned c = 0; c < chromCount; ++c)
            WriteBitWords(os, missing[c]);
}

void Individual::WriteVEXA(std::ostream& /*first*/, std::ostream& second, bool withMissing, bool /*statusColumn*/) {
    Utility::WriteWordLE(second, static_cast<std::uint32_t>(status));
    WriteRecordWords(second, withMissing);
}

void Individual::WriteContinuous(std::ostream& /*first*/, std::ostream& second, bool withMissing,
                                 bool /*statusColumn*/) {
    std::uint32_t bits;
    static_assert(sizeof(bits) == sizeof(outcome), "the outcome is a 4-byte float");
    std::memcpy(&bits, &outcome, sizeof(bits));
    Utility::WriteWordLE(second, bits);
    WriteRecordWords(second, withMissing);
}

void Individual::WritePedigree(std::ostream& meta, std::ostream& bin, bool withMissing, bool /*flag*/) {
    WritePedigreeColumns(meta);
    WriteRecordWords(bin, withMissing);
}

void Individual::ReadBinaryVexa(std::ifstream* data, bool withMissing, bool /*flag*/,
                                std::vector<unsigned>& locusCounts, const std::string& filename) {
    if (!data)
        throw BadRecordRequest(filename, "no stream is open");
    if (locusCounts.size() < chromCount) {
        std::ostringstream what;
        what << "the header gives " << locusCounts.size() << " locus counts for " << chromCount << " chromosomes";
        throw BadRecordRequest(filename, what.str());
    }
    std::istream& in = *data;
    unsigned char bytes[4];
    in.read(reinterpret_cast<char*>(bytes), 4);
    if (!in)
        throw TruncatedRecord(filename, "the status of individual " + std::to_string(id));
    status = static_cast<int>(Utility::GetWordLE(bytes));

    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Chromosome>& haplotypes = (pass == 0) ? hapB : hapA;
        for (unsigned c = 0; c < chromCount; ++c) {
            haplotypes[c].ReadBinary(in, locusCounts[c], nullptr, true);
            if (!in)
                throw TruncatedRecord(filename, std::string(pass == 0 ? "the second" : "the first") +
                                                    " haplotype of chromosome " + std::to_string(c) +
                                                    " of individual " + std::to_string(id));
        }
    }

    if (withMissing) {
        for (unsigned c = 0; c < chromCount; ++c) {
            std::size_t words = Chromosome::BinaryWordCount(locusCounts[c]);
            MissingMarks marks(words * 32);
            std::uint32_t* w = Words(marks);
            for (std::size_t i = 0; i < words; ++i) {
                in.read(reinterpret_cast<char*>(bytes), 4);
                if (!in)
                    throw TruncatedRecord(filename, "the missing-data marks of chromosome " + std::to_string(c) +
                                                        " of individual " + std::to_string(id));
                w[i] = Utility::GetWordLE(bytes);
            }
            marks.resize(locusCounts[c]);
            missing[c] = std::move(marks);
        }
    }
}

} // namespace Simulation
