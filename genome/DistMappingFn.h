#ifndef CORVANTA_GENOME_DISTMAPPINGFN_H
#define CORVANTA_GENOME_DISTMAPPINGFN_H

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Simulation {

// Genetic map function: turns the recombination fraction between a locus and
// the one before it into a map distance and adds it to a running base-pair
// position (one Morgan is 100,000,000 bp). The position starts at 0 and is
// never reset; it wraps modulo 2^32.
class DistMappingFn {
public:
    static constexpr double BasePairsPerMorgan = 100000000.0;
    // The largest position a locus holds.
    static constexpr std::uint64_t LastPosition = 4294967295u;

    DistMappingFn() = default;
    virtual ~DistMappingFn() {}

    // The SET_MAPPING_FN word that selects this function.
    virtual std::string GetType() const = 0;
    // Adds the map distance of r to the running position and returns the
    // new position. r of 0.5 or more (unlinked: infinite distance) steps by
    // 4,294,967,295; a NaN r steps by 0.
    virtual unsigned GetMapPosition(float r) = 0;
    virtual void Report(std::ostream& os) = 0;
    // The position the last step reached before it was wrapped into 32 bits:
    // above LastPosition when that step passed the largest position a locus
    // holds, and GetMapPosition returned a position that wrapped round.
    std::uint64_t GetReached() const { return reached; }

protected:
    // Truncates a distance in base pairs toward zero into 0..4,294,967,295
    // (NaN gives 0), adds it to the position and returns the new position.
    unsigned Advance(double basePairs);

    std::uint32_t position = 0;
    std::uint64_t reached = 0;
};

class HaldaneMapping : public DistMappingFn {
public:
    ~HaldaneMapping() override {}
    std::string GetType() const override;
    // d = -0.5 ln(1 - 2r) Morgans.
    unsigned GetMapPosition(float r) override;
    void Report(std::ostream& os) override;
};

class KosambiMapping : public DistMappingFn {
public:
    ~KosambiMapping() override {}
    std::string GetType() const override;
    // d = 0.25 ln((1 + 2r) / (1 - 2r)) Morgans.
    unsigned GetMapPosition(float r) override;
    void Report(std::ostream& os) override;
};

} // namespace Simulation

#endif
