// Writing and reading the archive of 100,000 chromosomes x 20,000 loci, next
// to a plain sequential write and read of the same number of bytes. Writing
// includes the archive's checksum. Reading is measured three times: into a
// pool that holds its chromosomes, unchecked and checked against the
// checksum its generation's record lists (both against a plain read into
// memory in use), and into an empty pool (against a plain read into new
// memory). Throughput ratios: bytes_per_second of each archive reader over
// its plain baseline.
#include "genome/ChromPool.h"

#include "foundation/Checksum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned kChromosomes = 100000;
const unsigned kLoci = 20000;
const std::size_t kChunk = 1 << 20;   // the plain reader and writer move 1 MB at a time

std::string Scratch(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/corvanta_bench_" + std::to_string(getpid()) + "_" + name;
}

std::size_t ArchiveBytes() {
    return 16 + static_cast<std::size_t>(kChromosomes) * Simulation::Chromosome::BinaryWordCount(kLoci) * 4;
}

Simulation::ChromPool& SharedPool() {
    static std::unique_ptr<Simulation::ChromPool> pool;
    if (!pool) {
        pool.reset(new Simulation::ChromPool(0, 1u));
        pool->SetLabel("bench");
        Simulation::ChromPool::BlockDefinition block = {kLoci, kLoci + 1, 0.00002f, 0.00005f, 0.00002f, 0.00005f, 1.0f, 0};
        pool->DefineDefaultBlock(block);
        std::map<std::string, Simulation::Locus> labels;
        pool->InitLoci(0, labels);
        pool->BuildPool(200);
        std::vector<Simulation::Chromosome>& chromosomes = pool->GetPool();
        chromosomes.reserve(kChromosomes);
        for (unsigned i = 200; i < kChromosomes; ++i)
            chromosomes.push_back(chromosomes[i % 200]);
    }
    return *pool;
}

void BM_ArchiveWrite(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedPool();
    const std::string name = Scratch("archive.phased");
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(name.c_str());   // both writers start from no file
        state.ResumeTiming();
        pool.WriteBinaryPhased(name.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ArchiveBytes()));
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pool over the shared pool's loci, copied through a locus stream.
std::unique_ptr<Simulation::ChromPool> Reader() {
    Simulation::ChromPool& pool = SharedPool();
    std::unique_ptr<Simulation::ChromPool> reader(new Simulation::ChromPool(0, 1u));
    reader->SetLabel("bench");
    std::ostringstream loci;
    loci << "t\nc\nh\n";
    for (const Simulation::Locus& l : pool.GetLoci())
        loci << l.GetLabel() << " 0.5 0.5 " << l.GetRecombFraction() << " " << l.GetLocation() << " d\n";
    std::istringstream in(loci.str());
    std::map<std::string, Simulation::Locus> labels;
    std::streambuf* console = std::cout.rdbuf(nullptr);
    reader->LoadLoci(in, labels, true);
    std::cout.rdbuf(console);
    return reader;
}

// Reading an archive again into a pool that holds its chromosomes: their
// storage is reused (a warm-up read, not timed, makes it).
void BM_ArchiveRead(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedPool();
    const std::string name = Scratch("archive.phased");
    pool.WriteBinaryPhased(name.c_str());
    std::unique_ptr<Simulation::ChromPool> reader = Reader();
    reader->ReadBinaryPhased(name.c_str(), true);
    for (auto _ : state)
        reader->ReadBinaryPhased(name.c_str(), true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ArchiveBytes()));
    std::remove(name.c_str());
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void PlainReadInto(char* to, const std::string& name, std::size_t bytes, benchmark::State& state) {
    std::ifstream in(name.c_str(), std::ios::binary);
    std::size_t got = 0;
    for (std::size_t at = 0; at < bytes; at += kChunk) {
        in.read(to + at, static_cast<std::streamsize>(std::min(kChunk, bytes - at)));
        got += static_cast<std::size_t>(in.gcount());
    }
    if (got != bytes)
        state.SkipWithError("short read");
    benchmark::DoNotOptimize(to);
}

// The same read of an archive that a generation's record lists: every byte
// goes through the checksum as it is copied into the chromosomes, and the
// file is checked against the record. Its baseline is BM_ArchiveRead.
void BM_ArchiveReadChecked(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedPool();
    const std::string name = Scratch("archive.phased");
    pool.WriteBinaryPhased(name.c_str());
    std::unique_ptr<Simulation::ChromPool> reader = Reader();
    reader->ExpectFiles(pool.GetArchiveDigest(), Simulation::FileDigest(), Simulation::FileDigest());
    reader->ReadBinaryPhased(name.c_str(), true);
    for (auto _ : state)
        reader->ReadBinaryPhased(name.c_str(), true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ArchiveBytes()));
    std::remove(name.c_str());
}
BENCHMARK(BM_ArchiveReadChecked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The check alone, as the reader makes it: the archive's bytes in the page
// cache, mapped into memory here only to hold them (once, outside the
// timing: the load reads them anyway), through the checksum in the reader's
// pieces (the header, then a window of records at a time:
// ChromPool::archiveReadWindow), compared with the length and checksum its
// record lists. Its baseline is BM_PlainRead. (The whole load with and
// without the check: BM_ArchiveReadChecked against BM_ArchiveRead.)
void BM_ArchiveCheck(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedPool();
    const std::string name = Scratch("archive.phased");
    pool.WriteBinaryPhased(name.c_str());
    const Simulation::FileDigest listed = pool.GetArchiveDigest();
    const std::size_t bytes = ArchiveBytes();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    void* map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
        state.SkipWithError("cannot map the archive");
    } else {
        const char* at = static_cast<const char*>(map);
        const std::size_t record = Simulation::Chromosome::BinaryWordCount(kLoci) * 4;
        const std::size_t window = std::max<std::size_t>(1, Simulation::ChromPool::archiveReadWindow / record) * record;
        for (auto _ : state) {
            Utility::Checksum sum;
            sum.Update(at, 16);
            for (std::size_t done = 16; done < bytes; done += window)
                sum.Update(at + done, std::min(window, bytes - done));
            if (sum.Bytes() != listed.size || sum.Digest() != listed.hash)
                state.SkipWithError("the archive differs from its record");
        }
        ::munmap(map, bytes);
    }
    if (fd >= 0)
        ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::remove(name.c_str());
}
BENCHMARK(BM_ArchiveCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Reading an archive into a pool that holds no chromosomes, as a run that
// loads a generation does: all storage is new.
void BM_ArchiveReadFresh(benchmark::State& state) {
    Simulation::ChromPool& pool = SharedPool();
    const std::string name = Scratch("archive.phased");
    pool.WriteBinaryPhased(name.c_str());
    std::unique_ptr<Simulation::ChromPool> reader = Reader();
    for (auto _ : state) {
        reader->ReadBinaryPhased(name.c_str(), true);
        state.PauseTiming();
        reader->GetPool().clear();
        reader->GetPool().shrink_to_fit();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ArchiveBytes()));
    std::remove(name.c_str());
}
BENCHMARK(BM_ArchiveReadFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWrite(benchmark::State& state) {
    const std::string name = Scratch("plain.bin");
    const std::size_t bytes = ArchiveBytes();
    std::vector<char> data(bytes, 7);
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(name.c_str());
        state.ResumeTiming();
        std::ofstream out(name.c_str(), std::ios::binary | std::ios::trunc);
        for (std::size_t at = 0; at < bytes; at += kChunk)
            out.write(data.data() + at, static_cast<std::streamsize>(std::min(kChunk, bytes - at)));
        out.close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();


void WritePlainFile(const std::string& name, std::size_t bytes) {
    std::vector<char> data(bytes, 7);
    std::ofstream out(name.c_str(), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(bytes));
}

// The baseline of BM_ArchiveRead: the same bytes into memory already in use.
void BM_PlainRead(benchmark::State& state) {
    const std::string name = Scratch("plain.bin");
    const std::size_t bytes = ArchiveBytes();
    WritePlainFile(name, bytes);
    std::vector<char> data(bytes, 7);
    PlainReadInto(data.data(), name, bytes, state);   // warm-up, as for the archive
    for (auto _ : state)
        PlainReadInto(data.data(), name, bytes, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::remove(name.c_str());
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The baseline of BM_ArchiveReadFresh: the same bytes into new memory.
void BM_PlainReadFresh(benchmark::State& state) {
    const std::string name = Scratch("plain.bin");
    const std::size_t bytes = ArchiveBytes();
    WritePlainFile(name, bytes);
    for (auto _ : state) {
        std::unique_ptr<char[]> data(new char[bytes]);
        PlainReadInto(data.get(), name, bytes, state);
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::remove(name.c_str());
}
BENCHMARK(BM_PlainReadFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
