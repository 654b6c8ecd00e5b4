#include "app/Halvex.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/TemporaryFiles.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

int main(int argc, char** argv) {
    // Ctrl-C or a kill removes the files being written under temporary names.
    Utility::TemporaryFiles::RemoveOnSignals();
    // A write past the file-size limit (ulimit -f) fails with EFBIG instead of
    // killing the process: the writer then names the file, removes its
    // temporary file and the run ends with status 1, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    Utility::AbortOnTerminate();
    int status = 1;
    std::unique_ptr<Halvex::Halvex> application;
    try {
        application.reset(new Halvex::Halvex());
        if (application->ParseCmdLine(argc, argv))
            application->Start();
        status = application->ExitStatus();
    } catch (const Utility::Exception::Base& e) {
        std::cout << "Unhandled exception: \n" << e.GetErrorMessage() << "\n" << std::flush;
        status = 1;
    } catch (const std::bad_alloc& e) {
        std::cout << "Unhandled exception: \nOut of memory: the run asked for more memory than the machine could "
                     "give ("
                  << e.what() << ").\n"
                  << std::flush;
        status = 1;
    } catch (const std::exception& e) {
        std::cout << "Unhandled exception: \n" << e.what() << "\n" << std::flush;
        status = 1;
    }
    application.reset();
    std::cout << std::flush;
    std::fflush(nullptr);
    // Every writer removes its temporary file when it gives up; this catches
    // any that an exception's path left behind.
    Utility::TemporaryFiles::RemoveAll();
    return status;
}
