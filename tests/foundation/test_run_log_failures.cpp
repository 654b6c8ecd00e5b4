// The run log when its file cannot be written or is no log at all.

#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using TestSupport::Capture;
using TestSupport::ReadFile;
using Utility::ExecutionLog;

class RunLogFailures : public testing::Test {
protected:
    std::vector<std::string> FilesInDir() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.Path().c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    TestSupport::ScratchDir dir{"runlog"};
    const std::string base = dir.File("sim.cfg");
    const std::string logPath = base + ".log";
};

// Records of another project, some kilobytes of them: the limits below stay
// above what the tests capture of standard output (a file as well).
std::string OtherProject() {
    std::string records;
    for (int run = 1; run <= 60; ++run)
        records += "0 " + std::to_string(run) + " 1 1 1 0 0 \"B\" 0 0 Index \"b.html\" \n";
    return records;
}

// A disk that fills up in the middle of a record: the torn part is cut off
// again, so the log still reads back, and the records after it are whole.
TEST_F(RunLogFailures, FullDiskLeavesNoTornRecordAndIsReported) {
    dir.Write("sim.cfg.log", OtherProject());
    ExecutionLog log(base.c_str());
    log.InitProject(7, 10, "A");   // a later start: records are appended
    log.StartRun(20);
    log.EndRun(100, "a20.html", "Index");
    EXPECT_FALSE(log.WriteFailed());
    const std::string before = ReadFile(logPath);
    ASSERT_GT(before.size(), OtherProject().size());

    std::string printed;
    {
        TestSupport::FileSizeLimit full(before.size() + 10);
        if (!full.Active())
            GTEST_SKIP() << "cannot limit file sizes here";
        log.StartRun(30);
        printed = Capture([&] { log.EndRun(200, "a30.html", "Index"); });
    }
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_NE(printed.find("FileIOError: " + logPath), std::string::npos) << printed;
    EXPECT_NE(printed.find("generation 30"), std::string::npos) << printed;
    EXPECT_EQ(ReadFile(logPath), before);

    // Room again: the next record is written whole, with nothing of the
    // failed one before it, and the failure stays known.
    log.StartRun(40);
    log.EndRun(300, "a40.html", "Index");
    EXPECT_TRUE(log.WriteFailed());
    const std::string after = ReadFile(logPath);
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.find("a30.html"), std::string::npos) << after;
    EXPECT_EQ(after.substr(before.size()).rfind("10 40 7 ", 0), 0u) << after;
    ExecutionLog reader(base.c_str());
    ASSERT_NO_THROW(reader.LoadFile());
    ASSERT_NE(reader.GetProjectEntries("A"), nullptr);
    EXPECT_EQ(reader.GetProjectEntries("A")->size(), 2u);
    EXPECT_EQ(reader.GetProjectEntries("A")->count(30), 0u);
}

// A fresh start rewrites the log; when the rewrite cannot be finished the
// old log stays whole, no temporary file is left and the failure is known.
TEST_F(RunLogFailures, RewriteThatCannotFinishKeepsTheOldLog) {
    const std::string old = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    dir.Write("sim.cfg.log", old);
    ExecutionLog log(base.c_str());
    std::string printed;
    {
        TestSupport::FileSizeLimit full(1024);
        if (!full.Active())
            GTEST_SKIP() << "cannot limit file sizes here";
        printed = Capture([&] { log.InitProject(1, 0, "A"); });
    }
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_NE(printed.find("FileIOError: " + logPath + "\n"), std::string::npos) << printed;
    EXPECT_EQ(ReadFile(logPath), old);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
    // Records still go on being appended to the old log.
    log.StartRun(50);
    log.EndRun(1, "r", "Index");
    EXPECT_EQ(ReadFile(logPath).substr(0, old.size()), old);
    EXPECT_NE(ReadFile(logPath).find("0 50 1 "), std::string::npos);
}

// A folder in the log's place can neither be rewritten nor appended to.
TEST_F(RunLogFailures, FolderInPlaceOfTheLogIsReported) {
    ASSERT_EQ(mkdir(logPath.c_str(), 0700), 0);
    ExecutionLog log(base.c_str());
    const std::string printed = Capture([&] {
        log.InitProject(1, 0, "A");
        log.StartRun(10);
        log.EndRun(5, "r", "Index");
    });
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_NE(printed.find("FileIOError: " + logPath + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("FileIOError: " + logPath + " (the run log: the record of generation 10"),
              std::string::npos)
        << printed;
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
}

// A "log" that never ends a line (2 MiB of zeros) is refused instead of
// being read into memory without end.
TEST_F(RunLogFailures, EndlessLineIsRefused) {
    TestSupport::WriteZeros(logPath, 2u << 20);
    ExecutionLog log(base.c_str());
    EXPECT_THROW(log.LoadFile(), Utility::Exception::BadFileVersion);
}

} // namespace
