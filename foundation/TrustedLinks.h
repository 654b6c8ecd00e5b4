#ifndef CORVANTA_FOUNDATION_TRUSTEDLINKS_H
#define CORVANTA_FOUNDATION_TRUSTEDLINKS_H

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace Utility {

// The symbolic links a run follows from a name to the file it writes.
//
// In a folder that users other than the run's may write (its mode gives the
// group or others write permission; with an ACL the group bits are the
// mask, so a named entry that may write counts too), any of them can put a link in place
// of a file the run writes, and make the run write wherever the link leads.
// There a link is followed only when it belongs to the run's (effective)
// user or to the folder's owner, as the kernel does in sticky folders that
// all may write (fs.protected_symlinks); elsewhere every link is followed.
// The rule holds for each link of the last part of a name: the name itself
// and each link it leads to, each judged by the folder that holds it (the
// links in the folder parts of the names are followed as the system does).
//
// Each link is looked at through a descriptor of its own (O_PATH and
// O_NOFOLLOW) and its target read from that descriptor, so the link judged
// is the link followed; the file at the end is opened with O_NOFOLLOW, so a
// link put there after it was looked at is judged too.
namespace TrustedLinks {

// The most links followed from one name, as the system allows.
constexpr int kMaxLinks = 40;

// A link the rule does not follow.
struct Refusal {
    std::string link;     // the link, as the name led to it
    uid_t owner = 0;      // whose it is
    std::string folder;   // the folder that holds it, absolute
    uid_t folderOwner = 0;   // whose that folder is
};

// Where a name leads.
struct Chain {
    // The path at the end: the name itself when it is no link, else the
    // path the last link leads to (a relative target counts from its link's
    // folder). Empty when a link is refused, or when the links lead round
    // or on through more than kMaxLinks of them.
    std::string file;
    // The link not followed, when one is refused.
    std::optional<Refusal> refused;
    // Whether there is a file at the end, and its status then; otherwise
    // `error` tells why not (ENOENT: none; ELOOP: too many links).
    bool there = false;
    struct stat info {};
    int error = 0;
};

// Follows the links from `name` under the rule. Looks only: nothing is
// opened but to be looked at.
Chain Follow(const std::string& name);

// A file opened at the end of a name's links, or why it was not.
struct Opened {
    int fd = -1;      // the descriptor, the caller's to close; -1 when none
    int error = 0;    // errno when none (EACCES for a refused link)
    std::optional<Refusal> refused;
};

// Opens the file `name` leads to as ::open(name, flags, mode) would, but
// following only the links the rule follows (O_CREAT creates the file the
// last link leads to). A link put at the end meanwhile is judged in turn;
// one that keeps being replaced fails with ELOOP.
Opened Open(const std::string& name, int flags, mode_t mode = 0666);

// Why the name `name` is not followed to a file, completing "<name> ...":
// "is a symbolic link owned by u in a folder others may write, /f, ..." or
// "leads through the symbolic link /f/l, owned by u in a folder ...".
std::string RefusalText(const Refusal& refused, const std::string& name);

// For tests: called with a link once a walk has judged it, right before
// its target is read (`link` true), and in Open with the path at the end
// right before that file is opened (`link` false). Empty in a run.
extern std::function<void(const std::string& path, bool link)> afterLookedAt;

} // namespace TrustedLinks
} // namespace Utility

#endif
