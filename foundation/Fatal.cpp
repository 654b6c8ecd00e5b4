#include "foundation/Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Utility {

void Abort(const std::string& message) {
    std::cout << message << std::flush;
    std::cerr << std::flush;
    std::fflush(nullptr);
    std::abort();
}

} // namespace Utility
