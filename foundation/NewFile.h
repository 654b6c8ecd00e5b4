#ifndef CORVANTA_FOUNDATION_NEWFILE_H
#define CORVANTA_FOUNDATION_NEWFILE_H

#include "foundation/TemporaryFiles.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Utility {

// Puts a complete, checked temporary file in place of the file `target`
// names, as std::rename does: 0 once it is there, or the errno of a rename
// that failed, which leaves the target as it was. It may also refuse by
// throwing, before it renames. A writer whose replacements must be
// coordinated with others (the files of a drop) is given one.
using Replace = std::function<int(const std::string& temporary, const std::string& target)>;
// The plain rename.
int RenameInPlace(const std::string& temporary, const std::string& target);

// Writes all of `size` bytes at `data` to `fd`; false with errno set when it
// could not (ENOSPC for a write that took nothing).
bool WriteAll(int fd, const char* data, std::size_t size);

// Renames `from` to a fresh temporary name of its own (TemporaryName),
// stored in `aside`, never over anything already under such a name: the next
// free name is taken instead. 0, or the errno of the failure (ENOENT: there
// is nothing under `from`).
int RenameAside(const std::string& from, std::string& aside);

// A file every writer of this program makes before it puts it in place of
// the file it writes, in a folder others may write too. It is created
// where no name is yet, never through a symbolic link (O_CREAT | O_EXCL |
// O_NOFOLLOW), under a temporary name beside its target: whatever is found
// under a name (a file, a link, a FIFO) is neither opened nor followed nor
// truncated, the next free name is taken instead. From then on everything
// is done through the descriptor it was created with; the name is used
// once more, to put the file in place, and the target is then checked to
// hold this very file.
//
// The name is registered in TemporaryFiles while the file exists, so that
// an early end of the process removes it; the object's end removes it
// unless it was put in place.
class NewFile {
public:
    // Creates the file beside `target` with `mode` (less the umask, or as a
    // folder's default ACL gives). IsOpen() tells whether that worked and
    // Error() why not.
    explicit NewFile(const std::string& target, mode_t mode = 0666);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // A temporary name to write a target under, unique to this call:
    // "<target>.tmp<process id>.<number of this write>".
    static std::string TemporaryName(const std::string& target);

    bool IsOpen() const { return fd >= 0; }
    int Descriptor() const { return fd; }
    int Error() const { return error; }
    const std::string& Name() const { return name; }

    // Reports a write that went wrong after the data left this process (a
    // file system that tells it only when a descriptor is closed): 0, or
    // the errno. The descriptor stays open.
    int CheckClose() const;

    // What Place found.
    enum Outcome { Placed, NotRenamed, ReplacedByAnother };
    // Puts the file in place of `target` by `replace` (a plain rename when
    // empty), once its temporary name still holds it (its device and
    // inode), then makes sure the target holds it, or a regular file of this
    // user's that another writer of the same name put there since.
    // NotRenamed leaves the file under its temporary name with `failed` the
    // errno; ReplacedByAnother means another user swapped a file of their
    // own (or a link) in under the temporary name: before the rename, the
    // target is left as it was; after it, the target holds that file. What
    // `replace` throws passes on.
    Outcome Place(const std::string& target, const Replace& replace, int& failed);

    // Removes the file now, unless it was put in place, and closes it.
    void Discard();

    // The text of a file another user put in place of ours, for a message:
    // "another user of its folder replaced it ...".
    static const char* const kReplacedReason;

private:
    std::string name;
    std::optional<TemporaryFiles::Entry> entry;
    int fd = -1;
    int error = 0;
    bool renamed = false;
};

} // namespace Utility

#endif
