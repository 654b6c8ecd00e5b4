// The logistic engine's random library: its published generators and its
// seeding, which only the first seed of a process reaches.

#include "models/Ostrel.h"
#include "models/OstrelRandom.h"

#include "support/TakenNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Ostrel::Random;

// Everything setseed leaves behind.
struct State {
    unsigned seed;
    std::vector<unsigned> key;
    std::vector<unsigned> mt;
    std::vector<double> lagged;

    static State Now() {
        State s;
        s.seed = Ostrel::seed;
        s.key.assign(Ostrel::init_key, Ostrel::init_key + 4);
        s.mt.assign(Random::mt, Random::mt + 624);
        s.lagged.assign(Ostrel::ran_u, Ostrel::ran_u + 100);
        return s;
    }
    bool operator==(const State& o) const {
        return seed == o.seed && key == o.key && mt == o.mt && lagged == o.lagged;
    }
};

// Runs f with the working directory in `dir`.
void InDirectory(const std::string& dir, const std::function<void()>& f) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    f();
    ASSERT_EQ(chdir(previous), 0);
}

// Knuth's own check of the lagged-Fibonacci generator for doubles.
TEST(OstrelRandom, LaggedFibonacciMatchesThePublishedCheck) {
    std::vector<double> a(2009);
    Random::ranf_start(310952u);
    for (int m = 0; m < 2009; ++m)
        Random::ranf_array(a.data(), 1009);
    EXPECT_DOUBLE_EQ(Ostrel::ran_u[0], 0.36410514377569680455);
    Random::ranf_start(310952u);
    for (int m = 0; m < 1009; ++m)
        Random::ranf_array(a.data(), 2009);
    EXPECT_DOUBLE_EQ(Ostrel::ran_u[0], 0.36410514377569680455);

    // The buffered value marks its buffer's end and starts from there.
    const double first = Random::ranf_arr_cycle();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    EXPECT_EQ(Ostrel::ranf_arr_buf[100], -1.0);
    EXPECT_EQ(Ostrel::ranf_arr_ptr, Ostrel::ranf_arr_buf + 1);
}

// The published MT19937 array seeding and output.
TEST(OstrelRandom, MersenneTwisterMatchesThePublishedOutput) {
    const unsigned key[4] = {0x123, 0x234, 0x345, 0x456};
    Random::init_by_array(key, 4);
    Random::bitsinunsignedlong();
    const double expected[5] = {1067595299.0, 955945823.0, 477289528.0, 4107218783.0, 4228976476.0};
    for (double value : expected)
        EXPECT_EQ(Random::ranb() * 4294967296.0, value);
}

TEST(OstrelRandom, SetseedIsDeterministicAndOnlyTheFirstCallCounts) {
    Random::clearseed();
    Random::setseed(5);
    EXPECT_EQ(Ostrel::inits, 1);
    EXPECT_EQ(Random::maxbits, 32);
    EXPECT_EQ(Random::negmaxbits, -32);
    EXPECT_EQ(Ostrel::mti, 625);
    const State five = State::Now();
    EXPECT_EQ(five.seed, 5u ^ five.key[0] ^ five.key[1] ^ five.key[2] ^ five.key[3]);
    EXPECT_EQ(five.mt[0], 0x80000000u);

    // Later seeds, 0 included, change nothing.
    Random::setseed(7);
    EXPECT_TRUE(State::Now() == five);
    Random::setseed(0);
    EXPECT_TRUE(State::Now() == five);

    // The same first seed in a fresh process gives the same state.
    Random::clearseed();
    Random::setseed(5);
    EXPECT_TRUE(State::Now() == five);

    Random::clearseed();
    Random::setseed(7);
    const State seven = State::Now();
    EXPECT_FALSE(seven == five);
    EXPECT_NE(seven.key, five.key);
    EXPECT_NE(seven.lagged, five.lagged);
    Random::clearseed();
}

TEST(OstrelRandom, KeyWordsComeFromTheMixedSeed) {
    Random::clearseed();
    Random::setseed(12345);
    unsigned x = 12345;
    for (int k = 0; k < 4; ++k) {
        const unsigned y = Random::shuffle_seed(x & ~0x000FF000u);
        EXPECT_EQ(Ostrel::init_key[k], Random::shuffle_seed(y | 0x000FF000u)) << k;
        x = Ostrel::init_key[k] + 1;
    }
    // The mixer is a fixed permutation of the bits after the exclusive or:
    // distinct inputs stay distinct.
    EXPECT_NE(Random::shuffle_seed(1), Random::shuffle_seed(2));
    EXPECT_EQ(Random::shuffle_seed(99), Random::shuffle_seed(99));
    Random::clearseed();
}

// A seed of 0 reads the state file when it holds four numbers and otherwise
// falls back to the start time; it never writes the file.
TEST(OstrelRandom, SeedZeroReadsTheStateFileAndWritesNothing) {
    TestSupport::ScratchDir scratch("randgs");
    const std::string four = "11  22  33  44  \n";
    scratch.Write("randgs.txt", four);
    InDirectory(scratch.Path(), [] {
        Random::clearseed();
        Random::setseed(0);
    });
    const unsigned expected[4] = {Random::shuffle_seed(11), Random::shuffle_seed(22), Random::shuffle_seed(33),
                                  Random::shuffle_seed(44)};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Ostrel::init_key[k], expected[k]) << k;
    EXPECT_EQ(Ostrel::seed, expected[0] ^ expected[1] ^ expected[2] ^ expected[3]);
    EXPECT_EQ(Random::maxint, 4294967295u);
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("randgs.txt")), four);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"randgs.txt"});
}

TEST(OstrelRandom, SeedZeroWithoutACompleteStateFileUsesTheStartTime) {
    // Each case in a process of its own that has never built a key.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const char* text : {"", "1 2 3\n", "1 2 x 4\n"}) {
        SCOPED_TRACE(text);
        TestSupport::ScratchDir scratch("randgs");
        if (*text)
            scratch.Write("randgs.txt", text);
        // Each fresh process builds its time key once.
        EXPECT_EXIT(
            {
                InDirectory(scratch.Path(), [] {
                    Random::clearseed();
                    Random::setseed(0);
                });
                const unsigned time = static_cast<unsigned>(Ostrel::idum);
                const bool ok = Ostrel::init_key[0] == 0 && Ostrel::init_key[1] == time &&
                                Ostrel::init_key[2] == static_cast<unsigned>(Ostrel::idum >> 3) &&
                                Ostrel::init_key[3] == Random::shuffle_seed(time);
                std::exit(ok ? 3 : 4);
            },
            testing::ExitedWithCode(3), "");
        EXPECT_EQ(scratch.Names().size(), *text ? 1u : 0u);
    }
    EXPECT_LE(Ostrel::idum, 0);
}

// bye, which nothing in the system calls, leaves a state file that a seed of
// 0 reads back; it never leaves a half-written file behind.
TEST(OstrelRandom, StateFileWrittenByByeIsReadBack) {
    TestSupport::ScratchDir scratch("randgs");
    std::vector<unsigned> written;
    InDirectory(scratch.Path(), [&] {
        Random::clearseed();
        Random::setseed(99);
        Random::bye();
        std::istringstream line(TestSupport::ReadFile("randgs.txt"));
        unsigned value = 0;
        while (line >> value)
            written.push_back(value);
        Random::clearseed();
        Random::setseed(0);
    });
    ASSERT_EQ(written.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Ostrel::init_key[k], Random::shuffle_seed(written[static_cast<std::size_t>(k)])) << k;
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"randgs.txt"});
    Random::clearseed();
}

TEST(OstrelRandom, BufferedAndOtherGenerators) {
    Random::clearseed();
    Random::setseed(2024);
    double sum = 0.0, squares = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double u = Random::ran1();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        const double z = Random::rnorm(3.0, 2.0);
        sum += z;
        squares += (z - 3.0) * (z - 3.0);
    }
    EXPECT_NEAR(sum / n, 3.0, 5 * 2.0 / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(squares / n), 2.0, 0.05);
    for (int i = 0; i < 1000; ++i) {
        const double c = Random::ranc();
        ASSERT_GE(c, 0.0);
        ASSERT_LT(c, 1.0);
        ASSERT_LT(Random::ranint(7), 7u);
    }
    EXPECT_EQ(Random::ranint(0), 0u);
    EXPECT_DOUBLE_EQ(Random::normdist(0.0, 1.0, 0.0), 1.0 / 2.50663);
    EXPECT_DOUBLE_EQ(Random::normdist(1.0, 2.0, 3.0), std::exp(-0.5) / (2.0 * 2.50663));
    Random::clearseed();
}

} // namespace

// The state file is written under a name of its own write, never through
// what another user put under a name it might take (the fixed name of
// earlier builds, "randgs.txt.tmp", or the next temporary names).
TEST(OstrelRandom, StateFileNeverWritesThroughNamesTakenBefore) {
    TestSupport::ScratchDir outside("outside");
    const std::string victim = outside.Write("victim", "victim\n");
    TestSupport::ScratchDir scratch("randgs");
    std::string written;
    InDirectory(scratch.Path(), [&] {
        ASSERT_EQ(symlink(victim.c_str(), "randgs.txt.tmp"), 0);
        for (const std::string& name : TestSupport::NextTemporaryNames("randgs.txt", 3))
            ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
        Random::clearseed();
        Random::setseed(99);
        Random::bye();
        written = TestSupport::ReadFile("randgs.txt");
    });
    EXPECT_EQ(TestSupport::ReadFile(victim), "victim\n");
    EXPECT_EQ(TestSupport::Lines(written).size(), 1u);
    unsigned values = 0;
    std::istringstream line(written);
    for (unsigned value = 0; line >> value;)
        ++values;
    EXPECT_EQ(values, 4u);
}
