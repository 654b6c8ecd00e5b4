#ifndef CORVANTA_LD_LARGEARRAY_H
#define CORVANTA_LD_LARGEARRAY_H

#include <cstddef>
#include <memory>

namespace Simulation {
namespace Visualization {

// Memory for the large arrays of an LD pass (records, haplotype rows,
// counts). Blocks of 2 MB or more are aligned to 2 MB and, where the system
// offers them, backed by huge pages, so that first touching them costs a
// few page faults instead of one per 4 KB. Throws std::bad_alloc.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* memory);

template <class T>
struct LargeArrayDeleter {
    std::size_t count = 0;
    void operator()(T* items) const {
        std::destroy_n(items, count);
        FreeLarge(items);
    }
};

template <class T>
using LargeArray = std::unique_ptr<T[], LargeArrayDeleter<T> >;

// n value-initialised items.
template <class T>
LargeArray<T> MakeLargeArray(std::size_t n) {
    T* items = static_cast<T*>(AllocateLarge(n * sizeof(T)));
    try {
        std::uninitialized_value_construct_n(items, n);
    } catch (...) {
        FreeLarge(items);
        throw;
    }
    return LargeArray<T>(items, LargeArrayDeleter<T>{n});
}

} // namespace Visualization
} // namespace Simulation

#endif
