#ifndef CORVANTA_FUZZ_FUZZSUPPORT_H
#define CORVANTA_FUZZ_FUZZSUPPORT_H

// Helpers shared by the fuzz targets: a scratch folder of the process for
// readers that need a file name, and the generator's start state.

#include "foundation/Random.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace FuzzSupport {

namespace Detail {
inline std::string& ScratchPath() {
    static std::string path;
    return path;
}

inline void RemoveScratch() {
    const std::string& path = ScratchPath();
    if (path.empty())
        return;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                std::remove((path + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(path.c_str());
}
} // namespace Detail

// A folder of this process under $TMPDIR (or /tmp), removed when the process
// ends normally. Every file a target writes lies in it.
inline const std::string& Scratch() {
    std::string& path = Detail::ScratchPath();
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvanta-fuzz-XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        if (!made) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = made;
        std::atexit(Detail::RemoveScratch);
    }
    return path;
}

inline std::string ScratchFile(const std::string& name) { return Scratch() + "/" + name; }

// Writes the bytes to a scratch file and returns its path.
inline std::string WriteScratch(const std::string& name, const void* data, std::size_t size) {
    const std::string path = ScratchFile(name);
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

// The global generator as the process started it, given back before every
// input so that an input always meets the same draws.
inline void ResetRandom() {
    static const Utility::Random start = Utility::Random::globalGenerator;
    Utility::Random::globalGenerator = start;
}

// A locus file of n valid loci at increasing positions.
inline std::string LocusFileText(unsigned n) {
    std::string text = "Locus Log for fuzz\n" + std::to_string(n) + " Loci\nLabel Freq1 Freq2 Recomb Position Description\n";
    for (unsigned i = 0; i < n; ++i)
        text += "L" + std::to_string(i) + " 0.6 0.4 0.001 " + std::to_string(1000 * (i + 1)) + " d\n";
    return text;
}

// Ends the process as a finding: a reader broke one of its promises.
[[noreturn]] inline void Finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

} // namespace FuzzSupport

#endif
