#include "foundation/NewFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utility {

namespace {

// Names taken by others in a row before a writer gives up: each is a file
// someone put under a name this process would use next.
constexpr int kMaxNamesTaken = 1000;

} // namespace

const char* const NewFile::kReplacedReason =
    "another user of its folder replaced the file this run wrote with one of their own while it was being "
    "put in place, so the file does not hold what this run wrote";

int RenameInPlace(const std::string& temporary, const std::string& target) {
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

int RenameAside(const std::string& from, std::string& aside) {
    for (int attempt = 0; attempt < kMaxNamesTaken; ++attempt) {
        aside = NewFile::TemporaryName(from);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot rename without replacing: the name
            // is this process's own, as unique as it can make one.
            return RenameInPlace(from, aside);
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

std::string NewFile::TemporaryName(const std::string& target) {
    // The process id keeps processes apart, the running number every write
    // of this process: no two writes ever share a temporary file.
    static std::atomic<unsigned long> writes(0);
    const unsigned long number = writes.fetch_add(1, std::memory_order_relaxed);
    return target + ".tmp" + std::to_string(static_cast<long>(getpid())) + "." + std::to_string(number);
}

NewFile::NewFile(const std::string& target, mode_t mode) {
    for (int attempt = 0; attempt < kMaxNamesTaken; ++attempt) {
        name = TemporaryName(target);
        // Registered before the file exists, so that a signal arriving
        // while it is created still removes it.
        entry.emplace(name);
        do
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            entry->Created();
            error = 0;
            return;
        }
        error = errno;
        // Not this process's file: never removed as one.
        entry.reset();
        if (error != EEXIST)
            return;
    }
}

NewFile::~NewFile() { Discard(); }

void NewFile::Discard() {
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
    if (!renamed)
        ::unlink(name.c_str());
    entry.reset();
}

int NewFile::CheckClose() const {
    if (fd < 0)
        return EBADF;
    // Closing a second descriptor of the file reports what closing the
    // first would (a network file system's delayed write error).
    const int probe = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (probe < 0)
        return errno;
    return ::close(probe) == 0 ? 0 : errno;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

NewFile::Outcome NewFile::Place(const std::string& target, const Replace& replace, int& failed) {
    failed = 0;
    struct stat ours {};
    struct stat there {};
    // The temporary name must still hold this file: a file swapped in under
    // it is not put in place of the target.
    if (::fstat(fd, &ours) != 0 || ::lstat(name.c_str(), &there) != 0 || !SameFile(ours, there))
        return ReplacedByAnother;
    failed = replace ? replace(name, target) : RenameInPlace(name, target);
    if (failed != 0)
        return NotRenamed;
    renamed = true;
    entry.reset();
    // The name holds this file, or a regular file of this user's that
    // another writer of the same name (a thread, another run) put in place
    // since: anything else (a link, another user's file) was swapped in
    // under the temporary name as it was renamed.
    if (::lstat(target.c_str(), &there) != 0)
        return ReplacedByAnother;
    if (SameFile(ours, there) || (S_ISREG(there.st_mode) && there.st_uid == ::geteuid()))
        return Placed;
    return ReplacedByAnother;
}

} // namespace Utility
