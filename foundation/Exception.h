#ifndef CORVANTA_FOUNDATION_EXCEPTION_H
#define CORVANTA_FOUNDATION_EXCEPTION_H

#include <string>

namespace Utility {
namespace Exception {

// Root of the exception family. Constructing any exception writes one
// "Exception created" line to standard error; copying one prints nothing.
class Base {
public:
    Base();
    Base(const Base&) noexcept {}
    Base& operator=(const Base&) noexcept { return *this; }
    virtual ~Base();
    virtual std::string GetErrorMessage() const;
};

class General : public Base {
public:
    General() = default;
    explicit General(const std::string& text) : message(text) {}
    std::string GetErrorMessage() const override;
    // Adds what the thrower could not know (what became of the work the
    // failure stopped) after the message, one blank between.
    void Append(const std::string& text);
protected:
    std::string message;
};

class FileIO : public General {
public:
    explicit FileIO(const std::string& file) : filename(file) {}
    const std::string& GetFilename() const { return filename; }
protected:
    std::string filename;
};

class FileNotFound : public FileIO {
public:
    // "The file, <file>, couldn't be found. "
    explicit FileNotFound(const std::string& file);
    // A file that is there but cannot be read (a folder): the message is
    // the reason, which names the file.
    FileNotFound(const std::string& file, const std::string& reason);
};

class FileNotWritable : public FileIO {
public:
    explicit FileNotWritable(const std::string& file);
    // With the system's reason for the failure (an errno value; 0 when none
    // is known): "The file, <file>, couldn't be written to: the disk is full
    // (No space left on device). "
    FileNotWritable(const std::string& file, int error);
    // With a reason of this program's: "The file, <file>, couldn't be
    // written to: <reason>. "
    FileNotWritable(const std::string& file, const std::string& reason);
    // The reason in that text ("the disk is full (No space left on
    // device)"); empty when none is known.
    const std::string& GetReason() const { return reason; }

private:
    std::string reason;
};

// A file another user put in place of the one this program wrote, in a
// folder others may write: "The file, <file>, couldn't be written to:
// another user of its folder replaced ... ".
class FileReplaced : public FileNotWritable {
public:
    FileReplaced(const std::string& file, const std::string& reason) : FileNotWritable(file, reason) {}
};

// Why a write failed, for the user: "the disk is full (No space left on
// device)", "the file-size limit was reached (File too large)", ...; empty
// for error 0.
std::string WriteFailureReason(int error);

class BadFileVersion : public FileIO {
public:
    // "The file, <file>, is incompatible with the current application. ..."
    explicit BadFileVersion(const std::string& file);
    // That text, for a reason that adds to it.
    static std::string IncompatibleText(const std::string& file);
    // A file refused for a known reason: the message is that reason, which
    // names the file.
    BadFileVersion(const std::string& file, const std::string& reason);
};

} // namespace Exception
} // namespace Utility

#endif
