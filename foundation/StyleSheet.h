#ifndef CORVANTA_FOUNDATION_STYLESHEET_H
#define CORVANTA_FOUNDATION_STYLESHEET_H

#include <string>

namespace Utility {

// The small style sheet written beside the HTML reports when the one they
// link is not there.
extern const char* const defaultStyleSheet;

// Makes sure that pages written under `prefix` (a path whose directory part
// is where they go) do not link a missing style sheet: when `link` is a bare
// file name (no scheme, no directory) and no such file is beside them, the
// default style sheet is written under that name. Returns the path written,
// or an empty text when nothing had to be written. Links to other places are
// the user's and left alone. A file that cannot be written is reported and
// raises Exception::FileNotWritable.
std::string EnsureStyleSheet(const std::string& prefix, const std::string& link);

} // namespace Utility

#endif
