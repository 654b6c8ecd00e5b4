#include "foundation/LineParser.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace Utility {

AsciiParser::~AsciiParser() {}

LineParser::LineParser(char commentChar) : comments(), commentChar(commentChar) {}

int LineParser::Parse(const char* filename, AsciiParser* sink, bool keepComments) {
    const std::string name = filename ? filename : "";
    // A FIFO would hold the program in its opening until something writes
    // to it: it is refused before it is opened.
    RequireRegularFile(name, "File");

    // Opening a directory may succeed; its first read fails. Either way the
    // file cannot be read: a missing file is reported as not found, one that
    // is there (a folder) with the reason.
    std::ifstream file(name.c_str());
    if (file.is_open())
        file.peek();
    if (!file.is_open() || file.bad()) {
        std::cout << "File `" << name << "` wasn't opened\n" << std::flush;
        ThrowUnreadable(name);
    }
    return Parse(file, name, sink, keepComments);
}

int LineParser::Parse(std::istream& file, const std::string& name, AsciiParser* sink, bool keepComments) {
    // One buffer for the whole file, on the heap.
    std::vector<char> buffer(maxLineLength + 1);
    char* line = buffer.data();

    int count = 0;
    unsigned lineNo = 0;
    for (;;) {
        file.getline(line, static_cast<std::streamsize>(buffer.size()));
        if (file.bad())             // read error: the line is incomplete
            break;
        if (file.fail() && !file.eof()) {
            // Overlong line: keep its head, drop the rest up to the line feed.
            // A line that does not end within maxSkippedLength more
            // characters (endless input such as /dev/zero) refuses the file.
            std::vector<char> scratch(65536);
            std::size_t skipped = 0;
            do {
                file.clear();
                file.getline(scratch.data(), static_cast<std::streamsize>(scratch.size()));
                skipped += static_cast<std::size_t>(file.gcount());
                if (skipped > maxSkippedLength) {
                    std::ostringstream text;
                    text << "File `" << name << "`, line " << lineNo + 1 << ": the line has no end within "
                         << maxLineLength + maxSkippedLength << " characters. The file is refused.";
                    throw Exception::General(text.str());
                }
            } while (file.fail() && !file.eof() && !file.bad());
        }
        // The end of the file (or a failed stream) ends the reading once this
        // line has been handed over.
        const bool last = !file.good();

        if (commentChar != 0) {
            char* mark = std::strchr(line, commentChar);
            if (mark) {
                if (keepComments) {
                    comments += line;
                    comments += "\n";
                }
                const size_t rest = std::strlen(mark);
                *mark = '\n';
                if (rest > 1)
                    std::memset(mark + 1, ' ', rest - 1);
            }
        }

        if (sink->ParseLine(line, lineNo))
            ++count;
        ++lineNo;

        if (last)
            break;
    }
    return count;
}

bool ConfigurationParser::ParseLine(const char* line, unsigned /*lineNo*/) {
    if (!line)
        return false;
    const char first = line[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
        return false;

    std::istringstream ss(line);
    std::string keyword, value;
    ss >> keyword >> value;
    SetValues(keyword.c_str(), value.c_str(), line);
    return true;
}

bool ConfigurationParser::GetBoolean(const char* text) {
    if (!text)
        return false;
    static const char* const yes[] = {"ON", "on", "On", "YES", "Yes"};
    for (const char* word : yes)
        if (std::strcmp(text, word) == 0)
            return true;
    return false;
}

unsigned ConfigurationParser::CountColumns(const char* text) {
    return Utility::CountColumns(std::string(text ? text : ""));
}

} // namespace Utility
