#ifndef CORVANTA_FOUNDATION_FATAL_H
#define CORVANTA_FOUNDATION_FATAL_H

#include <string>

namespace Utility {

// Writes the message to standard output, flushes every stream and ends the
// process abnormally. For errors that leave no sensible way on.
[[noreturn]] void Abort(const std::string& message);

} // namespace Utility

#endif
