// The run log: the input is read as a run log and written back. What the log
// writes must read back as written: reading the rewritten log and writing it
// again gives the same records.

#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "fuzz/FuzzSupport.h"

#include <string>
#include <vector>

namespace {

using Utility::ExecutionLog;

bool SameEntry(const ExecutionLog::LogEntry& a, const ExecutionLog::LogEntry& b) {
    return a.startGeneration == b.startGeneration && a.run == b.run && a.seed == b.seed &&
           a.startTime == b.startTime && a.endTime == b.endTime && a.elapsed == b.elapsed && a.report == b.report &&
           a.project == b.project && a.count == b.count && a.flag == b.flag && a.extra == b.extra &&
           a.items == b.items;
}

bool SameLogs(ExecutionLog& a, ExecutionLog& b) {
    std::vector<std::string> projectsA, projectsB;
    a.GetProjectList(projectsA);
    b.GetProjectList(projectsB);
    if (projectsA != projectsB)
        return false;
    for (const std::string& project : projectsA) {
        // The entries are looked up by a C string: a name holding a NUL
        // cannot be named.
        if (project.find('\0') != std::string::npos)
            continue;
        const ExecutionLog::RunMap& runsA = *a.GetProjectEntries(project.c_str());
        const ExecutionLog::RunMap& runsB = *b.GetProjectEntries(project.c_str());
        if (runsA.size() != runsB.size())
            return false;
        for (auto x = runsA.begin(), y = runsB.begin(); x != runsA.end(); ++x, ++y)
            if (x->first != y->first || !SameEntry(x->second, y->second))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The log of the configuration file "run" is "run.log".
    const std::string base = FuzzSupport::ScratchFile("run");
    FuzzSupport::WriteScratch("run.log", data, size);
    try {
        ExecutionLog log(base.c_str());
        log.LoadFile();
        log.SaveFile();
    } catch (const Utility::Exception::Base&) {
        return 0;   // a refused run log
    }
    // What the log wrote itself is never refused: an exception from here on
    // ends the process as a finding.
    ExecutionLog written(base.c_str());
    written.LoadFile();
    written.SaveFile();
    ExecutionLog again(base.c_str());
    again.LoadFile();
    if (!SameLogs(written, again))
        FuzzSupport::Finding("a rewritten run log does not read back as written");
    return 0;
}
