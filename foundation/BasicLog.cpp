/*
 * Writes log text either to standard output or to a named file kept by a SafeFile, through one
 * stream pointer that every write goes through, flushing after each write. Closing the file
 * commits it and clears the stream pointer when it pointed into the file, so later writes are
 * dropped instead of reaching a released stream.
 */
#include "foundation/BasicLog.h"

#include "foundation/Exception.h"

#include <cstdarg>
#include <iostream>

namespace Utility {

AsciiLog::AsciiLog(unsigned level) : level(level), filename(), file(), stream(&std::cout) {}

AsciiLog::AsciiLog(const char* name, unsigned level)
    : level(level), filename(name ? name : ""), file(), stream(nullptr) {
    file.reset(new SafeFile(filename));
    if (!file->IsOpen()) {
        file.reset();
        throw Exception::FileNotWritable(filename);
    }
    stream = &file->Stream();
}

AsciiLog::~AsciiLog() { CloseFile(); }

void AsciiLog::Write(const char* text) {
    if (stream && text) {
        *stream << text;
        stream->flush();
    }
}

void AsciiLog::Write(unsigned msgLevel, const char* format, ...) {
    if (msgLevel > level || !stream || !format)
        return;
    std::ostream& os = *stream;
    // Only the basefield bits matter: when the stream is set to octal or hex, an int is written as
    // unsigned, so -1 in hex shows as ffffffff for a 32-bit unsigned instead of carrying a minus
    // sign.
    const std::ios_base::fmtflags base = os.flags() & std::ios_base::basefield;
    const bool asUnsigned = base == std::ios_base::oct || base == std::ios_base::hex;

    va_list args;
    va_start(args, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            os << *p;
            continue;
        }
        const char next = p[1];
        if (next == 'i') {
            const int value = va_arg(args, int);
            if (asUnsigned)
                os << static_cast<unsigned>(value);
            else
                os << value;
            ++p;
        } else if (next == 'd') {
            os << va_arg(args, double);
            ++p;
        } else if (next == '\0') {
            os << '%';
        } else {
            os << '%' << next;
            ++p;
        }
    }
    va_end(args);
    os.flush();
}

std::ostream* AsciiLog::GetStream() { return stream; }

std::string AsciiLog::GetFilename() {
    if (filename.empty())
        return "Standard Out\n";
    return filename;
}

void AsciiLog::CloseFile() {
    if (!file)
        return;
    // Standard output is left as it is; only a stream that belongs to the file is dropped.
    if (stream == &file->Stream())
        stream = nullptr;
    try {
        file->Commit();
    } catch (const Exception::FileNotWritable&) {
        // Commit has named the file on standard output.
    }
    file.reset();
}

} // namespace Utility
