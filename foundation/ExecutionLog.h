#ifndef CORVANTA_FOUNDATION_EXECUTIONLOG_H
#define CORVANTA_FOUNDATION_EXECUTIONLOG_H

#include "foundation/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Utility {

// Plain-text log of simulation runs, one line per run, kept next to the
// configuration file as "<name>.log". The log holds the records of several
// projects; starting a project from generation 0 drops that project's
// earlier records, under whatever name they reached the same files, and
// keeps the others.
//
// Several runs of one configuration (replicates, each its own project) may
// use the log at once. Every rewrite and every append holds an advisory
// lock (flock) on the file under the log's name, taken anew for each, and
// checked to be on the file still under that name once held: a rewrite
// reads the log, drops a project's records and renames the new log in place
// as one step, and an append goes to the file under the name at that
// moment. A run waits for another only while that one rewrites or appends.
//
// A log that is a symbolic link stays one: the records go to the file it
// leads to, and a rewrite replaces that file, beside it, keeping who may use
// it: its permission bits and access ACL (and its owner and group, where the
// run may set them; where it may not, nobody gains a permission). The new
// log is its writer's alone until it has them: nobody the old log kept out
// can open it at any moment. A rewrite that cannot keep them fails, and the
// old log stays. A record always starts a line of its own, even after a
// last line that lost its line feed.
//
// In a folder others may write, a link is followed only when it is the
// run's user's or the folder's owner's (TrustedLinks), for the log's name
// and each link it leads to, whenever the log is opened: a link of another
// user's is refused, never read through, written through or replaced.
class ExecutionLog {
public:
    // One run record.
    struct LogEntry {
        LogEntry();

        std::uint32_t startGeneration;
        std::uint32_t run;
        std::uint32_t seed;
        std::int64_t startTime;
        std::int64_t endTime;
        std::int64_t elapsed;
        std::string report;     // written as the item "Index", not on its own
        std::string project;
        std::uint32_t count;
        bool flag;
        std::uint32_t extra;
        std::map<std::string, std::string> items;
    };

    // Runs of one project, keyed by run compared as a signed number.
    typedef std::map<std::int32_t, LogEntry> RunMap;

    explicit ExecutionLog(const char* name);
    // The run log of the configuration file `name`: name + ".log".
    static std::string FileName(const std::string& name) { return name + ".log"; }
    ~ExecutionLog();

    ExecutionLog(const ExecutionLog&) = delete;
    ExecutionLog& operator=(const ExecutionLog&) = delete;

    // Why a run cannot use the log `logFile`, or empty when it can; the text
    // completes "The run log, <logFile>, ...". Every run reads the log: it
    // must be a regular file, or none yet, or a link to either. A run that
    // `appends` records must be able to append to it, or create it; a run
    // that `rewrites` it (a fresh start) must also be able to read it and to
    // put a rewritten log in place of the file it leads to. A link that
    // TrustedLinks does not follow is refused, naming the link, its owner and
    // its folder. Looks only: nothing is created or changed.
    static std::string WhyUnusable(const std::string& logFile, bool appends, bool rewrites);

    // Why loading the log `logFile` would refuse it, as LoadFile's
    // exception says (the first line that is no record, by its number), or
    // empty when its records read (or it cannot be opened, which gives no
    // records). Reads under the shared lock; creates and changes nothing.
    static std::string WhyRecordsUnreadable(const std::string& logFile);

    // Loads the log, then makes sure it is there to be appended to (an
    // empty log is created when there is none).
    void Initialize();
    // Reads the log file into memory, the records in memory kept (a record
    // read replaces the one of the same project and run); a missing file
    // gives no records. A log being rewritten or appended to is read once
    // that is done. Throws Exception::BadFileVersion, naming the line by its
    // number, on a line without a project name, with a quote left open or
    // of more than 1,048,575 characters, and
    // Exception::General when the log is a FIFO, socket or device
    // (RequireRegularFile), or leads through a link TrustedLinks does not
    // follow ("The run log, <log>, is a symbolic link owned by ...").
    void LoadFile();
    // Replaces the file with the records in memory (written under a
    // temporary name beside the file the log leads to, then renamed over
    // it). When the log cannot be rewritten, the old file stays, the failure
    // is reported on standard output and RewriteFailure() tells why.
    void SaveFile();

    // Records the project for the runs that follow. A start at generation 0
    // is a fresh start: the project's earlier records are dropped, those
    // of every name that resolves to the same path too (names are resolved
    // from the working directory, links in their folder part followed). The
    // rewrite starts from the log as it is then, so the records other runs
    // appended since it was loaded stay.
    void InitProject(unsigned seed, unsigned startGeneration, const char* projectName);
    // As above, but the caller says whether the run starts the project
    // afresh: a run that loads generation 0, or makes no generation, keeps
    // the records of the runs before it.
    void InitProject(unsigned seed, unsigned startGeneration, const char* projectName, bool freshStart);
    void StartRun(unsigned run);
    // The generation the open run reached, when it ended short of the one
    // it was started for.
    void SetRun(unsigned run) { current.run = run; }
    void AppendReport(const char* key, const char* value);
    // Ends the open run and appends its record to the file under the log's
    // name. A record that cannot be written whole is reported on standard
    // output, the part of it that reached the file is cut off again and
    // WriteFailed() turns true; the record is kept in memory all the same.
    LogEntry EndRun(unsigned count, const char* report, const char* key);
    LogEntry EndRun(unsigned startGeneration, unsigned count, const char* report, const char* key);

    void UpdateEntry(const char* project, LogEntry& entry);
    void ClearEntries();
    void ClearEntries(const char* project);
    // The project's records, or nullptr when the project is unknown.
    RunMap* GetProjectEntries(const char* project);
    // Appends every project name in ascending order; true when names is not
    // empty afterwards.
    bool GetProjectList(std::vector<std::string>& names);

    const std::string& GetLogFilename() const { return logFilename; }
    const std::string& GetProjectName() const { return projectName; }
    const LogEntry& GetCurrent() const { return current; }
    // True once a rewrite or a record of this log could not be written.
    bool WriteFailed() const { return recordsMissing || !rewriteFailure.empty(); }
    // True once a record of this run could not be written.
    bool RecordsMissing() const { return recordsMissing; }
    // Why the last rewrite failed (the writer's message, and what could not
    // be done: no new log made in the folder, the access not given); empty
    // when none failed.
    const std::string& RewriteFailure() const { return rewriteFailure; }
    // The records a failed rewrite was to drop, which the log therefore
    // still holds: those of the project a fresh start replaces.
    std::size_t RecordsLeftByRewrite() const { return recordsLeftByRewrite; }

    // What the log lacks or still holds that it should not, for the end of
    // the run, one line each, or empty when nothing: a link in the log's way
    // that was not followed (TrustedLinks), the records of this run that
    // could not be written, and the records of the project that a failed
    // rewrite was to drop, besides what the log holds of this run; or that
    // another user put a file of their own in the rewritten log's place.
    std::string FailureReport() const;

    // For tests: called while a rewrite holds the log's lock, its new
    // content written, right before it is renamed in place. Empty in a run.
    static std::function<void()> beforeRewriteRenamed;
    // For tests: gives a rewritten log its access ACL; ::fsetxattr in a run.
    static FileAccess::SetAttribute setAttribute;

    // Texts as the log writes them. A project name or value loses double
    // quotes (written as ') and line breaks, tabs and other white space
    // (written as one blank, runs of them as one, none leading); an empty
    // name is written as "_". A key additionally has its blanks written as
    // '_', and an empty key is "_".
    static std::string WrittenName(const std::string& text);
    static std::string WrittenValue(const std::string& text);
    static std::string WrittenKey(const std::string& text);

private:
    // Appends one record line; see EndRun for a failure.
    void Append(const std::string& line);
    // Reads the log file `file` into `entries` (see LoadFile).
    static void ReadLog(const std::string& file, std::map<std::string, RunMap>& entries);
    // Reads the records of the log `file` from `in` into `entries`.
    static void ReadRecords(std::istream& in, const std::string& file, std::map<std::string, RunMap>& entries);
    // Rewrites the log under its lock: `reload`, when true, first reads the
    // log as it is now in place of the records in memory, then `drop`
    // removes records from memory; the records left are written.
    void Rewrite(bool reload, const std::function<void()>& drop);

    std::string logFilename;
    std::string projectName;
    std::uint32_t seed;
    std::uint32_t startGeneration;
    LogEntry current;
    bool initialized;   // Initialize() was called
    std::map<std::string, RunMap> entries;
    bool recordsMissing;
    std::size_t recordsAppended;   // records of this run written to the log
    std::string rewriteFailure;
    std::size_t recordsLeftByRewrite;
    bool replacedByAnother = false;   // another user's file took the rewritten log's place
    // Why the last link not followed on the way to the log was refused, as
    // TrustedLinks::RefusalText says; empty when none was.
    std::string linkRefused;
};

// One record without its line feed. Items whose written value is empty are
// left out: when read back, an empty value would end the item list.
std::ostream& operator<<(std::ostream& os, const ExecutionLog::LogEntry& entry);
// Reads one record from a stream holding one line.
std::istream& operator>>(std::istream& is, ExecutionLog::LogEntry& entry);

} // namespace Utility

#endif
