#ifndef CORVANTA_TESTS_SUPPORT_TESTSUPPORT_H
#define CORVANTA_TESTS_SUPPORT_TESTSUPPORT_H

// Helpers shared by every test binary.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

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

// A file of `size` zero bytes without a line break, made sparse (it takes no
// room on the disk): an endless line as a regular file.
inline void WriteZeros(const std::string& path, std::uint64_t size) {
    WriteFile(path, "");
    std::filesystem::resize_file(path, size);
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A fresh directory in the test temporary folder (TEST_TMPDIR, else the
// system's), removed with everything in it when the object goes. Every file a
// test writes goes into one of these.
class ScratchDir {
public:
    explicit ScratchDir(const char* stem = "corvanta") {
        std::string base = testing::TempDir();
        if (base.empty() || base.back() != '/')
            base += '/';
        std::string pattern = base + stem + "XXXXXX";
        if (!mkdtemp(&pattern[0]))
            throw std::runtime_error("cannot make a scratch folder from " + pattern);
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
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
    // The names of the entries in the directory, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path;
};

} // namespace TestSupport

#endif
