#ifndef CORVANTA_FOUNDATION_SATURATING_H
#define CORVANTA_FOUNDATION_SATURATING_H

#include <cstdint>
#include <limits>

namespace Utility {

// Sums and products of counts that stop at the largest 64-bit value instead
// of wrapping, for sizes worked out from configuration numbers before they
// are checked against a limit.
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return a > most - b ? most : a + b;
}

inline std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return a != 0 && b > most / a ? most : a * b;
}

} // namespace Utility

#endif
