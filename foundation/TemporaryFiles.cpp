#include "foundation/TemporaryFiles.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Utility {
namespace TemporaryFiles {
namespace {

// A slot's life: Free -> Filling (the writer copies its name) -> Creating
// (the name is complete; the writer is creating its file) -> Live (the file
// was opened) -> Free again when the writer drops it. RemoveAll moves Live
// slots (and Creating ones it cannot wait for) to Taken, which no writer
// ever leaves, so a name being unlinked is never overwritten.
enum State : int { Free = 0, Filling, Creating, Live, Taken };

struct Slot {
    std::atomic<int> state;
    std::atomic<long> owner;   // thread id of the writer
    char name[kNameBytes];
};

static_assert(std::atomic<int>::is_always_lock_free, "slot states must be lock-free to be used in a signal handler");
static_assert(std::atomic<long>::is_always_lock_free, "slot owners must be lock-free to be used in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "the end flag must be lock-free to be used in a signal handler");

// Static storage, zero-initialised: every slot Free before any code runs.
Slot slots[kSlots];
std::atomic<bool> ending(false);

// Waits for a writer on another thread creating its file: 1 ms at a time,
// at most this many times in all.
constexpr int kMaxWaits = 1000;

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// A writer that registers once the process is ending must not create its
// file any more: the removal may already have passed its slot. It waits for
// the end, which the thread that is removing the files brings.
[[noreturn]] void WaitForTheEnd() {
    for (;;)
        ::pause();
}

void SleepOneMillisecond() {
    struct timespec step = {0, 1000000};
    ::nanosleep(&step, nullptr);
}

void OnSignal(int signal) {
    RemoveAll();
    ::_exit(128 + signal);
}

} // namespace

Entry::Entry(const std::string& name) : slot(-1) {
    if (ending.load())
        WaitForTheEnd();
    if (name.size() >= kNameBytes)
        return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].owner.store(ThreadId());
        slots[i].state.store(Creating);
        // The end may have begun while the name was copied; then RemoveAll
        // waits for this slot to leave Creating, or has already passed it.
        if (ending.load()) {
            expected = Creating;
            slots[i].state.compare_exchange_strong(expected, Free);
            WaitForTheEnd();
        }
        slot = static_cast<long>(i);
        return;
    }
}

void Entry::Created() {
    if (slot < 0)
        return;
    int expected = Creating;
    slots[slot].state.compare_exchange_strong(expected, Live);
}

void Entry::Drop() {
    if (slot < 0)
        return;
    Slot& s = slots[slot];
    slot = -1;
    int expected = Live;
    if (s.state.compare_exchange_strong(expected, Free))
        return;
    expected = Creating;
    s.state.compare_exchange_strong(expected, Free);   // a Taken slot stays taken
}

void RemoveAll() {
    ending.store(true);
    const long self = ThreadId();
    int waits = 0;
    for (Slot& s : slots) {
        for (;;) {
            int state = s.state.load();
            // A writer in Filling will see the end and give its slot up; a
            // writer in Creating on another thread is waited for, unless it
            // is this very thread (interrupted by a signal: it never goes on).
            const bool take = state == Live ||
                              (state == Creating && (waits >= kMaxWaits || s.owner.load() == self));
            if (take) {
                if (s.state.compare_exchange_strong(state, Taken)) {
                    ::unlink(s.name);
                    break;
                }
                continue;   // changed meanwhile: look again
            }
            if (state != Creating)
                break;
            SleepOneMillisecond();
            ++waits;
        }
    }
}

void RemoveOnSignals() {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    // While one of them is handled the others wait: the first decides.
    sigemptyset(&action.sa_mask);
    for (int signal : signals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : signals) {
        struct sigaction before;
        // A signal the process was started to ignore (nohup, a background
        // job of a shell) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

std::size_t Count() {
    std::size_t count = 0;
    for (const Slot& s : slots) {
        const int state = s.state.load();
        count += state == Creating || state == Live;
    }
    return count;
}

} // namespace TemporaryFiles
} // namespace Utility
