#ifndef CORVANTA_TESTS_SUPPORT_TAKENNAMES_H
#define CORVANTA_TESTS_SUPPORT_TAKENNAMES_H

// The temporary names this process will give the next writes of a file, as
// another user of a shared folder can foresee them (the process id and a
// running number), to put something under them first.

#include "foundation/NewFile.h"

#include <string>
#include <vector>

namespace TestSupport {

// The temporary names of `target` that the next `count` writes of this
// process will try first (the running number is shared by every file, so
// nothing else may be written in between).
inline std::vector<std::string> NextTemporaryNames(const std::string& target, unsigned long count) {
    const std::string seen = Utility::NewFile::TemporaryName(target);
    const std::string::size_type dot = seen.rfind('.');
    const unsigned long next = std::stoul(seen.substr(dot + 1)) + 1;
    std::vector<std::string> names;
    for (unsigned long k = next; k < next + count; ++k)
        names.push_back(seen.substr(0, dot + 1) + std::to_string(k));
    return names;
}

} // namespace TestSupport

#endif
