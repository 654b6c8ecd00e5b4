#ifndef CORVANTA_LD_WORKERTHREADS_H
#define CORVANTA_LD_WORKERTHREADS_H

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace Simulation {
namespace Visualization {

// Starts a thread running work and appends it to threads; false (and no
// thread) when the system cannot create one, so the caller can do the work
// itself.
bool StartWorker(std::vector<std::thread>& threads, std::function<void()> work);

// For tests: lets only the next `starts` thread creations of StartWorker
// succeed (a negative number lifts the limit).
void LimitWorkerStarts(int starts);

// For tests: the threads StartWorker has started in this process.
unsigned long WorkersStarted();

} // namespace Visualization
} // namespace Simulation

#endif
