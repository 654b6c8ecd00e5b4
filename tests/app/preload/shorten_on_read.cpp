// Preloaded into the program by a test (LD_PRELOAD): right before the
// program's first pread of the file that CORVANTA_SHORTEN_ON_READ names (by
// its absolute path, links resolved), the file is truncated to half its
// length, as another process copying a file over it would. The file thus
// changes at an exact point of the program's read, without any timing.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> shortened(false);

void ShortenIfNamed(int fd) {
    const char* target = std::getenv("CORVANTA_SHORTEN_ON_READ");
    if (!target || shortened.load())
        return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    struct stat info;
    if (std::strcmp(path, target) != 0 || ::stat(target, &info) != 0)
        return;
    if (!shortened.exchange(true) && ::truncate(target, info.st_size / 2) != 0)
        std::perror("shorten_on_read");
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    ShortenIfNamed(fd);
    return next(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    ShortenIfNamed(fd);
    return next(fd, buffer, count, offset);
}
