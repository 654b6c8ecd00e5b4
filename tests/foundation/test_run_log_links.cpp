// The run log behind symbolic links in folders other users may write: there
// a link is followed only when it belongs to the run's user or to the
// folder's owner, at the start-up check and at every open of the log, so a
// member of a shared folder cannot make a run create, append to or replace
// a file elsewhere by putting a link in the log's place.

#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "foundation/TrustedLinks.h"
#include "support/AccessAcl.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using TestSupport::Capture;
using TestSupport::ReadFile;
using Utility::ExecutionLog;
namespace TrustedLinks = Utility::TrustedLinks;

constexpr uid_t kFolderOwner = 2002;   // owns the shared folders
constexpr gid_t kMembers = 3000;       // their group
constexpr uid_t kMember = 2001;        // a member who runs the simulation
constexpr uid_t kStranger = 65534;     // a member who puts links in place

const char* const kOtherProject = "0 1 1 1 1 0 0 \"B\" 0 0 Index \"b.html\" \n";

// A user as the messages name it.
std::string Who(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry ? std::string(entry->pw_name) : "uid " + std::to_string(uid);
}

std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// Runs `f` in a child process as the user `uid`, a member of kMembers alone
// (root stays root), and returns the texts it returned; the child's end, when
// it did not return them.
std::vector<std::string> RunAs(uid_t uid, const std::function<std::vector<std::string>()>& f) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {"no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const gid_t groups[] = {kMembers};
        if (uid != 0 && (setgroups(1, groups) != 0 || setgid(kMembers) != 0 || setuid(uid) != 0))
            _exit(2);
        std::string joined;
        for (const std::string& text : f())
            joined += text + '\0';
        for (std::size_t done = 0; done < joined.size();) {
            const ssize_t wrote = write(pipeEnds[1], joined.data() + done, joined.size() - done);
            if (wrote <= 0)
                _exit(3);
            done += static_cast<std::size_t>(wrote);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string joined;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        joined.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the child ended with status " + std::to_string(status)};
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < joined.size();) {
        const std::size_t end = joined.find('\0', at);
        texts.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return texts;
}

// A file as it stands: whether it is there, its inode and its bytes.
struct Seen {
    bool there = false;
    ino_t inode = 0;
    std::string bytes;
    bool operator==(const Seen& other) const {
        return there == other.there && inode == other.inode && bytes == other.bytes;
    }
};

Seen Look(const std::string& path) {
    Seen seen;
    struct stat info {};
    seen.there = lstat(path.c_str(), &info) == 0;
    seen.inode = seen.there ? info.st_ino : 0;
    seen.bytes = seen.there ? ReadFile(path) : std::string();
    return seen;
}

// A symbolic link `link` to `to`, owned by `owner`.
void Link(const std::string& to, const std::string& link, uid_t owner) {
    ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0) << link;
    ASSERT_EQ(lchown(link.c_str(), owner, kMembers), 0) << link;
}

// A folder of `owner`'s with the mode `mode`, in the group kMembers.
void Folder(const std::string& path, uid_t owner, mode_t mode) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, kMembers), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Whose a link is.
enum class Owner { RunUser, FolderOwner, Stranger };

// Every use of the log, as the run's user: the start-up check, a fresh
// start (load, create, rewrite), an appended record and a rewrite of the
// records in memory. What each said, in that order, then "failed" when a
// write failed, then what the run would say at its end.
std::vector<std::string> UseLog(const std::string& base) {
    std::vector<std::string> said(6);
    said[0] = ExecutionLog::WhyUnusable(ExecutionLog::FileName(base), true, true);
    ExecutionLog log(base.c_str());
    said[2] = Capture([&] {
        try {
            log.InitProject(1, 0, "A");
        } catch (const Utility::Exception::General& e) {
            said[1] = e.GetErrorMessage();
        }
        log.StartRun(5);
        log.EndRun(9, "r", "Index");
        log.SaveFile();
    });
    said[3] = log.RewriteFailure();
    said[4] = log.WriteFailed() ? "failed" : "";
    said[5] = log.FailureReport();
    return said;
}

// In a folder others may write (group or others write permission, sticky
// or not, or an ACL entry that lets another user write) a link is followed only when it is the run's user's or the
// folder's owner's; elsewhere every link is. Each link of a chain is judged
// by the folder that holds it. A link not followed is refused by the
// start-up check, naming it, its owner and why, and every open of the log
// refuses it too: the file it leads to is neither created, read, appended
// to nor replaced. As root and as a member of the folders' group; the file
// the links lead to there or not yet.
TEST(RunLogLinks, ALinkIsFollowedOnlyWhereNoOtherUserCouldHavePutIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own links as other users";
    struct Case {
        const char* what;
        mode_t folder;   // the mode of the log's folder
        Owner first;     // whose the log's link is
        mode_t hop;      // the folder of a second link, 0 when there is none
        Owner second;    // whose the second link is
        bool followed;
        bool strangerWrites = false;   // an ACL entry lets the stranger write in the log's folder
    } cases[] = {
        {"0755: only its owner writes", 0755, Owner::Stranger, 0, Owner::Stranger, true},
        {"0755 and an ACL entry: the stranger writes too", 0755, Owner::Stranger, 0, Owner::Stranger, false, true},
        {"0770, the run's user's", 0770, Owner::RunUser, 0, Owner::Stranger, true},
        {"0770, the folder's owner's", 0770, Owner::FolderOwner, 0, Owner::Stranger, true},
        {"0770, a stranger's", 0770, Owner::Stranger, 0, Owner::Stranger, false},
        {"2770, the run's user's", 02770, Owner::RunUser, 0, Owner::Stranger, true},
        {"2770, a stranger's", 02770, Owner::Stranger, 0, Owner::Stranger, false},
        {"0777, the folder's owner's", 0777, Owner::FolderOwner, 0, Owner::Stranger, true},
        {"0777, a stranger's", 0777, Owner::Stranger, 0, Owner::Stranger, false},
        {"1777, the run's user's", 01777, Owner::RunUser, 0, Owner::Stranger, true},
        {"1777, a stranger's", 01777, Owner::Stranger, 0, Owner::Stranger, false},
        {"two links, the second a stranger's in 0770", 0770, Owner::RunUser, 0770, Owner::Stranger, false},
        {"two links, the second the folder owner's in 0770", 0770, Owner::RunUser, 0770, Owner::FolderOwner, true},
        {"two links, the second a stranger's in 0755", 0770, Owner::RunUser, 0755, Owner::Stranger, true},
        {"two links, the first a stranger's in 0755", 0755, Owner::Stranger, 02770, Owner::RunUser, true},
    };
    for (const uid_t runUser : {uid_t(0), kMember}) {
        for (const Case& c : cases) {
            for (const bool targetThere : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (runUser == 0 ? ", as root" : ", as a member") +
                             (targetThere ? ", the file there" : ", no file yet"));
                const auto uidOf = [&](Owner owner) {
                    return owner == Owner::RunUser ? runUser : owner == Owner::FolderOwner ? kFolderOwner : kStranger;
                };
                TestSupport::ScratchDir scratch("runloglinks");
                ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
                Folder(scratch.File("shared"), kFolderOwner, c.folder);
                if (c.strangerWrites) {
                    using namespace Utility::FileAccess;
                    const std::string acl = WriteAcl({{kUserObj, 7, kNoId}, {kUser, 7, kStranger},
                                                      {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
                    if (!TestSupport::SetAcl(scratch.File("shared"), acl))
                        continue;   // no ACLs here
                }
                Folder(scratch.File("outside"), runUser, 0755);
                const std::string target = scratch.File("outside/target.log");
                if (targetThere) {
                    scratch.Write("outside/target.log", kOtherProject);
                    ASSERT_EQ(chown(target.c_str(), runUser, kMembers), 0);
                }
                const std::string log = scratch.File("shared/p.cfg.log");
                const std::string second = scratch.File("shared/../hop/second.log");
                if (c.hop != 0) {
                    Folder(scratch.File("hop"), kFolderOwner, c.hop);
                    Link(target, second, uidOf(c.second));
                    Link("../hop/second.log", log, uidOf(c.first));
                } else {
                    Link("../outside/target.log", log, uidOf(c.first));
                }
                const std::vector<std::string> namesBefore = scratch.Names();
                const Seen before = Look(target);

                const std::vector<std::string> said =
                    RunAs(runUser, [&] { return UseLog(scratch.File("shared/p.cfg")); });
                ASSERT_EQ(said.size(), 6u) << said.at(0);
                struct stat link {};
                ASSERT_EQ(lstat(log.c_str(), &link), 0);
                EXPECT_TRUE(S_ISLNK(link.st_mode));
                EXPECT_EQ(scratch.Names(), namesBefore);
                std::vector<std::string> outside;
                for (const auto& entry : std::filesystem::directory_iterator(scratch.File("outside")))
                    outside.push_back(entry.path().filename().string());
                if (c.followed) {
                    EXPECT_EQ(said[0], "");
                    EXPECT_EQ(said[1], "");
                    EXPECT_EQ(said[4], "") << said[2] << said[3];
                    EXPECT_EQ(said[5], "");
                    // The rewrite writes the projects in order: A's record, then B's.
                    const std::vector<std::string> lines = TestSupport::Lines(ReadFile(target));
                    ASSERT_EQ(lines.size(), targetThere ? 2u : 1u) << ReadFile(target);
                    EXPECT_EQ(lines.front().rfind("0 5 1 ", 0), 0u) << lines.front();
                    if (targetThere) {
                        EXPECT_EQ(lines.back() + "\n", kOtherProject);
                    }
                    EXPECT_EQ(outside, std::vector<std::string>{"target.log"});
                    continue;
                }
                // Judged where it is: the log's own link, or the second.
                const bool firstRefused = c.hop == 0;
                const uid_t owner = uidOf(firstRefused ? c.first : c.second);
                const std::string why =
                    (firstRefused ? "is a symbolic link" : "leads through the symbolic link " + second + ",") +
                    " owned by " + Who(owner) + " in a folder others may write, " +
                    Canonical(scratch.File(firstRefused ? "shared" : "hop")) +
                    ", and it belongs neither to this run's user (" + Who(runUser) + ") nor to the folder's owner (" +
                    Who(kFolderOwner) + "), so it is not followed";
                EXPECT_EQ(said[0], why);
                EXPECT_EQ(said[1], "The run log, " + log + ", " + why + ".");
                EXPECT_NE(said[2].find("FileIOError: " + log +
                                       " (the run log: the record of generation 5 could not be written; the log " +
                                       why + ")\n"),
                          std::string::npos)
                    << said[2];
                EXPECT_EQ(said[3].rfind("The file, " + log + ", couldn't be written to", 0), 0u) << said[3];
                const std::string rewriteWhy = "It " + why + ".";
                ASSERT_GE(said[3].size(), rewriteWhy.size()) << said[3];
                EXPECT_EQ(said[3].substr(said[3].size() - rewriteWhy.size()), rewriteWhy);
                EXPECT_EQ(said[4], "failed");
                EXPECT_EQ(said[5].rfind("The run log, " + log + ", " + why +
                                            " by this run, which wrote nothing through it.\n",
                                        0),
                          0u)
                    << said[5];
                EXPECT_TRUE(Look(target) == before) << ReadFile(target);
                EXPECT_EQ(outside, targetThere ? std::vector<std::string>{"target.log"} : std::vector<std::string>{});
            }
        }
    }
}

// Where a swap lands in a use of the log.
enum class Use { Load, Create, Append, Rewrite };

// A link put in the log's place right after the log was looked at, as it
// is opened, is judged all the same: a stranger's link in a folder all may
// write is not followed, whichever open of the log meets it. The file it
// leads to is neither read, created, appended to nor replaced.
TEST(RunLogLinks, ALinkPutInPlaceAsTheLogIsOpenedIsNotFollowed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own links as other users";
    struct Case {
        const char* what;
        Use use;
        bool logThere;   // a log file first, or none
        int swapAt;      // the open of the log at which the link is put in place
    } cases[] = {
        {"loading", Use::Load, true, 1},
        {"creating the log", Use::Create, false, 2},   // the first open is the load's, which finds none
        {"appending a record", Use::Append, true, 1},
        {"rewriting", Use::Rewrite, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::ScratchDir scratch("runlogswap");
        ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
        Folder(scratch.File("shared"), kFolderOwner, 0777);
        ASSERT_EQ(mkdir(scratch.File("outside").c_str(), 0755), 0);
        const std::string elsewhere = scratch.File("outside/elsewhere.log");
        if (c.use != Use::Create)
            scratch.Write("outside/elsewhere.log", kOtherProject);
        const std::string base = scratch.File("shared/p.cfg");
        const std::string log = base + ".log";
        if (c.logThere)
            scratch.Write("shared/p.cfg.log", kOtherProject);
        const Seen before = Look(elsewhere);

        int opens = 0;
        TrustedLinks::afterLookedAt = [&](const std::string& path, bool link) {
            if (link || path != log || ++opens != c.swapAt)
                return;
            const std::string swap = scratch.File("shared/swap");
            Link(elsewhere, swap, kStranger);
            ASSERT_EQ(rename(swap.c_str(), log.c_str()), 0);
        };
        const std::string refused = "is a symbolic link owned by " + Who(kStranger) +
                                    " in a folder others may write, " + Canonical(scratch.File("shared"));
        ExecutionLog run(base.c_str());
        std::string printed;
        switch (c.use) {
        case Use::Load:
            try {
                run.LoadFile();
                ADD_FAILURE() << "loaded";
            } catch (const Utility::Exception::General& e) {
                EXPECT_EQ(e.GetErrorMessage().rfind("The run log, " + log + ", " + refused, 0), 0u)
                    << e.GetErrorMessage();
            }
            break;
        case Use::Create:
            run.InitProject(1, 5, "A", false);
            break;
        case Use::Append:
            run.StartRun(5);
            printed = Capture([&] { run.EndRun(9, "r", "Index"); });
            EXPECT_TRUE(run.RecordsMissing());
            EXPECT_NE(printed.find("could not be written; the log " + refused), std::string::npos) << printed;
            break;
        case Use::Rewrite:
            Capture([&] { run.SaveFile(); });
            EXPECT_NE(run.RewriteFailure().find("It " + refused), std::string::npos) << run.RewriteFailure();
            break;
        }
        TrustedLinks::afterLookedAt = nullptr;
        EXPECT_EQ(opens, c.swapAt);
        // The run, loaded or not, does not end as if it had succeeded.
        if (c.use != Use::Load) {
            EXPECT_EQ(run.FailureReport().rfind("The run log, " + log + ", " + refused, 0), 0u) << run.FailureReport();
        }
        EXPECT_TRUE(Look(elsewhere) == before) << ReadFile(elsewhere);
        std::vector<std::string> outside;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.File("outside")))
            outside.push_back(entry.path().filename().string());
        EXPECT_EQ(outside.size(), before.there ? 1u : 0u);
    }
}

// A link the walk has judged is the link it follows: replaced by a
// stranger's link between the judging and the reading of its target, it
// still leads where it led when judged.
TEST(RunLogLinks, ALinkReplacedOnceJudgedIsReadAsJudged) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own links as other users";
    TestSupport::ScratchDir scratch("runlogjudged");
    Folder(scratch.File("shared"), kFolderOwner, 0777);
    const std::string mine = scratch.Write("mine.log", kOtherProject);
    const std::string elsewhere = scratch.Write("elsewhere.log", kOtherProject);
    const std::string log = scratch.File("shared/p.cfg.log");
    Link(mine, log, 0);

    int judged = 0;
    TrustedLinks::afterLookedAt = [&](const std::string& path, bool link) {
        if (!link || path != log || ++judged != 1)
            return;
        const std::string swap = scratch.File("shared/swap");
        Link(elsewhere, swap, kStranger);
        ASSERT_EQ(rename(swap.c_str(), log.c_str()), 0);
    };
    const TrustedLinks::Opened opened = TrustedLinks::Open(log, O_WRONLY | O_APPEND);
    TrustedLinks::afterLookedAt = nullptr;
    ASSERT_GE(opened.fd, 0) << opened.error;
    struct stat held {}, expected {};
    ASSERT_EQ(fstat(opened.fd, &held), 0);
    close(opened.fd);
    ASSERT_EQ(stat(mine.c_str(), &expected), 0);
    EXPECT_EQ(held.st_ino, expected.st_ino);
    EXPECT_EQ(judged, 1);
    // Opened again, the stranger's link is refused.
    const TrustedLinks::Opened again = TrustedLinks::Open(log, O_WRONLY | O_APPEND);
    if (again.fd >= 0)
        close(again.fd);
    EXPECT_EQ(again.fd, -1);
    EXPECT_EQ(again.error, EACCES);
    ASSERT_TRUE(again.refused.has_value());
    EXPECT_EQ(again.refused->link, log);
    EXPECT_EQ(again.refused->owner, kStranger);
}

} // namespace
