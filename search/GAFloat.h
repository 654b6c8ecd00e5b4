#ifndef CORVANTA_SEARCH_GAFLOAT_H
#define CORVANTA_SEARCH_GAFLOAT_H

// GAlib's float genome. The library ships its own float specialisations of
// the allele set and of the allele genome; they have to be declared before
// the generic templates are used, or the compiler instantiates the generic
// members instead and every gene stays at the allele set's lower bound.
// Include this header, never <ga/GARealGenome.h> directly.

#include <ga/GAAllele.h>
#include <ga/GA1DArrayGenome.h>

template <> float GAAlleleSet<float>::allele() const;
template <> float GAAlleleSet<float>::allele(unsigned int i) const;
template <> const char* GA1DArrayAlleleGenome<float>::className() const;
template <> int GA1DArrayAlleleGenome<float>::classID() const;
template <> GA1DArrayAlleleGenome<float>::GA1DArrayAlleleGenome(unsigned int length, const GAAlleleSet<float>& s,
                                                                GAGenome::Evaluator f, void* u);
template <> GA1DArrayAlleleGenome<float>::GA1DArrayAlleleGenome(const GAAlleleSetArray<float>& sa,
                                                                GAGenome::Evaluator f, void* u);
template <> GA1DArrayAlleleGenome<float>::~GA1DArrayAlleleGenome();
template <> int GA1DArrayAlleleGenome<float>::read(STD_ISTREAM& is);

#include <ga/GARealGenome.h>

#endif
