#ifndef CORVANTA_FOUNDATION_BASICLOG_H
#define CORVANTA_FOUNDATION_BASICLOG_H

#include "foundation/SafeFile.h"

#include <memory>
#include <ostream>
#include <string>

namespace Utility {

// Abstract message log.
class BasicLog {
public:
    virtual ~BasicLog() {}
    // Writes the text as it stands.
    virtual void Write(const char* text) = 0;
    // Writes the format when level is not above the log's level; "%i" takes
    // the next argument as an int, "%d" the next as a double.
    virtual void Write(unsigned level, const char* format, ...) = 0;
    virtual std::ostream* GetStream() = 0;
    virtual std::string GetFilename() = 0;
};

// Log written to a text file, or to standard output when no file is named.
class AsciiLog : public BasicLog {
public:
    // Writes to standard output.
    explicit AsciiLog(unsigned level = 0);
    // Writes to the named file, made anew under a temporary name and put in
    // place when the log is closed. Throws Exception::FileNotWritable when
    // the file cannot be made.
    explicit AsciiLog(const char* filename, unsigned level = 0);
    ~AsciiLog() override;

    AsciiLog(const AsciiLog&) = delete;
    AsciiLog& operator=(const AsciiLog&) = delete;

    void Write(const char* text) override;
    // Any '%' not followed by 'i' or 'd' is written literally together with
    // the character after it, and consumes no argument.
    void Write(unsigned level, const char* format, ...) override;
    std::ostream* GetStream() override;
    // The file name, or "Standard Out\n" for a log on standard output.
    std::string GetFilename() override;
    // Closes the file and puts it in place (a failure is reported on
    // standard output); later writes are dropped.
    virtual void CloseFile();

    unsigned GetLevel() const { return level; }
    void SetLevel(unsigned newLevel) { level = newLevel; }

private:
    unsigned level;
    std::string filename;
    std::unique_ptr<SafeFile> file;
    std::ostream* stream;
};

} // namespace Utility

#endif
