#ifndef CORVANTA_FOUNDATION_THREADCOUNT_H
#define CORVANTA_FOUNDATION_THREADCOUNT_H

#include <cstddef>

namespace Utility {

// The threads worth sharing `pieces` pieces of work among when `asked` were
// asked for, the caller's own included: no more than there are pieces (a
// thread without a piece would only start and end) nor than the machine runs
// at once (`machine`; 0 when it is not known), and at least the caller.
unsigned WorkThreads(unsigned asked, std::size_t pieces, unsigned machine);

// WorkThreads with the machine's own count of hardware threads.
unsigned WorkThreads(unsigned asked, std::size_t pieces);

} // namespace Utility

#endif
