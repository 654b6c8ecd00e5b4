/*
 * Takes physical memory as page count times page size, saturating at the 64-bit maximum. It then
 * lowers that to any finite soft limit on address space or data size.
 */
#include "foundation/UsableMemory.h"

#include "foundation/Saturating.h"

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace Utility {

std::uint64_t UsableMemory() {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Skips the product when either sysconf value is unknown (-1) or zero, which leaves bytes at
    // the maximum.
    if (pages > 0 && pageSize > 0)
        bytes = SaturatingMultiply(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pageSize));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit;
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min<std::uint64_t>(bytes, limit.rlim_cur);
    }
    return bytes;
}

} // namespace Utility
