#ifndef CORVANTA_FOUNDATION_ALLELICDECODER_H
#define CORVANTA_FOUNDATION_ALLELICDECODER_H

#include <boost/dynamic_bitset.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Genetics {

// Turns free-text allele spellings of seed data (e.g. base letters) into small
// integer codes, one per locus. The decoder first learns every line, counting
// the texts seen at each locus, ranks them by frequency (Verify) and then
// decodes lines: 1 for the most frequent text of a locus, 2 for the second,
// -1 for anything else. The missing-allele text is counted but never ranked;
// it decodes to 1 or 2 drawn from the global generator.
class AllelicDecoder {
public:
    struct LocusParser {
        explicit LocusParser(const std::string& missingValue);

        // Counts one text (the missing text included).
        void Seed(const std::string& text);
        // Ranks the texts seen so far, most frequent first; of several texts
        // with the same count only the one sorting last is ranked. The missing
        // text is never ranked. True when the missing text was never seen.
        bool Verify(unsigned limit);
        // 1 / 2 for the first / second ranked text (within alleleLimit),
        // defaultCode for any other text, a random 1 or 2 for the missing text.
        int Decode(const std::string& text);
        // The draw for a missing text: 1 with probability
        // count(top-ranked text) / total, else 2. A locus without any ranked
        // text gives defaultCode without a draw.
        int InferValue();

        std::map<std::string, std::int32_t> counts;
        std::uint32_t alleleLimit;
        std::uint32_t total;
        std::int32_t defaultCode;
        std::string missingValue;
        std::vector<std::string> alleles;
    };

    explicit AllelicDecoder(const char* missingValue);
    ~AllelicDecoder();

    // Learns one line: after `skip` leading columns, `perLocus` texts per locus.
    void SeedEncodings(const char* line, int perLocus, int skip);
    // Ranks every locus and prints the summary line. Always true.
    bool Verify(unsigned limit);
    // Decodes one line into one code per learned locus (see the source for the
    // reading rule). True when the decoder knows more loci than `start`.
    bool ParseLine(const char* line, std::vector<int>& codes, int perLocus, int skip, int start);

    static int GetMissingValue() { return -1; }

    const std::vector<LocusParser>& GetLoci() const { return loci; }
    const boost::dynamic_bitset<>& GetLocusFlags() const { return locusFlags; }

private:
    std::vector<LocusParser> loci;
    boost::dynamic_bitset<> locusFlags;
    std::string missingValue;
};

} // namespace Genetics

#endif
