// Writing an image is all or nothing: the file under the image's name is
// either the whole new image or whatever was there before.

#include "drawing/PngImage.h"
#include "foundation/Exception.h"
#include "support/FileSizeLimit.h"
#include "support/PngRead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Drawing::PngImage;
using TestSupport::Capture;
using TestSupport::Decoded;
using TestSupport::ReadPng;
using TestSupport::Rgb;

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Pixels that compress badly, so that the file is far larger than the limit.
void Scatter(PngImage& image) {
    unsigned state = 12345;
    for (int y = 1; y <= image.getheight(); ++y)
        for (int x = 1; x <= image.getwidth(); ++x) {
            state = state * 1103515245u + 12345u;
            image.plot(x, y, static_cast<int>(state >> 16), static_cast<int>(state >> 8 & 0xffff),
                       static_cast<int>(state & 0xffff));
        }
}

TEST(PngSafeWrite, FullDiskLeavesThePreviousImageWhole) {
    TestSupport::ScratchDir dir("pngfull");
    const std::string path = dir.File("plot.png");
    PngImage image(200, 100, 1.0, path.c_str());
    ASSERT_TRUE(image.close());   // a first, white image

    Scatter(image);
    std::string printed;
    bool written = true;
    {
        TestSupport::FileSizeLimit full(4096);
        if (!full.Active())
            GTEST_SKIP() << "cannot limit file sizes here";
        printed = Capture([&] { written = image.close(); });
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(printed, "FileIOError: " + path + "\n");
    // The failure passes on with its reason, for the run's last message.
    try {
        image.rethrowFailure();
        ADD_FAILURE() << "nothing thrown";
    } catch (const Utility::Exception::FileNotWritable& e) {
        EXPECT_EQ(e.GetErrorMessage(), "The file, " + path + ", couldn't be written to: the file-size limit was "
                                       "reached (File too large). ");
    }
    const Decoded kept = ReadPng(path);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.At(1, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(kept.At(200, 100), (Rgb{255, 255, 255}));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"plot.png"});

    // With room again the same image is written in full.
    ASSERT_TRUE(image.close());
    const Decoded whole = ReadPng(path);
    ASSERT_TRUE(whole.ok);
    EXPECT_NE(whole.At(1, 1), (Rgb{255, 255, 255}));
}

// Places the image cannot go: each is reported by name, nothing is left
// under the image's name or beside it.
TEST(PngSafeWrite, UnwritablePlacesAreReportedAndLeaveNothingBehind) {
    TestSupport::ScratchDir dir("pngblocked");
    ASSERT_EQ(mkdir(dir.File("taken.png").c_str(), 0700), 0);   // a folder in the image's place
    const std::string cases[] = {dir.File("taken.png"), dir.File("no-folder/plot.png"), ""};
    for (const std::string& path : cases) {
        PngImage image(20, 10, 0.5, path.c_str());
        bool written = true;
        const std::string printed = Capture([&] { written = image.close(); });
        EXPECT_FALSE(written) << path;
        EXPECT_EQ(printed, "FileIOError: " + path + "\n");
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"taken.png"}) << path;
    }
    struct stat info;
    ASSERT_EQ(stat(dir.File("taken.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

} // namespace
