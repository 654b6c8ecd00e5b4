#include "foundation/FileAccess.h"

#include <algorithm>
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

// The entries of an ACL that gives what the permission bits of `mode` give.
std::vector<AclEntry> BitsAsAcl(mode_t mode) {
    return {{kUserObj, (mode >> 6) & 07u, kNoId}, {kGroupObj, (mode >> 3) & 07u, kNoId}, {kOther, mode & 07u, kNoId}};
}

// The entry with `tag` and `id`, or null.
const AclEntry* Find(const std::vector<AclEntry>& entries, unsigned tag, std::uint32_t id = kNoId) {
    for (const AclEntry& entry : entries)
        if (entry.tag == tag && entry.id == id)
            return &entry;
    return nullptr;
}

// The permission set of the entry with `tag` and `id`, or `none` where
// there is no such entry.
unsigned Permissions(const std::vector<AclEntry>& entries, unsigned tag, std::uint32_t id = kNoId,
                     unsigned none = 0) {
    const AclEntry* entry = Find(entries, tag, id);
    return entry ? entry->permissions : none;
}

// The permission bits the owner's, the owning group's and others' entries
// give, where no ACL is kept.
mode_t AclAsBits(const std::vector<AclEntry>& entries) {
    return static_cast<mode_t>(Permissions(entries, kUserObj) << 6 | Permissions(entries, kGroupObj) << 3 |
                               Permissions(entries, kOther));
}

// Puts `entry` in place of the one of its tag and id, or else where the
// system keeps it: the tags in order, the named ones by id.
void SetEntry(std::vector<AclEntry>& entries, const AclEntry& entry) {
    const auto present = std::find_if(entries.begin(), entries.end(), [&](const AclEntry& e) {
        return e.tag == entry.tag && e.id == entry.id;
    });
    if (present != entries.end()) {
        present->permissions = entry.permissions;
        return;
    }
    entries.insert(std::find_if(entries.begin(), entries.end(), [&](const AclEntry& e) {
        return e.tag > entry.tag || (e.tag == entry.tag && e.id > entry.id);
    }), entry);
}

bool IsGroupEntry(const AclEntry& entry) { return entry.tag == kGroupObj || entry.tag == kGroup; }

// The ACL cut for a new owning group `group`, whose members get no more
// than they had: what the ACL's own entry for `group` gave them (through
// the mask), or else what others had, and no more than the least any group
// entry gave, for a member may also be of a group an entry names (and so
// was not one of the others).
void LimitOwningGroup(std::vector<AclEntry>& entries, std::uint32_t group) {
    const unsigned mask = Permissions(entries, kMask, kNoId, 07);
    unsigned limit = Permissions(entries, kOther);
    for (const AclEntry& entry : entries)
        if (IsGroupEntry(entry))
            limit &= entry.permissions & mask;
    if (const AclEntry* own = Find(entries, kGroup, group))
        limit = own->permissions & mask;
    for (AclEntry& entry : entries)
        if (entry.tag == kGroupObj)
            entry.permissions &= limit;
}

// Gives the old owner and group that the new file does not keep entries
// of their own with what they had, so that neither becomes one of the
// others, nor (the owner) one of a group, and gains: the owner what its
// entry gave; the group what its entry and any entry naming it gave, which
// the mask cuts as before. The new owning group is limited first. An ACL
// without a mask (one made of the bits) gets one that cuts no entry.
void KeepOldHolders(std::vector<AclEntry>& entries, const struct stat& old, const struct stat& now) {
    if (now.st_gid != old.st_gid) {
        const std::uint32_t group = static_cast<std::uint32_t>(old.st_gid);
        const unsigned had = Permissions(entries, kGroupObj) | Permissions(entries, kGroup, group);
        LimitOwningGroup(entries, static_cast<std::uint32_t>(now.st_gid));
        SetEntry(entries, {kGroup, had, group});
    }
    if (now.st_uid != old.st_uid)
        SetEntry(entries, {kUser, Permissions(entries, kUserObj), static_cast<std::uint32_t>(old.st_uid)});
    if (entries.size() > 3 && !Find(entries, kMask)) {
        unsigned mask = 0;
        for (const AclEntry& entry : entries)
            if (entry.tag == kUser || IsGroupEntry(entry))
                mask |= entry.permissions;
        SetEntry(entries, {kMask, mask, kNoId});
    }
}

// Why the permission bits `bits` alone, without an ACL, would let the old
// owner or group of a log that had none gain, where the new file does not
// keep them (empty when they would not): the owner may be one of the others
// or of the new owning group, the old group's members are others.
std::string WhoWouldGain(const struct stat& old, const struct stat& now, mode_t bits) {
    const mode_t others = bits & 07;
    const mode_t group = (bits >> 3) & 07;
    const auto gains = [](mode_t may, mode_t had) { return (may & ~had) != 0; };
    std::string why;
    if (now.st_uid != old.st_uid && gains(others | group, (old.st_mode >> 6) & 07))
        why = "The rewritten log could not give the old log's owner, " + std::to_string(old.st_uid) +
              ", an ACL entry of its own, which this file system does not keep, so that user could have gained "
              "what others or the log's group may do.";
    if (now.st_gid != old.st_gid && gains(others, (old.st_mode >> 3) & 07))
        why += std::string(why.empty() ? "" : " ") + "The rewritten log could not give the old log's group, " +
               std::to_string(old.st_gid) +
               ", an ACL entry of its own, which this file system does not keep, so its members would have gained "
               "what others may do.";
    return why;
}

// Tells the test hook that a step was taken.
void Stepped() {
    if (afterEachStep)
        afterEachStep();
}

// Gives the new file the permission bits `mode` and no ACL: it keeps no
// permission bit while it loses the ACL its folder may have given it.
int KeepBits(int fd, mode_t mode, std::string& what) {
    if (::fremovexattr(fd, kAccessAclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        what = "The rewritten log could not be rid of the access ACL its folder gives new files.";
        return errno;
    }
    Stepped();
    if (::fchmod(fd, mode) != 0) {
        what = "The rewritten log could not be given the old log's permission bits.";
        return errno;
    }
    Stepped();
    return 0;
}

// Gives the new file the ACL `entries`: first the set-ID and sticky bits
// and the owner's of `mode`, with no permission for the group (the mask of
// an ACL the folder gave) or others; the ACL then sets the permission bits,
// its mask becoming the group's.
int KeepAcl(int fd, mode_t mode, const std::vector<AclEntry>& entries, SetAttribute setAttribute,
            std::string& what) {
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
    // The set-user-ID bit goes with the owner, the set-group-ID bit with the
    // group.
    mode_t setIds = old.st_mode & (S_ISUID | S_ISGID | S_ISVTX);
    if (now.st_uid != old.st_uid)
        setIds &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != old.st_gid)
        setIds &= ~static_cast<mode_t>(S_ISGID);

    std::string acl;
    if (const int error = ReadAcl(oldFd, acl)) {
        what = "The old log's access ACL could not be read.";
        return error;
    }
    std::vector<AclEntry> entries = BitsAsAcl(old.st_mode);
    if (!acl.empty() && !ParseAcl(acl, entries)) {
        what = "The old log's access ACL could not be read.";
        return EINVAL;
    }
    KeepOldHolders(entries, old, now);
    // A log without an ACL whose owner and group are kept keeps its bits
    // alone.
    if (acl.empty() && entries.size() == 3)
        return KeepBits(fd, setIds | AclAsBits(entries), what);
    const int error = KeepAcl(fd, setIds | AclAsBits(entries), entries, setAttribute, what);
    if (error == 0 || !acl.empty() || (error != ENOTSUP && error != EOPNOTSUPP))
        return error;
    // The file system keeps no ACLs: the bits alone will do where nobody
    // gains by them.
    const mode_t bits = AclAsBits(entries);
    what = WhoWouldGain(old, now, bits);
    return what.empty() ? KeepBits(fd, setIds | bits, what) : error;
}

} // namespace FileAccess
} // namespace Utility
