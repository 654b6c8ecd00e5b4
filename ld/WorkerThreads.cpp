/*
 * Starts worker threads and counts each one started, under an optional limit for tests held in one
 * shared atomic. A negative limit means no limit, and each start claims one from it before its
 * thread is made.
 */
#include "ld/WorkerThreads.h"

#include <atomic>
#include <system_error>

namespace Simulation {
namespace Visualization {

namespace {
std::atomic<int> startsLeft(-1);
std::atomic<unsigned long> started(0);
} // namespace

void LimitWorkerStarts(int starts) { startsLeft.store(starts); }

unsigned long WorkersStarted() { return started.load(); }

bool StartWorker(std::vector<std::thread>& threads, std::function<void()> work) {
    int left = startsLeft.load();
    // A failed weak exchange reloads left, so starts made concurrently are seen and the claim is
    // retried.
    while (left >= 0) {
        if (left == 0)
            return false;
        if (startsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    try {
        threads.emplace_back(std::move(work));
    } catch (const std::system_error&) {
        return false;
    }
    started.fetch_add(1);
    return true;
}

} // namespace Visualization
} // namespace Simulation
