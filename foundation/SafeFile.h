#ifndef CORVANTA_FOUNDATION_SAFEFILE_H
#define CORVANTA_FOUNDATION_SAFEFILE_H

#include "foundation/FileHelpers.h"
#include "foundation/NewFile.h"

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace Utility {

// A stream buffer that writes to a descriptor it does not own, keeping the
// system's reason of the first write that failed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(std::size_t size);
    void Attach(int descriptor) { fd = descriptor; }
    // The errno of the first failed write; 0 when none failed.
    int Error() const { return error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool Drain();
    bool Write(const char* data, std::size_t size);

    std::vector<char> space;
    int fd = -1;
    int error = 0;
};

// Writes a file that matters under a temporary name beside it and puts it in
// place only once everything was written and checked, so a failed or killed
// run never leaves a half-written file under the real name. The temporary
// file is a NewFile: made where no name was, written through its
// descriptor, and checked to be the file under the real name once renamed.
class SafeFile {
public:
    // Who may open the temporary file: whom the system's defaults let in
    // (0666 less the umask, or what the folder's default ACL gives), or its
    // owner alone (0600, which also masks a default ACL's entries) for a
    // file that is given its access before it is renamed.
    enum class Access { Default, OwnerOnly };

    // `mode` is kept for the callers' sake: text and binary files are
    // written alike here.
    SafeFile(const std::string& target, std::ios::openmode mode = std::ios::out, Access access = Access::Default);
    // Removes the temporary file unless Commit succeeded.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // The process id in `name` when it is a temporary name of `target` (as
    // NewFile::TemporaryName makes them); 0 when it is none.
    static long TemporaryNameProcess(const std::string& target, const std::string& name);
    // Reports a file that could not be written: "FileIOError: " and the name
    // on standard output, then Utility::Exception::FileNotWritable with the
    // system's reason (`error`, an errno value; 0 when none is known).
    [[noreturn]] static void ReportUnwritable(const std::string& target, int error = 0);
    // Reports a file that another user put in place of the one this run
    // wrote, as ReportUnwritable does, with that reason, throwing
    // Utility::Exception::FileReplaced.
    [[noreturn]] static void ReportReplaced(const std::string& target);

    // Puts `file` in place of `target` (NewFile::Place); on failure removes
    // it and reports the target as ReportUnwritable or ReportReplaced do.
    static void PutInPlace(NewFile& file, const std::string& target, const Replace& replace);

    std::ostream& Stream() { return out; }
    bool IsOpen() const { return file.IsOpen(); }
    const std::string& Target() const { return target; }
    // The temporary file's descriptor, open until the object goes: a
    // `replace` given to Commit may give the file its access through it.
    int Descriptor() const { return file.Descriptor(); }

    // Flushes, checks and renames into place. On any failure writes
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
    NewFile file;
    DescriptorBuffer buffer;   // declared before the stream: it outlives it
    std::ostream out;
    FileIdentity placed;
};

} // namespace Utility

#endif
