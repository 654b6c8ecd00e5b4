/*
 * Line handlers for text tables. Each ParseLine receives one line and returns whether it was
 * taken. The handlers keep lines, build keyed token lists, mark bits of a caller's bit set, count
 * content lines, or split lines into tokens for a subclass's ParseTokens.
 */
#include "foundation/TextTables.h"

#include "foundation/FileHelpers.h"

#include <cstdlib>
#include <sstream>

namespace Utility {

bool FileToArray::ParseLine(const char* line, unsigned) {
    lines.push_back(line ? line : "");
    return true;
}

bool FileToMap::ParseLine(const char* line, unsigned) {
    if (!line || line[0] == '\0' || line[0] == '\n')
        return false;
    std::istringstream is(line);
    std::string key;
    is >> key;
    auto found = table.find(key);
    if (found == table.end()) {
        keys.push_back(key);
        // A repeated key appends to its existing list; keys keeps only its first appearance.
        found = table.emplace(key, std::vector<std::string>()).first;
    }
    std::string token;
    while (is >> token)
        found->second.push_back(token);
    return true;
}

ExclusionList::ExclusionList(boost::dynamic_bitset<>& bits, bool value) : bits(bits), value(value) {}

bool ExclusionList::ParseLine(const char* line, unsigned) {
    if (!line || line[0] == '\0')
        return false;
    // strtol saturates on overflow, which then falls outside the bit set.
    const long index = std::strtol(line, nullptr, 10);
    if (index >= 1 && static_cast<unsigned long>(index) <= bits.size())
        bits[static_cast<std::size_t>(index - 1)] = value;
    return true;
}

bool BasicLineCounter::ParseLine(const char* line, unsigned) {
    // True only for lines the counter counts, so empty and comment lines are refused.
    return line && line[0] != '\0' && line[0] != '/' && line[0] != '#';
}

const char* const ArrayedTextParser::delimiters = " \t,\r";

ArrayedTextParser::~ArrayedTextParser() {}

bool ArrayedTextParser::ParseLine(const char* line, unsigned lineNo) {
    if (!line || line[0] == '\0')
        return false;
    std::vector<std::string> tokens;
    TokenizeString(line, tokens, delimiters);
    return ParseTokens(tokens, lineNo);
}

} // namespace Utility
