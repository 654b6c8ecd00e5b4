// Locus selections of the configuration: LOCUS_SELECTOR lines while the file
// is read, ADD_REGION lines resolved against the loci once they exist.

#include "app/Config.h"

#include "foundation/Fatal.h"
#include "foundation/StrictNumber.h"

#include <cctype>
#include <cstdint>
#include <sstream>

namespace Halvex {

using Simulation::Locus;
using Simulation::Visualization::LinearRange;
using Simulation::Visualization::LocusSelection;

namespace {

// Label of the selection made by the General constructor; it serves as the shared base for every
// other selector and is never passed to the pools itself.
const char* const kAllSelectors = "ALL_SELECTORS";
const char* const kSelectorSyntax = "Correct syntax: \n\tLOCUS_SELECTOR label targetMAF minMAF maxMAF "
                                    "targetBlockSize minBlockSize maxBlockSize description\n";
const char* const kRegionSyntax = "Correct syntax: \n\tADD_REGION selector_label first_locus_label last_locus_label\n";

// The whitespace-separated words of a text, each with the position just
// after it.
struct Word {
    std::string text;
    std::size_t end;
};

// Splits off at most `most` words and leaves the rest of the line unread, so the last word's end
// marks where the remainder begins. Example: Words("A  bc d", 2) gives "A" ending at 1 and "bc"
// ending at 5.
std::vector<Word> Words(const std::string& line, std::size_t most) {
    std::vector<Word> words;
    std::size_t at = 0;
    while (words.size() < most) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        if (at >= line.size())
            break;
        const std::size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        words.push_back({line.substr(start, at - start), at});
    }
    return words;
}

// Never returns, so callers may index the words they checked right after calling it.
[[noreturn]] void RefuseSelector(const std::string& line, const std::string& problem) {
    Utility::Abort("Misconfigured locus selector: \n\t" + line + "\n" + problem + "\n" + kSelectorSyntax);
}

} // namespace

// Seeds the shared selection: a target MAF of 0.5 within 0 to 0.5, and a target block size of 10
// within 0 to 50, in the same target, min, max order that AddSelector uses.
Config::General::General() {
    LocusSelection all;
    all.SetLabel(kAllSelectors);
    all.SetMAFRange(LinearRange<float>(0.5f, 0.0f, 0.5f));
    all.SetBlockSizeRange(LinearRange<unsigned int>(10, 0, 50));
    selectors[kAllSelectors] = all;
}

void Config::General::AddSelector(const char* text) {
    const std::string line = text ? text : "";
    // The keyword, the label and the six numbers; the description is what
    // follows the last number, its leading blanks included.
    const std::vector<Word> words = Words(line, 8);
    static const char* const fields[] = {"label", "targetMAF", "minMAF", "maxMAF", "targetBlockSize",
                                         "minBlockSize", "maxBlockSize"};
    // With n words, fields[n-1] names the first missing one. Example: three words (keyword, label,
    // targetMAF) report "minMAF"; an empty line or the keyword alone reports "label".
    if (words.size() < 8)
        RefuseSelector(line, std::string("Missing value for LOCUS_SELECTOR ") +
                                 fields[words.empty() ? 0 : words.size() - 1] + ".");
    float maf[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k)
        if (!Utility::ParseFloat(words[2 + k].text, maf[k]))
            RefuseSelector(line, std::string("Invalid value for LOCUS_SELECTOR ") + fields[1 + k] + ": " +
                                     words[2 + k].text + ". " +
                                     Utility::DecimalNeeded(words[2 + k].text, Utility::Precision::Single));
    std::uint32_t size[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        if (!Utility::ParseUnsigned(words[5 + k].text, size[k]))
            RefuseSelector(line, std::string("Invalid value for LOCUS_SELECTOR ") + fields[4 + k] + ": " +
                                     words[5 + k].text + ". A whole number from 0 to 4294967295 is needed.");
    const std::string& label = words[1].text;
    // A repeated label aborts instead of replacing the earlier one, and this also applies to
    // ALL_SELECTORS itself.
    if (selectors.count(label))
        Utility::Abort("Locus Selector label, " + label + " must be unique.\n");
    LocusSelection selection;
    selection.SetLabel(label.c_str());
    selection.SetMAFRange(LinearRange<float>(maf[0], maf[1], maf[2]));
    selection.SetBlockSizeRange(LinearRange<unsigned int>(size[0], size[1], size[2]));
    // Taken from just after maxBlockSize, so it keeps its leading blanks and is empty when the
    // line ends there.
    selection.SetDescription(line.substr(words[7].end).c_str());
    selectors[label] = selection;
}

// Needs the pools' label map, so it must run once the loci exist. Each stored ADD_REGION line adds
// a range to its selector, then every other selector extracts its ranges against the shared one
// and the resulting list goes to the pools.
void Config::General::ReconcileSelections(Simulation::PoolManager& pools) {
    const std::map<std::string, Locus>& loci = pools.GetLabelMap();
    for (const std::string& line : regions) {
        std::istringstream in(line);
        std::string keyword, selector, first, last;
        in >> keyword >> selector >> first >> last;
        // Extraction stops at the first missing word, so an empty `last` means at least one word
        // is absent; the message names the first empty one.
        if (last.empty())
            Utility::Abort("Misconfigured region: \n\t" + line + "\nMissing value for ADD_REGION " +
                           (selector.empty() ? "selector_label" : first.empty() ? "first_locus_label"
                                                                                : "last_locus_label") +
                           ".\n" + kRegionSyntax);
        const auto firstLocus = loci.find(first);
        const auto lastLocus = loci.find(last);
        // Loci are checked before the selector, so a line where both are wrong reports the locus.
        if (firstLocus == loci.end() || lastLocus == loci.end())
            Utility::Abort("No locus was found to match, " + (firstLocus == loci.end() ? first : last) +
                           ". Please correct this and run again. \n" + line + "\n");
        const auto found = selectors.find(selector);
        if (found == selectors.end())
            Utility::Abort("No matching selector was found, " + selector + ". Please correct this and run again. \n" +
                           line + "\n");
        // Locations of two chromosomes do not make one stretch.
        const unsigned a = firstLocus->second.GetChromID(), b = lastLocus->second.GetChromID();
        // Chromosome IDs are printed one-based: ID 0 appears as chromosome 1.
        if (a != b)
            Utility::Abort("The loci of a region must lie on one chromosome: " + first + " is on chromosome " +
                           std::to_string(a + 1) + ", " + last + " on chromosome " + std::to_string(b + 1) +
                           ". Please correct this and run again. \n" + line + "\n");
        found->second.AddRange(firstLocus->second, lastLocus->second);
    }
    // The shared selection is copied before the loop, so ExtractRanges on the other entries cannot
    // change the base they are all measured against.
    const LocusSelection shared = selectors[kAllSelectors];
    std::vector<LocusSelection> list;
    for (auto& entry : selectors) {
        if (entry.first == kAllSelectors)
            continue;
        entry.second.ExtractRanges(shared);
        // Selectors are pushed in map order, which means sorted by label rather than in the order
        // they were configured.
        list.push_back(entry.second);
    }
    pools.SetLocusSelectors(list);
}

} // namespace Halvex
