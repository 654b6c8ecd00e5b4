#ifndef CORVANTA_LD_HTMLTEXT_H
#define CORVANTA_LD_HTMLTEXT_H

#include <string>

namespace Simulation {
namespace Visualization {

// A file name or fragment as it goes into a link of an HTML page: every byte
// other than letters, digits and - . _ ~ ! $ ( ) * + , ; = : @ / is written
// as %XX. The result needs no further escaping, neither in an attribute nor
// inside a quoted JavaScript string there.
std::string UrlText(const std::string& text);

} // namespace Visualization
} // namespace Simulation

#endif
