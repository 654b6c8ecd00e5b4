#include "foundation/StyleSheet.h"

#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"

#include <mutex>

namespace Utility {

const char* const defaultStyleSheet =
    "/* Style of the Corvanta reports; replace it with your own, or name another with CSS_FILENAME. */\n"
    "body { font-family: sans-serif; font-size: 10pt; color: #202020; background: #ffffff; margin: 1em; }\n"
    "h1, h2, h3 { color: #203060; }\n"
    "table { border-collapse: collapse; margin: 0.5em auto; }\n"
    "caption { font-weight: bold; padding: 0.3em; }\n"
    "th { background: #d8dce8; padding: 2px 6px; border: 1px solid #a0a8c0; }\n"
    "td { padding: 2px 6px; border: 1px solid #d0d4e0; vertical-align: top; }\n"
    "tr.invert { background: #eef0f6; }\n"
    "table.simple td, table.simple th { border: none; }\n"
    "img { border: 0; cursor: pointer; max-width: 100%; }\n"
    ".image-frame { margin: 0.5em; padding: 0.5em; border: 1px solid #c8cce0; }\n"
    ".spacer { height: 1em; clear: both; }\n";

std::string EnsureStyleSheet(const std::string& prefix, const std::string& link) {
    if (link.empty() || link.find_first_of(seperators) != std::string::npos || link.find(':') != std::string::npos ||
        link == "." || link == "..")
        return std::string();
    const std::string directory = prefix.substr(0, prefix.size() - ExtractFilename(prefix).size());
    const std::string path = directory + link;
    // Reports of several threads or runs of one process may ask at once.
    static std::mutex writing;
    std::lock_guard<std::mutex> hold(writing);
    // A style sheet of the user's is kept, and so is whatever special file
    // (a device, a FIFO) stands at the path: it is never replaced.
    if (FileExists(path) || !SpecialFileKind(path).empty())
        return std::string();
    SafeFile file(path);
    file.Stream() << defaultStyleSheet;
    file.Commit();
    return path;
}

} // namespace Utility
