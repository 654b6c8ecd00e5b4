/*
 * Holds one haplotype as packed allele bits (a clear bit is written as allele 1, a set bit as 2)
 * and makes children from two parents by crossover. A child can be made delayed: the two-parent
 * constructor draws the events, copies the parent covering more loci and records the other parent
 * plus a phase map, so Allele reads through the chain until ResolveGenotypes materialises the
 * bits. CrossWith and Cross instead build the bits at once, either segment-wise from an event list
 * or locus by locus. Model-locus maps, the reduced form and the little-endian binary records share
 * thread-local spare maps and scratch buffers, and every random draw is taken under the
 * generator's lock.
 */
#include "genome/Chromosome.h"

#include "foundation/Exception.h"
#include "foundation/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

namespace Simulation {

namespace {
// Event lists of children made and resolved at once live only during the
// crossing: one reusable list per thread spares an allocation per child.
thread_local Chromosome::EventList scratchEvents;

// e^-m of the last mean this thread drew a crossover count for: a pool draws
// with one mean over and over.
thread_local double lastMean = 0.0;
// Starts consistent with lastMean 0, because e^-0 is 1.
thread_local double lastExp = 1.0;

// Recomputes the exponential only when the mean differs from the previous call on this thread.
double ExpMinus(double m) {
    if (m != lastMean) {
        lastExp = std::exp(-m);
        lastMean = m;
    }
    return lastExp;
}

// Model-allele maps that chromosomes let go of, kept (up to a bound, per
// thread) for the next chromosomes read with model loci: every haplotype of
// a dataset takes one, and taking them from the heap anew, right after a
// sample was drawn and the last one's individuals freed, cost more than
// reading their records.
typedef std::map<unsigned, bool> AlleleMap;
// Caps how many released maps one thread keeps.
const std::size_t kSpareMaps = std::size_t(1) << 15;
struct SpareMaps {
    std::vector<AlleleMap*> maps;
    ~SpareMaps();
};
thread_local bool spareMapsGone = false;   // set once the thread's maps went
thread_local SpareMaps spareMaps;
SpareMaps::~SpareMaps() {
    // Marks the list as gone, so that a chromosome destroyed later during thread exit frees its
    // map itself rather than touching this destroyed vector.
    spareMapsGone = true;
    for (AlleleMap* map : maps)
        delete map;
}

// Releases the chromosome's map, keeping it when there is room.
void KeepMap(std::unique_ptr<AlleleMap>& map) noexcept {
    if (!map)
        return;
    // The pointer is released only after push_back succeeds. If push_back throws bad_alloc,
    // ownership stays with the unique_ptr and the map is freed below.
    if (!spareMapsGone && spareMaps.maps.size() < kSpareMaps) {
        try {
            spareMaps.maps.push_back(map.get());
            map.release();
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    map.reset();
}

// A kept map (holding whatever it held) or a new empty one.
AlleleMap* SpareMap() {
    // The returned map may hold old entries, and callers must clear or overwrite them. The caller
    // owns it.
    if (!spareMapsGone && !spareMaps.maps.empty()) {
        AlleleMap* map = spareMaps.maps.back();
        spareMaps.maps.pop_back();
        return map;
    }
    return new AlleleMap();
}
} // namespace

// Has no loci and no bits, and draws from the global generator.
Chromosome::Chromosome()
    : rng(&Utility::Random::globalGenerator), loci(nullptr), expectedXO(0.0), positionIndex(nullptr),
      xoEvents(nullptr), resolved(false), startPhase(false), otherParent(nullptr), baseParent(nullptr) {}

// Allocates one bit per pool locus. All bits start clear and unresolved.
Chromosome::Chromosome(std::vector<Locus>* loci, double expectedXO, PositionIndex* positionIndex)
    : rng(&Utility::Random::globalGenerator), alleles(loci ? loci->size() : 0), loci(loci), expectedXO(expectedXO),
      positionIndex(positionIndex), xoEvents(nullptr), resolved(false), startPhase(false), otherParent(nullptr),
      baseParent(nullptr) {}

// The event list, phase map and model map are deep-copied. Parent pointers are shared, since they
// do not own their targets.
Chromosome::Chromosome(const Chromosome& other)
    : rng(other.rng), alleles(other.alleles), loci(other.loci), expectedXO(other.expectedXO),
      positionIndex(other.positionIndex), xoEvents(other.xoEvents ? new EventList(*other.xoEvents) : nullptr),
      resolved(other.resolved), startPhase(other.startPhase),
      phaseMap(other.phaseMap ? new PhaseMap(*other.phaseMap) : nullptr), otherParent(other.otherParent),
      baseParent(other.baseParent),
      modelAlleles(other.modelAlleles ? new std::map<unsigned, bool>(*other.modelAlleles) : nullptr) {}

// The source keeps no event list or parent links. Otherwise its destructor would free the list
// this object now owns.
Chromosome::Chromosome(Chromosome&& other) noexcept
    : rng(other.rng), alleles(std::move(other.alleles)), loci(other.loci), expectedXO(other.expectedXO),
      positionIndex(other.positionIndex), xoEvents(other.xoEvents), resolved(other.resolved),
      startPhase(other.startPhase), phaseMap(std::move(other.phaseMap)), otherParent(other.otherParent),
      baseParent(other.baseParent), modelAlleles(std::move(other.modelAlleles)) {
    other.xoEvents = nullptr;
    other.otherParent = other.baseParent = nullptr;
}

Chromosome& Chromosome::operator=(const Chromosome& other) {
    if (this == &other)
        return *this;
    // The old event list is freed before the pointer is overwritten. Phase and model maps are
    // released through reset.
    FreeEvents();
    rng = other.rng;
    alleles = other.alleles;
    loci = other.loci;
    expectedXO = other.expectedXO;
    positionIndex = other.positionIndex;
    xoEvents = other.xoEvents ? new EventList(*other.xoEvents) : nullptr;
    resolved = other.resolved;
    phaseMap.reset(other.phaseMap ? new PhaseMap(*other.phaseMap) : nullptr);
    otherParent = other.otherParent;
    baseParent = other.baseParent;
    startPhase = other.startPhase;
    modelAlleles.reset(other.modelAlleles ? new std::map<unsigned, bool>(*other.modelAlleles) : nullptr);
    return *this;
}

// Same ownership transfer as the move constructor, after freeing this object's own event list.
Chromosome& Chromosome::operator=(Chromosome&& other) noexcept {
    if (this == &other)
        return *this;
    FreeEvents();
    rng = other.rng;
    alleles = std::move(other.alleles);
    loci = other.loci;
    expectedXO = other.expectedXO;
    positionIndex = other.positionIndex;
    xoEvents = other.xoEvents;
    other.xoEvents = nullptr;
    resolved = other.resolved;
    phaseMap = std::move(other.phaseMap);
    otherParent = other.otherParent;
    baseParent = other.baseParent;
    other.otherParent = other.baseParent = nullptr;
    startPhase = other.startPhase;
    modelAlleles = std::move(other.modelAlleles);
    return *this;
}

Chromosome::~Chromosome() {
    // The model map goes back to the thread's spares when there is room.
    FreeEvents();
    KeepMap(modelAlleles);
}

// Creates the phase map on first use.
Chromosome::PhaseMap& Chromosome::Phases() {
    if (!phaseMap)
        phaseMap.reset(new PhaseMap());
    return *phaseMap;
}

// Creates the model map on first use, always empty.
std::map<unsigned, bool>& Chromosome::ModelAlleles() {
    if (!modelAlleles)
        modelAlleles.reset(new std::map<unsigned, bool>());
    return *modelAlleles;
}

const Chromosome::PhaseMap& Chromosome::GetPhaseMap() const {
    // The shared empty map lets callers get a reference without allocating one.
    static const PhaseMap none;
    return phaseMap ? *phaseMap : none;
}

const std::map<unsigned, bool>& Chromosome::GetModelAlleles() const {
    static const std::map<unsigned, bool> none;
    return modelAlleles ? *modelAlleles : none;
}

void Chromosome::FreeEvents() {
    delete xoEvents;
    xoEvents = nullptr;
}

// Copies only the pool-wide settings (generator, loci, expected crossovers, position index). Bits
// and crossing state stay as they are.
void Chromosome::AdoptPool(const Chromosome& source) {
    rng = source.rng;
    loci = source.loci;
    expectedXO = source.expectedXO;
    positionIndex = source.positionIndex;
}

// An index beyond the stored bits reads as clear (allele 1).
bool Chromosome::Allele(unsigned long i) const {
    const Chromosome* c = this;
    // Walk down the chain of delayed ancestors iteratively.
    for (;;) {
        if (!c->resolved && c->otherParent) {
            PhaseMap::Node* seg = c->PhaseAt(i);
            // A phase segment with its value set means locus i comes from the other parent, which
            // may itself be delayed.
            if (seg && seg->value) {
                c = c->otherParent;
                continue;
            }
            if (c->baseParent && !c->baseParent->resolved && c->baseParent->otherParent) {
                // The provisional copy of an unresolved base parent is not
                // final: read the base parent's own alleles instead.
                c = c->baseParent;
                continue;
            }
        }
        return i < c->alleles.size() && c->alleles[i];
    }
}

AlleleBits::reference Chromosome::operator[](unsigned long i) {
    // A write must land on final bits. A delayed child is resolved first, or later reads through
    // its parents would disagree with the written bit.
    if (!resolved && xoEvents)
        ResolveGenotypes();
    return alleles[i];
}

void Chromosome::SetValue(unsigned locus, unsigned value) {
    if (!resolved && xoEvents)
        ResolveGenotypes();
    if (locus < alleles.size())
        alleles[locus] = (value == 2);
}

void Chromosome::InitLoci() {
    if (!loci) {
        resolved = true;
        return;
    }
    // Builds the cutoffs from the pool loci on every call. Callers that initialise many
    // chromosomes can pass prepared cutoffs instead.
    InitLoci(StartCutoffs(*loci));
}

void Chromosome::InitLoci(const StartCutoffs& cutoffs) {
    const std::size_t n = std::min(alleles.size(), cutoffs.Size());
    // One draw per locus, all in one block; the buffer is kept per thread.
    thread_local std::vector<std::uint32_t> draws;
    // The buffer only grows, so it keeps its largest size for the thread's later calls.
    if (draws.size() < n)
        draws.resize(n);
    rng->BRandomBlock(draws.data(), n);
    // Each 32-bit draw is turned into one locus bit by the cutoffs, written straight into the
    // allele words.
    cutoffs.Apply(Utility::BestSimdPath(), draws.data(), n, Words(alleles));
    resolved = true;
}

void Chromosome::InitLoci(std::vector<int>& codes) {
    std::size_t n = std::min(codes.size(), alleles.size());
    // A code of 1 sets the bit, and any other code clears it. Extra codes or extra bits are
    // ignored.
    for (std::size_t i = 0; i < n; ++i)
        alleles[i] = (codes[i] == 1);
    resolved = true;
}

void Chromosome::InitLocus(int i) {
    if (i < 0 || !loci || static_cast<std::size_t>(i) >= loci->size() || static_cast<std::size_t>(i) >= alleles.size())
        return;
    double u = rng->drand();
    // The bit is set exactly when the uniform draw exceeds the locus's minimum allele frequency.
    alleles[i] = !(static_cast<double>((*loci)[i].GetMinAlleleFreq()) >= u);
}

void Chromosome::Distort(const double& rate) {
    // This also rejects a NaN rate.
    if (!(rate > 0.0))
        return;
    std::size_t n = alleles.size();
    if (n == 0)
        return;
    // Truncates toward zero: rate 0.01 over 250 loci gives 2 flips. A pick may repeat, flipping
    // the same bit back.
    double flips = std::trunc(rate * static_cast<double>(n));
    unsigned long m = static_cast<unsigned long>(flips);
    Utility::Random& g = Utility::Random::globalGenerator;
    // Every pick comes from the global generator under its lock, whatever generator this
    // chromosome uses.
    Utility::Random::Lock hold(g);
    for (unsigned long k = 0; k < m; ++k) {
        int pick = g.lrand(0, static_cast<int>(n - 1));
        alleles.flip(static_cast<std::size_t>(pick));
    }
}

void Chromosome::Invert() { alleles.flip(); }

// Rebinds to another pool and drops every delayed or model state. The bits are not cleared.
void Chromosome::Reset(std::vector<Locus>* newLoci, double newExpectedXO, PositionIndex* newIndex) {
    rng = &Utility::Random::globalGenerator;
    loci = newLoci;
    expectedXO = newExpectedXO;
    positionIndex = newIndex;
    FreeEvents();
    otherParent = baseParent = nullptr;
    phaseMap.reset();
    KeepMap(modelAlleles);
    resolved = false;
    startPhase = false;
}

void Chromosome::ResolveTo(const Chromosome& source) {
    AdoptPool(source);
    alleles = source.alleles;
}

// ---------------------------------------------------------------- crossing

unsigned long Chromosome::PoissonEventCount() const {
    // Poisson draw by inversion: the probabilities e^-m * m^k / k! are summed until they pass a
    // uniform u. For example, m = 1 gives L = 0.368, and u = 0.5 stops at k = 1 with a sum of
    // 0.736.
    double m = expectedXO;
    double L = ExpMinus(m);
    // e^-m underflows to zero, which would leave the sum below u forever.
    if (L == 0.0) {
        std::ostringstream msg;
        msg << "The expected number of crossovers per meiosis of chromosome pool "
            << (loci && !loci->empty() ? (*loci)[0].GetChromID() : 0u) << " (" << m
            << ") is too large to be drawn: the sum of its recombination fractions must stay below about 745, "
               "beyond which e^-m underflows to 0";
        throw Utility::Exception::General(msg.str());
    }
    double u = rng->drand();
    if (u <= L)
        return 0;
    unsigned long k = 0;
    double p = L, c = L;
    do {
        ++k;
        p = p * m / static_cast<double>(k);
        c = c + p;
        // Once the terms vanish the sum cannot grow any more: the draw lies in
        // the rounding error of the tail and ends here.
        if (p == 0.0 && static_cast<double>(k) > m)
            break;
    } while (u > c);
    return k;
}

// Requires loci sorted by location when there is no index. An index miss (negative) snaps to locus
// 0.
std::size_t Chromosome::SnapToLocus(unsigned position) const {
    if (positionIndex) {
        int found = positionIndex->Find(position);
        return found < 0 ? 0 : static_cast<std::size_t>(found);
    }
    // Without an index: the first locus at the greatest location not above
    // the position.
    const std::vector<Locus>& l = *loci;
    // Upper-bound search. For example, locations {10, 20, 20, 30} and position 25 end with lo = 3,
    // and the step back below yields locus 1. Position 5 yields 0.
    std::size_t lo = 0, hi = l.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (l[mid].GetLocation() <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return 0;
    std::size_t at = lo - 1;
    unsigned where = l[at].GetLocation();
    while (at > 0 && l[at - 1].GetLocation() == where)
        --at;
    return at;
}

void Chromosome::DrawEvents(EventList& events) const {
    events.clear();
    if (!loci || loci->empty()) {
        // Nothing to cross over, but the count is still drawn.
        PoissonEventCount();
        return;
    }
    unsigned first = loci->front().GetLocation();
    unsigned last = loci->back().GetLocation();
    unsigned long k = PoissonEventCount();
    for (unsigned long j = 0; j < k; ++j) {
        // Positions are drawn between the first and last locus locations and then mapped to a
        // locus index.
        unsigned position = rng->ulrand(first, last);
        unsigned long e = SnapToLocus(position);
        // Two crossovers at the same locus cancel: the second removes the first, so an even number
        // leaves none.
        EventList::iterator at = std::find(events.begin(), events.end(), e);
        if (at != events.end())
            events.erase(at);
        else
            events.push_back(e);
    }
    std::sort(events.begin(), events.end());
}

// The caller owns the returned list.
Chromosome::EventList* Chromosome::BuildXOEvents() const {
    EventList* events = new EventList();
    Utility::Random::Lock hold(*rng);
    DrawEvents(*events);
    return events;
}

// Makes a delayed child. Only the larger parent's bits are copied now, and the rest is read
// through the parent pointers. Both parents must outlive the child until ResolveGenotypes runs.
Chromosome::Chromosome(const Chromosome& p1, const Chromosome& p2)
    : rng(p1.rng), loci(p1.loci), expectedXO(p1.expectedXO), positionIndex(p1.positionIndex), xoEvents(nullptr),
      resolved(false), startPhase(false), otherParent(nullptr), baseParent(nullptr) {
    std::size_t n = loci ? loci->size() : 0;
    double u;
    {
        // The events and the phase coin come from one locked stretch, so another thread cannot
        // interleave draws.
        Utility::Random::Lock hold(*rng);
        xoEvents = new EventList();
        DrawEvents(*xoEvents);
        u = rng->drand();
    }
    const EventList& e = *xoEvents;
    // Loci of the two alternating phases, with each event locus counted in the
    // stretch after it; this only decides which parent is copied.
    unsigned long c[2] = {0, 0};
    unsigned long previous = 0;
    for (std::size_t j = 0; j < e.size(); ++j) {
        c[j & 1] += e[j] - previous;
        previous = e[j];
    }
    // For example, with n = 100 and events {30, 70}, c[0] = 30 + 30 = 60 and c[1] = 40.
    c[e.size() & 1] += n - previous;

    const Chromosome* firstSource = (u < 0.5) ? &p2 : &p1;
    const Chromosome* secondSource = (firstSource == &p1) ? &p2 : &p1;
    // The parent covering more loci is copied, so fewer reads go through otherParent.
    if (c[0] >= c[1]) {
        baseParent = firstSource;
        otherParent = secondSource;
    } else {
        baseParent = secondSource;
        otherParent = firstSource;
    }
    alleles = baseParent->alleles;
    // With startPhase false and events {30, 70}, the map gets keys 30, 70 and 100 with values
    // false, true and false. Only the middle stretch reads the other parent.
    startPhase = (firstSource == otherParent);
    bool phase = startPhase;
    for (std::size_t j = 0; j < e.size(); ++j) {
        Phases().Insert(e[j], phase);
        phase = !phase;
    }
    Phases().Insert(static_cast<unsigned long>(n), phase);
}

// Returns the number of crossover events through the events parameter.
Chromosome Chromosome::DLCross(const Chromosome& other, unsigned long& events) const {
    Chromosome child(*this, other);
    events = child.xoEvents ? child.xoEvents->size() : 0;
    return child;
}

void Chromosome::TakeAllelesOf(const Chromosome& source, std::size_t n) {
    // A source with final bits is copied whole and padded or cut to n. A delayed source is read
    // one locus at a time through its parents.
    if (source.resolved || !source.otherParent) {
        alleles = source.alleles;
        if (alleles.size() != n)
            alleles.resize(n, false);
        return;
    }
    alleles.clear();
    alleles.resize(n, false);
    for (std::size_t i = 0; i < n; ++i)
        if (source.Allele(i))
            alleles.set(i);
}

void Chromosome::CopyRangeFrom(const Chromosome& source, std::size_t a, std::size_t b) {
    // The range [a, b] is inclusive. The word-level copy needs final bits of the same length, and
    // otherwise the bits are read one by one.
    if ((source.resolved || !source.otherParent) && source.alleles.size() == alleles.size()) {
        CopyBitRange(Words(alleles), Words(source.alleles), a, b);
        return;
    }
    for (std::size_t i = a; i <= b; ++i)
        alleles[i] = source.Allele(i);
}

Chromosome& Chromosome::ResolveGenotypes() {
    // Segments are [0, e0], [e0 + 1, e1], and so on, with the last ending at n - 1. For example, e
    // = {30, 70} with startPhase false copies loci 31 to 70 from otherParent over the base copy.
    if (xoEvents) {
        std::size_t n = loci ? loci->size() : alleles.size();
        TakeAllelesOf(*baseParent, n);
        resolved = true;
        bool phase = startPhase;
        std::size_t start = 0;
        const EventList& e = *xoEvents;
        for (std::size_t j = 0; j <= e.size() && start < n; ++j) {
            std::size_t end = (j < e.size()) ? static_cast<std::size_t>(e[j]) : n - 1;
            if (end >= n)
                end = n - 1;
            if (phase && end >= start)
                CopyRangeFrom(*otherParent, start, end);
            start = end + 1;
            phase = !phase;
        }
        FreeEvents();
    }
    // The parent links are cut even without events, so later reads use this chromosome's own bits
    // only.
    otherParent = nullptr;
    baseParent = nullptr;
    return *this;
}

// Makes an immediate child: its bits are final when it is returned.
Chromosome Chromosome::CrossImmediate(const Chromosome& other, unsigned long& events) const {
    Chromosome child;
    CrossInto(other, child, events);
    return child;
}

void Chromosome::DrawCrossing(EventList& events, double& phaseDraw) const {
    // Draws the events and the phase coin in one locked stretch.
    Utility::Random::Lock hold(*rng);
    DrawEvents(events);
    phaseDraw = rng->drand();
}

void Chromosome::CrossInto(const Chromosome& other, Chromosome& child, unsigned long& events) const {
    // The thread's scratch list is reused, so the list is only valid until the next crossing on
    // this thread.
    EventList& e = scratchEvents;
    double u;
    DrawCrossing(e, u);
    events = e.size();
    CrossWith(other, child, e, u);
}

// A phaseDraw below 0.5 starts the child on the other parent. The event list must be sorted, as
// DrawEvents leaves it.
void Chromosome::CrossWith(const Chromosome& other, Chromosome& child, const EventList& e, double phaseDraw) const {
    std::size_t n = loci ? loci->size() : 0;
    const Chromosome& firstSource = (phaseDraw < 0.5) ? other : *this;
    const Chromosome& secondSource = (phaseDraw < 0.5) ? *this : other;

    child.AdoptPool(*this);
    child.FreeEvents();
    child.otherParent = child.baseParent = nullptr;
    child.phaseMap.reset();
    child.modelAlleles.reset();
    child.resolved = true;
    if (child.alleles.size() == n && n > 0 && firstSource.ReadsOwnBits() && secondSource.ReadsOwnBits() &&
        firstSource.alleles.size() == n && secondSource.alleles.size() == n) {
        // Storage of the right size already: each segment straight from its
        // parent, one pass over the words.
        std::uint32_t* to = Words(child.alleles);
        // Segment j alternates between the first parent (even j) and the second (odd j). For
        // example, e = {30, 70} and n = 100 give [0, 30] from the first, [31, 70] from the second
        // and [71, 99] from the first.
        const std::uint32_t* from[2] = {Words(firstSource.alleles), Words(secondSource.alleles)};
        std::size_t start = 0;
        for (std::size_t j = 0; j <= e.size() && start < n; ++j) {
            std::size_t end = (j < e.size()) ? static_cast<std::size_t>(e[j]) : n - 1;
            if (end >= n)
                end = n - 1;
            if (end >= start)
                CopyBitRange(to, from[j & 1], start, end);
            start = end + 1;
        }
        return;
    }
    child.TakeAllelesOf(firstSource, n);
    // Odd segments come from the second parent: [e0 + 1, e1], [e2 + 1, e3], ...
    for (std::size_t j = 0; j < e.size() && n > 0; j += 2) {
        std::size_t start = static_cast<std::size_t>(e[j]) + 1;
        std::size_t end = (j + 1 < e.size()) ? static_cast<std::size_t>(e[j + 1]) : n - 1;
        if (start <= end && end < n)
            child.CopyRangeFrom(secondSource, start, end);
    }
}

// Crosses locus by locus: before each locus after the first, a draw below that locus's
// recombination fraction switches the source parent. The parent pointers may be delayed
// chromosomes, as they are read through Allele.
Chromosome Chromosome::Cross(const Chromosome& other, unsigned long& switches) const {
    Chromosome child(loci, expectedXO, positionIndex);
    child.rng = rng;
    child.resolved = true;
    switches = 0;
    std::size_t n = loci ? loci->size() : 0;
    // The lock is held for the whole walk, one draw per locus plus the starting coin.
    Utility::Random::Lock hold(*rng);
    const Chromosome* source = (rng->drand() < 0.5) ? &other : this;
    for (std::size_t i = 0; i < n; ++i) {
        child.alleles[i] = source->Allele(i);
        if (i + 1 < n) {
            double v = rng->drand();
            if (static_cast<double>((*loci)[i + 1].GetRecombFraction()) > v) {
                ++switches;
                source = (source == this) ? &other : this;
            }
        }
    }
    return child;
}

// ---------------------------------------------------------- reduced forms

Chromosome& Chromosome::operator=(MinChrom& reduced) {
    // Pool settings are taken from the reduced form only when it carries them. Otherwise the
    // current ones stay.
    if (reduced.settings) {
        loci = reduced.settings->loci;
        expectedXO = reduced.settings->expectedXO;
        positionIndex = reduced.settings->positionIndex;
    }
    std::size_t n = loci ? loci->size() : 0;
    alleles.clear();
    alleles.resize(n, false);
    FreeEvents();
    otherParent = nullptr;
    baseParent = nullptr;
    resolved = false;
    // A phase map left from an earlier life would make reads go astray.
    phaseMap.reset();
    // Only model loci are filled in, and every other locus reads as allele 1. A model locus
    // missing from the reduced data is reported and set.
    for (unsigned i = 0; i < reduced.GetModelSize(); ++i) {
        unsigned x = reduced.GetModelIndex(i);
        std::map<unsigned, bool>::const_iterator at = reduced.alleles.find(x);
        bool value;
        if (at != reduced.alleles.end()) {
            value = at->second;
        } else {
            std::cout << "No data at: " << x << " when querying a minimal chromosome for data\n" << std::flush;
            value = true;
        }
        if (x < n)
            alleles[x] = value;
    }
    return *this;
}

// Rebuilds the full bits from the model loci. Undelayed chromosomes look up the model map by
// position in modelLoci, not by locus id, and missing entries are added as clear. Delayed
// chromosomes read the parent chosen by the phase map.
void Chromosome::ExpandModelLoci(std::vector<unsigned int>& modelLoci) {
    std::size_t n = loci ? loci->size() : 0;
    alleles.clear();
    alleles.resize(n, false);
    for (std::size_t i = 0; i < modelLoci.size(); ++i) {
        unsigned x = modelLoci[i];
        bool value;
        if (!otherParent) {
            std::map<unsigned, bool>& held = ModelAlleles();
            std::map<unsigned, bool>::iterator at = held.find(static_cast<unsigned>(i));
            if (at == held.end()) {
                std::cout << "No data at: " << x << " when querying a minimal chromosome for data\n" << std::flush;
                at = held.emplace(static_cast<unsigned>(i), false).first;
            }
            value = at->second;
        } else {
            PhaseMap::Node* seg = PhaseAt(x);
            if (seg && seg->value)
                value = otherParent->Allele(x);
            else
                value = baseParent ? baseParent->Allele(x) : false;
        }
        if (x < n)
            alleles[x] = value;
    }
}

// The map is filled from the current bits before they are cleared. Reversing the order would store
// only clear alleles.
void Chromosome::ResetToMinimal(std::vector<unsigned int>& modelLoci) {
    modelAlleles.reset();
    for (std::size_t i = 0; i < modelLoci.size(); ++i)
        ModelAlleles()[static_cast<unsigned>(i)] = Allele(modelLoci[i]);
    alleles.clear();
}

// ---------------------------------------------------------- text and binary

void Chromosome::WritePedFormat(std::ostream& os, float threshold, unsigned first, unsigned last) const {
    std::size_t count = loci ? loci->size() : 0;
    // Writes loci from first up to last (exclusive). last = 0 or beyond the pool means up to the
    // end, and only loci whose minimum allele frequency reaches the threshold are written.
    std::size_t end = (last != 0 && last <= count) ? last : count;
    for (std::size_t i = first; i < end; ++i) {
        if ((*loci)[i].GetMinAlleleFreq() >= threshold)
            os << (Allele(i) ? "2 " : "1 ");
    }
    os << std::endl;
}

void Chromosome::ShowGenotypes(unsigned count, char label) const {
    std::ostringstream os;
    os << " " << label;
    std::size_t bits = alleles.size();
    // A delayed chromosome shows its event count in brackets, and others show their bit count.
    if (xoEvents)
        os << "[" << xoEvents->size() << "] ";
    else
        os << " " << bits << "  ";
    std::size_t shown = std::min<std::size_t>(count, bits);
    for (std::size_t i = 0; i < shown; ++i)
        os << (Allele(i) ? 1 : 0) << " ";
    // With more bits than shown, the last count bits follow after an ellipsis.
    if (bits > shown) {
        os << "...";
        for (std::size_t i = bits - count; i < bits; ++i)
            os << (Allele(i) ? 1 : 0) << " ";
    }
    std::cout << os.str() << std::flush;
}

std::ostream& operator<<(std::ostream& os, const Chromosome& c) {
    std::size_t n = c.loci ? c.loci->size() : 0;
    for (std::size_t i = 0; i < n; ++i)
        os << (c.Allele(i) ? "2 " : "1 ");
    os << std::endl;
    return os;
}

void Chromosome::WriteBinary(std::ostream& os) const {
    const std::size_t n = alleles.size();
    // The record has a fixed number of words for n bits. Words beyond those held are written as
    // zeros.
    const std::size_t words = BinaryWordCount(n);
    const std::uint32_t* w = Words(alleles);
    const std::size_t held = std::min(WordCount(alleles), words);
    if (Utility::kLittleEndianHost) {
        // The blocks are the record's words already.
        if (held)
            os.write(reinterpret_cast<const char*>(w), static_cast<std::streamsize>(held * 4));
    } else {
        unsigned char bytes[4];
        for (std::size_t i = 0; i < held; ++i) {
            Utility::PutWordLE(bytes, w[i]);
            os.write(reinterpret_cast<const char*>(bytes), 4);
        }
    }
    static const char zeros[4] = {0, 0, 0, 0};
    for (std::size_t i = held; i < words; ++i)
        os.write(zeros, 4);
}

// The returned words are those of a bit array resized to n.
std::uint32_t* Chromosome::PrepareWords(unsigned long n) {
    // Every word is overwritten by the reader, so storage of the right size
    // is not cleared first.
    if (alleles.size() != n) {
        alleles.clear();
        alleles.resize(n, false);
    }
    return Words(alleles);
}

void Chromosome::CompleteWords(unsigned long n, std::vector<unsigned int>* modelLoci, bool full) {
    // Resizing may leave stray high bits from an old record or from the reader.
    if (alleles.size() != n)
        alleles.resize(n, false);   // shrinking keeps the storage
    const std::size_t held = WordCount(alleles);
    std::uint32_t* w = Words(alleles);
    // Bits at and above n must stay clear whatever the record held.
    if (n % 32 != 0 && held > 0)
        w[held - 1] &= ~0u >> (32 - n % 32);
    if (modelLoci && modelLoci->empty()) {
        KeepMap(modelAlleles);
    } else if (modelLoci) {
        // Model locus j's allele under key j. A map that holds keys 0..m-1
        // already (a kept one, most often) only takes the new alleles.
        const std::size_t m = modelLoci->size();
        if (!modelAlleles)
            modelAlleles.reset(SpareMap());
        AlleleMap& held = *modelAlleles;
        // Keys are unique, so size m with first key 0 and last key m - 1 means exactly 0..m-1.
        // Values are then overwritten in key order.
        if (held.size() == m && held.begin()->first == 0 && held.rbegin()->first == m - 1) {
            std::size_t j = 0;
            for (auto& entry : held) {
                const unsigned x = (*modelLoci)[j++];
                entry.second = x < n && alleles[x];
            }
        } else {
            held.clear();
            for (std::size_t j = 0; j < m; ++j) {
                const unsigned x = (*modelLoci)[j];
                held.emplace_hint(held.end(), static_cast<unsigned>(j), x < n && alleles[x]);
            }
        }
    }
    FreeEvents();
    otherParent = nullptr;
    baseParent = nullptr;
    // A reduced chromosome keeps only its model map and stays unresolved.
    if (!full)
        alleles.clear();
    resolved = full;
}

void Chromosome::ReadBinary(std::istream& is, unsigned long n, std::vector<unsigned int>* modelLoci, bool full) {
    const std::size_t words = BinaryWordCount(n);
    std::uint32_t* w = PrepareWords(n);
    // The record may hold one more word than the bit storage does. That word is read into spare
    // below so the stream stays aligned for the next record.
    const std::size_t held = WordCount(alleles);   // words - 1 or words
    std::size_t whole = 0;
    if (Utility::kLittleEndianHost) {
        if (held)
            is.read(reinterpret_cast<char*>(w), static_cast<std::streamsize>(held * 4));
        // After a short read only whole words count. A partial trailing word is zeroed with the
        // rest.
        whole = is ? held : static_cast<std::size_t>(is.gcount() > 0 ? is.gcount() : 0) / 4;
    } else {
        unsigned char bytes[4];
        for (; whole < held && is.read(reinterpret_cast<char*>(bytes), 4); ++whole)
            w[whole] = Utility::GetWordLE(bytes);
    }
    // A short record: what was not supplied reads as allele 1.
    for (std::size_t i = whole; i < held; ++i)
        w[i] = 0;
    if (words > held) {
        char spare[4];
        is.read(spare, 4);
    }
    CompleteWords(n, modelLoci, full);
}

} // namespace Simulation
