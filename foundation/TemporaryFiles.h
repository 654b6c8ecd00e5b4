#ifndef CORVANTA_FOUNDATION_TEMPORARYFILES_H
#define CORVANTA_FOUNDATION_TEMPORARYFILES_H

#include <cstddef>
#include <string>

namespace Utility {

// The temporary files this process has in flight (files written under a
// temporary name and renamed into place once complete), kept by name so that
// whatever ends the process can remove them: a fatal error (Utility::Abort),
// an exception that reaches main, Ctrl-C or a kill.
//
// The names live in a fixed table of preallocated buffers, so that removing
// them takes nothing but unlink on C strings already in memory and is safe
// inside a signal handler. Writers on any thread add and drop their names
// without locks: each slot has an atomic state, and a slot taken for removal
// is never handed out again.
namespace TemporaryFiles {

// Names in flight at once; a writer finding every slot in use writes as
// before, its file just is not covered.
constexpr std::size_t kSlots = 512;
// Longest name kept, terminating zero included (the system's path limit).
constexpr std::size_t kNameBytes = 4096;

// One temporary name in the table, for as long as the object lives.
// Construct it before the file is created and call Created() right after
// the file was opened (whether or not that worked); the object's end, or
// Drop(), takes the name out again once the file was renamed or removed.
class Entry {
public:
    explicit Entry(const std::string& name);
    ~Entry() { Drop(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    void Created();
    void Drop();
    // Whether the name has a slot (false: table full or name too long).
    bool Registered() const { return slot >= 0; }

private:
    long slot;
};

// Removes every registered file, once the process is ending: a writer that
// registers afterwards never creates its file (it waits for the end). Safe
// in a signal handler; waits at most about a second for a writer on another
// thread that is creating its file at that moment.
void RemoveAll();

// Installs the handler of SIGINT, SIGTERM and SIGHUP: it removes every
// registered file and ends the process with status 128 + the signal.
void RemoveOnSignals();

// Names registered now (for tests).
std::size_t Count();

} // namespace TemporaryFiles
} // namespace Utility

#endif
