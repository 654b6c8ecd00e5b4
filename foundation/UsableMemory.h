#ifndef CORVANTA_FOUNDATION_USABLEMEMORY_H
#define CORVANTA_FOUNDATION_USABLEMEMORY_H

#include <cstdint>

namespace Utility {

// The bytes of memory the process can use: the machine's memory, or less
// when a limit of the process (its address space or data size) says so. The
// largest 64-bit value when nothing is known.
std::uint64_t UsableMemory();

} // namespace Utility

#endif
