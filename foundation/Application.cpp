/*
 * Supplies the base behaviour of a command-line program. ParseCmdLine walks argv and hands each
 * argument, with the one after it, to an overridable HandleArgument. A banner is printed either to
 * standard output or to a log. The stop flag, set by a handler, ends the walk at once and makes
 * ParseCmdLine return false.
 */
#include "foundation/Application.h"

#include "foundation/BasicLog.h"

#include <iostream>
#include <sstream>

namespace Utility {

const char* const Application::creditLine1 = "Corvanta simulation group\n";
const char* const Application::creditLine2 = "Forward-time population simulation software\n";

namespace {
// Handed to HandleArgument as the successor of the last argument.
char noArgument[] = "";
} // namespace

Application::Application() : stop(false), major(0), minor(1), patch(0) {}

Application::~Application() {}

bool Application::ParseCmdLine(int argc, char** argv) {
    if (stop)
        return false;
    if (!argv)
        return false;
    int i = 1;
    while (i < argc) {
        // The last argument, or one followed by a null entry, gets the empty noArgument as its
        // successor, so a handler can always read next.
        char* next = (i + 1 < argc && argv[i + 1]) ? argv[i + 1] : noArgument;
        char* argument = argv[i] ? argv[i] : noArgument;
        int consumed = HandleArgument(argument, next);
        if (stop)
            return false;
        // Every step moves on by at least one argument, and never past the end.
        if (consumed < 1)
            consumed = 1;
        // Example: with argc 5 and i 3, consumed 4 exceeds argc - i = 2, so i jumps to argc
        // instead of overrunning; consumed 2 gives i 5, also the end.
        i = consumed > argc - i ? argc : i + consumed;
    }
    // With no argument at all the loop never runs and the result is false.
    return argc >= 2;
}

bool Application::PerformSanityCheck() { return true; }

int Application::HandleArgument(char* argument, char* next) {
    std::cout << "Unknown command: " << (argument ? argument : "") << " " << (next ? next : "")
              << "\n"
              << std::flush;
    stop = true;
    return 1;
}

void Application::PrintBanner() {
    std::cout << name << " - " << description << ": " << major << "." << minor << "." << patch
              << " \n"
              << creditLine1 << creditLine2 << trailer << "\n\n"
              << std::flush;
}

void Application::PrintBanner(BasicLog* log) {
    if (!log)
        return;
    std::ostringstream text;
    text << name << " - " << description << ": " << major << "." << minor << "." << patch << "\n";
    log->Write(text.str().c_str());
    log->Write(creditLine1);
    log->Write(creditLine2);
    log->Write((trailer + "\n\n").c_str());
}

} // namespace Utility
