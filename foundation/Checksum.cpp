/*
 * Wraps xxHash's streaming XXH3 state in Checksum and builds two stream buffers on it.
 * ChecksummingWriter collects output in its 16 KiB buffer and, whenever that buffer is passed on,
 * checksums those bytes and forwards them to the target's buffer, while large writes bypass it.
 * ChecksummingReader refills its buffer from the source, checksumming each block as it arrives,
 * and Finish drains the rest so the digest covers the whole source. Each of these objects is its
 * own streambuf, installed into its stream base by init.
 */
#include "foundation/Checksum.h"

#include <xxhash.h>
// On x86 the library also holds its hashing loop for each vector extension
// (SSE2, AVX2, AVX-512) and picks the one the processor has when first
// called: the same checksums, about twice as fast as the SSE2 loop alone.
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
#include <xxh_x86dispatch.h>
#endif

#include <new>

namespace Utility {

namespace {
using Traits = std::char_traits<char>;
}

Checksum::Checksum() : state(XXH3_createState()), bytes(0) {
    // A null state means memory ran out; it is reported as the standard allocation failure so no
    // Checksum holds a null state.
    if (!state)
        throw std::bad_alloc();
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state));
}

Checksum::~Checksum() { XXH3_freeState(static_cast<XXH3_state_t*>(state)); }

void Checksum::Update(const void* data, std::size_t count) {
    if (count == 0)
        return;
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, count);
    bytes += count;
}

std::uint64_t Checksum::Digest() const { return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state)); }

std::uint64_t Checksum::Of(const void* data, std::size_t count) { return XXH3_64bits(data, count); }

std::string Checksum::Hex(std::uint64_t digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Digits are filled from the right, four bits at a time, so leading zeros stay: digest 0x1F
    // gives 000000000000001f.
    for (int i = 15; i >= 0; --i, digest >>= 4)
        text[static_cast<std::size_t>(i)] = digits[digest & 0xF];
    return text;
}

bool Checksum::ParseHex(const std::string& text, std::uint64_t& digest) {
    // Only exactly sixteen lower-case digits are accepted, the form Hex writes; upper case fails,
    // and digest is left untouched on any failure.
    if (text.size() != 16)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
        value = (value << 4) | digit;
    }
    digest = value;
    return true;
}

ChecksummingWriter::ChecksummingWriter(std::ostream& out) : std::ostream(nullptr), target(out.rdbuf()) {
    // init makes this object the stream's buffer, so writes to the stream land in buffer.
    init(static_cast<std::streambuf*>(this));
    setp(buffer, buffer + sizeof buffer);
    // Without a target buffer the stream starts bad, so writes fail from the outset.
    if (!target)
        setstate(std::ios::badbit);
}

bool ChecksummingWriter::Pass() {
    const std::streamsize held = pptr() - pbase();
    if (held == 0)
        return true;
    sum.Update(pbase(), static_cast<std::size_t>(held));
    // The held bytes are checksummed even if forwarding fails, and the buffer is emptied either
    // way; a short sputn counts as failure.
    const bool passed = target && target->sputn(pbase(), held) == held;
    setp(buffer, buffer + sizeof buffer);
    return passed;
}

std::streambuf::int_type ChecksummingWriter::overflow(std::streambuf::int_type ch) {
    if (!Pass())
        return Traits::eof();
    // An eof argument only asks for a flush: after passing the buffer on, success is reported with
    // a non-eof value.
    if (Traits::eq_int_type(ch, Traits::eof()))
        return Traits::not_eof(ch);
    *pptr() = Traits::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize ChecksummingWriter::xsputn(const char* data, std::streamsize count) {
    // Large blocks go straight through, after what is buffered.
    if (count < static_cast<std::streamsize>(sizeof buffer) / 2)
        return std::streambuf::xsputn(data, count);
    if (!Pass())
        return 0;
    sum.Update(data, static_cast<std::size_t>(count));
    return target ? target->sputn(data, count) : 0;
}

int ChecksummingWriter::sync() { return Pass() ? 0 : -1; }

const Checksum& ChecksummingWriter::Finish() {
    // A failed final pass marks the stream bad; the checksum still covers the bytes that were
    // held.
    if (!Pass())
        setstate(std::ios::badbit);
    return sum;
}

ChecksummingReader::ChecksummingReader(std::istream& in) : std::istream(nullptr), source(in.rdbuf()) {
    init(static_cast<std::streambuf*>(this));
    setg(buffer, buffer, buffer);
    if (!source)
        setstate(std::ios::badbit);
}

std::streambuf::int_type ChecksummingReader::underflow() {
    if (gptr() < egptr())
        return Traits::to_int_type(*gptr());
    const std::streamsize got = source ? source->sgetn(buffer, sizeof buffer) : 0;
    // End of source and read failure both give eof, and nothing is added to the sum.
    if (got <= 0)
        return Traits::eof();
    sum.Update(buffer, static_cast<std::size_t>(got));
    setg(buffer, buffer, buffer + got);
    return Traits::to_int_type(*gptr());
}

const Checksum& ChecksummingReader::Finish() {
    // What was read into the buffer is counted already; the rest of the
    // source follows, a buffer at a time, until it ends.
    setg(buffer, buffer, buffer);
    // Each refill is marked as consumed at once, so underflow reads the next block instead of
    // returning the buffered character.
    while (underflow() != Traits::eof())
        setg(buffer, buffer, buffer);
    return sum;
}

} // namespace Utility
