#ifndef CORVANTA_TESTS_SUPPORT_FILEFLAGS_H
#define CORVANTA_TESTS_SUPPORT_FILEFLAGS_H

// The append-only and immutable flags of a file (chattr +a, chattr +i), for
// tests of files a run may append to but not replace, or neither. Setting
// them takes root and a file system that keeps the flags: where either is
// missing, Set() says so and the test skips.

#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace TestSupport {

// Sets or clears the attribute flag `flag` (FS_APPEND_FL, FS_IMMUTABLE_FL);
// false when it cannot.
inline bool SetAttributeFlag(const std::string& path, int flag, bool on) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | flag) : (flags & ~flag);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
#else
    (void)path;
    (void)flag;
    (void)on;
    return false;
#endif
}

#if defined(FS_APPEND_FL) && defined(FS_IMMUTABLE_FL)
inline bool SetAppendOnly(const std::string& path, bool on) { return SetAttributeFlag(path, FS_APPEND_FL, on); }
inline bool SetImmutable(const std::string& path, bool on) { return SetAttributeFlag(path, FS_IMMUTABLE_FL, on); }
#else
inline bool SetAppendOnly(const std::string&, bool) { return false; }
inline bool SetImmutable(const std::string&, bool) { return false; }
#endif

// Sets a flag for its lifetime and clears it when it goes out of scope, so
// the scratch folder can be removed.
class FlaggedFile {
public:
    FlaggedFile(const std::string& path, bool (*setter)(const std::string&, bool))
        : path(path), setter(setter), set(setter(path, true)) {}
    ~FlaggedFile() {
        if (set)
            setter(path, false);
    }
    FlaggedFile(const FlaggedFile&) = delete;
    FlaggedFile& operator=(const FlaggedFile&) = delete;
    bool Set() const { return set; }

private:
    std::string path;
    bool (*setter)(const std::string&, bool);
    bool set;
};

class AppendOnlyFile : public FlaggedFile {
public:
    explicit AppendOnlyFile(const std::string& path) : FlaggedFile(path, &SetAppendOnly) {}
};

class ImmutableFile : public FlaggedFile {
public:
    explicit ImmutableFile(const std::string& path) : FlaggedFile(path, &SetImmutable) {}
};

} // namespace TestSupport

#endif
