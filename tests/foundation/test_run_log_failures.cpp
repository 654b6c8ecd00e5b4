// The run log when its file cannot be written or is no log at all.

#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "foundation/FileAccess.h"
#include "foundation/SafeFile.h"
#include "support/AccessAcl.h"
#include "support/FileFlags.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include <string>
#include <vector>

namespace {

using TestSupport::AccessAcl;
using TestSupport::AclOf;
using TestSupport::Capture;
using TestSupport::SetAcl;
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
    // The line that tells of the failure gives the system's reason.
    EXPECT_NE(printed.find("The run log, '" + logPath + "', could not be rewritten and keeps its earlier records: "
                           "the file-size limit was reached (File too large).\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(ReadFile(logPath), old);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
    // Records still go on being appended to the old log: none is missing,
    // but A's earlier record, which the rewrite was to drop, is still there.
    log.StartRun(50);
    log.EndRun(1, "r", "Index");
    EXPECT_EQ(ReadFile(logPath).substr(0, old.size()), old);
    EXPECT_NE(ReadFile(logPath).find("0 50 1 "), std::string::npos);
    EXPECT_FALSE(log.RecordsMissing());
    EXPECT_NE(log.RewriteFailure().find(logPath), std::string::npos) << log.RewriteFailure();
    EXPECT_EQ(log.RecordsLeftByRewrite(), 1u);
}

// When a fresh start's rewrite fails, what the run says at its end agrees
// with what the log holds: the project's earlier record the rewrite was to
// drop, and all, some or none of this run's records (a disk too full for
// either, or one that fills up between drops).
TEST_F(RunLogFailures, FailureReportSaysWhatTheLogHolds) {
    const std::string old = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    const std::string rewriteFailed = "The run log, " + logPath +
                                      ", could not be rewritten as this run started the project afresh, so ";
    const std::string earlier = "1 earlier record of the project, of files this run has replaced. The file, " +
                                logPath + ", couldn't be written to: the file-size limit was reached";
    struct Case {
        unsigned runs;        // drops recorded
        unsigned fullAfter;   // records appended before the disk is full for them too
        std::string says;
    } cases[] = {
        {0, 0, rewriteFailed + "it still holds " + earlier},
        {2, 2, rewriteFailed + "besides this run's records it still holds " + earlier},
        {2, 0, "The run log, " + logPath + ", is missing records of this run.\n" + rewriteFailed +
                   "it holds none of this run's records but still holds " + earlier},
        {3, 1, "The run log, " + logPath + ", is missing records of this run.\n" + rewriteFailed +
                   "besides the 1 record of this run that was written it still holds " + earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runs) + " runs, full after " + std::to_string(c.fullAfter));
        dir.Write("sim.cfg.log", old);
        ExecutionLog log(base.c_str());
        {
            TestSupport::FileSizeLimit full(1024);
            if (!full.Active())
                GTEST_SKIP() << "cannot limit file sizes here";
            Capture([&] { log.InitProject(1, 0, "A"); });
        }
        for (unsigned run = 1; run <= c.runs; ++run) {
            std::unique_ptr<TestSupport::FileSizeLimit> full;
            if (run > c.fullAfter)
                full.reset(new TestSupport::FileSizeLimit(1024));
            Capture([&] {
                log.StartRun(run);
                log.EndRun(1, "r", "Index");
            });
        }
        const std::string report = log.FailureReport();
        EXPECT_EQ(report.substr(0, c.says.size()), c.says) << report;
        EXPECT_EQ(ReadFile(logPath).substr(0, old.size()), old);
        EXPECT_EQ(TestSupport::Lines(ReadFile(logPath)).size(), TestSupport::Lines(old).size() + c.fullAfter);
    }
}

// A log that is a symbolic link stays one: a fresh start replaces the file
// it leads to, beside that file, with the same permission bits, and the
// records after it go there too.
TEST_F(RunLogFailures, RewriteThroughALinkKeepsTheLinkAndTheMode) {
    ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
    const std::string real = dir.Write("elsewhere/real.log", "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject());
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("elsewhere/real.log", logPath.c_str()), 0);
    ExecutionLog log(base.c_str());
    log.InitProject(1, 0, "A");
    log.StartRun(5);
    log.EndRun(9, "r", "Index");
    EXPECT_FALSE(log.WriteFailed());

    struct stat link {}, file {};
    ASSERT_EQ(lstat(logPath.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(stat(real.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    const std::string records = ReadFile(real);
    EXPECT_EQ(records.substr(0, OtherProject().size()), OtherProject());
    EXPECT_EQ(records.substr(OtherProject().size()).rfind("0 5 1 ", 0), 0u) << records;
    EXPECT_EQ(records.size(), OtherProject().size() + records.substr(OtherProject().size()).find('\n') + 1);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"elsewhere", "sim.cfg.log"}));
    EXPECT_TRUE(std::filesystem::equivalent(dir.File("elsewhere/real.log"), logPath));
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("elsewhere")))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"real.log"});
}

// A rewrite keeps who may read and write the log: its access ACL (the
// group bits of its mode being the ACL's mask), and no ACL where it had none,
// whatever default ACL the folder gives new files. A rewrite that cannot
// give the ACL fails: the old log stays, with its records and its ACL, and
// the failure says why.
TEST_F(RunLogFailures, RewriteKeepsWhoMayUseTheLog) {
    const std::string records = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    dir.Write("sim.cfg.log", records);
    ASSERT_EQ(chmod(logPath.c_str(), 0644), 0);
    const std::string acl = AccessAcl(6, 4, 6, 4, true);
    if (!SetAcl(logPath, acl))
        GTEST_SKIP() << "no access ACLs here";
    struct stat before {};
    ASSERT_EQ(stat(logPath.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 07777, 0664u);   // the group bits show the mask

    {
        ExecutionLog log(base.c_str());
        log.InitProject(1, 0, "A");
        EXPECT_FALSE(log.WriteFailed());
    }
    struct stat after {};
    ASSERT_EQ(stat(logPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(AclOf(logPath), acl);
    EXPECT_EQ(ReadFile(logPath), OtherProject());

    // The ACL cannot be given: the old log stays as it was.
    dir.Write("sim.cfg.log", records);
    ASSERT_TRUE(SetAcl(logPath, acl));
    ExecutionLog::setAttribute = [](int, const char*, const void*, std::size_t, int) {
        errno = EPERM;
        return -1;
    };
    {
        ExecutionLog log(base.c_str());
        const std::string printed = Capture([&] { log.InitProject(1, 0, "A"); });
        EXPECT_NE(printed.find("The run log, '" + logPath + "', could not be rewritten and keeps its earlier "
                               "records: permission was denied (Operation not permitted). The rewritten log could "
                               "not be given the old log's access ACL, which says who else may read or write it.\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(log.RewriteFailure().find("permission was denied"), std::string::npos) << log.RewriteFailure();
        EXPECT_NE(log.RewriteFailure().find("The rewritten log could not be given the old log's access ACL, which "
                                            "says who else may read or write it."),
                  std::string::npos)
            << log.RewriteFailure();
        EXPECT_EQ(log.RecordsLeftByRewrite(), 1u);
    }
    ExecutionLog::setAttribute = &::fsetxattr;
    EXPECT_EQ(ReadFile(logPath), records);
    EXPECT_EQ(AclOf(logPath), acl);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});

    // A log without an ACL gets none from the folder's default ACL, which
    // would let the user 65534 write it.
    ASSERT_EQ(removexattr(logPath.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod(logPath.c_str(), 0660), 0);
    const std::string folderDefault = AccessAcl(6, 4, 6, 4, true);
    ASSERT_TRUE(SetAcl(dir.Path(), folderDefault, "system.posix_acl_default"));
    {
        ExecutionLog log(base.c_str());
        log.InitProject(1, 0, "A");
        EXPECT_FALSE(log.WriteFailed());
    }
    ASSERT_EQ(stat(logPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(AclOf(logPath), "");
    EXPECT_EQ(ReadFile(logPath), OtherProject());
}

// A rewrite in a folder the run may not write in (the log itself it may
// read and append to) cannot make its new log there: the line that tells of
// the failure and the report at the end of the run say so, with the
// system's reason, and the old log stays as it was, with nothing beside it.
TEST_F(RunLogFailures, RewriteInAFolderTheRunCannotWriteSaysWhy) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string records = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    dir.Write("sim.cfg.log", records);
    ASSERT_EQ(chmod(logPath.c_str(), 0666), 0);
    const std::string reason = "permission was denied (Permission denied)";
    const std::string line = "The run log, '" + logPath + "', could not be rewritten and keeps its earlier records: "
                             "a new log could not be made in its folder, " + dir.Path() + ": " + reason + ".\n";
    const std::string report = "The run log, " + logPath + ", could not be rewritten as this run started the "
                               "project afresh, so it still holds 1 earlier record of the project, of files this "
                               "run has replaced. The file, " + logPath + ", couldn't be written to: " + reason +
                               ". A new log could not be made in its folder, " + dir.Path() + ".\n";
    EXPECT_EXIT(
        {
            const gid_t groups[] = {65534};
            if (setgroups(1, groups) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                std::exit(2);
            ExecutionLog log(base.c_str());
            const std::string printed = Capture([&] { log.InitProject(1, 0, "A"); });
            const bool told = printed.find(line) != std::string::npos && log.FailureReport() == report;
            if (!told)
                std::fprintf(stderr, "printed:\n%s\nreport:\n%s", printed.c_str(), log.FailureReport().c_str());
            std::exit(told ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(logPath), records);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
}

// What the user `uid`, of the group `gid` alone (and of `alsoOf`), may open
// `path` for: 4 when for reading, 2 when for appending; 8 when the user
// could not be taken on.
unsigned MayOpenAs(const std::string& path, uid_t uid, gid_t gid, gid_t alsoOf = static_cast<gid_t>(-1)) {
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {gid, alsoOf == static_cast<gid_t>(-1) ? gid : alsoOf};
        if (setgroups(2, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(8);
        const bool reads = open(path.c_str(), O_RDONLY | O_NONBLOCK) >= 0;
        const bool appends = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK) >= 0;
        _exit((reads ? 4 : 0) | (appends ? 2 : 0));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 8;
    return static_cast<unsigned>(WEXITSTATUS(status));
}

// Whether the user `uid`, of the group `gid` alone, may open `path` for
// reading or for appending: 1 when either opens, 0 when neither does, 2
// when the user could not be taken on.
int OpensAs(const std::string& path, uid_t uid, gid_t gid) {
    const unsigned may = MayOpenAs(path, uid, gid);
    return may == 8 ? 2 : may != 0 ? 1 : 0;
}

// The temporary file of a rewrite in the folder, or empty.
std::string TemporaryLog(const TestSupport::ScratchDir& dir) {
    for (const std::string& name : dir.Names())
        if (name.rfind("sim.cfg.log.tmp", 0) == 0)
            return dir.File(name);
    return std::string();
}

using namespace Utility::FileAccess;

// A rewrite lets nobody into the new log whom the old one kept out, at no
// moment and under no name: not while it is written (a 600 log beside the
// umask's 644, or a folder's default ACL that gives the user 65534 rw), nor
// while it is given the old log's access (the ACL is set last, after bits
// that let only the owner in). The user 65534 tries the temporary file
// while the records are in it and right before the ACL is set.
TEST_F(RunLogFailures, RewriteLetsNoOneIntoTheNewLog) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string records = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    // Owner rw, 65534 nothing, the group r through the mask, others nothing.
    const std::string keepsOut = WriteAcl({{kUserObj, 6, kNoId}, {kUser, 0, 65534}, {kGroupObj, 4, kNoId},
                                           {kMask, 4, kNoId}, {kOther, 0, kNoId}});
    const std::string folderGives = AccessAcl(6, 4, 6, 4, true);
    struct Case {
        const char* what;
        std::string folderDefault;   // empty: none
        std::string logAcl;          // empty: none
        mode_t mode;
    } cases[] = {
        {"a 600 log, umask 022", "", "", 0600},
        {"a 600 log, a default ACL naming 65534", folderGives, "", 0600},
        {"an ACL that keeps 65534 out, a default ACL naming it", folderGives, keepsOut, 0640},
    };
    const mode_t umaskBefore = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("sim.cfg.log", records);
        ASSERT_EQ(chmod(logPath.c_str(), c.mode), 0);
        removexattr(dir.Path().c_str(), "system.posix_acl_default");
        if ((!c.folderDefault.empty() && !SetAcl(dir.Path(), c.folderDefault, "system.posix_acl_default")) ||
            (!c.logAcl.empty() && !SetAcl(logPath, c.logAcl))) {
            umask(umaskBefore);
            GTEST_SKIP() << "no access ACLs here";
        }
        ASSERT_EQ(OpensAs(logPath, 65534, 65534), 0);

        static std::function<void()> probe;
        std::vector<int> results;
        probe = [&] {
            const std::string temporary = TemporaryLog(dir);
            results.push_back(temporary.empty() ? -1 : OpensAs(temporary, 65534, 65534));
        };
        ExecutionLog::beforeRewriteRenamed = probe;
        ExecutionLog::setAttribute = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
            probe();
            return ::fsetxattr(fd, name, value, size, flags);
        };
        {
            ExecutionLog log(base.c_str());
            log.InitProject(1, 0, "A");
            EXPECT_FALSE(log.WriteFailed()) << log.RewriteFailure();
        }
        ExecutionLog::beforeRewriteRenamed = nullptr;
        ExecutionLog::setAttribute = &::fsetxattr;
        EXPECT_EQ(results, std::vector<int>(c.logAcl.empty() ? 1 : 2, 0));
        EXPECT_EQ(ReadFile(logPath), OtherProject());
        struct stat after {};
        ASSERT_EQ(stat(logPath.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(AclOf(logPath), c.logAcl);
        EXPECT_EQ(OpensAs(logPath, 65534, 65534), 0);
    }
    removexattr(dir.Path().c_str(), "system.posix_acl_default");

    // Other files written under a temporary name keep the default mode.
    {
        Utility::SafeFile other(dir.File("other.txt"));
        other.Stream() << "text\n";
        other.Commit();
    }
    umask(umaskBefore);
    struct stat other {};
    ASSERT_EQ(stat(dir.File("other.txt").c_str(), &other), 0);
    EXPECT_EQ(other.st_mode & 0777, 0644u);
}

// Root rewrites another user's log: at no step while the new log is given
// the old one's owner, mode and ACL may its owner, or a member of its group,
// open it for more than the old log let them (the owner of a 0400 log reads
// only; of a 0060 log, not at all; a user the ACL keeps to reading reads
// only). Each step is looked at as it is taken.
TEST_F(RunLogFailures, RewriteLetsNobodyFurtherInWhileTheLogChangesHands) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string records = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    struct Case {
        const char* what;
        mode_t mode;
        std::string acl;   // empty: none
        unsigned owner, member, named;   // what 2001, 2006 of 3001 and 2007 may open the old log for
    } cases[] = {
        {"0400", 0400, "", 4, 0, 0},
        {"0060", 0060, "", 0, 6, 0},
        {"an ACL keeping 2007 to reading", 0640,
         WriteAcl({{kUserObj, 4, kNoId}, {kUser, 4, 2007}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId},
                   {kOther, 0, kNoId}}),
         4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("sim.cfg.log", records);
        ASSERT_EQ(chown(logPath.c_str(), 2001, 3001), 0);
        ASSERT_EQ(chmod(logPath.c_str(), c.mode), 0);
        if (!c.acl.empty() && !SetAcl(logPath, c.acl))
            GTEST_SKIP() << "no access ACLs here";
        struct stat before {};
        ASSERT_EQ(stat(logPath.c_str(), &before), 0);
        ASSERT_EQ(MayOpenAs(logPath, 2001, 3001), c.owner);
        ASSERT_EQ(MayOpenAs(logPath, 2006, 3001), c.member);
        ASSERT_EQ(MayOpenAs(logPath, 2007, 4001), c.named);

        static std::vector<std::string>* seen;
        std::vector<std::string> beyond;
        seen = &beyond;
        static const Case* now;
        now = &c;
        static const TestSupport::ScratchDir* folder;
        folder = &dir;
        int steps = 0;
        static int* counted;
        counted = &steps;
        Utility::FileAccess::afterEachStep = [] {
            ++*counted;
            const std::string temporary = TemporaryLog(*folder);
            const struct {
                uid_t uid;
                gid_t gid;
                unsigned allowed;
            } users[] = {{2001, 3001, now->owner}, {2006, 3001, now->member}, {2007, 4001, now->named}};
            for (const auto& u : users) {
                const unsigned may = MayOpenAs(temporary, u.uid, u.gid);
                if ((may & ~u.allowed) != 0)
                    seen->push_back("step " + std::to_string(*counted) + ": uid " + std::to_string(u.uid) +
                                    " may open it for " + std::to_string(may));
            }
        };
        {
            ExecutionLog log(base.c_str());
            log.InitProject(1, 0, "A");
            EXPECT_FALSE(log.WriteFailed()) << log.RewriteFailure();
        }
        Utility::FileAccess::afterEachStep = nullptr;
        EXPECT_GE(steps, 3);
        EXPECT_EQ(beyond, std::vector<std::string>{});
        EXPECT_EQ(ReadFile(logPath), OtherProject());
        struct stat after {};
        ASSERT_EQ(stat(logPath.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 2001u);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(AclOf(logPath), c.acl);
        EXPECT_EQ(MayOpenAs(logPath, 2001, 3001), c.owner);
    }
}

// Another user of the folder swaps the rewrite's temporary log for a link to
// a file outside the folder, or for a file of their own that they hold open,
// right after it appears and before it is put in place: the old log and its
// records stay, the outside file is neither given away nor written, and the
// run's failure says that another user replaced the file.
TEST_F(RunLogFailures, ATemporaryLogSwappedByAnotherUserIsNotPutInPlace) {
    TestSupport::ScratchDir outside("outside");
    const std::string victim = outside.Write("victim", "root's\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string records = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link outside" : "a file of their own");
        dir.Write("sim.cfg.log", records);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(logPath.c_str(), 2001, 3001), 0);
        }
        int held = -1;
        ExecutionLog::beforeRewriteRenamed = [&] {
            const std::string temporary = TemporaryLog(dir);
            ASSERT_FALSE(temporary.empty());
            ASSERT_EQ(unlink(temporary.c_str()), 0);
            if (link) {
                ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0);
            } else {
                held = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                ASSERT_GE(held, 0);
            }
        };
        std::string report;
        {
            ExecutionLog log(base.c_str());
            const std::string printed = Capture([&] { log.InitProject(1, 0, "A"); });
            EXPECT_NE(printed.find("FileIOError: " + logPath), std::string::npos) << printed;
            EXPECT_TRUE(log.WriteFailed());
            report = log.FailureReport();
        }
        ExecutionLog::beforeRewriteRenamed = nullptr;
        EXPECT_NE(report.find("another user of its folder replaced the file this run wrote"), std::string::npos)
            << report;
        EXPECT_EQ(ReadFile(logPath), records);
        EXPECT_EQ(ReadFile(victim), "root's\n");
        struct stat info {};
        ASSERT_EQ(lstat(victim.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // Nothing was written into the file swapped in.
        if (held >= 0) {
            struct stat swapped {};
            ASSERT_EQ(fstat(held, &swapped), 0);
            EXPECT_EQ(swapped.st_size, 0);
            ::close(held);
        }
        for (const std::string& name : dir.Names())
            if (name != "sim.cfg.log")
                std::remove(dir.File(name).c_str());
    }
}

// A user who may neither keep the log's owner nor its group (another
// user's log, in a folder all may write): the new log is that user's, and
// nobody may open it for more than they could open the old log. The old
// owner and group get ACL entries of their own with what they had, so that
// they do not become others (nor the owner a member of a group): a log that
// kept its own group, or its owner, to less than others may do stays so.
// The new group, this user's own, gets no more than its members had: the
// old ACL's own entry for that group where there is one, otherwise what
// others had and no more than any group's entry gave (a member may also be
// of a group an entry names); nor the set-group-ID bit. On a file system
// without ACLs, a log that needs them for that is not replaced and the
// failure says why; one that does not keeps its bits alone. A user of the
// log's group too keeps it, and only the owner needs an entry.
TEST_F(RunLogFailures, RewriteByAnotherUserGivesNoOneMore) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string records = "0 10 1 1 1 0 0 \"A\" 0 0 \n" + OtherProject();
    const auto user = [](unsigned permissions, std::uint32_t id = kNoId) {
        return AclEntry{id == kNoId ? kUserObj : kUser, permissions, id};
    };
    const auto group = [](unsigned permissions, std::uint32_t id = kNoId) {
        return AclEntry{id == kNoId ? kGroupObj : kGroup, permissions, id};
    };
    const auto mask = [](unsigned permissions) { return AclEntry{kMask, permissions, kNoId}; };
    const auto other = [](unsigned permissions) { return AclEntry{kOther, permissions, kNoId}; };
    const std::string groupNotKept = "The rewritten log could not give the old log's group, 3001, an ACL entry of its "
                                     "own, which this file system does not keep, so its members would have gained "
                                     "what others may do.";
    const std::string ownerNotKept = "The rewritten log could not give the old log's owner, 2001, an ACL entry of its "
                                     "own, which this file system does not keep, so that user could have gained what "
                                     "others or the log's group may do.";
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string before;   // the access ACL; empty: none
        bool acls;            // whether the file system keeps ACLs
        std::string after;    // the new log's access ACL
        mode_t afterMode;
        std::string refused;   // the reason the old log stays; empty: replaced
        bool ofTheGroup = false;   // whether the rewriting user is of the group 3001 too, and keeps it
    } cases[] = {
        {"no ACL, a 2674 log of root's", 0, 0, 02674, "", true,
         WriteAcl({user(6), user(6, 0), group(4), group(7, 0), mask(7), other(4)}), 0674, ""},
        {"the ACL keeps the group 65534 out", 2001, 3001, 0664,
         WriteAcl({user(6), user(6, 65534), group(6), group(0, 65534), mask(6), other(4)}), true,
         WriteAcl({user(6), user(6, 2001), user(6, 65534), group(0), group(6, 3001), group(0, 65534), mask(6),
                   other(4)}),
         0664, ""},
        {"the ACL names no group: what others had", 2001, 3001, 0664,
         WriteAcl({user(6), user(6, 65534), group(6), mask(6), other(4)}), true,
         WriteAcl({user(6), user(6, 2001), user(6, 65534), group(4), group(6, 3001), mask(6), other(4)}), 0664, ""},
        {"a 0606 log keeps its group out", 2001, 3001, 0606, "", true,
         WriteAcl({user(6), user(6, 2001), group(0), group(0, 3001), mask(6), other(6)}), 0666, ""},
        {"an ACL keeps the group to less than others", 2001, 3001, 0644,
         WriteAcl({user(6), user(6, 65534), group(0), mask(6), other(4)}), true,
         WriteAcl({user(6), user(6, 2001), user(6, 65534), group(0), group(0, 3001), mask(6), other(4)}), 0664, ""},
        {"an ACL keeps the owner to reading, its named entry would not", 2001, 3001, 0464,
         WriteAcl({user(4), user(6, 2001), user(6, 65534), group(4), mask(6), other(4)}), true,
         WriteAcl({user(4), user(4, 2001), user(6, 65534), group(4), group(4, 3001), mask(6), other(4)}), 0464, ""},
        {"an ACL keeps a named group to less than others", 2001, 3001, 0664,
         WriteAcl({user(6), user(6, 65534), group(6), group(0, 4001), mask(6), other(4)}), true,
         WriteAcl({user(6), user(6, 2001), user(6, 65534), group(0), group(6, 3001), group(0, 4001), mask(6),
                   other(4)}),
         0664, ""},
        {"no ACLs here, a 0644 log: its bits do", 2001, 3001, 0644, "", false, "", 0644, ""},
        {"no ACLs here, a 0606 log keeps its group out", 2001, 3001, 0606, "", false, "", 0606, groupNotKept},
        {"no ACLs here, a 0406 log keeps both out", 2001, 3001, 0406, "", false, "", 0406,
         ownerNotKept + " " + groupNotKept},
        {"the group kept, a 0460 log keeps its owner to less than its group", 2001, 3001, 0460, "", true,
         WriteAcl({user(4), user(4, 2001), group(6), mask(6), other(0)}), 0460, "", true},
        {"no ACLs here, the group kept, a 0460 log", 2001, 3001, 0460, "", false, "", 0460, ownerNotKept, true},
    };
    // The old owner; a member of the old group; a member of this user's
    // group; a member of both; a member of this user's group and of 4001.
    const struct {
        uid_t uid;
        gid_t gid, alsoOf;
    } probes[] = {{2001, 3001, 3001}, {2006, 3001, 3001}, {2007, 65534, 65534}, {2008, 3001, 65534},
                  {2009, 4001, 65534}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(logPath.c_str());   // with the ACL a case left
        dir.Write("sim.cfg.log", records);
        ASSERT_EQ(chown(logPath.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(logPath.c_str(), c.mode), 0);
        if (!c.before.empty() && !SetAcl(logPath, c.before))
            GTEST_SKIP() << "no access ACLs here";
        std::vector<unsigned> before;
        for (const auto& p : probes)
            before.push_back(MayOpenAs(logPath, p.uid, p.gid, p.alsoOf));
        std::vector<gid_t> rewriter = {65534};
        if (c.ofTheGroup)
            rewriter.push_back(3001);
        EXPECT_EXIT(
            {
                if (!c.acls)
                    ExecutionLog::setAttribute = [](int, const char*, const void*, std::size_t, int) {
                        errno = ENOTSUP;
                        return -1;
                    };
                if (setgroups(rewriter.size(), rewriter.data()) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    std::exit(2);
                ExecutionLog log(base.c_str());
                Capture([&] { log.InitProject(1, 0, "A"); });
                std::cerr << log.RewriteFailure();
                const bool asMeant = c.refused.empty() ? !log.WriteFailed()
                                                       : log.RewriteFailure().find(c.refused) != std::string::npos &&
                                                             log.RecordsLeftByRewrite() == 1;
                std::exit(asMeant ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        struct stat after {};
        ASSERT_EQ(stat(logPath.c_str(), &after), 0);
        const bool replaced = c.refused.empty();
        EXPECT_EQ(after.st_uid, replaced ? 65534u : c.owner);
        EXPECT_EQ(after.st_gid, replaced && !c.ofTheGroup ? 65534u : c.group);
        EXPECT_EQ(after.st_mode & 07777, c.afterMode);
        EXPECT_EQ(AclOf(logPath), c.after);
        EXPECT_EQ(ReadFile(logPath), replaced ? OtherProject() : records);
        EXPECT_EQ(FilesInDir(), std::vector<std::string>{"sim.cfg.log"});
        for (std::size_t i = 0; i < before.size(); ++i) {
            const unsigned now = MayOpenAs(logPath, probes[i].uid, probes[i].gid, probes[i].alsoOf);
            EXPECT_EQ(now & ~before[i], 0u) << "uid " << probes[i].uid << " may open it for " << now << ", not "
                                            << before[i];
            // Where ACLs are kept, the old owner and group keep what they had.
            if (c.acls && i < 2) {
                EXPECT_EQ(now, before[i]) << "uid " << probes[i].uid;
            }
        }
    }
}

// Whether a run can use its log is known before it writes anything: a
// log of the wrong kind is refused for every run, one the run cannot append
// to for a run that records drops, one it cannot replace for a fresh start.
// Looking changes nothing: no log is made.
TEST_F(RunLogFailures, WhyUnusableTellsWhatARunCannotDo) {
    struct Case {
        const char* setup;
        bool appends;
        bool rewrites;
        const char* why;   // the start of the reason; "" when usable
    } cases[] = {
        {"none", true, true, ""},
        {"file", true, true, ""},
        {"link to a file", true, true, ""},
        {"link to none", true, true, ""},
        {"folder", false, false, "is a folder, not a file of records"},
        {"fifo", false, false, "is a FIFO, not a file of records"},
        {"link to a folder", false, false, "is a folder (a symbolic link to "},
        {"link into no folder", true, false, "is not there yet (a symbolic link to "},
        {"link into no folder", false, false, ""},
        {"loop", false, false, "is a symbolic link that leads round in a loop"},
    };
    // The reason starts with `why`, or is empty when `why` is.
    const auto expectWhy = [](const std::string& log, bool appends, bool rewrites, const std::string& expected) {
        const std::string why = ExecutionLog::WhyUnusable(log, appends, rewrites);
        EXPECT_EQ(why.substr(0, expected.size()), expected) << why;
        EXPECT_EQ(why.empty(), expected.empty()) << why;
        return why;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        TestSupport::ScratchDir here("runlogcheck");
        const std::string log = here.File("sim.cfg.log");
        const std::string setup = c.setup;
        if (setup == "file")
            here.Write("sim.cfg.log", "0 1 1 1 1 0 0 \"A\" 0 0 \n");
        if (setup == "link to a file")
            here.Write("real.log", "");
        if (setup == "folder" || setup == "link to a folder") {
            ASSERT_EQ(mkdir(here.File(setup == "folder" ? "sim.cfg.log" : "real.log").c_str(), 0755), 0);
        }
        if (setup == "fifo") {
            ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
        }
        if (setup.rfind("link", 0) == 0) {
            ASSERT_EQ(symlink(setup == "link into no folder" ? "nowhere/real.log" : "real.log", log.c_str()), 0);
        }
        if (setup == "loop") {
            ASSERT_EQ(symlink("sim.cfg.log", log.c_str()), 0);
        }
        const std::vector<std::string> before = here.Names();
        const std::string why = expectWhy(log, c.appends, c.rewrites, c.why);
        EXPECT_EQ(here.Names(), before);
        if (setup == "link into no folder" && c.appends) {
            EXPECT_NE(why.find("nowhere/real.log) and cannot be made in its folder, " + here.File("nowhere") + ": "),
                      std::string::npos)
                << why;
        }
    }

    // An immutable log can be read only; an append-only log takes records
    // but cannot be replaced.
    struct Flagged {
        const char* name;
        bool appends;
        bool rewrites;
        const char* why;
    } flagged[] = {
        {"immutable.log", false, false, ""},
        {"immutable.log", true, false, "is immutable (chattr +i), so it cannot be appended to"},
        {"immutable.log", false, true, "is immutable (chattr +i), so it cannot be replaced"},
        {"immutable.log", true, true, "is immutable (chattr +i), so it cannot be replaced or appended to"},
        {"append-only.log", true, false, ""},
        {"append-only.log", true, true, "is append-only (chattr +a), so it cannot be replaced"},
    };
    const std::string immutableLog = dir.Write("immutable.log", "");
    const std::string appendOnlyLog = dir.Write("append-only.log", "");
    TestSupport::ImmutableFile immutable(immutableLog);
    TestSupport::AppendOnlyFile appendOnly(appendOnlyLog);
    if (!immutable.Set() || !appendOnly.Set())
        GTEST_SKIP() << "cannot make a file immutable or append-only here";
    for (const Flagged& f : flagged) {
        SCOPED_TRACE(std::string(f.name) + (f.appends ? " appends" : "") + (f.rewrites ? " rewrites" : ""));
        expectWhy(dir.File(f.name), f.appends, f.rewrites, f.why);
    }
}

// A log made read-only, and a folder the run cannot write in, seen by a
// user other than root (root may write either).
TEST_F(RunLogFailures, WhyUnusableSeesPermissions) {
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string log = dir.Write("sim.cfg.log", "");
    const auto asUser = [](const std::function<int()>& check) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            std::exit(2);
        std::exit(check());
    };
    ASSERT_EQ(chmod(log.c_str(), 0444), 0);
    // A run that appends nothing but rewrites the log (it builds generation
    // zero in the ld or datasets mode) is told that, not that it appends.
    EXPECT_EXIT(asUser([&] {
                    const std::string rewritesOnly = ExecutionLog::WhyUnusable(log, false, true);
                    return ExecutionLog::WhyUnusable(log, true, false).rfind("cannot be appended to: ", 0) == 0 &&
                                   rewritesOnly.rfind("cannot be written: ", 0) == 0 &&
                                   rewritesOnly.find(". This run builds generation zero, so it would replace the log "
                                                     "with one without the project's earlier records, though it "
                                                     "appends no record of its own") != std::string::npos &&
                                   rewritesOnly.find("append to") == std::string::npos &&
                                   ExecutionLog::WhyUnusable(log, false, false).empty()
                               ? 0
                               : 1;
                }),
                testing::ExitedWithCode(0), "");
    ASSERT_EQ(chmod(log.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    if (geteuid() != 0)
        GTEST_SKIP() << "the folder is this user's own";
    EXPECT_EXIT(asUser([&] {
                    return ExecutionLog::WhyUnusable(log, true, false).empty() &&
                                   ExecutionLog::WhyUnusable(log, true, true).rfind("cannot be replaced: its folder, ",
                                                                                    0) == 0
                               ? 0
                               : 1;
                }),
                testing::ExitedWithCode(0), "");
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
