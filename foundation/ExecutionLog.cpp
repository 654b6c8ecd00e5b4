#include "foundation/ExecutionLog.h"

#include "foundation/Exception.h"
#include "foundation/FileAccess.h"
#include "foundation/FileHelpers.h"
#include "foundation/InputFile.h"
#include "foundation/SafeFile.h"
#include "foundation/TrustedLinks.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace Utility {

namespace {

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Quotes become ', white space becomes single blanks with none leading, so
// the quoted text reads back as written.
std::string QuotedText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (IsWhite(c)) {
            if (!result.empty() && result.back() != ' ')
                result += ' ';
        } else if (c == '"') {
            result += '\'';
        } else {
            result += c;
        }
    }
    return result;
}

// The lines of a log are never anywhere near this long.
constexpr std::size_t kMaxLineLength = 1048575;

// A project name as the files it names are found: an absolute, normal path
// whose folder is resolved from the working directory with its links
// followed; the last part is kept as given. "p.cfg", "./p.cfg" and
// "/home/u/p.cfg" run from /home/u give the same text.
std::string ResolvedProject(const std::string& name) {
    const std::string::size_type slash = name.find_last_of('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string folder = ResolvedFolderOf(name);
    return folder == "/" ? folder + last : folder + "/" + last;
}

// A lock on the file under the log's name, held until destruction. Another
// run may rename a new log over the name while this one waits for the lock
// of the file it opened: once the lock is held, the file must still be the
// one under the name, or it is opened and locked again. The name's links
// are followed only where TrustedLinks follows them.
class LogLock {
public:
    // Opens `name` with `flags` (O_CREAT among them creates the log) and
    // takes the lock `operation` (LOCK_SH or LOCK_EX). Failed() then tells
    // whether the file could not be opened or locked, and why.
    LogLock(const std::string& name, int flags, int operation) {
        // Each new attempt follows a rename of another run's: many in a row
        // would be runs that never end rewriting.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const TrustedLinks::Opened opened = TrustedLinks::Open(name, flags | O_NONBLOCK);
            fd = opened.fd;
            if (fd < 0) {
                error = opened.error;
                refused = opened.refused;
                return;
            }
            struct stat held {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                // Only a regular file is a log: a folder cannot be read or
                // written as one.
                error = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
                Release();
                return;
            }
            int locked;
            do
                locked = ::flock(fd, operation);
            while (locked != 0 && errno == EINTR);
            // A file system without these locks: the file is used unlocked,
            // as every run would.
            if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
                error = errno;
                Release();
                return;
            }
            const TrustedLinks::Chain now = TrustedLinks::Follow(name);
            if (now.there && now.info.st_dev == held.st_dev && now.info.st_ino == held.st_ino)
                return;
            Release();
        }
        error = EAGAIN;
    }
    ~LogLock() { Release(); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

    bool Failed() const { return fd < 0; }
    int Error() const { return error; }
    // The link not followed, when that is why the file was not opened.
    const std::optional<TrustedLinks::Refusal>& Refused() const { return refused; }
    int Descriptor() const { return fd; }

private:
    void Release() {
        if (fd >= 0)
            ::close(fd);   // releases the lock
        fd = -1;
    }

    static constexpr int kAttempts = 10000;
    int fd = -1;
    int error = 0;
    std::optional<TrustedLinks::Refusal> refused;
};

// Reports a log that could not be opened or locked to be written as
// SafeFile reports a file it cannot write, adding the link not followed
// when that is why (kept in `linkRefused` too).
[[noreturn]] void ReportUnwritableLog(const std::string& log, int error,
                                      const std::optional<TrustedLinks::Refusal>& refused,
                                      std::string& linkRefused) {
    if (refused)
        linkRefused = TrustedLinks::RefusalText(*refused, log);
    try {
        SafeFile::ReportUnwritable(log, error);
    } catch (Exception::FileNotWritable& e) {
        if (refused)
            e.Append("It " + linkRefused + ".");
        throw;
    }
}

} // namespace

std::function<void()> ExecutionLog::beforeRewriteRenamed;
FileAccess::SetAttribute ExecutionLog::setAttribute = &::fsetxattr;

std::string ExecutionLog::WrittenName(const std::string& text) {
    const std::string name = QuotedText(text);
    return name.empty() ? std::string("_") : name;
}

std::string ExecutionLog::WrittenValue(const std::string& text) { return QuotedText(text); }

std::string ExecutionLog::WrittenKey(const std::string& text) {
    std::string key = text;
    for (char& c : key) {
        if (IsWhite(c))
            c = '_';
        else if (c == '"')
            c = '\'';
    }
    return key.empty() ? std::string("_") : key;
}

ExecutionLog::LogEntry::LogEntry()
    : startGeneration(0), run(0), seed(0), startTime(0), endTime(0), elapsed(0), count(0), flag(false),
      extra(0) {}

std::ostream& operator<<(std::ostream& os, const ExecutionLog::LogEntry& entry) {
    os << entry.startGeneration << ' ' << entry.run << ' ' << entry.seed << ' ' << entry.startTime << ' '
       << entry.endTime << ' ' << entry.elapsed << ' ' << entry.count << ' ' << '"'
       << ExecutionLog::WrittenName(entry.project) << '"' << ' ' << (entry.flag ? 1 : 0) << ' '
       << entry.extra << ' ';
    for (const auto& item : entry.items) {
        const std::string value = ExecutionLog::WrittenValue(item.second);
        if (value.empty())
            continue;
        os << ExecutionLog::WrittenKey(item.first) << ' ' << '"' << value << '"' << ' ';
    }
    return os;
}

std::istream& operator>>(std::istream& is, ExecutionLog::LogEntry& entry) {
    entry.items.clear();
    entry.report.clear();
    is >> entry.startGeneration >> entry.run >> entry.seed >> entry.startTime >> entry.endTime >>
        entry.elapsed >> entry.count;
    entry.project = ParseFilename(is, "filename");
    is >> entry.flag >> entry.extra;

    std::string key;
    while (is >> key) {
        if (key.empty())
            break;
        const std::string value = ParseFilename(is, "filename");
        if (value.empty())
            break;
        entry.items[key] = value;
    }

    const auto index = entry.items.find("Index");
    if (index == entry.items.end())
        entry.items["Index"] = std::string();
    else
        entry.report = index->second;
    return is;
}

ExecutionLog::ExecutionLog(const char* name)
    : logFilename(FileName(Text(name))), projectName(), seed(0), startGeneration(0), current(),
      initialized(false), entries(), recordsMissing(false), recordsAppended(0), rewriteFailure(),
      recordsLeftByRewrite(0), linkRefused() {}

ExecutionLog::~ExecutionLog() {}

void ExecutionLog::Initialize() {
    LoadFile();
    initialized = true;
    // The log is there from the start, as the records will be appended to
    // it; one that cannot be created is reported with the first record.
    const TrustedLinks::Opened made = TrustedLinks::Open(logFilename, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
    if (made.fd >= 0)
        ::close(made.fd);
    if (made.refused)
        linkRefused = TrustedLinks::RefusalText(*made.refused, logFilename);
}


namespace {

// The folder of a path as the system resolves it: "." for a bare name.
std::string FolderOfPath(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file's attribute flags (chattr), where the file system keeps them;
// 0 where it does not.
int AttributeFlags(const std::string& path) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    const int fd = TrustedLinks::Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY).fd;
    if (fd < 0)
        return 0;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known ? flags : 0;
#else
    (void)path;
    return 0;
#endif
}

#if defined(FS_APPEND_FL) && defined(FS_IMMUTABLE_FL)
constexpr int kAppendOnlyFlag = FS_APPEND_FL;   // chattr +a
constexpr int kImmutableFlag = FS_IMMUTABLE_FL; // chattr +i
#else
constexpr int kAppendOnlyFlag = 0;
constexpr int kImmutableFlag = 0;
#endif

bool HasAttribute(const std::string& path, int flag) { return (AttributeFlags(path) & flag) != 0; }

} // namespace

std::string ExecutionLog::WhyUnusable(const std::string& logFile, bool appends, bool rewrites) {
    const TrustedLinks::Chain chain = TrustedLinks::Follow(logFile);
    if (chain.refused)
        return TrustedLinks::RefusalText(*chain.refused, logFile);
    const std::string& file = chain.file;
    if (file.empty())
        return "is a symbolic link that leads round in a loop, or on through more than 40 links, to no file";
    // How the log is reached, for every text below.
    const std::string via = file == logFile ? std::string() : " (a symbolic link to " + file + ")";
    const struct stat& info = chain.info;
    const bool there = chain.there;
    if (!there && chain.error != ENOENT)
        return "cannot be looked at" + via + ": " + std::strerror(chain.error);
    if (there && S_ISDIR(info.st_mode))
        return "is a folder" + via + ", not a file of records";
    if (there && !S_ISREG(info.st_mode)) {
        const std::string kind = SpecialFileKind(file);
        return "is " + (kind.empty() ? std::string("no regular file") : kind) + via + ", not a file of records";
    }
    if (!appends && !rewrites)
        return std::string();

    const std::string folder = FolderOfPath(file);
    if (!there) {
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return "is not there yet" + via + " and cannot be made in its folder, " + folder + ": " +
                   std::strerror(errno);
    } else if (HasAttribute(file, kImmutableFlag)) {
        return "is immutable (chattr +i)" + via + ", so it cannot be " +
               (appends && rewrites ? "replaced or appended to"
                : appends           ? "appended to"
                                    : "replaced");
    } else if (::access(file.c_str(), W_OK) != 0) {
        if (appends)
            return "cannot be appended to" + via + ": " + std::strerror(errno);
        // A run that only rewrites the log (one that builds generation zero
        // but makes no drop) still replaces a file the user may have made
        // read-only to keep it as it is.
        return "cannot be written" + via + ": " + std::strerror(errno) +
               ". This run builds generation zero, so it would replace the log with one without the project's "
               "earlier records, though it appends no record of its own";
    }
    if (!rewrites)
        return std::string();

    // A fresh start reads the log, writes the new one beside the file it
    // leads to and renames it over that file.
    const std::string fresh = ", which a run that starts the project afresh must do";
    if (there && ::access(file.c_str(), R_OK) != 0)
        return "cannot be read" + via + ": " + std::strerror(errno) + fresh + " to keep the other projects' records";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot be replaced" + via + ": its folder, " + folder + ", cannot be written (" +
               std::strerror(errno) + ")" + fresh;
    if (there && HasAttribute(file, kAppendOnlyFlag))
        return "is append-only (chattr +a)" + via + ", so it cannot be replaced" + fresh;
    struct stat holder {};
    if (there && ::stat(folder.c_str(), &holder) == 0 && (holder.st_mode & S_ISVTX) != 0) {
        // In a sticky folder only the file's owner, the folder's owner or
        // root may rename over it.
        const uid_t user = ::geteuid();
        if (user != 0 && user != info.st_uid && user != holder.st_uid)
            return "belongs to another user in a folder with the sticky bit, " + folder + via +
                   ", so it cannot be replaced" + fresh;
    }
    return std::string();
}

namespace {

// The length of the valid UTF-8 character that starts at `at`, with its
// code, or 0 where the bytes there are none (a stray or cut byte, an
// overlong form, a surrogate, a code above U+10FFFF).
std::size_t Utf8Length(const std::string& text, std::size_t at, std::uint32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    code = lead;
    if (lead < 0x80)
        return 1;
    // The lead byte gives the length, its own bits of the code, and the
    // least code of that length (a smaller one is an overlong form).
    struct Form {
        unsigned char first, last;
        std::size_t length;
        unsigned char bits;
        std::uint32_t least;
    };
    static const Form forms[] = {{0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800},
                                 {0xF0, 0xF4, 4, 0x07, 0x10000}};
    const Form* form = nullptr;
    for (const Form& f : forms)
        if (lead >= f.first && lead <= f.last)
            form = &f;
    if (!form)
        return 0;
    const std::size_t length = form->length;
    const std::uint32_t least = form->least;
    code = lead & form->bits;
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// A line of the log as a message may quote it: at most 80 bytes of text,
// whole characters only, with every byte that is not valid UTF-8 and every
// character a reader would not see as itself shown as '?': controls, and
// the format characters that are invisible or turn the text round.
std::string Excerpt(const std::string& line) {
    constexpr std::size_t kShown = 80;
    static const std::uint32_t hidden[][2] = {
        {0x00, 0x1F},     {0x7F, 0x9F},     // C0 controls, DEL, C1 controls
        {0x200B, 0x200F}, {0x202A, 0x202E}, // zero widths, joiners, direction marks and embeddings
        {0x2060, 0x2064}, {0x2066, 0x2069}, // word joiner, invisible operators, direction isolates
        {0xFEFF, 0xFEFF},                   // byte order mark
    };
    std::string shown;
    for (std::size_t at = 0; at < line.size();) {
        std::uint32_t code = 0;
        const std::size_t length = Utf8Length(line, at, code);
        bool unseen = length == 0;
        for (const auto& range : hidden)
            unseen = unseen || (code >= range[0] && code <= range[1]);
        const std::size_t width = unseen ? 1 : length;
        if (shown.size() + width > kShown)
            return shown + "...";
        if (unseen)
            shown += '?';
        else
            shown.append(line, at, length);
        at += length == 0 ? 1 : length;
    }
    return shown;
}

// The refusal of a log whose line `number` is no record: the loader's own
// text, then the line and what is wrong with it.
[[noreturn]] void RefuseLine(const std::string& file, std::size_t number, const std::string& problem) {
    throw Exception::BadFileVersion(file, Exception::BadFileVersion::IncompatibleText(file) + " Its line " +
                                              std::to_string(number) + " " + problem + ".");
}

} // namespace

void ExecutionLog::ReadRecords(std::istream& in, const std::string& file,
                               std::map<std::string, RunMap>& entries) {
    // Reading ends at the end of the file or when the file cannot be read
    // (a directory); a line longer than any the log writes (a file that is
    // no log) ends it with BadFileVersion, as does a line that is no record.
    std::string line;
    for (std::size_t number = 1;; ++number) {
        const LineRead read = ReadLine(in, line, kMaxLineLength);
        if (read == LineRead::End || read == LineRead::Failed)
            break;
        if (read == LineRead::TooLong)
            RefuseLine(file, number, "is longer than any record (more than " + std::to_string(kMaxLineLength) +
                                         " characters)");
        if (line.empty())
            continue;
        std::istringstream is(line);
        LogEntry entry;
        try {
            is >> entry;
        } catch (const Exception::General&) {
            // A quoted name without its closing quote: the reader's text
            // would speak of a configuration.
            throw Exception::General("Unterminated quote was encountered in the run log, " + file + ": its line " +
                                     std::to_string(number) + " (\"" + Excerpt(line) +
                                     "\") opens a quote that it does not close, so it is not a record of a run.");
        }
        if (entry.project.empty())
            RefuseLine(file, number, "is not a record of a run (\"" + Excerpt(line) + "\")");
        if (entry.startGeneration != 0 || entry.run != 0)
            entries[entry.project][static_cast<std::int32_t>(entry.run)] = entry;
    }
}

void ExecutionLog::ReadLog(const std::string& file, std::map<std::string, RunMap>& entries) {
    // A log behind a link the run may not follow is refused, not read: the
    // run would go on to write through that link.
    const auto refuse = [&file](const TrustedLinks::Refusal& refused) {
        throw Exception::General("The run log, " + file + ", " + TrustedLinks::RefusalText(refused, file) + ".");
    };
    if (const auto refused = TrustedLinks::Follow(file).refused)
        refuse(*refused);
    // Opening a FIFO (for reading here, for appending after) would wait for
    // another process: it is refused before it is opened.
    RequireRegularFile(file, "Run log");
    // Shared: read whole, never while another run writes a line.
    const LogLock lock(file, O_RDONLY, LOCK_SH);
    if (lock.Refused())
        refuse(*lock.Refused());
    if (lock.Failed())
        return;
    // A descriptor of its own, on the file locked: closing it keeps the lock.
    InputFile in(::dup(lock.Descriptor()), file);
    ReadRecords(in, file, entries);
}

std::string ExecutionLog::WhyRecordsUnreadable(const std::string& logFile) {
    try {
        std::map<std::string, RunMap> records;
        ReadLog(logFile, records);
    } catch (const Exception::General& e) {
        return e.GetErrorMessage();
    }
    return std::string();
}

void ExecutionLog::LoadFile() {
    ReadLog(logFilename, entries);
}

void ExecutionLog::Rewrite(bool reload, const std::function<void()>& drop) {
    // Written in full under a temporary name beside the file the log leads
    // to, then renamed over that file, so a failed rewrite leaves the old
    // log in place and a link to it stays a link. The lock is held from the
    // reading to the rename: no record another run appends meanwhile is
    // lost.
    std::string accessNotKept;
    // The folder of the file behind the log while no new log could be made
    // in it (a folder this run may not write in).
    std::string unmadeIn;
    const auto count = [this] {
        std::size_t records = 0;
        for (const auto& project : entries)
            records += project.second.size();
        return records;
    };
    // The records the drop takes out of memory, which stay in the file
    // when the rewrite fails.
    std::size_t dropped = 0;
    bool droppedAll = false;
    const auto dropRecords = [&] {
        const std::size_t before = count();
        if (drop)
            drop();
        dropped = before - count();
        droppedAll = true;
    };
    try {
        const LogLock lock(logFilename, O_RDONLY | O_CREAT, LOCK_EX);
        if (lock.Failed())
            ReportUnwritableLog(logFilename, lock.Error(), lock.Refused(), linkRefused);
        if (reload) {
            InputFile in(::dup(lock.Descriptor()), logFilename);
            if (!in.IsOpen())
                SafeFile::ReportUnwritable(logFilename, errno);
            entries.clear();
            ReadRecords(in, logFilename, entries);
        }
        dropRecords();
        const TrustedLinks::Chain behind = TrustedLinks::Follow(logFilename);
        const std::string& file = behind.file;
        if (file.empty())
            ReportUnwritableLog(logFilename, behind.refused ? EACCES : ELOOP, behind.refused, linkRefused);
        // The file locked is the one behind the name: the new log takes its
        // permission bits, and its owner and group where this run may give
        // them, so that whoever could read or append to the log still can.
        struct stat old {};
        if (::fstat(lock.Descriptor(), &old) != 0)
            SafeFile::ReportUnwritable(logFilename, errno);
        // Nobody but this run may open the new log until it is given the
        // old one's access.
        SafeFile rewritten(file, std::ios::out, SafeFile::Access::OwnerOnly);
        if (!rewritten.IsOpen())
            unmadeIn = FolderOfPath(file);
        for (const auto& project : entries)
            for (const auto& run : project.second)
                rewritten.Stream() << run.second << '\n';
        if (beforeRewriteRenamed)
            beforeRewriteRenamed();
        rewritten.Commit([&](const std::string& temporary, const std::string& target) {
            const int kept =
                FileAccess::KeepAccess(rewritten.Descriptor(), lock.Descriptor(), old, setAttribute, accessNotKept);
            return kept != 0 ? kept : RenameInPlace(temporary, target);
        });
    } catch (const Exception::FileNotWritable& e) {
        // SafeFile has named the log; the line below and the report at the
        // end of the run say why it could not be replaced.
        replacedByAnother = dynamic_cast<const Exception::FileReplaced*>(&e) != nullptr;
        std::string why = e.GetReason();
        if (!unmadeIn.empty())
            why = "a new log could not be made in its folder, " + unmadeIn + (why.empty() ? "" : ": " + why);
        rewriteFailure = e.GetErrorMessage();
        while (!rewriteFailure.empty() && rewriteFailure.back() == ' ')
            rewriteFailure.pop_back();
        if (!unmadeIn.empty())
            rewriteFailure += " A new log could not be made in its folder, " + unmadeIn + ".";
        if (!accessNotKept.empty())
            rewriteFailure += " " + accessNotKept;
        // Failed before the log was read again: the records loaded at the
        // start tell what it holds of the project.
        if (!droppedAll)
            dropRecords();
        recordsLeftByRewrite = dropped;
        // A file swapped in may have taken the log's place: it is not said to
        // keep its records then.
        std::cout << "The run log, '" << logFilename << "', could not be rewritten"
                  << (replacedByAnother ? "" : " and keeps its earlier records") << (why.empty() ? "" : ": " + why) << "." << (accessNotKept.empty() ? "" : " " + accessNotKept)
                  << "\n"
                  << std::flush;
    }
}

void ExecutionLog::SaveFile() { Rewrite(false, std::function<void()>()); }

void ExecutionLog::Append(const std::string& line) {
    // Opened for reading too where the run may, to see how the log ends.
    std::optional<LogLock> lock;
    lock.emplace(logFilename, O_RDWR | O_APPEND | O_CREAT, LOCK_EX);
    bool readable = true;
    if (lock->Failed() && lock->Error() == EACCES) {
        readable = false;
        lock.emplace(logFilename, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX);
    }
    if (!lock->Failed()) {
        const int fd = lock->Descriptor();
        struct stat before;
        const bool sized = ::fstat(fd, &before) == 0;
        // A last line that lost its line feed (an editor that writes none,
        // a note cut off by hand) is ended first: the record is a line of
        // its own and the line before it stays as it was. A log that cannot
        // be read is given the line feed all the same; an empty line reads
        // as none.
        std::string text = line;
        char last = '\n';
        if (sized && before.st_size > 0 &&
            (!readable || ::pread(fd, &last, 1, before.st_size - 1) != 1 || last != '\n'))
            text.insert(0, 1, '\n');
        if (WriteAll(fd, text.data(), text.size())) {
            ++recordsAppended;
            return;
        }
        // The record did not reach the log whole. What part of it did is
        // cut off again, so that the log still reads back.
        if (sized && ::ftruncate(fd, before.st_size) != 0) {
            // Nothing more can be done: the torn part stays.
        }
    }
    recordsMissing = true;
    if (lock->Refused())
        linkRefused = TrustedLinks::RefusalText(*lock->Refused(), logFilename);
    std::cout << "FileIOError: " << logFilename << " (the run log: the record of generation " << current.run
              << " could not be written" << (lock->Refused() ? "; the log " + linkRefused : std::string()) << ")\n"
              << std::flush;
}

std::string ExecutionLog::FailureReport() const {
    std::string report;
    // Whatever else failed or not, the run met a link it would not follow:
    // it has not fully succeeded.
    if (!linkRefused.empty())
        report += "The run log, " + logFilename + ", " + linkRefused +
                  " by this run, which wrote nothing through it.\n";
    if (recordsMissing)
        report += "The run log, " + logFilename + ", is missing records of this run.\n";
    // A rewrite that failed with nothing to drop left the log as the
    // rewrite would have.
    if (const std::size_t left = recordsLeftByRewrite) {
        // What the log holds of this run: all, some or none of its records.
        std::string holds;
        if (recordsAppended == 0 && recordsMissing)
            holds = "it holds none of this run's records but still holds ";
        else if (recordsMissing)
            holds = "besides the " + std::to_string(recordsAppended) + (recordsAppended == 1 ? " record" : " records") +
                    " of this run that " + (recordsAppended == 1 ? "was" : "were") + " written it still holds ";
        else if (recordsAppended == 0)
            holds = "it still holds ";
        else
            holds = "besides this run's records it still holds ";
        report += "The run log, " + logFilename + ", could not be rewritten as this run started the project "
                  "afresh, so " + holds + std::to_string(left) + " earlier record" + (left == 1 ? "" : "s") +
                  " of the project, of files this run has replaced. " + rewriteFailure + "\n";
    } else if (replacedByAnother) {
        report += "The run log, " + logFilename + ", could not be rewritten as this run started the project "
                  "afresh. " + rewriteFailure + "\n";
    }
    return report;
}

void ExecutionLog::InitProject(unsigned seed, unsigned startGeneration, const char* name) {
    InitProject(seed, startGeneration, name, startGeneration == 0);
}

void ExecutionLog::InitProject(unsigned seed, unsigned startGeneration, const char* name, bool freshStart) {
    if (!initialized)
        Initialize();
    this->seed = seed;
    this->startGeneration = startGeneration;
    // Kept as the log writes it, so the records in memory match those read
    // back from the file.
    projectName = WrittenName(Text(name));
    if (freshStart) {
        // The same project may have been named otherwise by earlier runs
        // ("p.cfg", "./p.cfg", its absolute path): their records describe
        // files this run overwrites, so they go too. The log is read again
        // under its lock: other runs may have appended since it was loaded.
        const std::string resolved = ResolvedProject(projectName);
        Rewrite(true, [&] {
            for (auto project = entries.begin(); project != entries.end();) {
                if (project->first == projectName || ResolvedProject(project->first) == resolved)
                    project = entries.erase(project);
                else
                    ++project;
            }
        });
    }
}

void ExecutionLog::StartRun(unsigned run) {
    current.startGeneration = startGeneration;
    current.seed = seed;
    current.run = run;
    current.startTime = Now();
    current.endTime = 0;
    current.elapsed = 0;
    current.report = logFilename;
    current.project = projectName;
}

void ExecutionLog::AppendReport(const char* key, const char* value) { current.items[Text(key)] = Text(value); }

ExecutionLog::LogEntry ExecutionLog::EndRun(unsigned count, const char* report, const char* key) {
    current.endTime = Now();
    current.elapsed = current.endTime - current.startTime;
    current.count = count;
    current.report = Text(report);
    current.items[Text(key)] = current.report;
    entries[projectName][static_cast<std::int32_t>(current.run)] = current;
    std::ostringstream record;
    record << current << '\n';
    Append(record.str());
    return current;
}

ExecutionLog::LogEntry ExecutionLog::EndRun(unsigned startGeneration, unsigned count, const char* report,
                                            const char* key) {
    this->startGeneration = startGeneration;
    return EndRun(count, report, key);
}

void ExecutionLog::UpdateEntry(const char* project, LogEntry& entry) {
    entries[Text(project)][static_cast<std::int32_t>(entry.run)] = entry;
}

void ExecutionLog::ClearEntries() { entries.clear(); }

void ExecutionLog::ClearEntries(const char* project) { entries.erase(Text(project)); }

ExecutionLog::RunMap* ExecutionLog::GetProjectEntries(const char* project) {
    const auto found = entries.find(Text(project));
    return found == entries.end() ? nullptr : &found->second;
}

bool ExecutionLog::GetProjectList(std::vector<std::string>& names) {
    for (const auto& project : entries)
        names.push_back(project.first);
    return !names.empty();
}

} // namespace Utility
