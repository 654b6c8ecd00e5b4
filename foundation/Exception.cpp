#include "foundation/Exception.h"

#include <cstdio>

namespace Utility {
namespace Exception {

Base::Base() {
    std::fputs("Exception created\n", stderr);
    std::fflush(stderr);
}

Base::~Base() {}

std::string Base::GetErrorMessage() const { return std::string(); }

std::string General::GetErrorMessage() const { return message; }

FileNotFound::FileNotFound(const std::string& file) : FileIO(file) {
    message = "The file, " + file + ", couldn't be found. ";
}

FileNotFound::FileNotFound(const std::string& file, const std::string& reason) : FileIO(file) { message = reason; }

FileNotWritable::FileNotWritable(const std::string& file) : FileIO(file) {
    message = "The file, " + file + ", couldn't be written to. ";
}

BadFileVersion::BadFileVersion(const std::string& file) : FileIO(file) {
    message = "The file, " + file +
              ", is incompatible with the current application. Please verify that you have selected the correct file.";
}

BadFileVersion::BadFileVersion(const std::string& file, const std::string& reason) : FileIO(file) {
    message = reason;
}

} // namespace Exception
} // namespace Utility
