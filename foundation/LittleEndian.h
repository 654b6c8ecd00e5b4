#ifndef CORVANTA_FOUNDATION_LITTLEENDIAN_H
#define CORVANTA_FOUNDATION_LITTLEENDIAN_H

// The 32-bit little-endian words of the archives, dataset records and
// headers, whatever the host's byte order.

#include <cstdint>
#include <istream>
#include <ostream>

namespace Utility {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// True when a word in memory already has the file's byte order.
constexpr bool kLittleEndianHost = true;
#else
constexpr bool kLittleEndianHost = false;
#endif

inline void PutWordLE(unsigned char* to, std::uint32_t w) {
    to[0] = static_cast<unsigned char>(w);
    to[1] = static_cast<unsigned char>(w >> 8);
    to[2] = static_cast<unsigned char>(w >> 16);
    to[3] = static_cast<unsigned char>(w >> 24);
}

inline std::uint32_t GetWordLE(const unsigned char* from) {
    return static_cast<std::uint32_t>(from[0]) | (static_cast<std::uint32_t>(from[1]) << 8) |
           (static_cast<std::uint32_t>(from[2]) << 16) | (static_cast<std::uint32_t>(from[3]) << 24);
}

inline void WriteWordLE(std::ostream& os, std::uint32_t w) {
    unsigned char bytes[4];
    PutWordLE(bytes, w);
    os.write(reinterpret_cast<const char*>(bytes), 4);
}

// False, with `w` untouched, when the stream cannot give four bytes.
inline bool ReadWordLE(std::istream& in, std::uint32_t& w) {
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    w = GetWordLE(bytes);
    return true;
}

} // namespace Utility

#endif
