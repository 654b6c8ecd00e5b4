/*
 * Copies one pool's chromosomes and the loci above a minor-allele-frequency threshold into a
 * plotter, then counts two-locus haplotypes for LD. The constructor keeps only the chromosomes
 * that counting reads, keeps the loci sorted by location and builds the bit matrix from both.
 * CountRC sizes pair tables by scanning distance windows over the sorted loci. The counting
 * methods fill a Probabilities table with four haplotype counts per partner, over one slice of
 * chromosomes at a time. ThreadedFrequencyCount hands slices to worker jobs, counts the last slice
 * itself, joins the workers and adds their tables into its own.
 */
#include "ld/LdPlotter.h"

#include "foundation/ThreadCount.h"
#include "genome/ChromPool.h"
#include "ld/WorkerThreads.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <thread>

namespace Simulation {
namespace Visualization {

namespace {

// Chromosomes counted out of `available`: with fastLD at most
// maxLDIndividuals.
std::size_t CountLimit(std::size_t available) {
    // Caps the count only under fastLD; for example, 5000 available with a cap of 1000 gives 1000.
    if (ChromPool::fastLD && available > ChromPool::maxLDIndividuals)
        return ChromPool::maxLDIndividuals;
    return available;
}

} // namespace

LdPlotter::LdPlotter(float mafThreshold, std::vector<Chromosome>& source, std::vector<Locus>& sourceLoci)
    : rankedBlocks(nullptr), mafThreshold(mafThreshold), minBlockDensity(0), maxBlockDensity(0),
      ldRecords(nullptr, LargeArrayDeleter<LdRecord>{}), recordCount(0),
      recordCapacity(0), blocks(0.999f) {
    // Only the chromosomes that counting reads are copied.
    const std::size_t counted = CountLimit(source.size());
    // counted never exceeds source.size(), so the end iterator stays within the vector.
    chromosomes.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(counted));
    for (const Locus& l : sourceLoci)
        if (l.GetMinAlleleFreq() > mafThreshold)
            loci.push_back(l);
    // The window scans and the counting loop's early break rely on ascending location; the stable
    // sort keeps loci that share a location in their input order.
    std::stable_sort(loci.begin(), loci.end(), SortByLocation());
    // The counted chromosomes laid out once, one bit vector per locus.
    matrix.Build(chromosomes, CountedChromosomes(), loci);
}

LdPlotter::~LdPlotter() {}

void LdPlotter::SetLabel(const char* text) { label = text ? text : ""; }

std::vector<BlockListNode*>* LdPlotter::Init() {
    // Points into the block list rather than copying it, so each call re-sorts the same vector the
    // plotter owns.
    rankedBlocks = &blocks.validBlocks;
    std::stable_sort(rankedBlocks->begin(), rankedBlocks->end(), BlockSizeEval());
    return rankedBlocks;
}

unsigned LdPlotter::CountedChromosomes() const { return static_cast<unsigned>(CountLimit(chromosomes.size())); }

bool LdPlotter::InReach(unsigned i, unsigned j) const {
    const std::uint64_t a = loci[i].GetLocation(), b = loci[j].GetLocation();
    // The subtraction is done the larger-minus-smaller way so the unsigned difference cannot wrap.
    const std::uint64_t distance = a > b ? a - b : b - a;
    // The test is strict, so a partner exactly maxSnpDistance away is out of reach.
    return distance < maxSnpDistance;
}

void LdPlotter::CountRC(unsigned long first, unsigned long last, unsigned long& rows, unsigned long& columns) const {
    rows = columns = 0;
    const unsigned long n = loci.size();
    // A range past the end is clamped to the last locus; with no loci, both outputs stay 0.
    if (n <= last) {
        std::ostringstream text;
        text << "Trying to count " << last << " rows even though there are only " << n << " available\n"
             << "OK, we can't search past the end of the locus array\n";
        std::cout << text.str();
        if (n == 0)
            return;
        last = n - 1;
    }
    for (unsigned long i = first; i <= last; ++i) {
        ++columns;
        unsigned long j = i + 1;
        // j stops at the first partner out of reach, so j - i counts locus i and its partners. For
        // loci at 0, 100k, 300k and 600k with a 500k limit, i = 0 stops at j = 3, a width of 3.
        while (j <= last && InReach(static_cast<unsigned>(i), static_cast<unsigned>(j)))
            ++j;
        rows = std::max(rows, j - i);
    }
    // A window can never be taller than the number of columns in the range.
    if (rows > columns) {
        rows = columns;
        std::cout << std::string("Rows adjusted to match columns\n");
    }
}

void LdPlotter::CountRC(unsigned long& rows, unsigned long& columns) const {
    if (loci.empty()) {
        rows = columns = 0;
        return;
    }
    CountRC(0, loci.size() - 1, rows, columns);
}

void LdPlotter::CountFrequencies(unsigned idI, unsigned idJ, Probabilities& p) const {
    for (unsigned& c : p.count)
        c = 0;
    const std::size_t n = CountedChromosomes();
    for (std::size_t c = 0; c < n; ++c) {
        const unsigned a = chromosomes[c].Allele(idI) ? 1 : 0;
        const unsigned b = chromosomes[c].Allele(idJ) ? 1 : 0;
        // Slot 2a+b: 0 means neither allele bit is set, 1 only J's, 2 only I's, 3 both.
        ++p.count[2 * a + b];
    }
    p.SetFrequencies();
}

void LdPlotter::CountFrequencies(unsigned i, unsigned firstPartner, unsigned lastPartner,
                                 std::unique_ptr<Probabilities[]>& p) const {
    // Every counted chromosome in one slice: each adds one count to every
    // partner in reach, so the slice's check never fires.
    CountFrequencies(i, firstPartner, lastPartner, p, 0, CountedChromosomes());
}

void LdPlotter::CountFrequencies(unsigned i, unsigned firstPartner, unsigned lastPartner,
                                 std::unique_ptr<Probabilities[]>& p, unsigned firstChromosome,
                                 unsigned chromosomeCount) const {
    // Any old table is released first, even when the call then returns early, so p is null after
    // an early return.
    if (p) {
        std::cout << std::string("Deleting P\n");
        p.reset();
    }
    // No table is built for the last row, an empty partner range or an index past the loci.
    if (i == lastPartner || firstPartner > lastPartner || i >= loci.size() || lastPartner >= loci.size())
        return;
    const unsigned m = lastPartner - firstPartner + 1;
    p.reset(new Probabilities[m]);
    // Counts are kept flat, four per partner, and copied into the records after the loop.
    std::vector<unsigned> counts(static_cast<std::size_t>(m) * 4, 0);

    // The slice is clipped to the counted chromosomes.
    const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(firstChromosome) + chromosomeCount,
                                                  CountedChromosomes());
    const unsigned idI = loci[i].GetID();
    for (std::size_t c = firstChromosome; c < end; ++c) {
        const Chromosome& chrom = chromosomes[c];
        const unsigned a = chrom.Allele(idI) ? 2 : 0;
        for (unsigned j = firstPartner; j <= lastPartner; ++j) {
            // Because loci are sorted, the first partner out of reach ends the row. Later partners
            // keep zero counts and their sums stay 0.
            if (!InReach(i, j))
                break;
            const unsigned b = chrom.Allele(loci[j].GetID()) ? 1 : 0;
            ++counts[static_cast<std::size_t>(j - firstPartner) * 4 + a + b];
        }
    }

    std::ostringstream problems;
    for (unsigned k = 0; k < m; ++k) {
        Probabilities& record = p[k];
        for (int h = 0; h < 4; ++h)
            record.count[h] = counts[static_cast<std::size_t>(k) * 4 + h];
        record.SetFrequencies();
        record.locusI = i;
        record.locusJ = firstPartner + k;
        const unsigned sum = record.count[0] + record.count[1] + record.count[2] + record.count[3];
        // A sum that is neither 0 nor the slice's chromosome count is collected and printed on
        // standard error.
        if (sum != 0 && sum != chromosomeCount)
            problems << " An inconsistency was encountered when counting frequencies for " << i << "x"
                     << firstPartner + k << " (" << k << ")\n\t" << record.count[0] << " + " << record.count[1]
                     << " + " << record.count[2] << " + " << record.count[3] << " != " << chromosomeCount << "\n";
    }
    if (!problems.str().empty())
        std::cerr << problems.str();
}

void* LdPlotter::CountFrequencies(void* work) {
    FrequencyCountJob* job = static_cast<FrequencyCountJob*>(work);
    job->plotter->CountFrequencies(job->locusIndex, job->firstPartner, job->lastPartner, job->probabilities,
                                   job->firstChromosome, job->chromosomeCount);
    // Returns the job itself; the result is in job->probabilities.
    return job;
}

std::unique_ptr<Probabilities[]> LdPlotter::ThreadedFrequencyCount(unsigned i, unsigned firstPartner,
                                                                   unsigned lastPartner, unsigned threads) const {
    if (firstPartner > lastPartner)
        return nullptr;
    const unsigned m = lastPartner - firstPartner + 1;
    const unsigned n = CountedChromosomes();
    // Each thread counts a share of the chromosomes: no more threads than
    // chromosomes, nor than the machine runs at once.
    threads = Utility::WorkThreads(threads, n);

    std::vector<std::unique_ptr<FrequencyCountJob> > jobs;
    std::vector<std::thread> running;
    unsigned offset = 0;
    if (threads > 1) {
        // Each worker takes share chromosomes and the caller takes the remainder. For n = 10 and
        // three threads, share is 3: workers count [0,3) and [3,6), and the caller counts 6..9.
        const unsigned share = n / threads;
        for (unsigned t = 0; t + 1 < threads; ++t) {
            jobs.emplace_back(new FrequencyCountJob{i, firstPartner, lastPartner, nullptr, this, t * share, share});
            FrequencyCountJob* job = jobs.back().get();
            // If a worker cannot be started, its slice is counted at once on this thread.
            const bool started = StartWorker(running, [job] { CountFrequencies(static_cast<void*>(job)); });
            if (!started)   // counted here instead
                CountFrequencies(static_cast<void*>(job));
        }
        offset = (threads - 1) * share;
    }

    std::unique_ptr<Probabilities[]> table;
    // The caller counts its own slice while the workers run; its table becomes the result that the
    // job tables are added into.
    CountFrequencies(i, firstPartner, lastPartner, table, offset, n - offset);
    // All workers must be joined before their tables are read.
    for (std::thread& t : running)
        t.join();
    // The same early-return conditions apply to every slice, so a null table here means there is
    // nothing to return.
    if (!table)
        return nullptr;

    for (const std::unique_ptr<FrequencyCountJob>& job : jobs) {
        if (!job->probabilities)
            continue;
        for (unsigned k = 0; k < m; ++k)
            for (int h = 0; h < 4; ++h)
                table[k].count[h] += job->probabilities[k].count[h];
    }
    // Destroying the jobs frees their tables once they have been merged.
    jobs.clear();

    std::ostringstream problems;
    for (unsigned k = 0; k < m; ++k) {
        table[k].SetFrequencies();
        const unsigned total = static_cast<unsigned>(table[k].total);
        // After merging, each in-reach partner should total every counted chromosome; partners out
        // of reach total 0 and are not reported.
        if (total != n && total != 0) {
            problems << "We have a problem with " << i << ", " << firstPartner << "-" << lastPartner << " (" << k
                     << ") " << total << " != " << n << "\n";
            table[k].Report(problems);
        }
    }
    if (!problems.str().empty())
        std::cout << problems.str();
    return table;
}

} // namespace Visualization
} // namespace Simulation
