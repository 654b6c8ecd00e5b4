#include "genome/ChromPool.h"

#include "genome/Individual.h"

#include "foundation/Checksum.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "foundation/InputFile.h"
#include "foundation/LittleEndian.h"
#include "foundation/SafeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <iomanip>
#include <memory>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <iostream>
#include <sstream>

namespace Simulation {

PoolArchiveException::~PoolArchiveException() {
    std::cout << "PoolArchiveException(" << filename << ")\n" << std::flush;
}

// ------------------------------------------------------------ locus files

std::string ChromPool::GenerateLocusFilename(const char* prefix) {
    std::ostringstream name;
    name << (prefix ? prefix : "") << "." << generation << "." << label << ".loc";
    std::cout << name.str() << "\n" << std::flush;
    return name.str();
}

void ChromPool::SaveLoci(const char* prefix, float threshold) { SaveLoci(prefix, threshold, Utility::Replace()); }

void ChromPool::SaveLoci(const char* prefix, float threshold, const Utility::Replace& replace) {
    const std::string name = GenerateLocusFilename(prefix);
    // The frequencies are counted before the file is opened: a pool without
    // any variation ends the run there, and must not leave a temporary file.
    CalculateAlleleFrequencies(0);
    Utility::SafeFile file(name);
    if (!file.IsOpen())
        file.Commit();   // reports the file and throws
    // Checksummed as it is written, for the generation's record.
    Utility::ChecksummingWriter out(file.Stream());
    WriteLoci(out, threshold);
    const Utility::Checksum& sum = out.Finish();
    if (!out)
        file.Stream().setstate(std::ios::badbit);   // Commit reports it
    file.Commit(replace);
    lociDigest = FileDigest{name, sum.Bytes(), sum.Digest(), std::string(), file.Placed()};
}

void ChromPool::SaveLoci(std::ostream& out, float threshold) {
    CalculateAlleleFrequencies(0);
    WriteLoci(out, threshold);
}

void ChromPool::WriteLoci(std::ostream& out, float threshold) const {
    out.setf(std::ios::fixed, std::ios::floatfield);
    out << "Locus Log for " << label << "\n" << locusCount << " Loci\n";
    if (!loci.empty() && loci.front().GetMinAlleleFreq() >= threshold)
        loci.front().WriteHeader(out, 16);
    for (const Locus& l : loci)
        if (l.GetMinAlleleFreq() >= threshold)
            l.WriteFormatted(out, 16);
}

bool ChromPool::LoadLoci(const char* prefix, std::map<std::string, Locus>& labels, bool force) {
    // Generation zero of a pool built on a locus file is that file; a
    // generated pool's generation-zero loci are in the file the run wrote.
    // The locus file of a saved generation lists the loci in the order of
    // the archive's columns, which is position order: it is read in that
    // order, never sorted.
    const bool userFile = generation == 0 && !locusFile.empty();
    std::string name = userFile ? locusFile : GenerateLocusFilename(prefix);
    Utility::InputFile file(name, "Locus file");
    if (!file.IsOpen())
        Utility::ThrowUnreadable(name);
    // A file that another process shortened or wrote to while it was read
    // is named for that, before whatever its reading found wrong with it.
    const std::string subject = "Locus file " + name;
    const FileDigest& expected = userFile ? sourceDigest : lociDigest;
    bool read = false;
    if (!expected.Known() || expected.name != name) {
        file.Watch(subject, [&] { read = ReadLoci(file, labels, force, name, !userFile) > 0; });
        return read;
    }
    // A file the generation's record lists is checked as it is read. A
    // damaged one is named for its damage first; one that reads well but is
    // not the file saved (another run's, or changed since) after.
    Utility::ChecksummingReader in(file);
    const Utility::Checksum* taken = nullptr;
    file.Watch(subject, [&] {
        read = ReadLoci(in, labels, force, name, !userFile) > 0;
        taken = &in.Finish();
    });
    const Utility::Checksum& sum = *taken;
    if (sum.Bytes() != expected.size)
        RefuseChanged("Locus file " + name, name, expected,
                      "it is " + std::to_string(sum.Bytes()) + " bytes long where " + std::to_string(expected.size) +
                          " were " + (userFile ? "read then" : "saved"));
    if (sum.Digest() != expected.hash)
        RefuseChanged("Locus file " + name, name, expected,
                      std::string("its checksum differs from the one ") + (userFile ? "it had then" : "saved"));
    return read;
}

void ChromPool::RefuseChanged(const std::string& role, const std::string& file, const FileDigest& digest,
                              const std::string& problem) const {
    const std::string listed = digest.record.empty() ? std::string() : ", in " + digest.record;
    std::ostringstream text;
    const bool sourceFile = generation == 0 && file == locusFile;
    // The record read again, once, when this load read one.
    const std::string again = sourceFile || digest.record.empty() ? std::string() : SavedAgainNote(file, digest);
    if (sourceFile) {
        text << role << " cannot be read as the loci of chromosome " << label
             << " at generation 0: it is not the file generation 0 was built on (" << problem << listed
             << "). It was changed since, and generation 0's haplotypes follow the loci it held then. Put the "
                "file back as it was, or build generation 0 again (a run without -l).";
    } else if (!again.empty()) {
        text << role << " cannot be read: it is not the file saved with generation " << generation
             << " when this run read its record (" << problem << listed << "). " << again;
    } else {
        text << role << " cannot be read: it is not the file saved with generation " << generation << " ("
             << problem << listed
             << "). It was written by another run or project, copied from elsewhere or changed since, and is not "
                "mixed with the generation's other files. "
             << GenerationRecord::Recovery(generation);
    }
    throw Utility::Exception::BadFileVersion(file, text.str());
}

std::string ChromPool::SavedAgainNote(const std::string& file, const FileDigest& digest) const {
    const std::string number = std::to_string(generation);
    GenerationRecord now;
    bool there = false;
    try {
        there = GenerationRecord::ReadFile(digest.record, generation, now);
    } catch (const Utility::Exception::Base&) {
        return std::string();   // a damaged record says nothing of a new save
    }
    if (!there) {
        return "Generation " + number + " is being saved again by another run while this run reads it, or such "
               "a save failed: its record has been removed since this run read it, as a drop does right before "
               "it replaces the generation's first file. Nothing of the two saves is mixed. Run again once that "
               "drop has ended; should it have failed, " + GenerationRecord::RecoveryClause(generation);
    }
    const FileDigest* listed = now.Listing(file);
    if (!listed || (listed->size == digest.size && listed->hash == digest.hash))
        return std::string();
    return "Generation " + number + " was saved again by another run while this run read it: its record now "
           "lists another file than when this run read it. Nothing of the two saves is mixed. Run again to load "
           "generation " + number + " as it is saved now.";
}

// --------------------------------------------------------- phased outputs

unsigned ChromPool::RangeEnd(unsigned first, unsigned count) const {
    if (count != 0)
        return std::min<unsigned>(first + count, locusCount);
    // To the last locus, whatever the first.
    return locusCount;
}

unsigned ChromPool::SaveAsPhased(std::ostream& out, float threshold, unsigned first, unsigned count) {
    if (pool.size() == first)
        return 0;
    const unsigned end = std::min<unsigned>(RangeEnd(first, count), static_cast<unsigned>(loci.size()));
    std::vector<unsigned> written;
    for (unsigned l = first; l < end; ++l)
        if (loci[l].GetMinAlleleFreq() >= threshold)
            written.push_back(l);
    unsigned n = first;
    std::string line;
    for (std::size_t c = 0; c + 1 < pool.size(); c += 2) {
        ++n;
        for (std::size_t k = c; k < c + 2; ++k) {
            line = std::to_string(n) + " 1 ";
            for (unsigned l : written)
                line += pool[k].Allele(l) ? "2 " : "1 ";
            line += '\n';
            out << line;
        }
    }
    return end;
}

unsigned ChromPool::SaveAsPhased(std::ostream& out, float threshold) { return SaveAsPhased(out, threshold, 0, 0); }

void ChromPool::LoadPhased(std::istream& in, unsigned newGeneration, unsigned skip, bool force) {
    if (!force && !pool.empty())
        return;
    pool.clear();
    const std::size_t L = loci.size();
    // The first line is read through a buffer of 4 L + 4 characters; a
    // longer one cannot hold the right number of columns.
    std::string firstLine;
    const Utility::LineRead first = Utility::ReadLine(in, firstLine, 4 * L + 3);
    in.clear();
    in.seekg(0);
    generation = newGeneration;
    if (first == Utility::LineRead::TooLong || Utility::CountColumns(firstLine) != L + 2)
        throw Utility::Exception::General("wrong number of SNPs!");
    std::string family, individual, word;
    while (in >> family >> individual) {
        Chromosome c = NewChromosome();
        for (unsigned s = 0; s < skip && in >> word; ++s) {
        }
        for (std::size_t j = 0; j < L; ++j) {
            int value = 0;
            if (!(in >> value))
                break;
            c.SetValue(static_cast<unsigned>(j), value == 2 ? 2u : 1u);
        }
        pool.push_back(std::move(c));
        if (!in)
            break;
    }
    locusCount = static_cast<unsigned>(loci.size());
    std::cout << "Previous gene pool has been loaded. Configuration parameters might not explicitly describe the "
                 "current set of individuals. \n"
              << std::flush;
}

unsigned ChromPool::WriteMarkerInfo(std::ostream& out, unsigned first, unsigned count, DistMappingFn* /*mapping*/,
                                    float threshold) {
    if (locusCount == first)
        return 0;
    const unsigned end = std::min<unsigned>(RangeEnd(first, count), static_cast<unsigned>(loci.size()));
    for (unsigned l = first; l < end; ++l)
        if (loci[l].Freq1() >= threshold && loci[l].Freq2() >= threshold)
            loci[l].WriteMarkerInfo(out, l);
    return end;
}

unsigned ChromPool::WriteMarkerInfo(std::ostream& out, DistMappingFn* mapping, float threshold) {
    if (!mapping)
        mapping = mappingFn.get();
    return WriteMarkerInfo(out, 0, locusCount, mapping, threshold);
}

void ChromPool::SamplePool(unsigned long count, unsigned long width) {
    const std::size_t total = pool.size();
    std::cout << "Pool Sample: " << chromIndex << " has " << total << " expressions\n";
    const std::size_t k = std::min<std::size_t>(count, total);
    for (std::size_t i = 0; i < k; ++i) {
        std::cout << i << "\t: " << std::flush;
        pool[i].ShowGenotypes(static_cast<unsigned>(width), ' ');
        std::cout << "\n";
    }
    std::cout << std::flush;
    if (k < total) {
        std::cerr << "...\n";
        for (std::size_t i = total - k; i < total; ++i) {
            std::cerr << i << "\t" << std::flush;
            pool[i].ShowGenotypes(static_cast<unsigned>(width), ' ');
            std::cerr << "\n";
        }
    }
    std::cout << std::flush;
}

// ------------------------------------------------------------ pool archive

namespace {

// How a transfer of buffers ended.
enum class Moved {
    All,      // every byte
    Ended,    // reading: the file ended before the buffers were full
    Failed    // the system reported an error
};

// Moves a list of buffers to or from a file descriptor in as few system calls
// as the system allows, resuming after partial transfers.
template <class Transfer>
Moved TransferAll(int fd, std::vector<iovec>& buffers, Transfer transfer) {
    std::size_t at = 0;
    while (at < buffers.size()) {
        const int batch = static_cast<int>(std::min<std::size_t>(buffers.size() - at, IOV_MAX));
        ssize_t done = transfer(fd, &buffers[at], batch);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Moved::Failed;
        }
        if (done == 0)
            return Moved::Ended;
        std::size_t left = static_cast<std::size_t>(done);
        while (left > 0 && at < buffers.size()) {
            if (left >= buffers[at].iov_len) {
                left -= buffers[at].iov_len;
                ++at;
            } else {
                buffers[at].iov_base = static_cast<char*>(buffers[at].iov_base) + left;
                buffers[at].iov_len -= left;
                left = 0;
            }
        }
        while (at < buffers.size() && buffers[at].iov_len == 0)
            ++at;
    }
    return Moved::All;
}

void PutHeader(unsigned char* to, const std::uint32_t* words) {
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            to[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
}

std::uint32_t SwapWord(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// A haplotype that ReadDrawnChromosomes fills with an archive record.
struct DrawnTarget {
    unsigned record;
    Chromosome* chromosome;
    const Chromosome* source;   // the haplotype read with the same record, or null
    bool operator<(const DrawnTarget& other) const { return record < other.record; }
};
} // namespace

void ChromPool::WriteBinaryPhased(const char* filename) { WriteBinaryPhased(filename, Utility::Replace()); }

void ChromPool::WriteBinaryPhased(const char* filename, const Utility::Replace& replace) {
    if (pool.empty() && !minimalPool.empty()) {
        std::ostringstream text;
        text << "Chromosome " << label << " holds only reduced chromosomes; its archive " << filename
             << " would lose them and is not written.";
        throw Utility::Exception::General(text.str());
    }
    const std::uint32_t L =
        pool.empty() || !pool.front().GetLoci() ? 0u : static_cast<std::uint32_t>(pool.front().GetLoci()->size());
    bool direct = Utility::kLittleEndianHost;
    for (const Chromosome& c : pool)
        direct = direct && c.GetBitCount() == L && c.HasOwnAlleles();
    if (direct) {
        WriteArchiveDirect(filename, L, replace);
    } else {
        Utility::SafeFile file(filename, std::ios::binary);
        if (!file.IsOpen())
            file.Commit();   // reports the file and throws
        Utility::ChecksummingWriter out(file.Stream());
        WriteBinaryPhased(out);
        const Utility::Checksum& sum = out.Finish();
        if (!out)
            file.Stream().setstate(std::ios::badbit);   // Commit reports it
        file.Commit(replace);
        archiveDigest = FileDigest{filename, sum.Bytes(), sum.Digest(), std::string(), file.Placed()};
    }
    if (WritePhasedPools) {
        Utility::SafeFile copy(PhasedCopyName(filename));
        if (copy.IsOpen())
            SaveAsPhased(copy.Stream(), 0.0f, 0, PhasedPoolWriteSize);
        copy.Commit();
    }
}

namespace {
// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }

private:
    int fd;
};

} // namespace

void ChromPool::WriteArchiveDirect(const char* filename, std::uint32_t lociCount,
                                   const Utility::Replace& replace) {
    // The chromosomes' blocks are the archive's words on this host: they go
    // to the file as they are, without passing through a stream buffer.
    Utility::NewFile temporary(filename);
    if (!temporary.IsOpen())
        Utility::SafeFile::ReportUnwritable(filename, temporary.Error());
    const int fd = temporary.Descriptor();
    const std::uint32_t header[4] = {chromIndex, generation, static_cast<std::uint32_t>(pool.size()), lociCount};
    unsigned char headerBytes[16];
    PutHeader(headerBytes, header);
    static const std::uint32_t zero = 0;
    const std::size_t words = Chromosome::BinaryWordCount(lociCount);
    // The archive goes out in batches of about `batchBytes`, each
    // checksummed right before it is written, while its chromosomes are
    // still in the cache.
    const std::size_t batchBytes = 256 * 1024;
    Utility::Checksum sum;
    std::vector<iovec> buffers;
    buffers.reserve(std::min<std::size_t>(1 + 2 * pool.size(), IOV_MAX));
    buffers.push_back(iovec{headerBytes, sizeof headerBytes});
    std::size_t pending = sizeof headerBytes;
    bool written = true;
    int error = 0;   // the system's reason of the first failure
    const auto flush = [&]() {
        for (const iovec& v : buffers)
            sum.Update(v.iov_base, v.iov_len);
        if (written) {
            errno = 0;
            written = TransferAll(fd, buffers, [](int f, const iovec* v, int n) {
                          return ::writev(f, v, n);
                      }) == Moved::All;
            if (!written)
                error = errno;
        }
        buffers.clear();
        pending = 0;
    };
    for (const Chromosome& c : pool) {
        if (pending >= batchBytes || buffers.size() + 2 > IOV_MAX)
            flush();
        const std::size_t held = WordCount(c.GetAlleles());
        if (held)
            buffers.push_back(iovec{const_cast<std::uint32_t*>(Words(c.GetAlleles())), held * 4});
        for (std::size_t k = held; k < words; ++k)
            buffers.push_back(iovec{const_cast<std::uint32_t*>(&zero), 4});
        pending += words * 4;
    }
    flush();
    // A rename keeps the file's inode and modification time.
    const Utility::FileIdentity identity = Utility::FileIdentity::Of(fd);
    if (written) {
        error = temporary.CheckClose();
        written = error == 0;
    }
    if (!written)
        Utility::SafeFile::ReportUnwritable(filename, error);   // the temporary file goes with `temporary`
    // Nothing of the generation saved before is replaced until here.
    Utility::SafeFile::PutInPlace(temporary, filename, replace);
    archiveDigest = FileDigest{filename, sum.Bytes(), sum.Digest(), std::string(), identity};
}

void ChromPool::WriteBinaryPhased(std::ostream& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(pool.size());
    const std::uint32_t L =
        pool.empty() || !pool.front().GetLoci() ? 0u : static_cast<std::uint32_t>(pool.front().GetLoci()->size());
    Utility::WriteWordLE(out, chromIndex);
    Utility::WriteWordLE(out, generation);
    Utility::WriteWordLE(out, count);
    Utility::WriteWordLE(out, L);
    for (const Chromosome& c : pool) {
        if (c.GetBitCount() == L && c.HasOwnAlleles()) {
            c.WriteBinary(out);
        } else {
            // Every record must be the same length: take the alleles as read.
            Chromosome copy = NewChromosome();
            for (std::uint32_t l = 0; l < L; ++l)
                if (c.Allele(l))
                    copy.RawAlleles().set(l);
            copy.WriteBinary(out);
        }
    }
}

namespace {
// The reason is the message: a generic "incompatible file" line after it
// would say less, and for a FIFO, something else.
[[noreturn]] void RefuseArchive(const char* filename, const std::string& problem) {
    throw Utility::Exception::BadFileVersion(filename,
                                             "Pool archive, " + std::string(filename) + ", cannot be read: " + problem + ".");
}

// How the archive open on `fd` changed since it was `opened`, when another
// process shortened it or wrote to it meanwhile; `endedEarly` when a read
// found its end before its length then. Empty when it did not change.
std::string ArchiveChange(int fd, const Utility::FileIdentity& opened, bool endedEarly) {
    return Utility::HowFileChanged(opened, Utility::FileIdentity::Of(fd), endedEarly);
}

[[noreturn]] void RefuseChangedArchive(const char* filename, const std::string& how) {
    Utility::ChangedWhileRead("Pool archive, " + std::string(filename) + ",", filename, how);
}

// Tells the test hook that a piece of the file was read.
void PieceRead(const char* filename) {
    if (Utility::afterReadPiece)
        Utility::afterReadPiece(filename);
}
} // namespace

int ChromPool::OpenArchive(const char* filename, unsigned& count, unsigned& lociCount, const unsigned* expected,
                           Utility::Checksum* sum) {
    // Opening a FIFO would wait for a writer.
    const std::string kind = Utility::SpecialFileKind(filename);
    if (!kind.empty())
        RefuseArchive(filename, "it is not a regular file (it is " + kind + ")");
    int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        Utility::ThrowUnreadable(filename);
    }
    // The file as it is now: its length is checked against the header, and
    // the read ends with it compared with the file as it is then.
    openedArchive = Utility::FileIdentity::Of(fd);
    unsigned char bytes[16];
    std::vector<iovec> headerBuffer = {iovec{bytes, sizeof bytes}};
    const Moved headerRead =
        TransferAll(fd, headerBuffer, [](int f, const iovec* v, int n) { return ::readv(f, v, n); });
    const bool complete = headerRead == Moved::All;
    std::uint32_t header[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && complete; ++i)
        header[i] = static_cast<std::uint32_t>(bytes[4 * i]) | (static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8) |
                    (static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16) |
                    (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
    const long long size = static_cast<long long>(openedArchive.size);
    if (headerRead == Moved::Ended && size >= 16) {
        // It held a header when it was opened.
        const std::string how = ArchiveChange(fd, openedArchive, true);
        ::close(fd);
        RefuseChangedArchive(filename, how);
    }
    const unsigned long long expectedSize =
        16ull + 4ull * header[2] * static_cast<unsigned long long>(Chromosome::BinaryWordCount(header[3]));
    std::ostringstream problem;
    if (!complete || size < 16)
        problem << "it ends inside its header (" << size << " bytes)";
    else if (header[2] != 0 && header[3] != loci.size())
        problem << "it holds chromosomes of " << header[3] << " loci where chromosome " << label << " has "
                << loci.size();
    else if (static_cast<unsigned long long>(size) != expectedSize)
        problem << "it is " << size << " bytes long where " << header[2] << " chromosomes of " << header[3]
                << " loci take " << expectedSize;
    // The program writes only a pool's own index and the generation the pool
    // is at: a file of another pool or generation would be read as it stands
    // and give wrong data.
    else if (header[0] != chromIndex)
        problem << "it is the archive of chromosome index " << header[0] << " where chromosome " << label
                << " has index " << chromIndex;
    else if (expected && header[1] != *expected)
        problem << "it holds generation " << header[1] << " where generation " << *expected << " was asked for";
    if (!problem.str().empty()) {
        ::close(fd);
        RefuseArchive(filename, problem.str());
    }
    // An archive of no chromosomes is refused by the load for what it is.
    if (sum && header[2] != 0) {
        if (static_cast<unsigned long long>(size) != archiveDigest.size) {
            ::close(fd);
            RefuseChanged("Pool archive, " + std::string(filename) + ",", filename, archiveDigest,
                          "it is " + std::to_string(size) + " bytes long where " +
                              std::to_string(archiveDigest.size) + " were saved");
        }
        sum->Update(bytes, sizeof bytes);
    }
    count = header[2];
    lociCount = header[3];
    chromIndex = header[0];
    generation = header[1];
    return fd;
}

std::size_t ChromPool::archiveReadWindow = 128 * 1024;

bool ChromPool::CopyBufferedRecords(int fd, const char* filename, unsigned count, unsigned lociCount,
                                    Utility::Checksum* sum) {
    const std::size_t recordBytes = Chromosome::BinaryWordCount(lociCount) * 4;
    const std::size_t perWindow =
        std::min<std::size_t>(count, std::max<std::size_t>(1, archiveReadWindow / recordBytes));
    std::unique_ptr<char[]> buffer(new char[std::max<std::size_t>(1, perWindow * recordBytes)]);
    for (std::size_t done = 0; done < count;) {
        const std::size_t end = std::min<std::size_t>(count, done + perWindow);
        const std::size_t length = (end - done) * recordBytes;
        const unsigned long long from = 16ull + static_cast<unsigned long long>(done) * recordBytes;
        for (std::size_t got = 0; got < length;) {
            const ssize_t n = ::pread(fd, buffer.get() + got, length - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0) {
                // Its length was checked when it was opened: it was shortened since.
                pool.clear();
                RefuseChangedArchive(filename, ArchiveChange(fd, openedArchive, true));
            }
            got += static_cast<std::size_t>(n);
        }
        PieceRead(filename);
        // The window goes into the checksum whole, right after it was read,
        // while the cache holds it: the checksum takes one large piece
        // faster than many small ones.
        if (sum)
            sum->Update(buffer.get(), length);
        const char* record = buffer.get();
        for (std::size_t i = done; i < end; ++i, record += recordBytes) {
            Chromosome& c = pool[i];
            c.Reset(&loci, expectedXO, &positionIndex);
            std::uint32_t* w = c.PrepareWords(lociCount);
            const std::size_t held = WordCount(c.GetAlleles());   // the record's words but its spare one
            if (held > 0)
                std::memcpy(w, record, held * 4);
            if (!Utility::kLittleEndianHost)
                for (std::size_t k = 0; k < held; ++k)
                    w[k] = SwapWord(w[k]);
            c.CompleteWords(lociCount, &modelLoci, true);
        }
        done = end;
    }
    return true;
}

bool ChromPool::ScatterRecords(int fd, const char* filename, unsigned count, unsigned lociCount,
                               Utility::Checksum* sum) {
    const std::size_t words = Chromosome::BinaryWordCount(lociCount);
    const std::size_t held = (static_cast<std::size_t>(lociCount) + 31) / 32;   // words - 1 or words
    // Records read straight into the chromosomes' blocks, a batch of records
    // per system call. Storage that has the right size already is not touched
    // before the read (touching each chromosome's last block cost a cache
    // miss per chromosome); a record's spare word, when it has one, goes to a
    // word of its own.
    const std::size_t perRecord = words > held ? 2 : 1;
    const std::size_t batch = IOV_MAX / perRecord;
    std::vector<iovec> buffers;
    buffers.reserve(std::min<std::size_t>(batch, count) * perRecord);
    // The spare words are kept per record of the batch when they are
    // checksummed, else read over one another.
    std::vector<std::uint32_t> spare(sum && perRecord == 2 ? std::min<std::size_t>(batch, count) : 1);
    for (std::size_t first = 0; first < count; first += batch) {
        const std::size_t end = std::min<std::size_t>(count, first + batch);
        buffers.clear();
        for (std::size_t i = first; i < end; ++i) {
            buffers.push_back(iovec{pool[i].PrepareWords(lociCount), held * 4});
            if (perRecord == 2)
                buffers.push_back(iovec{&spare[spare.size() == 1 ? 0 : i - first], 4});
        }
        const Moved read = TransferAll(fd, buffers, [](int f, const iovec* v, int n) { return ::readv(f, v, n); });
        if (read == Moved::Failed)
            return false;
        if (read == Moved::Ended) {
            // Its length was checked when it was opened: it was shortened since.
            pool.clear();
            RefuseChangedArchive(filename, ArchiveChange(fd, openedArchive, true));
        }
        PieceRead(filename);
        if (sum) {
            for (std::size_t i = first; i < end; ++i) {
                sum->Update(pool[i].PrepareWords(lociCount), held * 4);
                if (perRecord == 2)
                    sum->Update(&spare[i - first], 4);
            }
        }
        for (std::size_t i = first; i < end; ++i) {
            pool[i].Reset(&loci, expectedXO, &positionIndex);
            if (!Utility::kLittleEndianHost) {
                std::uint32_t* w = pool[i].PrepareWords(lociCount);
                for (std::size_t k = 0; k < held; ++k)
                    w[k] = SwapWord(w[k]);
            }
            pool[i].CompleteWords(lociCount, &modelLoci, true);
        }
    }
    return true;
}

void ChromPool::ReadArchiveDirect(int descriptor, const char* filename, unsigned count, unsigned lociCount,
                                  Utility::Checksum* sum) {
    Descriptor fd(descriptor);
    if (pool.size() > count)
        pool.erase(pool.begin() + count, pool.end());
    pool.reserve(count);
    pool.resize(count);
    // The archive's size was checked. Its records are read a window of the
    // file at a time into a buffer that stays in the cache, and copied from
    // there: the kernel's scattering of the file into one small buffer per
    // chromosome (readv) cost about a third more than a plain read of the
    // same bytes, and copying the records from the file mapped into memory
    // cost several times as much as the buffer (and a file shortened
    // meanwhile ended the process with SIGBUS). A file that another process
    // shortens meanwhile ends the read early; one that it writes to shows
    // another length or modification time once read.
    const bool complete = archiveReadWindow > 0 ? CopyBufferedRecords(fd.Get(), filename, count, lociCount, sum)
                                                : ScatterRecords(fd.Get(), filename, count, lociCount, sum);
    if (!complete) {
        pool.clear();
        std::ostringstream text;
        text << "Pool archive, " << filename << ", could not be read to its end.";
        throw Utility::Exception::General(text.str());
    }
    const std::string how = ArchiveChange(fd.Get(), openedArchive, false);
    if (!how.empty()) {
        pool.clear();
        RefuseChangedArchive(filename, how);
    }
    CheckArchiveSum(filename, sum);
}

void ChromPool::CheckArchiveSum(const char* filename, const Utility::Checksum* sum) {
    if (!sum)
        return;
    if (sum->Digest() == archiveDigest.hash) {
        // Later partial reads of the archive must find this very file.
        archiveDigest.identity = openedArchive;
        return;
    }
    pool.clear();
    RefuseChanged("Pool archive, " + std::string(filename) + ",", filename, archiveDigest,
                  "its checksum differs from the one saved");
}

Utility::Checksum* ChromPool::ArchiveSumFor(const char* filename, Utility::Checksum& sum) const {
    return archiveDigest.Known() && archiveDigest.name == filename ? &sum : nullptr;
}

void ChromPool::ReadChromosomes(std::istream& in, unsigned count, unsigned lociCount) {
    // What the stream holds after the header, when it can tell: a header
    // that promises more chromosomes than that is refused before anything
    // is reserved for them.
    const std::size_t words = Chromosome::BinaryWordCount(lociCount);
    const unsigned long long needed = 4ull * words * count;
    const std::streampos here = in.tellg();
    if (here != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streampos end = in.fail() ? std::streampos(-1) : in.tellg();
        in.clear();
        in.seekg(here);
        if (end != std::streampos(-1) && in) {
            const long long held = static_cast<long long>(end - here);
            if (held < 0 || static_cast<unsigned long long>(held) < needed) {
                std::ostringstream text;
                text << "Chromosome " << label << ": the archive holds " << (held < 0 ? 0 : held)
                     << " bytes after its header where " << count << " chromosomes of " << lociCount
                     << " loci take " << needed << ".";
                throw Utility::Exception::General(text.str());
            }
        }
    }
    // Chromosomes already held are read into again: their storage is reused.
    // Beyond them the pool grows with what is read, so a stream that cannot
    // tell its size still costs no more than it holds.
    if (pool.size() > count)
        pool.erase(pool.begin() + count, pool.end());
    for (unsigned i = 0; i < count; ++i) {
        if (i == pool.size())
            pool.emplace_back();
        pool[i].Reset(&loci, expectedXO, &positionIndex);
        pool[i].ReadBinary(in, lociCount, &modelLoci, true);
        if (!in) {
            std::ostringstream text;
            text << "Chromosome " << label << ": the archive ended inside chromosome " << i << " of " << count << ".";
            pool.clear();
            throw Utility::Exception::General(text.str());
        }
    }
}

void ChromPool::ReadBinaryPhased(const char* filename, bool force) {
    if (!force && !pool.empty())
        return;
    unsigned count = 0, lociCount = 0;
    Utility::Checksum sum;
    Utility::Checksum* check = ArchiveSumFor(filename, sum);
    int fd = OpenArchive(filename, count, lociCount, nullptr, check);
    ReadArchiveDirect(fd, filename, count, lociCount, count == 0 ? nullptr : check);
}

void ChromPool::ReadBinaryPhased(const char* filename, bool force, unsigned wanted) {
    if (!force && !pool.empty())
        return;
    unsigned count = 0, lociCount = 0;
    Utility::Checksum sum;
    Utility::Checksum* check = ArchiveSumFor(filename, sum);
    int fd = OpenArchive(filename, count, lociCount, &wanted, check);
    ReadArchiveDirect(fd, filename, count, lociCount, count == 0 ? nullptr : check);
}

bool ChromPool::ReadArchiveHeader(std::istream& in, ArchiveHeader& header) {
    return Utility::ReadWordLE(in, header.chromIndex) && Utility::ReadWordLE(in, header.generation) &&
           Utility::ReadWordLE(in, header.count) && Utility::ReadWordLE(in, header.loci);
}

void ChromPool::ReadBinaryPhased(std::istream& in) {
    ArchiveHeader header;
    if (!ReadArchiveHeader(in, header))
        throw Utility::Exception::General("Chromosome " + label + ": the archive ended inside its header.");
    if (header.loci != loci.size())
        throw Utility::Exception::General("Chromosome " + label + ": the archive's locus count " +
                                          std::to_string(header.loci) + " differs from the pool's " +
                                          std::to_string(loci.size()) + ".");
    ReadChromosomes(in, header.count, header.loci);
    chromIndex = header.chromIndex;
    generation = header.generation;
}

void ChromPool::ReadMinimalBinary(const char* filename) { ReadMinimal(filename, nullptr); }

void ChromPool::ReadMinimalBinary(const char* filename, unsigned wanted) { ReadMinimal(filename, &wanted); }

void ChromPool::ReadMinimal(const char* filename, const unsigned* wanted) {
    if (modelLoci.empty())
        return;
    minimalPool.clear();
    minimalContext.loci = &loci;
    minimalContext.expectedXO = expectedXO;
    minimalContext.positionIndex = &positionIndex;
    unsigned count = 0, lociCount = 0;
    Utility::Checksum sum;
    Utility::Checksum* check = ArchiveSumFor(filename, sum);
    int fd = OpenArchive(filename, count, lociCount, wanted, check);
    ReadArchiveDirect(fd, filename, count, lociCount, count == 0 ? nullptr : check);
    closed = true;
}

void ChromPool::ReadDrawnChromosomes(const char* filename, unsigned wanted,
                                     const std::vector<Individual*>& individuals) {
    ReleaseDrawnChromosomes();
    unsigned count = 0, lociCount = 0;
    Descriptor fd(OpenArchive(filename, count, lociCount, &wanted));
    // Only records of the archive checked whole are read here: the file this
    // run wrote, or read and checked against the generation's record.
    const Utility::FileIdentity& checked = archiveDigest.identity;
    if (archiveDigest.Known() && archiveDigest.name == filename && checked.Known() && !checked.Same(openedArchive)) {
        std::ostringstream text;
        text << "Pool archive, " << filename << ", cannot be read for the haplotypes drawn: ";
        if (checked.device == openedArchive.device && checked.inode == openedArchive.inode) {
            // The same file, changed in place.
            text << "it has changed since this run saved or checked it as generation " << generation
                 << "'s (the same file, but ";
            if (checked.size != openedArchive.size)
                text << "it is " << openedArchive.size << " bytes long where it was " << checked.size;
            else
                text << "its modification time differs";
            text << ": it was written to or touched since). Its records are not mixed with those read before. "
                    "Run again once nothing writes to the file.";
        } else {
            text << "it is not the file this run saved or checked as generation " << generation << "'s"
                 << " (another file was put in its place since: another run saved generation " << generation
                 << " again, or the file was copied over). Its records are not mixed with those read before. Run "
                    "again once no other run writes generation "
                 << generation << " of the project.";
        }
        throw Utility::Exception::BadFileVersion(filename, text.str());
    }
    drawnFromArchive = true;
    drawnArchiveCount = count;
    const std::size_t words = Chromosome::BinaryWordCount(lociCount);
    const std::size_t bytes = words * 4;

    // The individuals drawn with pairs the archive holds; the others are left
    // for ResolveGenotypes to report.
    for (std::size_t k = 0; k < individuals.size(); ++k) {
        if (k + 8 < individuals.size())
            __builtin_prefetch(individuals[k + 8]);
        Individual* individual = individuals[k];
        if (individual && individual->NeedsCompleteGenotypeInformation() &&
            individual->GetChromIDA(chromIndex) < count && individual->GetChromIDB(chromIndex) < count)
            drawnIndividuals.push_back(individual);
    }
    std::sort(drawnIndividuals.begin(), drawnIndividuals.end());
    drawnIndividuals.erase(std::unique(drawnIndividuals.begin(), drawnIndividuals.end()), drawnIndividuals.end());

    // Their haplotypes are filled in place, in the order of the records. The
    // lists are kept from one call to the next: a large allocation right
    // after a sample was drawn costs more than the reading.
    static thread_local std::vector<DrawnTarget> targets;
    targets.clear();
    drawnFilled.assign(drawnIndividuals.size(), 0);
    for (std::size_t k = 0; k < drawnIndividuals.size(); ++k) {
        Individual* individual = drawnIndividuals[k];
        Chromosome* first = nullptr;
        Chromosome* second = nullptr;
        if (!individual->HaplotypesToFill(chromIndex, first, second))
            continue;
        drawnFilled[k] = 1;
        targets.push_back(DrawnTarget{individual->GetChromIDA(chromIndex), first, nullptr});
        targets.push_back(DrawnTarget{individual->GetChromIDB(chromIndex), second, nullptr});
        individual->SizeMissingMarks(chromIndex, loci.size());
    }
    std::sort(targets.begin(), targets.end());

    // The archive is read in order, each record wanted straight into the
    // first haplotype that takes it and the bytes between records into a
    // scratch buffer, many records per system call: copying the bytes
    // between costs less than a call of its own per record. A longer stretch
    // without wanted records starts a new read after it, and so does a read
    // that has covered `span` bytes: the haplotypes of each read are
    // completed after it, while most of them are still in the cache.
    const unsigned long long skip = 128 * 1024;    // gap that ends a read
    const unsigned long long span = 2048 * 1024;   // archive bytes per read at most
    const std::size_t chunk = 16 * 1024;           // scratch buffer: the gaps go in pieces of this
    static thread_local std::vector<char> scratch;
    if (scratch.size() < chunk)
        scratch.resize(chunk);
    static thread_local std::vector<iovec> buffers;
    buffers.clear();
    unsigned long long readFrom = 0, position = 0;
    std::size_t batchFirst = 0;
    Moved read = Moved::All;
    bool complete = true;
    // Reads the records of targets batchFirst..end and completes them.
    auto readBatch = [&](std::size_t end) {
        if (buffers.empty())
            return;
        off_t offset = static_cast<off_t>(readFrom);
        read = TransferAll(fd.Get(), buffers, [&offset](int f, const iovec* v, int n) {
            const ssize_t done = ::preadv(f, v, n, offset);
            if (done > 0)
                offset += static_cast<off_t>(done);
            return done;
        });
        complete = read == Moved::All;
        buffers.clear();
        if (!complete)
            return;
        PieceRead(filename);
        for (std::size_t k = batchFirst; k < end; ++k) {
            const DrawnTarget& target = targets[k];
            AlleleBits& bits = target.chromosome->RawAlleles();
            std::uint32_t* w = Words(bits);
            const std::size_t held = WordCount(bits);
            if (target.source) {
                std::memcpy(w, Words(target.source->GetAlleles()), held * 4);
            } else if (!Utility::kLittleEndianHost) {
                for (std::size_t j = 0; j < held; ++j)
                    w[j] = SwapWord(w[j]);
            }
            target.chromosome->CompleteWords(lociCount, &modelLoci, true);
        }
        batchFirst = end;
    };
    for (std::size_t i = 0; i < targets.size() && complete;) {
        const unsigned record = targets[i].record;
        const unsigned long long at = 16 + static_cast<unsigned long long>(record) * bytes;
        if (buffers.empty() || at - position > skip || at - readFrom > span ||
            buffers.size() + skip / chunk + 2 > IOV_MAX) {
            readBatch(i);
            readFrom = position = at;
        }
        while (position < at) {
            const std::size_t gap = static_cast<std::size_t>(std::min<unsigned long long>(at - position, chunk));
            buffers.push_back(iovec{scratch.data(), gap});
            position += gap;
        }
        // The haplotypes lie all over the heap: the next ones are fetched
        // ahead.
        if (i + 8 < targets.size())
            __builtin_prefetch(targets[i + 8].chromosome, 1);
        Chromosome* first = targets[i].chromosome;
        first->Reset(&loci, expectedXO, &positionIndex);
        AlleleBits& bits = first->RawAlleles();
        first->PrepareWords(lociCount);
        const std::size_t held = WordCount(bits);   // words - 1 or words
        buffers.push_back(iovec{Words(bits), held * 4});
        if (words > held)
            buffers.push_back(iovec{scratch.data(), (words - held) * 4});
        position = at + bytes;
        // Further haplotypes drawn with the same record copy it once read.
        for (++i; i < targets.size() && targets[i].record == record; ++i) {
            targets[i].source = first;
            targets[i].chromosome->Reset(&loci, expectedXO, &positionIndex);
            targets[i].chromosome->PrepareWords(lociCount);
        }
    }
    if (complete)
        readBatch(targets.size());
    // Its length was checked when it was opened: a read that found its end
    // before, or another length or modification time now, is another
    // process's change meanwhile.
    const std::string how = read == Moved::Failed ? std::string() : ArchiveChange(fd.Get(), openedArchive, !complete);
    if (!how.empty()) {
        ReleaseDrawnChromosomes();
        RefuseChangedArchive(filename, how);
    }
    if (!complete) {
        ReleaseDrawnChromosomes();
        throw Utility::Exception::General(std::string("Pool archive, ") + filename + ", could not be read to its end.");
    }
}

void ChromPool::ReleaseDrawnChromosomes() {
    drawnIndividuals.clear();
    drawnFilled.clear();
    drawnFromArchive = false;
    drawnArchiveCount = 0;
}

bool ChromPool::LoadArchive(const char* filename) {
    // A closed pool reads again the archive it was closed on: its own, of
    // the generation it is at.
    ReadBinaryPhased(filename, closed, generation);
    if (pool.empty())
        Utility::Abort(std::string("Pool archive, ") + filename +
                       ", contained no pool data. Please make sure there is enough diskspace to write the pool data "
                       "to file\n");
    closed = false;
    return true;
}

} // namespace Simulation
