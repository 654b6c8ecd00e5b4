#ifndef CORVANTA_TESTS_SUPPORT_TESTSUPPORT_H
#define CORVANTA_TESTS_SUPPORT_TESTSUPPORT_H

// Helpers shared by every test binary.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace TestSupport {

// Standard output of f; an exception from f passes on once capturing ends.
inline std::string Capture(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Runs f with standard output sent to standard error, where death tests look.
inline void StdoutToStderr(const std::function<void()>& f) {
    std::fflush(stdout);
    dup2(2, 1);
    f();
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << bytes;
}

// A fresh directory under /tmp, removed with its files when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const char* stem = "corvanta") {
        std::string pattern = std::string("/tmp/") + stem + "XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        path = made ? made : "";
    }
    ~ScratchDir() {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    std::remove((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Writes the text to a file in the directory and returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        WriteFile(File(name), text);
        return File(name);
    }

private:
    std::string path;
};

} // namespace TestSupport

#endif
