/*
 * Builds the file names of an LD pass by plain concatenation of the given parts, writing
 * generation and block numbers in decimal; no function checks or escapes its inputs.
 */
#include "ld/LdFileNames.h"

namespace Simulation {
namespace Visualization {

std::string LdStem(const std::string& prefix, unsigned generation, const std::string& label) {
    // For example, prefix "pop", generation 12 and label "chr1" give "pop.12.chr1.ld".
    return prefix + "." + std::to_string(generation) + "." + label + ".ld";
}

std::string LdRunName(const std::string& stem, bool sampled) { return stem + (sampled ? "-sampled" : ""); }

std::string LdPageName(const std::string& run) { return run + ".html"; }

std::string LdSummaryFileName(const std::string& run) { return run + "-SUMMARY_REPORT.csv"; }

std::string LdBlockName(const std::string& run, unsigned block) { return run + "." + std::to_string(block); }

std::string LdPlotStem(const std::string& name, const std::string& suffix, bool rSquared) {
    return name + suffix + (rSquared ? "-rs" : "-dp");
}

std::string ImageFileName(const std::string& stem) { return stem + ".png"; }

std::string LdTextReportName(const std::string& name) { return name + ".ld"; }

std::string LdFrequencyReportName(const std::string& name) { return name + ".maf"; }

std::string LocusReportPageName(const std::string& project, unsigned generation, bool sampled) {
    // Here ".sampled" comes before the generation, for example "proj.sampled.5.loc.html", unlike
    // the "-sampled" after the stem in LdRunName.
    return project + (sampled ? ".sampled" : "") + "." + std::to_string(generation) + ".loc.html";
}

std::string SummaryReportName(const std::string& project, unsigned generation, bool sampled) {
    // For example, project "proj", generation 5 and sampled give "proj.Index-sampled-5.ld.html".
    return project + ".Index" + (sampled ? "-sampled" : "") + "-" + std::to_string(generation) + ".ld.html";
}

} // namespace Visualization
} // namespace Simulation
