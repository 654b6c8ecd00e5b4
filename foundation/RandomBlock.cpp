// Block draws from the MT19937 generator: the state is regenerated 624 words
// at a time and tempered in runs, both on vector registers where the
// processor has them. Each output word depends only on state words, never on
// an earlier output, so lanes compute exactly what the one-at-a-time
// generator computes.
#include "foundation/Random.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const int N = CRandomMersenne::N;
const int M = CRandomMersenne::M;
const std::uint32_t kUpper = 0x80000000u;
const std::uint32_t kLower = 0x7FFFFFFFu;
const std::uint32_t kMatrix = 0x9908B0DFu;

// mt[kk] from the old mt[kk], mt[kk + 1] and the word `far` positions away.
inline std::uint32_t Twist(const std::uint32_t* mt, int kk, int far) {
    std::uint32_t y = (mt[kk] & kUpper) | (mt[kk + 1] & kLower);
    return mt[far] ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

inline std::uint32_t Temper(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// The scalar parts of a regeneration: the first loop's words from `from` on,
// and the second loop's words from `from` on with the last word.
inline void FirstLoopFrom(std::uint32_t* mt, int from) {
    for (int kk = from; kk < N - M; ++kk)
        mt[kk] = Twist(mt, kk, kk + M);
}

inline void SecondLoopFrom(std::uint32_t* mt, int from) {
    for (int kk = from; kk < N - 1; ++kk)
        mt[kk] = Twist(mt, kk, kk + (M - N));
    std::uint32_t y = (mt[N - 1] & kUpper) | (mt[0] & kLower);
    mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

void RegenerateScalar(std::uint32_t* mt) {
    FirstLoopFrom(mt, 0);
    SecondLoopFrom(mt, N - M);
}

void TemperScalar(const std::uint32_t* from, std::uint32_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        to[i] = Temper(from[i]);
}

#if defined(__x86_64__)

// A chunk of the first loop reads the old words kk .. kk + width and
// kk + M .. (all above the first loop's end); a chunk of the second loop reads
// the words kk - 227 .., all new by then (227 is more than a chunk), and the
// old words up to kk + width, which must stay below N - 1. Each loop's scalar
// rest runs before the next loop starts.
void RegenerateSse2(std::uint32_t* mt) {
    const __m128i upper = _mm_set1_epi32(static_cast<int>(kUpper));
    const __m128i lower = _mm_set1_epi32(static_cast<int>(kLower));
    const __m128i matrix = _mm_set1_epi32(static_cast<int>(kMatrix));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i zero = _mm_setzero_si128();
    auto chunk = [&](int kk, int far) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + kk));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + kk + 1));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + far));
        __m128i y = _mm_or_si128(_mm_and_si128(a, upper), _mm_and_si128(b, lower));
        __m128i mag = _mm_and_si128(_mm_sub_epi32(zero, _mm_and_si128(y, one)), matrix);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mt + kk), _mm_xor_si128(_mm_xor_si128(c, _mm_srli_epi32(y, 1)), mag));
    };
    int kk = 0;
    for (; kk + 4 <= N - M; kk += 4)
        chunk(kk, kk + M);
    FirstLoopFrom(mt, kk);
    for (kk = N - M; kk + 4 <= N - 1; kk += 4)
        chunk(kk, kk + (M - N));
    SecondLoopFrom(mt, kk);
}

void TemperSse2(const std::uint32_t* from, std::uint32_t* to, std::size_t count) {
    const __m128i b = _mm_set1_epi32(static_cast<int>(0x9D2C5680u));
    const __m128i c = _mm_set1_epi32(static_cast<int>(0xEFC60000u));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
        y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
        y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), y);
    }
    TemperScalar(from + i, to + i, count - i);
}

__attribute__((target("avx2"))) inline void TwistAvx2(std::uint32_t* mt, int kk, int far) {
    const __m256i upper = _mm256_set1_epi32(static_cast<int>(kUpper));
    const __m256i lower = _mm256_set1_epi32(static_cast<int>(kLower));
    const __m256i matrix = _mm256_set1_epi32(static_cast<int>(kMatrix));
    const __m256i one = _mm256_set1_epi32(1);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + kk));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + kk + 1));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + far));
    __m256i y = _mm256_or_si256(_mm256_and_si256(a, upper), _mm256_and_si256(b, lower));
    __m256i mag = _mm256_and_si256(_mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(y, one)), matrix);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mt + kk),
                        _mm256_xor_si256(_mm256_xor_si256(c, _mm256_srli_epi32(y, 1)), mag));
}

__attribute__((target("avx2"))) void RegenerateAvx2(std::uint32_t* mt) {
    int kk = 0;
    for (; kk + 8 <= N - M; kk += 8)
        TwistAvx2(mt, kk, kk + M);
    FirstLoopFrom(mt, kk);
    for (kk = N - M; kk + 8 <= N - 1; kk += 8)
        TwistAvx2(mt, kk, kk + (M - N));
    SecondLoopFrom(mt, kk);
}

__attribute__((target("avx2"))) void TemperAvx2(const std::uint32_t* from, std::uint32_t* to, std::size_t count) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(0x9D2C5680u));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(0xEFC60000u));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
        y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
        y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
        y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), y);
    }
    TemperScalar(from + i, to + i, count - i);
}

#endif

struct Paths {
    void (*regenerate)(std::uint32_t*);
    void (*temper)(const std::uint32_t*, std::uint32_t*, std::size_t);
};

Paths PathsOf(Utility::SimdPath path) {
    switch (path) {
#if defined(__x86_64__)
    case Utility::SimdPath::Avx2:
        return {RegenerateAvx2, TemperAvx2};
    case Utility::SimdPath::Sse2:
        return {RegenerateSse2, TemperSse2};
#endif
    default:
        return {RegenerateScalar, TemperScalar};
    }
}

} // namespace

void CRandomMersenne::Fill(std::uint32_t* out, std::size_t count) { FillWith(Utility::BestSimdPath(), out, count); }

void CRandomMersenne::FillWith(Utility::SimdPath path, std::uint32_t* out, std::size_t count) {
    const Paths paths = PathsOf(path);
    while (count > 0) {
        if (mti >= N) {
            paths.regenerate(mt);
            mti = 0;
        }
        const std::size_t take = std::min(count, static_cast<std::size_t>(N - mti));
        paths.temper(mt + mti, out, take);
        mti += static_cast<std::int32_t>(take);
        out += take;
        count -= take;
    }
}
