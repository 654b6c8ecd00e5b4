#ifndef CORVANTA_TESTS_APP_RUN_PROGRAM_H
#define CORVANTA_TESTS_APP_RUN_PROGRAM_H

#include "support/TestSupport.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace TestApp {

struct Result {
    int status;           // exit status, or 128 + signal
    std::string output;   // standard output and error
};

inline std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the program in `dir` with the arguments; its output goes to a file.
inline Result RunProgram(const std::string& dir, const std::vector<std::string>& arguments) {
    std::string command = "cd " + Quote(dir) + " && " + Quote(RADODORUR_PATH);
    for (const std::string& a : arguments)
        command += " " + Quote(a);
    const std::string outputFile = dir + "/.program-output";
    command += " > " + Quote(outputFile) + " 2>&1";
    int raw = std::system(command.c_str());
    Result result;
    if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    else
        result.status = -1;
    result.output = TestSupport::ReadFile(outputFile);
    std::remove(outputFile.c_str());
    return result;
}

} // namespace TestApp

#endif
