#ifndef CORVANTA_FOUNDATION_SAFEFILE_H
#define CORVANTA_FOUNDATION_SAFEFILE_H

#include "foundation/FileHelpers.h"
#include "foundation/TemporaryFiles.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace Utility {

// Puts a complete, checked temporary file in place of the file `target`
// names, as std::rename does: 0 once it is there, or the errno of a rename
// that failed, which leaves the target as it was. It may also refuse by
// throwing, before it renames. A writer whose replacements must be
// coordinated with others (the files of a drop) is given one.
using Replace = std::function<int(const std::string& temporary, const std::string& target)>;
// The plain rename.
int RenameInPlace(const std::string& temporary, const std::string& target);

// Writes a file that matters under a temporary name beside it and puts it in
// place only once everything was written and the stream closed cleanly, so a
// failed or killed run never leaves a half-written file under the real name.
class SafeFile {
public:
    // Who may open the temporary file: whom the system's defaults let in
    // (0666 less the umask, or what the folder's default ACL gives), or its
    // owner alone (0600, which also masks a default ACL's entries) for a
    // file that is given its access before it is renamed.
    enum class Access { Default, OwnerOnly };

    SafeFile(const std::string& target, std::ios::openmode mode = std::ios::out, Access access = Access::Default);
    // Removes the temporary file unless Commit succeeded.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // A temporary name to write a target under, unique to this call:
    // "<target>.tmp<process id>.<number of this write>". A writer that uses
    // one without a SafeFile registers it in TemporaryFiles while the file
    // exists.
    static std::string TemporaryName(const std::string& target);
    // The process id in `name` when it is a temporary name of `target` (as
    // TemporaryName makes them); 0 when it is none.
    static long TemporaryNameProcess(const std::string& target, const std::string& name);
    // Reports a file that could not be written: "FileIOError: " and the name
    // on standard output, then Utility::Exception::FileNotWritable with the
    // system's reason (`error`, an errno value; 0 when none is known).
    [[noreturn]] static void ReportUnwritable(const std::string& target, int error = 0);

    std::ofstream& Stream() { return out; }
    bool IsOpen() const { return out.is_open(); }
    const std::string& Target() const { return target; }

    // Closes, checks and renames into place. On any failure writes
    // "FileIOError: " and the target name to standard output, removes the
    // temporary file and throws Utility::Exception::FileNotWritable.
    // `replace`, when given, puts the complete and checked file in place of
    // the target instead of a plain rename; what it throws leaves the target
    // as it was and removes the temporary file.
    void Commit(const Replace& replace = Replace());
    // The file put in place by Commit, as it was renamed.
    const FileIdentity& Placed() const { return placed; }

private:
    [[noreturn]] void Fail(int error);

    std::string target;
    std::string temporary;
    TemporaryFiles::Entry entry;   // removed with the others when the process ends early
    std::vector<char> buffer;   // declared before the stream: it outlives it
    std::ofstream out;
    bool committed;
    int openError = 0;   // why the temporary file could not be created
    FileIdentity placed;
};

} // namespace Utility

#endif
