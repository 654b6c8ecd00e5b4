#ifndef CORVANTA_FOUNDATION_FATAL_H
#define CORVANTA_FOUNDATION_FATAL_H

#include <string>

namespace Utility {

// Writes the message to standard output, flushes every stream, removes the
// temporary files in flight (TemporaryFiles) and ends the process with
// status 1. For errors that leave no sensible way on.
//
// Built with CORVANTA_FATAL_THROWS (the fuzz targets), it throws
// Utility::Exception::General with the message instead, so that a harness can
// go on with its next input.
[[noreturn]] void Abort(const std::string& message);

// Makes std::terminate (an exception that leaves a thread, among others) end
// the process the same way: "Unhandled exception: ", the exception's message,
// the temporary files removed, status 1 (no abort and core dump).
void AbortOnTerminate();

} // namespace Utility

#endif
