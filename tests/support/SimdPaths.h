#ifndef CORVANTA_TESTS_SUPPORT_SIMDPATHS_H
#define CORVANTA_TESTS_SUPPORT_SIMDPATHS_H

#include "foundation/CpuFeatures.h"

#include <vector>

namespace TestSupport {

// Every machine-code path this processor can run, the plain one first.
inline std::vector<Utility::SimdPath> AvailableSimdPaths() {
    std::vector<Utility::SimdPath> paths;
    for (Utility::SimdPath p : {Utility::SimdPath::Scalar, Utility::SimdPath::Sse2, Utility::SimdPath::Avx2})
        if (Utility::SimdPathAvailable(p))
            paths.push_back(p);
    return paths;
}

} // namespace TestSupport

#endif
