/*
 * Computes the pairwise LD records of a pass. CalculateLD2 counts, for every pair within reach,
 * the haplotypes set in both loci's bit rows; worker threads and the caller share this counting
 * chunk by chunk through RowCounter. It then turns each row of counts into statistics in locus
 * order, storing records, extending the block list and summing the distance bins. CalculateLD
 * instead counts each pair separately on the calling thread. Both size the record array from
 * WindowWidths, fill firstRecordOfLocus so the writers can find each locus's records, set
 * recordCount and validate the blocks; ChromPool::continueRunning can end CalculateLD2 early with
 * fewer records.
 */
#include "ld/LdPlotter.h"

#include "foundation/ThreadCount.h"
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "ld/LdStatistics.h"
#include "ld/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace Simulation {
namespace Visualization {

namespace {

// std::clock measures processor time of the whole process, so the time of worker threads is
// counted too.
double ProcessSeconds(std::clock_t from) { return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC; }

// Processor time of the calling thread, in seconds.
double ThreadSeconds() {
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Rows are counted in chunks of about this many pairs.
const std::size_t pairsPerChunk = 4096;
// A chunk closes at 4096 pairs or 512 rows, whichever comes first, so a run of rows with tiny
// windows still forms bounded chunks.
const std::size_t rowsPerChunk = 512;

// The counting of one pass, shared by the caller and its workers. Workers
// take chunks in order and count them; the caller consumes the chunks in
// order, counting a chunk itself when no worker has taken it yet.
class RowCounter {
public:
    RowCounter(const HaplotypeMatrix& matrix, const std::vector<unsigned>& widths,
               const std::vector<std::size_t>& pairStart, unsigned* both)
        : matrix(matrix), widths(widths), pairStart(pairStart), both(both), next(0), stop(false) {
        // widths has one entry per locus, and the last locus has no row, so there are loci - 1
        // rows.
        const std::size_t rows = widths.empty() ? 0 : widths.size() - 1;
        std::size_t pairs = 0;
        chunkStart.push_back(0);
        for (std::size_t r = 0; r < rows; ++r) {
            pairs += widths[r];
            // For example, widths 3000, 2000 and 10 close the first chunk after rows 0 and 1 (5000
            // pairs), so the next chunk starts at row 2.
            if (pairs >= pairsPerChunk || r + 1 - chunkStart.back() >= rowsPerChunk) {
                chunkStart.push_back(r + 1);
                pairs = 0;
            }
        }
        // The final partial chunk is closed here, but no empty chunk is added when the last row
        // already closed one. With no rows, chunkStart is {0} and there are no chunks.
        if (chunkStart.back() != rows)
            chunkStart.push_back(rows);
        done.assign(chunkStart.size() - 1, 0);
    }

    ~RowCounter() { Finish(); }

    std::size_t Chunks() const { return done.size(); }
    std::size_t FirstRow(std::size_t chunk) const { return chunkStart[chunk]; }
    std::size_t EndRow(std::size_t chunk) const { return chunkStart[chunk + 1]; }

    // Starts up to `count` workers; those the system refuses are left out and
    // their share falls to the caller.
    void StartWorkers(unsigned count) {
        // Starting stops at the first thread refused; Await then counts whatever chunks no worker
        // takes.
        for (unsigned t = 0; t < count; ++t)
            if (!StartWorker(workers, [this] { Work(); }))
                break;
    }

    // Waits until the chunk is counted, counting chunks itself meanwhile when
    // none is taken.
    void Await(std::size_t chunk) {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (done[chunk])
                    return;
            }
            // Chunks are handed out in order, so next <= chunk means this chunk is still untaken:
            // the caller counts the next chunk itself and checks again. Otherwise a thread holds
            // it, and the caller waits.
            if (next.load() <= chunk) {
                if (!CountNext())
                    continue;
            } else {
                std::unique_lock<std::mutex> hold(lock);
                // done is set under the same lock, so the predicate also catches a notification
                // sent before the wait began, and it guards against spurious wakeups.
                counted.wait(hold, [&] { return done[chunk] != 0; });
                return;
            }
        }
    }

    // Stops the workers after their current chunk and joins them.
    void Finish() {
        // Workers check stop only between chunks, so a chunk in progress is finished before join
        // returns, while chunks not yet taken stay uncounted. A second call finds no workers left.
        stop.store(true);
        for (std::thread& t : workers)
            t.join();
        workers.clear();
    }

private:
    void Work() {
        while (!stop.load())
            if (!CountNext())
                return;
    }

    // Takes the next chunk and counts it; false when none is left.
    bool CountNext() {
        // fetch_add gives each chunk index to exactly one thread; an index past the end only means
        // no work is left.
        const std::size_t chunk = next.fetch_add(1);
        if (chunk >= done.size())
            return false;
        const std::size_t words = matrix.Words();
        for (std::size_t r = chunkStart[chunk]; r < chunkStart[chunk + 1]; ++r) {
            const std::uint64_t* a = matrix.Row(r);
            unsigned* out = both + pairStart[r];
            // Each row writes only its own slice of both, from pairStart[r] for widths[r] entries,
            // so no two threads write the same entries.
            for (unsigned k = 0; k < widths[r]; ++k)
                out[k] = HaplotypeMatrix::PopcountAnd(a, matrix.Row(r + 1 + k), words);
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            done[chunk] = 1;
        }
        counted.notify_all();
        return true;
    }

    const HaplotypeMatrix& matrix;
    const std::vector<unsigned>& widths;
    const std::vector<std::size_t>& pairStart;
    unsigned* both;
    std::vector<std::size_t> chunkStart;
    std::vector<char> done;   // guarded by lock
    std::atomic<std::size_t> next;
    std::atomic<bool> stop;
    std::mutex lock;
    std::condition_variable counted;
    std::vector<std::thread> workers;
};

} // namespace

// A sliding window in which end only moves forward. This relies on every locus out of reach of i
// being out of reach of later loci as well. widths[i] counts the loci after i within reach; for
// example, five loci that each reach only the next give 1, 1, 1, 1, 0.
std::vector<unsigned> LdPlotter::WindowWidths() const {
    const std::size_t n = loci.size();
    std::vector<unsigned> widths(n, 0);
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        end = std::max(end, i + 1);
        while (end < n && InReach(static_cast<unsigned>(i), static_cast<unsigned>(end)))
            ++end;
        widths[i] = static_cast<unsigned>(end - i - 1);
    }
    return widths;
}

std::size_t LdPlotter::AllocateRecords(const std::vector<unsigned>& widths, bool markers) {
    // The capacity holds one slot per pair and, when markers are requested, one marker per row
    // with an empty window, plus the end marker. For example, widths 2, 0, 1, 0 with markers give
    // 1 + 2 + 1 + 1 = 5.
    std::size_t capacity = 1;   // the end marker
    for (std::size_t i = 0; i + 1 < widths.size(); ++i)
        capacity += widths[i] > 0 ? widths[i] : (markers ? 1 : 0);
    if (ldRecords && recordCapacity == capacity) {
        // A pass run again refills the records it had: the same rows.
        std::fill(ldRecords.get(), ldRecords.get() + capacity, LdRecord());
    } else {
        ldRecords.reset();
        ldRecords = MakeLargeArray<LdRecord>(capacity);
    }
    // One zeroed start offset per locus, with at least one entry so that even a pass without loci
    // has an array.
    firstRecordOfLocus.reset(new unsigned[std::max<std::size_t>(widths.size(), 1)]());
    recordCount = 0;
    recordCapacity = capacity;
    return capacity;
}

void LdPlotter::ResetBlocks() {
    blocks.Purge();
    blocks.SetIndexBounds(0, loci.empty() ? 0 : static_cast<unsigned>(loci.size() - 1));
}

void LdPlotter::StoreMarker(std::size_t position) { ldRecords[position] = LdRecord(); }

void LdPlotter::StorePair(std::size_t position, unsigned i, unsigned j, const LdValues& values) {
    LdRecord& record = ldRecords[position];
    record.locusA = &loci[i];
    record.locusB = &loci[j];
    record.dPrime = values.dPrime;
    record.lod = values.lod;
    record.rSquared = values.rSquared;
    record.sentinel = false;
    // Each stored pair also extends the block list with its D', so the blocks grow in record
    // order.
    blocks.Append(i, j, loci, values.dPrime);
}

void LdPlotter::FeedDistancePlots(unsigned i, unsigned j, float dPrime, float rSquared) {
    // Loci are sorted by location, so j lies at or after i.
    const unsigned bin = (loci[j].GetLocation() - loci[i].GetLocation()) / LdLinePlot::DefaultBinSize;
    if (bin >= distanceBinCounts.size())
        return;
    dPrimeBinSums[bin] += dPrime;
    rSquaredBinSums[bin] += rSquared;
    ++distanceBinCounts[bin];
}

void LdPlotter::StartDistancePlots() {
    dPrimePlot.Init(maxSnpDistance, "DPrime");
    rSquaredPlot.Init(maxSnpDistance, "RSquared");
    // There is one bin per 1000 bp up to maxSnpDistance inclusive; for example, 50000 gives 51
    // bins, 0 to 50.
    const std::size_t bins = maxSnpDistance / LdLinePlot::DefaultBinSize + 1;
    dPrimeBinSums.assign(bins, 0.0f);
    rSquaredBinSums.assign(bins, 0.0f);
    distanceBinCounts.assign(bins, 0u);
}

void LdPlotter::FinishDistancePlots() {
    // The totals go into the plots only after all pairs have been summed; the vectors are then
    // released.
    for (std::size_t bin = 0; bin < distanceBinCounts.size(); ++bin) {
        dPrimePlot.AddBinTotals(static_cast<unsigned>(bin), dPrimeBinSums[bin], distanceBinCounts[bin]);
        rSquaredPlot.AddBinTotals(static_cast<unsigned>(bin), rSquaredBinSums[bin], distanceBinCounts[bin]);
    }
    std::vector<float>().swap(dPrimeBinSums);
    std::vector<float>().swap(rSquaredBinSums);
    std::vector<unsigned>().swap(distanceBinCounts);
    dPrimePlot.Close();
    rSquaredPlot.Close();
}

std::size_t LdPlotter::StoreRow(unsigned i, unsigned width, const unsigned* both, std::size_t position) {
    const unsigned last = static_cast<unsigned>(loci.size() - 1);
    const unsigned n = static_cast<unsigned>(matrix.Haplotypes());
    const unsigned allele2I = matrix.Allele2(i);
    for (unsigned k = 0; k < width; ++k) {
        const unsigned j = i + 1 + k;
        const unsigned allele2J = matrix.Allele2(j);
        Probabilities p;
        // From n haplotypes, allele-2 counts ci and cj and the joint count b: ab = b, aB = ci - b,
        // Ab = cj - b, AB = n - ci - cj + b. For example, n 100, ci 30, cj 40 and b 20 give 20,
        // 10, 20 and 50.
        p.count[Probabilities::ab] = both[k];
        p.count[Probabilities::aB] = allele2I - both[k];
        p.count[Probabilities::Ab] = allele2J - both[k];
        p.count[Probabilities::AB] = n - allele2I - allele2J + both[k];
        p.SetFrequencies();
        p.locusI = i;
        p.locusJ = j;
        const LdValues values = PairStatistics(loci[i], loci[j], i, j, p);
        StorePair(position++, i, j, values);
        FeedDistancePlots(i, j, values.dPrime, values.rSquared);
    }
    // The block reaching from i is truncated at the first locus out of reach. A row that is empty
    // for this reason gets the marker slot that AllocateRecords reserved for it.
    if (i + width < last) {   // the row ends at the distance limit
        blocks.TruncateBlock(i, i + width + 1);
        if (width == 0)
            StoreMarker(position++);
    }
    return position;
}

void LdPlotter::CalculateLD2(const char*) {
    const std::clock_t started = std::clock();
    double statistics = 0.0;

    ResetBlocks();
    StartDistancePlots();
    const std::vector<unsigned> widths = WindowWidths();
    AllocateRecords(widths, true);
    std::size_t position = 0;

    if (!loci.empty()) {
        const unsigned last = static_cast<unsigned>(loci.size() - 1);
        // The bit matrix is rebuilt when its haplotype count no longer matches the counted
        // chromosomes.
        if (matrix.Haplotypes() != CountedChromosomes())   // the LD settings changed since construction
            matrix.Build(chromosomes, CountedChromosomes(), loci);

        // pairStart[i] is the offset of row i's counts in both; for example, widths 2, 0, 1 give
        // 0, 2, 2, 3.
        std::vector<std::size_t> pairStart(widths.size() + 1, 0);
        for (std::size_t i = 0; i < widths.size(); ++i)
            pairStart[i + 1] = pairStart[i] + widths[i];
        LargeArray<unsigned> both = MakeLargeArray<unsigned>(pairStart.back());

        RowCounter counter(matrix, widths, pairStart, both.get());
        // Threads beyond the chunks, or beyond what the machine runs at once,
        // would count nothing.
        counter.StartWorkers(Utility::WorkThreads(PoolManager::threadsPerChrom, counter.Chunks()) - 1);

        bool running = true;
        // Chunks are consumed strictly in order, so the records come out in locus order whichever
        // thread counted them.
        for (std::size_t chunk = 0; chunk < counter.Chunks() && running; ++chunk) {
            counter.Await(chunk);
            const double from = ThreadSeconds();
            for (std::size_t r = counter.FirstRow(chunk); r < counter.EndRow(chunk); ++r) {
                // When the run is stopped partway through a chunk, the rows stored so far remain
                // and the rows left get no records.
                if (!ChromPool::continueRunning) {
                    running = false;
                    break;
                }
                const unsigned i = static_cast<unsigned>(r);
                firstRecordOfLocus[i] = static_cast<unsigned>(position);
                position = StoreRow(i, widths[i], both.get() + pairStart[i], position);
                if (ChromPool::continueRunning) {
                    // After each row the end marker and firstRecordOfLocus[last] are placed at the
                    // current end. An interrupted pass therefore still ends with a marker, which
                    // the next row's first record overwrites.
                    StoreMarker(position);
                    firstRecordOfLocus[last] = static_cast<unsigned>(position);
                }
            }
            statistics += ThreadSeconds() - from;
        }
        // The workers are joined before both and pairStart go out of scope.
        counter.Finish();
        if (running && ChromPool::continueRunning) {   // the last locus: no row of its own
            firstRecordOfLocus[last] = static_cast<unsigned>(position);
            StoreMarker(position);
        }
    }
    // recordCount leaves out the end marker, which sits at position.
    recordCount = position;

    std::ostringstream line;
    line << std::fixed << std::setprecision(8) << "\nCalculating LD Took: " << ProcessSeconds(started) << " ("
         << statistics << ")\n";
    std::cout << line.str();
    FinishDistancePlots();

    blocks.ValidateBlocks(loci, nullptr);
}

// This variant runs on one thread without distance plots or markers for empty rows, counting each
// pair's frequencies from the loci IDs and printing each row's time.
void LdPlotter::CalculateLD() {
    ResetBlocks();
    const std::vector<unsigned> widths = WindowWidths();
    AllocateRecords(widths, false);
    std::size_t position = 0;

    if (!loci.empty()) {
        const unsigned last = static_cast<unsigned>(loci.size() - 1);
        std::cout << "Attempting to write LD data for SNPs " + loci[0].GetLabel() + "\t" + loci[last].GetLabel() +
                         "\n";
        for (unsigned i = 0; i <= last; ++i) {
            const std::clock_t rowStarted = std::clock();
            firstRecordOfLocus[i] = static_cast<unsigned>(position);
            for (unsigned j = i + 1; j <= last && InReach(i, j); ++j) {
                Probabilities p;
                CountFrequencies(loci[i].GetID(), loci[j].GetID(), p);
                p.locusI = i;
                p.locusJ = j;
                const LdValues values = PairStatistics(loci[i], loci[j], i, j, p);
                StorePair(position++, i, j, values);
            }
            // The end marker is rewritten after every row at the current end, and the next row's
            // first pair overwrites it.
            StoreMarker(position);
            firstRecordOfLocus[last] = static_cast<unsigned>(position);

            std::ostringstream line;
            line << std::setw(6) << i << " " << std::fixed << std::setprecision(6) << ProcessSeconds(rowStarted)
                 << "\n";
            std::cout << line.str();
        }
    }
    recordCount = position;
    blocks.ValidateBlocks(loci, nullptr);
}

} // namespace Visualization
} // namespace Simulation
