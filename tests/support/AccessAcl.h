#ifndef CORVANTA_TESTS_SUPPORT_ACCESSACL_H
#define CORVANTA_TESTS_SUPPORT_ACCESSACL_H

// Access ACLs as the system keeps them in a file's extended attribute
// "system.posix_acl_access" (what setfacl writes): version 2, then the
// entries (tag, permissions, id), little-endian. A file system without ACLs
// refuses to set one: the test then skips.

#include <sys/types.h>
#include <sys/xattr.h>

#include <string>

namespace TestSupport {

// An ACL with the owner's, the group's and others' permissions (rwx as 4, 2,
// 1); `named` adds rw for the user 65534 (nobody) and the mask.
inline std::string AccessAcl(unsigned owner, unsigned group, unsigned mask, unsigned other, bool named) {
    std::string acl;
    const auto put = [&](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const unsigned none = 0xFFFFFFFFu;
    put(2, 4);
    put(0x01, 2), put(owner, 2), put(none, 4);
    if (named)
        put(0x02, 2), put(6, 2), put(65534, 4);
    put(0x04, 2), put(group, 2), put(none, 4);
    if (named)
        put(0x10, 2), put(mask, 2), put(none, 4);
    put(0x20, 2), put(other, 2), put(none, 4);
    return acl;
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
