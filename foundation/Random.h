#ifndef CORVANTA_FOUNDATION_RANDOM_H
#define CORVANTA_FOUNDATION_RANDOM_H

#include "foundation/CpuFeatures.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

// MT19937 generator. Seeding discards the first 37 outputs, so the first
// number a caller sees is the 38th output of the standard generator.
class CRandomMersenne {
public:
    enum : int { N = 624, M = 397 };

    constexpr explicit CRandomMersenne(std::uint32_t seed) { RandomInit(seed); lastInterval = 0; }

    constexpr void RandomInit(std::uint32_t seed) {
        Init0(seed);
        for (int i = 0; i < 37; ++i)
            BRandom();
    }

    void RandomInitByArray(const std::uint32_t* seeds, int count);

    constexpr void Init0(std::uint32_t seed) {
        architecture = 0;
        mt[0] = seed;
        for (int i = 1; i < N; ++i)
            mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
        mti = N;
    }

    constexpr std::uint32_t BRandom() {
        if (mti >= N)
            Regenerate();
        std::uint32_t y = mt[mti++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

    // k / 2^32 for the next output k: exactly what the IEEE bit construction
    // (k placed in the mantissa of a number in [1, 2), minus 1) yields.
    double Random() {
        architecture = 0;
        return static_cast<double>(BRandom()) * (1.0 / 4294967296.0);
    }

    int IRandom(int min, int max);
    int IRandomX(int min, int max);

    // Writes the next `count` outputs to `out`: the same numbers in the same
    // order as `count` calls of BRandom, leaving the generator where those
    // calls would. Regeneration and tempering run on the widest vector unit
    // the processor has (chosen once, at the first call).
    void Fill(std::uint32_t* out, std::size_t count);

    // Fill through a given machine-code path, which must be available on
    // this processor (Utility::SimdPathAvailable); every path gives the same
    // numbers.
    void FillWith(Utility::SimdPath path, std::uint32_t* out, std::size_t count);

private:
    constexpr void Regenerate() {
        constexpr std::uint32_t mag01[2] = {0u, 0x9908B0DFu};
        int kk = 0;
        for (; kk < N - M; ++kk) {
            std::uint32_t y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7FFFFFFFu);
            mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 1u];
        }
        for (; kk < N - 1; ++kk) {
            std::uint32_t y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7FFFFFFFu);
            mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 1u];
        }
        std::uint32_t y = (mt[N - 1] & 0x80000000u) | (mt[0] & 0x7FFFFFFFu);
        mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 1u];
        mti = 0;
    }

    std::uint32_t mt[N] = {};
    std::int32_t mti = N + 1;
    std::uint32_t lastInterval = 0;
    std::uint32_t rLimit = 0;
    int architecture = 0;
};

namespace Utility {

// The random source of the simulation. One process-wide instance,
// `globalGenerator`, is shared by every thread: each operation on it holds a
// process-wide lock for its whole duration. Private instances are unlocked and
// must serve one thread at a time.
class Random {
public:
    // Holds the global generator's lock across several draws (for example all
    // the draws that make one child), so that no other thread interleaves.
    // Locking a private instance does nothing. Holds nest within one thread.
    class Lock {
    public:
        explicit Lock(const Random& source);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    private:
        bool engaged;
    };

    constexpr explicit Random(long seed = 1371) : gen(static_cast<std::uint32_t>(seed)), seed(0) {}
    virtual ~Random() {}

    virtual void Seed(long s);
    virtual int lrand();
    virtual int lrand(int lo, int hi);
    virtual double drand();
    virtual long Reset(long offset);

    float operator()();
    int operator()(int n);
    long operator()(long n);
    float operator()(float max);
    double operator()(double max);

    // The raw 32-bit output, under the same locking rule as every draw.
    std::uint32_t BRandom();
    // The next `count` raw outputs, in one hold of the lock: the numbers that
    // `count` calls of BRandom would give, in their order.
    void BRandomBlock(std::uint32_t* out, std::size_t count);

    // An unsigned integer in [lo, hi], drawn as lrand draws an int (the same
    // number for every range lrand can take), for base-pair positions that
    // may lie beyond the int range. lo when hi <= lo, without a draw.
    std::uint32_t ulrand(std::uint32_t lo, std::uint32_t hi);

    bool IsGlobal() const { return this == &globalGenerator; }

    static Random globalGenerator;

private:
    friend class Lock;
    class Guard;

    CRandomMersenne gen;
    std::int32_t seed;
};

} // namespace Utility

#endif
