/*
 * Turns a recombination fraction into a step along a running base-pair position, in two map
 * functions. Each one works out a distance in Morgans in single precision and scales it by
 * BasePairsPerMorgan. It then hands the distance to Advance, which clamps and truncates it, adds
 * it to the 32-bit position and keeps the unwrapped sum in reached.
 */
#include "genome/DistMappingFn.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace Simulation {

namespace {

// The largest step Advance takes. An unlinked locus steps by this, one less than a full wrap: from
// position 10 the sum reaches 4,294,967,305 and the position becomes 9.
constexpr std::uint32_t MaxStep = std::numeric_limits<std::uint32_t>::max();

// Unlinked loci (r of one half or more) lie an unbounded distance apart.
bool Unlinked(float r) { return r >= 0.5f; }

} // namespace

unsigned DistMappingFn::Advance(double basePairs) {
    std::uint32_t step = 0;
    // NaN fails every comparison, so it must be tested here; without the test it would reach the
    // cast, which is undefined for NaN. A negative distance also steps by 0, so the position never
    // moves back.
    if (std::isnan(basePairs) || basePairs <= 0.0)
        step = 0;
    else if (basePairs >= static_cast<double>(MaxStep))
        step = MaxStep;
    else
        step = static_cast<std::uint32_t>(basePairs); // truncates toward zero
    // The sum is taken in 64 bits, where it cannot wrap; the position keeps
    // it modulo 2^32.
    reached = static_cast<std::uint64_t>(position) + step;
    position = static_cast<std::uint32_t>(reached);
    return position;
}

std::string HaldaneMapping::GetType() const { return "HALDANE"; }

unsigned HaldaneMapping::GetMapPosition(float r) {
    if (Unlinked(r))
        return Advance(std::numeric_limits<double>::infinity());
    // For r = 0.1 the argument is 0.8, ln 0.8 is about -0.2231, and the step is about 11,157,177
    // bp. An r of 0 gives ln 1 = 0 and no step.
    const float argument = static_cast<float>(1.0 - 2.0 * static_cast<double>(r));
    const float logarithm = std::log(argument); // single precision
    const double basePairs = static_cast<double>(logarithm) * -0.5 * BasePairsPerMorgan;
    return Advance(basePairs);
}

void HaldaneMapping::Report(std::ostream& os) { os << "Haldane Mapping\n"; }

std::string KosambiMapping::GetType() const { return "KOSAMBI"; }

unsigned KosambiMapping::GetMapPosition(float r) {
    if (Unlinked(r))
        return Advance(std::numeric_limits<double>::infinity());
    // For r = 0.1 the quotient is 1.2 / 0.8 = 1.5, ln 1.5 is about 0.4055, and a quarter of it is
    // about 0.1014 Morgans, or roughly 10,136,628 bp.
    const float twoR = 2.0f * r;
    const float quotient = static_cast<float>((1.0 + static_cast<double>(twoR)) /
                                              (1.0 - static_cast<double>(twoR)));
    const float logarithm = std::log(quotient); // single precision
    const float morgans = logarithm * 0.25f;
    const double basePairs = static_cast<double>(morgans) * BasePairsPerMorgan;
    return Advance(basePairs);
}

void KosambiMapping::Report(std::ostream& os) { os << "Kosambi Mapping\n"; }

} // namespace Simulation
