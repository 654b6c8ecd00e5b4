/*
 * Tests Checksum, a running 64-bit digest with a byte count that Update feeds and the static Of
 * computes for a whole block. ChecksummingWriter and ChecksummingReader wrap streams and feed the
 * checksum as data passes; Finish returns the result. Hex and ParseHex convert a digest to and
 * from exactly 16 lowercase hex digits.
 */
#include "foundation/Checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using Utility::Checksum;

namespace {

// A text of `bytes` characters that is not periodic.
std::string Text(std::size_t bytes) {
    std::string text(bytes, ' ');
    std::uint32_t x = 12345;
    for (char& c : text) {
        x = x * 1103515245u + 12345u;
        // Characters span '!' to 'z', so '#' can occur and end the reader's getline early.
        c = static_cast<char>('!' + (x >> 16) % 90);
    }
    return text;
}

} // namespace

// A checksum fed in pieces, through the writer in pieces of any size or
// through the reader, is the checksum of the whole block.
TEST(Checksum, PiecesWritersAndReadersAgreeWithTheWholeBlock) {
    // The sizes cover empty and one-byte input, both sides of 16384, and a size that no piece
    // length divides.
    for (std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(100), std::size_t(16384),
                              std::size_t(16385), std::size_t(100000)}) {
        SCOPED_TRACE(bytes);
        const std::string text = Text(bytes);
        const std::uint64_t whole = Checksum::Of(text.data(), text.size());

        Checksum pieces;
        // 777 divides none of the non-empty sizes, so the last piece is shorter.
        for (std::size_t at = 0; at < bytes; at += 777)
            pieces.Update(text.data() + at, std::min<std::size_t>(777, bytes - at));
        EXPECT_EQ(pieces.Digest(), whole);
        EXPECT_EQ(pieces.Bytes(), bytes);

        // Characters, short blocks and long blocks, mixed.
        for (std::size_t step : {std::size_t(1), std::size_t(100), std::size_t(40000)}) {
            std::ostringstream target;
            Utility::ChecksummingWriter out(target);
            for (std::size_t at = 0; at < bytes; at += step) {
                // A step of 1 goes through operator<<, the others through write; a step of 40000
                // takes shorter texts in one write.
                if (step == 1)
                    out << text[at];
                else
                    out.write(text.data() + at, static_cast<std::streamsize>(std::min(step, bytes - at)));
            }
            const Checksum& sum = out.Finish();
            EXPECT_TRUE(out.good());
            EXPECT_EQ(target.str(), text);
            EXPECT_EQ(sum.Digest(), whole);
            EXPECT_EQ(sum.Bytes(), bytes);
        }

        // A reader that stops early: Finish takes in the rest.
        std::istringstream source(text);
        Utility::ChecksummingReader in(source);
        std::string first;
        // getline stops at the first '#', if there is one; Finish must still read the rest for the
        // digest to match.
        std::getline(in, first, '#');
        const Checksum& sum = in.Finish();
        EXPECT_EQ(sum.Digest(), whole);
        EXPECT_EQ(sum.Bytes(), bytes);
    }
}

TEST(Checksum, HexIsSixteenLowerCaseDigitsAndReadStrictly) {
    EXPECT_EQ(Checksum::Hex(0), "0000000000000000");
    EXPECT_EQ(Checksum::Hex(0x0123456789abcdefull), "0123456789abcdef");
    std::uint64_t value = 0;
    ASSERT_TRUE(Checksum::ParseHex("fedcba9876543210", value));
    EXPECT_EQ(value, 0xfedcba9876543210ull);
    // Each is rejected for its length, uppercase, a non-hex digit, a leading blank or a sign.
    for (const char* bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "0123456789abcdeg",
                            " 123456789abcdef", "-123456789abcdef"}) {
        SCOPED_TRACE(bad);
        value = 7;
        EXPECT_FALSE(Checksum::ParseHex(bad, value));
        // A failed parse leaves the output untouched.
        EXPECT_EQ(value, 7u);
    }
}
