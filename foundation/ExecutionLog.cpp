#include "foundation/ExecutionLog.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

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

} // namespace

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
    : logFilename(FileName(Text(name))), projectName(), seed(0), startGeneration(0), current(), out(),
      entries(), writeFailed(false) {}

ExecutionLog::~ExecutionLog() { out.close(); }

void ExecutionLog::Initialize() {
    LoadFile();
    if (out.is_open())
        out.close();
    out.clear();
    out.open(logFilename.c_str(), std::ios::out | std::ios::app);
}

void ExecutionLog::LoadFile() {
    // Opening a FIFO (for reading here, for appending after) would wait for
    // another process: it is refused before it is opened.
    RequireRegularFile(logFilename, "Run log");
    std::ifstream in(logFilename.c_str());
    if (!in.is_open())
        return;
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

void ExecutionLog::SaveFile() {
    out.close();
    out.clear();
    // Written in full under a temporary name next to the log, then renamed
    // over it, so a failed rewrite leaves the old log in place.
    try {
        SafeFile file(logFilename);
        for (const auto& project : entries)
            for (const auto& run : project.second)
                file.Stream() << run.second << '\n';
        file.Commit();
    } catch (const Exception::FileNotWritable&) {
        // SafeFile has named the log.
        writeFailed = true;
        std::cout << "The run log, '" << logFilename << "', could not be rewritten and keeps its earlier records.\n"
                  << std::flush;
    }
    out.open(logFilename.c_str(), std::ios::out | std::ios::app);
}

void ExecutionLog::Append(const std::string& line) {
    std::error_code sizeError;
    const std::uintmax_t before = std::filesystem::file_size(logFilename, sizeError);
    if (out.is_open()) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
        if (out.good())
            return;
    }
    // The record did not reach the log whole. What part of it did is cut off
    // again, so that the log still reads back, and the stream is opened anew
    // for the records to come.
    out.close();
    out.clear();
    if (!sizeError) {
        std::error_code resizeError;
        std::filesystem::resize_file(logFilename, before, resizeError);
    }
    out.open(logFilename.c_str(), std::ios::out | std::ios::app);
    writeFailed = true;
    std::cout << "FileIOError: " << logFilename << " (the run log: the record of generation " << current.run
              << " could not be written)\n"
              << std::flush;
}

void ExecutionLog::InitProject(unsigned seed, unsigned startGeneration, const char* name) {
    InitProject(seed, startGeneration, name, startGeneration == 0);
}

void ExecutionLog::InitProject(unsigned seed, unsigned startGeneration, const char* name, bool freshStart) {
    if (!out.is_open())
        Initialize();
    this->seed = seed;
    this->startGeneration = startGeneration;
    // Kept as the log writes it, so the records in memory match those read
    // back from the file.
    projectName = WrittenName(Text(name));
    if (freshStart) {
        // The same project may have been named otherwise by earlier runs
        // ("p.cfg", "./p.cfg", its absolute path): their records describe
        // files this run overwrites, so they go too.
        const std::string resolved = ResolvedProject(projectName);
        for (auto project = entries.begin(); project != entries.end();) {
            if (project->first == projectName || ResolvedProject(project->first) == resolved)
                project = entries.erase(project);
            else
                ++project;
        }
        SaveFile();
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
