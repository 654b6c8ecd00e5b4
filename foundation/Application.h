#ifndef CORVANTA_FOUNDATION_APPLICATION_H
#define CORVANTA_FOUNDATION_APPLICATION_H

#include <string>

namespace Utility {

class BasicLog;

// Frame of a command-line program: banner texts, version and a walk over the
// command line through an overridable per-argument handler.
class Application {
public:
    Application();
    virtual ~Application();

    // Hands each argument, with the one after it (an empty text after the
    // last), to HandleArgument. False once the stop flag is set or when
    // there is no argument after the program name.
    virtual bool ParseCmdLine(int argc, char** argv);
    virtual void PrintHelp() = 0;
    virtual void Start() = 0;
    virtual bool PerformSanityCheck();
    // Handles one argument and returns how many arguments it consumed. The
    // frame's handler knows no argument: it reports it, sets the stop flag
    // and consumes 1.
    virtual int HandleArgument(char* argument, char* next);

    // "name - description: major.minor.patch \n", the credit lines, then
    // the trailer and a blank line, on standard output.
    void PrintBanner();
    // The same banner (without the blank before the first line feed)
    // written to the log as plain text.
    void PrintBanner(BasicLog* log);

    // The banner's two credit lines, each ending in a line feed.
    static const char* const creditLine1;
    static const char* const creditLine2;

protected:
    bool stop;
    std::string name;
    std::string description;
    std::string trailer;
    int major;
    int minor;
    int patch;
};

} // namespace Utility

#endif
