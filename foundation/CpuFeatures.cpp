/*
 * Reports which vector paths the processor can run, checking AVX2 once at first use and caching
 * both that answer and the best path in function-local statics. On builds that are not x86-64,
 * only Scalar is reported as available.
 */
#include "foundation/CpuFeatures.h"

namespace Utility {

bool SimdPathAvailable(SimdPath path) {
    switch (path) {
    case SimdPath::Scalar:
        return true;
#if defined(__x86_64__)
    case SimdPath::Sse2:
        return true;
    case SimdPath::Avx2: {
        // The check includes the operating system's support for the wide
        // registers.
        static const bool has = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return has;
    }
#endif
    default:
        return false;
    }
}

SimdPath BestSimdPath() {
    static const SimdPath best = SimdPathAvailable(SimdPath::Avx2)   ? SimdPath::Avx2
                                 : SimdPathAvailable(SimdPath::Sse2) ? SimdPath::Sse2
                                                                     : SimdPath::Scalar;
    return best;
}

} // namespace Utility
