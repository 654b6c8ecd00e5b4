#ifndef CORVANTA_GENOME_BITWORDS_H
#define CORVANTA_GENOME_BITWORDS_H

#include <boost/dynamic_bitset.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Simulation {

// A haplotype's alleles: one bit per locus over 32-bit blocks, bit i in block
// i / 32 at bit i % 32. The blocks are reached directly (the build exposes
// them) so that whole words can be copied.
typedef boost::dynamic_bitset<std::uint32_t> AlleleBits;

inline std::uint32_t* Words(AlleleBits& bits) { return bits.m_bits.data(); }
inline const std::uint32_t* Words(const AlleleBits& bits) { return bits.m_bits.data(); }
inline std::size_t WordCount(const AlleleBits& bits) { return bits.m_bits.size(); }

// Copies bits a..b (both included) of src into dst, leaving dst's other bits.
inline void CopyBitRange(std::uint32_t* dst, const std::uint32_t* src, std::size_t a, std::size_t b) {
    std::size_t wa = a >> 5, wb = b >> 5;
    std::uint32_t ma = ~0u << (a & 31);
    std::uint32_t mb = ~0u >> (31 - (b & 31));
    if (wa == wb) {
        std::uint32_t m = ma & mb;
        dst[wa] = (dst[wa] & ~m) | (src[wa] & m);
        return;
    }
    dst[wa] = (dst[wa] & ~ma) | (src[wa] & ma);
    if (wb > wa + 1)
        std::memcpy(dst + wa + 1, src + wa + 1, (wb - wa - 1) * sizeof(std::uint32_t));
    dst[wb] = (dst[wb] & ~mb) | (src[wb] & mb);
}

} // namespace Simulation

#endif
