#ifndef CORVANTA_FOUNDATION_INPUTFILE_H
#define CORVANTA_FOUNDATION_INPUTFILE_H

#include "foundation/FileHelpers.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <streambuf>
#include <string>

namespace Utility {

// A file read as a stream that tells, once read, whether it changed while it
// was read. Another process may shorten a file or write to it meanwhile
// (copying a file over it does both: it truncates the file, then writes
// it), and what was read is then cut short or part one file, part another.
// The bytes come straight from the file's descriptor, so the file looked at
// is the one read, whatever is renamed over its name meanwhile.
class InputFile : private std::streambuf, public std::istream {
public:
    // Opens `path` for reading; a FIFO, socket or device is refused first
    // (RequireRegularFile, with `role`). IsOpen() is false when the file
    // cannot be opened or is a folder.
    InputFile(const std::string& path, const std::string& role);
    // Reads the file open on `descriptor`, which it takes over (and closes),
    // from where the descriptor stands; `path` names it. IsOpen() is false
    // for a descriptor below 0 or open on a folder.
    InputFile(int descriptor, const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    // How the file changed since it was opened (HowFileChanged); empty when
    // it did not.
    std::string Change() const;
    // Throws ChangedWhileRead for `subject` when the file changed since it
    // was opened.
    void RefuseIfChanged(const std::string& subject) const;
    // Runs `read` over the file, then RefuseIfChanged: a file that changed
    // while it was read is named for that, also before whatever `read`
    // throws about what it found in it.
    void Watch(const std::string& subject, const std::function<void()>& read) const;

private:
    std::streambuf::int_type underflow() override;

    std::string path;
    int fd;
    FileIdentity opened;
    std::uint64_t position;   // bytes taken from the file so far
    bool endedEarly;          // the file ended before the length it had when opened
    char buffer[1 << 16];
};

// How the file open on a descriptor changed since it was `opened`, in
// words: "it was 2048 bytes long when opened and is 100 bytes long now",
// "its modification time changed" (it was written to), "it ended before the
// 2048 bytes it held when opened" (`endedEarly`: a read found its end
// there). Empty when it did not change.
std::string HowFileChanged(const FileIdentity& opened, const FileIdentity& now, bool endedEarly);

// Throws Exception::BadFileVersion for `path`: "<subject> changed while it
// was read (<how>): ..." with what happened and what to do. `subject` names
// the file as its reader does ("Pool archive, p.3.c1.phased,").
[[noreturn]] void ChangedWhileRead(const std::string& subject, const std::string& path, const std::string& how);

// For tests: called with a file's path each time a reader of a saved file
// (InputFile, the pool archive readers) has read a piece of it, so that a
// test can shorten the file or write to it at an exact point of a read.
// Empty in a run.
extern std::function<void(const char* path)> afterReadPiece;

} // namespace Utility

#endif
