#include "foundation/AllelicDecoder.h"

#include "foundation/FileHelpers.h"
#include "foundation/Random.h"

#include <iostream>
#include <sstream>

namespace Genetics {

AllelicDecoder::LocusParser::LocusParser(const std::string& missingValue)
    : alleleLimit(2), total(0), defaultCode(-1), missingValue(missingValue) {}

void AllelicDecoder::LocusParser::Seed(const std::string& text) {
    counts[text] += 1;
    total += 1;
}

bool AllelicDecoder::LocusParser::Verify(unsigned limit) {
    // count -> text; walking the texts in ascending order lets the last text
    // of a tied count win. The missing text is no allele and stays out.
    std::map<std::int32_t, std::string> byCount;
    for (const auto& entry : counts) {
        if (entry.first == missingValue)
            continue;
        byCount[entry.second] = entry.first;
    }
    alleles.clear();
    for (auto it = byCount.rbegin(); it != byCount.rend(); ++it)
        alleles.push_back(it->second);
    alleleLimit = limit;
    return counts[missingValue] == 0;
}

int AllelicDecoder::LocusParser::InferValue() {
    // Without a ranked text (a locus seen only as missing, or one learned
    // after the last ranking) there is nothing to choose between.
    if (alleles.empty())
        return defaultCode;
    int r = Utility::Random::globalGenerator(static_cast<int>(total));
    auto found = counts.find(alleles.front());
    std::int32_t h = found == counts.end() ? 0 : found->second;
    return r < h ? 1 : 2;
}

int AllelicDecoder::LocusParser::Decode(const std::string& text) {
    if (text == missingValue)
        return InferValue();
    std::size_t ranked = alleles.size() < alleleLimit ? alleles.size() : alleleLimit;
    for (std::size_t k = 0; k < ranked; ++k)
        if (alleles[k] == text)
            return static_cast<int>(k) + 1;
    return defaultCode;
}

AllelicDecoder::AllelicDecoder(const char* missingValue)
    : missingValue(missingValue ? missingValue : "") {}

AllelicDecoder::~AllelicDecoder() {}

void AllelicDecoder::SeedEncodings(const char* line, int perLocus, int skip) {
    std::string text = line ? line : "";
    long long columns = Utility::CountColumns(text);
    if (columns < 1)
        return;
    // No texts per locus gives no loci; a negative skip skips nothing (it
    // must not make loci out of texts the line does not hold).
    if (perLocus < 1)
        return;
    if (skip < 0)
        skip = 0;
    long long n = (columns - skip) / perLocus;
    if (n < 1)
        return;
    while (static_cast<long long>(loci.size()) < n)
        loci.emplace_back(missingValue);

    std::istringstream ss(text);
    std::string allele;
    for (int s = 0; s < skip; ++s)
        if (!(ss >> allele))
            return;
    for (long long i = 0; i < n; ++i) {
        LocusParser& parser = loci[static_cast<std::size_t>(i)];
        for (int j = 0; j < perLocus; ++j) {
            if (!(ss >> allele))
                return;
            parser.counts[allele] += 1;
            parser.total += 1;
        }
    }
}

bool AllelicDecoder::Verify(unsigned limit) {
    locusFlags.clear();
    locusFlags.resize(loci.size(), false);
    std::size_t withMissing = 0;
    for (std::size_t i = 0; i < loci.size(); ++i) {
        bool complete = loci[i].Verify(limit);
        locusFlags[i] = complete;
        if (!complete)
            ++withMissing;
    }
    std::cout << "Verification of seed data has completed. Total SNPs: " << loci.size()
              << " #with Missing Data: " << withMissing << "\n"
              << std::flush;
    return true;
}

bool AllelicDecoder::ParseLine(const char* line, std::vector<int>& codes, int perLocus, int skip,
                               int start) {
    long long n = static_cast<long long>(loci.size());
    codes.assign(loci.size(), 0);

    std::istringstream ss(line ? line : "");
    std::string next;
    for (int s = 0; s < skip; ++s)
        if (!(ss >> next))
            break;

    // One text per step; a line that has ended leaves the last text read
    // (the empty text before any) to be decoded again. The step count is
    // bounded by the number of loci whatever the counter does.
    std::string text;
    long long k = start;
    std::size_t i = 0;
    while (k < n && i < loci.size()) {
        if (ss >> next)
            text = next;
        codes[i] = loci[i].Decode(text);
        ++i;
        k += perLocus;
    }
    return n > start;
}

} // namespace Genetics
