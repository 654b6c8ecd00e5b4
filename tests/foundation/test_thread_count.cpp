#include "foundation/ThreadCount.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Pool fillers and the LD step's counting threads are both cut to the work
// and to the machine.
TEST(WorkThreads, CappedByTheWorkAndTheMachine) {
    struct Case { unsigned asked; std::size_t pieces; unsigned machine; unsigned threads; };
    for (Case c : {Case{1, 10, 8, 1}, Case{0, 10, 8, 1},                  // the caller counts at least
                   Case{4, 10, 8, 4}, Case{4, 4, 8, 4}, Case{4, 3, 8, 3},  // one below, at and above the pieces
                   Case{4294967295u, 1, 8, 1}, Case{4294967295u, 0, 8, 1},   // one piece or none: the caller alone
                   Case{4294967295u, 100, 8, 8}, Case{9, 100, 8, 8}, Case{7, 100, 8, 7},   // the machine's cap
                   Case{4294967295u, 100, 0, 100},   // the machine's count unknown: the pieces cap alone
                   Case{4294967295u, std::size_t(1) << 40, 0, 4294967295u}}) {
        EXPECT_EQ(Utility::WorkThreads(c.asked, c.pieces, c.machine), c.threads)
            << c.asked << " asked, " << c.pieces << " pieces, machine " << c.machine;
    }
}


} // namespace
