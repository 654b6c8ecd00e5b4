#include "genome/AlleleCounts.h"

#include <cstring>
#include <memory>
#include <vector>

namespace Simulation {

namespace {

// Rows added per step, and steps before the counters are emptied into
// `counts`: the count of "sixteens" is held in kHigh bit planes.
const std::size_t kRowsPerStep = 16;
const int kHigh = 8;
const std::size_t kStepsPerFlush = (std::size_t(1) << kHigh) - 1;
// Bit planes per column: ones, twos, fours, eights, then the sixteens.
const std::size_t kPlanes = 4 + kHigh;

// A carry-save adder: h gets the carries, l the sums of a + b + c, bit by bit.
#define CORVANTA_CSA(h, l, a, b, c)           \
    do {                                      \
        const V a_ = (a), b_ = (b), c_ = (c); \
        const V u_ = a_ ^ b_;                 \
        h = (a_ & b_) | (u_ & c_);            \
        l = u_ ^ c_;                          \
    } while (0)

// The counters of one column of L 64-bit lanes; U reads such a column from
// blocks at any address.
template <int L>
struct Lanes {
    typedef std::uint64_t V __attribute__((vector_size(8 * L)));
    typedef std::uint64_t U __attribute__((vector_size(8 * L), aligned(4), may_alias));
};

// Adds the words at `offset` of rows first .. first + 7 to the ones, twos
// and fours planes; what carries out of the fours is left in `eights`. The
// words are read straight from the rows (a copy through memory first cost
// more than the counting).
template <int L>
__attribute__((always_inline)) inline void AddEightRows(typename Lanes<L>::V& ones, typename Lanes<L>::V& twos,
                                                        typename Lanes<L>::V& fours, typename Lanes<L>::V& eights,
                                                        const std::uint32_t* const* r, std::size_t offset) {
    typedef typename Lanes<L>::V V;
    typedef typename Lanes<L>::U U;
#define CORVANTA_ROW(j) (*reinterpret_cast<const U*>(r[j] + offset))
    V twosA, twosB, foursA, foursB;
    CORVANTA_CSA(twosA, ones, ones, CORVANTA_ROW(0), CORVANTA_ROW(1));
    CORVANTA_CSA(twosB, ones, ones, CORVANTA_ROW(2), CORVANTA_ROW(3));
    CORVANTA_CSA(foursA, twos, twos, twosA, twosB);
    CORVANTA_CSA(twosA, ones, ones, CORVANTA_ROW(4), CORVANTA_ROW(5));
    CORVANTA_CSA(twosB, ones, ones, CORVANTA_ROW(6), CORVANTA_ROW(7));
    CORVANTA_CSA(foursB, twos, twos, twosA, twosB);
    CORVANTA_CSA(eights, fours, fours, foursA, foursB);
#undef CORVANTA_ROW
}

// Adds the words at `offset` of 16 rows to a column's planes.
template <int L>
__attribute__((always_inline)) inline void Step(typename Lanes<L>::V* s, const std::uint32_t* const* r,
                                                std::size_t offset) {
    typedef typename Lanes<L>::V V;
    V ones = s[0], twos = s[1], fours = s[2], eights = s[3];
    V eightsA, eightsB, sixteens;
    AddEightRows<L>(ones, twos, fours, eightsA, r, offset);
    AddEightRows<L>(ones, twos, fours, eightsB, r + 8, offset);
    CORVANTA_CSA(sixteens, eights, eights, eightsA, eightsB);
    s[0] = ones;
    s[1] = twos;
    s[2] = fours;
    s[3] = eights;
    V carry = sixteens;
    for (int p = 0; p < kHigh; ++p) {
        const V t = s[4 + p] & carry;
        s[4 + p] ^= carry;
        carry = t;
    }
}

template <int L>
__attribute__((always_inline)) inline void CountBody(const std::uint32_t* const* rows, std::size_t rowCount,
                                                     std::size_t words, std::uint32_t* counts) {
    typedef typename Lanes<L>::V V;
    const std::size_t per = 2 * L;   // blocks per vector
    const std::size_t columns = (words + per - 1) / per;
    const std::size_t full = words / per;
    const std::size_t tailBlocks = words - full * per;
    if (columns == 0 || rowCount == 0)
        return;

    std::unique_ptr<V[]> state(new V[columns * kPlanes]);
    for (std::size_t i = 0; i < columns * kPlanes; ++i)
        state[i] = V{};
    const std::vector<std::uint32_t> zeroRow(columns * per, 0);
    // The last, partial column of each row of a step, padded with zeros.
    std::vector<std::uint32_t> tail(kRowsPerStep * per, 0);

    // Empties every column's planes into `counts`.
    auto flush = [&]() {
        static const unsigned weights[4] = {1, 2, 4, 8};
        for (std::size_t c = 0; c < columns; ++c) {
            V* s = &state[c * kPlanes];
            std::uint32_t* at = counts + c * per * 32;
            const std::size_t blocks = c < full ? per : tailBlocks;
            for (std::size_t p = 0; p < kPlanes; ++p) {
                std::uint32_t plane[2 * L];
                std::memcpy(plane, &s[p], sizeof(V));
                const std::uint32_t weight = p < 4 ? weights[p] : 16u << (p - 4);
                for (std::size_t b = 0; b < blocks; ++b) {
                    for (std::uint32_t bits = plane[b]; bits; bits &= bits - 1)
                        at[b * 32 + static_cast<std::size_t>(__builtin_ctz(bits))] += weight;
                }
                s[p] = V{};
            }
        }
    };

    std::size_t steps = 0;
    for (std::size_t first = 0; first < rowCount; first += kRowsPerStep) {
        const std::uint32_t* r[kRowsPerStep];
        for (std::size_t j = 0; j < kRowsPerStep; ++j)
            r[j] = first + j < rowCount ? rows[first + j] : zeroRow.data();
        for (std::size_t c = 0; c < full; ++c)
            Step<L>(&state[c * kPlanes], r, c * per);
        if (tailBlocks) {
            const std::uint32_t* padded[kRowsPerStep];
            for (std::size_t j = 0; j < kRowsPerStep; ++j) {
                std::memcpy(&tail[j * per], r[j] + full * per, tailBlocks * sizeof(std::uint32_t));
                padded[j] = &tail[j * per];
            }
            Step<L>(&state[full * kPlanes], padded, 0);
        }
        if (++steps == kStepsPerFlush) {
            flush();
            steps = 0;
        }
    }
    flush();
}

#undef CORVANTA_CSA

void CountScalar(const std::uint32_t* const* rows, std::size_t rowCount, std::size_t words, std::uint32_t* counts) {
    CountBody<1>(rows, rowCount, words, counts);
}

#if defined(__x86_64__)
void CountSse2(const std::uint32_t* const* rows, std::size_t rowCount, std::size_t words, std::uint32_t* counts) {
    CountBody<2>(rows, rowCount, words, counts);
}

__attribute__((target("avx2"))) void CountAvx2(const std::uint32_t* const* rows, std::size_t rowCount,
                                               std::size_t words, std::uint32_t* counts) {
    CountBody<4>(rows, rowCount, words, counts);
}
#endif

} // namespace

void CountColumnBits(Utility::SimdPath path, const std::uint32_t* const* rows, std::size_t rowCount,
                     std::size_t words, std::uint32_t* counts) {
    switch (path) {
#if defined(__x86_64__)
    case Utility::SimdPath::Avx2:
        CountAvx2(rows, rowCount, words, counts);
        break;
    case Utility::SimdPath::Sse2:
        CountSse2(rows, rowCount, words, counts);
        break;
#endif
    default:
        CountScalar(rows, rowCount, words, counts);
        break;
    }
}

} // namespace Simulation
