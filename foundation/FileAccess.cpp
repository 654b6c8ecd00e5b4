#include "foundation/FileAccess.h"

#include <cerrno>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utility {
namespace FileAccess {

namespace {

const char* const kAccessAclName = "system.posix_acl_access";

constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 8;

std::uint32_t Field(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void Put(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The old file's access ACL into `acl` (empty when it has none); 0 or the
// error that stopped the reading.
int ReadAcl(int fd, std::string& acl) {
    acl.clear();
    const ssize_t size = ::fgetxattr(fd, kAccessAclName, nullptr, 0);
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    if (size == 0)
        return 0;
    acl.resize(static_cast<std::size_t>(size));
    const ssize_t read = ::fgetxattr(fd, kAccessAclName, &acl[0], acl.size());
    if (read < 0)
        return errno;
    acl.resize(static_cast<std::size_t>(read));
    return 0;
}

// The entries of the attribute's bytes; false when they are no ACL of
// version 2.
bool ParseAcl(const std::string& bytes, std::vector<AclEntry>& entries) {
    entries.clear();
    if (bytes.size() < kHeaderBytes || (bytes.size() - kHeaderBytes) % kEntryBytes != 0 ||
        Field(bytes, 0, 4) != kAclVersion)
        return false;
    for (std::size_t at = kHeaderBytes; at < bytes.size(); at += kEntryBytes)
        entries.push_back({Field(bytes, at, 2), Field(bytes, at + 2, 2), Field(bytes, at + 4, 4)});
    return true;
}

// The old file's access ACL cut for a new owning group `group`, which gets
// no more than its members had in the old file: the owning group's entry
// keeps only what the ACL's own entry for `group` gave them (through the
// mask), or, where it has none, what others had.
void LimitOwningGroup(std::vector<AclEntry>& entries, std::uint32_t group) {
    unsigned others = 0;
    unsigned mask = 07;
    bool named = false;
    unsigned ownEntry = 0;
    for (const AclEntry& entry : entries) {
        if (entry.tag == kOther)
            others = entry.permissions;
        else if (entry.tag == kMask)
            mask = entry.permissions;
        else if (entry.tag == kGroup && entry.id == group) {
            named = true;
            ownEntry = entry.permissions;
        }
    }
    // A process of that group matched the named entry, through the mask;
    // where there is none, it was one of the others.
    const unsigned limit = named ? ownEntry & mask : others;
    for (AclEntry& entry : entries)
        if (entry.tag == kGroupObj)
            entry.permissions &= limit;
}

// Tells the test hook that a step was taken.
void Stepped() {
    if (afterEachStep)
        afterEachStep();
}

} // namespace

std::function<void()> afterEachStep;

std::string WriteAcl(const std::vector<AclEntry>& entries) {
    std::string bytes;
    Put(bytes, kAclVersion, 4);
    for (const AclEntry& entry : entries) {
        Put(bytes, entry.tag, 2);
        Put(bytes, entry.permissions, 2);
        Put(bytes, entry.id, 4);
    }
    return bytes;
}

int KeepAccess(int fd, int oldFd, const struct stat& old, SetAttribute setAttribute, std::string& what) {
    // Nobody may open the file while it changes hands: the old log's owner
    // may have had less than this run's owner-only bits give.
    if (::fchmod(fd, 0) != 0) {
        what = "The rewritten log could not be closed to everyone before it was given the old log's owner.";
        return errno;
    }
    Stepped();
    // Only root may give the file away; the owner's own groups may be given
    // by the owner.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // The run's own group stays.
    }
    Stepped();
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        what = "The rewritten log could not be looked at.";
        return errno;
    }
    const bool ownerKept = now.st_uid == old.st_uid;
    const bool groupKept = now.st_gid == old.st_gid;
    mode_t mode = old.st_mode & 07777;
    if (!ownerKept)
        mode &= ~static_cast<mode_t>(S_ISUID);
    if (!groupKept)
        mode &= ~static_cast<mode_t>(S_ISGID);

    std::string acl;
    if (const int error = ReadAcl(oldFd, acl)) {
        what = "The old log's access ACL could not be read.";
        return error;
    }
    if (acl.empty()) {
        // The file keeps no permission bit while it loses the ACL its
        // folder may have given it, and only then takes the old bits.
        if (::fremovexattr(fd, kAccessAclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
            what = "The rewritten log could not be rid of the access ACL its folder gives new files.";
            return errno;
        }
        Stepped();
        if (!groupKept)
            mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3));
        if (::fchmod(fd, mode) != 0) {
            what = "The rewritten log could not be given the old log's permission bits.";
            return errno;
        }
        Stepped();
        return 0;
    }

    std::vector<AclEntry> entries;
    if (!ParseAcl(acl, entries)) {
        what = "The old log's access ACL could not be read.";
        return EINVAL;
    }
    if (!groupKept)
        LimitOwningGroup(entries, static_cast<std::uint32_t>(now.st_gid));
    // The set-ID and sticky bits first, with no permission for the group
    // (the mask of an ACL the folder gave) or others; the ACL then sets the
    // permission bits, its mask becoming the group's.
    if (::fchmod(fd, mode & ~static_cast<mode_t>(S_IRWXG | S_IRWXO)) != 0) {
        what = "The rewritten log could not be given the old log's permission bits.";
        return errno;
    }
    Stepped();
    const std::string given = WriteAcl(entries);
    if (setAttribute(fd, kAccessAclName, given.data(), given.size(), 0) != 0) {
        what = "The rewritten log could not be given the old log's access ACL, which says who else may read "
               "or write it.";
        return errno;
    }
    Stepped();
    return 0;
}

} // namespace FileAccess
} // namespace Utility
