#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Utility::ExecutionLog;
typedef ExecutionLog::LogEntry LogEntry;

class ExecutionLogTest : public testing::Test {
protected:
    TestSupport::ScratchDir scratch{"execlog"};
    const std::string dir = scratch.Path();
    const std::string base = dir + "/sim.cfg";
    const std::string logPath = base + ".log";


    void WriteLog(const std::string& content) { std::ofstream(logPath.c_str()) << content; }
    std::string ReadLog() const {
        std::ifstream in(logPath.c_str());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> FilesInDir() const { return scratch.Names(); }
};

const char* const kSampleLine = "0 100 1371 5 65 60 40000 \"sim.cfg\" 0 0 Index \"sim.cfg.Index-100.ld.html\" ";

LogEntry ReadEntry(const std::string& line) {
    std::istringstream is(line);
    LogEntry entry;
    is >> entry;
    return entry;
}

std::string WriteEntry(const LogEntry& entry) {
    std::ostringstream os;
    os << entry;
    return os.str();
}

TEST(LogEntry, WriteAndReadRoundTrip) {
    LogEntry entry;
    entry.run = 100;
    entry.seed = 1371;
    entry.startTime = 5;
    entry.endTime = 65;
    entry.elapsed = 60;
    entry.count = 40000;
    entry.project = "sim.cfg";
    entry.items["Index"] = "sim.cfg.Index-100.ld.html";
    EXPECT_EQ(WriteEntry(entry), kSampleLine);

    const LogEntry back = ReadEntry(kSampleLine);
    EXPECT_EQ(back.startGeneration, 0u);
    EXPECT_EQ(back.run, 100u);
    EXPECT_EQ(back.seed, 1371u);
    EXPECT_EQ(back.startTime, 5);
    EXPECT_EQ(back.endTime, 65);
    EXPECT_EQ(back.elapsed, 60);
    EXPECT_EQ(back.count, 40000u);
    EXPECT_EQ(back.project, "sim.cfg");
    EXPECT_FALSE(back.flag);
    EXPECT_EQ(back.extra, 0u);
    EXPECT_EQ(back.items, entry.items);
    EXPECT_EQ(back.report, "sim.cfg.Index-100.ld.html");

    // Times past 32 bits, a name with blanks, flag and extra survive.
    entry.startTime = 5000000000LL;
    entry.endTime = -5000000000LL;
    entry.elapsed = 10000000000LL;
    entry.project = "my sim project";
    entry.flag = true;
    entry.extra = 7;
    const LogEntry wide = ReadEntry(WriteEntry(entry));
    EXPECT_EQ(wide.startTime, 5000000000LL);
    EXPECT_EQ(wide.endTime, -5000000000LL);
    EXPECT_EQ(wide.elapsed, 10000000000LL);
    EXPECT_EQ(wide.project, "my sim project");
    EXPECT_TRUE(wide.flag);
    EXPECT_EQ(wide.extra, 7u);
}

TEST(LogEntry, ItemReadingRules) {
    struct Case {
        const char* line;
        std::map<std::string, std::string> items;
        std::string report;
    } cases[] = {
        {"1 2 3 4 5 1 9 \"p\" 0 0 ", {{"Index", ""}}, ""},
        {"1 2 3 4 5 1 9 \"p\" 0 0 A \"a x\" B \"b\" A \"c\" ", {{"A", "c"}, {"B", "b"}, {"Index", ""}}, ""},
        // An empty value ends the list: it and what follows are not loaded.
        {"1 2 3 4 5 1 9 \"p\" 0 0 A \"a\" B \"\" Index \"i\" C \"c\" ", {{"A", "a"}, {"Index", ""}}, ""},
        {"1 2 3 4 5 1 9 \"p\" 0 0 Index \"i\" ", {{"Index", "i"}}, "i"},
    };
    for (const auto& c : cases) {
        const LogEntry entry = ReadEntry(c.line);
        EXPECT_EQ(entry.items, c.items) << c.line;
        EXPECT_EQ(entry.report, c.report) << c.line;
    }
}

TEST(LogEntry, WrittenTextsCannotBreakTheRecord) {
    LogEntry entry;
    entry.run = 3;
    entry.project = "a\"b\tc\nd\r";
    entry.items["Locus Report\tkey\"x"] = "v\"al\nue";
    entry.items[""] = "no key";
    entry.items["Empty"] = "";
    entry.items["Z"] = "last";
    const std::string line = WriteEntry(entry);
    EXPECT_EQ(line, "0 3 0 0 0 0 0 \"a'b c d \" 0 0 _ \"no key\" Locus_Report_key'x \"v'al ue\" Z \"last\" ");

    const LogEntry back = ReadEntry(line);
    EXPECT_EQ(back.project, "a'b c d ");
    EXPECT_EQ(back.items, (std::map<std::string, std::string>{
                              {"_", "no key"}, {"Locus_Report_key'x", "v'al ue"}, {"Z", "last"}, {"Index", ""}}));

    // Leading white space and empty names would read back as no name.
    struct Case {
        const char* name;
        const char* readBack;
    } names[] = {{" \tlead", "lead"}, {"", "_"}, {" \n ", "_"}, {"two  blanks", "two blanks"}};
    for (const auto& c : names) {
        entry.project = c.name;
        EXPECT_EQ(ReadEntry(WriteEntry(entry)).project, c.readBack) << c.name;
    }
}

TEST_F(ExecutionLogTest, LoadFileStoresRecordsAndRejectsLinesWithoutProject) {
    WriteLog(std::string(kSampleLine) + "\n\n" + "0 0 1 1 1 0 0 \"zero\" 0 0 \n" + "3 7 1 1 1 0 0 \"other\" 0 0 \n");
    {
        ExecutionLog reader(base.c_str());
        reader.LoadFile();
        std::vector<std::string> names{"kept"};
        EXPECT_TRUE(reader.GetProjectList(names));
        EXPECT_EQ(names, (std::vector<std::string>{"kept", "other", "sim.cfg"}));
        ASSERT_NE(reader.GetProjectEntries("sim.cfg"), nullptr);
        EXPECT_EQ(reader.GetProjectEntries("sim.cfg")->at(100).report, "sim.cfg.Index-100.ld.html");
        EXPECT_EQ(reader.GetProjectEntries("zero"), nullptr);
    }

    // A line that is no record is refused with the loader's text and the
    // line's number; the records before it stay loaded. The check before a
    // run reads the same way and gives the same text.
    const std::string incompatible = "The file, " + logPath +
                                     ", is incompatible with the current application. Please verify that you have "
                                     "selected the correct file. ";
    struct Case {
        std::string bad;
        std::string says;
    } cases[] = {
        {"0 0 1 1 1 0 0 \"\" 0 0 ",
         incompatible + "Its line 3 is not a record of a run (\"0 0 1 1 1 0 0 \"\" 0 0 \")."},
        {"generation 4 looks best: use it for the paper",
         incompatible + "Its line 3 is not a record of a run (\"generation 4 looks best: use it for the paper\")."},
        {"tab\there " + std::string(100, 'y'),
         incompatible + "Its line 3 is not a record of a run (\"tab?here " + std::string(71, 'y') + "...\")."},
        {"1 2 3 4 5 6 7 \"open name 0 0 ",
         "Unterminated quote was encountered in the run log, " + logPath +
             ": its line 3 (\"1 2 3 4 5 6 7 \"open name 0 0 \") opens a quote that it does not close, so it is not "
             "a record of a run."},
        // Text that is not valid UTF-8 is shown as '?', byte by byte, as
        // control characters (C1 ones too) are; valid characters stay whole,
        // also where the excerpt is cut.
        {"caf\xC3\xA9 \xFF\xFE bin\xC3 \xC0\xAF \xED\xA0\x80 \xC2\x85 \xF0\x9F\x98\x80",
         incompatible + "Its line 3 is not a record of a run (\"caf\xC3\xA9 ?? bin? ?? ??? ? \xF0\x9F\x98\x80\")."},
        {std::string(78, 'x') + "\xC3\xA9\xC3\xA9",
         incompatible + "Its line 3 is not a record of a run (\"" + std::string(78, 'x') + "\xC3\xA9...\")."},
        {std::string(79, 'x') + "\xC3\xA9",
         incompatible + "Its line 3 is not a record of a run (\"" + std::string(79, 'x') + "...\")."},
        // Format characters that show nothing or turn the text round (zero
        // widths, joiners, direction marks, embeddings, overrides and
        // isolates, invisible operators, the byte order mark) are shown as
        // one '?' each, at both ends of each range; their neighbours, and
        // other spaces and separators, stay.
        {"a\xE2\x80\x8B" "b\xE2\x80\x8F" "c\xE2\x80\xAA" "d\xE2\x80\xAE" "e\xE2\x81\xA0" "f\xE2\x81\xA4"
         "g\xE2\x81\xA6" "h\xE2\x81\xA9" "i\xEF\xBB\xBF" "j",
         incompatible + "Its line 3 is not a record of a run (\"a?b?c?d?e?f?g?h?i?j\")."},
        {"k \xE2\x80\x8A \xE2\x80\x90 \xE2\x80\xA9 \xE2\x80\xAF \xE2\x81\x9F \xE2\x81\xA5 \xE2\x81\xAA \xEF\xBB\xBE "
         "\xEF\xBC\x80",
         incompatible + "Its line 3 is not a record of a run (\"k \xE2\x80\x8A \xE2\x80\x90 \xE2\x80\xA9 \xE2\x80\xAF "
                        "\xE2\x81\x9F \xE2\x81\xA5 \xE2\x81\xAA \xEF\xBB\xBE \xEF\xBC\x80\")."},
        // Each takes one byte of the 80 shown.
        {std::string(78, 'x') + "\xE2\x81\xA6\xE2\x81\xA9" + "z",
         incompatible + "Its line 3 is not a record of a run (\"" + std::string(78, 'x') + "??...\")."},
        {std::string(79, 'x') + "\xEF\xBB\xBF",
         incompatible + "Its line 3 is not a record of a run (\"" + std::string(79, 'x') + "?\")."},
        {std::string(1048576, 'z'),
         incompatible + "Its line 3 is longer than any record (more than 1048575 characters)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.substr(0, 40));
        WriteLog(std::string(kSampleLine) + "\n\n" + c.bad + "\n3 7 1 1 1 0 0 \"other\" 0 0 \n");
        ExecutionLog reader(base.c_str());
        try {
            reader.LoadFile();
            ADD_FAILURE();
        } catch (const Utility::Exception::General& e) {
            EXPECT_EQ(e.GetErrorMessage(), c.says);
        }
        EXPECT_NE(reader.GetProjectEntries("sim.cfg"), nullptr);
        EXPECT_EQ(reader.GetProjectEntries("other"), nullptr);
        EXPECT_EQ(ExecutionLog::WhyRecordsUnreadable(logPath), c.says);
    }
    WriteLog(std::string(kSampleLine) + "\n\n3 7 1 1 1 0 0 \"other\" 0 0 notes about it\n");
    EXPECT_EQ(ExecutionLog::WhyRecordsUnreadable(logPath), "");
    EXPECT_EQ(ExecutionLog::WhyRecordsUnreadable(logPath + ".none"), "");
}

TEST_F(ExecutionLogTest, OverlongLinesAreReadAndLoadingEnds) {
    const std::string longValue(5000, 'v');
    WriteLog("1 2 3 4 5 1 9 \"p\" 0 0 Index \"" + longValue + "\" \n" + "1 3 3 4 5 1 9 \"p\" 0 0 \n");
    ExecutionLog log(base.c_str());
    log.LoadFile();
    ASSERT_NE(log.GetProjectEntries("p"), nullptr);
    EXPECT_EQ(log.GetProjectEntries("p")->size(), 2u);
    EXPECT_EQ(log.GetProjectEntries("p")->at(2).report, longValue);

    WriteLog(std::string(10000, 'x'));
    ExecutionLog garbage(base.c_str());
    EXPECT_THROW(garbage.LoadFile(), Utility::Exception::BadFileVersion);
}

TEST_F(ExecutionLogTest, DirectoryAsLogGivesNoRecordsAndNoHang) {
    std::filesystem::create_directory(logPath);
    ExecutionLog log(base.c_str());
    log.LoadFile();
    std::vector<std::string> names;
    EXPECT_FALSE(log.GetProjectList(names));
    log.InitProject(1, 0, "p");
    log.StartRun(10);
    const LogEntry entry = log.EndRun(5, "r", "Index");
    EXPECT_EQ(entry.run, 10u);
    EXPECT_TRUE(std::filesystem::is_directory(logPath));
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
}

TEST_F(ExecutionLogTest, FreshStartRewritesFileKeepingOtherProjects) {
    const std::string a = "0 10 1 1 1 0 0 \"A\" 0 0 \n";
    // B has no Index item: reading adds an empty one, which the rewrite must
    // not write ahead of B's other items.
    const std::string b = "0 20 1 1 1 0 0 \"B\" 0 0 Locus_Search \"b.html\" Z \"z\" \n";
    WriteLog(a + b);
    {
        ExecutionLog log(base.c_str());
        log.InitProject(1371, 0, "A");
        EXPECT_EQ(ReadLog(), b);
        EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});

        log.StartRun(50);
        log.AppendReport("Locus_Search", "A.50.loc.html");
        const LogEntry first = log.EndRun(40000, "A.50.summary", "Index");
        EXPECT_EQ(first.startGeneration, 0u);
        EXPECT_EQ(first.seed, 1371u);
        EXPECT_EQ(first.project, "A");
        EXPECT_EQ(first.elapsed, first.endTime - first.startTime);
        EXPECT_EQ(first.report, "A.50.summary");

        // Items carry over to the next run; the same run twice gives two
        // lines but one record.
        log.StartRun(60);
        log.AppendReport("Locus_Search", "A.60.loc.html");
        log.EndRun(1, "r1", "Index");
        log.StartRun(60);
        const LogEntry last = log.EndRun(2, "r2", "Index");
        EXPECT_EQ(last.items, (std::map<std::string, std::string>{{"Index", "r2"},
                                                                   {"Locus_Search", "A.60.loc.html"}}));
        ASSERT_NE(log.GetProjectEntries("A"), nullptr);
        EXPECT_EQ(log.GetProjectEntries("A")->size(), 2u);
        EXPECT_EQ(log.GetProjectEntries("A")->at(60).count, 2u);
    }
    std::istringstream lines(ReadLog());
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);)
        read.push_back(line);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0] + "\n", b);
    EXPECT_NE(read[1].find("\"A\" 0 0 Index \"A.50.summary\" Locus_Search \"A.50.loc.html\" "), std::string::npos);
    EXPECT_EQ(ReadEntry(read[3]).report, "r2");
}

// A start at generation 0 that the caller marks as no fresh start (a run
// that loads generation 0) keeps the project's records and adds its own
// with start generation 0; marked fresh it drops them, as the plain form
// does for every start at 0.
TEST_F(ExecutionLogTest, StartAtGenerationZeroDropsRecordsOnlyWhenFresh) {
    const std::string a = "0 10 1 1 1 0 0 \"A\" 0 0 \n0 20 1 1 1 0 0 \"A\" 0 0 \n";
    const std::string b = "0 20 1 1 1 0 0 \"B\" 0 0 \n";
    struct Case {
        bool fresh;
        std::string kept;
    };
    for (const Case& c : {Case{false, a + b}, Case{true, b}}) {
        SCOPED_TRACE(c.fresh ? "fresh" : "not fresh");
        WriteLog(a + b);
        {
            ExecutionLog log(base.c_str());
            log.InitProject(7, 0, "A", c.fresh);
            EXPECT_EQ(ReadLog(), c.kept);
            log.StartRun(30);
            log.EndRun(5, "r", "Index");
        }
        const std::string content = ReadLog();
        ASSERT_EQ(content.substr(0, c.kept.size()), c.kept);
        const LogEntry added = ReadEntry(content.substr(c.kept.size()));
        EXPECT_EQ(added.startGeneration, 0u);
        EXPECT_EQ(added.run, 30u);
        EXPECT_EQ(added.project, "A");
    }
}

// A run that ends short of the generation it was started for is recorded,
// in memory and in the file, under the generation it reached.
TEST_F(ExecutionLogTest, RunEndedShortIsRecordedUnderTheGenerationReached) {
    ExecutionLog log(base.c_str());
    log.InitProject(7, 0, "A");
    log.StartRun(5);
    log.SetRun(3);
    const LogEntry entry = log.EndRun(1500, "r", "Index");
    EXPECT_EQ(entry.run, 3u);
    ASSERT_NE(log.GetProjectEntries("A"), nullptr);
    EXPECT_EQ(log.GetProjectEntries("A")->count(5), 0u);
    EXPECT_EQ(log.GetProjectEntries("A")->at(3).count, 1500u);
    EXPECT_EQ(ReadEntry(ReadLog()).run, 3u);
}

// A fresh start drops the records of its project however an earlier run
// spelled it: relative to the working directory, with "." or ".." parts,
// doubled slashes or through a link to its folder. Projects naming other
// files keep theirs, a neighbour in a sub-folder and a run-on name too.
TEST_F(ExecutionLogTest, FreshStartDropsTheProjectUnderEverySpelling) {
    namespace fs = std::filesystem;
    fs::create_directory(dir + "/sub");
    fs::create_directory_symlink(dir, dir + "/link");
    const std::string project = dir + "/p.cfg";
    const std::vector<std::string> same = {
        project,
        dir + "/./p.cfg",
        dir + "//p.cfg",
        dir + "/sub/../p.cfg",
        dir + "/link/p.cfg",
        fs::relative(project, fs::current_path()).string(),
    };
    const std::vector<std::string> other = {dir + "/q.cfg", dir + "/sub/p.cfg", dir + "/p.cfg2", dir + "/p"};
    std::string content;
    for (const std::string& name : same)
        content += "0 10 1 1 1 0 0 \"" + name + "\" 0 0 \n";
    std::string kept;
    for (const std::string& name : other)
        kept += "0 10 1 1 1 0 0 \"" + name + "\" 0 0 \n";
    WriteLog(content + kept);

    ExecutionLog log(base.c_str());
    log.InitProject(1, 0, (dir + "/link/./p.cfg").c_str());
    std::vector<std::string> names;
    log.GetProjectList(names);
    std::vector<std::string> expected = other;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    std::vector<std::string> written;
    for (const std::string& line : TestSupport::Lines(ReadLog()))
        written.push_back(ReadEntry(line).project);
    EXPECT_EQ(written, expected);
}

TEST_F(ExecutionLogTest, LaterStartAppendsAndSanitisedProjectMatchesFile) {
    const std::string a = "0 10 1 1 1 0 0 \"A B\" 0 0 \n";
    WriteLog(a);
    {
        ExecutionLog log(base.c_str());
        log.InitProject(1, 10, "A\tB");
        EXPECT_EQ(ReadLog(), a);
        log.StartRun(20);
        log.EndRun(3, "r", "Index");
    }
    std::string content = ReadLog();
    EXPECT_EQ(content.substr(0, a.size()), a);
    EXPECT_EQ(ReadEntry(content.substr(a.size())).project, "A B");
    EXPECT_EQ(ReadEntry(content.substr(a.size())).startGeneration, 10u);

    // A fresh start of the same project, named as before, drops both lines.
    ExecutionLog again(base.c_str());
    again.InitProject(1, 0, "A\tB");
    EXPECT_EQ(ReadLog(), "");
}

// A record starts a line of its own: a last line that lost its line feed
// is ended first, under the log's lock, and stays as it was, also through
// a later rewrite. A log the run may append to but not read is given the
// line feed all the same (an empty line reads as none).
TEST_F(ExecutionLogTest, ARecordIsALineOfItsOwn) {
    const std::string other = "0 10 1 1 1 0 0 \"B\" 0 0 ";
    struct Case {
        std::string before;
        std::string kept;   // what precedes the record
        bool readable;
    } cases[] = {
        {"", "", true},
        {other + "\n", other + "\n", true},
        {other, other + "\n", true},
        {"\n", "\n", true},
        {other, other + "\n", false},
        {other + "\n", other + "\n\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + (c.readable ? " (readable)" : " (write-only)"));
        WriteLog(c.before);
        std::string record;
        if (c.readable) {
            ExecutionLog log(base.c_str());
            log.InitProject(1, 10, "A");
            log.StartRun(20);
            record = WriteEntry(log.EndRun(3, "r", "Index")) + "\n";
            EXPECT_FALSE(log.WriteFailed());
        } else {
            if (geteuid() != 0)
                continue;   // needs root to act as another user
            ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
            ASSERT_EQ(chmod(logPath.c_str(), 0622), 0);
            EXPECT_EXIT(
                {
                    if (setgid(65534) != 0 || setuid(65534) != 0)
                        std::exit(2);
                    ExecutionLog log(base.c_str());
                    log.InitProject(1, 10, "A");
                    log.StartRun(20);
                    log.EndRun(3, "r", "Index");
                    std::exit(log.WriteFailed() ? 1 : 0);
                },
                testing::ExitedWithCode(0), "");
            ASSERT_EQ(chmod(logPath.c_str(), 0644), 0);
        }
        const std::string content = ReadLog();
        ASSERT_EQ(content.substr(0, c.kept.size()), c.kept) << content;
        const LogEntry appended = ReadEntry(content.substr(c.kept.size()));
        EXPECT_EQ(appended.project, "A") << content;
        EXPECT_EQ(appended.run, 20u) << content;
        if (c.readable) {
            EXPECT_EQ(content.substr(c.kept.size()), record);
        }

        // A fresh start of A keeps B's record whole.
        ExecutionLog again(base.c_str());
        again.InitProject(1, 0, "A");
        EXPECT_EQ(ReadLog(), c.before.empty() || c.before == "\n" ? "" : other + "\n");
    }
}

// Runs of one configuration share its log: each run's records stay, whatever
// the others do meanwhile. A fresh start rewrites the log as it is then, not
// as it was loaded; an append goes to the log under its name, not to the
// file a rewrite has since replaced; and an append made while a rewrite
// holds the log lands in the rewritten log once it is in place.
TEST_F(ExecutionLogTest, RunsOfOneConfigurationKeepEachOthersRecords) {
    const auto projects = [&] {
        std::vector<std::string> names;
        for (const std::string& line : TestSupport::Lines(ReadLog()))
            names.push_back(ReadEntry(line).project + " " + std::to_string(ReadEntry(line).run));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> both = {"A 20", "B 10"};
    {
        SCOPED_TRACE("a rewrite after another run's append");
        WriteLog("0 10 1 1 1 0 0 \"A\" 0 0 \n");
        ExecutionLog a(base.c_str());
        a.Initialize();   // reads A's old record only
        ExecutionLog b(base.c_str());
        b.InitProject(1, 5, "B");
        b.StartRun(10);
        b.EndRun(1, "b", "Index");
        a.InitProject(1, 0, "A");
        a.StartRun(20);
        a.EndRun(1, "a", "Index");
        EXPECT_EQ(projects(), both);
        EXPECT_FALSE(a.WriteFailed() || b.WriteFailed());
    }
    {
        SCOPED_TRACE("an append after another run's rewrite");
        WriteLog("");
        ExecutionLog b(base.c_str());
        b.InitProject(1, 5, "B");
        ExecutionLog a(base.c_str());
        a.InitProject(1, 0, "A");   // renames a new log over the one b found
        b.StartRun(10);
        b.EndRun(1, "b", "Index");
        a.StartRun(20);
        a.EndRun(1, "a", "Index");
        EXPECT_EQ(projects(), both);
    }
    {
        SCOPED_TRACE("an append while another run rewrites");
        WriteLog("");
        ExecutionLog b(base.c_str());
        b.InitProject(1, 5, "B");
        b.StartRun(10);
        std::thread appending;
        ExecutionLog::beforeRewriteRenamed = [&] {
            appending = std::thread([&] { b.EndRun(1, "b", "Index"); });
        };
        ExecutionLog a(base.c_str());
        a.InitProject(1, 0, "A");
        ExecutionLog::beforeRewriteRenamed = nullptr;
        ASSERT_TRUE(appending.joinable());
        appending.join();
        a.StartRun(20);
        a.EndRun(1, "a", "Index");
        EXPECT_EQ(projects(), both);
    }
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
}

// Replicates started at once, each a project of its own: every one starts
// afresh (a rewrite) and then appends its records, and no record is lost.
TEST_F(ExecutionLogTest, ThreadedReplicatesLoseNoRecord) {
    const unsigned replicates = 4, drops = 20;
    WriteLog("0 10 1 1 1 0 0 \"other\" 0 0 \n");
    std::vector<std::thread> runs;
    for (unsigned r = 0; r < replicates; ++r)
        runs.emplace_back([&, r] {
            ExecutionLog log(base.c_str());
            log.InitProject(5, 0, ("rep" + std::to_string(r)).c_str());
            for (unsigned d = 1; d <= drops; ++d) {
                log.StartRun(2 * d);
                log.EndRun(d, "index", "Index");
            }
        });
    for (std::thread& run : runs)
        run.join();
    std::map<std::string, unsigned> records;
    for (const std::string& line : TestSupport::Lines(ReadLog()))
        ++records[ReadEntry(line).project];
    std::map<std::string, unsigned> expected = {{"other", 1}};
    for (unsigned r = 0; r < replicates; ++r)
        expected["rep" + std::to_string(r)] = drops;
    EXPECT_EQ(records, expected);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
}

} // namespace
