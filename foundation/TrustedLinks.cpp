#include "foundation/TrustedLinks.h"

#include "foundation/FileHelpers.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace Utility {
namespace TrustedLinks {

std::function<void(const std::string& path, bool link)> afterLookedAt;

namespace {

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }

private:
    int fd;
};

// Whether users other than the run's may write in the folder: its group
// or others may write (with an ACL, the group bits are its mask).
bool OthersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A walk from a name to the file at its end, with that file's folder still
// open, so that the file is opened in the folder that was looked at.
struct Walk {
    Chain chain;
    Descriptor folder;   // O_PATH; not valid when the folder was not reached
    std::string last;    // the file's name in it
};

Walk WalkFrom(const std::string& name) {
    Walk walk;
    Chain& chain = walk.chain;
    std::string path = name;
    std::vector<char> target(4096);
    // A trailing '/' (in the name or a link's target) asks for a folder at
    // the end, as the system takes it; the name is looked at without it (a
    // lone "/" stays the root).
    bool folderOnly = false;
    for (int links = 0;; ++links) {
        const std::string::size_type end = path.find_last_not_of('/');
        if (end != std::string::npos && end + 1 < path.size()) {
            path.erase(end + 1);
            folderOnly = true;
        }
        const std::string::size_type slash = path.find_last_of('/');
        const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string last = end == std::string::npos ? "." : path.substr(slash + 1);
        chain.file = path;
        if (path.empty()) {
            chain.error = ENOENT;
            return walk;
        }

        Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid()) {
            chain.error = errno;
            return walk;
        }
        Descriptor entry(::openat(folder.Get(), last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!entry.Valid() || ::fstat(entry.Get(), &info) != 0) {
            chain.error = errno;
            // Nothing there yet: a file may be made, but not where a folder
            // was asked for (as open(2) says then: EISDIR).
            if (folderOnly && chain.error == ENOENT) {
                chain.error = EISDIR;
                return walk;
            }
            walk.folder = std::move(folder);
            walk.last = last;
            return walk;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (folderOnly && !S_ISDIR(info.st_mode)) {
                chain.error = ENOTDIR;
                return walk;
            }
            chain.there = true;
            chain.info = info;
            walk.folder = std::move(folder);
            walk.last = last;
            return walk;
        }

        // A link, judged by the folder that holds it.
        chain.file.clear();
        if (links == kMaxLinks) {
            chain.error = ELOOP;
            return walk;
        }
        struct stat holder {};
        if (::fstat(folder.Get(), &holder) != 0) {
            chain.error = errno;
            return walk;
        }
        if (OthersMayWrite(holder) && info.st_uid != ::geteuid() && info.st_uid != holder.st_uid) {
            chain.error = EACCES;
            chain.refused = Refusal{path, info.st_uid, ResolvedFolderOf(path), holder.st_uid};
            return walk;
        }
        if (afterLookedAt)
            afterLookedAt(path, true);
        // Read from the link looked at, whatever is under its name now.
        const ssize_t length = ::readlinkat(entry.Get(), "", target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            chain.error = length < 0 ? errno : ENAMETOOLONG;
            return walk;
        }
        const std::string to(target.data(), static_cast<std::size_t>(length));
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
}

// A user's name, or "uid <number>" for a user the system does not know.
std::string UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

// How often a file is looked for anew when a link takes its place each
// time between the look and the open: only a run racing this one does that.
constexpr int kWalks = 100;

} // namespace

Chain Follow(const std::string& name) { return WalkFrom(name).chain; }

Opened Open(const std::string& name, int flags, mode_t mode) {
    Opened opened;
    for (int walks = 0; walks < kWalks; ++walks) {
        const Walk walk = WalkFrom(name);
        if (walk.chain.refused) {
            opened.error = EACCES;
            opened.refused = walk.chain.refused;
            return opened;
        }
        // A file that is not there yet may be created; nothing else that
        // stopped the walk can be opened.
        if (walk.chain.file.empty() || !walk.folder.Valid() ||
            (walk.chain.error != 0 && walk.chain.error != ENOENT)) {
            opened.error = walk.chain.error;
            return opened;
        }
        if (afterLookedAt)
            afterLookedAt(walk.chain.file, false);
        int fd;
        do
            fd = ::openat(walk.folder.Get(), walk.last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            opened.fd = fd;
            return opened;
        }
        // ELOOP: a link was put at the end after it was looked at.
        if (errno != ELOOP) {
            opened.error = errno;
            return opened;
        }
    }
    opened.error = ELOOP;
    return opened;
}

std::string RefusalText(const Refusal& refused, const std::string& name) {
    const std::string why = "owned by " + UserName(refused.owner) + " in a folder others may write, " +
                            refused.folder + ", and it belongs neither to this run's user (" +
                            UserName(::geteuid()) + ") nor to the folder's owner (" +
                            UserName(refused.folderOwner) + "), so it is not followed";
    return refused.link == name ? "is a symbolic link " + why
                                : "leads through the symbolic link " + refused.link + ", " + why;
}

} // namespace TrustedLinks
} // namespace Utility
