/*
 * Turns paths into their parts and pulls words, quoted file names and tokens from text. It also
 * records which file a path or descriptor names, and reads lines with a size limit. Before any
 * input file is opened, RequireRegularFile refuses FIFOs, sockets and devices by way of
 * SpecialFileKind; OpenForReading and FileExists both run that check first. ThrowUnreadable picks
 * its exception by comparing UnreadableReason's text with kNoSuchFile, so the two strings must
 * stay equal. Apart from the constant separator set, no state is shared.
 */
#include "foundation/FileHelpers.h"

#include "foundation/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace Utility {

// find_last_of treats each character as a separator on its own, so "a\\b" and "a/b" both split
// before "b".
const std::string seperators = "\\/";

namespace {
// Uses the nanosecond modification time, so two writes within the same second still give different
// identities; only this function sets known, so a failed stat leaves an identity that Same and
// SameFile never match.
FileIdentity IdentityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    identity.known = true;
    return identity;
}
} // namespace

FileIdentity FileIdentity::Of(int descriptor) {
    struct stat info;
    return ::fstat(descriptor, &info) == 0 ? IdentityOf(info) : FileIdentity();
}

FileIdentity FileIdentity::OfPath(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? IdentityOf(info) : FileIdentity();
}

std::string ExtractFilename(const std::string& path) {
    // "a/b\\c.txt" gives "c.txt"; a path ending in a separator gives an empty name.
    const size_t pos = path.find_last_of(seperators);
    if (pos == std::string::npos)
        return path;
    return path.substr(pos + 1);
}

std::string ExtractBaseFilename(const std::string& path) {
    const std::string name = ExtractFilename(path);
    // Searches only the file name, so "dir.v2/file" gives "file", and ".bashrc" gives an empty
    // base.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    return name.substr(0, dot);
}

std::string ExtractExtension(const std::string& path) {
    // Unlike ExtractBaseFilename, this searches the whole path: "dir.v2/file" gives "v2/file", and
    // a path with no dot is returned whole, where SplitIntoComponents would give an empty
    // extension.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    return path.substr(dot + 1);
}

void SplitIntoComponents(const std::string& path, std::string& directory,
                         std::string& base, std::string& extension) {
    const std::string full = path;     // the outputs may alias the input
    std::string dir = full, b = full, ext = full;

    // "dir/run.log" puts the dot at 7, so b is "dir/run" and ext is "log"; the separator at 3 then
    // gives dir "dir/" and base "run".
    const size_t dot = full.rfind('.');
    if (dot == std::string::npos) {
        ext.clear();
    } else {
        b = full.substr(0, dot);
        ext = full.substr(dot + 1);
    }

    const size_t sep = b.find_last_of(seperators);
    if (sep == std::string::npos) {
        dir.clear();
    } else {
        dir = full.substr(0, sep + 1);
        b = b.substr(sep + 1);
    }

    directory = dir;
    base = b;
    extension = ext;
}

std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string SpecialFileKind(const std::string& path) {
    struct stat info;
    // stat follows links, and a path that cannot be examined gives an empty result, so such a path
    // counts as not special and is reported later as unreadable.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::string();
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISBLK(info.st_mode))
        return "a block device";
    if (S_ISCHR(info.st_mode))
        return "a character device";
    return std::string();
}

void RequireRegularFile(const std::string& path, const std::string& role) {
    const std::string kind = SpecialFileKind(path);
    if (kind.empty())
        return;
    // Thrown before any open, because opening a FIFO for reading would block until a writer
    // appears.
    throw Exception::General(role + " " + path + " is not a regular file (it is " + kind +
                             "): input files must be regular files.");
}

const char* const kNoSuchFile = "there is no such file";

std::string UnreadableReason(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR comes back when a leading part of the path is a regular file, which also means
        // nothing is there.
        if (errno == ENOENT || errno == ENOTDIR)
            return kNoSuchFile;
        return std::string("it cannot be opened (") + std::strerror(errno) + ")";
    }
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    return "it cannot be opened";
}

void ThrowUnreadable(const std::string& path) {
    const std::string reason = UnreadableReason(path);
    // std::string compares with the char pointer by content, so this test depends on
    // UnreadableReason returning exactly kNoSuchFile's text.
    if (reason == kNoSuchFile)
        throw Exception::FileNotFound(path);
    throw Exception::FileNotFound(path, "The file, " + path + ", cannot be read: " + reason + ".");
}

bool OpenForReading(std::ifstream& file, const std::string& path, std::ios::openmode mode) {
    RequireRegularFile(path, "File");
    // in is always added, so a caller that passes only std::ios::binary still opens the file for
    // reading.
    file.open(path.c_str(), mode | std::ios::in);
    if (!file.is_open())
        return false;
    file.peek();                       // a directory opens but cannot be read
    if (file.bad())
        return false;
    // peek sets eof on an empty file; clearing it leaves the stream usable at its start.
    file.clear();
    return true;
}

LineRead ReadLine(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    // If the stream already stopped at the end with no hard error, this reports End; otherwise it
    // reports Failed.
    if (!in.good())
        return in.eof() && !in.bad() ? LineRead::End : LineRead::Failed;
    // The line is taken in pieces through a small buffer; the piece that
    // would pass the limit ends the read.
    char piece[4096];
    bool any = false;
    for (;;) {
        // Room for one character more than the line may still take, to see
        // a longer line; the buffer also holds the terminator.
        const std::size_t left = limit - line.size();
        // Limit 10 on an empty line asks for 12: getline stores up to 11 characters. A longer line
        // fills them and sets failbit, 11 > 10, so 10 are kept and TooLong is returned. A line of
        // exactly 10 characters yields gcount 11 including the newline.
        const std::size_t ask = left < sizeof piece - 1 ? left + 2 : sizeof piece;
        in.getline(piece, static_cast<std::streamsize>(ask));
        std::size_t taken = static_cast<std::size_t>(in.gcount());
        // A full buffer sets failbit and end of input sets eof, so only an extracted delimiter
        // leaves both clear.
        const bool ended = !in.fail() && !in.eof();   // the line end was taken
        if (ended && taken > 0)
            --taken;                                     // not stored
        // Remembers characters taken by earlier pieces, so eof after a full piece still gives Line
        // instead of End.
        any = any || in.gcount() > 0;
        if (line.size() + taken > limit) {
            line.append(piece, limit - line.size());
            // The rest of the long line stays unread, and the failbit makes later reads on this
            // stream stop.
            in.setstate(std::ios::failbit);
            return LineRead::TooLong;
        }
        line.append(piece, taken);
        if (in.bad())
            return LineRead::Failed;
        if (ended)
            return LineRead::Line;
        if (in.eof())
            return any ? LineRead::Line : LineRead::End;
        // The piece was filled before the line end: go on with the line.
        in.clear();
    }
}

bool FileExists(const std::string& path) {
    // Checked here first so RequireRegularFile inside OpenForReading never throws; a special file
    // just gives false.
    if (!SpecialFileKind(path).empty())
        return false;
    std::ifstream file;
    return OpenForReading(file, path);
}

std::string ResolvedFolderOf(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string::size_type slash = path.find_last_of('/');
    // "log.txt" gives ".", "/log" gives "/", "a/b/c" gives "a/b".
    const fs::path folder = slash == std::string::npos ? fs::path(".")
                            : slash == 0              ? fs::path("/")
                                                      : fs::path(path.substr(0, slash));
    std::error_code error;
    // weakly_canonical resolves the leading part that exists and keeps the rest as written; on
    // error the lexical form is used instead.
    fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error)
        resolved = fs::absolute(folder, error).lexically_normal();
    std::string text = resolved.string();
    // Stops at one character so the root stays "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string StripQuotes(const std::string& text) {
    std::string result = text;
    if (!result.empty() && result.front() == '"')
        result.erase(0, 1);
    if (!result.empty() && result.back() == '"')
        result.pop_back();
    return result;
}

std::string EscapeSpaces(const std::string& text) {
    return "\"" + text + "\"";
}

std::string ParseFilename(std::istream& is, const char* context) {
    std::string word;
    is >> word;
    // A plain word, or a whole quoted name in one word (a lone quote included).
    if (word.empty() || word.front() != '"' || word.back() == '"')
        return StripQuotes(word);

    // "\"my" and "file.txt\"" join into "\"my file.txt\"", giving "my file.txt"; runs of blanks
    // inside the quotes become single blanks.
    std::string collected = word;
    std::string next;
    // Stops at the end of the stream and on any failed read.
    while (is >> next) {
        collected += " " + next;
        if (next.back() == '"')
            return StripQuotes(collected);
    }
    throw Exception::General(std::string("Unterminated quote was encountered in the configuration ") +
                             (context ? context : "") + "\n" + collected + "\n");
}

void TokenizeString(const std::string& text, std::vector<std::string>& tokens,
                    const std::string& delimiters) {
    const std::string source = text;   // text may live in tokens
    tokens.clear();
    // Leading delimiters are skipped: "a,,b" split at "," gives "a" and "b".
    size_t start = source.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        const size_t end = source.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            tokens.push_back(source.substr(start));
            break;
        }
        tokens.push_back(source.substr(start, end - start));
        start = source.find_first_not_of(delimiters, end);
    }
}

unsigned CountColumns(const std::string& text) {
    std::istringstream ss(text);
    unsigned count = 0;
    std::string holder;
    for (;;) {
        // Reset before each read, so a token counts only when the read succeeded and the token
        // differs from "xvx".
        holder = "xvx";
        if (!(ss >> holder))
            break;
        if (holder != "xvx")
            ++count;
    }
    return count;
}

} // namespace Utility
