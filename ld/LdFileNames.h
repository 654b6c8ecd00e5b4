#ifndef CORVANTA_LD_LDFILENAMES_H
#define CORVANTA_LD_LDFILENAMES_H

#include <string>

namespace Simulation {
namespace Visualization {

// The names of the files an LD pass writes, used by the writers themselves
// and by whatever must tell those files beforehand (the run's check of its
// input files).

// "<prefix>.<generation>.<label>.ld": the stem of one pool's LD files of a
// generation.
std::string LdStem(const std::string& prefix, unsigned generation, const std::string& label);
// The name of one pool's LD pass, which its files add to: the stem, with
// "-sampled" when the LD is drawn from a sample of the pool.
std::string LdRunName(const std::string& stem, bool sampled);
// The pass's block report page: "<run>.html".
std::string LdPageName(const std::string& run);
// The pool's summary file, named by its first LD pass and rewritten with a
// row more by every later one: "<run>-SUMMARY_REPORT.csv".
std::string LdSummaryFileName(const std::string& run);
// The name of the pass's block `block` (counted from 1): "<run>.<block>".
std::string LdBlockName(const std::string& run, unsigned block);
// A plot of a pass or of a block: the name, the suffix ("sum" for the whole
// chromosome, "-ovr" or "-det" for a block), "-rs" (r²) or "-dp" (D'), without
// the image's ending.
std::string LdPlotStem(const std::string& name, const std::string& suffix, bool rSquared);
// An image file: "<stem>.png".
std::string ImageFileName(const std::string& stem);
// The text report's pair table "<name>.ld" and its allele frequencies
// "<name>.maf".
std::string LdTextReportName(const std::string& name);
std::string LdFrequencyReportName(const std::string& name);
// The locus report page of a generation's LD: "<project>[.sampled].<generation>.loc.html".
std::string LocusReportPageName(const std::string& project, unsigned generation, bool sampled);
// The summary report of a generation's LD:
// "<project>.Index[-sampled]-<generation>.ld.html".
std::string SummaryReportName(const std::string& project, unsigned generation, bool sampled);

} // namespace Visualization
} // namespace Simulation

#endif
