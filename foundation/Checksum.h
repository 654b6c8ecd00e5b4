#ifndef CORVANTA_FOUNDATION_CHECKSUM_H
#define CORVANTA_FOUNDATION_CHECKSUM_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

namespace Utility {

// A running 64-bit checksum (XXH3, from the system's xxHash library) of a
// file's bytes, fed as they are written or read, so that a file is checked
// without a pass of its own.
class Checksum {
public:
    Checksum();
    ~Checksum();
    Checksum(const Checksum&) = delete;
    Checksum& operator=(const Checksum&) = delete;

    void Update(const void* data, std::size_t bytes);
    // The checksum of every byte given so far.
    std::uint64_t Digest() const;
    // The number of bytes given so far.
    std::uint64_t Bytes() const { return bytes; }

    // The checksum of one block of bytes.
    static std::uint64_t Of(const void* data, std::size_t bytes);
    // Sixteen lower-case hexadecimal digits.
    static std::string Hex(std::uint64_t digest);
    // Reads sixteen hexadecimal digits, nothing else; false otherwise.
    static bool ParseHex(const std::string& text, std::uint64_t& digest);

private:
    void* state;   // the library's streaming state
    std::uint64_t bytes;
};

// An output stream over another stream's buffer that checksums every byte
// it passes on: text writers put their file through it unchanged.
class ChecksummingWriter : private std::streambuf, public std::ostream {
public:
    explicit ChecksummingWriter(std::ostream& target);
    // Passes on what is still buffered; the checksum then covers every byte.
    const Checksum& Finish();

private:
    std::streambuf::int_type overflow(std::streambuf::int_type ch) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;
    bool Pass();

    std::streambuf* target;
    Checksum sum;
    char buffer[1 << 14];
};

// An input stream over another stream's buffer that checksums every byte it
// takes from it: a text reader reads its file through it, and Finish then
// takes in what the reader left, so the checksum covers the whole file.
class ChecksummingReader : private std::streambuf, public std::istream {
public:
    explicit ChecksummingReader(std::istream& source);
    // Reads (and checksums) the rest of the source, to its end.
    const Checksum& Finish();

private:
    std::streambuf::int_type underflow() override;

    std::streambuf* source;
    Checksum sum;
    char buffer[1 << 14];
};

} // namespace Utility

#endif
