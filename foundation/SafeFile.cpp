#include "foundation/SafeFile.h"

#include "foundation/Exception.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace Utility {

namespace {

// Creates `name` readable and writable by its owner alone; false with errno
// set when it cannot. A file already under the name (left by a killed
// process that had this one's id) is removed first: whoever made it may
// have opened it.
bool CreateOwnerOnly(const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd;
        do
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST || attempt > 0 || ::unlink(name.c_str()) != 0)
            return false;
    }
    return false;
}

} // namespace

SafeFile::SafeFile(const std::string& name, std::ios::openmode mode, Access access)
    : target(name), temporary(TemporaryName(name)), entry(temporary), buffer(1 << 20),
      committed(false) {
    // A large buffer, set before the file is opened: archives are written in
    // many small records.
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
    // A file created owner-only keeps its mode when the stream opens it.
    if (access == Access::Default || CreateOwnerOnly(temporary))
        out.open(temporary.c_str(), mode | std::ios::out | std::ios::trunc);
    openError = out.is_open() ? 0 : errno;
    entry.Created();
    // Cleared once the file is open: a failed write of the stream sets it.
    errno = 0;
}

SafeFile::~SafeFile() {
    if (!committed) {
        if (out.is_open())
            out.close();
        std::remove(temporary.c_str());
    }
}

std::string SafeFile::TemporaryName(const std::string& target) {
    // The process id keeps processes apart, the running number every write
    // of this process: no two writes ever share a temporary file.
    static std::atomic<unsigned long> writes(0);
    const unsigned long number = writes.fetch_add(1, std::memory_order_relaxed);
    return target + ".tmp" + std::to_string(static_cast<long>(getpid())) + "." + std::to_string(number);
}

long SafeFile::TemporaryNameProcess(const std::string& target, const std::string& name) {
    const std::string head = target + ".tmp";
    if (name.compare(0, head.size(), head) != 0)
        return 0;
    const std::string rest = name.substr(head.size());
    const std::string::size_type dot = rest.find('.');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dot == std::string::npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)))
        return 0;
    return std::stol(rest.substr(0, dot));
}

void SafeFile::ReportUnwritable(const std::string& target, int error) {
    std::cout << "FileIOError: " << target << "\n" << std::flush;
    throw Exception::FileNotWritable(target, error);
}

void SafeFile::Fail(int error) {
    if (out.is_open())
        out.close();
    std::remove(temporary.c_str());
    entry.Drop();
    committed = true;   // nothing left to clean up
    ReportUnwritable(target, error);
}

int RenameInPlace(const std::string& temporary, const std::string& target) {
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void SafeFile::Commit(const Replace& replace) {
    if (!out.is_open())
        Fail(openError);
    // The reason of a write that failed on the way (errno was cleared when
    // the file was opened).
    const int writeError = errno;
    if (!out.good())
        Fail(writeError);
    errno = 0;
    out.flush();
    if (!out.good())
        Fail(errno);
    out.close();
    if (out.fail())
        Fail(errno);
    // A rename keeps the file's inode and modification time: the temporary
    // file, which no one else writes, is the file that will be in place.
    placed = FileIdentity::OfPath(temporary);
    // The destructor removes the temporary file if `replace` throws.
    const int failed = replace ? replace(temporary, target) : RenameInPlace(temporary, target);
    if (failed != 0)
        Fail(failed);
    entry.Drop();
    committed = true;
}

} // namespace Utility
