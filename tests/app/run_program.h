#ifndef CORVANTA_TESTS_APP_RUN_PROGRAM_H
#define CORVANTA_TESTS_APP_RUN_PROGRAM_H

#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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
// With `input`, its standard input is read from that file (in `dir`).
inline Result RunProgram(const std::string& dir, const std::vector<std::string>& arguments,
                         const std::string& input = "") {
    std::string command = "cd " + Quote(dir) + " && " + Quote(RADODORUR_PATH);
    for (const std::string& a : arguments)
        command += " " + Quote(a);
    const std::string outputFile = dir + "/.program-output";
    command += " > " + Quote(outputFile) + " 2>&1";
    if (!input.empty())
        command += " < " + Quote(input);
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

// The program started in `dir` without waiting for it, its output going to
// `dir`/.program-output; signals as a shell that ignores nothing leaves them.
// With `fileSizeLimit`, no file the program writes (its output included)
// grows past that many bytes, as under `ulimit -f`.
class Started {
public:
    Started(const std::string& dir, const std::vector<std::string>& arguments,
            rlim_t fileSizeLimit = RLIM_INFINITY)
        : outputFile(dir + "/.program-output"), pid(-1) {
        std::vector<std::string> words = {RADODORUR_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls until exec.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            signal(SIGXFSZ, SIG_DFL);
            if (fileSizeLimit != RLIM_INFINITY) {
                struct rlimit limit;
                if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(126);
                limit.rlim_cur = fileSizeLimit;
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(126);
            }
            const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(dir.c_str()) != 0 || out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Started() {
        if (pid > 0 && !finished) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool Running() const { return pid > 0 && !finished; }
    // Whether the program was ended by a signal's default action rather than
    // exiting with a status of its own.
    bool KilledBySignal() const { return killed; }

    // Polls every millisecond, at most `polls` times, until `seen` holds;
    // false when the program ended first or the polls ran out.
    bool WaitUntil(const std::function<bool()>& seen, int polls = 120000) {
        for (int i = 0; i < polls && Running(); ++i) {
            if (seen())
                return true;
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                finished = true;
                result = Decode(raw);
                return false;
            }
            struct timespec step = {0, 1000000};
            nanosleep(&step, nullptr);
        }
        return false;
    }

    // Sends the signal and waits for the program's end.
    Result Signal(int number) {
        if (Running())
            kill(pid, number);
        return Wait();
    }

    Result Wait() {
        if (Running()) {
            int raw = 0;
            waitpid(pid, &raw, 0);
            finished = true;
            result = Decode(raw);
        }
        result.output = TestSupport::ReadFile(outputFile);
        return result;
    }

private:
    Result Decode(int raw) {
        Result r{-1, ""};
        killed = WIFSIGNALED(raw);
        if (WIFEXITED(raw))
            r.status = WEXITSTATUS(raw);
        else if (killed)
            r.status = 128 + WTERMSIG(raw);
        return r;
    }

    std::string outputFile;
    pid_t pid;
    bool finished = false;
    bool killed = false;
    Result result{-1, ""};
};

} // namespace TestApp

#endif
