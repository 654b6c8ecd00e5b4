#ifndef CORVANTA_TESTS_SUPPORT_ACCESSACL_H
#define CORVANTA_TESTS_SUPPORT_ACCESSACL_H

// Access ACLs as the system keeps them in a file's extended attribute
// "system.posix_acl_access" (what setfacl writes). A file system without
// ACLs refuses to set one: the test then skips.

#include "foundation/FileAccess.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

namespace TestSupport {

// An ACL with the owner's, the group's and others' permissions (rwx as 4, 2,
// 1); `named` adds rw for the user 65534 (nobody) and the mask.
inline std::string AccessAcl(unsigned owner, unsigned group, unsigned mask, unsigned other, bool named) {
    using namespace Utility::FileAccess;
    std::vector<AclEntry> entries = {{kUserObj, owner, kNoId}};
    if (named)
        entries.push_back({kUser, 6, 65534});
    entries.push_back({kGroupObj, group, kNoId});
    if (named)
        entries.push_back({kMask, mask, kNoId});
    entries.push_back({kOther, other, kNoId});
    return WriteAcl(entries);
}

// Sets the ACL `name` of a file or folder; false when it cannot.
inline bool SetAcl(const std::string& path, const std::string& acl, const char* name = "system.posix_acl_access") {
    return ::setxattr(path.c_str(), name, acl.data(), acl.size(), 0) == 0;
}

// The access ACL of a file; empty when it has none.
inline std::string AclOf(const std::string& path, const char* name = "system.posix_acl_access") {
    std::string acl(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, &acl[0], acl.size());
    return size > 0 ? acl.substr(0, static_cast<std::size_t>(size)) : std::string();
}

} // namespace TestSupport

#endif
