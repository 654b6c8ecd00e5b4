#ifndef CORVANTA_MODELS_OSTRELRANDOM_H
#define CORVANTA_MODELS_OSTRELRANDOM_H

#include <cstdint>

// The random library that comes with the logistic penetrance engine: an
// MT19937 generator, Knuth's lagged-Fibonacci generator for doubles with its
// buffers, a subtractive generator, normal deviates and the normal density,
// all over process-wide state. The application seeds it once, from the
// configured seed; nothing draws from it afterwards.
//
// The state is unguarded: it is seeded from the configuration thread before
// any worker thread exists.
namespace Ostrel {

// Seed last given; after seeding, the mixed seed handed to ranf_start.
extern unsigned seed;
// 1 once the library is seeded: every later seeding is ignored.
extern int inits;
// Key of the MT19937 array seeding.
extern unsigned init_key[4];
// MT19937 index: 625 means not seeded, 624 that the state is regenerated
// before the next output.
extern int mti;
// State of the lagged-Fibonacci generator.
extern double ran_u[100];
// Output buffer of ranf_arr_cycle, and its read pointer: at ranf_arr_dummy
// when never started, at ranf_arr_started once started.
extern double ranf_arr_buf[1009];
extern double ranf_arr_dummy;
extern double ranf_arr_started;
extern double* ranf_arr_ptr;
// -|t| for the wall-clock time t in seconds when the process started.
extern int idum;

// The state file read when the library is seeded with 0.
extern const char* const stateFile;

class Random {
public:
    Random() {}
    ~Random() {}

    // Seeds the library. Only the first seeding of the process takes
    // effect. A seed of 0 goes through init (the state file, else the start
    // time); any other seed is mixed into the MT19937 key and the
    // lagged-Fibonacci state.
    static void setseed(unsigned s);
    // Seeds from the state file "randgs.txt" (four numbers on its first line)
    // or, when it holds no four numbers, from the start time.
    static void init();
    // Knuth's lagged-Fibonacci generator: state from a seed, n >= 100 values
    // into a, and the buffered single value.
    static void ranf_start(unsigned s);
    static void ranf_array(double* a, int n);
    static double ranf_arr_cycle();
    // MT19937 seedings.
    static void init_by_array(const unsigned* key, int n);
    static void init_genrand(unsigned s);
    static void sgenrand(unsigned s);
    // MT19937 output scaled into [0, 1).
    static double ranb();
    // Values of a 624-entry buffer refilled from the lagged-Fibonacci
    // generator; ran2 scales them to 32 bits, ranint(n) below n (0 for n 0).
    static double ran1();
    static unsigned ran2();
    static unsigned ranint(unsigned n);
    // Knuth's subtractive generator.
    static double ranc();
    // A normal deviate (polar method, the second deviate cached) and the
    // normal density.
    static double rnorm(double mean, double sd);
    static double normdist(double mean, double sd, double x);
    // The seed mixer: exclusive or with a fixed constant, the 32 bits
    // reversed, the sixteen 2-bit groups permuted.
    static unsigned shuffle_seed(unsigned x);
    // Seeds with 0 afresh and returns the resulting seed.
    static unsigned testseed();
    // Forgets the seeding, so that the next setseed takes effect.
    static void clearseed();
    static void bitsinunsignedlong();
    // Writes four numbers to the state file from which init can seed a later
    // process. Nothing in the system calls it.
    static void bye();

    // MT19937 state and the scaling of its outputs.
    static unsigned mt[624];
    static int maxbits;
    static int negmaxbits;
    static unsigned maxint;
};

} // namespace Ostrel

#endif
