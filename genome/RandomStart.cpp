/*
 * Turns each locus's first-allele frequency into a 32-bit cut-off once, then maps a run of raw
 * 32-bit draws to allele-2 bits packed in 32-bit blocks. The constructor keeps each cut-off with
 * its sign bit flipped, plus a mask of loci that are allele 2 whatever the draw. Apply runs whole
 * groups of 64 loci through the scalar, SSE2 or AVX2 routine the caller picks, then merges the
 * last partial group. Every routine ORs in the always mask and writes each 64-bit result as two
 * blocks, low half first.
 */
#include "genome/RandomStart.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Simulation {

StartCutoffs::StartCutoffs(const std::vector<Locus>& loci) : biased(loci.size()), always((loci.size() + 63) / 64, 0) {
    for (std::size_t i = 0; i < loci.size(); ++i) {
        // For freq1 = 0.25 the cut-off is 0x40000000, so a draw of 0x50000000 (u = 0.3125) lies
        // above it and gives allele 2.
        const double scaled = static_cast<double>(loci[i].Freq1()) * 4294967296.0;   // exact
        std::uint32_t cutoff;
        // The negated test also catches NaN, which fails every comparison.
        if (!(scaled >= 0.0)) {
            // No draw is at or below a negative frequency (or NaN).
            always[i / 64] |= std::uint64_t(1) << (i % 64);
            cutoff = 0xFFFFFFFFu;
        } else if (scaled >= 4294967295.0) {
            cutoff = 0xFFFFFFFFu;   // every draw is at or below it
        } else {
            cutoff = static_cast<std::uint32_t>(scaled);   // floor
        }
        biased[i] = cutoff ^ 0x80000000u;
    }
}

namespace {

// Bits of 64 loci: bit j set when draw j is above its cut-off.
inline std::uint64_t AboveScalar(const std::uint32_t* draws, const std::uint32_t* biased, std::size_t count) {
    std::uint64_t w = 0;
    for (std::size_t j = 0; j < count; ++j)
        w |= static_cast<std::uint64_t>(draws[j] > (biased[j] ^ 0x80000000u)) << j;
    return w;
}

#if defined(__x86_64__)
inline std::uint64_t AboveSse2(const std::uint32_t* draws, const std::uint32_t* biased) {
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    std::uint64_t w = 0;
    // Four lanes per step; cmpgt sets a lane to all ones where the flipped draw is greater, and
    // movemask collects the four sign bits into bits j .. j + 3.
    for (int j = 0; j < 64; j += 4) {
        // Flipping the draw's sign bit matches the stored flip, so signed order equals unsigned
        // order: draw 0xFFFFFFFF becomes 0x7FFFFFFF, the largest signed value.
        __m128i k = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + j)), sign);
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(biased + j));
        w |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(k, t)))) << j;
    }
    return w;
}

__attribute__((target("avx2"))) inline std::uint64_t AboveAvx2(const std::uint32_t* draws,
                                                                const std::uint32_t* biased) {
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    std::uint64_t w = 0;
    for (int j = 0; j < 64; j += 8) {
        __m256i k = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + j)), sign);
        __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(biased + j));
        w |= static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(k, t)))) << j;
    }
    return w;
}

__attribute__((target("avx2"))) void WholeWordsAvx2(const std::uint32_t* draws, const std::uint32_t* biased,
                                                    const std::uint64_t* always, std::size_t groups,
                                                    std::uint32_t* blocks) {
    for (std::size_t q = 0; q < groups; ++q) {
        // Negative or NaN frequencies force their bits on whatever the comparison says.
        const std::uint64_t w = AboveAvx2(draws + 64 * q, biased + 64 * q) | always[q];
        blocks[2 * q] = static_cast<std::uint32_t>(w);
        blocks[2 * q + 1] = static_cast<std::uint32_t>(w >> 32);
    }
}

void WholeWordsSse2(const std::uint32_t* draws, const std::uint32_t* biased, const std::uint64_t* always,
                    std::size_t groups, std::uint32_t* blocks) {
    for (std::size_t q = 0; q < groups; ++q) {
        const std::uint64_t w = AboveSse2(draws + 64 * q, biased + 64 * q) | always[q];
        blocks[2 * q] = static_cast<std::uint32_t>(w);
        blocks[2 * q + 1] = static_cast<std::uint32_t>(w >> 32);
    }
}
#endif

void WholeWordsScalar(const std::uint32_t* draws, const std::uint32_t* biased, const std::uint64_t* always,
                      std::size_t groups, std::uint32_t* blocks) {
    for (std::size_t q = 0; q < groups; ++q) {
        const std::uint64_t w = AboveScalar(draws + 64 * q, biased + 64 * q, 64) | always[q];
        blocks[2 * q] = static_cast<std::uint32_t>(w);
        blocks[2 * q + 1] = static_cast<std::uint32_t>(w >> 32);
    }
}

} // namespace

void StartCutoffs::Apply(Utility::SimdPath path, const std::uint32_t* draws, std::size_t n,
                         std::uint32_t* blocks) const {
    const std::size_t groups = n / 64;
    switch (path) {
#if defined(__x86_64__)
    case Utility::SimdPath::Avx2:
        WholeWordsAvx2(draws, biased.data(), always.data(), groups, blocks);
        break;
    case Utility::SimdPath::Sse2:
        WholeWordsSse2(draws, biased.data(), always.data(), groups, blocks);
        break;
#endif
    // Every other path value, and Avx2 or Sse2 outside x86-64 builds, uses the scalar loop.
    default:
        WholeWordsScalar(draws, biased.data(), always.data(), groups, blocks);
        break;
    }
    // The last loci, fewer than 64: only their bits change.
    const std::size_t rest = n % 64;
    if (rest == 0)
        return;
    const std::size_t q = groups;
    // rest is 1 .. 63 here, so the shift stays below 64.
    const std::uint64_t mask = (std::uint64_t(1) << rest) - 1;
    const std::uint64_t w = (AboveScalar(draws + 64 * q, biased.data() + 64 * q, rest) | always[q]) & mask;
    const std::uint32_t low = static_cast<std::uint32_t>(mask);
    // Example: rest 40 gives low 0xFFFFFFFF and high 0xFF, so block 2q is replaced whole and only
    // the low 8 bits of block 2q + 1 change; for rest up to 32, block 2q + 1 is never touched.
    blocks[2 * q] = (blocks[2 * q] & ~low) | static_cast<std::uint32_t>(w);
    const std::uint32_t high = static_cast<std::uint32_t>(mask >> 32);
    if (high)
        blocks[2 * q + 1] = (blocks[2 * q + 1] & ~high) | static_cast<std::uint32_t>(w >> 32);
}

} // namespace Simulation
