#ifndef CORVANTA_FOUNDATION_TEXTTABLES_H
#define CORVANTA_FOUNDATION_TEXTTABLES_H

#include "foundation/LineParser.h"

#include <boost/dynamic_bitset.hpp>

#include <map>
#include <string>
#include <vector>

namespace Utility {

// Keeps every line, empty ones included.
class FileToArray : public AsciiParser {
public:
    bool ParseLine(const char* line, unsigned lineNo) override;

    std::vector<std::string> lines;
};

// Keyed lists: the first token of a line is the key, the further tokens are
// appended to its list. Keys are also kept in first-seen order.
class FileToMap : public AsciiParser {
public:
    bool ParseLine(const char* line, unsigned lineNo) override;

    std::map<std::string, std::vector<std::string> > table;
    std::vector<std::string> keys;
};

// Each line names a 1-based index into a caller's bit set; the bit is set to
// the list's value. Indices outside the bit set are ignored.
class ExclusionList : public AsciiParser {
public:
    explicit ExclusionList(boost::dynamic_bitset<>& bits, bool value = true);
    bool ParseLine(const char* line, unsigned lineNo) override;

    boost::dynamic_bitset<>& bits;
    bool value;
};

// Counts the lines that are neither empty nor begin with '/' or '#'.
class BasicLineCounter : public AsciiParser {
public:
    bool ParseLine(const char* line, unsigned lineNo) override;
};

// Splits each non-empty line at blanks, tabs, commas and carriage returns
// and hands the tokens to ParseTokens.
class ArrayedTextParser : public AsciiParser {
public:
    ~ArrayedTextParser() override;
    bool ParseLine(const char* line, unsigned lineNo) override;
    virtual bool ParseTokens(std::vector<std::string>& tokens, unsigned lineNo) = 0;

    static const char* const delimiters;
};

} // namespace Utility

#endif
