#ifndef CORVANTA_TESTS_SUPPORT_FILESIZELIMIT_H
#define CORVANTA_TESTS_SUPPORT_FILESIZELIMIT_H

// A full disk, as far as this process can tell.

#include <csignal>
#include <sys/resource.h>

namespace TestSupport {

// While alive, no file this process writes grows past `bytes`: a write that
// would stops short and then fails (EFBIG), which is what a full disk does.
// The signal that such a write raises is ignored meanwhile. Keep what the
// test itself writes (captured output) below the limit.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test should then skip).
    bool Active() const { return active; }

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
    bool active = false;
};

} // namespace TestSupport

#endif
