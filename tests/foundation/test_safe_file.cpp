#include "foundation/SafeFile.h"

#include "foundation/Exception.h"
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
        names.insert(SafeFile::TemporaryName("run.0.chr1.loc"));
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
