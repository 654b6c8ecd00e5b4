#include "foundation/Fatal.h"

#include "foundation/Exception.h"
#include "foundation/TemporaryFiles.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace Utility {

namespace {

[[noreturn]] void EndTheProcess(const std::string& message) {
    std::cout << message << std::flush;
    std::cerr << std::flush;
    std::fflush(nullptr);
    // Files other threads (or this one) were writing under temporary names
    // would otherwise stay beside the outputs.
    TemporaryFiles::RemoveAll();
    // _Exit, not exit: other threads may still be running, and the static
    // destructors that exit would run could pull data from under them.
    std::_Exit(1);
}

[[noreturn]] void OnTerminate() {
    std::string what = "an error that could not be handled";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception::Base& x) {
            what = x.GetErrorMessage();
        } catch (const std::exception& x) {
            what = x.what();
        } catch (...) {
        }
    }
    EndTheProcess("Unhandled exception: \n" + what + "\n");
}

} // namespace

void Abort(const std::string& message) {
#ifdef CORVANTA_FATAL_THROWS
    throw Exception::General(message);
#else
    EndTheProcess(message);
#endif
}

void AbortOnTerminate() { std::set_terminate(OnTerminate); }

} // namespace Utility
