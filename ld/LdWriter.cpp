/*
 * The base SetLabel ignores its text and writes a fixed string to standard output.
 */
#include "ld/LdWriter.h"

#include <iostream>
#include <string>

namespace Simulation {
namespace Visualization {

void LdWriter::SetLabel(const char*) { std::cout << std::string("ASDFASDFASDFASDF"); }

} // namespace Visualization
} // namespace Simulation
