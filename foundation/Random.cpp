#include "foundation/Random.h"

#include <atomic>
#include <cmath>
#include <thread>

// The generator must be usable during static initialisation of any other
// translation unit: its constructor is evaluated at compile time, so the
// process-wide instance is constant-initialised and never seen unseeded.
[[maybe_unused]] static constexpr CRandomMersenne compileTimeSeedingCheck(1371);

void CRandomMersenne::RandomInitByArray(const std::uint32_t* seeds, int count) {
    Init0(19650218u);
    if (count <= 0)
        return;
    int i = 1, j = 0;
    int k = (N > count ? N : count);
    for (; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + seeds[j] + static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
        if (j >= count)
            j = 0;
    }
    for (k = N - 1; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
        if (++i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
    }
    mt[0] = 0x80000000u;
    mti = 0;
    for (int n = 0; n <= N; ++n)
        BRandom();
}

int CRandomMersenne::IRandom(int min, int max) {
    if (max <= min)
        return max == min ? min : static_cast<int>(0x80000000u);
    // The interval length is at most 2^32 - 1 for every range the system uses;
    // computed in unsigned arithmetic it never overflows.
    std::uint32_t n = static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min) + 1u;
    // The product lies in [0, 2^32): converting it truncates it exactly.
    long long r = static_cast<long long>(static_cast<double>(n) * Random()) + min;
    if (r > max)
        r = max;
    return static_cast<int>(r);
}

int CRandomMersenne::IRandomX(int min, int max) {
    if (max <= min)
        return max == min ? min : static_cast<int>(0x80000000u);
    std::uint32_t n = static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min) + 1u;
    if (n != lastInterval) {
        rLimit = 0xFFFFFFFFu / n;
        if (0xFFFFFFFFu % n == n - 1)
            ++rLimit;
        lastInterval = n;
    }
    std::uint32_t b;
    do {
        b = BRandom();
    } while (b / n >= rLimit);
    return static_cast<int>(static_cast<long long>(b % n) + min);
}

namespace Utility {

Random Random::globalGenerator;

namespace {
// The global generator's lock. Its holds are short (a few draws), so a
// waiting thread spins briefly before it yields instead of sleeping in the
// kernel: sleeping and waking cost far more than the hold itself.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

class SpinLock {
public:
    constexpr SpinLock() : held(false) {}
    void lock() {
        for (unsigned spins = 0;;) {
            if (!held.exchange(true, std::memory_order_acquire))
                return;
            while (held.load(std::memory_order_relaxed)) {
                if (++spins < 4000)
                    CpuRelax();
                else
                    std::this_thread::yield();
            }
        }
    }
    void unlock() { held.store(false, std::memory_order_release); }
private:
    std::atomic<bool> held;
};

// Constant-initialised, like the generator itself.
SpinLock globalLock;
// How many holds of the global lock this thread has open.
thread_local unsigned globalHolds = 0;
} // namespace

// Takes the global lock unless this thread already holds it; does nothing for
// private instances.
class Random::Guard {
public:
    explicit Guard(const Random* source) : engaged(source == &globalGenerator && globalHolds == 0) {
        if (engaged)
            globalLock.lock();
    }
    ~Guard() {
        if (engaged)
            globalLock.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
private:
    bool engaged;
};

Random::Lock::Lock(const Random& source) : engaged(&source == &globalGenerator) {
    if (!engaged)
        return;
    if (globalHolds == 0)
        globalLock.lock();
    ++globalHolds;
}

Random::Lock::~Lock() {
    if (!engaged)
        return;
    if (--globalHolds == 0)
        globalLock.unlock();
}

void Random::Seed(long s) {
    Guard g(this);
    seed = static_cast<std::int32_t>(s);
    gen.RandomInit(static_cast<std::uint32_t>(s));
}

long Random::Reset(long offset) {
    Guard g(this);
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(offset));
    gen.RandomInit(static_cast<std::uint32_t>(seed));
    return seed;
}

double Random::drand() {
    Guard g(this);
    return gen.Random();
}

int Random::lrand(int lo, int hi) {
    if (lo == hi)
        return lo;
    Guard g(this);
    return gen.IRandom(lo, hi);
}

int Random::lrand() { return lrand(0, 2147483647); }

std::uint32_t Random::ulrand(std::uint32_t lo, std::uint32_t hi) {
    if (hi <= lo)
        return lo;
    Guard g(this);
    double n = static_cast<double>(hi - lo) + 1.0;
    std::uint64_t r = static_cast<std::uint64_t>(n * gen.Random()) + lo;
    return r > hi ? hi : static_cast<std::uint32_t>(r);
}

std::uint32_t Random::BRandom() {
    Guard g(this);
    return gen.BRandom();
}

void Random::BRandomBlock(std::uint32_t* out, std::size_t count) {
    Guard g(this);
    gen.Fill(out, count);
}

float Random::operator()() { return static_cast<float>(drand()); }

int Random::operator()(int n) { return n < 2 ? 0 : lrand(0, n - 1); }

long Random::operator()(long n) {
    if (n < 1)
        return 0;
    // Ranges beyond int cannot be drawn by the integer generator; they are
    // limited to its largest interval.
    long hi = n - 1 > 2147483647L ? 2147483647L : n - 1;
    return lrand(0, static_cast<int>(hi));
}

float Random::operator()(float max) {
    if (!(max > 0.0f))
        return 0.0f;
    return static_cast<float>(static_cast<double>(max) * drand());
}

double Random::operator()(double max) {
    if (!(max > 0.0))
        return 0.0;
    return drand() * max;
}

} // namespace Utility
