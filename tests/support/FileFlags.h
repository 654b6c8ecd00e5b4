#ifndef CORVANTA_TESTS_SUPPORT_FILEFLAGS_H
#define CORVANTA_TESTS_SUPPORT_FILEFLAGS_H

// The append-only flag of a file (chattr +a), for tests of files a run may
// append to but not replace. Setting it takes root and a file system that
// keeps the flag: where either is missing, SetAppendOnly says so and the test
// skips.

#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace TestSupport {

// Sets or clears the flag; false when it cannot.
inline bool SetAppendOnly(const std::string& path, bool on) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
#else
    (void)path;
    (void)on;
    return false;
#endif
}

// Clears the flag when it goes out of scope, so the scratch folder can be
// removed.
class AppendOnlyFile {
public:
    explicit AppendOnlyFile(const std::string& path) : path(path), set(SetAppendOnly(path, true)) {}
    ~AppendOnlyFile() {
        if (set)
            SetAppendOnly(path, false);
    }
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;
    bool Set() const { return set; }

private:
    std::string path;
    bool set;
};

} // namespace TestSupport

#endif
