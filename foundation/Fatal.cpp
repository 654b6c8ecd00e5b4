#include "foundation/Fatal.h"

#include "foundation/Exception.h"
#include "foundation/TemporaryFiles.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Utility {

void Abort(const std::string& message) {
#ifdef CORVANTA_FATAL_THROWS
    throw Exception::General(message);
#else
    std::cout << message << std::flush;
    std::cerr << std::flush;
    std::fflush(nullptr);
    // Files other threads (or this one) were writing under temporary names
    // would otherwise stay beside the outputs.
    TemporaryFiles::RemoveAll();
    // _Exit, not exit: other threads may still be running, and the static
    // destructors that exit would run could pull data from under them.
    std::_Exit(1);
#endif
}

} // namespace Utility
