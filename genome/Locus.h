#ifndef CORVANTA_GENOME_LOCUS_H
#define CORVANTA_GENOME_LOCUS_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Simulation {

// One SNP of a simulated chromosome: its chromosome and index there, the
// frequencies of its two alleles (allele 1 is a clear bit, allele 2 a set
// bit), the recombination fraction to the previous locus, an error rate, a
// label, a base-pair location and a free-text description.
//
// Locations are unsigned 32-bit base-pair positions: they are compared,
// written and read as unsigned numbers, so whole-genome layouts beyond
// 2^31 bp keep their order and print as positive numbers.
class Locus {
public:
    // Longest locus line that the reader accepts (its buffer holds one more
    // character for the terminator).
    static constexpr std::size_t MaxLineLength = 4095;
    // The smallest recombination fraction above 0 that a locus-table row
    // (fixed notation, 20 decimals) writes as a number above 0, so that it
    // reads back as a valid locus: every fraction below it is written as
    // 0.00000000000000000000. It is 5.00000025e-21, the float above 5e-21
    // (the float nearest 5e-21 lies below it and is written as 0).
    static constexpr float SmallestRecombFraction = 0x1.79ca12p-68f;

    explicit Locus(unsigned id = 0, unsigned chromID = 0, float freq1 = 0, float freq2 = 0,
                   float recombFraction = 0, float errorRate = 0, const std::string& label = "",
                   unsigned location = 0, const std::string& description = "");

    unsigned GetID() const { return id; }
    void SetID(unsigned newID) { id = newID; }
    unsigned GetChromID() const { return chromID; }

    float Freq1() const { return freq1; }
    float Freq2() const { return freq2; }
    Locus& SetFreq1(const float& f) { freq1 = f; return *this; }
    Locus& SetFreq2(const float& f) { freq2 = f; return *this; }
    // freq2 when it is strictly below freq1, otherwise freq1.
    float GetMinAlleleFreq() const { return freq2 < freq1 ? freq2 : freq1; }

    unsigned int GetLocation() const { return location; }
    void SetLocation(unsigned int loc) { location = loc; }

    std::string GetLabel() const { return label; }
    std::string GetDescription() const { return description; }
    void SetLabel(const char* text);
    void SetDescription(const char* text);
    // Default label "RL<chrom>-<locus>", e.g. RL3-17.
    void SetLabel(int chrom, int locus);

    float GetRecombFraction() const { return recombFraction; }
    void SetRecombFraction(float r) { recombFraction = r; }
    float GetErrorRate() const { return errorRate; }

    // Frequencies add up (in single precision) to more than 0.9 and the
    // recombination fraction is above 0.
    bool Valid() const;

    // Order by location only (unsigned).
    bool operator<(const Locus& other) const { return location < other.location; }
    bool operator<=(const Locus& other) const { return location <= other.location; }
    bool operator>=(const Locus& other) const { return location >= other.location; }

    // Column titles and one row of the locus table: fields left-aligned and
    // padded to `width` ("Recomb. Fraction" to 20), separated by a blank.
    // The row leaves the stream at precision 20; the stream's float notation
    // and alignment are the caller's.
    void WriteHeader(std::ostream& os, int width) const;
    void WriteFormatted(std::ostream& os, int width) const;
    // label TAB location TAB description, line end. The number is not used.
    void WriteMarkerInfo(std::ostream& os, unsigned unused) const;

    // label TAB freq1 TAB freq2 TAB recombFraction TAB location TAB description,
    // no line end.
    friend std::ostream& operator<<(std::ostream& os, const Locus& locus);
    // Reads one line: label, freq1, freq2, recombFraction, location,
    // description (whitespace separated, further tokens ignored). Parsing
    // stops at the first missing or unconvertible token; that field and all
    // later ones keep their previous values. id, chromID and errorRate are
    // never touched. The location may carry a minus sign and is taken modulo
    // 2^32 ("-1" reads as 4294967295); its magnitude must fit 32 bits.
    // A line longer than MaxLineLength characters is consumed up to and
    // including its line end, changes no field and leaves the stream failed.
    friend std::istream& operator>>(std::istream& is, Locus& locus);

    // Reads one locus-file line strictly, as configuration values are read:
    // the label (a word), Freq Al1, Freq Al2 and the recombination fraction
    // (each a decimal number written whole, finite, the fraction either 0
    // or at least SmallestRecombFraction: a fraction above 0 that the
    // locus files would write as 0, one that underflows to 0 included, is
    // refused), the position (a whole number from 0 to 4294967295) and the
    // description (the first word of the rest; a line may end without one,
    // since an empty description is written as blanks). Returns true and
    // sets those fields; otherwise returns false, leaves the locus as it was
    // and puts into `problem` which field is wrong and why. id, chromID and
    // errorRate are never touched. The caller skips blank lines.
    bool Parse(const std::string& line, std::string& problem);

private:
    unsigned id;
    unsigned chromID;
    float freq1;
    float freq2;
    float recombFraction;
    float errorRate;
    std::string label;
    std::uint32_t location;
    std::string description;
};

std::ostream& operator<<(std::ostream& os, const Locus& locus);
std::istream& operator>>(std::istream& is, Locus& locus);

} // namespace Simulation

#endif
