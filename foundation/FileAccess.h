#ifndef CORVANTA_FOUNDATION_FILEACCESS_H
#define CORVANTA_FOUNDATION_FILEACCESS_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Utility {

// Who may use a file, and keeping it when a new file replaces an old one.
namespace FileAccess {

// An access ACL as the system keeps it in the extended attribute
// "system.posix_acl_access": a version word (2), then one entry per tag,
// permission set (rwx as 4, 2, 1) and qualifier (a user or group id), all
// little-endian.
struct AclEntry {
    unsigned tag;
    unsigned permissions;
    std::uint32_t id;
};

constexpr unsigned kUserObj = 0x01;
constexpr unsigned kUser = 0x02;
constexpr unsigned kGroupObj = 0x04;
constexpr unsigned kGroup = 0x08;
constexpr unsigned kMask = 0x10;
constexpr unsigned kOther = 0x20;
// The qualifier of an entry that names no user or group.
constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

// The attribute's bytes of `entries`.
std::string WriteAcl(const std::vector<AclEntry>& entries);

// Sets an extended attribute of an open file, as ::fsetxattr does.
using SetAttribute = int (*)(int fd, const char* name, const void* value, std::size_t size, int flags);

// For tests: called after each change KeepAccess makes to the new file.
// Empty in a run.
extern std::function<void()> afterEachStep;

// Gives the new file open on `fd` who may use the old one (its descriptor
// `oldFd`, its status `old`), without letting anyone in on the way, and all
// through the descriptors, never by a name another user could swap: the
// new file must be readable and writable by its owner alone (created with
// mode 0600, which also masks a default ACL's entries); it loses every
// permission bit before it is given away, and each later step keeps it at
// most as open as the old file. It gets the owner and group where this
// process may set them, the permission bits, and the old file's access ACL,
// or none when it had none (a folder's default ACL gives new files one).
// Nobody gains a permission: the set-user-ID bit goes when the owner cannot
// be kept, and when the group cannot be kept the set-group-ID bit goes and
// the new group gets no more than its members had: what the old file's ACL
// gave that group by an entry of its own (through the mask), or else what
// it gave others, and no more than any group's entry gave. An old owner or
// group not kept gets an ACL entry of its own with what it had, so that it
// does not fall to what others (or, the owner, a group) may do; where the
// file system keeps no ACLs and the bits alone would let it gain, it fails
// and the new file is not to replace the old one. Returns 0, or the error that stopped it, with
// `what` telling what could not be done or why.
int KeepAccess(int fd, int oldFd, const struct stat& old, SetAttribute setAttribute,
               std::string& what);

} // namespace FileAccess
} // namespace Utility

#endif
