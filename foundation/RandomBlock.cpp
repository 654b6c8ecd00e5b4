// Block draws from the MT19937 generator: the state is regenerated 624 words
// at a time and tempered in runs, both on vector registers where the
// processor has them. Each output word depends only on state words, never on
// an earlier output, so lanes compute exactly what the one-at-a-time
// generator computes.
#include "foundation/Random.h"

#include <algorithm>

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

// W state words at a time, on vector registers of W 32-bit lanes; V holds
// them, U reads and writes them at any word address.
template <int W>
struct Lanes {
    typedef std::uint32_t V __attribute__((vector_size(4 * W)));
    typedef std::uint32_t U __attribute__((vector_size(4 * W), aligned(4), may_alias));
};

// mt[kk .. kk + W - 1] as Twist makes each of them.
template <int W>
__attribute__((always_inline)) inline void TwistRun(std::uint32_t* mt, int kk, int far) {
    typedef typename Lanes<W>::V V;
    typedef typename Lanes<W>::U U;
    const V a = *reinterpret_cast<const U*>(mt + kk);
    const V b = *reinterpret_cast<const U*>(mt + kk + 1);
    const V c = *reinterpret_cast<const U*>(mt + far);
    const V y = (a & kUpper) | (b & kLower);
    *reinterpret_cast<U*>(mt + kk) = c ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

// A run of the first loop reads the old words kk .. kk + W and kk + M ..
// (all above the first loop's end); a run of the second loop reads the words
// kk - 227 .., all new by then (227 is more than a run), and the old words up
// to kk + W, which must stay below N - 1. Each loop's scalar rest runs before
// the next loop starts.
template <int W>
__attribute__((always_inline)) inline void RegenerateRuns(std::uint32_t* mt) {
    int kk = 0;
    for (; kk + W <= N - M; kk += W)
        TwistRun<W>(mt, kk, kk + M);
    FirstLoopFrom(mt, kk);
    for (kk = N - M; kk + W <= N - 1; kk += W)
        TwistRun<W>(mt, kk, kk + (M - N));
    SecondLoopFrom(mt, kk);
}

template <int W>
__attribute__((always_inline)) inline void TemperRuns(const std::uint32_t* from, std::uint32_t* to,
                                                      std::size_t count) {
    typedef typename Lanes<W>::V V;
    typedef typename Lanes<W>::U U;
    std::size_t i = 0;
    for (; i + W <= count; i += W) {
        V y = *reinterpret_cast<const U*>(from + i);
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        *reinterpret_cast<U*>(to + i) = y;
    }
    TemperScalar(from + i, to + i, count - i);
}

void RegenerateSse2(std::uint32_t* mt) { RegenerateRuns<4>(mt); }
void TemperSse2(const std::uint32_t* from, std::uint32_t* to, std::size_t count) { TemperRuns<4>(from, to, count); }

__attribute__((target("avx2"))) void RegenerateAvx2(std::uint32_t* mt) { RegenerateRuns<8>(mt); }
__attribute__((target("avx2"))) void TemperAvx2(const std::uint32_t* from, std::uint32_t* to, std::size_t count) {
    TemperRuns<8>(from, to, count);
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
