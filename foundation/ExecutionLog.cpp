#include "foundation/ExecutionLog.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/InputFile.h"
#include "foundation/SafeFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
// one under the name, or it is opened and locked again.
class LogLock {
public:
    // Opens `name` with `flags` (O_CREAT among them creates the log) and
    // takes the lock `operation` (LOCK_SH or LOCK_EX). Failed() then tells
    // whether the file could not be opened or locked, and why.
    LogLock(const std::string& name, int flags, int operation) {
        // Each new attempt follows a rename of another run's: many in a row
        // would be runs that never end rewriting.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            do
                fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
            while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                error = errno;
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
            if (FileIdentity::Of(fd).SameFile(FileIdentity::OfPath(name)))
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
};

// Writes all of `text` at the end of the file; false with errno set when
// it could not.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

std::function<void()> ExecutionLog::beforeRewriteRenamed;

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
      initialized(false), entries(), writeFailed(false) {}

ExecutionLog::~ExecutionLog() {}

void ExecutionLog::Initialize() {
    LoadFile();
    initialized = true;
    // The log is there from the start, as the records will be appended to
    // it; one that cannot be created is reported with the first record.
    const int fd = ::open(logFilename.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0)
        ::close(fd);
}

void ExecutionLog::ReadRecords(std::istream& in) {
    // Reading ends at the end of the file or when the file cannot be read
    // (a directory); a line longer than any the log writes (a file that is
    // no log) ends it with BadFileVersion.
    std::string line;
    for (;;) {
        const LineRead read = ReadLine(in, line, kMaxLineLength);
        if (read == LineRead::End || read == LineRead::Failed)
            break;
        if (read == LineRead::TooLong)
            throw Exception::BadFileVersion(logFilename);
        if (line.empty())
            continue;
        std::istringstream is(line);
        LogEntry entry;
        is >> entry;
        if (entry.project.empty())
            throw Exception::BadFileVersion(logFilename);
        if (entry.startGeneration != 0 || entry.run != 0)
            entries[entry.project][static_cast<std::int32_t>(entry.run)] = entry;
    }
}

void ExecutionLog::LoadFile() {
    // Opening a FIFO (for reading here, for appending after) would wait for
    // another process: it is refused before it is opened.
    RequireRegularFile(logFilename, "Run log");
    // Shared: read whole, never while another run writes a line.
    const LogLock lock(logFilename, O_RDONLY, LOCK_SH);
    if (lock.Failed())
        return;
    // A descriptor of its own, on the file locked: closing it keeps the lock.
    InputFile in(::dup(lock.Descriptor()), logFilename);
    ReadRecords(in);
}

void ExecutionLog::Rewrite(bool reload, const std::function<void()>& drop) {
    // Written in full under a temporary name next to the log, then renamed
    // over it, so a failed rewrite leaves the old log in place. The lock is
    // held from the reading to the rename: no record another run appends
    // meanwhile is lost.
    try {
        const LogLock lock(logFilename, O_RDONLY | O_CREAT, LOCK_EX);
        if (lock.Failed())
            SafeFile::ReportUnwritable(logFilename, lock.Error());
        if (reload) {
            InputFile in(::dup(lock.Descriptor()), logFilename);
            if (!in.IsOpen())
                SafeFile::ReportUnwritable(logFilename, errno);
            entries.clear();
            ReadRecords(in);
        }
        if (drop)
            drop();
        SafeFile file(logFilename);
        for (const auto& project : entries)
            for (const auto& run : project.second)
                file.Stream() << run.second << '\n';
        if (beforeRewriteRenamed)
            beforeRewriteRenamed();
        file.Commit();
    } catch (const Exception::FileNotWritable&) {
        // SafeFile has named the log.
        writeFailed = true;
        std::cout << "The run log, '" << logFilename << "', could not be rewritten and keeps its earlier records.\n"
                  << std::flush;
    }
}

void ExecutionLog::SaveFile() { Rewrite(false, std::function<void()>()); }

void ExecutionLog::Append(const std::string& line) {
    const LogLock lock(logFilename, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX);
    if (!lock.Failed()) {
        struct stat before;
        const bool sized = ::fstat(lock.Descriptor(), &before) == 0;
        if (WriteAll(lock.Descriptor(), line))
            return;
        // The record did not reach the log whole. What part of it did is
        // cut off again, so that the log still reads back.
        if (sized && ::ftruncate(lock.Descriptor(), before.st_size) != 0) {
            // Nothing more can be done: the torn part stays.
        }
    }
    writeFailed = true;
    std::cout << "FileIOError: " << logFilename << " (the run log: the record of generation " << current.run
              << " could not be written)\n"
              << std::flush;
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
