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

// The threads worth counting `pieces` pieces of work on when `asked` were
// asked for, the caller's own included: no more than there are pieces (a
// thread without a piece would only start and end) nor than the machine runs
// at once (`machine`; 0 when it is not known), and at least the caller.
unsigned CountingThreads(unsigned asked, std::size_t pieces, unsigned machine);

// CountingThreads with the machine's own count of hardware threads.
unsigned CountingThreads(unsigned asked, std::size_t pieces);

// For tests: lets only the next `starts` thread creations of StartWorker
// succeed (a negative number lifts the limit).
void LimitWorkerStarts(int starts);

// For tests: the threads StartWorker has started in this process.
unsigned long WorkersStarted();

} // namespace Visualization
} // namespace Simulation

#endif
