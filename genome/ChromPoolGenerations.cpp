#include "genome/ChromPool.h"

#include "foundation/Exception.h"
#include "foundation/ThreadCount.h"
#include "genome/GrowthRate.h"

#include <climits>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace Simulation {

namespace {
// Children a filler claims at a time: its draws for all of them are made in
// one hold of the generator, in the order one child after the other would
// make them, and the crossings then run without any lock.
const int kBatch = 32;
} // namespace

void ChromPool::PopulatePool(std::vector<Chromosome>& parents, std::vector<Chromosome>& children) {
    Utility::Random& g = Utility::Random::globalGenerator;
    const int parentCount = static_cast<int>(parents.size());
    // Every chromosome of the pool shares its loci, position index, expected
    // crossover count and generator, so any of them makes the same meiosis
    // draws; one that stays in cache keeps the generator's hold short.
    const Chromosome& drawer = parents.front();
    Chromosome::EventList events[kBatch];
    int first[kBatch], second[kBatch];
    double phaseDraw[kBatch];
    for (;;) {
        int r, take;
        {
            std::lock_guard<std::mutex> hold(poolLock);
            r = remaining;
            take = r < kBatch ? r : kBatch;
            remaining = r - (take > 0 ? take : 1);
        }
        if (r < 1)
            return;
        const std::size_t slot = children.size() - static_cast<std::size_t>(r);
        {
            Utility::Random::Lock hold(g);
            for (int k = 0; k < take; ++k) {
                first[k] = g(parentCount);
                second[k] = g(parentCount);
                drawer.DrawCrossing(events[k], phaseDraw[k]);
            }
        }
        for (int k = 0; k < take; ++k) {
            if (k + 1 < take) {
                // The next child's parents lie anywhere in a large pool: ask
                // for the start of their alleles while this child is made.
                const AlleleBits& a = parents[first[k + 1]].GetAlleles();
                const AlleleBits& b = parents[second[k + 1]].GetAlleles();
                if (WordCount(a))
                    __builtin_prefetch(Words(a));
                if (WordCount(b))
                    __builtin_prefetch(Words(b));
            }
            parents[first[k]].CrossWith(parents[second[k]], children[slot + k], events[k], phaseDraw[k]);
        }
    }
}

unsigned ChromPool::GenerationSize(const PopulationGrowth::GrowthRate& growth, unsigned generation) {
    const unsigned cap = targetPop != 0 ? targetPop : 4294967295u;
    unsigned size = growth(generation);
    if (size > cap)
        size = cap;
    if (size > static_cast<unsigned>(INT_MAX))
        size = static_cast<unsigned>(INT_MAX);
    return size;
}

unsigned ChromPool::AdvanceGenerations(unsigned generations, PopulationGrowth::GrowthRate* growth,
                                       unsigned threads) {
    if (threads == 0) {
        std::cout << "Chromosome " << label << ": a filler thread count of 0 was asked for; using 1.\n"
                  << std::flush;
        threads = 1;
    }
    lociFromFile = false;
    const unsigned cap = targetPop != 0 ? targetPop : 4294967295u;
    if (pool.size() < cap && generations != 0 && continueRunning) {
        RequireLoci("advance generations");
        if (!growth) {
            std::ostringstream text;
            text << "Chromosome " << label << ": there is no growth model to size its generations.";
            throw Utility::Exception::General(text.str());
        }
        // The previous generation stays intact as parents; the pool alternates
        // between its own vector and this one, whose chromosomes' storage is
        // reused by the crossings.
        std::vector<Chromosome> next;
        next.swap(spareGeneration);
        unsigned made = 0;
        for (;;) {
            if (pool.empty()) {
                std::ostringstream text;
                text << "Chromosome " << label << " has no chromosomes in generation " << generation
                     << " to breed the next generation from.";
                throw Utility::Exception::General(text.str());
            }
            ++generation;
            const unsigned size = GenerationSize(*growth, generation);
            remaining = static_cast<int>(size);
            std::cout << "." << std::flush;

            if (next.size() > size)
                next.erase(next.begin() + size, next.end());
            else
                next.resize(size);

            // A filler claims kBatch children at a time: more fillers than
            // batches would have nothing to do, and more than the machine
            // runs at once would only wait for each other.
            const unsigned batch = static_cast<unsigned>(kBatch);
            const unsigned batches = size / batch + (size % batch != 0 ? 1u : 0u);
            const unsigned fillerCount = Utility::WorkThreads(threads, batches);
            std::vector<std::thread> fillers;
            std::vector<std::exception_ptr> failures(fillerCount);
            for (unsigned t = 1; t < fillerCount; ++t) {
                try {
                    fillers.emplace_back([this, &next, &failures, t] {
                        try {
                            PopulatePool(pool, next);
                        } catch (...) {
                            failures[t] = std::current_exception();
                            std::lock_guard<std::mutex> hold(poolLock);
                            remaining = 0;
                        }
                    });
                } catch (const std::system_error&) {
                    // No more threads to be had: the ones running share the work.
                    std::cout << "Chromosome " << label << ": only " << fillers.size() + 1
                              << " filler threads could be started.\n"
                              << std::flush;
                    break;
                }
            }
            try {
                PopulatePool(pool, next);
            } catch (...) {
                failures[0] = std::current_exception();
                std::lock_guard<std::mutex> hold(poolLock);
                remaining = 0;
            }
            for (std::thread& filler : fillers)
                filler.join();
            for (std::exception_ptr& failure : failures)
                if (failure)
                    std::rethrow_exception(failure);

            pool.swap(next);
            ++made;
            if (made == generations || pool.size() >= cap || !continueRunning)
                break;
        }
        spareGeneration.swap(next);
    }
    usedIndividuals.clear();
    return generation;
}

} // namespace Simulation
