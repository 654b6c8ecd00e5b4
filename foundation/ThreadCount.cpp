/*
 * Clamps the requested thread count to the number of pieces and the hardware thread count, never
 * below one.
 */
#include "foundation/ThreadCount.h"

#include <thread>

namespace Utility {

unsigned WorkThreads(unsigned asked, std::size_t pieces, unsigned machine) {
    std::size_t threads = asked;
    if (threads > pieces)
        threads = pieces;
    if (machine != 0 && threads > machine)
        threads = machine;
    // For example, asked 8 with 0 pieces gives 1.
    return threads == 0 ? 1u : static_cast<unsigned>(threads);
}

unsigned WorkThreads(unsigned asked, std::size_t pieces) {
    return WorkThreads(asked, pieces, std::thread::hardware_concurrency());
}

} // namespace Utility
