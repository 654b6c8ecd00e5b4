/*
 * Percent-encodes text byte by byte. ASCII letters, digits and the listed punctuation pass through
 * unchanged; every other byte, including space, quotes, % and non-ASCII bytes, becomes % followed
 * by two upper-case hex digits.
 */
#include "ld/HtmlText.h"

#include <cstring>

namespace Simulation {
namespace Visualization {

std::string UrlText(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    static const char safe[] = "-._~!$()*+,;=:@/";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            (u != 0 && std::strchr(safe, u))) {
            out += c;
        } else {
            out += '%';
            // A space (0x20) becomes %20 and a byte 0xE9 becomes %E9.
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

} // namespace Visualization
} // namespace Simulation
