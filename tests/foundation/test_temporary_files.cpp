#include "foundation/TemporaryFiles.h"

#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/SafeFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Utility::SafeFile;
namespace TemporaryFiles = Utility::TemporaryFiles;

namespace {

// Names in the folder that are temporary files ("<name>.tmp<pid>.<n>").
std::vector<std::string> Temporaries(const TestSupport::ScratchDir& dir) {
    std::vector<std::string> found;
    for (const std::string& name : dir.Names())
        if (name.find(".tmp") != std::string::npos)
            found.push_back(name);
    return found;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

} // namespace

TEST(TemporaryFiles, NamesAreKeptWhileTheirWritersLive) {
    TestSupport::ScratchDir dir("tmpfiles");
    const std::size_t before = TemporaryFiles::Count();
    {
        SafeFile kept(dir.File("kept.txt"));
        SafeFile dropped(dir.File("dropped.txt"));
        EXPECT_EQ(TemporaryFiles::Count(), before + 2);
        kept.Stream() << "whole\n";
        kept.Commit();   // in place: its name is no longer in flight
        EXPECT_EQ(TemporaryFiles::Count(), before + 1);
    }
    EXPECT_EQ(TemporaryFiles::Count(), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.txt"});

    // A write whose file cannot be made holds no name: there is nothing to
    // remove.
    {
        SafeFile unwritable(dir.File("missing-folder/x.txt"));
        EXPECT_EQ(TemporaryFiles::Count(), before);
        EXPECT_THROW(TestSupport::Capture([&] { unwritable.Commit(); }), Utility::Exception::FileNotWritable);
        EXPECT_EQ(TemporaryFiles::Count(), before);
    }

    // Entries by hand: dropped once, however often Drop is called; a name
    // longer than the system's path limit is not kept (no file can have it).
    TemporaryFiles::Entry entry(dir.File("by-hand.tmp1.1"));
    EXPECT_TRUE(entry.Registered());
    entry.Created();
    EXPECT_EQ(TemporaryFiles::Count(), before + 1);
    entry.Drop();
    entry.Drop();
    EXPECT_FALSE(entry.Registered());
    EXPECT_EQ(TemporaryFiles::Count(), before);
    TemporaryFiles::Entry tooLong(std::string(TemporaryFiles::kNameBytes, 'a'));
    EXPECT_FALSE(tooLong.Registered());
    TemporaryFiles::Entry longest(std::string(TemporaryFiles::kNameBytes - 1, 'a'));
    EXPECT_TRUE(longest.Registered());
}

TEST(TemporaryFiles, AFullTableLeavesWritersWorking) {
    const std::size_t before = TemporaryFiles::Count();
    std::vector<std::unique_ptr<TemporaryFiles::Entry>> entries;
    for (std::size_t i = before; i < TemporaryFiles::kSlots; ++i)
        entries.emplace_back(new TemporaryFiles::Entry("slot" + std::to_string(i)));
    EXPECT_EQ(TemporaryFiles::Count(), TemporaryFiles::kSlots);
    TemporaryFiles::Entry over("one too many");
    EXPECT_FALSE(over.Registered());

    // A SafeFile still writes its file when no slot is left.
    TestSupport::ScratchDir dir("tmpfiles");
    {
        SafeFile file(dir.File("still.txt"));
        file.Stream() << "written\n";
        file.Commit();
    }
    EXPECT_EQ(TestSupport::ReadFile(dir.File("still.txt")), "written\n");

    entries.pop_back();   // a freed slot is used again
    TemporaryFiles::Entry again("again");
    EXPECT_TRUE(again.Registered());
    entries.clear();
    again.Drop();
    EXPECT_EQ(TemporaryFiles::Count(), before);
}

// A fatal error removes every file in flight: opened ones, one whose writer
// was still creating it, and leaves files already in place alone.
TEST(TemporaryFiles, AbortRemovesTheFilesInFlight) {
    TestSupport::ScratchDir dir("tmpfiles");
    const std::string placed = dir.File("placed.txt");
    EXPECT_EXIT(
        {
            SafeFile done(placed);
            done.Stream() << "done\n";
            done.Commit();
            SafeFile open1(dir.File("a.html"));
            open1.Stream() << "<HTML>";
            open1.Stream().flush();
            SafeFile open2(dir.File("b.png"), std::ios::binary);
            const std::string creating = Utility::NewFile::TemporaryName(dir.File("c.phased"));
            TemporaryFiles::Entry entry(creating);
            TestSupport::WriteFile(creating, "part");   // Created() not called yet
            Utility::Abort("the run cannot go on\n");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    EXPECT_TRUE(Exists(placed));
}

// An exception that leaves a thread ends the process through
// std::terminate: with AbortOnTerminate it is reported, the files in flight
// are removed and the status is 1, not an abort.
TEST(TemporaryFiles, ExceptionLeavingAThreadRemovesTheFilesInFlight) {
    TestSupport::ScratchDir dir("tmpfiles");
    EXPECT_EXIT(
        {
            Utility::AbortOnTerminate();
            SafeFile open(dir.File("a.html"));
            open.Stream() << "<HTML>";
            open.Stream().flush();
            std::thread worker([] { throw Utility::Exception::General("the worker failed"); });
            worker.join();
            std::_Exit(99);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    // The message names the exception.
    EXPECT_EXIT(
        TestSupport::StdoutToStderr([] {
            Utility::AbortOnTerminate();
            std::thread worker([] { throw std::runtime_error("no more memory maps"); });
            worker.join();
        }),
        testing::ExitedWithCode(1), "Unhandled exception: \nno more memory maps\n");
}

// Ctrl-C, a kill or a closed terminal: the files in flight are removed and
// the status is 128 + the signal.
TEST(TemporaryFiles, SignalsRemoveTheFilesInFlight) {
    struct Case { int signal; int status; };
    for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        TestSupport::ScratchDir dir("tmpfiles");
        EXPECT_EXIT(
            {
                // Started as if from a shell that ignores nothing.
                std::signal(c.signal, SIG_DFL);
                TemporaryFiles::RemoveOnSignals();
                SafeFile page(dir.File("run.ld.html"));
                page.Stream() << "<HTML>";
                page.Stream().flush();
                SafeFile archive(dir.File("run.0.chr1.phased"), std::ios::binary);
                std::raise(c.signal);
                std::fputs("the handler returned\n", stderr);
                std::_Exit(99);
            },
            testing::ExitedWithCode(c.status), "")
            << c.signal;
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{}) << c.signal;
    }

    // A signal the process was started to ignore stays ignored.
    TestSupport::ScratchDir dir("tmpfiles");
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_IGN);
            TemporaryFiles::RemoveOnSignals();
            std::raise(SIGTERM);
            std::_Exit(7);
        },
        testing::ExitedWithCode(7), "");
}

// Writers on many threads add and drop names at once; the table ends empty
// and never hands one slot to two writers (each name is read back intact by
// the removal below).
TEST(TemporaryFilesThreaded, WritersAddAndDropNamesAtOnce) {
    const std::size_t before = TemporaryFiles::Count();
    std::atomic<int> unregistered(0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < 3000; ++k) {
                TemporaryFiles::Entry outer("w" + std::to_string(t) + "." + std::to_string(k));
                TemporaryFiles::Entry inner("w" + std::to_string(t) + "." + std::to_string(k) + ".inner");
                outer.Created();
                if (k % 3)
                    inner.Created();
                unregistered += !outer.Registered() + !inner.Registered();
            }
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(unregistered.load(), 0);
    EXPECT_EQ(TemporaryFiles::Count(), before);
}

// A fatal error on one thread while others write, commit and give up files,
// and others are in the middle of a long write: when the process has ended
// no temporary file is left in the folder.
TEST(TemporaryFilesThreaded, AbortWhileOtherThreadsWriteLeavesNoTemporaryFile) {
    TestSupport::ScratchDir dir("tmpfiles");
    EXPECT_EXIT(
        {
            std::atomic<int> written(0);
            std::atomic<int> parked(0);
            std::vector<std::thread> writers;
            for (int t = 0; t < 4; ++t)
                writers.emplace_back([&, t] {
                    for (int k = 0;; ++k) {
                        try {
                            SafeFile file(dir.File("t" + std::to_string(t) + "." + std::to_string(k % 20)));
                            file.Stream() << std::string(4096, 'x');
                            // Two writers stop inside a write once enough
                            // files are done; two go on to the end.
                            if (t % 2 == 0 && written.load() >= 100) {
                                file.Stream().flush();
                                ++parked;
                                for (;;)
                                    std::this_thread::yield();
                            }
                            if (k % 2)
                                file.Commit();
                        } catch (...) {
                            // A file removed under its writer fails to commit.
                        }
                        ++written;
                    }
                });
            while (parked.load() < 2)
                std::this_thread::yield();
            Utility::Abort("stopped while writing\n");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    EXPECT_FALSE(dir.Names().empty());   // committed files stay
}
