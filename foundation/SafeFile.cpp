/*
 * Lets a file be written in full under a temporary name and only then renamed over its target.
 * DescriptorBuffer gathers stream output in a fixed vector and writes it to the NewFile's
 * descriptor when the vector fills, on a flush, or at once for a write larger than the vector. It
 * keeps the errno of the first failed write. Callers write through Stream() and then call Commit.
 * Commit flushes, checks the stream and the close, records the file's identity and renames it into
 * place. Any failure removes the temporary file, prints the target's name and throws.
 */
#include "foundation/SafeFile.h"

#include "foundation/Exception.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Utility {

DescriptorBuffer::DescriptorBuffer(std::size_t size) : space(size) {
    setp(space.data(), space.data() + space.size());
}

bool DescriptorBuffer::Write(const char* data, std::size_t size) {
    // After one write fails, every later write is refused, so Error() keeps the reason of the
    // first failure.
    if (error != 0)
        return false;
    if (fd < 0) {
        error = EBADF;
        return false;
    }
    if (WriteAll(fd, data, size))
        return true;
    error = errno;
    return false;
}

bool DescriptorBuffer::Drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before the write, so the held bytes are dropped even if that write
    // fails.
    setp(space.data(), space.data() + space.size());
    return held == 0 || Write(space.data(), held);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (!Drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
    const std::size_t count = static_cast<std::size_t>(size);
    // With a 1 MiB buffer that has 10 bytes free, a 100-byte write drains and is then copied in,
    // while a 2 MiB write drains and goes straight to the descriptor.
    if (count > static_cast<std::size_t>(epptr() - pptr())) {
        if (!Drain())
            return 0;
        // More than the whole buffer goes straight to the file.
        if (count >= space.size())
            return Write(data, count) ? size : 0;
    }
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

SafeFile::SafeFile(const std::string& name, std::ios::openmode, Access access)
    : target(name), file(name, access == Access::OwnerOnly ? 0600 : 0666),
      // A large buffer: archives are written in many small records.
      buffer(1 << 20), out(&buffer) {
    buffer.Attach(file.Descriptor());
    // With badbit set, stream output does nothing and Commit fails with the file's own error.
    if (!file.IsOpen())
        out.setstate(std::ios::badbit);
}

SafeFile::~SafeFile() = default;

long SafeFile::TemporaryNameProcess(const std::string& target, const std::string& name) {
    const std::string head = target + ".tmp";
    if (name.compare(0, head.size(), head) != 0)
        return 0;
    const std::string rest = name.substr(head.size());
    const std::string::size_type dot = rest.find('.');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dot == std::string::npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)))
        return 0;
    // For target "a.dat", the name "a.dat.tmp123.456" leaves "123.456" here, which gives 123.
    return std::stol(rest.substr(0, dot));
}

void SafeFile::ReportUnwritable(const std::string& target, int error) {
    std::cout << "FileIOError: " << target << "\n" << std::flush;
    throw Exception::FileNotWritable(target, error);
}

void SafeFile::ReportReplaced(const std::string& target) {
    std::cout << "FileIOError: " << target << "\n" << std::flush;
    throw Exception::FileReplaced(target, NewFile::kReplacedReason);
}

void SafeFile::PutInPlace(NewFile& file, const std::string& target, const Replace& replace) {
    int failed = 0;
    const NewFile::Outcome outcome = file.Place(target, replace, failed);
    if (outcome == NewFile::Placed)
        return;
    file.Discard();
    // A failed rename is reported with its errno, and any other outcome that is not Placed is
    // reported as a replaced file.
    if (outcome == NewFile::NotRenamed)
        ReportUnwritable(target, failed);
    ReportReplaced(target);
}

void SafeFile::Fail(int error) {
    file.Discard();
    ReportUnwritable(target, error);
}

void SafeFile::Commit(const Replace& replace) {
    if (!file.IsOpen())
        Fail(file.Error());
    // Flushing must come before the good() check, because buffered bytes reach the descriptor only
    // on this flush.
    out.flush();
    if (!out.good())
        Fail(buffer.Error());
    if (const int error = file.CheckClose())
        Fail(error);
    // A rename keeps the file's inode and modification time: the temporary
    // file, which no one else writes, is the file that will be in place.
    placed = FileIdentity::Of(file.Descriptor());
    // The destructor removes the temporary file if `replace` throws.
    PutInPlace(file, target, replace);
    file.Discard();
}

} // namespace Utility
