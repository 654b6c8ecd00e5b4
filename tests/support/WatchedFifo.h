#ifndef CORVANTA_TESTS_SUPPORT_WATCHEDFIFO_H
#define CORVANTA_TESTS_SUPPORT_WATCHEDFIFO_H

// A FIFO given where an input file is expected, watched while a reader (a
// function or the program) is tried on it.
//
// Opening a FIFO for reading waits until something opens it for writing,
// and opening it for writing waits for a reader. A program that opened it
// would hold the test for ever; so while the watch lasts, a thread keeps
// opening the FIFO from the other side without waiting. For writing, that
// succeeds only while something has it open for reading: the thread closes
// it again at once, the reader sees an empty file and goes on. For reading,
// it always succeeds, and lets a waiting writer on; a read then finds the
// writer (no end of file), and the thread closes it again (the writer's
// next write fails). Either way OpenedMeanwhile() tells the test. A reader
// that refuses the FIFO without opening it is never seen.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

class WatchedFifo {
public:
    explicit WatchedFifo(const std::string& path) : path(path), stop(false), opened(false) {
        if (::mkfifo(path.c_str(), 0644) != 0)
            throw std::runtime_error("cannot make the FIFO " + path);
        watcher = std::thread([this] {
            while (!stop.load()) {
                const int writing = ::open(this->path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writing >= 0) {
                    opened.store(true);
                    ::close(writing);
                }
                const int reading = ::open(this->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (reading >= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    char byte;
                    if (::read(reading, &byte, 1) != 0)   // data, or a writer without data yet
                        opened.store(true);
                    ::close(reading);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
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
        return opened.load();
    }

private:
    void Stop() {
        stop.store(true);
        if (watcher.joinable())
            watcher.join();
    }

    std::string path;
    std::atomic<bool> stop;
    std::atomic<bool> opened;
    std::thread watcher;
};

} // namespace TestSupport

#endif
