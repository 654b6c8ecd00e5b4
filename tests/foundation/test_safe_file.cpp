#include "foundation/SafeFile.h"

#include "foundation/Exception.h"
#include "support/TakenNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Utility::SafeFile;

namespace {

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SafeFile, EveryWriteHasItsOwnTemporaryName) {
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.insert(Utility::NewFile::TemporaryName("run.0.chr1.loc"));
    EXPECT_EQ(names.size(), 1000u);
    const std::string one = *names.begin();
    EXPECT_EQ(one.rfind("run.0.chr1.loc.tmp" + std::to_string(getpid()) + ".", 0), 0u) << one;
}

TEST(SafeFile, ConcurrentWritesOfOneFileAllSucceed) {
    // Eight writers put whole, different texts under one name at once.
    TestSupport::ScratchDir dir("safefile");
    const std::string target = dir.File("shared.txt");
    std::atomic<int> failures(0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < 40; ++k) {
                try {
                    SafeFile file(target);
                    file.Stream() << std::string(20000, static_cast<char>('a' + t)) << "\n";
                    file.Commit();
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"shared.txt"});
    const std::string text = TestSupport::ReadFile(target);
    ASSERT_EQ(text.size(), 20001u);
    EXPECT_EQ(text, std::string(20000, text[0]) + "\n");
}

TEST(SafeFile, AbandonedOrFailedWritesLeaveNothing) {
    TestSupport::ScratchDir dir("safefile");
    TestSupport::WriteFile(dir.File("kept.txt"), "old\n");
    // A write given up half-way (an exception while writing) keeps the old file.
    try {
        SafeFile file(dir.File("kept.txt"));
        file.Stream() << "half";
        throw std::runtime_error("while writing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(TestSupport::ReadFile(dir.File("kept.txt")), "old\n");

    // A target that cannot be put in place: the temporary file goes too.
    const std::string blocked = dir.File("blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    TestSupport::WriteFile(blocked + "/inside", "x");
    SafeFile file(blocked);
    file.Stream() << "text\n";
    std::string out = TestSupport::Capture([&] { EXPECT_THROW(file.Commit(), Utility::Exception::FileNotWritable); });
    EXPECT_EQ(out, "FileIOError: " + blocked + "\n");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"blocked", "kept.txt"}));
    std::remove((blocked + "/inside").c_str());
}

namespace {

// What another user of a shared folder can put under a name: a link to a
// file outside the folder, a link to nothing yet, a FIFO, a file of their own.
enum class Planted { LinkOut, DanglingLink, Fifo, OwnFile };

// Puts `what` under `name`; `outside` is the file outside the folder.
void Plant(Planted what, const std::string& name, const std::string& outside) {
    switch (what) {
    case Planted::LinkOut:
        ASSERT_EQ(symlink(outside.c_str(), name.c_str()), 0);
        break;
    case Planted::DanglingLink:
        ASSERT_EQ(symlink((outside + ".new").c_str(), name.c_str()), 0);
        break;
    case Planted::Fifo:
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        break;
    case Planted::OwnFile:
        TestSupport::WriteFile(name, "forged\n");
        // Another user's, where this test may give it away.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(name.c_str(), 2001, 3001), 0);
        }
        break;
    }
}

struct PlantCase {
    const char* what;
    Planted planted;
};

const PlantCase kPlantCases[] = {
    {"a link to a file outside the folder", Planted::LinkOut},
    {"a link to a file not there yet", Planted::DanglingLink},
    {"a FIFO", Planted::Fifo},
    {"a file of another user's", Planted::OwnFile},
};

// The temporary file of `target` in flight in `dir`, or empty.
std::string InFlight(const TestSupport::ScratchDir& dir, const std::string& target) {
    for (const std::string& name : dir.Names())
        if (SafeFile::TemporaryNameProcess(target, dir.File(name)) != 0)
            return dir.File(name);
    return std::string();
}

} // namespace

// Whatever is found under the temporary names a write would take is neither
// opened nor followed nor truncated: the next free name is taken, the file
// outside the folder keeps its text and nothing waits on a FIFO.
TEST(SafeFile, NamesTakenAlreadyAreLeftAlone) {
    TestSupport::ScratchDir outside("outside");
    const std::string victim = outside.Write("victim.txt", "victim\n");
    for (const PlantCase& c : kPlantCases) {
        SCOPED_TRACE(c.what);
        TestSupport::ScratchDir dir("shared");
        const std::string target = dir.File("run.0.chr1.loc");
        // The names the next writes will take, foreseen as another user
        // would: this process's id and the next numbers.
        const std::vector<std::string> planted = TestSupport::NextTemporaryNames(target, 3);
        for (const std::string& name : planted)
            Plant(c.planted, name, victim);
        {
            SafeFile file(target);
            ASSERT_TRUE(file.IsOpen());
            file.Stream() << "loci\n";
            file.Commit();
        }
        EXPECT_EQ(TestSupport::ReadFile(target), "loci\n");
        EXPECT_EQ(TestSupport::ReadFile(victim), "victim\n");
        EXPECT_FALSE(Utility::FileIdentity::OfPath(victim + ".new").Known());
        for (const std::string& name : planted) {
            struct stat info {};
            EXPECT_EQ(lstat(name.c_str(), &info), 0) << name;
            if (c.planted == Planted::OwnFile) {
                EXPECT_EQ(TestSupport::ReadFile(name), "forged\n");
            }
        }
    }
}

// A temporary name swapped by another user while the file is written (before
// its rename) or at the rename itself: the run fails naming the file and
// saying another user replaced it; nothing outside the folder changes, and a
// swap before the rename leaves the target as it was.
TEST(SafeFile, AFileSwappedInUnderItsNameIsNeverTakenForOurs) {
    TestSupport::ScratchDir outside("outside");
    const std::string victim = outside.Write("victim.txt", "victim\n");
    for (const bool atRename : {false, true}) {
        for (const PlantCase& c : kPlantCases) {
            if (c.planted == Planted::Fifo)
                continue;   // nothing to write through
            // A file of this user's put in place at the rename is another
            // write of the same name, as far as anyone can tell.
            if (atRename && c.planted == Planted::OwnFile && geteuid() != 0)
                continue;
            SCOPED_TRACE(std::string(c.what) + (atRename ? ", at the rename" : ", while written"));
            TestSupport::ScratchDir dir("shared");
            const std::string target = dir.Write("p.cfg.log", "old\n");
            SafeFile file(target);
            file.Stream() << "new\n";
            const std::string temporary = InFlight(dir, target);
            ASSERT_FALSE(temporary.empty());
            const auto swap = [&] {
                ASSERT_EQ(unlink(temporary.c_str()), 0);
                Plant(c.planted, temporary, victim);
            };
            Utility::Replace replace;
            if (atRename) {
                replace = [&](const std::string& from, const std::string& to) {
                    swap();
                    return Utility::RenameInPlace(from, to);
                };
            } else {
                swap();
            }
            std::string message;
            const std::string printed = TestSupport::Capture([&] {
                try {
                    file.Commit(replace);
                } catch (const Utility::Exception::FileNotWritable& e) {
                    message = e.GetErrorMessage();
                }
            });
            EXPECT_EQ(printed, "FileIOError: " + target + "\n");
            EXPECT_EQ(message, "The file, " + target + ", couldn't be written to: another user of its folder "
                               "replaced the file this run wrote with one of their own while it was being put "
                               "in place, so the file does not hold what this run wrote. ");
            EXPECT_EQ(TestSupport::ReadFile(victim), "victim\n");
            EXPECT_FALSE(Utility::FileIdentity::OfPath(victim + ".new").Known());
            if (!atRename) {
                EXPECT_EQ(TestSupport::ReadFile(target), "old\n");
            }
        }
    }
}
