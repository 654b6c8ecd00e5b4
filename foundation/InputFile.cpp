/*
 * Reads a file through its own descriptor as an istream, refilling a 64 KiB buffer in underflow,
 * and tells afterwards whether the file changed during the read. The constructor records the
 * file's identity once, at opening. Underflow counts the bytes taken and notes an end met before
 * the opened size. Change compares the recorded identity with a fresh one through HowFileChanged.
 * RefuseIfChanged and Watch turn a change into the exception ChangedWhileRead throws, so the check
 * covers only reads done before it runs.
 */
#include "foundation/InputFile.h"

#include "foundation/Exception.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utility {

namespace {
typedef std::char_traits<char> Traits;

// Opens an input file for reading, once RequireRegularFile has let it pass.
int OpenRegularFile(const std::string& path, const std::string& role) {
    // A failed open gives -1, which the delegated constructor turns into a bad stream with
    // IsOpen() false.
    RequireRegularFile(path, role);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
} // namespace

std::function<void(const char* path)> afterReadPiece;

InputFile::InputFile(const std::string& name, const std::string& role)
    : InputFile(OpenRegularFile(name, role), name) {}

InputFile::InputFile(int descriptor, const std::string& name)
    : std::istream(nullptr), path(name), fd(descriptor), position(0), endedEarly(false) {
    // The object is its own stream buffer. The private streambuf base is built before the istream
    // base, so it can be handed to init here. The empty get area set next makes the first read
    // call underflow.
    init(static_cast<std::streambuf*>(this));
    setg(buffer, buffer, buffer);
    struct stat info;
    // A folder can be opened read-only but not read as a file, so it is closed and treated like a
    // failed open.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        setstate(std::ios::badbit);
        return;
    }
    // This is the baseline that every later change check compares with.
    opened = FileIdentity::Of(fd);
}

InputFile::~InputFile() {
    if (fd >= 0)
        ::close(fd);
}

std::streambuf::int_type InputFile::underflow() {
    // This serves a call made while bytes are still waiting in the buffer.
    if (gptr() < egptr())
        return Traits::to_int_type(*gptr());
    if (fd < 0)
        return Traits::eof();
    ssize_t got;
    do
        got = ::read(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Traits::eof();   // as a file stream: the read ends there
    if (got == 0) {
        // A clean end counts as early when fewer bytes came than the file held when opened, for
        // example 100 of 2048. Once set, the flag stays set.
        endedEarly = endedEarly || position < opened.size;
        return Traits::eof();
    }
    position += static_cast<std::uint64_t>(got);
    setg(buffer, buffer, buffer + got);
    // The hook runs after each filled buffer, so a test can change the file between pieces.
    if (afterReadPiece)
        afterReadPiece(path.c_str());
    return Traits::to_int_type(*gptr());
}

std::string InputFile::Change() const {
    if (fd < 0)
        return std::string();
    return HowFileChanged(opened, FileIdentity::Of(fd), endedEarly);
}

void InputFile::RefuseIfChanged(const std::string& subject) const {
    const std::string how = Change();
    if (!how.empty())
        ChangedWhileRead(subject, path, how);
}

void InputFile::Watch(const std::string& subject, const std::function<void()>& read) const {
    // If read throws, RefuseIfChanged runs first, so a changed file is reported in place of that
    // exception. Only an unchanged file lets the original exception through.
    try {
        read();
    } catch (...) {
        RefuseIfChanged(subject);
        throw;
    }
    RefuseIfChanged(subject);
}

// The checks run in order. A file with a new size reports its two sizes even when the read also
// ended early. An early end is named only when the size still matches, and the modification time
// is checked last.
std::string HowFileChanged(const FileIdentity& opened, const FileIdentity& now, bool endedEarly) {
    if (!opened.Known())
        return std::string();   // nothing to compare with
    if (!now.Known())
        return "it can no longer be examined";
    if (now.size != opened.size)
        return "it was " + std::to_string(opened.size) + " bytes long when opened and is " +
               std::to_string(now.size) + " bytes long now";
    if (endedEarly)
        return "it ended before the " + std::to_string(opened.size) + " bytes it held when opened";
    if (!now.Same(opened))
        return "its modification time changed";
    return std::string();
}

void ChangedWhileRead(const std::string& subject, const std::string& path, const std::string& how) {
    throw Exception::BadFileVersion(path, subject + " changed while it was read (" + how +
                                              "): another process shortened it or wrote to it meanwhile, as "
                                              "copying a file over it does. What was read of it is not used. Run "
                                              "again once no other process writes to it.");
}

} // namespace Utility
