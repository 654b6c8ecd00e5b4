/*
 * Turns genotype texts into codes: 1 and 3 for the two homozygotes, 2 for a heterozygote and 0 for
 * missing. It learns at most two homozygote and two heterozygote spellings from the data, in the
 * order they arrive, and maps codes back to them. GetValue(const char*) checks a text and picks
 * GetHomoZygote or GetHeteroZygote. Each of these either matches a stored spelling or claims the
 * first free slot. A text that finds no free slot goes to Skip, is recorded and scores 0. The
 * slots are shared state, so the code a text gets depends on earlier calls.
 */
#include "foundation/GenoLookup.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace Utility {

namespace {

// Leading decimal integer of a text (white space and sign allowed), 0 when
// there is none. Out-of-range values saturate rather than overflow.
long LeadingInteger(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// True when the first two characters of both texts agree.
bool SameFirstTwo(const std::string& a, const std::string& b) {
    return a.compare(0, 2, b, 0, 2) == 0;
}

} // namespace

GenoLookup::GenoLookup(char delimiter, const std::string& header) : delimiter(delimiter), header(header) {}

int GenoLookup::GetValue(const char* text) {
    if (!text)
        return 0;
    const char* split = std::strchr(text, delimiter);
    // strchr finds a '\0' delimiter at the text's terminator, so that delimiter is refused here,
    // with the message, rather than splitting every text at its end.
    if (delimiter == '\0' || !split) {
        std::cout << "Unbalanced Genotype: " << text << ". Expected delimeter: " << delimiter << ".\n"
                  << std::flush;
        return 0;
    }
    const std::string first(text, split);
    const std::string second(split + 1);
    // A zero or non-numeric allele marks the genotype missing. The two
    // numbers are tested one by one: their product could overflow.
    if (LeadingInteger(first) == 0 || LeadingInteger(second) == 0)
        return 0;
    // Halves are compared as text: 2/2 is homozygous, while 1/2 and 2/1 differ. Since the slots
    // compare whole texts, 1/2 and 2/1 are two heterozygote spellings and fill both slots.
    if (first != second)
        return GetHeteroZygote(text);
    return GetHomoZygote(text);
}

// This reverses the text lookup. Code 2 gives only the first heterozygote spelling, an unfilled
// slot gives an empty string, and any code outside 1 to 3 gives M.
std::string GenoLookup::GetValue(int code) {
    switch (code) {
    case 1:
        return homozygote1;
    case 2:
        return heterozygote1;
    case 3:
        return homozygote2;
    default:
        return "M";
    }
}

int GenoLookup::Skip(const char* text) {
    skipped.push_back(text);
    std::cout << "Skipping genotype: " << text << "\n" << std::flush;
    return 0;
}

// A known spelling keeps code 2. The first two new spellings fill the slots in order, and a third
// is skipped and scores 0.
int GenoLookup::GetHeteroZygote(const char* text) {
    if (heterozygote1 == text || heterozygote2 == text)
        return 2;
    if (heterozygote1.empty()) {
        heterozygote1 = text;
        return 2;
    }
    if (heterozygote2.empty()) {
        heterozygote2 = text;
        return 2;
    }
    return Skip(text);
}

// The first new homozygote spelling becomes code 1, the second code 3, and any further one is
// skipped. For example, 2/2 then 1/1 gives 2/2 -> 1 and 1/1 -> 3.
int GenoLookup::GetHomoZygote(const char* text) {
    if (homozygote1 == text)
        return 1;
    if (homozygote2 == text)
        return 3;
    if (homozygote1.empty()) {
        homozygote1 = text;
        return 1;
    }
    if (homozygote2.empty()) {
        homozygote2 = text;
        return 3;
    }
    return Skip(text);
}

void GenoLookup::Report(std::ostream* os) {
    if (!os)
        return;
    *os << "\n***** " << header << " *****\n";
    *os << "\t" << homozygote1 << " -> Homozygote 1(" << 1 << ")\n";
    *os << "\t" << homozygote2 << " -> Homozygote 2(" << 3 << ")\n";
    *os << "\t" << heterozygote1 << ", " << heterozygote2 << " -> Heterozygotes(" << 2 << ")\n";
    *os << "\n";
}

std::string GenoLookup::GetHeader() { return header; }

// This writes rather than reads: lookup >> std::cout prints the report and returns the stream.
std::ostream& GenoLookup::operator>>(std::ostream& os) {
    Report(&os);
    return os;
}

GenoBPLookup::GenoBPLookup(const std::string& header, char delimiter) : GenoLookup(delimiter, header) {}

int GenoBPLookup::GetValue(const char* text) {
    if (!text)
        return 0;
    // An empty text has no second character to compare.
    if (text[0] == '\0')
        return Skip(text);
    // A one-letter text compares its letter with the terminator, so it counts as heterozygous.
    if (text[0] == text[1])
        return GetHomoZygote(text);
    return GetHeteroZygote(text);
}

// Spellings match by their first two characters only, so GG1 matches a stored GG. A T or G
// homozygote claims slot 1 while it is free. Any other homozygote takes slot 2 first and falls
// back to slot 1 only once slot 2 is taken. For example, AA then CC gives AA -> 3 and CC -> 1, and
// a later GG is skipped.
int GenoBPLookup::GetHomoZygote(const char* text) {
    const std::string genotype(text);
    if (!homozygote1.empty() && SameFirstTwo(genotype, homozygote1))
        return 1;
    if (!homozygote2.empty() && SameFirstTwo(genotype, homozygote2))
        return 3;
    if (homozygote1.empty() && (text[0] == 'T' || text[0] == 'G')) {
        homozygote1 = genotype;
        return 1;
    }
    if (homozygote2.empty()) {
        homozygote2 = genotype;
        return 3;
    }
    if (homozygote1.empty()) {
        homozygote1 = genotype;
        return 1;
    }
    return Skip(text);
}

} // namespace Utility
