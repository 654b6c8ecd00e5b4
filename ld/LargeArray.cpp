/*
 * Allocates the large arrays of an LD pass: requests of 2 MB or more are rounded up to whole 2 MB
 * units, aligned to 2 MB and given a huge-page hint on Linux, while smaller ones come from malloc,
 * and both kinds are released by free.
 */
#include "ld/LargeArray.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Simulation {
namespace Visualization {

namespace {
const std::size_t hugePage = std::size_t(2) << 20;
}

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0)
        bytes = 1;
    void* memory = nullptr;
    if (bytes >= hugePage) {
        // aligned_alloc needs a size that is a multiple of the alignment; for example, 3 MB rounds
        // up to 4 MB.
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        memory = std::aligned_alloc(hugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (memory)
            madvise(memory, rounded, MADV_HUGEPAGE);   // a hint; refusal changes nothing
#endif
    } else {
        memory = std::malloc(bytes);
    }
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void FreeLarge(void* memory) { std::free(memory); }

} // namespace Visualization
} // namespace Simulation
