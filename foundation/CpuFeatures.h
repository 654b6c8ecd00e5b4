#ifndef CORVANTA_FOUNDATION_CPUFEATURES_H
#define CORVANTA_FOUNDATION_CPUFEATURES_H

namespace Utility {

// The instruction sets that the hottest loops are built for. The program runs
// on any x86-64 processor (SSE2 is part of every one) and takes the AVX2 form
// of such a loop where the processor has AVX2; every form gives the same
// results bit for bit. Other processors run the plain C++ form.
enum class SimdPath { Scalar, Sse2, Avx2 };

bool SimdPathAvailable(SimdPath path);
// The widest path this processor has (decided once).
SimdPath BestSimdPath();

} // namespace Utility

#endif
