#ifndef CORVANTA_FOUNDATION_FILEHELPERS_H
#define CORVANTA_FOUNDATION_FILEHELPERS_H

#include <cstdint>
#include <istream>
#include <fstream>
#include <string>
#include <vector>

namespace Utility {

// Which file a path or descriptor stands for: its device, inode, length and
// modification time. A file this program renames into place keeps all
// four; another file put in its place (another run's) differs in them, even
// with the same length. Not Known when the file could not be examined.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool known = false;

    bool Known() const { return known; }
    bool Same(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    // The same file (device and inode), whatever was written to it since.
    bool SameFile(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
    // The file open on `descriptor`; the file `path` names (links followed).
    static FileIdentity Of(int descriptor);
    static FileIdentity OfPath(const std::string& path);
};

// Path separators: backslash and slash.
extern const std::string seperators;

// The part after the last separator (the whole path when there is none).
std::string ExtractFilename(const std::string& path);
// ExtractFilename without its last '.' and what follows it.
std::string ExtractBaseFilename(const std::string& path);
// The part after the last '.' of the path (the whole path when there is none).
std::string ExtractExtension(const std::string& path);
// directory keeps its trailing separator. The dot is searched before the
// separator, so a dot in a directory of a path whose file has no extension
// splits there.
void SplitIntoComponents(const std::string& path, std::string& directory,
                         std::string& base, std::string& extension);
// True when the path can be opened and read as a file. A path that names a
// FIFO, a socket or a device (SpecialFileKind) is not opened: false.
bool FileExists(const std::string& path);

// What a path names when it is no file of data, which reading as an input
// file could wait for or read for ever: "a FIFO" (opening one waits for a
// writer), "a socket", "a block device" or "a character device" (a terminal,
// /dev/urandom: endless, with line breaks that no line bound catches).
// Empty for a regular file, and for a directory and a path that names
// nothing (the readers report both as files they cannot open or read).
// Symbolic links are followed (/dev/stdin redirected from a file is that
// file); the path is not opened.
std::string SpecialFileKind(const std::string& path);

// Refuses an input file that SpecialFileKind finds to be no file of data:
// throws Exception::General "<role> <path> is not a regular file (it is a
// FIFO): input files must be regular files." Every reader of an input file
// calls it before it opens the file. `role` names the file's part ("Locus
// file", "Pool archive", ...).
void RequireRegularFile(const std::string& path, const std::string& role);
// Why a file that could not be opened for reading was not read: "there is
// no such file", "it is a folder", or "it cannot be opened (<reason>)".
std::string UnreadableReason(const std::string& path);
// The reason UnreadableReason gives for a path that names nothing.
extern const char* const kNoSuchFile;
// Throws Exception::FileNotFound for a file that could not be opened for
// reading: "The file, <path>, couldn't be found. " when the path names
// nothing, else "The file, <path>, cannot be read: it is a folder." (or the
// reason UnreadableReason gives).
[[noreturn]] void ThrowUnreadable(const std::string& path);
// The folder that holds the last part of a path (a file, or the files a
// project prefix names): absolute, resolved from the working directory with
// its links followed, without a trailing separator ("/" for the root). When
// it cannot be resolved, its absolute form, lexically normal.
std::string ResolvedFolderOf(const std::string& path);
// Removes one leading and one trailing double quote, each when present.
std::string StripQuotes(const std::string& text);
// The text wrapped in double quotes.
std::string EscapeSpaces(const std::string& text);
// Reads one file name, which may be a run of words in double quotes; the
// words are joined by single blanks and the quotes removed. Throws
// Exception::General when the stream ends before the closing quote.
std::string ParseFilename(std::istream& is, const char* context);
// Splits the text at the delimiters; empty pieces are dropped.
void TokenizeString(const std::string& text, std::vector<std::string>& tokens,
                    const std::string& delimiters);
// Number of white-space separated tokens (the token "xvx" is not counted).
unsigned CountColumns(const std::string& text);

// The text with &, <, >, " and ' written as HTML character references, for
// any outside text put into an HTML page.
std::string EscapeHtml(const std::string& text);

// Opens a file for reading; false when it cannot be opened or read (a
// directory opens but cannot be read). On success the stream stands at the
// start of the file. A FIFO, socket or device is refused before it is
// opened (RequireRegularFile with the role "File").
bool OpenForReading(std::ifstream& file, const std::string& path, std::ios::openmode mode = std::ios::in);

// What ReadLine found.
enum class LineRead {
    Line,      // a line, possibly the last one without a line end
    End,       // the end of the input: nothing was left to read
    TooLong,   // more than `limit` characters before the line end
    Failed     // the stream failed or was already failed
};

// Reads one line of at most `limit` characters (the line end not counted)
// into `line`, without its line end. A longer line is not read to its end:
// at most limit + 1 of its characters are taken, `line` holds the first
// `limit` of them and the stream is left failed, so an input without line
// breaks (or an endless one) costs no more than the limit.
LineRead ReadLine(std::istream& in, std::string& line, std::size_t limit);

} // namespace Utility

#endif
