/*
 * Keeps one process-wide set of random generators: an MT19937 array, a lagged-Fibonacci double
 * generator, a subtractive table and a cached normal deviate, all in namespace-level state.
 * Seeding goes through setseed, which only acts while inits is 0; a zero seed takes init's path
 * (key from the state file, else from the start time), any other seed builds the four-word key
 * itself. Either path fills mt through init_by_array, folds the key into seed and passes it to
 * ranf_start, whose state ran1, ran2, ranint and rnorm then draw on. ranc builds its table from
 * seed on its first call, and bye writes four numbers to the state file that init can read back in
 * a later process.
 */
#include "models/OstrelRandom.h"

#include "foundation/FileHelpers.h"
#include "foundation/NewFile.h"
#include "foundation/StrictNumber.h"
#include "models/Ostrel.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace Ostrel {

namespace {

const int N = 624;
const int M = 397;
const int KK = 100;        // the long lag
const int LL = 37;         // the short lag
const int TT = 70;         // guaranteed separation between streams
const int QUALITY = 1009;  // recommended buffer length of ranf_arr_cycle
// One above N, so ranb's mti >= N test also catches it and then seeds mt with sgenrand before the
// first output.
const unsigned notSeeded = 625;

// Bits 12 to 19 of a seed word, cleared and then set while the key is made.
const unsigned keyMask = 0x000FF000u;

// The seed mixer's constant and permutation of the sixteen 2-bit groups:
// group i of the result is group kGroups[i] of the reversed word.
const unsigned kMixer = 0x6C8E9CF5u;
// Holds each of 0 to 15 once, so the group permutation, like the exclusive or and the bit
// reversal, loses no bits.
const int kGroups[16] = {11, 4, 14, 1, 8, 15, 2, 9, 5, 12, 0, 7, 13, 3, 10, 6};

// Gives -(|t| mod 2^31), which always fits an int and is never positive; a clock reading of 0
// gives 0.
int StartTime() {
    const long long t = static_cast<long long>(std::time(nullptr));
    return -static_cast<int>((t < 0 ? -t : t) & 0x7FFFFFFFLL);
}

// The fractional part of the sum for operands in [0, 1): 0.7 and 0.6 give 1.3 - 1 = 0.3.
inline double ModSum(double x, double y) { return (x + y) - static_cast<int>(x + y); }

// ran1's buffer.
double ran1Buffer[N];
// Starts at N so that the first ran1 call fills the buffer before reading it.
int ran1Index = N;
// rnorm's cached second deviate.
bool normCached = false;
double normCache = 0.0;
// ranc's table.
long long rancTable[56];
int rancNext = 0;
int rancNextP = 0;
bool rancReady = false;
// Raised once init has built a key.
int initFlag = 0;

// The seed of the state file's first line: four numbers, each through the
// mixer. False, with the key untouched, when the file holds fewer.
bool ReadStateFile(unsigned key[4]) {
    // Opening a FIFO would wait for a writer.
    const std::string kind = Utility::SpecialFileKind(stateFile);
    if (!kind.empty())
        BailOut(std::string("Random::init. The state file ") + stateFile + " is not a regular file (it is " + kind +
                "): input files must be regular files. Bailing out.\n");
    std::ifstream file(stateFile);
    if (!file)
        return false;
    // get stops at the newline or after 200 characters, so only the first line is ever parsed.
    char line[201] = {0};
    file.get(line, sizeof line);
    std::istringstream fields(line);
    unsigned read[4];
    int count = 0;
    std::string word;
    // Stops at the first word that is not an unsigned number; any words after the fourth are
    // ignored.
    while (count < 4 && fields >> word) {
        std::uint32_t value = 0;
        if (!Utility::ParseUnsigned(word, value))
            break;
        read[count++] = Random::shuffle_seed(value);
    }
    // The key is written only after all four words parse, so a short line leaves init_key as it
    // was.
    if (count != 4)
        return false;
    for (int k = 0; k < 4; ++k)
        key[k] = read[k];
    return true;
}

// ran2's value: floor(ran1() * maxint) held to 32 bits.
unsigned ScaledDraw() {
    const double value = std::floor(Random::ran1() * static_cast<double>(Random::maxint));
    // Catches 0 as well as a value that is not a number.
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(value);
}

} // namespace

unsigned seed = 0;
int inits = 0;
unsigned init_key[4] = {0, 0, 0, 0};
int mti = static_cast<int>(notSeeded);
double ran_u[KK];
double ranf_arr_buf[QUALITY];
double ranf_arr_dummy = -1.0;
double ranf_arr_started = -1.0;
// Pointing at ranf_arr_dummy marks the lagged-Fibonacci generator as never started; ranf_arr_cycle
// tests for it.
double* ranf_arr_ptr = &ranf_arr_dummy;
int idum = StartTime();
const char* const stateFile = "randgs.txt";

unsigned Random::mt[N];
int Random::maxbits = 0;
int Random::negmaxbits = 0;
unsigned Random::maxint = 1;

// Group i of the result is taken from bits 2*kGroups[i] and 2*kGroups[i]+1 of the reversed word:
// group 0 from bits 22 and 23, group 1 from bits 8 and 9.
unsigned Random::shuffle_seed(unsigned x) {
    x ^= kMixer;
    unsigned reversed = 0;
    for (int i = 0; i < 32; ++i)
        reversed |= ((x >> i) & 1u) << (31 - i);
    unsigned result = 0;
    for (int i = 0; i < 16; ++i)
        result |= ((reversed >> (2 * kGroups[i])) & 3u) << (2 * i);
    return result;
}

void Random::setseed(unsigned s) {
    // The first seeding of the process is the only one; a later seed, 0
    // included, leaves the whole state as it is.
    if (inits)
        return;
    seed = s;
    maxbits = 32;
    negmaxbits = -32;
    if (s == 0) {
        init();
        inits = 1;
        return;
    }
    // Each key word comes from the one before plus 1, the first from s; bits 12 to 19 are cleared
    // before the first mix and set before the second.
    unsigned x = s;
    for (int k = 0; k < 4; ++k) {
        const unsigned y = shuffle_seed(x & ~keyMask);
        init_key[k] = shuffle_seed(y | keyMask);
        x = init_key[k] + 1u;
    }
    init_by_array(init_key, 4);
    // With mti at notSeeded, the next ranb call replaces mt with sgenrand of seed as it stands at
    // that moment.
    mti = static_cast<int>(notSeeded);
    inits = 1;
    // The key folded into the seed also reaches ranc, which builds its table from seed.
    seed = s ^ init_key[0] ^ init_key[1] ^ init_key[2] ^ init_key[3];
    ranf_start(seed);
}

void Random::init() {
    const int width = std::numeric_limits<unsigned>::digits;
    // shuffle_seed, the MT19937 masks and the 32-bit scaling all assume a 32-bit unsigned.
    if (width != 32)
        BailOut("Random::init. 32-bit unsigned data type has " + std::to_string(width) + "-bits. Bailing out.\n");
    maxint = std::numeric_limits<unsigned>::max();
    maxbits = width;
    // The given seed is kept before seed is overwritten with the mixed value at the end.
    const unsigned s = seed;
    if (ReadStateFile(init_key))
        initFlag = 1;
    // initFlag stays raised after the first init, so a later init that finds no state file reuses
    // init_key as it is.
    if (!initFlag) {
        initFlag = 1;
        mti = static_cast<int>(notSeeded);
        const unsigned time = static_cast<unsigned>(idum);
        init_key[0] = s;
        init_key[1] = time;
        // idum is never positive, so the shift keeps the sign bits before the exclusive or with s.
        init_key[2] = static_cast<unsigned>(idum >> 3) ^ s;
        init_key[3] = shuffle_seed((s << 4) ^ time);
    }
    init_by_array(init_key, 4);
    seed = s ^ init_key[0] ^ init_key[1] ^ init_key[2] ^ init_key[3];
    ranf_start(seed);
}

// Needs n >= KK: a[0..KK-1] is copied from ran_u, each later a[j] is a[j-100] + a[j-37] mod 1, and
// the last KK sums become the new ran_u.
void Random::ranf_array(double* a, int n) {
    int i, j;
    for (j = 0; j < KK; ++j)
        a[j] = ran_u[j];
    for (; j < n; ++j)
        a[j] = ModSum(a[j - KK], a[j - LL]);
    for (i = 0; i < LL; ++i, ++j)
        ran_u[i] = ModSum(a[j - KK], a[j - LL]);
    for (; i < KK; ++i, ++j)
        ran_u[i] = ModSum(a[j - KK], ran_u[i - LL]);
}

void Random::ranf_start(unsigned s) {
    double u[KK + KK - 1];
    const double ulp = (1.0 / (1L << 30)) / (1L << 22);   // 2 to the -52
    // Only the low 30 bits of s take part: seeds that differ only in the top two bits start the
    // same stream.
    const long masked = static_cast<long>(s & 0x3fffffffu);
    // A seed of 0 starts at 2 * 2^-52 * 2 = 2^-50.
    double ss = 2.0 * ulp * static_cast<double>(masked + 2);
    int j;
    for (j = 0; j < KK; ++j) {
        u[j] = ss;   // bootstrap the buffer
        ss += ss;
        if (ss >= 1.0)
            ss -= 1.0 - 2 * ulp;   // cyclic shift of 51 bits
    }
    u[1] += ulp;   // make u[1] (and only u[1]) "odd"
    long bits = masked;
    // t falls only once bits is 0, so the loop squares once for each bit of the masked seed and
    // then TT - 1 more times.
    for (int t = TT - 1; t;) {
        for (j = KK - 1; j > 0; --j) {   // "square"
            u[j + j] = u[j];
            u[j + j - 1] = 0.0;
        }
        for (j = KK + KK - 2; j >= KK; --j) {
            u[j - (KK - LL)] = ModSum(u[j - (KK - LL)], u[j]);
            u[j - KK] = ModSum(u[j - KK], u[j]);
        }
        if (bits & 1) {   // "multiply by z"
            for (j = KK; j > 0; --j)
                u[j] = u[j - 1];
            u[0] = u[KK];   // shift the buffer cyclically
            u[LL] = ModSum(u[LL], u[KK]);
        }
        if (bits)
            bits >>= 1;
        else
            --t;
    }
    for (j = 0; j < LL; ++j)
        ran_u[j + KK - LL] = u[j];
    for (; j < KK; ++j)
        ran_u[j - LL] = u[j];
    for (j = 0; j < 10; ++j)
        ranf_array(u, KK + KK - 1);   // warm things up
    // Moves the pointer off ranf_arr_dummy, so ranf_arr_cycle no longer restarts with its fixed
    // seed.
    ranf_arr_ptr = &ranf_arr_started;
}

double Random::ranf_arr_cycle() {
    if (ranf_arr_ptr == &ranf_arr_dummy)
        ranf_start(314159u);   // never started
    ranf_array(ranf_arr_buf, QUALITY);
    // A -1 at index KK marks where the buffered values end; reading resumes at index 1 because
    // index 0 is returned here.
    ranf_arr_buf[KK] = -1;
    ranf_arr_ptr = ranf_arr_buf + 1;
    return ranf_arr_buf[0];
}

void Random::init_genrand(unsigned s) {
    mt[0] = s;
    for (int i = 1; i < N; ++i)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<unsigned>(i);
    mti = N;
}

void Random::init_by_array(const unsigned* key, int n) {
    init_genrand(19650218u);
    // A null key or n below 1 leaves the state from init_genrand(19650218).
    if (key == nullptr || n < 1)
        return;
    int i = 1, j = 0;
    // Runs max(N, n) times, so every key word is used at least once even when n exceeds N.
    for (int k = (N > n ? N : n); k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<unsigned>(j);
        ++i;
        ++j;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
        if (j >= n)
            j = 0;
    }
    for (int k = N - 1; k; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<unsigned>(i);
        ++i;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
    }
    // Setting the top bit keeps the array from being all zero whatever the key was.
    mt[0] = 0x80000000u;
}

void Random::sgenrand(unsigned s) {
    for (int i = 0; i < N; ++i) {
        mt[i] = (s & 0xffff0000u) | ((69069u * s + 1u) >> 16);
        s = (69069u * (69069u * s + 1u) + 1u) % 82376621u;
    }
    mti = N;
}

double Random::ranb() {
    static const unsigned mag01[2] = {0x0u, 0x9908b0dfu};
    if (mti >= N) {
        // The first call without any seeding seeds mt from seed through sgenrand.
        if (mti == static_cast<int>(notSeeded))
            sgenrand(seed);
        int kk;
        unsigned y;
        for (kk = 0; kk < N - M; ++kk) {
            y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
            mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 1u];
        }
        for (; kk < N - 1; ++kk) {
            y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
            mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 1u];
        }
        y = (mt[N - 1] & 0x80000000u) | (mt[0] & 0x7fffffffu);
        mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 1u];
        mti = 0;
    }
    unsigned y = mt[mti++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    // Scales by 2^negmaxbits: with -32, set by setseed or bitsinunsignedlong, the result lies in
    // [0, 1).
    return std::ldexp(static_cast<double>(y), negmaxbits);
}

double Random::ran1() {
    if (ran1Index >= N) {
        // Refills all N values at once; N is at least KK, as ranf_array requires.
        ranf_array(ran1Buffer, N);
        ran1Index = 0;
    }
    return ran1Buffer[ran1Index++];
}

unsigned Random::ran2() { return ScaledDraw(); }

unsigned Random::ranint(unsigned n) {
    if (n == 0)
        return 0;
    // The remainder slightly favours small values whenever n does not divide 2^32.
    return ran2() % n;
}

double Random::ranc() {
    const long long big = 1000000000LL;
    const long long seedConstant = 161803398LL;
    if (!rancReady) {
        rancReady = true;
        // The table is built once, from seed at the first call; a later change of seed does not
        // rebuild it.
        long long mj = seedConstant - static_cast<long long>(seed);
        if (mj < 0)
            mj = -mj;
        mj %= big;
        rancTable[55] = mj;
        long long mk = 1;
        for (int i = 1; i <= 54; ++i) {
            const int ii = (21 * i) % 55;
            rancTable[ii] = mk;
            mk = mj - mk;
            if (mk < 0)
                mk += big;
            mj = rancTable[ii];
        }
        for (int k = 1; k <= 4; ++k)
            for (int i = 1; i <= 55; ++i) {
                rancTable[i] -= rancTable[1 + (i + 30) % 55];
                if (rancTable[i] < 0)
                    rancTable[i] += big;
            }
        rancNext = 0;
        // A gap of 31 between the two indices into the 55-entry table, which uses indices 1 to 55.
        rancNextP = 31;
    }
    if (++rancNext == 56)
        rancNext = 1;
    if (++rancNextP == 56)
        rancNextP = 1;
    long long mj = rancTable[rancNext] - rancTable[rancNextP];
    if (mj < 0)
        mj += big;
    rancTable[rancNext] = mj;
    // Table values lie in [0, 10^9), so the result lies in [0, 1).
    return static_cast<double>(mj) * 1.0e-9;
}

double Random::rnorm(double mean, double sd) {
    if (normCached) {
        normCached = false;
        return normCache * sd + mean;
    }
    double u, w, r;
    do {
        u = 2.0 * ran1() - 1.0;
        w = 2.0 * ran1() - 1.0;
        r = u * u + w * w;
    } while (!(r > 0.0 && r < 1.0));
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    // The cached deviate is stored unscaled; the next call scales it with that call's mean and sd.
    normCache = u * f;
    normCached = true;
    return w * f * sd + mean;
}

double Random::normdist(double mean, double sd, double x) {
    return std::exp(-(x - mean) * (x - mean) / (2.0 * sd * sd)) / (sd * sqrt2pi);
}

unsigned Random::testseed() {
    seed = 0;
    inits = 0;
    // With inits cleared, setseed(0) takes init's path and returns the mixed seed.
    setseed(0);
    return seed;
}

void Random::clearseed() {
    seed = 0;
    inits = 0;
}

void Random::bitsinunsignedlong() {
    maxbits = 32;
    negmaxbits = -32;
}

void Random::bye() {
    unsigned values[4];
    for (int k = 0; k < 4; ++k) {
        const unsigned a = ScaledDraw();
        const unsigned t = shuffle_seed(a ^ init_key[k]);
        // Skips one buffered value between the four draws, so consecutive outputs are not paired.
        ran1();   // one value skipped
        values[k] = t ^ shuffle_seed(t);
    }
    // Written whole under a temporary name, then put in place; a file that
    // cannot be written leaves the old one as it was.
    // The temporary name is this write's own, so runs sharing a working
    // folder never write into each other's file.
    std::ostringstream text;
    for (unsigned value : values)
        text << value << "  ";
    text << "\n";
    const std::string bytes = text.str();
    Utility::NewFile file(stateFile);
    int failed = 0;
    // Place runs only after the whole text is written and closed without error; otherwise the old
    // state file is left in place.
    if (file.IsOpen() && Utility::WriteAll(file.Descriptor(), bytes.data(), bytes.size()) && file.CheckClose() == 0)
        file.Place(stateFile, Utility::Replace(), failed);
}

} // namespace Ostrel
