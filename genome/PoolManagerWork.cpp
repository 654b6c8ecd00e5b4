#include "genome/PoolManager.h"

#include "foundation/Exception.h"
#include "genome/GenerationRecord.h"
#include "genome/GrowthRate.h"

#include <exception>
#include <functional>
#include <iostream>
#include <system_error>
#include <thread>

namespace Simulation {

std::function<void(unsigned, bool)> PoolManager::saveObserver;

// Shared by the workers of one AdvanceGenerations call.
struct PoolManager::WorkRecord {
    bool closePools;
    unsigned generations;
    PopulationGrowth::GrowthRate* growth;
    // Removes the record of the generation saved right before the first of
    // its files is replaced, by whichever worker gets there first.
    RecordRemoval& removal;
    // The first failure of any worker; guarded by chromPoolLock.
    std::exception_ptr failure;
};

void PoolManager::AdvanceWorker(WorkRecord& work) {
    ServePools(work.failure, [&](ChromPool* pool, unsigned index) {
        // The generation this pool saves, once it is known.
        unsigned saving = RecordRemoval::kUnknown;
        try {
            return AdvancePool(work, pool, index, saving);
        } catch (...) {
            // No other worker replaces a file from now on: a failure before
            // the first replacement leaves the generation saved before whole.
            work.removal.Stop(std::current_exception(), saving);
            if (saveObserver)
                saveObserver(index, true);
            throw;
        }
    });
}

bool PoolManager::AdvancePool(WorkRecord& work, ChromPool* pool, unsigned index, unsigned& saving) {
    if (!ChromPool::continueRunning)
        return false;
    const unsigned start = pool->GetGeneration();
    if (work.closePools) {
        const std::string name = GeneratePhasedFilename(generation, index, prefix.c_str(), false);
        // Generation zero can be rebuilt from memory; a later generation
        // must never be advanced from stale memory.
        const char* const rebuilding = "Starting at generation 0, but unable to load. Rebuilding the loci\n";
        try {
            pool->LoadArchive(name.c_str());
        } catch (const Utility::Exception::Base& e) {
            if (generation != 0)
                throw;
            std::cout << e.GetErrorMessage() << "\n" << rebuilding << std::flush;
        } catch (...) {
            if (generation != 0)
                throw;
            std::cout << rebuilding << std::flush;
        }
    }
    const unsigned reached =
        pool->AdvanceGenerations(work.generations, work.growth, PoolManager::threadsPerChrom);
    saving = reached;
    // The generation's record goes with its first file replaced: a drop
    // that fails before then leaves the generation saved earlier whole; one
    // that fails after, without a record, so that it is not loaded until
    // the drop is made again.
    const Utility::Replace replacing = work.removal.For(reached);
    if (saveObserver)
        saveObserver(index, false);
    pool->WriteBinaryPhased(GeneratePhasedFilename(reached, index, prefix.c_str(), false).c_str(), replacing);
    pool->SaveLoci(prefix.c_str(), 0.0f, replacing);
    // The generation kept for the next advance would sit idle while
    // the other pools advance: every pool holding one would double
    // the run's memory. The next advance makes it again.
    pool->ReleaseSpareGeneration();
    if (work.closePools)
        pool->ClosePool(true);
    std::lock_guard<std::mutex> hold(summaryLock);
    std::cout << "\n" << pool->GetLabel() << " advanced " << (pool->GetGeneration() - start) << " (pop. "
              << pool->GetDrawSize() << ").\n"
              << std::flush;
    return true;
}

bool PoolManager::AdvanceGenerations(unsigned generations, PopulationGrowth::GrowthRate* growth, bool closePools) {
    if (pools.empty())
        return true;
    unsigned workers = simultaneousChrom;
    if (workers == 0) {
        std::cout << "A pool worker count of 0 was asked for; using 1.\n" << std::flush;
        workers = 1;
    }
    // A worker advances one pool at a time: more workers than pools idle.
    if (workers > pools.size())
        workers = static_cast<unsigned>(pools.size());
    nextPool = 0;
    RecordRemoval removal(prefix, PoolNames());
    WorkRecord work{closePools, generations, growth, removal, nullptr};
    // Set once here rather than by every worker, so no two threads write it.
    ChromPool::continueRunning = true;
    RunWorkers(workers, "pool", [this, &work] { AdvanceWorker(work); });
    if (work.failure) {
        // Says what became of the generation saved before.
        try {
            std::rethrow_exception(work.failure);
        } catch (Utility::Exception::General& e) {
            e.Append(removal.Outcome());
            throw;
        }
    }
    generation = pools.front()->GetGeneration();
    // Every pool's files are in place: the record makes the generation whole.
    WriteGenerationRecord(prefix, generation, true, &removal);
    return true;
}

void PoolManager::ServePools(std::exception_ptr& failure, const std::function<bool(ChromPool*, unsigned)>& work) {
    for (;;) {
        unsigned index = 0;
        ChromPool* pool = GetNextPool(index);
        if (!pool)
            return;
        try {
            if (!work(pool, index))
                return;
        } catch (...) {
            // Hand out no more pools; the caller rethrows once all workers end.
            std::lock_guard<std::mutex> hold(chromPoolLock);
            if (!failure)
                failure = std::current_exception();
            nextPool = static_cast<unsigned>(pools.size());
            return;
        }
    }
}

void PoolManager::RunWorkers(unsigned workers, const char* kind, const std::function<void()>& worker) {
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> hold(summaryLock);
            std::cout << "Only " << threads.size() + 1 << " " << kind << " workers could be started.\n" << std::flush;
            break;
        }
    }
    worker();
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace Simulation
