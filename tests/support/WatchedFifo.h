#ifndef CORVANTA_TESTS_SUPPORT_WATCHEDFIFO_H
#define CORVANTA_TESTS_SUPPORT_WATCHEDFIFO_H

// A FIFO given where an input file is expected, watched while a reader (a
// function or the program) is tried on it.
//
// Opening a FIFO for reading waits until something opens it for writing,
// and opening it for writing waits for a reader. A program that opened it
// would hold the test for ever; so while the watch lasts, a watcher keeps
// opening the FIFO from the other side without waiting. For writing, that
// succeeds only while something has it open for reading: the watcher closes
// it again at once, the reader sees an empty file and goes on. For reading,
// it always succeeds, and lets a waiting writer on; a read then finds the
// writer (no end of file), and the watcher closes it again (the writer's
// next write fails). Either way OpenedMeanwhile() tells the test. A reader
// that refuses the FIFO without opening it is never seen.
//
// The watcher is a process of its own, not a thread of the test: a thread's
// descriptors of the FIFO would be copied into every process the test
// starts (the program under test), which holds them from its fork to its
// exec; the watcher would then find its own copies open and take them for
// the program's. The test process never holds the FIFO open, so whatever
// the watcher finds open was opened by the reader under test.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

class WatchedFifo {
public:
    explicit WatchedFifo(const std::string& path) : path(path) {
        if (::mkfifo(path.c_str(), 0644) != 0)
            throw std::runtime_error("cannot make the FIFO " + path);
        int stopPipe[2];
        if (::pipe2(stopPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe to stop the watch of " + path);
        watcher = ::fork();
        if (watcher < 0)
            throw std::runtime_error("cannot start the watch of " + path);
        if (watcher == 0) {
            // Only async-signal-safe calls from here: the test may have threads.
            ::close(stopPipe[1]);
            Watch(this->path.c_str(), stopPipe[0]);
        }
        ::close(stopPipe[0]);
        stop = stopPipe[1];
    }
    ~WatchedFifo() {
        Stop();
        ::unlink(path.c_str());
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    const std::string& Path() const { return path; }
    // Ends the watch; true when something had the FIFO open meanwhile.
    bool OpenedMeanwhile() {
        Stop();
        return opened;
    }

private:
    // The watcher's loop; ends the process with status 1 when it found the
    // FIFO open, 0 otherwise, once a byte (or the end) comes on `stop`.
    [[noreturn]] static void Watch(const char* fifo, int stop) {
        bool seen = false;
        for (;;) {
            const int writing = ::open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writing >= 0) {   // a reader has it open
                seen = true;
                ::close(writing);
            }
            const int reading = ::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reading >= 0) {
                // Lets a writer waiting in its opening on, for a moment.
                struct pollfd wait = {stop, POLLIN, 0};
                const int stopped = ::poll(&wait, 1, 5);
                char byte;
                // Data, or a writer without data yet (EAGAIN): a writer has it
                // open. With no writer the read finds the end of file.
                const ssize_t got = ::read(reading, &byte, 1);
                if (got > 0 || (got < 0 && errno == EAGAIN))
                    seen = true;
                ::close(reading);
                if (stopped != 0)
                    break;
            }
            struct pollfd wait = {stop, POLLIN, 0};
            if (::poll(&wait, 1, 5) != 0)
                break;
        }
        ::_exit(seen ? 1 : 0);
    }

    void Stop() {
        if (watcher <= 0)
            return;
        const char byte = 's';
        while (::write(stop, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(stop);
        int status = 0;
        while (::waitpid(watcher, &status, 0) < 0 && errno == EINTR) {
        }
        opened = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        watcher = -1;
    }

    std::string path;
    pid_t watcher = -1;
    int stop = -1;
    bool opened = false;
};

} // namespace TestSupport

#endif
