#ifndef CORVANTA_FOUNDATION_LINEPARSER_H
#define CORVANTA_FOUNDATION_LINEPARSER_H

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace Utility {

// Receives the lines of a text file, one call per line, in file order.
class AsciiParser {
public:
    virtual ~AsciiParser();
    // Returns true when the line was taken.
    virtual bool ParseLine(const char* line, unsigned lineNo) = 0;
};

// Reads a text file line by line into an AsciiParser. Lines are numbered
// from 0. When a comment character is set, the comment character of a line
// becomes a line feed and everything after it blanks (the line keeps its
// length).
class LineParser {
public:
    // Longest line handed to a sink; the rest of a longer line is skipped.
    static constexpr unsigned maxLineLength = 599999;
    // Most characters skipped at the end of one overlong line; a line longer
    // still is taken for input without end and the file is refused
    // (Exception::General).
    static constexpr std::size_t maxSkippedLength = 64u << 20;

    explicit LineParser(char commentChar = 0);

    // Hands every line of the file to the sink and returns the number of
    // lines the sink took. A file that cannot be opened or read prints
    // "File `name` wasn't opened" and throws Exception::FileNotFound; a
    // FIFO, socket or device is refused unopened (RequireRegularFile:
    // Exception::General).
    int Parse(const char* filename, AsciiParser* sink, bool keepComments = false);
    // Hands every line of an open stream to the sink, read exactly as the
    // file overload reads a file's; `name` is the file the text stands for,
    // named by the refusal of an endless line.
    int Parse(std::istream& in, const std::string& name, AsciiParser* sink, bool keepComments = false);

    // The raw lines holding the comment character (each followed by a line
    // feed), collected by every Parse call made with keepComments.
    const std::string& GetComments() const { return comments; }

    std::string comments;
    char commentChar;
};

// Sink for keyword files: each line that begins with an ASCII letter is split
// into a keyword and its first value and handed to SetValues.
class ConfigurationParser : public AsciiParser {
public:
    bool ParseLine(const char* line, unsigned lineNo) override;
    virtual void GenerateReport(std::ostream& os) = 0;
    // Applies one keyword line; true when the keyword was handled.
    virtual bool SetValues(const char* keyword, const char* value, const char* line) = 0;
    virtual bool Validate() = 0;

    // True only for "ON", "on", "On", "YES" and "Yes".
    static bool GetBoolean(const char* text);
    // Number of white-space separated tokens of the text (the token "xvx"
    // is not counted).
    static unsigned CountColumns(const char* text);
};

} // namespace Utility

#endif
