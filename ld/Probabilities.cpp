/*
 * Derives a pair's haplotype frequencies from its four counts and prints the table for diagnosis.
 * The P accessors read the stored frequencies, so they stay 0 until SetFrequencies runs.
 */
#include "ld/Probabilities.h"

#include <ostream>
#include <sstream>

namespace Simulation {

void Probabilities::SetFrequencies() {
    total = static_cast<float>(count[0] + count[1] + count[2] + count[3]);
    for (int k = 0; k < 4; ++k)
        freq[3 - k] = static_cast<float>(count[k]) / total;
}

void Probabilities::Report(std::ostream& os) const {
    std::ostringstream text;
    text.flags(os.flags() & std::ios_base::floatfield);
    text << "Report For Probabilities (" << locusI << "x" << locusJ << ")\n"
         << "C(AB) " << count[0] << " C(Ab) " << count[1] << " C(aB) " << count[2] << " C(ab) " << count[3] << "\n";
    text.precision(2);
    text << "P(AB): " << PAB() << " P(Ab) " << PAb() << " P(aB) " << PaB() << " P(ab) " << Pab() << "\n";
    os << text.str();
}

} // namespace Simulation
