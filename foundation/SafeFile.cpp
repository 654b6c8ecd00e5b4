#include "foundation/SafeFile.h"

#include "foundation/Exception.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace Utility {

SafeFile::SafeFile(const std::string& name, std::ios::openmode mode)
    : target(name), temporary(TemporaryName(name)), entry(temporary), buffer(1 << 20),
      committed(false) {
    // A large buffer, set before the file is opened: archives are written in
    // many small records.
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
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
